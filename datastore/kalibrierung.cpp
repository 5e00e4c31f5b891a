/*
 * Loads, saves and evaluates an experiment's calibration curves and its temperature/current
 * profile, kept as Windows-1252 text files with CRLF line ends in the experiment's directory under
 * Env().dataDir. All text goes through TextdateiLesen and TextdateiSchreiben. Calibration files
 * start with a "[Methode]" key=value header, read by the small IniZeilen reader. Their
 * ';'-separated data lines become the KALI_TVM/KALI_TD curves and the PROFIL_* arrays of a
 * TVersuchskopfDaten. CHIP_TEMP picks the series that apply: 0 tVm, 1 tD, 2 both. The import
 * functions run the caller's dialog callbacks, load the chosen file into the record and write it
 * back under the experiment's own path.
 */
#include "kalibrierung.h"

#include "fbdatabase.h"
#include "korvlib_fil.h"
#include "korvlib_ini.h"
#include "korvlib_logging.h"
#include "korvlib_str.h"
#include "operatorprompt.h"
#include "processenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace {

constexpr int LogApp = 7;

// Minimal reader of "[Section]" / "key=value" lines; names compare ignoring case.
class IniZeilen
{
public:
    // Each key is stored as the upper-case section, a line break and the upper-case key. Lines
    // before any "[...]" line fall into the empty section, and lines with no "=" or with "=" first
    // are skipped.
    explicit IniZeilen(const QStringList &zeilen)
    {
        QString sektion;
        for (const QString &roh : zeilen) {
            const QString z = roh.trimmed();
            if (z.startsWith(QLatin1Char('[')) && z.endsWith(QLatin1Char(']'))) {
                sektion = z.mid(1, z.size() - 2).trimmed().toUpper();
                continue;
            }
            const int gleich = z.indexOf(QLatin1Char('='));
            if (gleich <= 0)
                continue;
            const QString key = sektion + QLatin1Char('\n') + z.left(gleich).trimmed().toUpper();
            // The first occurrence of a key wins; later duplicates are ignored.
            if (!m_werte.contains(key))
                m_werte.insert(key, z.mid(gleich + 1).trimmed());
        }
    }
    bool hat(const QString &sektion, const QString &key) const
    {
        return m_werte.contains(schluessel(sektion, key));
    }
    // A missing key, or a value toInt cannot read, gives def; "12.5", for example, yields def.
    int ganz(const QString &sektion, const QString &key, int def) const
    {
        const auto it = m_werte.constFind(schluessel(sektion, key));
        if (it == m_werte.constEnd())
            return def;
        bool ok = false;
        const int v = it->toInt(&ok);
        return ok ? v : def;
    }
    // Parses with TextToNumber; a missing key or unreadable text gives def.
    double zahl(const QString &sektion, const QString &key, double def) const
    {
        const auto it = m_werte.constFind(schluessel(sektion, key));
        if (it == m_werte.constEnd())
            return def;
        const auto v = TextToNumber(*it);
        return v ? *v : def;
    }

private:
    static QString schluessel(const QString &s, const QString &k)
    {
        return s.toUpper() + QLatin1Char('\n') + k.toUpper();
    }
    QHash<QString, QString> m_werte;
};

// Field index1 of a ';'-separated line, counted as FieldOf counts it.
QString Feld(const QString &zeile, int index1)
{
    return FieldOf(QLatin1Char(';'), index1, zeile);
}

