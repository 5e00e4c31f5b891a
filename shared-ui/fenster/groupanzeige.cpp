/*
 * Number displays, the per-process table of their settings, the group display of one device
 * position and the page that holds 27 of those. The page builds 3 strings × 9 group displays. Each
 * group display builds its 31 number displays from kEntwurf. anpassen reads the settings per
 * field. The first group display to ask for a field fills that field's entry in the shared table,
 * and every later one takes the stored entry as it is. setvalues routes the 33 values through
 * m_wertAnzeige to their displays. setAktiv switches between empty button-coloured displays and
 * coloured values. Each number display lays out its own three labels in platzieren, on every
 * resize and font change.
 */
#include "groupanzeige.h"

#include "bauteilbilder.h"
#include "captionpanel.h"
#include "korvlib_ini.h"
#include "korvlib_str.h"
#include "processenv.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

// ---------------------------------------------------------------------------------------------
// Number display

TNumAnzeige::TNumAnzeige(QWidget *parent)
    : QWidget(parent)
{
    // The three labels are placed by hand in platzieren, not by a layout, so their widths follow
    // the font's measure.
    m_caption = new QLabel(this);
    m_wertLabel = new QLabel(this);
    m_wertLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_wertLabel->setAutoFillBackground(true);
    m_einheit = new QLabel(this);
    resize(150, 20);
}

void TNumAnzeige::einrichten(
    const QString &caption, const QString &einheit, int nachkomma, int labelBreite, int leftSpace)
{
    m_caption->setText(caption);
    m_einheit->setText(einheit);
    // Decimals are held to 0..6, so 9 becomes 6. The measuring pattern in masse and the text in
    // zeigen both use this value.
    m_nachkomma = qBound(0, nachkomma, 6);
    m_labelBreite = qMax(0, labelBreite);
    m_leftSpace = qMax(0, leftSpace);
    // Placement comes first, so that the value text is written into a field that already has its
    // new width.
    platzieren();
    zeigen();
}

TNumAnzeige::Masse TNumAnzeige::masse(
    const QFont &f, const QString &caption, const QString &einheit, int nachkomma)
{
    const QFontMetrics fm(f);
    // The widest value the display must show whole: five digits without decimals ("15000"),
    // four digits and the decimals otherwise ("1129,0").
    const QString muster = nachkomma > 0 ? QStringLiteral("8888,") + QString(nachkomma, QLatin1Char('8'))
                                         : QStringLiteral("88888");
    const int rand = 4;
    Masse m;
    // A display without a caption gives it no width, so its value can start at the left space
    // alone.
    m.caption = caption.isEmpty() ? 0 : fm.horizontalAdvance(caption) + rand;
    m.wert = fm.horizontalAdvance(muster) + rand;
    // The unit column is never narrower than 20 pixels, even for an empty unit, so values of
    // neighbouring displays stay aligned.
    m.einheit = qMax(20, fm.horizontalAdvance(einheit) + rand);
    return m;
}

void TNumAnzeige::platzieren()
{
    const Masse m = masse(font(), m_caption->text(), m_einheit->text(), m_nachkomma);
    // The caption column is the configured width, or the caption's measure where that is wider.
    const int lb = qMax(m_labelBreite, m.caption);
    const int ub = m.einheit;
    const int wb = m.wert;
    const int x = lb + m_leftSpace;
    // The configured width holds all three when it can; otherwise the display grows to the right.
    const int breite = qMax(width(), x + wb + ub);
    if (breite != width()) {
        resize(breite, height());
        return; // the resize places the labels
    }
    const int h = height();
    m_caption->setGeometry(0, 0, lb, h);
    // Any width beyond what the three need goes to the value field, whose text is right-aligned
    // next to the unit.
    m_wertLabel->setGeometry(x, 0, width() - x - ub, h);
    // The unit starts 2 pixels after the value field ends, as a gap between number and unit.
    m_einheit->setGeometry(width() - ub + 2, 0, ub - 2, h);
}

void TNumAnzeige::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    // A new font changes every measure, so the labels are placed again.
    if (e->type() == QEvent::FontChange)
        platzieren();
}

void TNumAnzeige::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    platzieren();
}

void TNumAnzeige::setWert(double v)
{
    m_wert = v;
    zeigen();
}

void TNumAnzeige::setLeer(bool leer)
{
    m_leer = leer;
    zeigen();
}

