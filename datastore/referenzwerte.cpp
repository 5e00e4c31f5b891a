/*
 * Fills the reference values of a test record from its measurement rows and builds the per-device
 * statistics text of a test. ReferenzwerteLaden runs one parameterised query per active device and
 * copies the columns of the row it returns. ReferenzwerteErmitteln walks every row of the test in
 * cycle order once and fills only values that are still unset. StatistikErstellen appends lines to
 * the caller's list from several grouped queries. The first two share the helper that turns a null
 * column into 0.0, show a progress message that they hide before returning, and let pending events
 * run while they read.
 */
#include "referenzwerte.h"

#include "fbdatabase.h"
#include "korvlib_logging.h"
#include "korvlib_str.h"
#include "operatorprompt.h"
#include "processenv.h"

#include <QCoreApplication>

namespace {

// Value passed as the first argument of WriteProgramLog for every database error logged in this
// file.
constexpr int LogDb = 4;

// Reads column i as a double. A NULL column gives 0.0, so a stored null and a stored zero end up
// alike in the reference arrays.
double Wert(const FbQuery &q, int i)
{
    return q.isNull(i) ? 0.0 : q.value(i).toDouble();
}

} // namespace

bool ReferenzwerteLaden(FbDatabase &db, TVersuchskopfDaten &rec)
{
    ShowInfo(QStringLiteral("Referenzwerte laden\r(Versuch:") + rec.VERSUCHSNR + QLatin1Char(')'), true);
    // Prepared once and executed again for each device with the job key and the device number;
    // "first 1" limits each execution to a single event-4 row.
    FbQuery q(db,
        QStringLiteral("select first 1 zyklusnr, vf_anfang, vf_ende, Rth_A, Rth_B, Rth_C, Rth_D, pv, vgeth, "
                       "delta_tvm, delta_tvD, bauteilnr from messdaten\n"
                       "where (auftragkey=?) and (Ereignis=4) and (bauteilnr=?)"));
    bool ok = true;
    // Devices not in AktiveBauteile are not queried and keep whatever values rec already holds.
    for (int n : AktiveBauteile()) {
        // The first failing execution logs the error, shows a message and ends the loop. Devices
        // read before it keep their new values, later devices stay unchanged, and the function
        // returns false.
        if (!q.exec({ rec.AUFTRAGKEY, n })) {
            WriteProgramLog(LogDb, QStringLiteral("Referenzwerte: ") + q.lastError());
            ShowError(QStringLiteral("Fehler beim Laden der Referenzwerte"));
            ok = false;
            break;
        }
        // Acts only when a row came back. Columns 1 to 10 map, in select order, to the ten REF_
        // arrays at index n.
        if (q.next()) {
            rec.REF_VF_ANFANG[n] = Wert(q, 1);
            rec.REF_VF_ENDE[n] = Wert(q, 2);
            rec.REF_RTH_A[n] = Wert(q, 3);
            rec.REF_RTH_B[n] = Wert(q, 4);
            rec.REF_RTH_C[n] = Wert(q, 5);
            rec.REF_RTH_D[n] = Wert(q, 6);
            rec.REF_PV[n] = Wert(q, 7);
            rec.REF_VGETH[n] = Wert(q, 8);
            rec.REF_DELTA_TVM[n] = Wert(q, 9);
            rec.REF_DELTA_TVD[n] = Wert(q, 10);
        }
        // Closed before the same statement runs again for the next device.
        q.close();
        // Lets the UI process events between devices; the message shown at the start stays up
        // until HideMsg.
        QCoreApplication::processEvents();
    }
    HideMsg();
    return ok;
}

