/*
 * A non-modal chart setup dialog working on one TChartEinstellungen, plus the menu hook that opens
 * it. Check lists choose the charts and their quantities, and device lists with path boxes choose
 * the devices of each load path; colour boxes, margins and titles complete the settings. Each user
 * change runs uebernehmen, which copies all controls into the settings and calls the callback so
 * the charts redraw at once. fuellen does the reverse, and m_fuellen keeps the two from triggering
 * each other. zeigen takes a snapshot that done restores on any result but Accepted, and
 * GrafikSetupVerbinden keeps at most one dialog open per action.
 */
#include "fosetupcharts.h"

#include "chartwerkzeug.h"
#include "farbbox.h"
#include "korvlib_ini.h"
#include "feldformate.h"
#include "processenv.h"
#include "screenlayout.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <memory>

namespace {

// Default list texts for charts 1–6. Entry 0 of each row is the chart itself and later entries are
// its quantities; row 0 is empty. ChartItemAnzahl gives how many entries of each row are filled.
const char *const ChartItems[7][13] = {
    {},
    { "Temp", "   - Temp Max", "   - Temp Min", "   - Temp Strang", "   - Temp System ", "   - PV" },
    { "Vf- mV/%", "   - Vf Anfang mV", "   - Vf Anfang %  ", "   - Vf Ende mV", "   - Vf Ende %" },
    { "Vm - tVm", "   - Vm Anfang ", "   - Vm Ende", "   - tVm Anfang", "   - tVm Ende", "   - dtVm",
        "   - tVm0", "   - VD Anfang", "   - VD Ende", "   - tVD Anfang", "   - tVD Ende", "   - dtVD",
        "   - tD0" },
    { "Vg - Ig", "   - Vg", "   - Ig" },
    { "Rth*", "   - K/W", "   - %" },
    { "Strang", "   - Strom", "   - Durchfluss" },
};
const int ChartItemAnzahl[7] = { 0, 6, 5, 13, 3, 3, 3 };

} // namespace

