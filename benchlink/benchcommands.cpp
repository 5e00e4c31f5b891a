/*
 * Builds the command texts sent to the bench controller from the test header, the calibration
 * panel values and the settings. Cmd gathers fields behind the command letters and closes the text
 * with ";". The helpers x10 and x1000 pass values through Scale with factor 10 or 1000.
 * TParameterEinstellungen::lesen has to fill the settings before Parameter encodes them. The
 * encoders only read their inputs, except Referenzwerte, which writes completed reference values
 * back into the header.
 */
#include "benchcommands.h"

#include "benchfields.h"
#include "korvlib_ini.h"

using benchwire::Round;
using benchwire::Scale;

namespace {

// Collects fields and joins them into one command.
class Cmd
{
public:
    // The first field goes directly behind the letters with no comma, so Cmd("PS") << 7 << 100
    // gives "PS7,100;".
    explicit Cmd(const char *letters)
        : m_text(QLatin1String(letters))
    { }
    // The separate long long and int overloads let scaled and plain integers match exactly. The
    // bool overload writes "1" or "0", not a number from a conversion.
    Cmd &operator<<(long long v) { return add(QString::number(v)); }
    Cmd &operator<<(int v) { return add(QString::number(v)); }
    Cmd &operator<<(bool b) { return add(b ? QStringLiteral("1") : QStringLiteral("0")); }
    Cmd &operator<<(const QString &s) { return add(s); }
    // Each list element becomes its own field, so an empty list adds no field and no comma.
    Cmd &operator<<(const QStringList &l)
    {
        for (const QString &s : l)
            add(s);
        return *this;
    }
    Cmd &add(const QString &s)
    {
        // m_fields counts the fields added so far, so only the first field goes without a comma.
        // Example: Cmd("K"), then add "12" and "5", gives "K12,5".
        if (m_fields++ > 0)
            m_text += QLatin1Char(',');
        m_text += s;
        return *this;
    }
    // The terminator is added only to the returned copy, so m_text stays unchanged and text() can
    // be called more than once.
    QString text() const { return m_text + QLatin1Char(';'); }

private:
    QString m_text;
    int m_fields = 0;
};

long long x10(double v)
{
    return Scale(v, 10);
}
long long x1000(double v)
{
    return Scale(v, 1000);
}

} // namespace

// The option flags are copied from ProgrammOptionen when this runs, so lesen must be called again
// after the options change for Parameter to follow them.
void TParameterEinstellungen::lesen()
{
    const QString v = QStringLiteral("Velka");
    KuehlungBypassAbS = ReadIniInteger(v, QStringLiteral("Kuehlung_bypass_ab_s"), 30);
    DeltaTempregeln = ReadIniFloat(v, QStringLiteral("delta_Tempregeln"), 0, 2.5);
    RthBerechnung = ReadIniInteger(v, QStringLiteral("RTH_Berechnung"), 0);
    TKMethode = ReadIniInteger(v, QStringLiteral("TK_Methode"), 0);
    DurchflusskontrolleNachS = ReadIniFloat(v, QStringLiteral("Durchflusskontrolleaktivnach_s"), 0, 10);
    LimitVGTestIgbt = ReadIniInteger(v, QStringLiteral("Limit_VGTest_Igbt"), 10000);
    LimitVGTestMosfet = ReadIniInteger(v, QStringLiteral("Limit_VGTest_Mosfet"), -2000);
    StromDelayInit = ReadIniFloat(v, QStringLiteral("Strom_delay_Init"), 0, 1.0);
    StromabSchrittweite = ReadIniInteger(v, QStringLiteral("Stromab_Schrittweite"), 100);
    const TProgrammOptionen &o = ProgrammOptionen();
    UseZTH = o.Use_ZTH;
    UseMessmodus = o.Use_Messmodus;
    UseKlima = o.Use_Klima;
    UseChiptempAuswahl = o.Use_ChiptempAuswahl;
}

