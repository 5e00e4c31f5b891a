/*
 * Holds the decision rules behind the parameter panel as free functions: building the mode and
 * device-type lists, normalising and checking load durations and load current, translating stored
 * encodings (data recording, Zth, cooling system values) to and from control states, and deciding
 * which controls are visible or enabled. The layout functions return maps keyed by the window's
 * control names (through FensterName), so the admin and client windows can each apply them to
 * their own controls. ParamLayoutEntscheiden corrects the mode with DiodenRegel first and finishes
 * with LimitFreigabeEntscheiden, which writes into the same enable map. Apart from two
 * function-local static tables, no state is shared.
 */
#include "paramrules.h"

#include "korvlib_str.h"
#include "processenv.h"

#include <QtMath>
#include <cmath>

// The texts are UTF-8 literals; LastdauerPruefen converts them with fromUtf8 so that the umlaut
// survives.
const char *const TextLastdauerVgeth
    = "Wenn VGeth-Überwachung aktiv ist, muss die Lastdauer an wenigsten 2 Strängen >= 1 s sein";
const char *const TextDiodenModus = "Für Dioden nur Modus A oder F möglich";
const char *const TextVgethHinweis = "die Lastdauer an wenigstens 2 Strängen muss >= 1 s sein";

// ---------------------------------------------------------------------------------------------
// Modes and device types

QStringList ModusEintraege(bool useVce, const QStringList &names)
{
    QStringList out;
    // With useVce the list has 8 modes, otherwise 6. The letters come from ModusBuchstabe by
    // position, so the order of the entries is fixed.
    const int count = useVce ? 8 : 6;
    for (int i = 0; i < count; ++i) {
        const QChar c = ModusBuchstabe(i);
        // A configured name that is missing or empty falls back to the standard name. For example,
        // with useVce and only 3 names, entries 4 to 8 use standard names. Each entry reads
        // "letter - name".
        QString name = i < names.size() ? names.at(i) : QString();
        if (name.isEmpty())
            name = ModusStandardname(c);
        out << QString(c) + QStringLiteral(" - ") + name;
    }
    return out;
}

QVector<TBauteilartEintrag> BauteilartenListe(
    const std::array<bool, 6> &angeboten, const std::array<QString, 6> &captions)
{
    QVector<TBauteilartEintrag> out;
    // Index 0 of both arrays is never read. Types 1 to 5 are listed in ascending order and skipped
    // when not offered; the value string is the type number itself, e.g. type 3 gives "3".
    for (int art = 1; art <= 5; ++art) {
        if (!angeboten[art])
            continue;
        TBauteilartEintrag e;
        e.art = art;
        e.wert = QString::number(art);
        e.caption = captions[art].isEmpty() ? BauteilartStandardcaption(art) : captions[art];
        out << e;
    }
    return out;
}


// ---------------------------------------------------------------------------------------------
// Values

bool LoadRuleHolds(double s1, double s2, double s3)
{
    // At least two of the three strings must reach 1 s, and the bound is inclusive: (1, 0.5, 1)
    // holds, (1, 0.9, 0.9) fails.
    return (s1 >= 1 && s2 >= 1) || (s1 >= 1 && s3 >= 1) || (s2 >= 1 && s3 >= 1);
}

double LastdauerNormalisieren(double t, double minimum)
{
    // NaN, infinities and negative values become 0, and 0 stays 0 below because the minimum only
    // lifts positive durations.
    if (!std::isfinite(t) || t < 0)
        t = 0;
    // Rounds to whole milliseconds, then up to the next multiple of 5 ms: 0.2523 s gives 252 ms,
    // which is stepped to 255 ms, i.e. 0.255 s.
    qint64 ms = qRound64(t * 1000.0);
    while (ms % 5 != 0)
        ++ms;
    t = ms / 1000.0;
    // Zero means the string is off and is kept; a positive duration below the minimum is raised to
    // it, e.g. 0.1 s with a minimum of 0.2 s becomes 0.2 s.
    if (t > 0 && t < minimum)
        t = minimum;
    return t;
}

double MindestLastdauer(double konfiguriertesMinimum)
{
    // A configured minimum can only raise the 0.2 s floor: 0.1 gives 0.2, 0.5 gives 0.5.
    return qMax(0.2, konfiguriertesMinimum);
}

bool OrderPair(double &low, double &high, bool lowHasFocus, bool highHasFocus)
{
    // The pair is swapped only while neither field has focus, so a value being typed is not
    // reordered mid-edit. The return value tells the caller whether to write both values back; 5/3
    // becomes 3/5 and returns true.
    if (low > high && !lowHasFocus && !highHasFocus) {
        std::swap(low, high);
        return true;
    }
    return false;
}