TFoSetupCharts::TFoSetupCharts(
    bool admin, TChartEinstellungen &e, std::function<void()> rueckruf, QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
    , m_admin(admin)
    , m_e(e)
    , m_rueckruf(std::move(rueckruf))
{
    setObjectName(QStringLiteral("FoSetupCharts"));
    setWindowTitle(QStringLiteral("Auswahl Grafiken und Prüflinge"));
    auto *haupt = new QHBoxLayout(this);

    // Charts and their quantities
    auto *links = new QVBoxLayout;
    // This option decides whether chart 3 shows its rows from item 7 on.
    const bool diode = ProgrammOptionen().Use_TempVmandDiode;
    for (int k = 1; k <= 6; ++k) {
        auto *l = new QListWidget(this);
        l->setObjectName(QStringLiteral("CB_Chart%1").arg(k));
        const QStringList texte = ChartListenTexte(k);
        for (int i = 0; i < ChartItemAnzahl[k]; ++i) {
            auto *it = new QListWidgetItem(texte.value(i), l);
            it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
            // Non-admins see items 6 and 12 of chart 3 as blank, disabled rows, and flagVonItem
            // gives those rows no flag.
            if (k == 3 && !m_admin && (i == 6 || i == 12)) {
                it->setText(QString());
                it->setFlags(it->flags() & ~Qt::ItemIsEnabled);
            }
            if (k == 3 && i >= 7 && !diode)
                it->setHidden(true);
        }
        // The height fits exactly the visible rows, since the scroll bars are off. Example: chart
        // 3 without the option shows 7 rows, which at 18 px per row is 132 px.
        const int sichtbar = (k == 3 && !diode) ? 7 : ChartItemAnzahl[k];
        l->setFixedHeight(l->sizeHintForRow(0) * sichtbar + 6);
        l->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        l->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        l->setMinimumWidth(l->sizeHintForColumn(0) + 30);
        // Each check change applies at once, but the call returns early while fuellen runs.
        connect(l, &QListWidget::itemChanged, this, [this] { uebernehmen(); });
        m_charts[size_t(k)] = l;
        links->addWidget(l);
    }
    links->addStretch(1);
    haupt->addLayout(links);

    // Devices and strings
    auto *mitte = new QVBoxLayout;
    auto *lab = new QLabel(QStringLiteral("Anzeige Lastpfade"), this);
    lab->setObjectName(QStringLiteral("Lab_AnzeigeLastpfade"));
    mitte->addWidget(lab);
    m_alle = new QCheckBox(QStringLiteral("Alle"), this);
    m_alle->setObjectName(QStringLiteral("CH_BTAll"));
    mitte->addWidget(m_alle);
    // clicked, not toggled, so only a user click sets every path and device. m_fuellen holds back
    // the per-item handlers until the single uebernehmen at the end.
    connect(m_alle, &QCheckBox::clicked, this, [this](bool an) {
        m_fuellen = true;
        for (int s = 1; s <= 3; ++s) {
            m_pfad[size_t(s)]->setChecked(an);
            for (int i = 0; i < m_geraete[size_t(s)]->count(); ++i)
                m_geraete[size_t(s)]->item(i)->setCheckState(an ? Qt::Checked : Qt::Unchecked);
        }
        m_fuellen = false;
        uebernehmen();
    });
    lab = new QLabel(QStringLiteral("Anzeige Prüflinge"), this);
    lab->setObjectName(QStringLiteral("Lab_AnzeigePrueflinge"));
    mitte->addWidget(lab);
    auto *raster = new QGridLayout;
    for (int s = 1; s <= 3; ++s) {
        auto *p = new QCheckBox(QStringLiteral("Pfad %1").arg(s), this);
        p->setObjectName(s == 3 ? QStringLiteral("Ch_BTPfad3") : QStringLiteral("CH_BTPfad%1").arg(s));
        m_pfad[size_t(s)] = p;
        auto *l = new QListWidget(this);
        l->setObjectName(QStringLiteral("CB_BTAuswahl_S%1").arg(s));
        // Each list holds the active devices of its string. The device number in UserRole indexes
        // bauteilFlag and bauteilFarbe.
        for (int nr : AktiveBauteile()) {
            if (StrangVonBauteil(nr) != s)
                continue;
            auto *it = new QListWidgetItem(BauteilText(nr), l);
            it->setData(Qt::UserRole, nr);
            it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        }
        // Each list is at least one row high, with at least 16 px per row, even when it is empty.
        l->setFixedHeight(qMax(1, l->count()) * qMax(16, l->sizeHintForRow(0)) + 6);
        auto *farbe = farbBox(QStringLiteral("EdCol_S%1").arg(s), &m_e.strangFarbe[size_t(s)]);
        // The controls of a string without devices are hidden rather than left out, so fuellen and
        // uebernehmen still find them.
        const bool vorhanden = BauteileImStrang(s) > 0;
        for (QWidget *w : std::initializer_list<QWidget *> { p, l, farbe })
            w->setVisible(vorhanden);
        raster->addWidget(p, 0, s - 1);
        raster->addWidget(l, 1, s - 1);
        raster->addWidget(farbe, 3, s - 1);
        if (s == 1) {
            auto *lab = new QLabel(QStringLiteral("Farbeinstellungen Lastpfade"), this);
            lab->setObjectName(QStringLiteral("Lab_FarbenLastpfade"));
            raster->addWidget(lab, 2, 0, 1, 3);
            lab = new QLabel(QStringLiteral("Farbeinstellungen Prüflinge"), this);
            lab->setObjectName(QStringLiteral("Lab_FarbenPrueflinge"));
            raster->addWidget(lab, 4, 0, 1, 3);
        }
        m_geraete[size_t(s)] = l;
        connect(p, &QCheckBox::clicked, this, [this, s] { pfadGeklickt(s); });
        connect(l, &QListWidget::itemChanged, this, [this] { geraetGeklickt(); });
        // Device colours: one colour box per configured device of the string.
        auto *farben = new QFormLayout;
        farben->setContentsMargins(0, 0, 0, 0);
        farben->setVerticalSpacing(2);
        for (int nr : AktiveBauteile()) {
            if (StrangVonBauteil(nr) != s)
                continue;
            TFarbBox *b = farbBox(QStringLiteral("EdCol_") + BauteilText(nr), &m_e.bauteilFarbe[size_t(nr)]);
            farben->addRow(BauteilText(nr), b);
        }
        auto *farbFeld = new QWidget(this);
        farbFeld->setLayout(farben);
        farbFeld->setVisible(vorhanden);
        raster->addWidget(farbFeld, 5, s - 1);
    }
    mitte->addLayout(raster);
    auto *kuehlLab = new QLabel(QStringLiteral("Temp. Kühlsystem"), this);
    kuehlLab->setObjectName(QStringLiteral("Lab_KuehlFarbe"));
    mitte->addWidget(kuehlLab);
    auto *kuehl = farbBox(QStringLiteral("EDCol_Kuehl"), &m_e.kuehlFarbe);
    mitte->addWidget(kuehl);
    mitte->addStretch(1);
    haupt->addLayout(mitte);

    // Margins and titles
    auto *rechts = new QVBoxLayout;
    auto *raender = new QGroupBox(QStringLiteral("Ränder"), this);
    auto *rl = new QHBoxLayout(raender);
    for (const char *n : { "EDVLeft", "EDVTop", "EDVRight", "EDVBottom" }) {
        auto *s = new QSpinBox(raender);
        s->setObjectName(QString::fromLatin1(n));
        s->setRange(0, 200);
        rl->addWidget(s);
        connect(s, QOverload<int>::of(&QSpinBox::valueChanged), this, [this] { uebernehmen(); });
    }
    rechts->addWidget(raender);
    for (int k = 1; k <= 6; ++k) {
        auto *t = new QLineEdit(this);
        t->setObjectName(QStringLiteral("ED_Title%1").arg(k));
        t->setToolTip(QStringLiteral("#VN = Versuchsnr.\n#D = Datum"));
        auto *h = new QHBoxLayout;
        h->addWidget(new QLabel(QStringLiteral("Titel "), this));
        h->addWidget(t);
        rechts->addLayout(h);
        connect(t, &QLineEdit::textEdited, this, [this] { uebernehmen(); });
    }
    auto *druck = new QCheckBox(QStringLiteral("nur beim Ausdruck"), this);
    druck->setObjectName(QStringLiteral("CH_TitlenurbeiDruck"));
    connect(druck, &QCheckBox::clicked, this, [this] { uebernehmen(); });
    rechts->addWidget(druck);
    // Chart colours: plot area ("Chart") and panel ("Rahmen"); the three single charts also their title.
    struct Gruppe {
        const char *titel, *flaeche, *rahmen, *titelFeld;
        QColor TChartEinstellungen::*flaecheFarbe, TChartEinstellungen::*rahmenFarbe;
    };
    // Member pointers let one loop bind each pair of colour boxes to their fields in the settings.
    // Only the first group has no title field.
    const Gruppe gruppen[] = {
        { "Wertelauf", "EDCol_V", "EDCol_VB", nullptr, &TChartEinstellungen::chartSBg,
            &TChartEinstellungen::chartS },
        { "Eichkurven", "EDCol_E", "EDCOL_EB", "ED_TitleTK", &TChartEinstellungen::chartEBg,
            &TChartEinstellungen::chartE },
        { "T/I-Profil", "EDCol_P", "EdCol_PB", "ED_TitleTI", &TChartEinstellungen::chartPBg,
            &TChartEinstellungen::chartP },
        { "Abkühlkurven", "EdCOL_A", "EdCol_AB", "ED_TitleAK", &TChartEinstellungen::chartAKBg,
            &TChartEinstellungen::chartAK },
    };
    for (const Gruppe &g : gruppen) {
        auto *box = new QGroupBox(QString::fromUtf8(g.titel), this);
        auto *f = new QFormLayout(box);
        f->addRow(QStringLiteral("Chart"), farbBox(QString::fromLatin1(g.flaeche), &(m_e.*g.flaecheFarbe)));
        f->addRow(QStringLiteral("Rahmen"), farbBox(QString::fromLatin1(g.rahmen), &(m_e.*g.rahmenFarbe)));
        if (g.titelFeld) {
            auto *t = new QLineEdit(box);
            t->setObjectName(QString::fromLatin1(g.titelFeld));
            t->setToolTip(QStringLiteral("#VN = Versuchsnr.\n#D = Datum"));
            f->addRow(QStringLiteral("Titel "), t);
            connect(t, &QLineEdit::textEdited, this, [this] { uebernehmen(); });
        }
        rechts->addWidget(box);
    }
    rechts->addStretch(1);
    auto *knoepfe = new QHBoxLayout;
    auto *abbruch = new QPushButton(QStringLiteral("Abbrechen"), this);
    abbruch->setObjectName(QStringLiteral("BitBtn1"));
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("BitBtn2"));
    knoepfe->addWidget(abbruch);
    knoepfe->addWidget(ok);
    rechts->addLayout(knoepfe);
    haupt->addLayout(rechts);
    connect(abbruch, &QPushButton::clicked, this, &QDialog::reject);
    // Applies once more, then accepts, so done sees Accepted and keeps the changes.
    connect(ok, &QPushButton::clicked, this, [this] {
        uebernehmen();
        accept();
    });
    // Captions and fonts of labels and check boxes from the settings, as in the main windows.
    ScreenLayoutAnwenden(this, QStringLiteral("Screenpos_setup"), TLayoutOffsets { 0, 0 });
}