bool ReferenzwerteErmitteln(FbDatabase &db, TVersuchskopfDaten &rec)
{
    // While the program is terminating, returns false without touching rec or showing anything.
    if (Terminating())
        return false;
    ShowInfo(QStringLiteral("Referenzwerte aus DB ermitteln\r(Versuch:") + rec.VERSUCHSNR + QLatin1Char(')'),
        true);
    // The rows of the test in the order of the measurement table view.
    FbQuery q(db,
        QStringLiteral("select BAUTEILNR, EREIGNIS, VF_ANFANG, VF_ENDE, RTH_A, RTH_B, RTH_C, RTH_D, PV "
                       "from MESSDATEN where Auftragkey = ? "
                       "order by Auftragkey, Zyklusnr, Zeitpunkt, Bauteilnr"));
    // Counts every row read, not only the rows used; both the return value and the progress
    // display rest on it.
    long long n = 0;
    if (q.exec({ rec.AUFTRAGKEY })) {
        while (q.next()) {
            const int nr = q.value(0).toInt();
            // Only event-4 rows of active devices numbered 1..MaxBauteilNr are used. The range
            // test runs first, so only such numbers reach IstAktivesBauteil and the array index.
            if (q.value(1).toInt() == EreignisDZyklus && nr >= 1 && nr <= MaxBauteilNr
                && IstAktivesBauteil(nr)) {
                // Writes a column only while RefGesetzt reports the slot as unset, so a value set
                // before this call, or by an earlier row of the same device, is not overwritten.
                auto setze = [&](TBauteilArray<double> &ref, int spalte) {
                    if (!RefGesetzt(ref[nr]))
                        ref[nr] = Wert(q, spalte);
                };
                setze(rec.REF_VF_ANFANG, 2);
                setze(rec.REF_VF_ENDE, 3);
                setze(rec.REF_RTH_A, 4);
                setze(rec.REF_RTH_B, 5);
                setze(rec.REF_RTH_C, 6);
                setze(rec.REF_RTH_D, 7);
                setze(rec.REF_PV, 8);
            }
            ++n;
            // Every 10000 rows the message shows the running count (for example 30000) and pending
            // events run. A test of 9999 rows never updates the message.
            if (n % 10000 == 0) {
                ShowInfo(QStringLiteral("Aufbereitung für Chartdarstellung\r(") + QString::number(n)
                        + QLatin1Char(')'),
                    true);
                QCoreApplication::processEvents();
            }
        }
    } else {
        // A failed query is only logged; n stays 0, so the call returns false.
        WriteProgramLog(LogDb, QStringLiteral("Referenzwerte ermitteln: ") + q.lastError());
    }
    q.close();
    HideMsg();
    // Returns true as soon as one row of any kind was read, even if none of the rows had event 4.
    return n > 0;
}

void StatistikErstellen(FbDatabase &db, qint32 auftragKey, QStringList &zeilen, bool showDS)
{
    // max(zyklusnr) over the event-4 rows gives the highest regular cycle of each device; device
    // numbers of 0 and below are left out.
    FbQuery q(db,
        QStringLiteral("select Bauteilnr, max(zyklusnr) from messdaten where Auftragkey = ? and bauteilnr>0 "
                       "and ereignis = 4 group by bauteilnr order by bauteilnr"));
    // On a failed query nothing is appended, not even the header.
    if (!q.exec({ auftragKey }))
        return;
    zeilen.append(showDS ? QStringLiteral("BT  Zy     DS") : QStringLiteral("BT  Zy"));
    // Device number -> index of its line, for the row counts.
    QHash<int, int> zeileVonBauteil;
    while (q.next()) {
        // Records the index this line is about to get, so that the row counts below can be
        // appended to the same line.
        zeileVonBauteil.insert(q.value(0).toInt(), zeilen.size());
        zeilen.append(
            PadRight(q.value(0).toString(), 2) + QStringLiteral("   ") + PadRight(q.value(1).toString(), 6));
    }
    q.close();

    if (showDS) {
        FbQuery c(db,
            QStringLiteral("select Bauteilnr, count (Bauteilnr) from messdaten where Auftragkey = ? "
                           "and bauteilnr>0 group by bauteilnr order by bauteilnr"));
        // A failed count query returns before the cooling-curve blocks; the lines already appended
        // stay in the list.
        if (!c.exec({ auftragKey }))
            return;
        // Counts go to the line of the same device; a device without cycle rows has no line.
        while (c.next()) {
            const auto it = zeileVonBauteil.constFind(c.value(0).toInt());
            if (it != zeileVonBauteil.constEnd())
                zeilen[*it] += PadRight(c.value(1).toString(), 6);
        }
        c.close();
    }

    const struct {
        int zth;
        const char *titel;
    } bloecke[] = { { 0, "Abkühlkurven" }, { 1, "Abkühlkurven Zth" } };
    for (const auto &b : bloecke) {
        FbQuery a(db,
            QStringLiteral("select Bauteilnr, count (Bauteilnr) from AKKURVEN where Auftragkey = ? "
                           "and bauteilnr>0 and zth=? group by bauteilnr order by bauteilnr"));
        // Same early return: a failed query drops this block and any later one.
        if (!a.exec({ auftragKey, b.zth }))
            return;
        // The blank line and the title go in only before the first row, so a curve kind without
        // rows adds nothing.
        bool erste = true;
        while (a.next()) {
            if (erste) {
                zeilen.append(QString());
                zeilen.append(QString::fromUtf8(b.titel));
                erste = false;
            }
            zeilen.append(PadRight(a.value(0).toString(), 2) + QStringLiteral("   ")
                + PadRight(a.value(1).toString(), 6));
        }
        a.close();
    }
}
