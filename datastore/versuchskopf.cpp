/*
 * Keeps the process-wide device layout and program options, and converts test-header fields
 * between per-device arrays and the text forms stored in columns. Device numbers carry the string
 * in the tens as 10*(string-1)+position, so with eight devices on each of three strings the active
 * list is 1-8, 11-18 and 21-28. Every list encoding, position mapping and record reset follows
 * AktiveBauteile, so BauteileSetzen or BauteileAusEinstellungenLesen must run before records are
 * reset or decoded, otherwise the default layout applies. Options live in one static set that
 * ProgrammOptionenLesen or ProgrammOptionenSetzen replaces whole.
 */
#include "versuchskopf.h"

#include "korvlib_ini.h"
#include "korvlib_str.h"
#include "processenv.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {

struct BauteilKonfiguration {
    int straenge = 3;
    // Index 0 is unused; entry s counts the devices of string s.
    int jeStrang[MaxStraenge + 1] = { 0, 8, 8, 8 };
    QVector<int> aktive;

    // Rebuilds the active list from every string 1..MaxStraenge, independent of straenge: counts
    // {0,2,0,3} give 1, 2, 21, 22, 23.
    void aufbauen()
    {
        aktive.clear();
        for (int s = 1; s <= MaxStraenge; ++s)
            for (int p = 1; p <= jeStrang[s]; ++p)
                aktive.append(10 * (s - 1) + p);
    }
};

BauteilKonfiguration &Konfiguration()
{
    // Built once on first use, so the default layout exists before any setting is read.
    static BauteilKonfiguration k = [] {
        BauteilKonfiguration b;
        b.aufbauen();
        return b;
    }();
    return k;
}

TProgrammOptionen &Optionen()
{
    static TProgrammOptionen o;
    return o;
}

int Begrenzt(int n)
{
    // A negative or too large count from the settings is limited to 0..MaxBauteileJeStrang.
    return std::clamp(n, 0, MaxBauteileJeStrang);
}

} // namespace

// ---------------------------------------------------------------------------------------------

void VersuchskopfLeeren(TVersuchskopfDaten &rec)
{
    rec.AUFTRAGKEY = 0;
    rec.PROFIL_VORHANDEN = false;
    rec.VERSUCHSSTATUS = false;
    rec.ANZAHLZYKLENBISHER = 0;
    rec.ANZAHLDATENSAETZE = 0;
    // A valid start date from the process environment fixes the reset date; otherwise today is
    // used, both at midnight.
    const QDate start = Env().startDate.isValid() ? Env().startDate : QDate::currentDate();
    rec.AENDERUNGSSTAND = QDateTime(start, QTime(0, 0));
    rec.VERSUCHSSTART = rec.AENDERUNGSSTAND;
    rec.KOMMENTAR.clear();
    rec.VERSUCHSNR.clear();
    // Only active numbers are reset; entries of other numbers keep their values.
    for (int n : AktiveBauteile()) {
        rec.REF_VF_ANFANG[n] = RefNichtGesetzt;
        rec.REF_VF_ENDE[n] = RefNichtGesetzt;
        rec.REF_RTH_A[n] = RefNichtGesetzt;
        rec.REF_RTH_B[n] = RefNichtGesetzt;
        rec.REF_RTH_C[n] = RefNichtGesetzt;
        rec.REF_RTH_D[n] = RefNichtGesetzt;
        rec.REF_VGETH[n] = RefNichtGesetzt;
        rec.REF_DELTA_TVM[n] = RefNichtGesetzt;
        rec.REF_DELTA_TVD[n] = RefNichtGesetzt;
        rec.REF_PV[n] = RefNichtGesetzt;
        rec.KALI_TVM[n].Anzahl = 0;
        rec.KALI_TD[n].Anzahl = 0;
        rec.GATESPANNUNGEN_BT[n] = 0;
        rec.BELEGUNG[n] = false;
        rec.BELEGUNG_AKTUELL[n] = false;
        // By default each device is assigned its own number here.
        rec.TEMPZUORDNUNG[n] = n;
    }
}