// Records each box with the settings field it edits, so fuellen can reload every box in one loop.
// A chosen colour is written to that field and applied at once.
TFarbBox *TFoSetupCharts::farbBox(const QString &name, QColor *wert)
{
    auto *b = new TFarbBox(this);
    b->setObjectName(name);
    m_farbBoxen.append({ b, wert });
    connect(b, &TFarbBox::farbeGewaehlt, this, [this, wert](const QColor &c) {
        *wert = c;
        uebernehmen();
    });
    return b;
}

// The defaults come from the table, and the ini entry Listen/Chart<k>_Kurven can rename them.
// Example: a default "   - Vg" stored as "Vg" counts as unchanged and keeps its indent, while
// "Gate" would replace it. Extra stored entries are ignored, and missing ones keep the default.
QStringList ChartListenTexte(int k)
{
    QStringList vorgabe;
    for (int i = 0; i < ChartItemAnzahl[k]; ++i)
        vorgabe << QString::fromUtf8(ChartItems[k][i]);
    const QStringList gelesen = ListeAusText(ReadIniString(
        QStringLiteral("Listen"), QStringLiteral("Chart%1_Kurven").arg(k), ListeZuText(vorgabe)));
    // The items stand for fixed flags: the stored texts rename them, missing ones keep their text.
    // The stored form loses blanks next to its quotes; an unchanged item keeps its indentation.
    for (int i = 0; i < vorgabe.size() && i < gelesen.size(); ++i)
        if (gelesen.at(i).trimmed() != vorgabe.at(i).trimmed())
            vorgabe[i] = gelesen.at(i);
    return vorgabe;
}