TLaststromPruefung LaststromPruefen(double laststrom, double zthLaststrom, double minimum)
{
    TLaststromPruefung r;
    r.laststrom = laststrom;
    r.zthLaststrom = zthLaststrom;
    // Zero means "no load current" and is accepted as is; any other value below the minimum is
    // raised to the minimum.
    const bool gueltig = laststrom == 0 || laststrom >= minimum;
    if (!gueltig)
        r.laststrom = minimum;
    // The Zth current is corrected on its own. The rejection and message only happen when both
    // currents were too low. With minimum 20, (10, 5) gives 20/20 and angenommen false; (10, 0)
    // gives 20/0 and leaves angenommen and meldung as initialised.
    if (zthLaststrom > 0 && zthLaststrom < minimum) {
        r.zthLaststrom = minimum;
        if (!gueltig) {
            r.angenommen = false;
            r.meldung = QStringLiteral("Mininamlwert beachten");
        }
    }
    return r;
}

QString LastdauerPruefen(
    int strang, double neuerWert, const std::array<double, 3> &lastdauern, bool vgethAktiv)
{
    // No objection when the new value reaches 1 s, when VGeth supervision is off, or when strang
    // is outside 1..3.
    if (neuerWert >= 1 || !vgethAktiv || strang < 1 || strang > 3)
        return QString();
    // The rule is checked with the new value in place of the old one. For strang 2 with new value
    // 0.5, durations (1, x, 1) pass; durations (1, x, 0.5) return the message.
    std::array<double, 3> t = lastdauern;
    t[strang - 1] = neuerWert;
    if (LoadRuleHolds(t[0], t[1], t[2]))
        return QString();
    return QString::fromUtf8(TextLastdauerVgeth);
}

QChar DiodenRegel(bool diode, QChar modus, bool *corrected)
{
    // For diodes, modes B to E are replaced by A and reported through corrected; every other
    // letter passes unchanged. corrected may be null.
    const bool falsch = diode && (modus == 'B' || modus == 'C' || modus == 'D' || modus == 'E');
    if (corrected)
        *corrected = falsch;
    return falsch ? QLatin1Char('A') : modus;
}

// ---------------------------------------------------------------------------------------------
// Encodings

TDatenaufzeichnungAnzeige DatenaufzeichnungAnzeigen(int wert)
{
    TDatenaufzeichnungAnzeige a;
    // Stored values 0 and 1 are the choice index directly. Any other value, negative ones
    // included, is a frequency shown under index 2 with the frequency field enabled; e.g. 50 gives
    // index 2, frequency 50.
    if (wert == 0 || wert == 1) {
        a.index = wert;
        a.frequenz = 0;
        a.frequenzAktiv = false;
    } else {
        a.index = 2;
        a.frequenz = wert;
        a.frequenzAktiv = true;
    }
    return a;
}

int DatenaufzeichnungWert(int index, const QString &frequenzText, bool *ok)
{
    if (ok)
        *ok = true;
    // The inverse of DatenaufzeichnungAnzeigen: indexes 0 and 1 are stored as they are, otherwise
    // the frequency text is parsed. Unparsable text returns 2 with ok false. A typed frequency of
    // 1 stores 1, which reads back as index 1.
    if (index == 0 || index == 1)
        return index;
    bool good = false;
    const int n = frequenzText.trimmed().toInt(&good);
    if (!good) {
        if (ok)
            *ok = false;
        return 2;
    }
    return n;
}

TZthAnzeige ZthAnzeigen(int wert)
{
    TZthAnzeige z;
    // Any positive value means Zth is active at that frequency; 0 or a negative value means off.
    // ZthWert stores 0 when off and otherwise rounds the spin value, e.g. 12.6 becomes 13.
    z.aktiv = wert > 0;
    z.frequenz = wert;
    return z;
}

int ZthWert(bool aktiv, double spinWert)
{
    return aktiv ? qRound(spinWert) : 0;
}

QVector<int> KuehlsystemWerte(const QString &text, int anzahl)
{
    QVector<int> out;
    // Exactly anzahl values are produced from a comma list. Missing or unparsable entries default
    // to their own index, and extra entries are ignored: "5, x" with anzahl 3 gives 5, 1, 2.
    // KuehlsystemWerteStandard(3) gives "0,1,2", which parses back to the same identity list.
    const QStringList parts = text.split(QLatin1Char(','));
    for (int i = 0; i < anzahl; ++i) {
        bool ok = false;
        const int v = i < parts.size() ? parts.at(i).trimmed().toInt(&ok) : 0;
        out << (ok ? v : i);
    }
    return out;
}

