// Chart data of the data module: the value history of a test and its first and last cooling curves.
#include "korvlib_ini.h"
#include "korvlib_logging.h"
#include "korvlib_str.h"
#include "messdatenleser.h"
#include "operatorprompt.h"
#include "processenv.h"
#include "tdmvelka.h"
#include "warten.h"

#include <QCoreApplication>
#include <memory>
#include <unistd.h>

namespace {

constexpr int LogDb = 4; // program log category "DB"

// Returns a byte budget from the first usable source: a positive explicit value, then the positive
// setting Chartdaten_Speicher_MB (512 gives 536870912 bytes), then half of physical memory from
// sysconf, and 2 GiB only when sysconf reports no usable page count or size.
qint64 speicherBudget(qint64 gesetzt)
{
    if (gesetzt > 0)
        return gesetzt;
    const qint64 mb = ReadIniInteger(QStringLiteral("Programm"), QStringLiteral("Chartdaten_Speicher_MB"), 0);
    if (mb > 0)
        return mb * 1024 * 1024;
    const long seiten = sysconf(_SC_PHYS_PAGES);
    const long seite = sysconf(_SC_PAGE_SIZE);
    if (seiten > 0 && seite > 0)
        return qint64(seiten) * seite / 2;
    return qint64(2) * 1024 * 1024 * 1024;
}

} // namespace

// Feeds every measurement row of the test to a TChartVerdichter that fills cd. faktor is read and
// written: values below 2 start at 1, and the factor finally used is written back. Returns true
// only when at least one row was processed, so a failed open, a cancel or an empty test gives
// false. Without cancel or read error, the compressor, the test key and the last row position go
// to nachlauf for a later continuation.
bool TDMVelka::ChartdatenAufbereiten(
    TVersuchskopfDaten &rec, int &faktor, TChartDaten &cd, TChartNachlauf *nachlauf)
{
    // Cleared first, so a failed or cancelled run never leaves an earlier continuation behind.
    if (nachlauf)
        nachlauf->leeren();
    if (Terminating())
        return false;
    int f = faktor > 1 ? faktor : 1;
    Verdichtungsfaktor = f;
    QString suffix;
    ShowInfo(
        QStringLiteral("Messdaten aus DB laden\r(Versuch:") + rec.VERSUCHSNR + QStringLiteral(")"), true);

    auto verdichter = std::make_unique<TChartVerdichter>(rec, cd);
    verdichter->setSpeicherBudget(speicherBudget(ChartSpeicherBudget));
    verdichter->setErwarteteZeilen(rec.ANZAHLDATENSAETZE);
    verdichter->starten(f);
    TZeilenPosition position; // where a continuation reads on
    TMessdatenLeser leser(m_db);
    if (!leser.oeffnen(rec.AUFTRAGKEY)) {
        WriteProgramLog(LogDb, QStringLiteral("Chartdaten: ") + leser.fehler());
        ShowError(QStringLiteral("Messdaten können nicht gelesen werden:\r") + leser.fehler());
        verdichter->abschliessen(0);
        HideMsg();
        return false;
    }
    ShowInfo(QStringLiteral("Aufbereitung für Chartdarstellung\r(0)"), true);
    int n = 0;
    bool abgebrochen = false;
    TChartZeile z;
    while (leser.naechste(z)) {
        // The row position is tracked only when a continuation is requested.
        if (nachlauf)
            position.neu(z);
        // When the compressor rejects a row for lack of memory, the load starts over with ten
        // times the factor: compressor restarted, position and counter reset, reader reopened at
        // the first row. From 1 the factor goes 1, 10, 100 until the rows fit; if reopening fails
        // the loop ends with n at 0.
        if (!verdichter->zeileVerarbeiten(z)) {
            ShowError(QStringLiteral("Zu wenig Speicher. Verdichtungsfaktor wird erhöht"));
            if (SpeicherWarteMs > 0)
                WaitMs(SpeicherWarteMs);
            f *= 10;
            Verdichtungsfaktor = f;
            faktor = f;
            suffix = QStringLiteral("\rVerdichten auf ") + QString::number(f) + QStringLiteral(" gestellt");
            WriteProgramLog(LogDb, QStringLiteral("Chartdaten: Verdichtung auf %1 erhöht").arg(f));
            verdichter->starten(f);
            position.zuruecksetzen();
            n = 0;
            if (!leser.oeffnen(rec.AUFTRAGKEY))
                break;
            continue;
        }
        ++n;
        // Every 10000 rows the message shows the count plus any note of a raised factor, and
        // ChartFortschritt, when set, cancels the load by returning false.
        if (n % 10000 == 0) {
            ShowInfo(QStringLiteral("Aufbereitung für Chartdarstellung\r(") + QString::number(n)
                    + QStringLiteral(")") + suffix,
                true);
            if (ChartFortschritt && !ChartFortschritt(n)) {
                abgebrochen = true;
                break;
            }
        }
    }
    // The reader's error is taken before closing; it is reported even when rows were processed,
    // and it keeps the compressor from being handed to nachlauf.
    const QString lesefehler = leser.fehler();
    leser.schliessen();
    if (!lesefehler.isEmpty()) {
        WriteProgramLog(LogDb, QStringLiteral("Chartdaten: ") + lesefehler);
        ShowError(QStringLiteral("Messdaten können nicht gelesen werden:\r") + lesefehler);
    }
    if (abgebrochen) {
        WriteProgramLog(LogDb, QStringLiteral("Chartdaten: Laden nach %1 Zeilen abgebrochen").arg(n));
        // A cancel restarts the compressor with the current factor and zeroes n, so abschliessen
        // gets 0 and the method returns false.
        verdichter->starten(f);
        n = 0;
    }
    try {
        std::unique_ptr<char[]> probe(new char[100]);
    } catch (const std::bad_alloc &) {
        ShowError(QStringLiteral("zu wenig Speicher"));
    }
    verdichter->abschliessen(n);
    faktor = f;
    if (nachlauf && !abgebrochen && lesefehler.isEmpty())
        nachlauf->setzen(std::move(verdichter), rec.AUFTRAGKEY, position);
    HideMsg();
    return n > 0;
}