QString TNumAnzeige::wertText() const
{
    return m_wertLabel->text();
}
QString TNumAnzeige::caption() const
{
    return m_caption->text();
}
QString TNumAnzeige::einheit() const
{
    return m_einheit->text();
}

void TNumAnzeige::setHintergrund(const QColor &c, const QColor &text)
{
    QPalette p = m_wertLabel->palette();
    if (p.color(QPalette::Window) == c && p.color(QPalette::WindowText) == text)
        return; // every refresh sets it: no palette change without a change
    p.setColor(QPalette::Window, c);
    p.setColor(QPalette::WindowText, text);
    m_wertLabel->setPalette(p);
}

void TNumAnzeige::zeigen()
{
    // An empty display shows no text at all. Otherwise the value is written with m_nachkomma
    // decimals and the process's decimal separator.
    m_wertLabel->setText(m_leer ? QString() : FixTextSep(m_nachkomma, DecimalSeparator(), m_wert));
}

// ---------------------------------------------------------------------------------------------
// Shared value descriptions

namespace {

// A function-local static shared by every group display of the process. Its 40 default entries
// have an empty field name, which anpassen reads as "free".
QVector<TPA_Spec> &specs()
{
    static QVector<TPA_Spec> s(40);
    return s;
}

// One designed number display: field name (also its object name), caption, unit, decimals,
// position in the group and whether it is shown.
struct Entwurf {
    const char *feld, *caption, *einheit;
    int nachkomma, left, top;
    bool zeigen;
};

// Designed layout of the 31 number displays.
const Entwurf kEntwurf[] = {
    { "tmina", "t min A", "°C", 1, 50, 1, true },
    { "tminb", "t min B", "°C", 1, 200, 1, true },
    { "tminc", "t min C", "°C", 1, 350, 1, true },
    { "tmind", "t min D", "°C", 1, 500, 1, true },
    { "tmaxa", "t max A", "°C", 1, 50, 21, true },
    { "tmaxb", "t max B", "°C", 1, 200, 21, true },
    { "tmaxc", "t max C", "°C", 1, 350, 21, true },
    { "tmaxd", "t max D", "°C", 1, 500, 21, true },
    { "rtha", "Rth* A", "K/W", 2, 50, 41, true },
    { "rthb", "Rth* B", "K/W", 2, 200, 41, true },
    { "rthc", "Rth* C", "K/W", 2, 350, 41, true },
    { "rthd", "Rth* D", "K/W", 2, 500, 41, true },
    { "vfanfang", "Vf Anfang", "mV", 1, 50, 61, true },
    { "vfende", "Vf Ende", "mV", 1, 200, 61, true },
    { "VG", "VG", "mV", 0, 370, 61, true },
    { "Durchfluss", "Durchfluss", "l/min", 1, 490, 61, true },
    { "tvmanfang", "tVm Anfang", "°C", 1, 30, 81, true },
    { "tvmende", "tVm Ende", "°C", 1, 190, 81, true },
    { "dtVm", "Delta tVm", "°C", 1, 340, 81, true },
    { "tmaxkk", "KK t-max", "°C", 1, 490, 81, true },
    { "tVDAnfang", "tVD Anfang", "°C", 1, 30, 101, true },
    { "tVDEnde", "tVD Ende", "°C", 1, 190, 101, true },
    { "dtVD", "Delta tVD", "°C", 1, 340, 101, true },
    { "ig", "IG", "µA", 1, 490, 101, false },
    { "VDAnfang", "VD Anfang", "mV", 1, 30, 121, false },
    { "VDEnde", "VD Ende", "mV", 1, 190, 121, false },
    { "tvd_0", "tvD_0", "°C", 1, 360, 121, false },
    { "PV", "PV", "W", 1, 500, 121, false },
    { "vmanfang", "Vm Anfang", "mV", 1, 30, 141, false },
    { "vmende", "Vm Ende", "mV", 1, 190, 141, false },
    { "tvm_0", "tvm_0", "°C", 1, 360, 141, false },
};

// The order in which anpassen handles the fields, and so the order in which they take entries of
// the shared table. feldnamen returns it as well.
const char *const kAnpassReihenfolge[]
    = { "tmaxa", "tmina", "tmaxb", "tminb", "tmaxc", "tminc", "tmaxd", "tmind", "tmaxkk", "rtha", "rthb",
          "rthc", "rthd", "vfanfang", "vfende", "vmanfang", "vmende", "tvmanfang", "tvmende", "tvm_0", "dtVm",
          "VDAnfang", "VDEnde", "tVDAnfang", "tVDEnde", "tvd_0", "dtVD", "ig", "VG", "Durchfluss", "PV" };

// Index i of the value array of setvalues gives the field that shows it. Entries 23 and 24 have no
// display, and their values are dropped.
const char *const kWerteReihenfolge[33] = { "PV", "Durchfluss", "VG", "ig", "tvd_0", "dtVD", "tVDEnde",
    "tVDAnfang", "VDEnde", "VDAnfang", "tvm_0", "dtVm", "tvmende", "tvmanfang", "vmende", "vmanfang",
    "vfende", "vfanfang", "rthd", "rthc", "rthb", "rtha", "tmaxkk", nullptr, nullptr, "tmaxd", "tmind",
    "tmaxc", "tminc", "tmaxb", "tminb", "tmaxa", "tmina" };

// Delphi colour number ($00BBGGRR) to a colour.
QColor farbeAusZahl(int v)
{
    // The low byte is red and the third byte is blue, so 0x000000FF is pure red and 0x00FF0000 is
    // pure blue.
    return QColor(v & 0xff, (v >> 8) & 0xff, (v >> 16) & 0xff);
}

} // namespace

