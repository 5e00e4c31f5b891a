/*
 * TParamPanel builds the test-parameter editor: set-points on the left, supervision limits and
 * history on the right. Its controls are absolutely positioned, and each is registered in m_felder
 * under its object name and found again by name. RecToAnz copies the working record m_rec into the
 * controls and AnzToRec copies them back. UpdateParamLayout gathers the control state into
 * TLayoutEingabe, applies the visibility and enabling decided by ParamLayoutEntscheiden, then
 * brings paired and timed fields into order. m_loading and m_updating suppress change handling
 * while the panel writes its own controls. In the admin build a change enables Save and Discard;
 * in the client it restarts a 5 s single-shot timer that then requests saving.
 */
#include "parampanel.h"

#include "captionpanel.h"
#include "bauteilbilder.h"
#include "korvlib_logging.h"
#include "numedit.h"
#include "operatorprompt.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace {

// FormatLimitFields treats index 1 as percent mode.
const QStringList kAbsProzItems { QStringLiteral("Absolut"), QStringLiteral("Prozentual"), QString() };

QGroupBox *gruppe(const QString &name, const QString &caption, int h, int minW)
{
    auto *g = new QGroupBox(caption);
    g->setObjectName(name);
    g->setFixedHeight(h);
    g->setMinimumWidth(minW);
    return g;
}

int gerundet(double v)
{
    // std::lround rounds halves away from zero (2.5 gives 3), used for the record's integer
    // fields.
    return static_cast<int>(std::lround(v));
}

} // namespace

TParamPanel::TParamPanel(bool client, QWidget *parent)
    : QWidget(parent)
    , m_client(client)
{
    // The panel is built before it is connected, because verbinden walks m_felder and every field
    // must already be registered.
    aufbauen();
    verbinden();
    // A wheel turn over a field the operator merely passes changes nothing.
    RadNurMitFokusUnter(this);
}

QString TParamPanel::n(const char *adminName) const
{
    // Field names are written as in the admin form and passed through FensterName with the admin
    // flag, so one name addresses the field in both builds.
    return FensterName(QString::fromLatin1(adminName), !m_client);
}

void TParamPanel::registrieren(QWidget *w, const QString &name, int tag)
{
    w->setObjectName(name);
    w->setProperty("tag", tag);
    // A second widget registered under the same name replaces the first in m_felder.
    m_felder.insert(name, w);
}

TNumEdit *TParamPanel::neuNum(QWidget *p, const QString &name, int x, int y, int w, const QString &format,
    double min, double max, double def, int tag)
{
    auto *e = new TNumEdit(p);
    registrieren(e, name, tag);
    e->setGeometry(x, y, w, 21);
    // Precision and range are set before the format and the value, so setWert clamps to the final
    // range and renders with the final format.
    e->setNachkomma(FormatNachkomma(format));
    e->setRange(min, max);
    e->setDisplayFormat(format);
    e->setWert(def);
    return e;
}

QLabel *TParamPanel::neuLab(
    QWidget *p, const QString &name, const QString &text, int x, int y, int w, int tag)
{
    auto *l = new QLabel(text, p);
    registrieren(l, name, tag);
    l->adjustSize();
    // The 3 px offset lines label text up with 21 px fields. A positive w fixes the width;
    // otherwise the label keeps its adjusted size.
    l->move(x, y + 3);
    if (w > 0)
        l->resize(w, l->height());
    return l;
}

QCheckBox *TParamPanel::neuCheck(
    QWidget *p, const QString &name, const QString &text, int x, int y, int w, int tag)
{
    auto *c = new QCheckBox(text, p);
    registrieren(c, name, tag);
    c->setGeometry(x, y, w, 21);
    return c;
}

QComboBox *TParamPanel::neuPick(
    QWidget *p, const QString &name, const QStringList &items, int x, int y, int w, int tag)
{
    auto *c = new QComboBox(p);
    registrieren(c, name, tag);
    c->addItems(items);
    c->setGeometry(x, y, w, 21);
    return c;
}

QSpinBox *TParamPanel::neuSpin(
    QWidget *p, const QString &name, int x, int y, int w, int min, int max, int def)
{
    auto *s = new QSpinBox(p);
    registrieren(s, name, 0);
    s->setRange(min, max);
    s->setValue(def);
    s->setKeyboardTracking(false); // taken over when the entry is finished
    s->setGeometry(x, y, w, 21);
    return s;
}

QWidget *TParamPanel::feld(const QString &name) const
{
    // An unknown name gives nullptr, and so do the typed getters when the type does not match.
    // Many callers dereference the result directly, so those names must be registered.
    return m_felder.value(name, nullptr);
}
TNumEdit *TParamPanel::num(const QString &name) const
{
    return qobject_cast<TNumEdit *>(feld(name));
}
QCheckBox *TParamPanel::check(const QString &name) const
{
    return qobject_cast<QCheckBox *>(feld(name));
}
QComboBox *TParamPanel::pick(const QString &name) const
{
    return qobject_cast<QComboBox *>(feld(name));
}

// ---------------------------------------------------------------------------------------------
// Building