// ---------------------------------------------------------------------------------------------
// Cooling curves

bool TDMVelka::AbkuehlkurveLesen(const FbQuery &q, TAbkuehlkurve &a, QString *fehler)
{
    // Fills one cooling-curve record from the current row of q; returns false, with *fehler set
    // when given, at the first value text TextToNumber rejects.
    auto zahl = [&](const char *s) { return q.value(QLatin1String(s)).toDouble(); };
    auto ganz = [&](const char *s) { return q.value(QLatin1String(s)).toInt(); };
    a.ZEITPUNKT = q.value(QStringLiteral("ZEITPUNKT")).toDateTime();
    a.BAUTEILNR = ganz("BAUTEILNR");
    a.ZYKLUSNR = ganz("ZYKLUSNR");
    // A negative count is read as 0, which leaves both value arrays empty.
    a.ANZAHLWERTE = qMax(0, ganz("ANZAHLWERTE"));
    a.STROM = zahl("STROM");
    a.DIFF_TJ = zahl("DIFF_TJ");
    a.MAX_FEHLER = zahl("MAX_FEHLER");
    a.MAX_FEHLER_TEMP = zahl("MAX_FEHLER_TEMP");
    a.PV = zahl("PV");
    a.P1_MUES = zahl("P1_MUES");
    a.P2_MUES = zahl("P2_MUES");
    // The flags are true only for the exact value 1; any other number gives false.
    a.WURZEL_T = ganz("WURZEL_T") == 1;
    a.TD = ganz("TD") == 1;
    a.ZTH = ganz("ZTH") == 1;
    const QChar trenner = ListSeparator();
    // Each value must end with the separator: with ';' as separator and 3 values, the text "4;5;6"
    // gives 4, 5 and 0, because the last value lacks its separator. Missing values stay 0, and
    // values beyond ANZAHLWERTE are ignored.
    auto werte = [&](const char *spalte, TChartValues &ziel) {
        QString text = q.value(QLatin1String(spalte)).toString();
        ziel = TChartValues(a.ANZAHLWERTE, 0.0);
        for (int i = 0; i < a.ANZAHLWERTE; ++i) {
            const int p = text.indexOf(trenner);
            if (p < 0)
                break;
            const std::optional<double> v = TextToNumber(text.left(p));
            if (!v) {
                if (fehler)
                    *fehler = QStringLiteral("'%1' ist kein gültiger Wert (%2)")
                                  .arg(text.left(p), QLatin1String(spalte));
                return false;
            }
            ziel[i] = *v;
            text.remove(0, p + 1);
        }
        return true;
    };
    // WERTE_TEMP is parsed only after WERTE_MV succeeded.
    return werte("WERTE_MV", a.WERTE_MV) && werte("WERTE_TEMP", a.WERTE_TEMP);
}