void GroupanzeigeSpecZuruecksetzen()
{
    // Fresh empty entries, so the next anpassen of any display reads the settings again.
    specs() = QVector<TPA_Spec>(40);
}
const QVector<TPA_Spec> &GroupanzeigeSpecs()
{
    return specs();
}

// ---------------------------------------------------------------------------------------------
// Group display

TGroupanzeige_Std::TGroupanzeige_Std(QWidget *parent)
    : QFrame(parent)
{
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Sunken);
    setMinimumWidth(660);
    m_btnr = new QLabel(this);
    m_btnr->setObjectName(QStringLiteral("BTNr"));
    m_btnr->setGeometry(4, 2, 44, 18);
    QFont f = m_btnr->font();
    f.setBold(true);
    m_btnr->setFont(f);
    m_bt = new QLabel(this);
    m_bt->setObjectName(QStringLiteral("BT"));
    m_bt->setGeometry(4, 22, 40, 30);
    m_bt->setScaledContents(true);
    m_led = new TLed(this);
    m_led->setObjectName(QStringLiteral("LedFunktion"));
    m_led->move(14, 56);
    // Each display first gets its designed geometry and label width 50. Its designed point size is
    // kept in "designedFontSize" as the fallback of anpassen.
    for (const Entwurf &e : kEntwurf) {
        auto *a = new TNumAnzeige(this);
        a->setObjectName(QString::fromLatin1(e.feld));
        a->setGeometry(e.left, e.top, 150, 20);
        a->einrichten(QString::fromUtf8(e.caption), QString::fromUtf8(e.einheit), e.nachkomma, 50, 0);
        a->setProperty("designedFontSize", a->font().pointSize());
        a->setVisible(e.zeigen);
        m_anzeigen << a;
    }
    // The value-to-display map is resolved once by name, so setvalues does no searching per value.
    for (int i = 0; i < 33; ++i)
        m_wertAnzeige[size_t(i)] = kWerteReihenfolge[i] ? anzeige(QString::fromLatin1(kWerteReihenfolge[i])) : nullptr;
    // The designed size of a group. anpassen later sets the real height and minimum width.
    resize(720, 165);
}

QString TGroupanzeige_Std::Caption() const
{
    return m_btnr->text();
}

void TGroupanzeige_Std::setCaption(const QString &c)
{
    // The text is set only when it changes.
    if (c != m_btnr->text())
        m_btnr->setText(c);
}

QStringList TGroupanzeige_Std::feldnamen()
{
    QStringList out;
    for (const char *f : kAnpassReihenfolge)
        out << QString::fromLatin1(f);
    return out;
}

TNumAnzeige *TGroupanzeige_Std::anzeige(const QString &feld) const
{
    // A linear, case-insensitive search that gives the first match, or nullptr for an unknown
    // field.
    for (TNumAnzeige *a : m_anzeigen)
        if (a->objectName().compare(feld, Qt::CaseInsensitive) == 0)
            return a;
    return nullptr;
}