// Maps a row of chart list k to its index in mengeFlag, where 0 means no flag. For non-admins on
// chart 3, rows 6 and 12 get no flag and later rows move down one: row 8 gives flag 7, row 11
// gives flag 10. Everywhere else row i is flag i.
int TFoSetupCharts::flagVonItem(int k, int item) const
{
    if (k == 3 && !m_admin) {
        if (item == 6 || item == 12)
            return 0;
        return item < 6 ? item : item - 1;
    }
    return item;
}

void TFoSetupCharts::zeigen()
{
    // A copy taken for a possible cancel. The dialog then shows without blocking.
    m_vorher = m_e;
    fuellen();
    show();
    raise();
}

void TFoSetupCharts::fuellen()
{
    // Held for the whole fill, so the itemChanged and valueChanged handlers do not write
    // half-loaded controls back.
    m_fuellen = true;
    for (int k = 1; k <= 6; ++k) {
        QListWidget *l = m_charts[size_t(k)];
        // Row 0 is the chart's own switch. Rows without a flag stay unchecked.
        l->item(0)->setCheckState(m_e.chartFlag[size_t(k)] ? Qt::Checked : Qt::Unchecked);
        for (int i = 1; i < l->count(); ++i) {
            const int j = flagVonItem(k, i);
            l->item(i)->setCheckState(
                j > 0 && m_e.mengeFlag[size_t(k)][size_t(j)] ? Qt::Checked : Qt::Unchecked);
        }
    }
    for (int s = 1; s <= 3; ++s) {
        QListWidget *l = m_geraete[size_t(s)];
        for (int i = 0; i < l->count(); ++i) {
            const int nr = l->item(i)->data(Qt::UserRole).toInt();
            l->item(i)->setCheckState(m_e.bauteilFlag[size_t(nr)] ? Qt::Checked : Qt::Unchecked);
            // The device's colour is shown as the text colour of its row.
            l->item(i)->setForeground(m_e.bauteilFarbe[size_t(nr)]);
        }
        m_pfad[size_t(s)]->setChecked(m_e.strangFlag[size_t(s)]);
    }
    for (const auto &b : qAsConst(m_farbBoxen))
        b.first->setFarbe(*b.second);
    // Looks up the object names set in the constructor, so the two must stay in step.
    findChild<QSpinBox *>(QStringLiteral("EDVLeft"))->setValue(m_e.randLeft);
    findChild<QSpinBox *>(QStringLiteral("EDVTop"))->setValue(m_e.randTop);
    findChild<QSpinBox *>(QStringLiteral("EDVRight"))->setValue(m_e.randRight);
    findChild<QSpinBox *>(QStringLiteral("EDVBottom"))->setValue(m_e.randBottom);
    for (int k = 1; k <= 6; ++k)
        findChild<QLineEdit *>(QStringLiteral("ED_Title%1").arg(k))->setText(m_e.titleChart[size_t(k)]);
    findChild<QLineEdit *>(QStringLiteral("ED_TitleTK"))->setText(m_e.titleTK);
    findChild<QLineEdit *>(QStringLiteral("ED_TitleTI"))->setText(m_e.titleTI);
    findChild<QLineEdit *>(QStringLiteral("ED_TitleAK"))->setText(m_e.titleAK);
    findChild<QCheckBox *>(QStringLiteral("CH_TitlenurbeiDruck"))->setChecked(m_e.titelNurBeiDruck);
    m_fuellen = false;
}