// Per active device, loads the first and last measured cooling curve and the extrapolated curve of
// the same cycle, widening ext and maxAnzahl with every row read, so the caller sets their start
// values. Returns true when terminating without loading, and false after the first query or parse
// error, which also stops every further query.
bool TDMVelka::AbkuehlkurvenLaden(qint32 auftragKey, bool tD, int zth, TAKKurven &ersteGemessen,
    TAKKurven &ersteExtrapoliert, TAKKurven &letzteGemessen, TAKKurven &letzteExtrapoliert, int &maxAnzahl,
    TAkkExtreme &ext)
{
    if (Terminating())
        return true;
    // The extrapolated branch below pairs only with a first curve whose BAUTEILNR equals the
    // device, so these entries start unfilled.
    for (int nr : AktiveBauteile()) {
        ersteGemessen[nr].BAUTEILNR = 0;
        ersteExtrapoliert[nr].BAUTEILNR = 0;
    }
    // The values are bound; the statement text stays the same for every device.
    const QString sqlErste = QStringLiteral(
        "select first 10 * from AKKURVEN where AUFTRAGKEY = ? and TD = ? and ZTH = ? and BAUTEILNR = ? "
        "order by ZYKLUSNR, WURZEL_T");
    const QString sqlLetzte = QStringLiteral(
        "select first 10 * from AKKURVEN where AUFTRAGKEY = ? and TD = ? and ZTH = ? and BAUTEILNR = ? "
        "order by ZYKLUSNR_INV, WURZEL_T");
    FbQuery erste(m_db, sqlErste), letzte(m_db, sqlLetzte);
    bool ok = true;
    for (int nr : AktiveBauteile()) {
        for (int pass = 0; pass < 2 && ok; ++pass) {
            // Pass 0 uses the first-cycle query and arrays, pass 1 the last-cycle ones; each query
            // returns at most 10 rows.
            FbQuery &q = pass == 0 ? erste : letzte;
            TAKKurven &gem = pass == 0 ? ersteGemessen : letzteGemessen;
            TAKKurven &ex = pass == 0 ? ersteExtrapoliert : letzteExtrapoliert;
            ShowInfo(QStringLiteral("Abk ") + QString::number(nr)
                    + (pass == 0 ? QStringLiteral(" First ") : QStringLiteral(" Last ")),
                true);
            if (!q.exec({ auftragKey, tD ? 1 : 0, zth, nr })) {
                WriteProgramLog(LogDb, QStringLiteral("Abkühlkurven: ") + q.lastError());
                ok = false;
                break;
            }
            while (q.next()) {
                TAbkuehlkurve a;
                QString fehler;
                if (!AbkuehlkurveLesen(q, a, &fehler)) {
                    q.close();
                    ShowError(QStringLiteral("Abkühlkurve von Prüfling ") + BauteilText(nr)
                        + QStringLiteral(": ") + fehler);
                    ok = false;
                    break;
                }
                a.AUFTRAGKEY = auftragKey;
                a.BAUTEILNR = nr;
                for (int i = 0; i < a.ANZAHLWERTE; ++i) {
                    ext.uMin = qMin(ext.uMin, a.WERTE_MV[i]);
                    ext.uMax = qMax(ext.uMax, a.WERTE_MV[i]);
                    ext.tMin = qMin(ext.tMin, a.WERTE_TEMP[i]);
                    ext.tMax = qMax(ext.tMax, a.WERTE_TEMP[i]);
                }
                maxAnzahl = qMax(maxAnzahl, a.ANZAHLWERTE);
                // A measured row (flag not 1) is stored and overwrites any earlier one. An
                // extrapolated row is taken only when the stored measured curve has the same
                // device and cycle, and it ends the pass for this device.
                if (!a.WURZEL_T) {
                    gem[nr] = a;
                } else if (gem[nr].BAUTEILNR == nr && gem[nr].ZYKLUSNR == a.ZYKLUSNR) {
                    ex[nr] = a;
                    q.close();
                    break;
                }
            }
        }
    }
    HideMsg();
    return ok;
}