void TParamPanel::aufbauen()
{
    // Font families are tried in order, for systems without Arial.
    QFont schrift(QStringLiteral("Arial"));
    schrift.setFamilies(
        { QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans") });
    schrift.setPointSize(8);
    setFont(schrift);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    outer->setSpacing(4);

    m_panelParam = new TCaptionPanel(QStringLiteral("Versuchsparameter"));
    m_panelParam->setObjectName(QStringLiteral("Panel_VParameter"));
    m_panelLimits = new TCaptionPanel(QStringLiteral("Versuchsüberwachung"));
    m_panelLimits->setObjectName(QStringLiteral("Panel_VLimits"));
    for (TCaptionPanel *p : { m_panelParam, m_panelLimits }) {
        auto *scroll = new QScrollArea(this);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(p);
        // The parameter side gets 52 parts of the width and the limits side 48.
        outer->addWidget(scroll, p == m_panelParam ? 52 : 48);
    }

    // Parameter panel: header, control group over the full width, then two columns of groups.
    QWidget *pi = m_panelParam->inhalt();
    auto *v = new QVBoxLayout(pi);
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(4);
    auto *kopf = new QWidget(pi);
    kopf->setObjectName(QStringLiteral("Groupbox_Vkopf"));
    kopf->setFixedHeight(88);
    kopfAufbauen(kopf);
    v->addWidget(kopf);

    auto *steuerung
        = gruppe(QStringLiteral("GroupBox_Steuerung"), QStringLiteral("Steuerung"), 8 * 23 + 70, 870);
    steuerungAufbauen(steuerung);
    v->addWidget(steuerung);

    auto *cols = new QHBoxLayout;
    auto *c1 = new QVBoxLayout;
    auto *c2 = new QVBoxLayout;
    cols->addLayout(c1, 1);
    cols->addLayout(c2, 1);
    v->addLayout(cols);
    v->addStretch(1);

    auto *messung = gruppe(QStringLiteral("GroupBox_Messung"), QStringLiteral("Messung"), 175, 425);
    messungAufbauen(messung);
    auto *temp = gruppe(
        QStringLiteral("GroupBox_Temperaturregelung"), QStringLiteral("Temperaturregelung"), 192, 425);
    temperaturAufbauen(temp);
    auto *akk = gruppe(QStringLiteral("GroupBox_Abkuehlkurven"), QStringLiteral("Abkühlkurven"), 52, 425);
    neuLab(akk, QStringLiteral("Lab_Datenaufzeichnung"), QStringLiteral("Datenaufzeichnung"), 10, 20);
    neuPick(akk, QStringLiteral("ED_Datenaufzeichnung"),
        { QStringLiteral("Inaktiv"), QStringLiteral("Alles"), QStringLiteral("Jeder x. Zyklus") }, 130, 20,
        130);
    auto *freq = new QLineEdit(akk);
    registrieren(freq, QStringLiteral("ED_Datenfrequenz"), 0);
    freq->setGeometry(270, 20, 60, 21);
    // Only integers from 2 to 99999999 can be typed.
    freq->setValidator(new QIntValidator(2, 99999999, freq));
    c1->addWidget(messung);
    c1->addWidget(temp);
    c1->addWidget(akk);
    c1->addStretch(1);

    auto *regelung
        = gruppe(QStringLiteral("GroupBox_Regelung"), QStringLiteral("Regelungsmodus B/C/E/G/H"), 122, 425);
    // Holds the master, ΔtVm and ε fields. It is a separate panel below the mode group with no
    // caption.
    auto *bcegh = new TCaptionPanel(QString());
    bcegh->setObjectName(QStringLiteral("Panel_BCEGH"));
    bcegh->setCaptionHeight(0);
    bcegh->setFixedHeight(160);
    regelungAufbauen(regelung, bcegh);
    auto *zth = gruppe(QStringLiteral("Groupbox_Zth"), QStringLiteral("Zth-Messung"), 168, 425);
    zthAufbauen(zth);
    auto *profile = gruppe(QStringLiteral("groupbox_Profile"), QStringLiteral("Profile"), 48, 425);
    neuCheck(profile, QStringLiteral("Ch_Tempprofil"), QStringLiteral("Temperatur"), 10, 20, 110);
    neuCheck(profile, QStringLiteral("Ch_StromProfil"), QStringLiteral("Strom"), 130, 20, 110);
    auto *ntc = gruppe(QStringLiteral("GroupBox_NTC"), QStringLiteral("NTC-Messung"), 50, 425);
    neuLab(ntc, QStringLiteral("Lab_NTC_TN"), QStringLiteral("TN"), 10, 20);
    neuNum(ntc, QStringLiteral("ed_NTC_TN"), 35, 20, 95, QStringLiteral(",0.0 °C"), 0, 9999999, 25);
    neuLab(ntc, QStringLiteral("Lab_NTC_B"), QStringLiteral("B"), 150, 20);
    neuNum(ntc, QStringLiteral("ed_NTC_B"), 170, 20, 95, QStringLiteral(",0.0 K"), 0, 9999999, 3380);
    neuLab(ntc, QStringLiteral("Lab_NTC_RN"), QStringLiteral("RN"), 285, 20);
    neuNum(ntc, QStringLiteral("ed_NTC_RN"), 310, 20, 110, QStringLiteral(",0.0 Ohm"), 0, 9999999, 10000);
    auto *klima = gruppe(QStringLiteral("Groupbox_Klima"), QStringLiteral("Klimaregelung"), 100, 425);
    neuCheck(klima, QStringLiteral("Ch_Klimaaktiv"), QStringLiteral("aktiv"), 10, 20, 80);
    neuLab(klima, QStringLiteral("Lab_KlimaTemp"), QStringLiteral("Temperatur"), 110, 20);
    neuNum(klima, QStringLiteral("ed_KlimaTemp"), 190, 20, 100, QStringLiteral(",0.0 °C"), 0, 99999999, 25);
    neuLab(klima, QStringLiteral("Lab_KlimaRampe"), QStringLiteral("Rampe"), 110, 45);
    neuNum(klima, QStringLiteral("Ed_KlimaRampe"), 190, 45, 100, QStringLiteral(",0.0 °C/h"), 0, 99999999, 0);
    neuLab(klima, QStringLiteral("Lab_KlimaFeuchte"), QStringLiteral("Feuchte"), 110, 70);
    neuNum(klima, QStringLiteral("ed_KlimaFeuchte"), 190, 70, 100, QStringLiteral(",0.0 %"), 0, 99999999, 0);
    c2->addWidget(regelung);
    c2->addWidget(bcegh);
    c2->addWidget(zth);
    c2->addWidget(profile);
    c2->addWidget(ntc);
    c2->addWidget(klima);
    c2->addStretch(1);

    limitsAufbauen(m_panelLimits->inhalt());
    // The display panel and the save timer exist only in the client; admin code paths never touch
    // m_savetimer.
    if (m_client)
        versuchAufbauen();

    if (m_client) {
        m_savetimer = new QTimer(this);
        m_savetimer->setObjectName(QStringLiteral("Savetimer"));
        m_savetimer->setSingleShot(true);
        // Single-shot and restarted on each change, so saving is requested 5 s after the last
        // change.
        m_savetimer->setInterval(5000);
    }
}

void TParamPanel::kopfAufbauen(QWidget *p)
{
    neuLab(p, QStringLiteral("Lab_Versuchsnr"), QStringLiteral("Versuch"), 10, 5);
    // Starts empty; RecToAnz adds the displayed test number when it is missing.
    m_lookup = neuPick(p, QStringLiteral("LookupVersuchsnr"), {}, 110, 5, 200);
    m_lookup->setEditable(false);
    neuLab(p, QStringLiteral("Lab_Typ"), QStringLiteral("Typ"), 330, 5);
    auto *typ = new QLineEdit(p);
    registrieren(typ, QStringLiteral("ED_Typ"), 0);
    typ->setGeometry(400, 5, 180, 21);
    if (!m_client) {
        neuLab(p, QStringLiteral("Lab_Bediener"), QStringLiteral("Verantwortlich"), 600, 5);
        auto *bed = new QLineEdit(p);
        registrieren(bed, QStringLiteral("ED_Bediener"), 0);
        bed->setGeometry(700, 5, 180, 21);
        neuLab(p, QStringLiteral("Lab_Datum"), QStringLiteral("Änderungsstand"), 10, 32);
        auto *datum = new QLineEdit(p);
        registrieren(datum, QStringLiteral("Anz_Datum"), 0);
        datum->setReadOnly(true);
        datum->setFocusPolicy(Qt::NoFocus);
        datum->setGeometry(110, 32, 200, 21);
    }
    neuLab(p, QStringLiteral("Lab_Zyklen"), QStringLiteral("Zyklen geplant"), 330, 32);
    neuSpin(p, QStringLiteral("Ed_Gesamtzykluszahl"), 430, 32, 150, 1, 99999999, 100000);
    neuLab(p, QStringLiteral("Lab_Bauteilart"), QStringLiteral("Bauteilart"), 600, 32);
    QComboBox *art = neuPick(p, QStringLiteral("Ed_Bauteilart"), {}, 700, 32, 180);
    // Five standard entries carry the data "1" to "5", the value setArt and AnzToRec use;
    // BauteilartenFuellen replaces them.
    art->setProperty("imagePick", true);
    for (int i = 1; i <= 5; ++i)
        art->addItem(BauteilartStandardcaption(i), QString::number(i));
    neuLab(p, QStringLiteral("Lab_Regelung"), QStringLiteral("Regelungsmodus"), 10, 59);
    neuPick(p, QStringLiteral("Ed_Regelung"), ModusEintraege(false), 110, 59, 300);
    if (!m_client) {
        m_btnSpeichern = new QPushButton(QStringLiteral("&Speichern"), p);
        registrieren(m_btnSpeichern, QStringLiteral("Btn_Speichern"), 0);
        m_btnSpeichern->setGeometry(600, 58, 135, 25);
        m_btnSpeichern->setToolTip(QStringLiteral("Änderungen speichern"));
        // Save and Discard stay disabled until a change is made.
        m_btnSpeichern->setEnabled(false);
        m_btnVerwerfen = new QPushButton(QStringLiteral("&Verwerfen"), p);
        registrieren(m_btnVerwerfen, QStringLiteral("Btn_Verwerfen"), 0);
        m_btnVerwerfen->setGeometry(745, 58, 135, 25);
        m_btnVerwerfen->setToolTip(QStringLiteral("Änderungen verwerfen"));
        m_btnVerwerfen->setEnabled(false);
    }
}

void TParamPanel::steuerungAufbauen(QWidget *g)
{
    // x positions of the three string columns.
    const int xs[3] = { 100, 185, 270 };
    for (int s = 1; s <= 3; ++s)
        neuLab(
            g, QStringLiteral("Lab_Strang%1").arg(s), QStringLiteral("Strang %1").arg(s), xs[s - 1] + 10, 17);
    neuLab(g, QStringLiteral("Lab_Lastdauer"), QStringLiteral("Lastdauer"), 10, 40);
    for (int s = 1; s <= 3; ++s)
        neuNum(g, QStringLiteral("Ed_Lastdauer_Strang%1").arg(s), xs[s - 1], 40, 80,
            QStringLiteral(",0.000 s;"), 0.2, 300, 0.6);
    neuLab(g, QStringLiteral("Lab_Laststrom"), QStringLiteral("Laststrom"), 10, 65);
    neuNum(g, QStringLiteral("Ed_Laststrom"), xs[0], 65, 80, QStringLiteral(",0 A"), 20, 300, 20);
    neuLab(g, QStringLiteral("Lab_Gatespannung"), QStringLiteral("Gatespannung"), 10, 90);
    neuNum(g, QStringLiteral("Ed_Gatespannung_Master"), xs[0], 90, 80, QStringLiteral(",0 mV"), 100, 20000,
        10000);
    neuLab(g, QStringLiteral("lab_vgateoff"), QStringLiteral("Gatespannung Off"), 10, 115);
    neuNum(
        g, QStringLiteral("ED_Gatespannung_Off"), xs[0], 115, 80, QStringLiteral(",0 mV"), 100, 20000, 10000);

    for (int s = 1; s <= 3; ++s) {
        // Columns: device number, active check, TE (temperature sensor), Vg in mV.
        // FeaturesAnwenden sets the row count per string.
        auto *t = new QTableWidget(9, 4, g);
        registrieren(t, QStringLiteral("EDBT_S%1").arg(s), 0);
        t->setHorizontalHeaderLabels(
            { QString(), QString(), QStringLiteral("TE"), QStringLiteral("Vg (mV)") });
        t->verticalHeader()->setVisible(false);
        t->verticalHeader()->setMinimumSectionSize(10);
        t->verticalHeader()->setDefaultSectionSize(18);
        t->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        t->horizontalHeader()->setFixedHeight(19);
        t->horizontalHeader()->setMinimumSectionSize(0);
        t->setColumnWidth(0, 30);
        t->setColumnWidth(1, 24);
        t->setColumnWidth(2, 34);
        t->setColumnWidth(3, 66);
        t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        t->setGeometry(360 + (s - 1) * 170, 17, 160, 9 * 18 + 21);
        // With Tab navigation off, Tab leaves the grid instead of walking its cells.
        t->setTabKeyNavigation(false);
        m_grids[s - 1] = t;
    }
}

void TParamPanel::messungAufbauen(QWidget *g)
{
    neuLab(g, QStringLiteral("Lab_MesspunktL"), QStringLiteral("Messpunkt Last"), 10, 20);
    neuNum(g, QStringLiteral("ED_Messpunkt_LAnfang"), 120, 20, 85, QStringLiteral(",0 ms"), 10, 500, 10);
    neuLab(g, QStringLiteral("Lab_MesspunktM"), QStringLiteral("Messpunkt Mess."), 225, 20);
    neuNum(g, QStringLiteral("ED_Messpunkt_MAnfang"), 335, 20, 85, QStringLiteral(",0 µs"), 10, 500, 10);
    neuLab(g, QStringLiteral("Lab_Messstrom"), QStringLiteral("Messstrom"), 10, 45);
    neuNum(g, QStringLiteral("Ed_Messstrom"), 120, 45, 85, QStringLiteral(",0 mA"), 10, 200, 10);
    neuLab(g, QStringLiteral("Lab_Diodenmessstrom"), QStringLiteral("Diodenmessstrom"), 225, 45);
    neuNum(g, QStringLiteral("ed_DiodenMessstrom"), 335, 45, 85, QStringLiteral(",0 µA"), 20, 2000, 20);
    neuLab(g, QStringLiteral("Lab_Messmodus"), QStringLiteral("Messmodus"), 10, 70);
    neuPick(g, QStringLiteral("Ed_Messmodus"),
        { QStringLiteral("Zyklische Messung"), QStringLiteral("Permanente Messung") }, 120, 70, 180);
    neuLab(g, QStringLiteral("Lab_Chiptemp"), QStringLiteral("Chiptemperatur"), 10, 95);
    neuPick(g, QStringLiteral("Ed_Chiptemp"),
        { QStringLiteral("tVm"), QStringLiteral("tDiode"), QStringLiteral("tVm/Diode") }, 120, 95, 120);
    neuLab(g, QStringLiteral("Lab_vce_Arbeitspunkt"), QStringLiteral("Vce(Vgeth)"), 225, 95);
    neuNum(g, QStringLiteral("Ed_Vce_Arbeitspunkt"), 335, 95, 85, QStringLiteral(",0 mV"), 0, 10000, 10);
    neuCheck(g, QStringLiteral("Ch_WurzelTaktiv"), QStringLiteral("\u221At"), 10, 122, 60);
    neuLab(g, QStringLiteral("Lab_Exp1"), QStringLiteral("P1"), 95, 122);
    neuNum(g, QStringLiteral("Ed_Exp1"), 120, 122, 85, QStringLiteral("0,0 µs"), 100, 500, 100);
    neuLab(g, QStringLiteral("Lab_Exp2"), QStringLiteral("P2"), 305, 122);
    neuNum(g, QStringLiteral("Ed_Exp2"), 335, 122, 85, QStringLiteral("0,0 µs"), 1, 5000, 100);
}

void TParamPanel::temperaturAufbauen(QWidget *g)
{
    const int xs[3] = { 100, 190, 280 };
    neuLab(g, QStringLiteral("Lab_Kuehlung"), QStringLiteral("Kühlung"), 10, 20);
    neuPick(g, QStringLiteral("Ed_Kuehlung_aktiv"),
        { QStringLiteral("aus"), QStringLiteral("immer "), QStringLiteral("antizyklisch") }, 100, 20, 110);
    neuLab(g, QStringLiteral("Lab_Kuehlsys"), QStringLiteral("Kühlsystem"), 225, 20);
    // Unlike its neighbours this name goes through n(), so it differs between the builds.
    neuPick(g, n("ed_KuehlSystem"), { QStringLiteral("Wasserkühlung"), QStringLiteral("Luftkühlung") }, 300,
        20, 130);
    for (int s = 1; s <= 3; ++s)
        neuLab(g, QStringLiteral("lab_kuehltemp%1").arg(s), QStringLiteral("Strang %1").arg(s),
            xs[s - 1] + 10, 42);
    neuLab(g, QStringLiteral("Lab_Kuehltemp"), QStringLiteral("Kühltemp."), 10, 62);
    for (int s = 1; s <= 3; ++s)
        neuNum(g, QStringLiteral("Ed_Kuehltemp_S%1").arg(s), xs[s - 1], 62, 85, QStringLiteral(",0 °C"), 0.5,
            300, 25);
    neuLab(g, QStringLiteral("Lab_Durchfluss"), QStringLiteral("Durchfluss"), 10, 87);
    for (int s = 1; s <= 3; ++s)
        neuNum(g, QStringLiteral("ed_Durchfluss_s%1").arg(s), xs[s - 1], 87, 85, QStringLiteral(",0.0 l/min"),
            0.5, 300, 10);
    neuLab(g, QStringLiteral("Lab_Maxdruck"), QStringLiteral("max. Druck"), 10, 112);
    for (int s = 1; s <= 3; ++s)
        neuNum(g, QStringLiteral("ed_Druck_s%1").arg(s), xs[s - 1], 112, 85, QStringLiteral(",0.0 bar"), 0.5,
            300, 2);
    neuCheck(g, QStringLiteral("Ch_zuheizen"), QStringLiteral("Zuheizen aktiv"), 5, 137, 95);
    for (int s = 1; s <= 3; ++s)
        neuNum(g, QStringLiteral("ed_Zuheizen_s%1").arg(s), xs[s - 1], 137, 85, QStringLiteral(",0 %"), 0.5,
            300, 0.5);
    neuLab(g, QStringLiteral("Lab_Druckhauptkreis"), QStringLiteral("Druck Hauptkr."), 10, 162);
    neuNum(g, QStringLiteral("Ed_Druckhauptkreis"), xs[0], 162, 85, QStringLiteral(",0.0 bar"), 0, 10, 0);
    neuCheck(g, QStringLiteral("Ch_vorheizen"), QStringLiteral("vorheizen"), 300, 162, 110);
}

void TParamPanel::regelungAufbauen(QWidget *g, QWidget *bcegh)
{
    // The B/C/E and G/H panels share one geometry. UpdateParamLayout chooses which one shows and
    // sizes it through regelungPanel.
    auto *bce = new TCaptionPanel(QString(), g);
    bce->setObjectName(QStringLiteral("Panel_BCE"));
    bce->setCaptionHeight(0);
    bce->setGeometry(5, 18, 430, 102);
    QWidget *b = bce->inhalt();
    neuLab(b, QStringLiteral("Lab_Vgmax"), QStringLiteral("Vg max."), 10, 5);
    neuNum(b, QStringLiteral("Ed_Gatespannung_max"), 130, 5, 90, QStringLiteral(",0 mV"), 100, 20000, 12000);
    neuLab(b, QStringLiteral("Lab_Vgmin"), QStringLiteral("Vg min"), 10, 30);
    neuNum(b, QStringLiteral("Ed_GateSpannung_Min"), 130, 30, 90, QStringLiteral(",0 mV"), 100, 20000, 8500);
    neuLab(b, QStringLiteral("Lab_VgSchritt"), QStringLiteral("Vg Schrittweite"), 10, 55);
    neuNum(
        b, QStringLiteral("ED_Gatespannung_Verstellwert"), 130, 55, 90, QStringLiteral(",0 mV"), 10, 500, 50);

    auto *gh = new TCaptionPanel(QString(), g);
    gh->setObjectName(QStringLiteral("Panel_GH"));
    gh->setCaptionHeight(0);
    gh->setGeometry(5, 18, 430, 102);
    QWidget *h = gh->inhalt();
    neuLab(h, QStringLiteral("Lab_Vcemax"), QStringLiteral("VL max"), 10, 2);
    neuNum(h, QStringLiteral("Ed_Vcemax"), 130, 2, 90, QStringLiteral(",0 mV"), 0, 20000, 3000);
    neuLab(h, QStringLiteral("Lab_Vcemin"), QStringLiteral("VL min"), 10, 26);
    neuNum(h, QStringLiteral("Ed_Vcemin"), 130, 26, 90, QStringLiteral(",0 mV"), 0, 20000, 3000);
    neuLab(h, QStringLiteral("Lab_Vcesoll"), QStringLiteral("VL Soll"), 10, 50);
    neuNum(h, QStringLiteral("ED_vcesoll"), 130, 50, 90, QStringLiteral(",0 mV"), 0, 20000, 3000);
    neuLab(h, QStringLiteral("Lab_PVcekorr"), QStringLiteral("P(VL) Schrittweite"), 10, 74);
    neuNum(h, QStringLiteral("ED_P_Vcekorr"), 130, 74, 90, QStringLiteral(",0 mW"), 0, 10000, 50);

    // The caller passes a TCaptionPanel; the static cast relies on that.
    auto *bcegh_ = static_cast<TCaptionPanel *>(bcegh);
    QWidget *m = bcegh_->inhalt();
    neuLab(m, QStringLiteral("Lab_EDMaster"), QStringLiteral("Master (B/C)"), 10, 5);
    neuPick(m, QStringLiteral("Ed_Masterbauteil"), {}, 130, 5, 70);
    neuLab(m, QStringLiteral("Lab_EdDtvmSoll"), QStringLiteral("\u0394tVm"), 10, 30);
    neuNum(m, QStringLiteral("Ed_DeltatVM_Soll"), 130, 30, 90, QStringLiteral(",0 °C"), 1, 1000, 2);
    neuLab(m, QStringLiteral("Lab_EDEpsDtvm"), QStringLiteral("\u03B5\u0394tVm"), 10, 55);
    neuNum(m, QStringLiteral("Ed_EpsilonDtVM"), 130, 55, 90, QStringLiteral(",0 °C"), 1, 10, 2);
    neuLab(m, QStringLiteral("Lab_EDEpsPV"), QStringLiteral("\u03B5Pv"), 10, 80);
    neuNum(m, QStringLiteral("ED_EpsilonPv"), 130, 80, 90, QStringLiteral("0.0 W"), 1, 100, 2);
    neuCheck(m, QStringLiteral("CH_WartenaufTemp"), QStringLiteral("auf Rücklauftemp. warten"), 10, 105, 300);
    // Same field, caption worded differently per build.
    neuCheck(m, QStringLiteral("Ch_Autostart"),
        m_client ? QStringLiteral("Aufzeichnung starten nach Einregelende")
                 : QStringLiteral("Aufzeichnung starten nach Einregelung"),
        10, 128, 300);
}

void TParamPanel::zthAufbauen(QWidget *g)
{
    const int xs[3] = { 110, 200, 290 };
    neuLab(g, QStringLiteral("Lab_ZthLaststrom"), QStringLiteral("Laststrom"), 10, 20);
    neuNum(g, QStringLiteral("ed_ZTH_Laststrom"), xs[0], 20, 85, QStringLiteral("0 A"), 20, 300, 20);
    for (int s = 1; s <= 3; ++s)
        neuLab(g, QStringLiteral("Lab_ZthStrang%1").arg(s), QStringLiteral("Strang %1").arg(s),
            xs[s - 1] + 10, 42);
    neuLab(g, QStringLiteral("Lab_ZthLastdauer"), QStringLiteral("Lastdauer"), 10, 62);
    for (int s = 1; s <= 3; ++s)
        neuNum(g, QStringLiteral("ed_zth_lastdauer_Strang%1").arg(s), xs[s - 1], 62, 85,
            QStringLiteral(",0.000 s;"), 0.5, 300, 0.5);
    neuLab(g, QStringLiteral("Lab_ZthKuehltemp"), QStringLiteral("Kühltemp."), 10, 87);
    for (int s = 1; s <= 3; ++s)
        neuNum(g, QStringLiteral("ed_zth_kuehltemp_S%1").arg(s), xs[s - 1], 87, 85, QStringLiteral(",0 °C"),
            0, 200, 30);
    neuLab(g, QStringLiteral("Lab_ZthEinschwing"), QStringLiteral("Einschwingdauer"), 10, 112);
    neuNum(g, QStringLiteral("ED_Zth_Einschwingdauer"), xs[0], 112, 85, QStringLiteral("0 min"), 20, 300, 20);
    neuCheck(g, QStringLiteral("Ch_zth_durchfuehren"), QStringLiteral("durchführen alle"), 10, 137, 120);
    neuSpin(g, QStringLiteral("ed_Zth_Frequenz"), 135, 137, 80, 1, 10000, 30);
    neuLab(g, QStringLiteral("Lab_ZthZyklen"), QStringLiteral("Zyklen"), 225, 137);
}

void TParamPanel::limitsAufbauen(QWidget *p)
{
    auto *v = new QVBoxLayout(p);
    v->setContentsMargins(4, 4, 4, 4);
    // The group height follows the row count: 50 + 25 per row + 10.
    const int rows = LimitZeilen().size();
    auto *g = gruppe(QStringLiteral("Groupbox_Limits"), QString(), 50 + rows * 25 + 10, 790);
    v->addWidget(g);
    neuCheck(g, QStringLiteral("Ch_Limits_Aktiv"), QStringLiteral("Versuchsunterbrechung bei"), 10, 18, 300);
    neuCheck(g, n("CH_Warn_Aktiv"), QStringLiteral("Warnung bei"), 440, 18, 300);

    // Designed field ranges and defaults per row.
    struct Bereich {
        const char *fmt;
        double utMin, utMax, utDef, otMin, otMax, otDef;
    };
    // Designed ranges per limit key. A key missing here gets format ",0" and all limits 0.
    const QHash<QString, Bereich> bereiche = {
        { QStringLiteral("deltai"), { ",0 %", 1, 1000, 1, 1, 1000, 10 } },
        { QStringLiteral("tc"), { ",0.0 °C", 0.1, 250, 0.1, 0.1, 250, 160 } },
        { QStringLiteral("igate"), { ",0 µA", 1, 1000, 1, 1, 1000, 100 } },
        { QStringLiteral("vgate"), { ",0 mV", 10, 20000, 10000, 10, 20000, 16000 } },
        { QStringLiteral("vfanfang"), { "0 mV", 50, 20000, 50, 500, 20000, 500 } },
        { QStringLiteral("vfende"), { "0 mV", 50, 20000, 50, 500, 20000, 500 } },
        { QStringLiteral("rth"), { "0.00 K/W", 0.1, 50, 0.1, 0.1, 50, 0.1 } },
        { QStringLiteral("vgeth"), { "0 mV", 50, 20000, 50, 500, 20000, 500 } },
        { QStringLiteral("deltatj"), { "0.0 °C", 1, 100, 1, 1, 100, 100 } },
        { QStringLiteral("deltatd"), { "0.0 °C", 1, 100, 1, 1, 100, 100 } },
        { QStringLiteral("durchfluss"), { ",0.0 l/min", 2, 36, 2, 2, 36, 36 } },
        { QStringLiteral("durchflussbt"), { ",0.0 l/min", 2, 36, 2, 2, 36, 36 } },
    };
    // LED names follow row order, not their numbers: row i gets leds[i].
    const char *leds[] = { "Chk01", "chk02", "chk04", "chk05", "chk06", "chk07", "chk08", "chk09", "chk03",
        "chk10", "chk11", "chk12" };
    int y = 45;
    int i = 0;
    for (const TLimitZeile &z : LimitZeilen()) {
        const QString key = QString::fromLatin1(z.key);
        const int tag = z.tag;
        const Bereich b = bereiche.value(key, Bereich { ",0", 0, 0, 0, 0, 0, 0 });
        const QString fmt = QString::fromUtf8(b.fmt);
        // The device-flow row has no check boxes of its own, only an empty label in their place.
        if (key != QLatin1String("durchflussbt")) {
            neuCheck(g, n(z.limitCheck), QString::fromUtf8(z.caption), 10, y, 100, tag);
            neuCheck(g, n(z.warnCheck), QString::fromUtf8(z.caption), 440, y, 100, tag);
        } else {
            neuLab(g, QStringLiteral("Lab_durchflussbt"), QString(), 10, y, 0, tag);
        }
        if (z.absProz)
            neuPick(g, n(z.absProz), kAbsProzItems, 110, y, 72, tag);
        // Flow rows have a longer "min" caption, so their labels start further left.
        const bool flow = key.startsWith(QLatin1String("durchfluss"));
        const QString minText = !flow            ? QStringLiteral("min")
            : key == QLatin1String("durchfluss") ? QStringLiteral("Strang  min")
                                                 : QStringLiteral("Bauteil  min");
        const int minX = flow ? 140 : 187;
        const int wminX = flow ? 528 : 567;
        if (z.limitUT) {
            neuLab(g, QStringLiteral("Lab_%1_min").arg(key), minText, minX, y, 0, tag);
            neuNum(g, n(z.limitUT), 210, y, 80, fmt, b.utMin, b.utMax, b.utDef, tag);
            neuLab(g, QStringLiteral("Lab_%1_wmin").arg(key), minText, wminX, y, 0, tag);
            neuNum(g, n(z.warnUT), 590, y, 80, fmt, b.utMin, b.utMax, b.utDef, tag);
        }
        if (z.limitOT) {
            neuLab(g, QStringLiteral("Lab_%1_max").arg(key), QStringLiteral("max"), 295, y, 0, tag);
            neuNum(g, n(z.limitOT), 320, y, 80, fmt, b.otMin, b.otMax, b.otDef, tag);
            neuLab(g, QStringLiteral("Lab_%1_wmax").arg(key), QStringLiteral("max"), 675, y, 0, tag);
            neuNum(g, n(z.warnOT), 700, y, 80, fmt, b.otMin, b.otMax, b.otDef, tag);
        }
        // LEDs exist only in the client and for at most twelve rows.
        if (m_client && i < int(std::size(leds))) {
            auto *led = new TLed(g);
            registrieren(led, QString::fromLatin1(leds[i]), tag);
            led->move(407, y + 3);
            led->setFarbe(Qt::darkGreen);
        }
        y += 25;
        ++i;
    }
    for (const char *vg : { "ed_vgeth_aktiv", "ed_Warn_Vgeth_aktiv" })
        check(n(vg))->setToolTip(QString::fromUtf8(TextVgethHinweis));
    g->setMinimumWidth(790);

    auto *hist = new QLabel(QStringLiteral(" Versuchs-Historie"), p);
    hist->setObjectName(QStringLiteral("Lab_Historie"));
    v->addWidget(hist);
    m_kommentar = new QPlainTextEdit(p);
    registrieren(m_kommentar, n("ED_Kommentar"), 0);
    m_kommentar->setMinimumHeight(120);
    m_kommentar->setTabChangesFocus(true);
    v->addWidget(m_kommentar, 2);
    if (!m_client) {
        m_statistik = new QPlainTextEdit(p);
        registrieren(m_statistik, QStringLiteral("Statistik_Memo"), 0);
        m_statistik->setMinimumHeight(80);
        m_statistik->setTabChangesFocus(true);
        v->addWidget(m_statistik, 1);
    }
}

void TParamPanel::versuchAufbauen()
{
    auto *p = new TCaptionPanel(QStringLiteral("Versuch"));
    p->setObjectName(QStringLiteral("Panel_Versuch"));
    // Parented to the panel and hidden; it is not placed in any layout here.
    p->setParent(this);
    p->hide();
    m_panelVersuch = p;
    QWidget *c = p->inhalt();
    const QList<QPair<QString, QString>> felder = {
        { QStringLiteral("Anz_Versuchsnr"), QStringLiteral("Versuchsnr.") },
        { QStringLiteral("Anz_Bediener"), QStringLiteral("Verantwortlich") },
        { QStringLiteral("Anz_Typ"), QStringLiteral("Typ") },
        { QStringLiteral("Anz_Bauteilart"), QStringLiteral("Bauteilart") },
        { QStringLiteral("Anz_Gesamtzykluszahl"), QStringLiteral("Zyklen geplant") },
        { QStringLiteral("Anz_Regelmodus"), QStringLiteral("Regelungsmodus") },
        { QStringLiteral("Anz_Datum"), QStringLiteral("Änderungsstand") },
        { QStringLiteral("Anz_AnzahlDatensaetze"), QStringLiteral("Datensätze") },
        { QStringLiteral("Anz_Zyklenbisher"), QStringLiteral("Zyklen bisher") },
    };
    int y = 4;
    for (const auto &f : felder) {
        neuLab(c, QStringLiteral("Lab_") + f.first, f.second, 4, y);
        QWidget *w;
        if (f.first == QLatin1String("Anz_Bauteilart")) {
            auto *cb = new QComboBox(c);
            cb->setProperty("imagePick", true);
            for (int i = 1; i <= 5; ++i)
                cb->addItem(BauteilartStandardcaption(i), QString::number(i));
            cb->setEnabled(false);
            w = cb;
        } else {
            auto *le = new QLineEdit(c);
            // Only the operator field is editable; RecToAnz locks it once cycles have run.
            le->setReadOnly(f.first != QLatin1String("Anz_Bediener"));
            w = le;
        }
        registrieren(w, f.first, 0);
        w->setGeometry(92, y, 128, 21);
        y += 24;
    }
    // Nine rows of 24 px from y = 4 end at 220, so the panel is 246 px high.
    p->setFixedHeight(y + 26);
    p->setMinimumWidth(224);
}

// ---------------------------------------------------------------------------------------------
// Start-up configuration

void TParamPanel::PositionenVorbereiten(const TProgrammOptionen &o, const std::array<int, 3> &bauteile)
{
    // Heating moves below the cooling temperatures when there are no flow/pressure rows.
    if (o.Use_zuheizen && !o.Use_ZF_Tempgeraet) {
        // Without flow and pressure rows the heating check and fields move up to one row below the
        // cooling temperatures.
        const int top = num(QStringLiteral("Ed_Kuehltemp_S1"))->y();
        check(QStringLiteral("Ch_zuheizen"))->move(check(QStringLiteral("Ch_zuheizen"))->x(), top + 24);
        for (int s = 1; s <= 3; ++s) {
            TNumEdit *e = num(QStringLiteral("ed_Zuheizen_s%1").arg(s));
            e->move(e->x(), top + 25);
        }
    }
    // The control group holds the tallest device grid.
    int nmax = 0;
    // Each string's count is clamped to 0..8. The height is nmax × 23 + 70 but at least 150: 3
    // devices give 139 and so 150, and 8 give 254.
    for (int n : bauteile)
        nmax = qMax(nmax, qBound(0, n, 8));
    if (auto *st = findChild<QWidget *>(QStringLiteral("GroupBox_Steuerung")))
        st->setFixedHeight(qMax(nmax * 23 + 70, 150));
}

void TParamPanel::FeaturesAnwenden(const TProgrammOptionen &o, const std::array<int, 3> &bauteile)
{
    m_opt = o;
    for (int s = 0; s < 3; ++s)
        m_bauteile[s] = qBound(0, bauteile[s], 8);
    // Kept in m_featureSichtbar, so later calls to sichtbar() cannot show a feature the
    // installation hides.
    m_featureSichtbar = FeatureSichtbarkeit(m_opt, m_bauteile, !m_client);
    for (auto it = m_featureSichtbar.cbegin(); it != m_featureSichtbar.cend(); ++it)
        if (QWidget *w = feld(it.key()))
            w->setVisible(it.value());
    // Groups missing from the map stay visible.
    for (const char *g : { "Groupbox_Zth", "GroupBox_NTC", "Groupbox_Klima" })
        if (QWidget *w = findChild<QWidget *>(QString::fromLatin1(g)))
            w->setVisible(m_featureSichtbar.value(QString::fromLatin1(g), true));
    if (auto *z = findChild<QWidget *>(QStringLiteral("Groupbox_Zth")))
        z->setEnabled(o.Use_ZTH);
    if (auto *z = findChild<QWidget *>(QStringLiteral("GroupBox_NTC")))
        z->setEnabled(o.Use_NTC_Messung);

    // Device grids: one row per device of the string, rows 1..9 stand for 10*(s-1)+1..+9.
    for (int s = 1; s <= 3; ++s) {
        QTableWidget *t = m_grids[s - 1];
        // Signals are blocked while rows are rebuilt, so building fires no cellChanged.
        const QSignalBlocker block(t);
        const int ns = m_bauteile[s - 1];
        t->setRowCount(ns);
        for (int r = 0; r < ns; ++r) {
            // Device number 10 × (s − 1) + row + 1: row 0 of string 2 is 11.
            auto *nr = new QTableWidgetItem(QString::number(10 * (s - 1) + r + 1));
            // The number cell can be neither edited nor selected.
            nr->setFlags(Qt::ItemIsEnabled);
            nr->setBackground(palette().button());
            t->setItem(r, 0, nr);
            auto *cb = new QTableWidgetItem;
            cb->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
            cb->setCheckState(Qt::Unchecked);
            t->setItem(r, 1, cb);
            // TE and Vg start at "0" until RecToAnz fills them.
            t->setItem(r, 2, new QTableWidgetItem(QStringLiteral("0")));
            t->setItem(r, 3, new QTableWidgetItem(QStringLiteral("0")));
        }
        // Row height 18, header 19 and 2 px of frame.
        t->resize(t->width(), ns * 18 + 19 + 2);
        // Without sensor assignment the TE column is both zero-width and hidden.
        t->setColumnWidth(2, o.Use_Tempsens_Zuordnung ? 34 : 0);
        t->setColumnHidden(2, !o.Use_Tempsens_Zuordnung);
        t->setVisible(ns > 0);
    }

    // Master device list: the configured device numbers in ascending order.
    QComboBox *master = pick(QStringLiteral("Ed_Masterbauteil"));
    master->clear();
    // Master entries in ascending order: 1..n1, then 11..10+n2, then 21..20+n3.
    for (int s = 1; s <= 3; ++s)
        for (int r = 1; r <= m_bauteile[s - 1]; ++r)
            master->addItem(QString::number(10 * (s - 1) + r));
    // Only filled when still empty, so values from KuehlsystemWerteSetzen are kept.
    if (m_kuehlWerte.isEmpty())
        m_kuehlWerte = KuehlsystemWerte(QString(), pick(n("ed_KuehlSystem"))->count());
}

void TParamPanel::ModiFuellen(const QStringList &eintraege)
{
    QComboBox *c = pick(QStringLiteral("Ed_Regelung"));
    const QSignalBlocker block(c);
    c->clear();
    // Each item carries its mode letter: a stored mode the installation does not offer can then
    // be shown behind the offered ones (ModusZeigen).
    for (int i = 0; i < eintraege.size(); ++i)
        c->addItem(eintraege.at(i), QString(ModusBuchstabe(i)));
    m_modiAngeboten = eintraege.size();
    // Shows at least six items, or all when there are more.
    c->setMaxVisibleItems(eintraege.size() <= 6 ? 6 : eintraege.size());
    c->setCurrentIndex(0);
}

QChar TParamPanel::modusGewaehlt() const
{
    const QComboBox *c = pick(QStringLiteral("Ed_Regelung"));
    const QString m = c->currentData().toString();
    // Without single-letter data the letter follows from the index, and no selection counts as
    // index 0.
    return m.size() == 1 ? m.at(0) : ModusBuchstabe(qMax(0, c->currentIndex()));
}

void TParamPanel::ModusZeigen(QChar modus)
{
    QComboBox *c = pick(QStringLiteral("Ed_Regelung"));
    const QSignalBlocker block(c);
    // Only the installation's modes are offered; a stored other mode is shown (and kept) while
    // its test is displayed.
    while (m_modiAngeboten > 0 && c->count() > m_modiAngeboten)
        c->removeItem(c->count() - 1);
    int i = c->findData(QString(modus));
    // Only letters A..H are added. Any other missing letter leaves index −1, which means an empty
    // selection.
    if (i < 0 && modus >= QLatin1Char('A') && modus <= QLatin1Char('H')) {
        c->addItem(ModusEintraege(true).at(ModusIndex(modus)), QString(modus));
        i = c->count() - 1;
    }
    c->setCurrentIndex(i);
}

void TParamPanel::BauteilartenFuellen(const QVector<TBauteilartEintrag> &arten)
{
    for (const char *name : { "Ed_Bauteilart", "Anz_Bauteilart" }) {
        QComboBox *c = pick(QString::fromLatin1(name));
        if (!c)
            continue;
        const QSignalBlocker block(c);
        c->clear();
        for (const TBauteilartEintrag &e : arten)
            c->addItem(QIcon(BauteilartBilder().value(e.art - 1)), e.caption, e.wert);
    }
}

void TParamPanel::KuehlsystemWerteSetzen(const QVector<int> &werte)
{
    m_kuehlWerte = werte;
}

void TParamPanel::MinimaUebernehmen()
{
    auto mitMinNull = [](TNumEdit *e) {
        // The minimum is lowered to 0 so 0 (off) can be entered. The designed minimum is returned
        // and enforced by the checks and the tool tip, for example "0A oder 20A - 300A".
        const double min = e->minimum();
        e->setMinimum(0);
        return min;
    };
    TNumEdit *ls = num(QStringLiteral("Ed_Laststrom"));
    m_minLaststrom = mitMinNull(ls);
    ls->setToolTip(
        QStringLiteral("0A oder %1A - %2A").arg(KurzZahl(m_minLaststrom), KurzZahl(ls->maximum())));
    TNumEdit *zls = num(QStringLiteral("ed_ZTH_Laststrom"));
    const double zmin = mitMinNull(zls);
    zls->setToolTip(QStringLiteral("0A oder %1A - %2A").arg(KurzZahl(zmin), KurzZahl(zls->maximum())));
    for (int s = 1; s <= 3; ++s) {
        TNumEdit *t = num(QStringLiteral("Ed_Lastdauer_Strang%1").arg(s));
        // The Zth load times use the same per-string minimum as the normal load times.
        m_minLastdauer[s - 1] = MindestLastdauer(mitMinNull(t));
        const QString hint = QStringLiteral("0s oder %1s - %2s")
                                 .arg(KurzZahl(m_minLastdauer[s - 1]), KurzZahl(t->maximum()));
        t->setToolTip(hint);
        TNumEdit *zt = num(QStringLiteral("ed_zth_lastdauer_Strang%1").arg(s));
        mitMinNull(zt);
        zt->setToolTip(QStringLiteral("0s oder %1s - %2s")
                           .arg(KurzZahl(m_minLastdauer[s - 1]), KurzZahl(zt->maximum())));
    }
    // Absolute ranges the threshold fields return to in absolute mode.
    for (const TLimitZeile &z : LimitZeilen()) {
        if (!z.absProz)
            continue;
        TAbsBereich b;
        // For Rth only the upper field exists, so both ends come from it. Other rows take the
        // lower field's minimum and the upper field's maximum, rounded to whole mV for VfMv.
        if (z.art == LimitArt::Rth) {
            b.min = num(n(z.limitOT))->minimum();
            b.max = num(n(z.limitOT))->maximum();
        } else {
            b.min = num(n(z.limitUT))->minimum();
            b.max = num(n(z.limitOT))->maximum();
            if (z.art == LimitArt::VfMv) {
                b.min = std::round(b.min);
                b.max = std::round(b.max);
            }
        }
        m_absBereich.insert(QString::fromLatin1(z.key), b);
    }
}

// ---------------------------------------------------------------------------------------------
// Signals

void TParamPanel::verbinden()
{
    for (QWidget *w : qAsConst(m_felder)) {
        const QString name = w->objectName();
        // Display fields and the test selector are not change-tracked.
        if (name.startsWith(QLatin1String("Anz_")) || name == QLatin1String("LookupVersuchsnr"))
            continue;
        // TNumEdit is tested first because it is itself a spin box. Each kind of control triggers
        // ChangeEditData on the signal of a user change.
        if (auto *e = qobject_cast<TNumEdit *>(w))
            connect(e, &TNumEdit::eingabeUebernommen, this, [this] { ChangeEditData(); });
        else if (auto *s = qobject_cast<QSpinBox *>(w))
            connect(s, QOverload<int>::of(&QSpinBox::valueChanged), this, [this] { ChangeEditData(); });
        else if (auto *c = qobject_cast<QComboBox *>(w))
            connect(
                c, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] { ChangeEditData(); });
        else if (auto *c = qobject_cast<QCheckBox *>(w))
            connect(c, &QCheckBox::toggled, this, [this] { ChangeEditData(); });
        else if (auto *l = qobject_cast<QLineEdit *>(w))
            connect(l, &QLineEdit::textEdited, this, [this] { ChangeEditData(); });
    }
    // Programmatic grid writes block the grid's signals, so this fires on operator edits.
    for (int s = 1; s <= 3; ++s)
        connect(m_grids[s - 1], &QTableWidget::cellChanged, this,
            [this, s](int r, int c) { gridZelleGeaendert(s, r, c); });

    // Validation of load current and load times: a refused entry returns to the previous value.
    num(QStringLiteral("Ed_Laststrom"))->pruefung = [this](double &v) { return laststromPruefen(v); };
    for (int s = 1; s <= 3; ++s) {
        // LastdauerPruefen sees the string, the proposed value, all three current load times and
        // whether the V geth limit is checked.
        num(QStringLiteral("Ed_Lastdauer_Strang%1").arg(s))->pruefung = [this, s](double &v) {
            const QCheckBox *vg = check(n("ed_vgeth_aktiv"));
            return LastdauerPruefen(s, v, lastdauern(), vg && vg->isChecked());
        };
    }

    // Gatetest and V geth exclude each other.
    for (const char *g : { "ed_gatetest_aktiv", "ED_warn_gatetest_aktiv" })
        connect(check(n(g)), &QCheckBox::clicked, this, &TParamPanel::gatetestGeklickt);
    for (const char *g : { "ed_vgeth_aktiv", "ed_Warn_Vgeth_aktiv" }) {
        QCheckBox *box = check(n(g));
        connect(box, &QCheckBox::clicked, this, [this, box] { vgethGeklickt(box); });
    }

    // Comment memo(s): change tracking without a layout pass.
    auto memoGeaendert = [this] {
        // Memo edits only enable Save and Discard; they change nothing the layout pass depends on.
        if (m_loading || m_updating)
            return;
        if (!m_client) {
            m_btnSpeichern->setEnabled(true);
            m_btnVerwerfen->setEnabled(true);
        }
    };
    connect(m_kommentar, &QPlainTextEdit::textChanged, this, memoGeaendert);
    if (m_statistik) {
        connect(m_statistik, &QPlainTextEdit::textChanged, this, memoGeaendert);
        // The viewport filters are installed only when the statistics memo exists, that is in the
        // admin build.
        m_statistik->viewport()->installEventFilter(this);
        m_kommentar->viewport()->installEventFilter(this);
    }

    if (!m_client) {
        connect(m_btnSpeichern, &QPushButton::clicked, this, [this] { emit speichernAngefordert(); });
        connect(m_btnVerwerfen, &QPushButton::clicked, this, [this] {
            // Grid edits have already reached the working record: back to the record as loaded or
            // last saved.
            m_rec = m_gespeichert;
            RecToAnz();
            m_lookup->setEnabled(true);
            m_btnSpeichern->setEnabled(false);
            m_btnVerwerfen->setEnabled(false);
            // m_loading is cleared for this pass so UpdateParamLayout's guard lets it run, then
            // restored.
            const bool l = m_loading;
            m_loading = false;
            UpdateParamLayout();
            m_loading = l;
        });
    } else {
        connect(m_savetimer, &QTimer::timeout, this, [this] {
            // Requests the save, clears the comment-changed flag and frees the test selector
            // again.
            emit speichernAngefordert();
            m_kommentarGeaendert = false;
            m_lookup->setEnabled(true);
        });
        // Focus-out of the mode picker is handled in eventFilter.
        pick(QStringLiteral("Ed_Regelung"))->installEventFilter(this);
    }
}

void TParamPanel::ChangeEditData()
{
    // Writes made by the panel itself are not changes.
    if (m_loading || m_updating)
        return;
    if (!m_client) {
        m_btnSpeichern->setEnabled(true);
        m_btnVerwerfen->setEnabled(true);
        UpdateParamLayout();
        return;
    }
    // The client ignores changes until m_aktiviert is set.
    if (!m_aktiviert)
        return;
    // The selector is locked while a save is pending. Stopping before starting restarts the 5 s
    // window.
    m_savetimer->stop();
    m_lookup->setEnabled(false);
    // false: the master gate voltage is not written into the grids here; ChangeOnExit passes true.
    UpdateParamLayout(false);
    emit parameterGeaendert();
    m_savetimer->start();
}

void TParamPanel::ChangeOnExit()
{
    if (!m_client || m_loading || m_updating || !m_aktiviert)
        return;
    m_savetimer->stop();
    m_lookup->setEnabled(false);
    UpdateParamLayout(true);
    emit parameterGeaendert();
    m_savetimer->start();
}

bool TParamPanel::eventFilter(QObject *o, QEvent *e)
{
    // Leaving the mode picker runs the layout pass with the master gate voltage (client).
    if (e->type() == QEvent::FocusOut && o == pick(QStringLiteral("Ed_Regelung")))
        ChangeOnExit();
    // Admin: a click into either memo makes the comment editable and gives it the focus.
    if (e->type() == QEvent::MouseButtonPress && !m_client && m_kommentar
        && (o == m_kommentar->viewport() || (m_statistik && o == m_statistik->viewport()))) {
        m_kommentar->setEnabled(true);
        m_kommentar->setFocus();
    }
    // The base class filters nothing out, so the events still reach their targets.
    return QWidget::eventFilter(o, e);
}

void TParamPanel::gridZelleGeaendert(int, int, int)
{
    if (m_loading || m_updating)
        return;
    if (m_client && !m_aktiviert)
        return;
    if (!m_client) {
        m_btnSpeichern->setEnabled(true);
        m_btnVerwerfen->setEnabled(true);
        UpdateParamLayout();
        // In the admin build grid edits go into m_rec at once, which is why Discard restores
        // m_gespeichert.
        AnzToRec();
        return;
    }
    m_savetimer->stop();
    m_lookup->setEnabled(false);
    UpdateParamLayout(false);
    AnzToRec();
    emit parameterGeaendert();
    m_savetimer->start();
}

QString TParamPanel::laststromPruefen(double &wert)
{
    TNumEdit *zls = num(QStringLiteral("ed_ZTH_Laststrom"));
    const TLaststromPruefung r = LaststromPruefen(wert, zls->value(), m_minLaststrom);
    // The Zth load current may be adjusted even when the entry is refused.
    if (r.zthLaststrom != zls->value())
        zls->setWert(r.zthLaststrom);
    if (!r.angenommen)
        return r.meldung;
    // An accepted entry may be replaced by the rule's value, which TNumEdit then applies.
    wert = r.laststrom;
    return QString();
}

void TParamPanel::gatetestGeklickt(bool checked)
{
    // Only checking the gate test clears V geth; unchecking changes nothing.
    if (!checked)
        return;
    check(n("ed_vgeth_aktiv"))->setChecked(false);
    check(n("ed_Warn_Vgeth_aktiv"))->setChecked(false);
}

void TParamPanel::vgethGeklickt(QCheckBox *box)
{
    const auto t = lastdauern();
    // When the load-time rule fails, both V geth boxes are cleared, including one just checked.
    // Gate test is cleared only in the admin build and only when the box stays checked.
    if (!LoadRuleHolds(t[0], t[1], t[2])) {
        check(n("ed_vgeth_aktiv"))->setChecked(false);
        check(n("ed_Warn_Vgeth_aktiv"))->setChecked(false);
    }
    if (!m_client && box->isChecked()) {
        check(n("ed_gatetest_aktiv"))->setChecked(false);
        check(n("ED_warn_gatetest_aktiv"))->setChecked(false);
    }
}

std::array<double, 3> TParamPanel::lastdauern() const
{
    return { { num(QStringLiteral("Ed_Lastdauer_Strang1"))->value(),
        num(QStringLiteral("Ed_Lastdauer_Strang2"))->value(),
        num(QStringLiteral("Ed_Lastdauer_Strang3"))->value() } };
}

bool TParamPanel::gemeinsamesKuehlsystemGewaehlt() const
{
    const int idx = pick(n("ed_KuehlSystem"))->currentIndex();
    // No selection or an index beyond the value list counts as not shared.
    if (idx < 0 || idx >= m_kuehlWerte.size())
        return false;
    return m_kuehlWerte.at(idx) == m_opt.Nur_1Temp_fuer_Kuehlsystemindex;
}

void TParamPanel::sichtbar(const QString &name, bool on)
{
    QWidget *w = feld(name);
    if (!w)
        w = findChild<QWidget *>(name);
    if (w)
        w->setVisible(on && m_featureSichtbar.value(name, true));
}

void TParamPanel::aktiv(const QString &name, bool on)
{
    QWidget *w = feld(name);
    if (!w)
        w = findChild<QWidget *>(name);
    if (w)
        w->setEnabled(on);
}

void TParamPanel::GruppenSperren(bool gesperrt)
{
    // Every group of set-points and limits, the header and the comment; the Zth and NTC groups
    // come back only where the installation has them.
    static const char *const gruppen[] = { "Groupbox_Vkopf", "GroupBox_Steuerung", "GroupBox_Messung",
        "GroupBox_Temperaturregelung", "GroupBox_Abkuehlkurven", "GroupBox_Regelung", "Panel_BCEGH",
        "Groupbox_Zth", "groupbox_Profile", "GroupBox_NTC", "Groupbox_Klima", "Groupbox_Limits" };
    for (const char *g : gruppen) {
        QWidget *w = findChild<QWidget *>(QString::fromLatin1(g));
        if (!w)
            continue;
        bool frei = !gesperrt;
        // Zth and NTC are unlocked only where the installation has them.
        if (QLatin1String(g) == QLatin1String("Groupbox_Zth"))
            frei = frei && m_opt.Use_ZTH;
        else if (QLatin1String(g) == QLatin1String("GroupBox_NTC"))
            frei = frei && m_opt.Use_NTC_Messung;
        w->setEnabled(frei);
    }
    m_kommentar->setEnabled(!gesperrt);
    m_gesperrt = gesperrt;
}

// ---------------------------------------------------------------------------------------------
// Layout pass

void TParamPanel::UpdateParamLayout(bool applyMaster)
{
    if (m_loading || m_updating)
        return;
    // Set for the whole pass so the field writes below do not re-enter through ChangeEditData.
    m_updating = true;

    TLayoutEingabe in;
    in.admin = !m_client;
    in.editierbar = m_editierbar;
    in.applyMaster = applyMaster;
    in.modus = modusGewaehlt();
    // Whether the device type is a diode follows from the Bauteilart item data.
    in.diode = IstDiode(pick(QStringLiteral("Ed_Bauteilart"))->currentData().toString());
    in.optionen = m_opt;
    in.bauteile = m_bauteile;
    in.kuehlungIndex = pick(QStringLiteral("Ed_Kuehlung_aktiv"))->currentIndex();
    in.gemeinsamesKuehlsystem = gemeinsamesKuehlsystemGewaehlt();
    in.zuheizen = check(QStringLiteral("Ch_zuheizen"))->isChecked();
    in.datenaufzeichnungIndex = pick(QStringLiteral("ED_Datenaufzeichnung"))->currentIndex();
    in.wurzelT = check(QStringLiteral("Ch_WurzelTaktiv"))->isChecked();
    in.zth = check(QStringLiteral("Ch_zth_durchfuehren"))->isChecked();
    in.lastdauer = lastdauern();
    // Every limit and warning check of every row must exist, since check() is dereferenced.
    for (const TLimitZeile &z : LimitZeilen())
        for (const char *c : { z.limitCheck, z.warnCheck })
            in.checks.insert(QString::fromLatin1(c), check(n(c))->isChecked());
    in.checks.insert(
        QStringLiteral("Ch_Limits_Aktiv"), check(QStringLiteral("Ch_Limits_Aktiv"))->isChecked());
    in.checks.insert(QStringLiteral("CH_Warn_Aktiv"), check(n("CH_Warn_Aktiv"))->isChecked());

    const TLayoutErgebnis r = ParamLayoutEntscheiden(in);

    // Diode rule: the mode falls back to A and the operator is told.
    if (r.diodenMeldung) {
        // ModusZeigen blocks the picker's signals, so this fallback raises no change.
        ModusZeigen(r.modus);
        ShowInfo(QString::fromUtf8(TextDiodenModus));
    }
    if (!m_client) {
        // Admin: the panels turn grey (0xc0c0c0) when the test is not editable.
        const QColor c = m_editierbar ? palette().color(QPalette::Button) : QColor(0xc0, 0xc0, 0xc0);
        for (const char *name :
            { "Panel_VParameter", "Groupbox_Limits", "Panel_BCE", "Panel_GH", "Panel_BCEGH" })
            if (auto *w = findChild<QWidget *>(QString::fromLatin1(name))) {
                QPalette p = w->palette();
                p.setColor(QPalette::Window, c);
                w->setPalette(p);
                w->setAutoFillBackground(true);
            }
    }
    for (auto it = r.sichtbar.cbegin(); it != r.sichtbar.cend(); ++it)
        sichtbar(it.key(), it.value());
    for (auto it = r.aktiv.cbegin(); it != r.aktiv.cend(); ++it)
        aktiv(it.key(), it.value());
    if (auto *g = findChild<QWidget *>(QStringLiteral("GroupBox_Regelung"))) {
        if (!r.regelungPanel.isEmpty()) {
            // 20 px is added for the group caption.
            g->setFixedHeight(r.regelungHoehe + 20);
            if (auto *p = g->findChild<QWidget *>(r.regelungPanel))
                p->setGeometry(5, 18, g->width() - 10, r.regelungHoehe);
        }
    }
    emit limitLinienAktualisieren();

    // Shared cooling system: strings 2 and 3 follow string 1.
    if (in.gemeinsamesKuehlsystem) {
        // setWert sets the values without raising an entry.
        const double t1 = num(QStringLiteral("Ed_Kuehltemp_S1"))->value();
        num(QStringLiteral("Ed_Kuehltemp_S2"))->setWert(t1);
        num(QStringLiteral("Ed_Kuehltemp_S3"))->setWert(t1);
    }

    // Vg min / Vg max in order.
    {
        TNumEdit *lo = num(QStringLiteral("Ed_GateSpannung_Min"));
        TNumEdit *hi = num(QStringLiteral("Ed_Gatespannung_max"));
        double a = lo->value(), b = hi->value();
        // OrderPair gets the focus states and writes back only when it changed the pair.
        if (OrderPair(a, b, lo->hasFocus(), hi->hasFocus())) {
            lo->setWert(a);
            hi->setWert(b);
        }
    }

    // Load times in 5 ms steps and not below the string's minimum.
    for (int s : { 1, 3, 2 }) {
        TNumEdit *e = num(QStringLiteral("Ed_Lastdauer_Strang%1").arg(s));
        // The comment above names the rule: 5 ms steps and not below the string minimum.
        const double t = LastdauerNormalisieren(e->value(), m_minLastdauer[s - 1]);
        if (t != e->value())
            e->setWert(t);
    }
    for (int s = 1; s <= 3; ++s) {
        TNumEdit *e = num(QStringLiteral("ed_zth_lastdauer_Strang%1").arg(s));
        const double t = LastdauerNormalisieren(e->value(), m_minLastdauer[s - 1]);
        if (t != e->value())
            e->setWert(t);
    }

    // Limit pairs in order (limit and warning column).
    for (const TLimitZeile &z : LimitZeilen()) {
        if (!z.limitUT || !z.limitOT)
            continue;
        // Only these rows are ordered; the device-flow row only with Use_Durchfluss_BT.
        if (QLatin1String(z.key) == QLatin1String("vfanfang")
            || QLatin1String(z.key) == QLatin1String("vfende")
            || QLatin1String(z.key) == QLatin1String("vgate")
            || QLatin1String(z.key) == QLatin1String("durchfluss")
            || QLatin1String(z.key) == QLatin1String("deltatj")
            || QLatin1String(z.key) == QLatin1String("vgeth")
            || (QLatin1String(z.key) == QLatin1String("durchflussbt") && m_opt.Use_Durchfluss_BT)) {
            // The limit pair and the warning pair of the row are ordered independently.
            for (auto pair : { std::make_pair(z.limitUT, z.limitOT), std::make_pair(z.warnUT, z.warnOT) }) {
                TNumEdit *lo = num(n(pair.first));
                TNumEdit *hi = num(n(pair.second));
                double a = lo->value(), b = hi->value();
                if (OrderPair(a, b, lo->hasFocus(), hi->hasFocus())) {
                    lo->setWert(a);
                    hi->setWert(b);
                }
            }
        }
    }

    // Grids: enabled per string; editable cells per row; master gate voltage where it applies.
    const int master = static_cast<int>(std::lround(num(QStringLiteral("Ed_Gatespannung_Master"))->value()));
    for (int s = 1; s <= 3; ++s) {
        QTableWidget *t = m_grids[s - 1];
        const QSignalBlocker block(t);
        t->setEnabled(r.gridAktiv[s - 1]);
        for (int row = 0; row < t->rowCount(); ++row) {
            const bool checked = t->item(row, 1) && t->item(row, 1)->checkState() == Qt::Checked;
            if (QTableWidgetItem *vg = t->item(row, 3)) {
                // Vg and TE cells are editable only in active rows and only when the layout
                // decision allows the column.
                vg->setFlags(r.vgSpalteEditierbar && checked
                        ? (Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemIsSelectable)
                        : Qt::ItemIsEnabled);
                if (r.masterInGrids)
                    vg->setText(QString::number(master));
            }
            if (QTableWidgetItem *te = t->item(row, 2))
                te->setFlags(r.teSpalteEditierbar && checked
                        ? (Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemIsSelectable)
                        : Qt::ItemIsEnabled);
        }
    }

    // Formats are applied last so they match any abs/% change made in this pass.
    FormatLimitFields();
    m_updating = false;
}

void TParamPanel::FormatLimitFields()
{
    for (const TLimitZeile &z : LimitZeilen()) {
        if (!z.absProz)
            continue;
        const bool prozent = pick(n(z.absProz))->currentIndex() == 1;
        const TAbsBereich abs = m_absBereich.value(QString::fromLatin1(z.key));
        auto anwenden = [&](const char *name, bool oben) {
            if (!name)
                return;
            TNumEdit *e = num(n(name));
            const TFeldFormat f = LimitFeldFormat(z.art, prozent, oben, abs);
            const QSignalBlocker block(e);
            e->setBereich(f.min, f.max);
            e->setNachkomma(f.nachkomma);
            e->setDisplayFormat(f.format);
            e->setToolTip(f.hinweis);
        };
        anwenden(z.limitUT, false);
        anwenden(z.warnUT, false);
        anwenden(z.limitOT, true);
        anwenden(z.warnOT, true);
    }
}

// ---------------------------------------------------------------------------------------------
// Record <-> controls

void TParamPanel::RecToAnz()
{
    // The previous flag is restored at the end, so RecToAnz can also run inside a layout pass.
    const bool warUpdating = m_updating;
    m_updating = true;
    if (m_client)
        WriteProgramLog(4, QStringLiteral("REC->ANZ"));
    const TVersuchskopfDaten &r = m_rec;
    auto setNum = [this](const QString &name, double v) {
        if (TNumEdit *e = num(name))
            e->setWert(v);
    };
    auto setCheck = [this](const QString &name, bool v) {
        if (QCheckBox *c = check(name))
            c->setChecked(v);
    };
    auto setText = [this](const QString &name, const QString &t) {
        if (auto *l = qobject_cast<QLineEdit *>(feld(name)))
            l->setText(t);
    };
    auto setIndex = [this](const QString &name, int i) {
        if (QComboBox *c = pick(name))
            c->setCurrentIndex(i >= 0 && i < c->count() ? i : -1);
    };
    auto setArt = [this](const QString &name, int art) {
        if (QComboBox *c = pick(name))
            c->setCurrentIndex(c->findData(QString::number(art)));
    };

    // Header
    {
        QComboBox *lk = m_lookup;
        int i = lk->findText(r.VERSUCHSNR);
        // A test number not yet in the selector is appended so it can be shown.
        if (i < 0 && !r.VERSUCHSNR.isEmpty()) {
            lk->addItem(r.VERSUCHSNR);
            i = lk->count() - 1;
        }
        lk->setCurrentIndex(i);
    }
    setText(QStringLiteral("ED_Typ"), r.BAUTEILTYP);
    setText(QStringLiteral("ED_Bediener"), r.BEDIENER);
    if (!m_client)
        setText(QStringLiteral("Anz_Datum"), r.AENDERUNGSSTAND.date().toString(QStringLiteral("dd.MM.yyyy")));
    if (auto *s = qobject_cast<QSpinBox *>(feld(QStringLiteral("Ed_Gesamtzykluszahl"))))
        s->setValue(r.GESAMTZYKLUSANZAHL);
    ModusZeigen(r.REGELUNG);
    m_kommentar->setPlainText(r.KOMMENTAR);
    if (m_client) {
        setText(QStringLiteral("Anz_Versuchsnr"), r.VERSUCHSNR);
        setText(QStringLiteral("Anz_Bediener"), r.BEDIENER);
        setText(QStringLiteral("Anz_Typ"), r.BAUTEILTYP);
        setArt(QStringLiteral("Anz_Bauteilart"), r.BAUTEILART);
        setText(QStringLiteral("Anz_Gesamtzykluszahl"), QString::number(r.GESAMTZYKLUSANZAHL));
        setText(QStringLiteral("Anz_Regelmodus"), pick(QStringLiteral("Ed_Regelung"))->currentText());
        setText(
            QStringLiteral("Anz_Datum"), r.AENDERUNGSSTAND.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
        setText(QStringLiteral("Anz_AnzahlDatensaetze"), QString::number(r.ANZAHLDATENSAETZE));
        setText(QStringLiteral("Anz_Zyklenbisher"), QString::number(r.ANZAHLZYKLENBISHER));
    }
    // Optional pick lists
    setIndex(QStringLiteral("Ed_Chiptemp"), r.CHIP_TEMP);
    setIndex(QStringLiteral("Ed_Messmodus"), r.MESSMODUS);
    // Cooling
    setIndex(QStringLiteral("Ed_Kuehlung_aktiv"), r.KUEHLUNG);
    setIndex(n("ed_KuehlSystem"), r.KUEHLSYSTEM);
    // Read after the cooling-system pick is set, so a shared system puts string 1's temperature
    // into all three fields.
    if (gemeinsamesKuehlsystemGewaehlt()) {
        for (int s = 1; s <= 3; ++s)
            setNum(QStringLiteral("Ed_Kuehltemp_S%1").arg(s), r.KUEHLTEMPERATUR_STRANG1);
    } else {
        setNum(QStringLiteral("Ed_Kuehltemp_S1"), r.KUEHLTEMPERATUR_STRANG1);
        setNum(QStringLiteral("Ed_Kuehltemp_S2"), r.KUEHLTEMPERATUR_STRANG2);
        setNum(QStringLiteral("Ed_Kuehltemp_S3"), r.KUEHLTEMPERATUR_STRANG3);
    }
    setNum(QStringLiteral("ed_Durchfluss_s1"), r.DURCHFLUSS_STRANG1);
    setNum(QStringLiteral("ed_Durchfluss_s2"), r.DURCHFLUSS_STRANG2);
    setNum(QStringLiteral("ed_Durchfluss_s3"), r.DURCHFLUSS_STRANG3);
    setNum(QStringLiteral("ed_Druck_s1"), r.DRUCK_STRANG1);
    setNum(QStringLiteral("ed_Druck_s2"), r.DRUCK_STRANG2);
    setNum(QStringLiteral("ed_Druck_s3"), r.DRUCK_STRANG3);
    setNum(QStringLiteral("Ed_Druckhauptkreis"), r.DRUCKHAUPTKREIS);
    // Heating
    setCheck(QStringLiteral("Ch_zuheizen"), r.ZUHEIZEN);
    setNum(QStringLiteral("ed_Zuheizen_s1"), r.ZUHEIZEN_STRANG1);
    setNum(QStringLiteral("ed_Zuheizen_s2"), r.ZUHEIZEN_STRANG2);
    setNum(QStringLiteral("ed_Zuheizen_s3"), r.ZUHEIZEN_STRANG3);
    // Climate
    setCheck(QStringLiteral("Ch_Klimaaktiv"), r.KLIMASTEUERUNG_AKTIV);
    setNum(QStringLiteral("ed_KlimaTemp"), r.KLIMA_TEMPERATUR);
    setNum(QStringLiteral("Ed_KlimaRampe"), r.KLIMA_RAMPE);
    setNum(QStringLiteral("ed_KlimaFeuchte"), r.KLIMA_FEUCHTE);
    // Measurement
    setNum(QStringLiteral("ED_Messpunkt_LAnfang"), r.MESSPUNKT_LANFANG);
    setNum(QStringLiteral("ED_Messpunkt_MAnfang"), r.MESSPUNKT_MANFANG);
    setNum(QStringLiteral("Ed_Messstrom"), r.MESSSTROM);
    setNum(QStringLiteral("ed_DiodenMessstrom"), r.DIODENMESSSTROM);
    setNum(QStringLiteral("Ed_Vce_Arbeitspunkt"), r.VCE_ARBEITSPUNKT);
    setNum(QStringLiteral("Ed_Laststrom"), r.LASTSTROM);
    if (m_opt.Use_NTC_Messung) {
        setNum(QStringLiteral("ed_NTC_TN"), r.NTC_TN);
        setNum(QStringLiteral("ed_NTC_B"), r.NTC_B);
        setNum(QStringLiteral("ed_NTC_RN"), r.NTC_RN);
    }
    // Gate voltages
    setNum(QStringLiteral("Ed_Gatespannung_Master"), r.GATESPANNUNG);
    setNum(QStringLiteral("ED_Gatespannung_Off"), r.GATESPANNUNG_OFF);
    setNum(QStringLiteral("Ed_Gatespannung_max"), r.GATESPANNUNG_MAX);
    setNum(QStringLiteral("Ed_GateSpannung_Min"), r.GATESPANNUNG_MIN);
    setNum(QStringLiteral("ED_Gatespannung_Verstellwert"), r.GATESPANNUNGREGELGROESSE);
    // Vce
    setNum(QStringLiteral("Ed_Vcemax"), r.VCE_MAX);
    setNum(QStringLiteral("Ed_Vcemin"), r.VCE_MIN);
    setNum(QStringLiteral("ED_vcesoll"), r.VCE_SOLL);
    setNum(QStringLiteral("ED_P_Vcekorr"), r.P_VCE_KORR);
    // Master device: item 0, in modes B and C the matching number
    {
        QComboBox *m = pick(QStringLiteral("Ed_Masterbauteil"));
        // Item 0 is the default; in modes B and C the stored master is chosen when it is listed.
        m->setCurrentIndex(m->count() > 0 ? 0 : -1);
        if (r.REGELUNG == 'B' || r.REGELUNG == 'C') {
            const int i = m->findText(QString::number(r.MASTER_BT));
            if (i >= 0)
                m->setCurrentIndex(i);
        }
    }
    setNum(QStringLiteral("Ed_DeltatVM_Soll"), r.DELTA_TVM_SOLL);
    setNum(QStringLiteral("Ed_EpsilonDtVM"), r.DELTA_TVM_EPSILON);
    setNum(QStringLiteral("ED_EpsilonPv"), r.PV_EPSILON);
    setCheck(QStringLiteral("CH_WartenaufTemp"), r.WARTEN_TEMP);
    setCheck(QStringLiteral("Ch_Autostart"), r.AUTO_START);
    // Square-root-of-time
    setCheck(QStringLiteral("Ch_WurzelTaktiv"), r.USE_WURZELT);
    setNum(QStringLiteral("Ed_Exp1"), r.WURZELT_P1);
    setNum(QStringLiteral("Ed_Exp2"), r.WURZELT_P2);
    // Grids
    for (int s = 1; s <= 3; ++s) {
        QTableWidget *t = m_grids[s - 1];
        const QSignalBlocker block(t);
        for (int row = 0; row < t->rowCount(); ++row) {
            const int nr = 10 * (s - 1) + row + 1;
            // The record arrays are indexed by device number, as in FeaturesAnwenden.
            t->item(row, 1)->setCheckState(r.BELEGUNG_AKTUELL[nr] ? Qt::Checked : Qt::Unchecked);
            t->item(row, 2)->setText(QString::number(r.TEMPZUORDNUNG[nr]));
            t->item(row, 3)->setText(QString::number(r.GATESPANNUNGEN_BT[nr]));
        }
    }
    // Load times
    setNum(QStringLiteral("Ed_Lastdauer_Strang1"), r.LASTDAUER_STRANG1);
    setNum(QStringLiteral("Ed_Lastdauer_Strang2"), r.LASTDAUER_STRANG2);
    setNum(QStringLiteral("Ed_Lastdauer_Strang3"), r.LASTDAUER_STRANG3);
    setArt(QStringLiteral("Ed_Bauteilart"), r.BAUTEILART);
    setCheck(QStringLiteral("Ch_Tempprofil"), r.T_PROFIL_AKTIV);
    setCheck(QStringLiteral("Ch_StromProfil"), r.I_PROFIL_AKTIV);
    // Cooling curves
    {
        const TDatenaufzeichnungAnzeige a = DatenaufzeichnungAnzeigen(r.DATENAUFZEICHNUNG);
        setIndex(QStringLiteral("ED_Datenaufzeichnung"), a.index);
        auto *f = qobject_cast<QLineEdit *>(feld(QStringLiteral("ED_Datenfrequenz")));
        // The frequency text appears only for index 2, "Jeder x. Zyklus".
        f->setText(a.index == 2 ? QString::number(a.frequenz) : QString());
        f->setEnabled(a.frequenzAktiv);
    }
    if (m_opt.Use_ZTH) {
        setNum(QStringLiteral("ed_ZTH_Laststrom"), r.ZTH_LASTSTROM);
        setNum(QStringLiteral("ed_zth_lastdauer_Strang1"), r.ZTH_LASTDAUER_STRANG1);
        setNum(QStringLiteral("ed_zth_lastdauer_Strang2"), r.ZTH_LASTDAUER_STRANG2);
        setNum(QStringLiteral("ed_zth_lastdauer_Strang3"), r.ZTH_LASTDAUER_STRANG3);
        setNum(QStringLiteral("ed_zth_kuehltemp_S1"), r.ZTH_KUEHLTEMP_STRANG1);
        setNum(QStringLiteral("ed_zth_kuehltemp_S2"), r.ZTH_KUEHLTEMP_STRANG2);
        setNum(QStringLiteral("ed_zth_kuehltemp_S3"), r.ZTH_KUEHLTEMP_STRANG3);
        setNum(QStringLiteral("ED_Zth_Einschwingdauer"), r.ZTH_EINSCHWINGDAUER);
        const TZthAnzeige z = ZthAnzeigen(r.ZTH_MESSFREQ);
        setCheck(QStringLiteral("Ch_zth_durchfuehren"), z.aktiv);
        if (z.aktiv)
            qobject_cast<QSpinBox *>(feld(QStringLiteral("ed_Zth_Frequenz")))->setValue(z.frequenz);
    }
    // Supervision limits: abs/% first so the ranges fit the values.
    setCheck(QStringLiteral("Ch_Limits_Aktiv"), r.LIMITS_AKTIV);
    setCheck(n("CH_Warn_Aktiv"), r.WARN_AKTIV);
    for (const TLimitZeile &z : LimitZeilen())
        if (z.absProz && z.recAbsProz)
            setIndex(n(z.absProz), r.*z.recAbsProz);
    // Called twice: first so the ranges fit before the values are set (setWert clamps), then to
    // re-render the values in the final format.
    FormatLimitFields();
    const auto t = lastdauern();
    for (const TLimitZeile &z : LimitZeilen()) {
        if (z.recLimitAktiv) {
            bool on = r.*z.recLimitAktiv;
            // The V geth limit is shown as checked only when the load-time rule holds.
            if (QLatin1String(z.key) == QLatin1String("vgeth"))
                on = on && LoadRuleHolds(t[0], t[1], t[2]);
            setCheck(n(z.limitCheck), on);
            setCheck(n(z.warnCheck), r.*z.recWarnAktiv);
        }
        if (z.recUT)
            setNum(n(z.limitUT), r.*z.recUT);
        if (z.recOT)
            setNum(n(z.limitOT), r.*z.recOT);
        if (z.recWarnUT)
            setNum(n(z.warnUT), r.*z.recWarnUT);
        if (z.recWarnOT)
            setNum(n(z.warnOT), r.*z.recWarnOT);
    }
    FormatLimitFields();
    if (m_client) {
        // Once cycles have run, the client locks operator and device type.
        const bool ro = r.ANZAHLZYKLENBISHER > 0;
        if (auto *b = qobject_cast<QLineEdit *>(feld(QStringLiteral("Anz_Bediener"))))
            b->setReadOnly(ro);
        if (QComboBox *a = pick(QStringLiteral("Anz_Bauteilart")))
            a->setEnabled(!ro);
    }
    m_updating = warUpdating;
}

void TParamPanel::AnzToRec()
{
    // An entry still being typed (a button pressed by its key without leaving the field) is
    // finished first, with its checks, so that what is shown is what is stored.
    for (QWidget *f = QApplication::focusWidget(); f && isAncestorOf(f); f = f->parentWidget())
        if (auto *ne = qobject_cast<TNumEdit *>(f)) {
            // Only the innermost numeric field in the focus chain is finished.
            ne->eingabeAbschliessen();
            break;
        } else if (auto *sb = qobject_cast<QAbstractSpinBox *>(f)) {
            sb->interpretText();
            break;
        }
    TVersuchskopfDaten &r = m_rec;
    if (m_client)
        WriteProgramLog(4, QStringLiteral("ANZ->REC"));
    auto val = [this](const QString &name) { return num(name)->value(); };
    auto chk = [this](const QString &name) { return check(name)->isChecked(); };
    auto idx = [this](const QString &name) { return pick(name)->currentIndex(); };
    // A stored value the pick list does not offer (-1) is kept as it is.
    auto idxOder = [this](const QString &name, int bisher) {
        const int i = pick(name)->currentIndex();
        return i < 0 ? bisher : i;
    };

    // VERSUCHSNR is not taken from the test selector: it shows and chooses tests, it never renames
    // the displayed one.
    r.BAUTEILTYP = qobject_cast<QLineEdit *>(feld(QStringLiteral("ED_Typ")))->text();
    if (!m_client)
        r.BEDIENER = qobject_cast<QLineEdit *>(feld(QStringLiteral("ED_Bediener")))->text();
    r.GESAMTZYKLUSANZAHL = qobject_cast<QSpinBox *>(feld(QStringLiteral("Ed_Gesamtzykluszahl")))->value();
    // The mode is taken only when an item is selected.
    if (idx(QStringLiteral("Ed_Regelung")) >= 0)
        r.REGELUNG = modusGewaehlt();
    {
        bool ok = false;
        const int art = pick(QStringLiteral("Ed_Bauteilart"))->currentData().toString().toInt(&ok);
        if (ok)
            r.BAUTEILART = art;
    }
    const QString kommentar = m_kommentar->toPlainText();
    // Client: a changed comment is flagged for the timer's save.
    if (m_client && kommentar != r.KOMMENTAR)
        m_kommentarGeaendert = true;
    r.KOMMENTAR = kommentar;

    for (int s = 1; s <= 3; ++s) {
        QTableWidget *t = m_grids[s - 1];
        for (int row = 0; row < t->rowCount(); ++row) {
            const int nr = 10 * (s - 1) + row + 1;
            r.BELEGUNG_AKTUELL[nr] = t->item(row, 1)->checkState() == Qt::Checked;
            // Non-numeric cell text becomes 0 through toInt.
            r.TEMPZUORDNUNG[nr] = t->item(row, 2)->text().trimmed().toInt();
            r.GATESPANNUNGEN_BT[nr] = t->item(row, 3)->text().trimmed().toInt();
        }
    }
    r.LASTDAUER_STRANG1 = val(QStringLiteral("Ed_Lastdauer_Strang1"));
    r.LASTDAUER_STRANG2 = val(QStringLiteral("Ed_Lastdauer_Strang2"));
    r.LASTDAUER_STRANG3 = val(QStringLiteral("Ed_Lastdauer_Strang3"));
    r.LASTSTROM = val(QStringLiteral("Ed_Laststrom"));
    // Integer record fields are rounded with gerundet; the rest stay real.
    r.GATESPANNUNG = gerundet(val(QStringLiteral("Ed_Gatespannung_Master")));
    r.GATESPANNUNG_OFF = gerundet(val(QStringLiteral("ED_Gatespannung_Off")));
    r.MESSPUNKT_LANFANG = gerundet(val(QStringLiteral("ED_Messpunkt_LAnfang")));
    r.MESSPUNKT_MANFANG = gerundet(val(QStringLiteral("ED_Messpunkt_MAnfang")));
    r.MESSSTROM = val(QStringLiteral("Ed_Messstrom"));
    r.DIODENMESSSTROM = val(QStringLiteral("ed_DiodenMessstrom"));
    // Without the option these fields are stored as 0.
    r.MESSMODUS = m_opt.Use_Messmodus ? idxOder(QStringLiteral("Ed_Messmodus"), r.MESSMODUS) : 0;
    r.CHIP_TEMP = m_opt.Use_ChiptempAuswahl ? idxOder(QStringLiteral("Ed_Chiptemp"), r.CHIP_TEMP) : 0;
    r.VCE_ARBEITSPUNKT = gerundet(val(QStringLiteral("Ed_Vce_Arbeitspunkt")));
    r.USE_WURZELT = chk(QStringLiteral("Ch_WurzelTaktiv"));
    r.WURZELT_P1 = val(QStringLiteral("Ed_Exp1"));
    r.WURZELT_P2 = val(QStringLiteral("Ed_Exp2"));
    r.KUEHLUNG = idxOder(QStringLiteral("Ed_Kuehlung_aktiv"), r.KUEHLUNG);
    r.KUEHLSYSTEM = idxOder(n("ed_KuehlSystem"), r.KUEHLSYSTEM);
    if (gemeinsamesKuehlsystemGewaehlt()) {
        const int t1 = gerundet(val(QStringLiteral("Ed_Kuehltemp_S1")));
        r.KUEHLTEMPERATUR_STRANG1 = r.KUEHLTEMPERATUR_STRANG2 = r.KUEHLTEMPERATUR_STRANG3 = t1;
    } else {
        r.KUEHLTEMPERATUR_STRANG1 = gerundet(val(QStringLiteral("Ed_Kuehltemp_S1")));
        r.KUEHLTEMPERATUR_STRANG2 = gerundet(val(QStringLiteral("Ed_Kuehltemp_S2")));
        r.KUEHLTEMPERATUR_STRANG3 = gerundet(val(QStringLiteral("Ed_Kuehltemp_S3")));
    }
    r.ZUHEIZEN = chk(QStringLiteral("Ch_zuheizen"));
    r.ZUHEIZEN_STRANG1 = gerundet(val(QStringLiteral("ed_Zuheizen_s1")));
    r.ZUHEIZEN_STRANG2 = gerundet(val(QStringLiteral("ed_Zuheizen_s2")));
    r.ZUHEIZEN_STRANG3 = gerundet(val(QStringLiteral("ed_Zuheizen_s3")));
    // Flow and pressure are written only with the option; otherwise the stored values stay.
    if (m_opt.Use_ZF_Tempgeraet) {
        r.DURCHFLUSS_STRANG1 = val(QStringLiteral("ed_Durchfluss_s1"));
        r.DURCHFLUSS_STRANG2 = val(QStringLiteral("ed_Durchfluss_s2"));
        r.DURCHFLUSS_STRANG3 = val(QStringLiteral("ed_Durchfluss_s3"));
        r.DRUCK_STRANG1 = val(QStringLiteral("ed_Druck_s1"));
        r.DRUCK_STRANG2 = val(QStringLiteral("ed_Druck_s2"));
        r.DRUCK_STRANG3 = val(QStringLiteral("ed_Druck_s3"));
    }
    r.DRUCKHAUPTKREIS = val(QStringLiteral("Ed_Druckhauptkreis"));
    {
        bool ok = true;
        const auto *f = qobject_cast<QLineEdit *>(feld(QStringLiteral("ED_Datenfrequenz")));
        // Invalid frequency text reports an error and keeps the stored value.
        const int d = DatenaufzeichnungWert(idx(QStringLiteral("ED_Datenaufzeichnung")), f->text(), &ok);
        if (ok)
            r.DATENAUFZEICHNUNG = d;
        else
            ShowError(QStringLiteral("'%1' ist kein gültiger Integerwert").arg(f->text()));
    }
    if (m_opt.Use_ZTH) {
        r.ZTH_LASTSTROM = val(QStringLiteral("ed_ZTH_Laststrom"));
        r.ZTH_LASTDAUER_STRANG1 = val(QStringLiteral("ed_zth_lastdauer_Strang1"));
        r.ZTH_LASTDAUER_STRANG2 = val(QStringLiteral("ed_zth_lastdauer_Strang2"));
        r.ZTH_LASTDAUER_STRANG3 = val(QStringLiteral("ed_zth_lastdauer_Strang3"));
        r.ZTH_KUEHLTEMP_STRANG1 = val(QStringLiteral("ed_zth_kuehltemp_S1"));
        r.ZTH_KUEHLTEMP_STRANG2 = val(QStringLiteral("ed_zth_kuehltemp_S2"));
        r.ZTH_KUEHLTEMP_STRANG3 = val(QStringLiteral("ed_zth_kuehltemp_S3"));
        r.ZTH_EINSCHWINGDAUER = val(QStringLiteral("ED_Zth_Einschwingdauer"));
        r.ZTH_MESSFREQ = ZthWert(chk(QStringLiteral("Ch_zth_durchfuehren")),
            qobject_cast<QSpinBox *>(feld(QStringLiteral("ed_Zth_Frequenz")))->value());
    }
    r.T_PROFIL_AKTIV = chk(QStringLiteral("Ch_Tempprofil"));
    r.I_PROFIL_AKTIV = chk(QStringLiteral("Ch_StromProfil"));
    if (m_opt.Use_NTC_Messung) {
        r.NTC_TN = val(QStringLiteral("ed_NTC_TN"));
        r.NTC_B = val(QStringLiteral("ed_NTC_B"));
        r.NTC_RN = val(QStringLiteral("ed_NTC_RN"));
    }
    r.KLIMASTEUERUNG_AKTIV = chk(QStringLiteral("Ch_Klimaaktiv"));
    r.KLIMA_TEMPERATUR = val(QStringLiteral("ed_KlimaTemp"));
    r.KLIMA_RAMPE = val(QStringLiteral("Ed_KlimaRampe"));
    r.KLIMA_FEUCHTE = val(QStringLiteral("ed_KlimaFeuchte"));
    r.GATESPANNUNG_MAX = gerundet(val(QStringLiteral("Ed_Gatespannung_max")));
    r.GATESPANNUNG_MIN = gerundet(val(QStringLiteral("Ed_GateSpannung_Min")));
    r.GATESPANNUNGREGELGROESSE = gerundet(val(QStringLiteral("ED_Gatespannung_Verstellwert")));
    r.VCE_MAX = gerundet(val(QStringLiteral("Ed_Vcemax")));
    r.VCE_MIN = gerundet(val(QStringLiteral("Ed_Vcemin")));
    r.P_VCE_KORR = gerundet(val(QStringLiteral("ED_P_Vcekorr")));
    {
        // A changed "VL Soll" becomes every configured device's set value.
        const int soll = gerundet(val(QStringLiteral("ED_vcesoll")));
        // Only a changed VL Soll overwrites the set values of the configured devices, so
        // per-device values survive otherwise. Example: string 2 with 3 devices writes 11, 12 and
        // 13.
        if (soll != r.VCE_SOLL) {
            for (int s = 1; s <= 3; ++s)
                for (int p = 1; p <= m_bauteile[s - 1]; ++p)
                    r.VCE_SOLL_BT[10 * (s - 1) + p] = soll;
            r.VCE_SOLL = soll;
        }
    }
    {
        bool ok = false;
        // An empty or non-numeric master selection keeps the stored device.
        const int m = pick(QStringLiteral("Ed_Masterbauteil"))->currentText().toInt(&ok);
        if (ok)
            r.MASTER_BT = m;
    }
    r.DELTA_TVM_SOLL = val(QStringLiteral("Ed_DeltatVM_Soll"));
    r.DELTA_TVM_EPSILON = val(QStringLiteral("Ed_EpsilonDtVM"));
    r.PV_EPSILON = val(QStringLiteral("ED_EpsilonPv"));
    r.WARTEN_TEMP = chk(QStringLiteral("CH_WartenaufTemp"));
    r.AUTO_START = chk(QStringLiteral("Ch_Autostart"));

    r.LIMITS_AKTIV = chk(QStringLiteral("Ch_Limits_Aktiv"));
    r.WARN_AKTIV = chk(n("CH_Warn_Aktiv"));
    const auto t = lastdauern();
    for (const TLimitZeile &z : LimitZeilen()) {
        if (z.recLimitAktiv) {
            bool on = chk(n(z.limitCheck));
            if (QLatin1String(z.key) == QLatin1String("vgeth"))
                on = on && LoadRuleHolds(t[0], t[1], t[2]);
            r.*z.recLimitAktiv = on;
            r.*z.recWarnAktiv = chk(n(z.warnCheck));
        }
        if (z.recUT)
            r.*z.recUT = val(n(z.limitUT));
        if (z.recOT)
            r.*z.recOT = val(n(z.limitOT));
        if (z.recWarnUT)
            r.*z.recWarnUT = val(n(z.warnUT));
        if (z.recWarnOT)
            r.*z.recWarnOT = val(n(z.warnOT));
        if (z.recAbsProz)
            r.*z.recAbsProz = idxOder(n(z.absProz), r.*z.recAbsProz);
    }
}

void TParamPanel::StandMerken()
{
    // Snapshot that Discard returns to.
    m_gespeichert = m_rec;
}

void TParamPanel::VersuchAngezeigt()
{
    // Loading suppresses change handling while the controls are filled. The test is editable only
    // before any cycle has run. The layout pass runs after m_loading is cleared, with the master
    // voltage applied.
    m_loading = true;
    StandMerken();
    RecToAnz();
    m_editierbar = m_rec.ANZAHLZYKLENBISHER == 0;
    m_loading = false;
    UpdateParamLayout(true);
    if (!m_client) {
        m_btnSpeichern->setEnabled(false);
        m_btnVerwerfen->setEnabled(false);
    }
}