// ---------------------------------------------------------------------------------------------
// Device numbering

const QVector<int> &AktiveBauteile()
{
    return Konfiguration().aktive;
}

bool IstAktivesBauteil(int nr)
{
    return AktiveBauteile().contains(nr);
}

int BauteileImStrang(int s)
{
    if (s < 1 || s > MaxStraenge)
        return 0;
    return Konfiguration().jeStrang[s];
}

int AnzahlStraenge()
{
    return Konfiguration().straenge;
}

void BauteileAusEinstellungenLesen()
{
    const QString sec = QStringLiteral("Programm");
    // The string count is stored as read, without limiting; the active list comes only from the
    // three per-string counts.
    Konfiguration().straenge = ReadIniInteger(sec, QStringLiteral("Anzahl_straenge"), 3);
    const int n1 = ReadIniInteger(sec, QStringLiteral("Anzahl_DUT_Strang1"), 8);
    const int n2 = ReadIniInteger(sec, QStringLiteral("Anzahl_DUT_Strang2"), 8);
    const int n3 = ReadIniInteger(sec, QStringLiteral("Anzahl_DUT_Strang3"), 8);
    BauteileSetzen(n1, n2, n3);
}

void BauteileSetzen(int n1, int n2, int n3)
{
    auto &k = Konfiguration();
    k.jeStrang[1] = Begrenzt(n1);
    k.jeStrang[2] = Begrenzt(n2);
    k.jeStrang[3] = Begrenzt(n3);
    k.aufbauen();
}

int BauteilNrAusPosition(int pos)
{
    const auto &a = AktiveBauteile();
    // Positions count from 1 through the active list: in the default layout position 9 is device
    // 11; out-of-range positions give 0.
    return (pos >= 1 && pos <= a.size()) ? a.at(pos - 1) : 0;
}

int PositionAusBauteilNr(int nr)
{
    const int i = AktiveBauteile().indexOf(nr);
    // Inverse of the position lookup: device 11 gives 9 in the default layout, an inactive number
    // gives 0.
    return i < 0 ? 0 : i + 1;
}

int AnzahlBauteilPositionen()
{
    return AktiveBauteile().size();
}

int StrangVonBauteil(int nr)
{
    if (nr < 1 || nr > MaxBauteilNr)
        return 0;
    // The tens decide the string, with 10 still in string 1: 1..10 give 1, 11..20 give 2.
    return (nr - 1) / 10 + 1;
}

QString BauteilText(int nr)
{
    // At least two digits, zero-filled: 7 gives "07", 123 stays "123".
    return QStringLiteral("%1").arg(nr, 2, 10, QLatin1Char('0'));
}

// ---------------------------------------------------------------------------------------------
// List encodings

QString BelegungKodieren(const TBauteilArray<bool> &belegung, const QVector<int> &aktive)
{
    // One '1' or '0' per active device in list order, so 24 characters in the default layout.
    QString s;
    s.reserve(aktive.size());
    for (int n : aktive)
        s.append(belegung[n] ? QLatin1Char('1') : QLatin1Char('0'));
    return s;
}

void BelegungDekodieren(const QString &text, TBauteilArray<bool> &belegung, const QVector<int> &aktive)
{
    // Position k of the text belongs to the k-th active device; characters outside this set, and
    // positions past the end of the text, give false.
    static const QString ja = QStringLiteral("1JTYjty");
    for (int k = 0; k < aktive.size(); ++k)
        belegung[aktive.at(k)] = k < text.size() && ja.contains(text.at(k));
}

QString ListeKodieren(const TBauteilArray<qint32> &werte, const QVector<int> &aktive)
{
    QString s;
    // Every value, the last included, ends with ';': values 5 and -3 give "5;-3;".
    for (int n : aktive) {
        s += QString::number(werte[n]);
        s += QLatin1Char(';');
    }
    return s;
}