QString KuehlsystemWerteStandard(int anzahl)
{
    QStringList parts;
    for (int i = 0; i < anzahl; ++i)
        parts << QString::number(i);
    return parts.join(QLatin1Char(','));
}

// ---------------------------------------------------------------------------------------------
// Layout decisions

QString ClientName(const QString &n)
{
    // Maps the names the rule code uses to the client window's spellings of the same controls.
    // Unknown names come back unchanged through value(n, n).
    static const QMap<QString, QString> map = {
        { QStringLiteral("ED_Kommentar"), QStringLiteral("ED_kommentar") },
        { QStringLiteral("ed_KuehlSystem"), QStringLiteral("Ed_KuehlSystem") },
        { QStringLiteral("ed_deltatd_aktiv"), QStringLiteral("ed_deltaTD_AKtiv") },
        { QStringLiteral("ed_warn_deltaTD_aktiv"), QStringLiteral("ed_warn_deltatd_aktiv") },
        { QStringLiteral("ed_deltaTD_UT"), QStringLiteral("ed_deltatd_UT") },
        { QStringLiteral("ed_warn_deltatd_UT"), QStringLiteral("ed_warn_deltatd_ut") },
        { QStringLiteral("ed_deltaTD_OT"), QStringLiteral("ed_Deltatd_OT") },
        { QStringLiteral("ed_Warn_deltaTd_OT"), QStringLiteral("ed_warn_deltatd_ot") },
        { QStringLiteral("ed_deltaTD_absProz"), QStringLiteral("ed_Deltatd_absproz") },
        { QStringLiteral("CH_Warn_Aktiv"), QStringLiteral("Ch_Warn_Aktiv") },
    };
    return map.value(n, n);
}

namespace {

// Several rules may govern one control; a control is shown (enabled) only when all agree.
void und(QMap<QString, bool> &m, const QString &name, bool v)
{
    // The first rule for a name sets the value, and later rules are ANDed in, so one false is
    // final. For example, a common cooling system hides ed_Zuheizen_s2 even when Use_zuheizen
    // shows it.
    auto it = m.find(name);
    if (it == m.end())
        m.insert(name, v);
    else
        *it = *it && v;
}

QString s_(const char *fmt, int s)
{
    return QString::fromLatin1(fmt).arg(s);
}

bool inModes(QChar m, const char *modes)
{
    // True when the mode letter is one of the letters in modes, e.g. 'C' in "BCE".
    return QByteArray(modes).contains(char(m.unicode()));
}

} // namespace