void TGroupanzeige_Std::anpassen()
{
    const QString box = QStringLiteral("Pruefstandanzeige.box");
    // The current value is the default. When it is set, displays keep their designed size here,
    // and setvalues switches the whole group's font instead.
    m_aktivZeigen = ReadIniBool(box, QStringLiteral("aktiv_zeigen"), m_aktivZeigen);
    m_fontInaktiv = ReadIniInteger(box, QStringLiteral("fontsize_inaktiv"), 14);
    m_fontAktiv = ReadIniInteger(box, QStringLiteral("fontsize_aktiv"), 16);
    // Margin below and to the right of the lowest and rightmost shown display, held to 0..200.
    m_rand = qBound(0, ReadIniInteger(box, QStringLiteral("Rand"), 5), 200);

    int bottom = 0, rechts = 0;
    QVector<TPA_Spec> &tab = specs();
    // The designed widths (label 50, field 150) were made for another font: a new table takes
    // them from the font's measure, per column of the designed layout (left edges near 50, 200,
    // 350, 500) from the fields it shows, and sets the columns side by side at those widths, so
    // captions and values align and no field covers its neighbour. Values stored in the settings
    // stay as they are.
    std::array<int, 4> labelMass {}, restMass {}, labelAlle {}, restAlle {};
    // Column from the designed left edge: x 50 → 70/150 = 0, 190 → 1, 340 → 2, 490 → 3. Anything
    // beyond is clamped to 3.
    auto spalteVon = [](const TNumAnzeige *a) { return qBound(0, (a->x() + 20) / 150, 3); };
    for (const char *f : kAnpassReihenfolge) {
        const QString feld = QString::fromLatin1(f);
        TNumAnzeige *a = anzeige(feld);
        if (!a)
            continue;
        const QString sec = QStringLiteral("Pruefstandanzeige.") + feld;
        // The point size to measure with: the designed one, or the field's "fontsize" setting.
        const int punkte = m_aktivZeigen
            ? a->property("designedFontSize").toInt()
            : ReadIniInteger(sec, QStringLiteral("fontsize"), a->property("designedFontSize").toInt());
        QFont fnt = font();
        // A size outside 1..100 is not applied, and the group's font is measured instead.
        if (punkte > 0 && punkte <= 100)
            fnt.setPointSize(punkte);
        const TNumAnzeige::Masse m = TNumAnzeige::masse(fnt,
            ReadIniString(sec, QStringLiteral("Bez"), a->caption()),
            ReadIniString(sec, QStringLiteral("Einheit"), a->einheit()),
            qBound(0, ReadIniInteger(sec, QStringLiteral("Nachkomma"), a->nachkomma()), 6));
        const size_t c = size_t(spalteVon(a));
        // The "Alle" maxima cover every field of the column, and the "Mass" maxima only the fields
        // set "aktiv". The latter set the widths whenever the column shows anything.
        labelAlle[c] = qMax(labelAlle[c], m.caption);
        restAlle[c] = qMax(restAlle[c], m.wert + m.einheit);
        if (ReadIniBool(sec, QStringLiteral("aktiv"), false)) {
            labelMass[c] = qMax(labelMass[c], m.caption);
            restMass[c] = qMax(restMass[c], m.wert + m.einheit);
        }
    }
    std::array<int, 4> spaltenLinks {}, spaltenBreite {};
    int links = 50;
    for (size_t c = 0; c < 4; ++c) {
        if (labelMass[c] == 0 && restMass[c] == 0) { // nothing shown in the column
            labelMass[c] = labelAlle[c];
            restMass[c] = restAlle[c];
        }
        spaltenLinks[c] = links;
        spaltenBreite[c] = labelMass[c] + restMass[c];
        // Example: column 0 with label 40 and rest 70 starts at 50 and is 110 wide, so column 1
        // starts at 50 + 110 + 4 = 164.
        links += spaltenBreite[c] + 4;
    }
    for (const char *f : kAnpassReihenfolge) {
        const QString feld = QString::fromLatin1(f);
        TNumAnzeige *a = anzeige(feld);
        if (!a)
            continue;
        int idx = -1, leer = -1;
        // Entries are filled front to back without gaps, so the search can stop at the first empty
        // one: either the field's own entry is found before it, or the field has none yet. Only
        // the first 31 entries are used, one per field.
        for (int i = 0; i < 31; ++i) {
            if (tab[i].feld.isEmpty()) {
                leer = i;
                break;
            }
            if (tab[i].feld.compare(feld, Qt::CaseInsensitive) == 0) {
                idx = i;
                break;
            }
        }
        if (idx < 0) {
            // With no free entry the display keeps its designed settings.
            if (leer < 0)
                continue;
            // First display to ask: fill the entry from the field's section.
            const QString sec = QStringLiteral("Pruefstandanzeige.") + feld;
            TPA_Spec s;
            s.feld = feld;
            const int spalte = spalteVon(a);
            s.hoehe = ReadIniInteger(sec, QStringLiteral("Hoehe"), a->height());
            // The computed column layout is only the default. Any "Width", "Labelwith" or "Left"
            // in the settings wins over it.
            s.breite = ReadIniInteger(sec, QStringLiteral("Width"), spaltenBreite[size_t(spalte)]);
            s.labelBreite = ReadIniInteger(sec, QStringLiteral("Labelwith"), labelMass[size_t(spalte)]);
            s.left = ReadIniInteger(sec, QStringLiteral("Left"), spaltenLinks[size_t(spalte)]);
            s.leftSpace = ReadIniInteger(sec, QStringLiteral("Leftspace"), 0);
            s.top = ReadIniInteger(sec, QStringLiteral("Top"), a->y());
            s.caption = ReadIniString(sec, QStringLiteral("Bez"), a->caption());
            s.einheit = ReadIniString(sec, QStringLiteral("Einheit"), a->einheit());
            s.nachkomma = ReadIniInteger(sec, QStringLiteral("Nachkomma"), a->nachkomma());
            s.zeigen = ReadIniBool(sec, QStringLiteral("aktiv"), false);
            s.farbe = ReadIniInteger(sec, QStringLiteral("Farbe"), 0);
            s.fontsize = m_aktivZeigen
                ? a->property("designedFontSize").toInt()
                : ReadIniInteger(sec, QStringLiteral("fontsize"), a->property("designedFontSize").toInt());
            // Values that would break the display fall back to the designed ones.
            if (s.hoehe <= 0 || s.hoehe > 500)
                s.hoehe = 20;
            if (s.breite <= 0 || s.breite > 2000)
                s.breite = 150;
            s.labelBreite = qBound(0, s.labelBreite, s.breite);
            s.nachkomma = qBound(0, s.nachkomma, 6);
            if (s.fontsize <= 0 || s.fontsize > 100)
                s.fontsize = 8;
            // From now on every group display of the process takes this entry without reading the
            // settings, until GroupanzeigeSpecZuruecksetzen.
            tab[leer] = s;
            idx = leer;
        }
        const TPA_Spec &s = tab[idx];
        a->setGeometry(s.left, s.top, s.breite, s.hoehe);
        a->einrichten(s.caption, s.einheit, s.nachkomma, s.labelBreite, s.leftSpace);
        // setAktiv reads the background colour from this property.
        a->setProperty("farbe", s.farbe);
        QFont fnt = font();
        if (!m_aktivZeigen)
            fnt.setPointSize(s.fontsize);
        a->setFont(fnt);
        a->setVisible(s.zeigen);
        if (s.zeigen) {
            // Only shown displays count for the group's height and width.
            bottom = qMax(bottom, s.top + s.hoehe);
            rechts = qMax(rechts, a->geometry().right() + 1);
        }
    }
    // Example: lowest shown display ends at 161, margin 5, frame width 1: fixed height 161 + 5 + 2
    // = 168.
    setFixedHeight(bottom + m_rand + 2 * frameWidth());
    setMinimumWidth(qMax(660, rechts + m_rand + 2 * frameWidth()));
    // Every group starts inactive, with empty values, button colours and no picture or lamp until
    // setvalues reports a device.
    setAktiv(false);
}