namespace benchcmd {

// Example: Poll('Z') gives "Z;".
QString Poll(char letter)
{
    return QString(QLatin1Char(letter)) + QLatin1Char(';');
}
QString Uhrzeit(const QDateTime &pcTime)
{
    return QLatin1Char('T') + benchwire::ClockText(pcTime) + QLatin1Char(';');
}
QString Stoppen()
{
    return QStringLiteral("A;");
}
QString Abmelden()
{
    return QStringLiteral("B;");
}
QString HVModus(bool an)
{
    return an ? QStringLiteral("Q0,1,1;") : QStringLiteral("Q0,1,0;");
}

QStringList Bauteilarten(const TVersuchskopfDaten &k)
{
    QStringList l;
    // Gives one entry per configured device, in AktiveBauteile order. Example: BAUTEILART 3 with
    // devices 1 and 2 configured and only 2 occupied gives "0","3".
    for (int nr : AktiveBauteile())
        l << (k.BELEGUNG_AKTUELL[size_t(nr)] ? QString::number(k.BAUTEILART) : QStringLiteral("0"));
    return l;
}

int KuehlsystemCode(const QString &list, int kuehlsystem)
{
    const QStringList parts = list.split(QLatin1Char(','));
    // A negative or out-of-range index, or an entry that is not an integer, falls back to the
    // index itself. Example: list "4,7" maps 1 to 7 and 2 to 2. An empty list splits into one
    // empty part that does not parse, so the index comes back.
    if (kuehlsystem >= 0 && kuehlsystem < parts.size()) {
        bool ok = false;
        const int v = parts.at(kuehlsystem).trimmed().toInt(&ok);
        if (ok)
            return v;
    }
    return kuehlsystem;
}

static QString startCommand(const char *letter, const TVersuchskopfDaten &k)
{
    Cmd c(letter);
    // Field order is: order key, control, temperature profile switch, current profile switch, then
    // the device type list.
    c << k.AUFTRAGKEY << QString(k.REGELUNG) << k.T_PROFIL_AKTIV << k.I_PROFIL_AKTIV << Bauteilarten(k);
    return c.text();
}

QString Vorlauf(const TVersuchskopfDaten &k)
{
    return startCommand("V", k);
}
QString Aufzeichnung(const TVersuchskopfDaten &k)
{
    return startCommand("S", k);
}

QString Kalibrierlauf(const TVersuchskopfDaten &k, const TKaliPanelWerte &p)
{
    Cmd c("K");
    // The three EK values are rounded first and then multiplied by 10, so their last digit is
    // always 0. The other values go through x10 or x1000, which scale before rounding.
    c << k.AUFTRAGKEY << Round(p.EKStart) * 10 << Round(p.EKInc) * 10 << Round(p.EKEnde) * 10 << x10(p.Tau)
      << x1000(p.LoadtimeEichen) << x10(p.Tempvorhalt) << x10(p.Tempbandunten) << x10(p.Tempbandoben)
      << p.Ansteigend << p.ErfassungKali << x10(p.Spannungstoleranz) << Bauteilarten(k);
    return c.text();
}

bool LastdauerGenuegt(const TVersuchskopfDaten &k)
{
    // Example: load times 2.0, 0 and 1.5 give two positive strings, so the result is true.
    return int(k.LASTDAUER_STRANG1 > 0) + int(k.LASTDAUER_STRANG2 > 0) + int(k.LASTDAUER_STRANG3 > 0) >= 2;
}

QString Parameter(const TVersuchskopfDaten &k, const TParameterEinstellungen &e)
{
    // A limit goes out only while supervision and its own switch are on; warnings likewise.
    auto lim = [&](bool sw, long long v) { return (k.LIMITS_AKTIV && sw) ? v : 0LL; };
    auto warn = [&](bool sw, long long v) { return (k.WARN_AKTIV && sw) ? v : 0LL; };
    // When DELTA_TVM_ABS_PROZ (or DELTA_TD_ABSPROZ for td) is 0, the value is scaled by 10;
    // otherwise it is only rounded. Limits and warnings use the same rule.
    auto tvm = [&](double v) { return k.DELTA_TVM_ABS_PROZ == 0 ? x10(v) : Round(v); };
    auto td = [&](double v) { return k.DELTA_TD_ABSPROZ == 0 ? x10(v) : Round(v); };
    const bool zth = e.UseZTH;

    Cmd c("P");
    // The controller reads fields by position. Switched-off reheating therefore sends 0 in its
    // three fields instead of leaving them out.
    c << k.AUFTRAGKEY << k.GESAMTZYKLUSANZAHL << k.ANZAHLZYKLENBISHER << k.ANZAHLDATENSAETZE << k.KUEHLUNG
      << KuehlsystemCode(e.KuehlsystemSPSValues, k.KUEHLSYSTEM) << x10(e.KuehlungBypassAbS)
      << x10(k.KUEHLTEMPERATUR_STRANG1) << x10(k.KUEHLTEMPERATUR_STRANG2) << x10(k.KUEHLTEMPERATUR_STRANG3)
      << x10(k.DRUCK_STRANG1) << x10(k.DRUCK_STRANG2) << x10(k.DRUCK_STRANG3) << x10(k.DURCHFLUSS_STRANG1)
      << x10(k.DURCHFLUSS_STRANG2) << x10(k.DURCHFLUSS_STRANG3)
      << (k.ZUHEIZEN ? x10(k.ZUHEIZEN_STRANG1) : 0LL) << (k.ZUHEIZEN ? x10(k.ZUHEIZEN_STRANG2) : 0LL)
      << (k.ZUHEIZEN ? x10(k.ZUHEIZEN_STRANG3) : 0LL) << x10(k.LASTSTROM) << Round(k.MESSSTROM)
      << k.MESSPUNKT_MANFANG << k.MESSPUNKT_LANFANG << Round(k.VCE_ARBEITSPUNKT) << x1000(k.LASTDAUER_STRANG1)
      << x1000(k.LASTDAUER_STRANG2) << x1000(k.LASTDAUER_STRANG3) << x10(k.DELTA_TVM_SOLL)
      << x10(k.DELTA_TVM_EPSILON) << x1000(k.PV_EPSILON) << x10(e.DeltaTempregeln) << e.RthBerechnung
      << e.TKMethode << k.LIMITS_AKTIV << k.WARN_AKTIV << k.RTH_ABS_PROZ << k.VF_ANF_ABS_PROZ
      << k.VF_ENDE_ABS_PROZ << k.VGETH_ABS_PROZ << k.DELTA_TVM_ABS_PROZ << k.DELTA_TD_ABSPROZ;
    // 42..62 limits
    c << lim(k.LIMIT_DELTA_I_AKTIV, Round(k.DELTA_I_OT)) << lim(k.LIMIT_TC_AKTIV, x10(k.TC_OT))
      << lim(k.LIMIT_VGATE_AKTIV, Round(k.VGATE_OT)) << lim(k.LIMIT_VGATE_AKTIV, Round(k.VGATE_UT))
      << lim(k.LIMIT_IGATE_AKTIV, x10(k.IGATE_OT)) << lim(k.LIMIT_VF_ANF_AKTIV, Round(k.VF_ANF_OT))
      << lim(k.LIMIT_VF_ANF_AKTIV, Round(k.VF_ANF_UT)) << lim(k.LIMIT_VF_ENDE_AKTIV, Round(k.VF_ENDE_OT))
      << lim(k.LIMIT_VF_ENDE_AKTIV, Round(k.VF_ENDE_UT)) << lim(k.LIMIT_DELTA_TVM_AKTIV, tvm(k.DELTA_TVM_OT))
      << lim(k.LIMIT_DELTA_TVM_AKTIV, tvm(k.DELTA_TVM_UT)) << lim(k.LIMIT_DELTA_TD_AKTIV, td(k.DELTA_TD_OT))
      << lim(k.LIMIT_DELTA_TD_AKTIV, td(k.DELTA_TD_UT)) << lim(k.LIMIT_RTH_AKTIV, Round(k.RTH_ANSTIEG_OT))
      << lim(k.LIMIT_DURCHFLUSS_AKTIV, x10(k.DURCHFLUSS_OT_STRANG))
      << lim(k.LIMIT_DURCHFLUSS_AKTIV, x10(k.DURCHFLUSS_UT_STRANG))
      << lim(k.LIMIT_DURCHFLUSS_AKTIV, x10(k.DURCHFLUSS_OT_BAUTEIL))
      << lim(k.LIMIT_DURCHFLUSS_AKTIV, x10(k.DURCHFLUSS_UT_BAUTEIL)) << k.UEBERWACHUNG_GATETEST_AKTIV
      << lim(k.LIMIT_VGETH_AKTIV, Round(k.VGETH_OT)) << lim(k.LIMIT_VGETH_AKTIV, Round(k.VGETH_UT));
    // 63..83 warnings
    c << warn(k.WARN_DELTA_I_AKTIV, Round(k.WARN_DELTA_I_OT)) << warn(k.WARN_TC_AKTIV, x10(k.WARN_TC_OT))
      << warn(k.WARN_VGATE_AKTIV, Round(k.WARN_VGATE_OT)) << warn(k.WARN_VGATE_AKTIV, Round(k.WARN_VGATE_UT))
      << warn(k.WARN_IGATE_AKTIV, x10(k.WARN_IGATE_OT)) << warn(k.WARN_VF_ANF_AKTIV, Round(k.WARN_VF_ANF_OT))
      << warn(k.WARN_VF_ANF_AKTIV, Round(k.WARN_VF_ANF_UT))
      << warn(k.WARN_VF_ENDE_AKTIV, Round(k.WARN_VF_ENDE_OT))
      << warn(k.WARN_VF_ENDE_AKTIV, Round(k.WARN_VF_ENDE_UT))
      << warn(k.WARN_DELTA_TVM_AKTIV, tvm(k.WARN_DELTA_TVM_OT))
      << warn(k.WARN_DELTA_TVM_AKTIV, tvm(k.WARN_DELTA_TVM_UT))
      << warn(k.WARN_DELTA_TD_AKTIV, td(k.WARN_DELTA_TD_OT))
      << warn(k.WARN_DELTA_TD_AKTIV, td(k.WARN_DELTA_TD_UT))
      << warn(k.WARN_RTH_AKTIV, Round(k.WARN_RTH_ANSTIEG_OT))
      << warn(k.WARN_DURCHFLUSS_AKTIV, x10(k.WARN_DURCHFLUSS_OT_STRANG))
      << warn(k.WARN_DURCHFLUSS_AKTIV, x10(k.WARN_DURCHFLUSS_UT_STRANG))
      << warn(k.WARN_DURCHFLUSS_AKTIV, x10(k.WARN_DURCHFLUSS_OT_BAUTEIL))
      << warn(k.WARN_DURCHFLUSS_AKTIV, x10(k.WARN_DURCHFLUSS_UT_BAUTEIL)) << k.WARN_GATETEST_AKTIV
      << warn(k.WARN_VGETH_AKTIV, Round(k.WARN_VGETH_OT)) << warn(k.WARN_VGETH_AKTIV, Round(k.WARN_VGETH_UT));
    // 84..111
    c << x10(e.DurchflusskontrolleNachS) << (k.DATENAUFZEICHNUNG > 0) << e.LimitVGTestIgbt
      << e.LimitVGTestMosfet << e.Vorheizen << k.USE_WURZELT << x10(k.WURZELT_P1) << x10(k.WURZELT_P2)
      << (zth ? k.ZTH_MESSFREQ : 0) << (zth ? x10(k.ZTH_KUEHLTEMP_STRANG1) : 0LL)
      << (zth ? x10(k.ZTH_KUEHLTEMP_STRANG2) : 0LL) << (zth ? x10(k.ZTH_KUEHLTEMP_STRANG3) : 0LL)
      << (zth ? x1000(k.ZTH_LASTDAUER_STRANG1) : 0LL) << (zth ? x1000(k.ZTH_LASTDAUER_STRANG2) : 0LL)
      << (zth ? x1000(k.ZTH_LASTDAUER_STRANG3) : 0LL) << (zth ? x10(k.ZTH_LASTSTROM) : 0LL)
      << (zth ? Scale(k.ZTH_EINSCHWINGDAUER, 600) : 0LL) << x10(e.StromDelayInit)
      << (e.UseMessmodus ? k.MESSMODUS : 0);
    // Without the climate option, four zeros keep the positions of the fields that follow.
    if (e.UseKlima)
        c << k.KLIMASTEUERUNG_AKTIV << x10(k.KLIMA_TEMPERATUR) << x10(k.KLIMA_FEUCHTE) << x10(k.KLIMA_RAMPE);
    else
        c << 0 << 0 << 0 << 0;
    // Without chip temperature selection, two zeros hold the positions.
    if (e.UseChiptempAuswahl)
        c << k.CHIP_TEMP << Round(k.DIODENMESSSTROM);
    else
        c << 0 << 0;
    // The device type list comes last because its length depends on the configured devices.
    c << x10(k.DRUCKHAUPTKREIS) << k.WARTEN_TEMP << k.AUTO_START << Bauteilarten(k);
    return c.text();
}

QString Netzteile(int anzahl)
{
    // Counts above 4 are sent as 0. Example: 6 gives "EA0;" and 3 gives "EA3;".
    return QStringLiteral("EA") + QString::number(anzahl > 4 ? 0 : anzahl) + QLatin1Char(';');
}

QString Stromab(const TVersuchskopfDaten &k, int schrittweite)
{
    Cmd c("PS");
    c << k.AUFTRAGKEY << schrittweite;
    return c.text();
}

QString Abtastzeiten(const TVersuchskopfDaten &k, const QVector<double> &zeiten)
{
    Cmd c("M");
    // The count comes before the times. The first 200 entries are scaled by 10000 and later ones
    // by 100. Example: 0.0012 s at index 0 gives 12, and 0.5 s at index 200 gives 50.
    c << k.AUFTRAGKEY << int(zeiten.size());
    for (int i = 0; i < zeiten.size(); ++i)
        c << Scale(zeiten.at(i), i < 200 ? 10000 : 100);
    return c.text();
}

QString Gatespannungen(const TVersuchskopfDaten &k)
{
    Cmd c("G");
    // The master device goes out as its position. Then come the gate voltage and VCE setpoint for
    // each device, then the shared limits and the correction.
    c << k.AUFTRAGKEY << PositionAusBauteilNr(k.MASTER_BT);
    for (int nr : AktiveBauteile())
        c << k.GATESPANNUNGEN_BT[size_t(nr)] << k.VCE_SOLL_BT[size_t(nr)];
    c << k.GATESPANNUNG_MAX << k.GATESPANNUNG_MIN << k.GATESPANNUNGREGELGROESSE << k.GATESPANNUNG_OFF
      << k.VCE_MAX << k.VCE_MIN << k.P_VCE_KORR;
    return c.text();
}

QString Tempzuordnung(const TVersuchskopfDaten &k)
{
    Cmd c("O");
    c << k.AUFTRAGKEY;
    for (int nr : AktiveBauteile())
        c << k.TEMPZUORDNUNG[size_t(nr)];
    return c.text();
}

QString NtcParameter(const TVersuchskopfDaten &k)
{
    Cmd c("PN");
    c << k.AUFTRAGKEY;
    // The same three NTC values are repeated once per configured device.
    for (int i = 0; i < AktiveBauteile().size(); ++i)
        c << x10(k.NTC_TN) << x10(k.NTC_RN) << x10(k.NTC_B);
    return c.text();
}

QString Referenzwerte(TVersuchskopfDaten &k)
{
    Cmd c("L");
    c << k.AUFTRAGKEY;
    bool fehlt = false;
    for (int nr : AktiveBauteile()) {
        const size_t i = size_t(nr);
        // A device counts as complete only when all four base references are set.
        const bool vollstaendig = RefGesetzt(k.REF_RTH_A[i]) && RefGesetzt(k.REF_VF_ANFANG[i])
            && RefGesetzt(k.REF_VF_ENDE[i]) && RefGesetzt(k.REF_PV[i]);
        // An incomplete unoccupied device gets ten zeros so the following devices keep their
        // positions. An incomplete occupied device marks the whole command as missing.
        if (!vollstaendig) {
            if (k.BELEGUNG_AKTUELL[i])
                fehlt = true;
            for (int f = 0; f < 10; ++f)
                c << 0;
            continue;
        }
        // RTH B, C and D fall back to RTH A when unset or when they scale to 0 at factor 1000.
        // Example: 0.0004 gives 0.4, which rounds to 0, so A is used. These writes change k for
        // the caller.
        for (auto *rth : { &k.REF_RTH_B, &k.REF_RTH_C, &k.REF_RTH_D }) {
            double &v = (*rth)[i];
            if (!RefGesetzt(v) || Scale(v, 1000) == 0)
                v = k.REF_RTH_A[i];
        }
        // Unset VGETH and delta references are written back as 0.
        for (auto *r : { &k.REF_VGETH, &k.REF_DELTA_TVM, &k.REF_DELTA_TVD })
            if (!RefGesetzt((*r)[i]))
                (*r)[i] = 0;
        c << Scale(k.REF_RTH_A[i], 1000000) << Scale(k.REF_RTH_B[i], 1000000)
          << Scale(k.REF_RTH_C[i], 1000000) << Scale(k.REF_RTH_D[i], 1000000) << Round(k.REF_VF_ENDE[i])
          << Round(k.REF_VF_ANFANG[i]) << Round(k.REF_VGETH[i]) << x10(k.REF_DELTA_TVM[i])
          << x10(k.REF_DELTA_TVD[i]) << x1000(k.REF_PV[i]);
    }
    // Completions already written for earlier devices stay in k even when the empty text is
    // returned.
    return fehlt ? QString() : c.text();
}

QStringList Kalibrierkurven(const TVersuchskopfDaten &k)
{
    QStringList out;
    // CHIP_TEMP 0 sends only tVm, 1 sends only the diode curve, and 2 sends both. Any other value
    // sends zero pairs for both.
    const bool tvm = k.CHIP_TEMP == 0 || k.CHIP_TEMP == 2;
    const bool td = k.CHIP_TEMP == 1 || k.CHIP_TEMP == 2;
    for (int nr : AktiveBauteile()) {
        const TKalibrierkurve &a = k.KALI_TVM[size_t(nr)];
        const TKalibrierkurve &b = k.KALI_TD[size_t(nr)];
        if (a.Anzahl <= 1 && b.Anzahl <= 1)
            continue;
        // n is the larger of the two point counts, capped at MaxKaliPunkte. Example: 5 and 3
        // points give 5, and the shorter curve's entries 4 and 5 are read from its arrays as
        // stored.
        const int n = qMin(qMax(a.Anzahl, b.Anzahl), MaxKaliPunkte);
        Cmd c("C");
        c << k.AUFTRAGKEY << PositionAusBauteilNr(nr) << n;
        // Points are indexed from 1.
        for (int j = 1; j <= n; ++j) {
            if (tvm)
                c << x10(a.Temperatur[size_t(j)]) << x10(a.Spannung[size_t(j)]);
            else
                c << 0 << 0;
            if (td)
                c << x10(b.Temperatur[size_t(j)]) << x10(b.Spannung[size_t(j)]);
            else
                c << 0 << 0;
        }
        out << c.text();
    }
    return out;
}

QString Profil(const TVersuchskopfDaten &k)
{
    // The count is capped at MaxKaliPunkte, and points are read from index 1 up to n.
    const int n = qMin(k.PROFIL_ANZAHL, MaxProfilPunkte);
    if (n <= 1)
        return QString();
    Cmd c("F");
    c << k.AUFTRAGKEY << n;
    for (int j = 1; j <= n; ++j)
        c << k.PROFIL_ZEIT[size_t(j)] << x10(k.PROFIL_T[size_t(j)]) << x10(k.PROFIL_I[size_t(j)]);
    return c.text();
}

} // namespace benchcmd