// Builds the visibility map from the feature switches and device counts. Every entry goes through
// und, so a control is shown only if every rule that names it agrees.
QMap<QString, bool> FeatureSichtbarkeit(const TProgrammOptionen &o, const std::array<int, 3> &n, bool admin)
{
    QMap<QString, bool> v;
    // Keys are first translated by FensterName for the admin or client window, so rules naming the
    // same window control combine as well.
    auto set = [&](const QString &name, bool b) { und(v, FensterName(name, admin), b); };
    auto setL = [&](const char *name, bool b) { set(QString::fromLatin1(name), b); };

    setL("lab_vgateoff", o.Use_VGOff);
    setL("ED_Gatespannung_Off", o.Use_VGOff);
    setL("Ch_zuheizen", o.Use_zuheizen);
    for (int s = 1; s <= 3; ++s)
        set(s_("ed_Zuheizen_s%1", s), o.Use_zuheizen);
    // With a common cooling system, only string 1 keeps its cooling-temperature, heating and Zth
    // cooling-temperature fields; the three cooling-temperature labels are hidden as well.
    if (o.Use_Gemeinsames_Kuehlsystem) {
        for (const char *name :
            { "lab_kuehltemp1", "lab_kuehltemp2", "lab_kuehltemp3", "Ed_Kuehltemp_S2", "Ed_Kuehltemp_S3",
                "ed_Zuheizen_s2", "ed_Zuheizen_s3", "ed_zth_kuehltemp_S2", "ed_zth_kuehltemp_S3" })
            setL(name, false);
    }
    setL("ed_KuehlSystem", o.Use_KuehlsystemAuswahl);
    setL("Lab_Kuehlsys", o.Use_KuehlsystemAuswahl);
    setL("Lab_Durchfluss", o.Use_ZF_Tempgeraet);
    setL("Lab_Maxdruck", o.Use_ZF_Tempgeraet);
    for (int s = 1; s <= 3; ++s) {
        set(s_("ed_Durchfluss_s%1", s), o.Use_ZF_Tempgeraet);
        set(s_("ed_Druck_s%1", s), o.Use_ZF_Tempgeraet);
    }
    setL("Groupbox_Zth", o.Use_ZTH);
    setL("GroupBox_NTC", o.Use_NTC_Messung);
    setL("Groupbox_Klima", o.Use_Klima);
    setL("Ed_Messmodus", o.Use_Messmodus);
    setL("Lab_Messmodus", o.Use_Messmodus);
    setL("Ed_Chiptemp", o.Use_ChiptempAuswahl);
    setL("Lab_Chiptemp", o.Use_ChiptempAuswahl);
    setL("Ed_Vce_Arbeitspunkt", o.Use_Vgeth);
    setL("Lab_vce_Arbeitspunkt", o.Use_Vgeth);
    const bool diodenstrom = o.Use_TempVmandDiode && o.Use_TempDiodenStromvorgabe;
    setL("ed_DiodenMessstrom", diodenstrom);
    setL("Lab_Diodenmessstrom", diodenstrom);

    // Only the vgeth, deltatd and durchflussbt rows depend on a feature switch; every other row is
    // always shown. A hidden row loses its value fields, its check boxes and the five labels built
    // from its key.
    for (const TLimitZeile &z : LimitZeilen()) {
        bool shown = true;
        if (QLatin1String(z.key) == QLatin1String("vgeth"))
            shown = o.Use_Vgeth;
        else if (QLatin1String(z.key) == QLatin1String("deltatd"))
            shown = o.Use_TempVmandDiode;
        else if (QLatin1String(z.key) == QLatin1String("durchflussbt"))
            shown = o.Use_Durchfluss_BT;
        if (shown)
            continue;
        for (const char *name : { z.limitUT, z.limitOT, z.warnUT, z.warnOT, z.absProz })
            if (name)
                setL(name, false);
        // The flow rows share their check boxes; the device row has none of its own.
        if (QLatin1String(z.key) != QLatin1String("durchflussbt")) {
            setL(z.limitCheck, false);
            setL(z.warnCheck, false);
        }
        set(QStringLiteral("Lab_%1_min").arg(QLatin1String(z.key)), false);
        set(QStringLiteral("Lab_%1_max").arg(QLatin1String(z.key)), false);
        set(QStringLiteral("Lab_%1_wmin").arg(QLatin1String(z.key)), false);
        set(QStringLiteral("Lab_%1_wmax").arg(QLatin1String(z.key)), false);
        set(QStringLiteral("Lab_%1").arg(QLatin1String(z.key)), false);
    }
    // In the client only, chk03 follows the VGeth switch.
    if (!admin)
        setL("chk03", o.Use_Vgeth);

    // A string without devices hides its grid and every control of that string.
    for (int s = 1; s <= 3; ++s) {
        // A string with zero devices hides all of its controls. Because of the AND, a string with
        // devices can still stay hidden by earlier rules.
        const bool da = n[s - 1] > 0;
        for (const QString &name : { s_("EDBT_S%1", s), s_("Lab_Strang%1", s), s_("Ed_Lastdauer_Strang%1", s),
                 s_("Ed_Kuehltemp_S%1", s), s_("lab_kuehltemp%1", s), s_("ed_Zuheizen_s%1", s),
                 s_("ed_Druck_s%1", s), s_("ed_Durchfluss_s%1", s), s_("ed_zth_lastdauer_Strang%1", s),
                 s_("ed_zth_kuehltemp_S%1", s), s_("Lab_ZthStrang%1", s) })
            set(name, da);
    }
    return v;
}