void TGroupanzeige_Std::setAktiv(bool on)
{
    m_aktiv = on;
    setEnabled(on);
    for (TNumAnzeige *a : qAsConst(m_anzeigen)) {
        a->setLeer(!on);
        if (on) {
            // The configured background ("Farbe", default black); the value stands out on it.
            const QColor bg = farbeAusZahl(a->property("farbe").toInt());
            // With the default colour 0 the background is black and the text green. A light
            // background such as white (lightness ≥ 128) gets black text.
            a->setHintergrund(bg, bg.lightness() < 128 ? QColor(Qt::green) : QColor(Qt::black));
        } else
            a->setHintergrund(palette().color(QPalette::Button), palette().color(QPalette::ButtonText));
    }
    m_bt->setVisible(on);
    m_led->setVisible(on);
}

void TGroupanzeige_Std::setvalues(
    bool messen, int status, int bauteiltyp, const std::array<double, 33> &werte)
{
    if (m_aktivZeigen) {
        QFont f = font();
        // The whole group grows and turns bold while it measures, and goes back to the idle size
        // otherwise.
        f.setPointSize(messen ? m_fontAktiv : m_fontInaktiv);
        f.setBold(messen);
        setFont(f);
    }
    // Values are stored even without a device, but setAktiv(false) below empties the displays, so
    // they are not shown.
    for (int i = 0; i < 33; ++i)
        if (TNumAnzeige *a = m_wertAnzeige[size_t(i)])
            a->setWert(werte[i]);
    if (bauteiltyp <= 0) {
        setAktiv(false);
        return;
    }
    // Device type n shows picture n - 1. A type beyond the list keeps the picture shown before.
    if (m_bilder && bauteiltyp - 1 < m_bilder->size())
        m_bt->setPixmap(m_bilder->at(bauteiltyp - 1));
    // A measuring position blinks black/yellow. Otherwise the lamp is red for status ≤ 0 and green
    // for any higher status.
    if (messen)
        m_led->setBlinken(true, Qt::black, Qt::yellow);
    else
        m_led->setFarbe(status <= 0 ? Qt::red : Qt::green);
    setAktiv(true);
}