void TFoSetupCharts::uebernehmen()
{
    if (m_fuellen)
        return;
    const bool diode = ProgrammOptionen().Use_TempVmandDiode;
    // Set during the write-back so that unchecking row 0 below does not call uebernehmen again.
    m_fuellen = true;
    for (int k = 1; k <= 6; ++k) {
        QListWidget *l = m_charts[size_t(k)];
        bool eine = false;
        for (int i = 1; i < l->count(); ++i) {
            const int j = flagVonItem(k, i);
            if (j == 0)
                continue;
            const bool an = l->item(i)->checkState() == Qt::Checked;
            m_e.mengeFlag[size_t(k)][size_t(j)] = an;
            // The hidden rows of chart 3 (i ≥ 7 when the option is off) still store their state
            // but cannot keep the chart on. Example: with only row 8 checked and the option off,
            // eine stays false and the chart is switched off.
            if (!(k == 3 && i >= 7 && !diode))
                eine = eine || an;
        }
        // A chart without any quantity is not shown.
        if (!eine)
            l->item(0)->setCheckState(Qt::Unchecked);
        // Reads the switch after the possible uncheck above.
        m_e.chartFlag[size_t(k)] = l->item(0)->checkState() == Qt::Checked;
    }
    for (int s = 1; s <= 3; ++s) {
        QListWidget *l = m_geraete[size_t(s)];
        for (int i = 0; i < l->count(); ++i)
            m_e.bauteilFlag[size_t(l->item(i)->data(Qt::UserRole).toInt())]
                = l->item(i)->checkState() == Qt::Checked;
        m_e.strangFlag[size_t(s)] = m_pfad[size_t(s)]->isChecked();
    }
    m_e.randLeft = findChild<QSpinBox *>(QStringLiteral("EDVLeft"))->value();
    m_e.randTop = findChild<QSpinBox *>(QStringLiteral("EDVTop"))->value();
    m_e.randRight = findChild<QSpinBox *>(QStringLiteral("EDVRight"))->value();
    m_e.randBottom = findChild<QSpinBox *>(QStringLiteral("EDVBottom"))->value();
    for (int k = 1; k <= 6; ++k)
        m_e.titleChart[size_t(k)] = findChild<QLineEdit *>(QStringLiteral("ED_Title%1").arg(k))->text();
    m_e.titleTK = findChild<QLineEdit *>(QStringLiteral("ED_TitleTK"))->text();
    m_e.titleTI = findChild<QLineEdit *>(QStringLiteral("ED_TitleTI"))->text();
    m_e.titleAK = findChild<QLineEdit *>(QStringLiteral("ED_TitleAK"))->text();
    m_e.titelNurBeiDruck = findChild<QCheckBox *>(QStringLiteral("CH_TitlenurbeiDruck"))->isChecked();
    m_fuellen = false;
    if (m_rueckruf)
        m_rueckruf();
}