// Unlike the visibility rules, these entries overwrite whatever is already in aktiv. A check box
// missing from in.checks counts as unchecked, and null control names in a row are skipped by set.
void LimitFreigabeEntscheiden(const TLayoutEingabe &in, QMap<QString, bool> &aktiv)
{
    const auto chk = [&](const char *name) { return in.checks.value(QString::fromLatin1(name), false); };
    const bool limits = chk("Ch_Limits_Aktiv");
    const bool warn = chk("CH_Warn_Aktiv");
    const bool lastregel = LoadRuleHolds(in.lastdauer[0], in.lastdauer[1], in.lastdauer[2]);
    auto set = [&](const char *name, bool b) {
        if (name)
            aktiv[FensterName(QString::fromLatin1(name), in.admin)] = b;
    };
    for (const TLimitZeile &z : LimitZeilen()) {
        const QLatin1String key(z.key);
        bool extra = true;
        // Gate voltage and gate current limits do not apply to diodes, and the diode-temperature
        // row needs the TempVmandDiode switch.
        if (key == QLatin1String("vgate") || key == QLatin1String("igate"))
            extra = !in.diode;
        else if (key == QLatin1String("deltatd"))
            extra = in.optionen.Use_TempVmandDiode;
        // Only the limit fields of the device flow row also need Use_Durchfluss_BT; its warning
        // fields do not.
        const bool limitExtra
            = extra && (key != QLatin1String("durchflussbt") || in.optionen.Use_Durchfluss_BT);
        const bool l = chk(z.limitCheck) && limits && limitExtra;
        const bool w = chk(z.warnCheck) && warn && extra;
        set(z.limitUT, l);
        set(z.limitOT, l);
        set(z.absProz, l);
        set(z.warnUT, w);
        set(z.warnOT, w);
        // The vgeth percentage field is governed by the warning check and the load rule instead of
        // the limit check. With durations (1, 1, 0) and warnings on, it is enabled even when
        // limits are off.
        if (key == QLatin1String("vgeth"))
            set(z.absProz, chk(z.warnCheck) && warn && lastregel);
    }
}

