/*
 * Holds the chart settings of both windows: defaults set in the constructor, the standard colours
 * of devices, strings and cooling water, loading from and saving to the ini, and the chart title
 * with its placeholders. LoadChartSettings reads each value with the current one as its default
 * and then sets geladen. SaveChartSettings writes nothing until that flag is set, so constructor
 * defaults are not written over a stored file. Admin and client keep separate general, axis and
 * cooling-curve sections but share the colour section, where the S and V chart colour keys are
 * chosen by the admin flag.
 */
#include "charteinstellungen.h"

#include "korvlib_ini.h"

namespace {

// Two-digit, zero-padded number: axis 3 gives "03", so its keys read like "axis_03low".
QString nn(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// Replaces only the first match, found regardless of case, and returns the text unchanged when the
// pattern is absent. For example, "Test #vn / #VN" with "42" gives "Test 42 / #VN".
QString ersetzeErstes(const QString &s, const QString &muster, const QString &durch)
{
    const int p = s.indexOf(muster, 0, Qt::CaseInsensitive);
    if (p < 0)
        return s;
    QString r = s;
    return r.replace(p, muster.size(), durch);
}

// Titles read from the ini lose every square bracket, so "[ms]" becomes "ms".
QString ohneKlammern(QString t)
{
    t.remove(QLatin1Char('['));
    t.remove(QLatin1Char(']'));
    return t;
}

// Default axis titles of the value charts: left and right per chart.
const char *const AchsenTitel[13]
    = { "", "°C", "W", "mV", "%", "°C", "mV", "mV", "µA", "K/W", "%", "A", "l/min" };

} // namespace

QColor StandardBauteilFarbe(int nr)
{
    // String 1: the Okabe-Ito colours (yellow replaced by olive, which prints); string 2: the muted
    // colours of Paul Tol; string 3: his bright and dark colours. Device n of each string takes
    // entry n, so neighbours differ in hue and the strings in their family.
    static const QRgb farben[3][8] = {
        { 0x0072B2, 0xD55E00, 0x009E73, 0xCC79A7, 0xE69F00, 0x56B4E9, 0x000000, 0x999933 },
        { 0x332288, 0xCC6677, 0x117733, 0xAA4499, 0xDDCC77, 0x88CCEE, 0x882255, 0x44AA99 },
        { 0x4477AA, 0xEE6677, 0x228833, 0xAA3377, 0xCCBB44, 0x66CCEE, 0x666666, 0x994F00 },
    };
    // Numbers outside 1 … MaxBauteilNr give black; the constructor's loop starts at 0, so entry 0
    // is black.
    if (nr < 1 || nr > MaxBauteilNr)
        return QColor(Qt::black);
    // Ten devices share a row: devices 1–10 take row 0, 11–20 row 1, and 21 and above row 2,
    // capped by qBound. The position (nr-1) % 10 reaches 9, but a row holds eight entries, so p %
    // 8 wraps. Device 9 (p 8) takes entry 0 and device 10 (p 9) entry 1, repeating the first two
    // colours of the row; the same holds for 19 and 20.
    const int s = qBound(0, (nr - 1) / 10, 2), p = (nr - 1) % 10;
    return QColor(farben[s][p % 8]);
}

QColor StandardStrangFarbe(int s)
{
    static const QRgb farben[3] = { 0x004488, 0xBB5566, 0xDDAA33 };
    // Only strings 1 to 3 have colours; any other number, including the 0 the constructor passes,
    // gives black.
    return s >= 1 && s <= 3 ? QColor(farben[s - 1]) : QColor(Qt::black);
}

QColor StandardKuehlFarbe()
{
    return QColor(0x009988);
}

TChartEinstellungen::TChartEinstellungen()
{
    // Charts 1 … 6 start with the title "C<k> #VN", where the test number replaces the
    // placeholder, and are shown with every data set switched on.
    for (int k = 1; k <= 6; ++k) {
        titleChart[size_t(k)] = QStringLiteral("C%1 #VN").arg(k);
        chartFlag[size_t(k)] = true;
        mengeFlag[size_t(k)].fill(true);
    }
    // Axes 1 to 12 take their default titles from the table; its entry 0 is not used.
    for (int a = 1; a <= 12; ++a)
        achse[size_t(a)].titel = QString::fromUtf8(AchsenTitel[a]);
    for (size_t nr = 0; nr < bauteilFarbe.size(); ++nr)
        bauteilFarbe[nr] = StandardBauteilFarbe(int(nr));
    for (size_t st = 0; st < strangFarbe.size(); ++st)
        strangFarbe[st] = StandardStrangFarbe(int(st));
    kuehlFarbe = StandardKuehlFarbe();
    bauteilFlag.fill(true);
    strangFlag.fill(true);
    akkLinks.titel = QStringLiteral("°C");
    akkUnten.titel = QStringLiteral("ms");
}

// Data sets that chart 0 … 6 offers. Chart 3 depends on the window: 12 for the admin, 10 for the
// client. Chart 0 gives 0, and a number above 6 would index past the table.
int TChartEinstellungen::mengen(int chart) const
{
    static const int n[7] = { 0, 5, 4, 12, 2, 2, 2 };
    if (chart == 3)
        return admin ? 12 : 10;
    return n[chart];
}

// For the admin, only 8 of chart 3's 12 sets are saved and loaded, and the others keep their
// default; every other case stores as many sets as are offered.
int TChartEinstellungen::gespeicherteMengen(int chart) const
{
    if (chart == 3)
        return admin ? 8 : 10;
    return mengen(chart);
}

// General, axis and cooling-curve settings each have one section per window; the colours use a
// single shared section.
QString ChartSektionAllgemein(bool admin)
{
    return admin ? QStringLiteral("ChartSettings.Admin") : QStringLiteral("ChartSettings.Client");
}
QString ChartSektionAchsen(bool admin)
{
    return admin ? QStringLiteral("Chartsettings.Achsen.Admin")
                 : QStringLiteral("Chartsettings.Achsen.Client");
}
QString ChartSektionAkk(bool admin)
{
    return admin ? QStringLiteral("Chartsettings.AKK.Admin") : QStringLiteral("Chartsettings.AKK.Client");
}
QString ChartSektionFarben()
{
    return QStringLiteral("ChartSettings.Farben");
}

void LoadChartSettings(TChartEinstellungen &e)
{
    const QString g = ChartSektionAllgemein(e.admin), f = ChartSektionFarben();
    e.printTop = ReadIniInteger(g, QStringLiteral("Printmargin.top"), e.printTop);
    e.printLeft = ReadIniInteger(g, QStringLiteral("Printmargin.left"), e.printLeft);
    e.printRight = ReadIniInteger(g, QStringLiteral("Printmargin.right"), e.printRight);
    e.printBottom = ReadIniInteger(g, QStringLiteral("Printmargin.bottom"), e.printBottom);
    // For example, red 0x12, green 0x34, blue 0x56 is stored as 0x563412. The current colour,
    // packed the same way, is the default when the key is missing.
    auto farbeInt = [&](const char *key, QColor &c) {
        // Stored as the integer of the colour in blue-green-red order.
        const int def = c.red() | (c.green() << 8) | (c.blue() << 16);
        const int v = ReadIniInteger(f, QLatin1String(key), def);
        c = QColor(v & 0xff, (v >> 8) & 0xff, (v >> 16) & 0xff);
    };
    farbeInt("Chart_E_BGColor", e.chartEBg);
    farbeInt("Chart_E_Color", e.chartE);
    farbeInt("Chart_P_BGColor", e.chartPBg);
    farbeInt("Chart_P_Color", e.chartP);
    farbeInt("Chart_AK_BGColor", e.chartAKBg);
    farbeInt("Chart_AK_Color", e.chartAK);
    farbeInt(e.admin ? "Chart_S_BGColor" : "Chart_V_BGColor", e.chartSBg);
    farbeInt(e.admin ? "Chart_S_Color" : "Chart_V_Color", e.chartS);
    e.kuehlFarbe = ReadIniColor(f, QStringLiteral("Farbe_Kuehlwasser"), e.kuehlFarbe);
    // Colours are read only for the devices AktiveBauteile yields; all others keep their current
    // colour.
    for (int nr : AktiveBauteile())
        e.bauteilFarbe[size_t(nr)] = ReadIniColor(
            f, QStringLiteral("Farbe_Pruefling_") + BauteilText(nr), e.bauteilFarbe[size_t(nr)]);
    for (int s = 1; s <= MaxStraenge; ++s)
        e.strangFarbe[size_t(s)]
            = ReadIniColor(f, QStringLiteral("Farbe_Strang_%1").arg(s), e.strangFarbe[size_t(s)]);
    e.autoBeiReset = ReadIniBool(g, QStringLiteral("Automatic_Skalierung_bei_Reset"), e.autoBeiReset);
    e.usestairs = ReadIniBool(g, QStringLiteral("Usestairs"), e.usestairs);
    e.ignorenulls = ReadIniBool(g, QStringLiteral("Ignorenulls"), e.ignorenulls);
    e.liniendicke = ReadIniInteger(g, QStringLiteral("Liniendicke"), e.liniendicke);
    // A missing "Rand" means the designed margins (the plain rectangle read would give zeros).
    if (!IniSectionKeys(g).contains(QStringLiteral("Rand"), Qt::CaseInsensitive))
        WriteIniRect(
            g, QStringLiteral("Rand"), qMax(3, e.randLeft), e.randTop, qMax(3, e.randRight), e.randBottom);
    // Left and right margins are raised to at least 3 only when the key is first created; a stored
    // value below 3 is read as it stands.
    ReadIniRect(g, QStringLiteral("Rand"), e.randLeft, e.randTop, e.randRight, e.randBottom);
    e.titleTK = ReadIniString(g, QStringLiteral("Title_TKChart"), e.titleTK);
    e.titleTI = ReadIniString(g, QStringLiteral("Title_TIChart"), e.titleTI);
    e.titleAK = ReadIniString(g, QStringLiteral("Title_AKChart"), e.titleAK);
    e.titelNurBeiDruck = ReadIniBool(g, QStringLiteral("Title_nurbeidruck"), e.titelNurBeiDruck);
    for (int k = 1; k <= 6; ++k) {
        e.titleChart[size_t(k)]
            = ReadIniString(g, QStringLiteral("Title_Chart_%1").arg(k), e.titleChart[size_t(k)]);
        e.chartFlag[size_t(k)]
            = ReadIniBool(g, QStringLiteral("Anzeigen_Chart_%1").arg(k), e.chartFlag[size_t(k)]);
        // Only the stored number of sets is read, so the admin's sets 9 to 12 of chart 3 keep
        // their constructor value.
        for (int j = 1; j <= e.gespeicherteMengen(k); ++j)
            e.mengeFlag[size_t(k)][size_t(j)] = ReadIniBool(
                g, QStringLiteral("Anzeigen_Chart%1_%2").arg(k).arg(j), e.mengeFlag[size_t(k)][size_t(j)]);
    }
    const QString a = ChartSektionAchsen(e.admin);
    for (int i = 1; i <= 12; ++i) {
        TAchsenEinstellung &x = e.achse[size_t(i)];
        const QString p = QStringLiteral("axis_") + nn(i);
        x.low = ReadIniFloat(a, p + QStringLiteral("low"), 0, x.low);
        x.high = ReadIniFloat(a, p + QStringLiteral("high"), 0, x.high);
        x.autom = ReadIniBool(a, p + QStringLiteral("auto"), x.autom);
        x.form = ReadIniString(a, p + QStringLiteral("form"), x.form);
        x.titel = ohneKlammern(ReadIniString(a, p + QStringLiteral("title"), x.titel));
        x.farbe = ReadIniColor(a, p + QStringLiteral("color"), x.farbe);
        x.iStart = ReadIniFloat(a, QStringLiteral("Axis_") + nn(i) + QStringLiteral("IStart"), 0, x.iStart);
        x.iEnde = ReadIniFloat(a, QStringLiteral("Axis_") + nn(i) + QStringLiteral("IEnde"), 0, x.iEnde);
    }
    // The bottom axis of the value charts keeps format, title, colour and position, but no range
    // or autoscale flag.
    e.unten.form = ReadIniString(a, QStringLiteral("Axis_BottomForm"), e.unten.form);
    e.unten.titel = ohneKlammern(ReadIniString(a, QStringLiteral("Axis_BottomTitle"), e.unten.titel));
    e.unten.farbe = ReadIniColor(a, QStringLiteral("Axis_BottomColor"), e.unten.farbe);
    e.unten.iStart = ReadIniFloat(a, QStringLiteral("Axis_BottomIStart"), 0, e.unten.iStart);
    e.unten.iEnde = ReadIniFloat(a, QStringLiteral("Axis_BottomIEnde"), 0, e.unten.iEnde);

    const QString k = ChartSektionAkk(e.admin);
    e.akkLiniendicke = ReadIniInteger(k, QStringLiteral("Liniendicke"), e.akkLiniendicke);
    e.akkStil = ReadIniInteger(k, QStringLiteral("LinienStil_Akk"), e.akkStil);
    e.akkStilWt = ReadIniInteger(k, QStringLiteral("LinienStil_Akk_wt"), e.akkStilWt);
    e.tempLow = ReadIniFloat(k, QStringLiteral("LeftAxis_Temp_low"), 0, e.tempLow);
    e.tempHigh = ReadIniFloat(k, QStringLiteral("LeftAxis_Temp_high"), 0, e.tempHigh);
    e.tempAuto = ReadIniBool(k, QStringLiteral("LeftAxis_Temp_auto"), e.tempAuto);
    e.mvLow = ReadIniFloat(k, QStringLiteral("LeftAxis_mV_low"), 0, e.mvLow);
    e.mvHigh = ReadIniFloat(k, QStringLiteral("LeftAxis_mV_high"), 0, e.mvHigh);
    e.mvAuto = ReadIniBool(k, QStringLiteral("LeftAxis_mV_auto"), e.mvAuto);
    e.akkLinks.farbe = ReadIniColor(k, QStringLiteral("LeftAxis_Color"), e.akkLinks.farbe);
    e.akkLinks.iStart = ReadIniFloat(k, QStringLiteral("LeftAxis_IStart"), 0, e.akkLinks.iStart);
    e.akkLinks.iEnde = ReadIniFloat(k, QStringLiteral("LeftAxis_IEnde"), 0, e.akkLinks.iEnde);
    // The cooling-curve time range takes 0, 0 and false as defaults rather than the current
    // values, so a missing key clears the range instead of keeping it.
    e.akkUnten.low = ReadIniFloat(k, QStringLiteral("BottomAxis_low"), 0, 0);
    e.akkUnten.high = ReadIniFloat(k, QStringLiteral("BottomAxis_high"), 0, 0);
    e.akkUnten.autom = ReadIniBool(k, QStringLiteral("BottomAxis_auto"), false);
    e.akkUnten.form = ReadIniString(k, QStringLiteral("Bottomaxis_Form"), e.akkUnten.form);
    e.akkUnten.titel = ohneKlammern(ReadIniString(k, QStringLiteral("Bottomaxis_Title"), e.akkUnten.titel));
    e.akkUnten.farbe = ReadIniColor(k, QStringLiteral("Bottomaxis_Color"), e.akkUnten.farbe);
    e.akkUnten.iStart = ReadIniFloat(k, QStringLiteral("Bottomaxis_IStart"), 0, e.akkUnten.iStart);
    e.akkUnten.iEnde = ReadIniFloat(k, QStringLiteral("Bottomaxis_IEnde"), 0, e.akkUnten.iEnde);
    CloseIni();
    e.geladen = true;
}

void SaveChartSettings(TChartEinstellungen &e)
{
    if (!e.geladen)
        return;
    const QString g = ChartSektionAllgemein(e.admin), f = ChartSektionFarben();
    // Device colours are written for the same active devices LoadChartSettings reads.
    for (int nr : AktiveBauteile())
        WriteIniColor(f, QStringLiteral("Farbe_Pruefling_") + BauteilText(nr), e.bauteilFarbe[size_t(nr)]);
    for (int s = 1; s <= MaxStraenge; ++s)
        WriteIniColor(f, QStringLiteral("Farbe_Strang_%1").arg(s), e.strangFarbe[size_t(s)]);
    auto farbeInt = [&](const char *key, const QColor &c) {
        WriteIniInteger(f, QLatin1String(key), c.red() | (c.green() << 8) | (c.blue() << 16));
    };
    farbeInt("Chart_E_BGColor", e.chartEBg);
    farbeInt("Chart_E_Color", e.chartE);
    farbeInt("Chart_P_BGColor", e.chartPBg);
    farbeInt("Chart_P_Color", e.chartP);
    farbeInt("Chart_AK_BGColor", e.chartAKBg);
    farbeInt("Chart_AK_Color", e.chartAK);
    farbeInt(e.admin ? "Chart_S_BGColor" : "Chart_V_BGColor", e.chartSBg);
    farbeInt(e.admin ? "Chart_S_Color" : "Chart_V_Color", e.chartS);
    WriteIniColor(f, QStringLiteral("Farbe_Kuehlwasser"), e.kuehlFarbe);
    WriteIniString(g, QStringLiteral("Title_TKChart"), e.titleTK);
    WriteIniString(g, QStringLiteral("Title_TIChart"), e.titleTI);
    WriteIniString(g, QStringLiteral("Title_AKChart"), e.titleAK);
    WriteIniBool(g, QStringLiteral("Title_nurbeidruck"), e.titelNurBeiDruck);
    // zusatzSpeichern, when set, lets the owner write further keys while the ini is still open,
    // before the chart and axis keys and CloseIni.
    if (e.zusatzSpeichern)
        e.zusatzSpeichern();
    for (int k = 1; k <= 6; ++k) {
        WriteIniString(g, QStringLiteral("Title_Chart_%1").arg(k), e.titleChart[size_t(k)]);
        WriteIniBool(g, QStringLiteral("Anzeigen_Chart_%1").arg(k), e.chartFlag[size_t(k)]);
        // Mirrors the load: the admin's chart 3 writes only sets 1 to 8.
        for (int j = 1; j <= e.gespeicherteMengen(k); ++j)
            WriteIniBool(
                g, QStringLiteral("Anzeigen_Chart%1_%2").arg(k).arg(j), e.mengeFlag[size_t(k)][size_t(j)]);
    }
    // Left and right margins below 3 are raised in the settings themselves, not only in the file.
    e.randLeft = qMax(3, e.randLeft);
    e.randRight = qMax(3, e.randRight);
    WriteIniRect(g, QStringLiteral("Rand"), e.randLeft, e.randTop, e.randRight, e.randBottom);
    const QString a = ChartSektionAchsen(e.admin);
    for (int i = 1; i <= 12; ++i) {
        const TAchsenEinstellung &x = e.achse[size_t(i)];
        const QString p = QStringLiteral("Axis_") + nn(i);
        WriteIniFloat(a, p + QStringLiteral("low"), 2, x.low);
        WriteIniFloat(a, p + QStringLiteral("high"), 2, x.high);
        WriteIniBool(a, p + QStringLiteral("auto"), x.autom);
        WriteIniString(a, p + QStringLiteral("Form"), x.form);
        WriteIniString(a, p + QStringLiteral("Title"), x.titel);
        WriteIniColor(a, p + QStringLiteral("Color"), x.farbe);
        WriteIniFloat(a, p + QStringLiteral("IStart"), 2, x.iStart);
        WriteIniFloat(a, p + QStringLiteral("IEnde"), 2, x.iEnde);
    }
    WriteIniString(a, QStringLiteral("Axis_BottomForm"), e.unten.form);
    WriteIniString(a, QStringLiteral("Axis_BottomTitle"), e.unten.titel);
    WriteIniColor(a, QStringLiteral("Axis_BottomColor"), e.unten.farbe);
    WriteIniFloat(a, QStringLiteral("Axis_BottomIStart"), 2, e.unten.iStart);
    WriteIniFloat(a, QStringLiteral("Axis_BottomIEnde"), 2, e.unten.iEnde);
    const QString k = ChartSektionAkk(e.admin);
    WriteIniFloat(k, QStringLiteral("LeftAxis_Temp_low"), 2, e.tempLow);
    WriteIniFloat(k, QStringLiteral("LeftAxis_Temp_high"), 2, e.tempHigh);
    WriteIniBool(k, QStringLiteral("LeftAxis_Temp_auto"), e.tempAuto);
    WriteIniFloat(k, QStringLiteral("LeftAxis_mV_low"), 2, e.mvLow);
    WriteIniFloat(k, QStringLiteral("LeftAxis_mV_high"), 2, e.mvHigh);
    WriteIniBool(k, QStringLiteral("LeftAxis_mV_auto"), e.mvAuto);
    WriteIniColor(k, QStringLiteral("LeftAxis_Color"), e.akkLinks.farbe);
    WriteIniFloat(k, QStringLiteral("LeftAxis_IStart"), 2, e.akkLinks.iStart);
    WriteIniFloat(k, QStringLiteral("LeftAxis_IEnde"), 2, e.akkLinks.iEnde);
    WriteIniFloat(k, QStringLiteral("BottomAxis_low"), 2, e.akkUnten.low);
    WriteIniFloat(k, QStringLiteral("BottomAxis_high"), 2, e.akkUnten.high);
    WriteIniBool(k, QStringLiteral("BottomAxis_auto"), e.akkUnten.autom);
    WriteIniString(k, QStringLiteral("Bottomaxis_Form"), e.akkUnten.form);
    WriteIniString(k, QStringLiteral("Bottomaxis_Title"), e.akkUnten.titel);
    WriteIniColor(k, QStringLiteral("Bottomaxis_Color"), e.akkUnten.farbe);
    WriteIniFloat(k, QStringLiteral("Bottomaxis_IStart"), 2, e.akkUnten.iStart);
    WriteIniFloat(k, QStringLiteral("Bottomaxis_IEnde"), 2, e.akkUnten.iEnde);
    CloseIni();
}

QString ChartTitel(const QString &konfiguriert, const QString &versuchsnr, const QDate &heute,
    bool nurBeiDruck, bool drucken, bool *zeigen)
{
    // A title is shown when printing, or when it is not limited to printing, and only if the
    // configured text has a non-blank character. zeigen, when given, receives that decision, and
    // an empty string is returned when it is false.
    const bool zeig = (drucken || !nurBeiDruck) && !konfiguriert.trimmed().isEmpty();
    if (zeigen)
        *zeigen = zeig;
    if (!zeig)
        return QString();
    // Only the first "#VN" and the first "#D" are replaced, regardless of case, the test number
    // first. For example, "C1 #VN" with test number 17 gives "C1 17"; "#D" takes the date as
    // dd.MM.yyyy.
    QString t = ersetzeErstes(konfiguriert, QStringLiteral("#VN"), versuchsnr);
    return ersetzeErstes(t, QStringLiteral("#D"), heute.toString(QStringLiteral("dd.MM.yyyy")));
}