// CHIP_TEMP 0 and 2 use the tVm series, 1 and 2 the tD series; any other value uses neither.
bool ChipTempMitTvm(int chipTemp)
{
    return chipTemp == 0 || chipTemp == 2;
}
bool ChipTempMitTd(int chipTemp)
{
    return chipTemp == 1 || chipTemp == 2;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Text files

bool TextdateiLesen(const QString &pfad, QStringList &zeilen)
{
    // The list is cleared first, so a file that cannot be opened leaves it empty.
    zeilen.clear();
    QFile f(pfad);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // Bytes are decoded as Windows-1252; an empty file gives true with no lines.
    const QString text = FbFromWin1252(f.readAll());
    if (text.isEmpty())
        return true;
    static const QRegularExpression umbruch(QStringLiteral("\r\n|\r|\n"));
    // CRLF, CR and LF each end a line: "a\r\nb\r\n" splits into "a", "b", "" and the trailing ""
    // is dropped, while "a\r\n\r\n" keeps one empty line.
    zeilen = text.split(umbruch);
    // A break after the last line does not open another line.
    if (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        zeilen.removeLast();
    return true;
}

bool TextdateiSchreiben(const QString &pfad, const QStringList &zeilen)
{
    // Every line, the last included, gets CRLF, and characters Windows-1252 cannot hold become
    // "?". The whole content goes to WriteFileAtomic in one call.
    QByteArray daten;
    for (const QString &z : zeilen) {
        daten += FbToWin1252(z);
        daten += "\r\n";
    }
    return WriteFileAtomic(pfad, daten);
}

double DateiZahl(const QString &feld)
{
    // Unreadable or empty text counts as 0.0, so a broken field becomes a zero value, not a
    // skipped line.
    const auto v = TextToNumber(feld.trimmed());
    return v ? *v : 0.0;
}

// ---------------------------------------------------------------------------------------------
// Paths

QString Versuchsverzeichnis(const QString &versuchsnr)
{
    return Env().dataDir + QLatin1Char('/') + IdentText(versuchsnr);
}

// For versuchsnr N this gives <dataDir>/N/N_Eichdaten_tD.csv for tD and
// <dataDir>/N/N_Eichdaten.csv otherwise, with N passed through IdentText.
QString KalibrierdateiPfad(const QString &versuchsnr, bool tD)
{
    const QString n = IdentText(versuchsnr);
    return Versuchsverzeichnis(versuchsnr) + QLatin1Char('/') + n
        + (tD ? QStringLiteral("_Eichdaten_tD.csv") : QStringLiteral("_Eichdaten.csv"));
}

QString ProfildateiPfad(const QString &versuchsnr)
{
    return Versuchsverzeichnis(versuchsnr) + QLatin1Char('/') + IdentText(versuchsnr)
        + QStringLiteral("_Profil.csv");
}

// QDir::mkpath also returns true when the directory exists already.
bool VersuchsverzeichnisAnlegen(const QString &versuchsnr)
{
    return QDir().mkpath(Versuchsverzeichnis(versuchsnr));
}

// ---------------------------------------------------------------------------------------------
// Calibration files

QStringList KalibrierKopfzeilen(const TKaliParameter &par)
{
    // The header ends with "[Daten]"; KalibrierdatenLesen drops every line up to the first one
    // containing it.
    return {
        QStringLiteral("[Methode]"),
        QStringLiteral("ErfassungKali=") + QString::number(par.ErfassungKali),
        QStringLiteral("ZyklusKali=") + QString::number(par.ZyklusKali),
        QStringLiteral("Tempvorhalt=") + QString::number(par.Tempvorhalt),
        QStringLiteral("EKStart=") + QString::number(par.EKStart),
        QStringLiteral("EKStep=") + QString::number(par.EKStep),
        QStringLiteral("EKEnde=") + QString::number(par.EKEnde),
        QStringLiteral("Ansteigend=") + (par.Ansteigend ? QStringLiteral("1") : QStringLiteral("0")),
        QStringLiteral("Tau=") + QString::number(par.Tau),
        QStringLiteral("Bandunten=") + QString::number(par.Bandunten),
        QStringLiteral("Bandoben=") + QString::number(par.Bandoben),
        QStringLiteral("Spannungstoleranz=") + FixText(1, par.Spannungstoleranz),
        QStringLiteral("[Daten]"),
    };
}

bool KalibrierdatenLesen(const QString &pfad, QStringList &zeilen, TKaliParameter &par)
{
    // Gueltig turns true only when the parameter block was found; callers check it before using
    // par.
    par.Gueltig = false;
    zeilen.clear();
    if (!QFileInfo::exists(pfad) || !TextdateiLesen(pfad, zeilen))
        return false;
    const IniZeilen ini(zeilen);
    // Parameters are read only when section KaliParam holds a key Methode; the values themselves
    // come from section Methode.
    if (!ini.hat(QStringLiteral("KaliParam"), QStringLiteral("Methode")))
        return true; // whole file in the list, parameters unchanged
    const QString m = QStringLiteral("Methode");
    // Missing or unreadable keys fall back to the defaults of a fresh TKaliParameter. Ansteigend
    // is the exception: it is true only for exactly 1.
    const TKaliParameter v;
    par.ErfassungKali = ini.ganz(m, QStringLiteral("ErfassungKali"), v.ErfassungKali);
    par.ZyklusKali = ini.ganz(m, QStringLiteral("ZyklusKali"), v.ZyklusKali);
    par.Tempvorhalt = ini.ganz(m, QStringLiteral("Tempvorhalt"), v.Tempvorhalt);
    par.Ansteigend = ini.ganz(m, QStringLiteral("Ansteigend"), 0) == 1;
    par.EKStart = ini.ganz(m, QStringLiteral("EKStart"), v.EKStart);
    par.EKStep = ini.ganz(m, QStringLiteral("EKStep"), v.EKStep);
    par.EKEnde = ini.ganz(m, QStringLiteral("EKEnde"), v.EKEnde);
    par.Tau = ini.ganz(m, QStringLiteral("Tau"), v.Tau);
    par.Bandunten = ini.ganz(m, QStringLiteral("Bandunten"), v.Bandunten);
    par.Bandoben = ini.ganz(m, QStringLiteral("Bandoben"), v.Bandoben);
    par.Spannungstoleranz = ini.zahl(m, QStringLiteral("Spannungstoleranz"), v.Spannungstoleranz);
    par.Gueltig = true;
    // Only the data lines stay in the list.
    int daten = -1;
    for (int i = 0; i < zeilen.size(); ++i)
        if (zeilen.at(i).contains(QLatin1String("[Daten]"))) {
            daten = i;
            break;
        }
    // Without a "[Daten]" line every line, header included, stays in the list.
    if (daten >= 0)
        zeilen.erase(zeilen.begin(), zeilen.begin() + daten + 1);
    return true;
}

bool KalibrierdatenSchreiben(
    const QString &versuchsnr, const QStringList &zeilen, const TKaliParameter &par, bool tD)
{
    // A blank experiment number writes nothing and shows no message.
    if (versuchsnr.trimmed().isEmpty())
        return false;
    const QString pfad = KalibrierdateiPfad(versuchsnr, tD);
    WriteProgramLog(LogApp, QStringLiteral("SAVE KALI ") + pfad);
    // The directory is not created here; the loading functions create it before reading.
    if (!TextdateiSchreiben(pfad, KalibrierKopfzeilen(par) + zeilen)) {
        WriteProgramLog(LogApp, QStringLiteral("Kalibrierdatei nicht geschrieben: ") + pfad);
        ShowError(QStringLiteral("Kalibrierdatei kann nicht geschrieben werden:\r") + QDir::toNativeSeparators(pfad));
        return false;
    }
    return true;
}

bool ProfilLesen(const QString &pfad, QStringList &zeilen)
{
    zeilen.clear();
    if (!QFileInfo::exists(pfad) || !TextdateiLesen(pfad, zeilen))
        return false;
    // A profile needs at least two lines; fewer leave the list empty and give false.
    if (zeilen.size() < 2) {
        zeilen.clear();
        return false;
    }
    return true;
}

bool ProfilSchreiben(const QString &versuchsnr, const QStringList &zeilen)
{
    if (versuchsnr.trimmed().isEmpty())
        return false;
    const QString pfad = ProfildateiPfad(versuchsnr);
    if (!TextdateiSchreiben(pfad, zeilen)) {
        WriteProgramLog(LogApp, QStringLiteral("Profildatei nicht geschrieben: ") + pfad);
        ShowError(QStringLiteral("Profildatei kann nicht geschrieben werden:\r") + QDir::toNativeSeparators(pfad));
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Curves

bool KurvenpunktEinfuegen(TKalibrierkurve &kurve, double temperatur, double spannung)
{
    // A full curve stays unchanged, and false lets the caller count the dropped point.
    if (kurve.Anzahl >= MaxKaliPunkte)
        return false;
    // Points occupy indices 1..Anzahl and index 0 stays unused. Example: with voltages 0.5 and 0.7
    // and a new 0.6, Anzahl becomes 3, 0.7 moves from index 2 to 3 and 0.6 lands at 2.
    int i = ++kurve.Anzahl;
    // Move larger voltages up; the new point goes behind equal ones.
    while (i > 1 && kurve.Spannung[i - 1] > spannung) {
        kurve.Spannung[i] = kurve.Spannung[i - 1];
        kurve.Temperatur[i] = kurve.Temperatur[i - 1];
        --i;
    }
    kurve.Spannung[i] = spannung;
    kurve.Temperatur[i] = temperatur;
    return true;
}

void KurvenAufbauen(TVersuchskopfDaten &rec, bool tD, const QStringList &zeilen)
{
    // Only the curves of active components are reset; the others keep their points.
    auto &kurven = tD ? rec.KALI_TD : rec.KALI_TVM;
    const QVector<int> &aktive = AktiveBauteile();
    for (int n : aktive)
        kurven[n].Anzahl = 0;
    TBauteilArray<int> verworfen {};
    for (const QString &zeile : zeilen) {
        // Field 1 is the component number, 2 the temperature and 3 the voltage. Lines whose number
        // is outside 1..MaxBauteilNr or belongs to an inactive component are skipped without being
        // counted.
        const long long nr = LeadingInt(Feld(zeile, 1));
        if (nr < 1 || nr > MaxBauteilNr || !aktive.contains(int(nr)))
            continue;
        if (!KurvenpunktEinfuegen(kurven[nr], DateiZahl(Feld(zeile, 2)), DateiZahl(Feld(zeile, 3))))
            ++verworfen[nr];
    }
    for (int n : aktive)
        if (verworfen[n] > 0)
            WriteProgramLog(LogApp,
                QStringLiteral("Kalibrierkurve %1 %2: mehr als %3 Punkte, %4 Zeilen ignoriert")
                    .arg(tD ? QStringLiteral("tD") : QStringLiteral("tVm"), BauteilText(n))
                    .arg(MaxKaliPunkte)
                    .arg(verworfen[n]));
}

bool KalibrierungVollstaendig(const TVersuchskopfDaten &rec)
{
    // Without this option only the tVm curve counts, whatever CHIP_TEMP says.
    const bool mitDiode = ProgrammOptionen().Use_TempVmandDiode;
    // Components not currently occupied are skipped; with none occupied the result is true.
    for (int n : AktiveBauteile()) {
        if (!rec.BELEGUNG_AKTUELL[n])
            continue;
        bool ok;
        if (mitDiode && rec.CHIP_TEMP == 1)
            ok = rec.KALI_TD[n].Anzahl >= 2;
        else if (mitDiode && rec.CHIP_TEMP == 2)
            ok = rec.KALI_TD[n].Anzahl >= 2 && rec.KALI_TVM[n].Anzahl >= 2;
        else
            ok = rec.KALI_TVM[n].Anzahl >= 2;
        if (!ok)
            return false;
    }
    return true;
}

double KurveAuswerten(const TKalibrierkurve &k, double x)
{
    // The count is clamped to MaxKaliPunkte before any index is read.
    const int anzahl = std::min(k.Anzahl, MaxKaliPunkte);
    if (anzahl < 2)
        return 0.0;
    // i stops at the first point whose voltage is at least x, or at the last point. An x below the
    // first or above the last voltage is extrapolated from the outer segment.
    int i = 2;
    while (i < anzahl && x > k.Spannung[i])
        ++i;
    const double du = k.Spannung[i] - k.Spannung[i - 1];
    // Two neighbouring points with equal voltage give 0.0 instead of a division by zero.
    if (du == 0.0)
        return 0.0;
    // Example with points (0.5 V, 100), (0.6 V, 50), (0.7 V, 0) and x=0.65: i=3, du=0.1, result
    // 50+0.05*(-50)/0.1=25.
    return k.Temperatur[i - 1] + (x - k.Spannung[i - 1]) * (k.Temperatur[i] - k.Temperatur[i - 1]) / du;
}

double KalibrierkurveAuswerten(const TVersuchskopfDaten &rec, int bauteilNr, bool tD, double spannung)
{
    // Returns 0.0 whenever any occupied component's calibration is incomplete, not only the
    // requested one's.
    if (bauteilNr < 1 || bauteilNr > MaxBauteilNr || !KalibrierungVollstaendig(rec))
        return 0.0;
    return KurveAuswerten(tD ? rec.KALI_TD[bauteilNr] : rec.KALI_TVM[bauteilNr], spannung);
}

bool KalibrierserieSichtbar(int chipTemp, bool tD)
{
    return tD ? ChipTempMitTd(chipTemp) : ChipTempMitTvm(chipTemp);
}

// ---------------------------------------------------------------------------------------------
// Profile

void ProfilAufbauen(TVersuchskopfDaten &rec, const QStringList &zeilen)
{
    // Field 1 is the time, 2 the temperature and 3 the current; points sit at indices
    // 1..PROFIL_ANZAHL.
    rec.PROFIL_ANZAHL = 0;
    int verworfen = 0;
    for (const QString &zeile : zeilen) {
        if (rec.PROFIL_ANZAHL >= MaxProfilPunkte) {
            ++verworfen;
            continue;
        }
        const int i = ++rec.PROFIL_ANZAHL;
        const long long zeit = LeadingInt(Feld(zeile, 1));
        // A time outside the qint32 range becomes 0, not a truncated value.
        rec.PROFIL_ZEIT[i]
            = (zeit < std::numeric_limits<qint32>::min() || zeit > std::numeric_limits<qint32>::max())
            ? 0
            : qint32(zeit);
        rec.PROFIL_T[i] = DateiZahl(Feld(zeile, 2));
        rec.PROFIL_I[i] = DateiZahl(Feld(zeile, 3));
    }
    if (verworfen > 0)
        WriteProgramLog(LogApp,
            QStringLiteral("Profil: mehr als %1 Punkte, %2 Zeilen ignoriert")
                .arg(MaxProfilPunkte)
                .arg(verworfen));
    // A single point does not count as an existing profile.
    rec.PROFIL_VORHANDEN = rec.PROFIL_ANZAHL > 1;
}

// ---------------------------------------------------------------------------------------------
// Loading and import

bool KalibrierdatenLaden(TVersuchskopfDaten &rec, TKalibrierdaten &daten, bool tD, const QString &pfad)
{
    const QString datei = pfad.isEmpty() ? KalibrierdateiPfad(rec.VERSUCHSNR, tD) : pfad;
    // The directory is created before reading, and the result of that call is ignored.
    VersuchsverzeichnisAnlegen(rec.VERSUCHSNR);
    QStringList &zeilen = tD ? daten.ZeilenTd : daten.ZeilenTvm;
    const bool ok = KalibrierdatenLesen(datei, zeilen, daten.Parameter);
    // Curves are rebuilt even when reading failed; the list is then empty, so active components
    // end up with no points.
    KurvenAufbauen(rec, tD, zeilen);
    return ok;
}

bool ProfilLaden(TVersuchskopfDaten &rec, TKalibrierdaten &daten, const QString &pfad)
{
    const QString datei = pfad.isEmpty() ? ProfildateiPfad(rec.VERSUCHSNR) : pfad;
    VersuchsverzeichnisAnlegen(rec.VERSUCHSNR);
    // ProfilAufbauen overwrites this value, so the returned result follows the point count.
    rec.PROFIL_VORHANDEN = ProfilLesen(datei, daten.ProfilZeilen);
    ProfilAufbauen(rec, daten.ProfilZeilen);
    return rec.PROFIL_VORHANDEN;
}

void VersuchsdateienLaden(TVersuchskopfDaten &rec, TKalibrierdaten &daten)
{
    // CHIP_TEMP 2 loads both series; the profile is loaded in every case.
    if (ChipTempMitTvm(rec.CHIP_TEMP))
        KalibrierdatenLaden(rec, daten, false);
    if (ChipTempMitTd(rec.CHIP_TEMP))
        KalibrierdatenLaden(rec, daten, true);
    ProfilLaden(rec, daten);
}

namespace {

QString Importverzeichnis()
{
    // Stored under Path/ImportPath in the program ini, with <appDir>/Import as the default.
    return ReadIniString(
        QStringLiteral("Path"), QStringLiteral("ImportPath"), Env().appDir + QStringLiteral("/Import"));
}

// Asks for a file; on OK stores its directory as the new import directory.
QString ImportdateiWaehlen(const TImportDialoge &dlg, const QString &titel)
{
    // A missing callback or a cancelled dialog gives an empty name, which callers treat as no
    // import.
    if (!dlg.dateiWaehlen)
        return QString();
    const QString datei = dlg.dateiWaehlen(titel, Importverzeichnis());
    if (datei.isEmpty())
        return QString();
    WriteIniString(QStringLiteral("Path"), QStringLiteral("ImportPath"), QFileInfo(datei).absolutePath());
    return datei;
}

bool EinenKalibriersatzImportieren(
    TVersuchskopfDaten &rec, TKalibrierdaten &daten, const TImportDialoge &dlg, bool tD)
{
    const QString datei = ImportdateiWaehlen(dlg,
        tD ? QStringLiteral("Eichdaten für tDiode importieren")
           : QStringLiteral("Eichdaten für tVm importieren"));
    if (datei.isEmpty())
        return false;
    KalibrierdatenLaden(rec, daten, tD, datei);
    // The file's parameters are handed on only when its header block was read.
    if (daten.Parameter.Gueltig && dlg.parameterUebernehmen)
        dlg.parameterUebernehmen(daten.Parameter);
    // The imported lines are written to the experiment's own calibration path. A failed write is
    // reported there but does not change the result.
    KalibrierdatenSchreiben(rec.VERSUCHSNR, tD ? daten.ZeilenTd : daten.ZeilenTvm, daten.Parameter, tD);
    return true;
}

} // namespace

bool KalibrierdatenImportieren(TVersuchskopfDaten &rec, TKalibrierdaten &daten, const TImportDialoge &dlg)
{
    // AUFTRAGKEY 0 means no experiment is loaded.
    if (rec.AUFTRAGKEY == 0) {
        if (dlg.hinweis)
            dlg.hinweis(QStringLiteral("Zuerst einen Versuch laden"));
        return false;
    }
    // Without a warning callback the import proceeds without asking.
    if (KalibrierungVollstaendig(rec) && dlg.warnungFortfahren
        && !dlg.warnungFortfahren(QStringLiteral("Eichdaten existieren bereits,\rtrotzdem importieren?")))
        return false;
    bool importiert = false;
    if (ChipTempMitTd(rec.CHIP_TEMP))
        importiert = EinenKalibriersatzImportieren(rec, daten, dlg, true);
    // The call stands before "|| importiert", so the tVm import still runs after a successful tD
    // import; with CHIP_TEMP 2 both file dialogs appear.
    if (ChipTempMitTvm(rec.CHIP_TEMP))
        importiert = EinenKalibriersatzImportieren(rec, daten, dlg, false) || importiert;
    return importiert;
}

bool ProfilImportieren(TVersuchskopfDaten &rec, TKalibrierdaten &daten, const TImportDialoge &dlg)
{
    if (rec.AUFTRAGKEY == 0) {
        if (dlg.hinweis)
            dlg.hinweis(QStringLiteral("Zuerst einen Versuch laden"));
        return false;
    }
    // The question comes before the file dialog.
    if (rec.PROFIL_VORHANDEN && dlg.warnungFortfahren
        && !dlg.warnungFortfahren(QStringLiteral("Profildaten existieren bereits,\rtrotzdem importieren?")))
        return false;
    const QString datei = ImportdateiWaehlen(dlg, QStringLiteral("T/I-Profil importieren"));
    if (datei.isEmpty())
        return false;
    ProfilLaden(rec, daten, datei);
    // ProfilLaden's result does not decide anything here. The lines it left in daten.ProfilZeilen
    // are written, which is an empty list when the file held fewer than two lines.
    ProfilSchreiben(rec.VERSUCHSNR, daten.ProfilZeilen);
    return true;
}