// Later writes to the same key overwrite earlier ones. The admin group locks come first, and
// LimitFreigabeEntscheiden runs last, so its decisions for limit fields take precedence.
TLayoutErgebnis ParamLayoutEntscheiden(const TLayoutEingabe &in)
{
    TLayoutErgebnis r;
    auto vis = [&](const QString &name, bool b) { r.sichtbar[FensterName(name, in.admin)] = b; };
    auto en = [&](const QString &name, bool b) { r.aktiv[FensterName(name, in.admin)] = b; };
    auto visL = [&](const char *name, bool b) { vis(QString::fromLatin1(name), b); };
    auto enL = [&](const char *name, bool b) { en(QString::fromLatin1(name), b); };

    // Admin: only a test without cycles can be edited.
    if (in.admin) {
        for (const char *g : { "GroupBox_Steuerung", "GroupBox_Messung", "GroupBox_Temperaturregelung",
                 "GroupBox_Abkuehlkurven", "Groupbox_Zth", "groupbox_Profile", "GroupBox_Regelung",
                 "Groupbox_Limits", "Panel_BCE", "Panel_GH", "Panel_BCEGH" })
            enL(g, in.editierbar);
        // Without the Zth option the Zth group stays disabled even in an editable test. Comment
        // and test lookup stay enabled in every case.
        if (!in.optionen.Use_ZTH)
            enL("Groupbox_Zth", false);
        enL("ED_Kommentar", true);
        enL("LookupVersuchsnr", true);
    }

    // The mode is corrected first so that every later decision uses it; a diode test in mode C is
    // laid out as A, which hides Panel_BCE.
    r.modus = DiodenRegel(in.diode, in.modus, &r.diodenMeldung);
    const QChar m = r.modus;
    const bool nd = !in.diode;

    // Cooling
    const bool kuehlung = in.kuehlungIndex != 0;
    const auto da = [&](int s) { return in.bauteile[s - 1] > 0; };
    enL("ed_KuehlSystem", kuehlung);
    enL("Ed_Kuehltemp_S1", da(1) && kuehlung);
    enL("Ed_Kuehltemp_S2", da(2) && kuehlung && !in.gemeinsamesKuehlsystem);
    enL("Ed_Kuehltemp_S3", da(3) && kuehlung && !in.gemeinsamesKuehlsystem);
    visL("Ed_Druckhauptkreis", in.gemeinsamesKuehlsystem);
    visL("Lab_Druckhauptkreis", in.gemeinsamesKuehlsystem);
    for (int s = 1; s <= 3; ++s) {
        // Without the option, flow and pressure fields get no enable entry here;
        // FeatureSichtbarkeit hides them instead.
        if (in.optionen.Use_ZF_Tempgeraet) {
            en(s_("ed_Durchfluss_s%1", s), da(s) && kuehlung);
            en(s_("ed_Druck_s%1", s), da(s) && kuehlung);
        }
        en(s_("ed_Zuheizen_s%1", s), da(s) && in.zuheizen);
    }

    // Gate voltages
    enL("Ed_Gatespannung_Master", nd);
    visL("ED_Gatespannung_Off", nd && in.optionen.Use_VGOff);
    const bool bce = inModes(m, "BCE");
    enL("Ed_GateSpannung_Min", bce && nd);
    enL("Ed_Gatespannung_max", bce && nd);
    enL("ED_Gatespannung_Verstellwert", bce && nd);

    // Mode-dependent panels and fields
    const bool gh = inModes(m, "GH");
    visL("Panel_BCE", bce);
    // Without "Use_Vce" only a stored G or H test gets here; it is laid out for its mode.
    visL("Panel_GH", gh);
    enL("Ed_Vcemax", m == 'H');
    enL("Ed_Vcemin", m == 'H');
    enL("ED_P_Vcekorr", m == 'H');
    const bool regelung = inModes(m, "BCEGH");
    visL("GroupBox_Regelung", regelung);
    enL("Ch_Autostart", inModes(m, "BCEH"));
    enL("CH_WartenaufTemp", inModes(m, "BCEH"));
    enL("Ed_Masterbauteil", inModes(m, "BC") && nd);
    enL("Ed_EpsilonDtVM", inModes(m, "BCEH") && nd);
    enL("ED_EpsilonPv", m == 'E' && nd);
    enL("Ed_DeltatVM_Soll", inModes(m, "EH") && nd);
    for (const char *l : { "Lab_EDMaster", "Lab_EDEpsDtvm", "Lab_EDEpsPV", "Lab_EdDtvmSoll" })
        enL(l, regelung);
    visL("groupbox_Profile", m == 'F');
    // The control panel and its height are set only for modes B, C, E, G and H; other modes leave
    // the defaults of TLayoutErgebnis.
    if (bce) {
        r.regelungPanel = QStringLiteral("Panel_BCE");
        r.regelungHoehe = 102;
    } else if (gh) {
        r.regelungPanel = QStringLiteral("Panel_GH");
        r.regelungHoehe = 102;
    }

    // The frequency field is only editable for choice index 2, the case in which
    // DatenaufzeichnungAnzeigen shows a frequency.
    enL("ED_Datenfrequenz", in.datenaufzeichnungIndex == 2);
    enL("Ed_Exp1", in.wurzelT);
    enL("Ed_Exp2", in.wurzelT);

    for (const char *z : { "ed_Zth_Frequenz", "ed_zth_lastdauer_Strang1", "ed_zth_lastdauer_Strang2",
             "ed_zth_lastdauer_Strang3", "ED_Zth_Einschwingdauer", "ed_ZTH_Laststrom", "ed_zth_kuehltemp_S1",
             "ed_zth_kuehltemp_S2", "ed_zth_kuehltemp_S3" })
        enL(z, in.zth);

    LimitFreigabeEntscheiden(in, r.aktiv);

    // Admin puts the master into the grids for modes A, E, G and H. The client does so only for
    // modes A, G and H and only when applyMaster is set, so mode E never does in the client.
    r.masterInGrids = in.admin ? inModes(m, "AEGH") : (in.applyMaster && inModes(m, "AGH"));
    for (int s = 1; s <= 3; ++s) {
        // A grid is editable only with devices and a positive load duration; 8 devices with
        // duration 0 leave it disabled.
        r.gridAktiv[s - 1] = da(s) && in.lastdauer[s - 1] > 0;
        en(s_("EDBT_S%1", s), r.gridAktiv[s - 1]);
    }
    r.vgSpalteEditierbar = m == 'D';
    r.teSpalteEditierbar = in.optionen.Use_Tempsens_Zuordnung;
    return r;
}

// ---------------------------------------------------------------------------------------------
// Limit rows