// Sets every device of string s to the path box's state. m_fuellen keeps geraetGeklickt from
// running for each item, then one uebernehmen stores everything.
void TFoSetupCharts::pfadGeklickt(int s)
{
    m_fuellen = true;
    const Qt::CheckState st = m_pfad[size_t(s)]->isChecked() ? Qt::Checked : Qt::Unchecked;
    QListWidget *l = m_geraete[size_t(s)];
    for (int i = 0; i < l->count(); ++i)
        l->item(i)->setCheckState(st);
    m_fuellen = false;
    uebernehmen();
}

// A path box is ticked only when all devices of its string are. An empty list counts as all
// ticked.
void TFoSetupCharts::geraetGeklickt()
{
    if (m_fuellen)
        return;
    m_fuellen = true;
    for (int s = 1; s <= 3; ++s) {
        bool alle = true;
        QListWidget *l = m_geraete[size_t(s)];
        for (int i = 0; i < l->count(); ++i)
            alle = alle && l->item(i)->checkState() == Qt::Checked;
        m_pfad[size_t(s)]->setChecked(alle);
    }
    m_fuellen = false;
    uebernehmen();
}

// Any result but Accepted (Abbrechen, Escape or closing the window) restores the snapshot from
// zeigen and redraws. The geladen flag keeps its current value.
void TFoSetupCharts::done(int r)
{
    if (r != QDialog::Accepted) {
        // Everything back as it was when the dialog opened.
        const bool geladen = m_e.geladen;
        m_e = m_vorher;
        m_e.geladen = geladen;
        if (m_rueckruf)
            m_rueckruf();
    }
    QDialog::done(r);
}

#include "abkuehlkurven.h"
#include "werteverlauf.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <qwt_plot.h>

// Hooks the popup's setup action, whose object name depends on admin, to open the dialog. The
// shared QPointer remembers the open dialog and becomes null once the dialog deletes itself on
// close, so a second trigger only raises the open one.
void GrafikSetupVerbinden(
    QMenu *popup, bool admin, TWerteverlauf *werte, TAbkuehlkurven *akk, TChartEinstellungen &e)
{
    QAction *a = popup->findChild<QAction *>(
        admin ? QStringLiteral("Men_GrafikSetup") : QStringLiteral("Menu_GrafikSetup"));
    if (!a)
        return;
    auto offen = std::make_shared<QPointer<TFoSetupCharts>>();
    // e is captured by reference and must outlive the connection. werte is the context object, so
    // the connection ends with it.
    QObject::connect(a, &QAction::triggered, werte, [=, &e] {
        if (*offen) {
            (*offen)->raise();
            return;
        }
        auto *d = new TFoSetupCharts(
            admin, e,
            [werte, akk, &e] {
                // Redraws after each change: value charts, then the cooling curves with their
                // colours, then the calibration and profile charts with the current test number
                // (empty when there is no header).
                werte->ApplyChartDisplay();
                akk->SetCoolingCurveVisibility();
                ChartFarbenSetzen(akk->chart(), e.chartAKBg, e.chartAK);
                akk->chart()->replot();
                KaliProfilChartsDarstellen(
                    werte->window(), e, werte->kopf() ? werte->kopf()->VERSUCHSNR : QString());
            },
            werte->window());
        d->setAttribute(Qt::WA_DeleteOnClose);
        *offen = d;
        // Whatever the result, the settings are saved once the dialog finishes. While the program
        // is terminating, the charts are not reapplied.
        QObject::connect(d, &QDialog::finished, werte, [werte, &e, admin](int) {
            SaveChartSettings(e);
            if (Terminating())
                return;
            if (admin)
                werte->ApplyCycleRange();
            werte->ApplyChartDisplay();
        });
        // Returns at once, and the dialog stays open beside the window.
        d->zeigen();
    });
}