void ListeDekodieren(const QString &text, TBauteilArray<qint32> &werte, const QVector<int> &aktive)
{
    const QStringList felder = text.split(QLatin1Char(';'));
    for (int k = 0; k < aktive.size(); ++k) {
        const QString feld = k < felder.size() ? felder.at(k).trimmed() : QString();
        // Empty or missing fields give 0, as does a leading number outside the qint32 range.
        const long long v = feld.isEmpty() ? 0 : LeadingInt(feld);
        werte[aktive.at(k)]
            = (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max()) ? 0
                                                                                                 : qint32(v);
    }
}

void ListeMitVorgabeDekodieren(
    const QString &text, qint32 vorgabe, TBauteilArray<qint32> &werte, const QVector<int> &aktive)
{
    // Blank or whitespace-only text sets every active device to vorgabe; otherwise an empty field
    // still yields 0, not vorgabe.
    if (text.trimmed().isEmpty()) {
        for (int n : aktive)
            werte[n] = vorgabe;
        return;
    }
    ListeDekodieren(text, werte, aktive);
}

void TempzuordnungDekodieren(const QString &text, TBauteilArray<qint32> &werte, const QVector<int> &aktive)
{
    ListeDekodieren(text, werte, aktive);
    // 0 stands for no assignment and is turned into the device's own number, matching
    // VersuchskopfLeeren.
    for (int n : aktive)
        if (werte[n] == 0)
            werte[n] = n;
}

QChar RegelungNormalisieren(QChar c)
{
    // Characters below 'A', such as digits or a space, become 'A'; 'A' and everything above it
    // pass unchanged.
    return c < QLatin1Char('A') ? QLatin1Char('A') : c;
}

QChar RegelungAusText(const QString &spalte)
{
    return spalte.isEmpty() ? QLatin1Char('A') : RegelungNormalisieren(spalte.at(0));
}

qint32 RundenHalbGerade(double v)
{
    // NaN gives 0 and results beyond qint32 are clamped to its limits; 2.5 gives 2, 3.5 gives 4,
    // -2.5 gives -2.
    if (std::isnan(v))
        return 0;
    // std::nearbyint follows the default rounding mode: to nearest, halves to even.
    const double r = std::nearbyint(v);
    if (r <= double(std::numeric_limits<qint32>::min()))
        return std::numeric_limits<qint32>::min();
    if (r >= double(std::numeric_limits<qint32>::max()))
        return std::numeric_limits<qint32>::max();
    return qint32(r);
}

// ---------------------------------------------------------------------------------------------
// Feature options

QString BauteilartKurzname(int art)
{
    // These short names also form the option keys BT_<name> read in ProgrammOptionenLesen; unknown
    // kinds give an empty name.
    switch (art) {
    case 1:
        return QStringLiteral("DIOD");
    case 2:
        return QStringLiteral("THY");
    case 3:
        return QStringLiteral("IGBT");
    case 4:
        return QStringLiteral("MOSFET");
    case 5:
        return QStringLiteral("GaN");
    default:
        return QString();
    }
}

const TProgrammOptionen &ProgrammOptionen()
{
    return Optionen();
}

void ProgrammOptionenSetzen(const TProgrammOptionen &o)
{
    Optionen() = o;
}