const QVector<TLimitZeile> &LimitZeilen()
{
    using R = TVersuchskopfDaten;
    // Each row names its controls and the matching record members. A null pointer marks a field
    // the row lacks, and the row order is the iteration order of both layout functions. The two
    // flow rows share their check boxes, and the device flow row has no record flags of its own.
    static const QVector<TLimitZeile> rows = {
        { "deltai", "\u0394I", "ed_deltaI_aktiv", "ED_warn_deltaI_aktiv", nullptr, "Ed_DeltaI_OT", nullptr,
            "ED_Warn_DeltaI_OT", nullptr, LimitArt::Prozent, &R::LIMIT_DELTA_I_AKTIV, &R::WARN_DELTA_I_AKTIV,
            nullptr, &R::DELTA_I_OT, nullptr, &R::WARN_DELTA_I_OT, nullptr, 0 },
        { "tc", "Tc", "ed_tc_aktiv", "Ed_warn_TC_Aktiv", nullptr, "Ed_Tc_OT", nullptr, "ED_Warn_tC_OT",
            nullptr, LimitArt::Temperatur, &R::LIMIT_TC_AKTIV, &R::WARN_TC_AKTIV, nullptr, &R::TC_OT, nullptr,
            &R::WARN_TC_OT, nullptr, 0 },
        { "igate", "I gate", "ed_igate_aktiv", "ED_warn_igate_aktiv", nullptr, "ED_IGate_OT", nullptr,
            "ED_Warn_Igate_OT", nullptr, LimitArt::Strom, &R::LIMIT_IGATE_AKTIV, &R::WARN_IGATE_AKTIV,
            nullptr, &R::IGATE_OT, nullptr, &R::WARN_IGATE_OT, nullptr, 0 },
        { "vgate", "V gate", "ed_vgate_aktiv", "Ed_warn_vgate_aktiv", "ED_VGate_UT", "ED_VGate_OT",
            "ED_Warn_Vgate_UT", "ED_Warn_Vgate_OT", nullptr, LimitArt::Spannung, &R::LIMIT_VGATE_AKTIV,
            &R::WARN_VGATE_AKTIV, &R::VGATE_UT, &R::VGATE_OT, &R::WARN_VGATE_UT, &R::WARN_VGATE_OT, nullptr,
            0 },
        { "gatetest", "Gatetest", "ed_gatetest_aktiv", "ED_warn_gatetest_aktiv", nullptr, nullptr, nullptr,
            nullptr, nullptr, LimitArt::Flags, &R::UEBERWACHUNG_GATETEST_AKTIV, &R::WARN_GATETEST_AKTIV,
            nullptr, nullptr, nullptr, nullptr, nullptr, 0 },
        { "vfanfang", "Vf Anf.", "ed_vfanfang_aktiv", "ED_warn_VFAnfang_aktiv", "ED_VFAnfang_UT",
            "ED_VFAnfang_OT", "ED_Warn_VfAnfang_UT", "ED_Warn_VfAnfang_OT", "ED_VFAnfang_Absproz",
            LimitArt::VfMv, &R::LIMIT_VF_ANF_AKTIV, &R::WARN_VF_ANF_AKTIV, &R::VF_ANF_UT, &R::VF_ANF_OT,
            &R::WARN_VF_ANF_UT, &R::WARN_VF_ANF_OT, &R::VF_ANF_ABS_PROZ, 0 },
        { "vfende", "Vf Ende", "ed_vfende_aktiv", "Ed_Warn_Vfende_aktiv", "ED_VFEnde_UT", "Ed_VfEnde_OT",
            "ED_Warn_VfEnde_UT", "ED_Warn_VfEnde_OT", "ED_VFEnde_AbsProz", LimitArt::VfMv,
            &R::LIMIT_VF_ENDE_AKTIV, &R::WARN_VF_ENDE_AKTIV, &R::VF_ENDE_UT, &R::VF_ENDE_OT,
            &R::WARN_VF_ENDE_UT, &R::WARN_VF_ENDE_OT, &R::VF_ENDE_ABS_PROZ, 0 },
        { "rth", "Rth* Anstieg", "ed_Rth_aktiv", "Ed_warn_Rth_Aktiv", nullptr, "ED_Rth_OT", nullptr,
            "ED_Warn_Rth_OT", "Ed_Rth_AbsProz", LimitArt::Rth, &R::LIMIT_RTH_AKTIV, &R::WARN_RTH_AKTIV,
            nullptr, &R::RTH_ANSTIEG_OT, nullptr, &R::WARN_RTH_ANSTIEG_OT, &R::RTH_ABS_PROZ, 0 },
        { "vgeth", "V geth", "ed_vgeth_aktiv", "ed_Warn_Vgeth_aktiv", "ed_VGeth_UT", "Ed_VGeth_OT",
            "ed_Warn_Vgeth_UT", "ed_Warn_Vgeth_OT", "ed_vgeth_absproz", LimitArt::VfMv, &R::LIMIT_VGETH_AKTIV,
            &R::WARN_VGETH_AKTIV, &R::VGETH_UT, &R::VGETH_OT, &R::WARN_VGETH_UT, &R::WARN_VGETH_OT,
            &R::VGETH_ABS_PROZ, 0 },
        { "deltatj", "\u0394tVm", "ed_deltatj_aktiv", "Ed_warn_deltatj_aktiv", "ed_deltatVM_UT",
            "Ed_DeltatVM_OT", "ed_warn_deltatVM_ut", "ED_Warn_DeltatVm_OT", "ed_deltatj_absProz",
            LimitArt::DeltaTemp, &R::LIMIT_DELTA_TVM_AKTIV, &R::WARN_DELTA_TVM_AKTIV, &R::DELTA_TVM_UT,
            &R::DELTA_TVM_OT, &R::WARN_DELTA_TVM_UT, &R::WARN_DELTA_TVM_OT, &R::DELTA_TVM_ABS_PROZ, 1 },
        { "deltatd", "\u0394tDiode", "ed_deltatd_aktiv", "ed_warn_deltaTD_aktiv", "ed_deltaTD_UT",
            "ed_deltaTD_OT", "ed_warn_deltatd_UT", "ed_Warn_deltaTd_OT", "ed_deltaTD_absProz",
            LimitArt::DeltaTemp, &R::LIMIT_DELTA_TD_AKTIV, &R::WARN_DELTA_TD_AKTIV, &R::DELTA_TD_UT,
            &R::DELTA_TD_OT, &R::WARN_DELTA_TD_UT, &R::WARN_DELTA_TD_OT, &R::DELTA_TD_ABSPROZ, 1 },
        { "durchfluss", "Durchfluss", "ed_durchfluss_aktiv", "Ed_warn_durchfluss_aktiv",
            "ED_DurchflussStrang_UT", "Ed_DurchflussStrang_OT", "ED_Warn_DurchflussStrang_UT",
            "ED_Warn_DurchflussStrang_OT", nullptr, LimitArt::Durchfluss, &R::LIMIT_DURCHFLUSS_AKTIV,
            &R::WARN_DURCHFLUSS_AKTIV, &R::DURCHFLUSS_UT_STRANG, &R::DURCHFLUSS_OT_STRANG,
            &R::WARN_DURCHFLUSS_UT_STRANG, &R::WARN_DURCHFLUSS_OT_STRANG, nullptr, 2 },
        { "durchflussbt", "", "ed_durchfluss_aktiv", "Ed_warn_durchfluss_aktiv", "Ed_DurchflussBauteil_UT",
            "Ed_DurchflussBauteil_OT", "ED_Warn_DurchflussBauteil_UT", "ED_Warn_DurchflussBauteil_OT",
            nullptr, LimitArt::Durchfluss, nullptr, nullptr, &R::DURCHFLUSS_UT_BAUTEIL,
            &R::DURCHFLUSS_OT_BAUTEIL, &R::WARN_DURCHFLUSS_UT_BAUTEIL, &R::WARN_DURCHFLUSS_OT_BAUTEIL,
            nullptr, 2 },
    };
    return rows;
}