// ---------------------------------------------------------------------------------------------
// Page "Prüfstandwerte"

TPruefstandwerte::TPruefstandwerte(QWidget *parent)
    : QWidget(parent)
{
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(2, 2, 2, 2);
    // Each string column is a caption panel in a scroll area with nine group displays. Position p
    // of string s is number 10·(s - 1) + p, for example string 2 position 3 is "T 13". The list
    // holds them string by string.
    for (int s = 1; s <= 3; ++s) {
        auto *panel = new TCaptionPanel(QStringLiteral("Strang %1").arg(s));
        panel->setObjectName(QStringLiteral("Panel_Strang%1").arg(s));
        auto *v = new QVBoxLayout(panel->inhalt());
        v->setContentsMargins(2, 2, 2, 2);
        v->setSpacing(2);
        for (int p = 1; p <= 9; ++p) {
            auto *g = new TGroupanzeige_Std(panel->inhalt());
            // Every group display uses the one shared list of device-type pictures.
            g->setBilder(&BauteilartBilder());
            const int nr = 10 * (s - 1) + p;
            g->setObjectName(QStringLiteral("Groupanzeige_%1").arg(nr));
            g->setCaption(QStringLiteral("T %1").arg(nr));
            v->addWidget(g);
            m_alle << g;
        }
        v->addStretch(1);
        auto *scroll = new QScrollArea(this);
        scroll->setWidgetResizable(true);
        scroll->setWidget(panel);
        h->addWidget(scroll, 1);
    }
}

void TPruefstandwerte::anpassen(const std::array<int, 3> &bauteile)
{
    for (int s = 1; s <= 3; ++s) {
        if (auto *p = findChild<QWidget *>(QStringLiteral("Panel_Strang%1").arg(s)))
            p->parentWidget()->parentWidget()->setVisible(bauteile[s - 1] > 0);
        for (int p = 1; p <= 9; ++p) {
            TGroupanzeige_Std *g = m_alle[(s - 1) * 9 + p - 1];
            // Every group display is adapted, hidden ones too, so that all share the settings
            // table filled by the first.
            g->anpassen();
            // Only the first positions up to the string's device count are shown: a count of 4
            // shows T 1..T 4, and a count of 0 shows none.
            g->setVisible(p <= bauteile[s - 1]);
        }
    }
}

TGroupanzeige_Std *TPruefstandwerte::anzeige(int nr) const
{
    // Example: number 13 → string 2, position 3 → index 11. Numbers 10, 20 and 30 give position 10
    // and return nullptr, as does 0.
    const int s = (nr - 1) / 10 + 1, p = (nr - 1) % 10 + 1;
    if (s < 1 || s > 3 || p < 1 || p > 9)
        return nullptr;
    return m_alle[(s - 1) * 9 + p - 1];
}