void ProgrammOptionenLesen()
{
    const QString sec = QStringLiteral("Programm.Optionen");
    TProgrammOptionen o;
    auto b = [&](const char *key, bool def) { return ReadIniBool(sec, QLatin1String(key), def); };
    o.Use_VGOff = b("Use_VGOff", false);
    o.Use_ZTH = b("Use_ZTH", false);
    o.Use_Temp_CD = b("Use_Temp_CD", false);
    o.Use_zuheizen = b("Use_zuheizen", false);
    o.Use_Gemeinsames_Kuehlsystem = b("Use_Gemeinsames_Kuehlsystem", true);
    o.Use_KuehlsystemAuswahl = b("Use_KuehlsystemAuswahl", false);
    o.Use_NTC_Messung = b("Use_NTC_Messung", false);
    o.Use_Messmodus = b("Use_Messmodus", false);
    o.Use_Klima = b("Use_Klima", false);
    o.Use_Vgeth = b("Use_Vgeth", false);
    o.Use_Durchfluss_BT = b("Use_Durchfluss_BT", false);
    o.Use_ZF_Tempgeraet = b("Use_ZF_Tempgeraet", false);
    // An integer option, -1 when the key is absent.
    o.Nur_1Temp_fuer_Kuehlsystemindex
        = ReadIniInteger(sec, QStringLiteral("Nur_1Temp_fuer_Kuehlsystemindex"), -1);
    o.Use_ChiptempAuswahl = b("Use_ChiptempAuswahl", false);
    o.Use_TempVmandDiode = b("Use_TempVmandDiode", false);
    o.Use_TempDiodenStromvorgabe = b("Use_TempDiodenStromvorgabe", false);
    o.Use_Tempsens_Zuordnung = b("Use_Tempsens_Zuordnung", false);
    o.Use_Vce = b("Use_Vce", false);
    // Device kinds, read from kind 5 down to kind 1.
    const TProgrammOptionen vorgabe;
    // Each kind's default comes from a default-constructed option set; kind 3, for example, reads
    // the key BT_IGBT.
    for (int art = 5; art >= 1; --art)
        o.BT_Angeboten[art]
            = ReadIniBool(sec, QStringLiteral("BT_") + BauteilartKurzname(art), vorgabe.BT_Angeboten[art]);
    // Keys absent from the settings take the defaults rather than the previously set values,
    // because the set is built fresh and replaces the old one whole.
    Optionen() = o;
}

// ---------------------------------------------------------------------------------------------
// Control modes and device types

int ModusIndex(QChar modus)
{
    // Letters 'A'..'H' map to 0..7 ('C' gives 2); any other character maps to 0, the index of 'A'.
    const int i = modus.unicode() - 'A';
    return (i >= 0 && i <= 7) ? i : 0;
}

QChar ModusBuchstabe(int index)
{
    if (index < 0 || index > 7)
        index = 0;
    // An out-of-range index falls back to 'A'.
    return QChar('A' + index);
}

QString ModusStandardname(QChar modus)
{
    // Only the mode letters 'A'..'H' have standard names; any other gives an empty string.
    switch (modus.unicode()) {
    case 'A':
        return QStringLiteral("Konstante Parameter");
    case 'B':
        return QStringLiteral("tVM Regelung Vorlauf");
    case 'C':
        return QStringLiteral("tVM Regelung immer");
    case 'D':
        return QStringLiteral("Gatespannung je Prüfling");
    case 'E':
        return QStringLiteral("DtVM - Pv Regelung");
    case 'F':
        return QStringLiteral("Strom/Temp-Profil");
    case 'G':
        return QStringLiteral("VL Klemmen in Lastphase");
    case 'H':
        return QStringLiteral("\"G\" + tVM Reg. Vorlauf");
    default:
        return QString();
    }
}

QString BauteilartStandardcaption(int art)
{
    switch (art) {
    case 1:
        return QStringLiteral("Diode");
    case 2:
        return QStringLiteral("Thyristor");
    case 3:
        return QStringLiteral("IGBT");
    case 4:
        return QStringLiteral("Mosfet");
    case 5:
        return QStringLiteral("GaN HEMT");
    default:
        return QString();
    }
}

bool IstDiode(const QString &wert)
{
    // Plain string comparison: "", "0" and "1" count as diode, while "2" and also "10" do not,
    // since "10" sorts after "1".
    return QString::compare(wert, QStringLiteral("1")) <= 0;
}