TFeldFormat LimitFeldFormat(LimitArt art, bool prozent, bool oberesFeld, const TAbsBereich &abs)
{
    TFeldFormat f;
    // Percentage fields ignore the stored range: the upper field allows 101 to 999, the lower one
    // 0 to 99, both with one decimal.
    if (prozent) {
        f.format = QStringLiteral("0.0 %");
        f.nachkomma = 1;
        if (oberesFeld) {
            f.min = 101;
            f.max = 999;
            f.hinweis = QStringLiteral("> 100%");
        } else {
            f.min = 0;
            f.max = 99;
            f.hinweis = QStringLiteral("< 100%");
        }
        return f;
    }
    // Other kinds take their range from the stored absolute limits.
    f.min = abs.min;
    f.max = abs.max;
    switch (art) {
    case LimitArt::Rth:
        f.format = QStringLiteral("0.00 K/W");
        f.nachkomma = 2;
        f.hinweis = FeldZahl(abs.min, 2) + QStringLiteral(" - ") + FeldZahl(abs.max, 2) + QStringLiteral(" K/W");
        break;
    case LimitArt::DeltaTemp:
        f.format = QStringLiteral("0.0 °C");
        f.nachkomma = 0;
        f.hinweis = FeldZahl(abs.min, 1) + QStringLiteral(" - ") + FeldZahl(abs.max, 1) + QStringLiteral(" °C");
        break;
    default:
        f.format = QStringLiteral("0 mV");
        f.nachkomma = 0;
        // The hint shows the range rounded to whole millivolts, e.g. -50.4 and 300.6 give "-50 -
        // 301 mV".
        f.hinweis = QString::number(qRound64(abs.min)) + QStringLiteral(" - ")
            + QString::number(qRound64(abs.max)) + QStringLiteral(" mV");
        break;
    }
    return f;
}
