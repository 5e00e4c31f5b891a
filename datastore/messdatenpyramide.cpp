/*
 * Builds, reads and checks the per-test summary pyramid in MESSDATEN_PYRAMIDE. PyramidenZustand
 * decides from PYRAMIDE_STAND, and from whether the PYRAMIDE_BEREICH procedure exists, if a build
 * is needed. PyramideBauen streams the rows once through TMessdatenLeser and sums level-4 blocks
 * per device and string in memory. It writes one step of PyramidenBauSchritt cycles per
 * transaction and leaves the upper levels and the last step to stored procedures. PyramideLesen
 * turns stored blocks back into TPyramidenBlock values. PyramidePruefen regroups MESSDATEN per
 * level and merges that against PyramideLesen's output in the same sort order.
 */
#include "messdatenpyramide.h"

#include "chartdaten.h"
#include "fbdatabase.h"
#include "messdatenleser.h"

#include <cmath>
#include <limits>
#include <map>
#include <tuple>

// Column stems in the order of the quantity index g used by groesse and TPyramidenBlock. Each stem
// expands to the four columns _MIN, _MAX, _SUM and _N in the insert, read and check statements, so
// reordering this list shifts every one of them.
const char *const PyramidenSpalten[PyramidenGroessen] = { "TEMP_MAX_A", "TEMP_MIN_A", "TEMP_MAX_B",
    "TEMP_MIN_B", "TEMP_MAX_C", "TEMP_MIN_C", "TEMP_MAX_D", "TEMP_MIN_D", "TEMP_MAX_KK", "TEMP_MIN_KK", "VF_ANFANG",
    "VF_ENDE", "VM_ANFANG", "VM_ENDE", "TVM_ANFANG", "TVM_ENDE", "DELTA_TVM", "TVM_0", "VD_ANFANG", "VD_ENDE",
    "TVD_ANFANG", "TVD_ENDE", "DELTA_TVD", "TVD_0", "IG", "VG", "PV", "RTH_A", "RTH_B", "RTH_C", "RTH_D", "VGETH",
    "SUMMENSTROM", "TEMP_STRANG", "TEMP_VORLAUF", "DURCHFLUSS_STRANG", "TEMP_KUEHLWASSER" };

namespace {

// Stores the text only when the caller passed a target, and always returns false, so every error
// path can end in a single return.
bool fehlerSetzen(QString *fehler, const QString &text)
{
    if (fehler)
        *fehler = text;
    return false;
}

// Takes the PYRAMIDE_BEREICH procedure as the sign that the pyramid schema exists. The result is
// false only when the catalogue query fails; otherwise *da carries the answer.
bool tabelleDa(FbDatabase &db, bool *da, QString *fehler)
{
    FbQuery q(db,
        QStringLiteral("SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = 'PYRAMIDE_BEREICH'"));
    if (!q.exec() || !q.next())
        return fehlerSetzen(fehler, q.lastError());
    *da = q.value(0).toInt() > 0;
    q.close();
    return true;
}

// Rounds down to a multiple of schritt with floor rather than integer division, so negative cycles
// go towards minus infinity: with schritt 4096, -1 gives -4096 and 5000 gives 4096.
qint32 abrunden(qint32 zyklus, int schritt)
{
    return qint32(std::floor(double(zyklus) / schritt) * schritt);
}

} // namespace

TPyramidenZustand PyramidenZustand(FbDatabase &db, qint32 auftragKey, qint32 *gebautBis, QString *fehler)
{
    // Reset first so that the caller sees 0 on every early return. A missing procedure and a
    // failed query both give Fehlt; only the error text tells the two apart.
    if (gebautBis)
        *gebautBis = 0;
    bool da = false;
    if (!tabelleDa(db, &da, fehler) || !da)
        return TPyramidenZustand::Fehlt;
    FbQuery q(db, QStringLiteral("SELECT GEBAUT_BIS, VOLLSTAENDIG FROM PYRAMIDE_STAND WHERE AUFTRAGKEY = ?"));
    if (!q.exec({ auftragKey })) {
        fehlerSetzen(fehler, q.lastError());
        return TPyramidenZustand::Fehlt;
    }
    // A state row exists: GEBAUT_BIS is handed out whatever VOLLSTAENDIG says, so that a resumed
    // build knows where to go on.
    if (q.next()) {
        const bool voll = q.value(1).toInt() == 1;
        if (gebautBis)
            *gebautBis = q.value(0).toInt();
        q.close();
        if (voll)
            return TPyramidenZustand::Vollstaendig;
        return TPyramidenZustand::Unvollstaendig;
    }
    q.close();
    // No state row: complete when the test has no rows at all (its first stored row marks it).
    FbQuery r(db, QStringLiteral("SELECT FIRST 1 1 FROM MESSDATEN WHERE AUFTRAGKEY = ?"));
    if (!r.exec({ auftragKey })) {
        fehlerSetzen(fehler, r.lastError());
        return TPyramidenZustand::Fehlt;
    }
    const bool zeilen = r.next();
    r.close();
    return zeilen ? TPyramidenZustand::Unvollstaendig : TPyramidenZustand::Vollstaendig;
}

namespace {

// One block of level 4 while the build reads its rows.
struct TBlockSumme {
    // zeilen counts every row taken, while n counts, per quantity, only the values that are not 0.
    // The ranges are seeded from the first row in aufnehmen.
    qint32 zeilen = 0, zyklusVon = 0, zyklusBis = 0;
    double zeitVon = 0, zeitBis = 0;
    std::array<double, PyramidenGroessen> min {}, max {}, sum {};
    std::array<qint32, PyramidenGroessen> n {};
};

// Maps a quantity index to the row's value. The five string quantities from PG::Summenstrom (32)
// up have fields of their own; every lower index reads Geraet at that position, so 0..31 must stay
// aligned with Geraet.
double groesse(const TChartZeile &z, int g)
{
    switch (g) {
    case PG::Summenstrom:
        return z.SUMMENSTROM;
    case PG::TempStrang:
        return z.TEMP_STRANG;
    case PG::TempVorlauf:
        return z.TEMP_VORLAUF;
    case PG::DurchflussStrang:
        return z.DURCHFLUSS_STRANG;
    case PG::TempKuehlwasser:
        return z.TEMP_KUEHLWASSER;
    default:
        return z.Geraet[size_t(g)];
    }
}

void aufnehmen(TBlockSumme &b, const TChartZeile &z)
{
    // The first row seeds both ends of the cycle and time ranges; otherwise the zero start values
    // would pull zyklusVon and zeitVon down to 0. Example: rows of cycles 37 and then 35 give
    // zyklusVon 35 and zyklusBis 37.
    if (b.zeilen == 0) {
        b.zyklusVon = b.zyklusBis = z.ZYKLUSNR;
        b.zeitVon = b.zeitBis = z.ZEITPUNKT;
    }
    ++b.zeilen;
    b.zyklusVon = qMin(b.zyklusVon, z.ZYKLUSNR);
    b.zyklusBis = qMax(b.zyklusBis, z.ZYKLUSNR);
    b.zeitVon = qMin(b.zeitVon, z.ZEITPUNKT);
    b.zeitBis = qMax(b.zeitBis, z.ZEITPUNKT);
    for (int g = 0; g < PyramidenGroessen; ++g) {
        const double w = groesse(z, g);
        if (w == 0.0) // NULL or a stored 0: not measured
            continue;
        const size_t i = size_t(g);
        // The first measured value is taken as it is, because the zeroed arrays must not count as
        // a value. Values 5 and 3 give min 3, max 5, sum 8 and n 2.
        b.min[i] = b.n[i] == 0 ? w : qMin(b.min[i], w);
        b.max[i] = b.n[i] == 0 ? w : qMax(b.max[i], w);
        b.sum[i] += w;
        ++b.n[i];
    }
}

// STUFE is fixed to 4 in the text. Nine bound fixed values are followed by four per quantity,
// which makes 9 + 4 * 37 = 157 placeholders. The value list in PyramideBauen must match them in
// count and order.
QString einfuegenSql()
{
    QString sql = QStringLiteral("INSERT INTO MESSDATEN_PYRAMIDE (AUFTRAGKEY, STUFE, BAUTEILNR, STRANG, BLOCKNR, ZEILEN, "
                                 "ZYKLUS_VON, ZYKLUS_BIS, ZEIT_VON, ZEIT_BIS");
    QString werte = QStringLiteral("?, 4, ?, ?, ?, ?, ?, ?, ?, ?");
    for (const char *g : PyramidenSpalten) {
        sql += QStringLiteral(", %1_MIN, %1_MAX, %1_SUM, %1_N").arg(QString::fromLatin1(g));
        werte += QStringLiteral(", ?, ?, ?, ?");
    }
    return sql + QStringLiteral(") VALUES (") + werte + QStringLiteral(")");
}

} // namespace

bool PyramideBauen(
    FbDatabase &db, qint32 auftragKey, const std::function<bool(qint64, qint64)> &fortschritt, QString *fehler)
{
    qint32 gebautBis = 0;
    QString f;
    // A complete pyramid needs no work. Fehlt with an empty error text means the procedure was not
    // found, and that case gets its own message.
    const TPyramidenZustand z = PyramidenZustand(db, auftragKey, &gebautBis, &f);
    if (z == TPyramidenZustand::Fehlt)
        return fehlerSetzen(fehler, f.isEmpty() ? QStringLiteral("Die Datenbank hat keine Übersichtstabelle") : f);
    if (z == TPyramidenZustand::Vollstaendig)
        return true;
    // The cycles the build covers: those stored now. Later rows are summarised by the storage as
    // they come (it recomputes their blocks whole, whatever the build did).
    qint32 erster = 0, letzter = 0;
    bool zeilen = false;
    {
        FbQuery q(db, QStringLiteral("SELECT MIN(ZYKLUSNR), MAX(ZYKLUSNR) FROM MESSDATEN WHERE AUFTRAGKEY = ?"));
        if (!q.exec({ auftragKey }) || !q.next())
            return fehlerSetzen(fehler, q.lastError());
        // MIN is NULL when the test has no rows. zeilen records this, because toInt would turn
        // NULL into 0 and make cycle 0 look as if it were stored.
        zeilen = !q.isNull(0);
        erster = q.value(0).toInt();
        letzter = q.value(1).toInt();
        q.close();
    }
    const int schritt = PyramidenBauSchritt;
    // The build starts at the step that holds the first cycle, or at gebautBis when an earlier
    // build got further, so finished steps are not read again.
    qint64 beginn = abrunden(erster, schritt);
    if (gebautBis > beginn)
        beginn = gebautBis;
    // Total for the progress report: the cycles from the rounded first cycle through the last one.
    // For example, first 5000 and last 9000 with 4096 per step give 9001 - 4096 = 4905.
    const qint64 gesamt = zeilen ? qint64(letzter) + 1 - abrunden(erster, schritt) : 0;
    // Prepared once and reused for every step. standQ records, in each step's transaction, the
    // cycle at which a later build resumes.
    FbQuery standQ(db,
        QStringLiteral("UPDATE OR INSERT INTO PYRAMIDE_STAND (AUFTRAGKEY, GEBAUT_BIS, VOLLSTAENDIG) VALUES (?, ?, ?) "
                       "MATCHING (AUFTRAGKEY)"));
    FbQuery loeschen(db,
        QStringLiteral("DELETE FROM MESSDATEN_PYRAMIDE WHERE AUFTRAGKEY = ? AND STUFE = 4 AND BLOCKNR BETWEEN ? AND ?"));
    FbQuery einfuegen(db, einfuegenSql());
    FbQuery oben(db, QStringLiteral("EXECUTE PROCEDURE PYRAMIDE_OBERSTUFEN(?, ?, ?)"));
    FbQuery ganz(db, QStringLiteral("EXECUTE PROCEDURE PYRAMIDE_BEREICH(?, ?, ?)"));
    // The rows are read once, in the order of the index, on the reader's own thread; each step of
    // the top level is summed here and written in one transaction. The step holding the last
    // cycle is recomputed by the database from the rows themselves, inside its transaction, so
    // that rows the storage adds at the end meanwhile are taken whatever the read saw.
    TMessdatenLeser leser(db);
    TChartZeile zeile;
    bool hatZeile = false;
    // Nothing is read when the test has no rows or an earlier build already passed the last cycle.
    // The loop is then skipped and only the completion mark is written.
    if (zeilen && beginn <= letzter) {
        if (!leser.oeffnenAb(auftragKey, qint32(beginn)))
            return fehlerSetzen(fehler, leser.fehler());
        hatZeile = leser.naechste(zeile);
    }
    qint64 c = beginn;
    const auto fehlerAus = [&](const QString &text) {
        leser.schliessen();
        if (db.inTransaction())
            db.rollback();
        return fehlerSetzen(fehler, text);
    };
    while (hatZeile && zeile.ZYKLUSNR <= letzter) {
        // Gaps in the cycle numbers are stepped over.
        c = qMax<qint64>(c, abrunden(zeile.ZYKLUSNR, schritt));
        // Clamped so that a step near the top of the qint32 range does not overflow when it is
        // cast back. zuletzt marks the step that holds letzter, for example c 8192, bis 12287 and
        // letzter 9000.
        const qint64 bis = qMin<qint64>(c + schritt - 1, std::numeric_limits<qint32>::max());
        const bool zuletzt = bis >= letzter;
        // Level-4 blocks of this step, keyed by (cycle >> 4, device, string). The std::map orders
        // the inserts by block number first.
        std::map<std::tuple<qint32, int, int>, TBlockSumme> bloecke;
        while (hatZeile && zeile.ZYKLUSNR <= bis) {
            // Rows of the last step are not summed, because the procedure recomputes that step.
            // Rows of other events, of devices outside 0..29 or of strings outside 0..3 are passed
            // over. naechste is called for every row so that the reader advances.
            if (!zuletzt && ChartEreignis(zeile.EREIGNIS) && zeile.BAUTEILNR >= 0 && zeile.BAUTEILNR <= 29
                && zeile.STRANG >= 0 && zeile.STRANG <= 3)
                aufnehmen(bloecke[std::make_tuple(zeile.ZYKLUSNR >> 4, zeile.BAUTEILNR, zeile.STRANG)], zeile);
            hatZeile = leser.naechste(zeile);
        }
        // naechste returns false both at the end and on an error; only a non-empty fehler() tells
        // a failed read from the end of the rows.
        if (!leser.fehler().isEmpty())
            return fehlerAus(leser.fehler());
        if (!db.startTransaction())
            return fehlerAus(db.lastError());
        bool ok = true;
        QString text;
        // Runs the step's statements in order and stops at the first failure. Later calls do
        // nothing once ok is false, and text keeps the first error for fehlerAus.
        const auto pruefen = [&](FbQuery &q, const QVariantList &werte) {
            if (!ok)
                return;
            ok = q.exec(werte);
            if (!ok)
                text = q.lastError();
            q.close();
        };
        // The last step goes whole to PYRAMIDE_BEREICH inside this transaction. Every other step
        // first deletes its level-4 blocks, so that blocks left by an interrupted build are
        // replaced rather than doubled. It then inserts the new blocks and runs
        // PYRAMIDE_OBERSTUFEN over the cycle range.
        if (zuletzt) {
            pruefen(ganz, { auftragKey, qint32(c), qint32(bis) });
        } else {
            // Block numbers are cycles shifted by 4, so the step 4096..8191 deletes blocks
            // 256..511.
            pruefen(loeschen, { auftragKey, qint32(c >> 4), qint32(bis >> 4) });
            for (const auto &[schluessel, b] : bloecke) {
                QVariantList w { auftragKey, std::get<1>(schluessel), std::get<2>(schluessel), std::get<0>(schluessel),
                    b.zeilen, b.zyklusVon, b.zyklusBis, DatumAusZahl(b.zeitVon), DatumAusZahl(b.zeitBis) };
                for (size_t g = 0; g < size_t(PyramidenGroessen); ++g) {
                    // A quantity without a measured value is written as NULL min, max and sum with
                    // n 0. PyramideLesen reads this back as NaN, NaN and 0.
                    if (b.n[g] > 0)
                        w << b.min[g] << b.max[g] << b.sum[g] << b.n[g];
                    else
                        w << QVariant() << QVariant() << QVariant() << 0;
                }
                pruefen(einfuegen, w);
            }
            pruefen(oben, { auftragKey, qint32(c), qint32(bis) });
        }
        // GEBAUT_BIS becomes the first cycle after this step, with VOLLSTAENDIG 0, in the same
        // transaction as the blocks. A cancelled or failed build therefore resumes at the next
        // step.
        pruefen(standQ, { auftragKey, qint32(qMin<qint64>(bis + 1, std::numeric_limits<qint32>::max())), 0 });
        if (!ok || !db.commit())
            return fehlerAus(text.isEmpty() ? db.lastError() : text);
        c = bis + 1;
        // Progress counts the cycles from the rounded first cycle and is capped at gesamt. A false
        // answer stops after a committed step and leaves the state for the next build.
        if (fortschritt && !fortschritt(qMin(gesamt, c - abrunden(erster, schritt)), gesamt)) {
            leser.schliessen();
            return fehlerSetzen(fehler, QStringLiteral("abgebrochen"));
        }
    }
    leser.schliessen();
    // After the loop the test is marked complete (VOLLSTAENDIG 1), with GEBAUT_BIS set to c, the
    // first cycle not covered.
    if (!db.startTransaction())
        return fehlerSetzen(fehler, db.lastError());
    if (!standQ.exec({ auftragKey, qint32(qMin<qint64>(c, std::numeric_limits<qint32>::max())), 1 }) || !db.commit()) {
        // The statement's own error comes first; when the statement itself succeeded, the failure
        // came from the commit.
        const QString text = standQ.lastError().isEmpty() ? db.lastError() : standQ.lastError();
        if (db.inTransaction())
            db.rollback();
        return fehlerSetzen(fehler, text);
    }
    standQ.close();
    return true;
}

// von and bis are cycles and are shifted into block numbers of the level, so level 8 with cycles
// 300..700 selects blocks 1..2. Columns are read by position: eight leading ones, then four per
// quantity starting at 8 + 4 * g.
bool PyramideLesen(FbDatabase &db, qint32 auftragKey, int stufe, qint32 von, qint32 bis,
    QVector<TPyramidenBlock> &bloecke, QString *fehler)
{
    // Cleared first, so after an error the vector holds only the blocks read before it.
    bloecke.clear();
    QString sql = QStringLiteral("SELECT BAUTEILNR, STRANG, BLOCKNR, ZEILEN, ZYKLUS_VON, ZYKLUS_BIS, ZEIT_VON, ZEIT_BIS");
    for (const char *g : PyramidenSpalten) {
        const QString s = QString::fromLatin1(g);
        sql += QStringLiteral(", %1_MIN, %1_MAX, %1_SUM, %1_N").arg(s);
    }
    sql += QStringLiteral(" FROM MESSDATEN_PYRAMIDE WHERE AUFTRAGKEY = ? AND STUFE = ? AND BLOCKNR BETWEEN ? AND ? "
                          "ORDER BY BLOCKNR, BAUTEILNR, STRANG");
    FbQuery q(db, sql);
    if (!q.exec({ auftragKey, stufe, qint32(von >> stufe), qint32(bis >> stufe) }))
        return fehlerSetzen(fehler, q.lastError());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    while (q.next()) {
        TPyramidenBlock b;
        b.stufe = stufe;
        b.bauteil = q.value(0).toInt();
        b.strang = q.value(1).toInt();
        b.block = q.value(2).toInt();
        b.zeilen = q.value(3).toInt();
        b.zyklusVon = q.value(4).toInt();
        b.zyklusBis = q.value(5).toInt();
        b.zeitVon = DatumZahl(q.value(6).toDateTime());
        b.zeitBis = DatumZahl(q.value(7).toDateTime());
        for (int g = 0; g < PyramidenGroessen; ++g) {
            const int s = 8 + 4 * g;
            const size_t i = size_t(g);
            b.n[i] = q.isNull(s + 3) ? 0 : q.value(s + 3).toInt();
            // A NULL min or max becomes NaN and a NULL sum becomes 0, so mittel gives 0 for a
            // quantity that has no values.
            b.min[i] = q.isNull(s) ? nan : q.value(s).toDouble();
            b.max[i] = q.isNull(s + 1) ? nan : q.value(s + 1).toDouble();
            b.sum[i] = q.isNull(s + 2) ? 0.0 : q.value(s + 2).toDouble();
        }
        bloecke.append(b);
    }
    // next() returning false ends the loop; lastError tells a failed fetch from the last row.
    const QString e = q.lastError();
    q.close();
    if (!e.isEmpty())
        return fehlerSetzen(fehler, e);
    return true;
}

int PyramidenStufeFuer(qint64 zyklen, int mindestens, int hoechstens)
{
    // zyklen >> k is the number of level-k blocks the range spans. With levels 4, 8 and 12,
    // mindestens 10 and hoechstens 100: 100 cycles give 6 blocks, so the result is 0. 10000 cycles
    // give 625, 39 and 2 blocks, so level 8 is the first at or under 100.
    if ((zyklen >> PyramidenStufen.front()) < mindestens)
        return 0;
    for (const int k : PyramidenStufen)
        if ((zyklen >> k) <= hoechstens)
            return k;
    // Even the top level has more blocks than hoechstens; it is used anyway.
    return PyramidenStufen.back();
}

QStringList PyramidePruefen(FbDatabase &db, qint32 auftragKey, qint64 *bloecke, int maxMeldungen)
{
    QStringList meldungen;
    qint64 verglichen = 0;
    // Caps the list at maxMeldungen, but checking goes on, so verglichen still counts every
    // matched block.
    auto melden = [&](const QString &t) {
        if (meldungen.size() < maxMeldungen)
            meldungen << t;
    };
    for (const int k : PyramidenStufen) {
        // Per level, rows are grouped by block (cycle shifted by k), device and string. NULLIF(x,
        // 0) makes stored zeros count as missing, the same rule aufnehmen applies during the
        // build.
        QString sql = QStringLiteral("SELECT BAUTEILNR, STRANG, BIN_SHR(ZYKLUSNR, %1), COUNT(*), MIN(ZYKLUSNR), "
                                     "MAX(ZYKLUSNR), MIN(ZEITPUNKT), MAX(ZEITPUNKT)")
                          .arg(k);
        for (const char *g : PyramidenSpalten) {
            const QString s = QString::fromLatin1(g);
            sql += QStringLiteral(", MIN(NULLIF(%1, 0)), MAX(NULLIF(%1, 0)), SUM(NULLIF(%1, 0)), COUNT(NULLIF(%1, 0))")
                       .arg(s);
        }
        // The sort by block, device and string matches PyramideLesen's ORDER BY BLOCKNR,
        // BAUTEILNR, STRANG, and the merge below depends on this.
        sql += QStringLiteral(" FROM MESSDATEN WHERE AUFTRAGKEY = ? AND (EREIGNIS = 4 OR EREIGNIS BETWEEN 110 AND 119) "
                              "AND BAUTEILNR BETWEEN 0 AND 29 AND STRANG BETWEEN 0 AND 3 "
                              "GROUP BY 3, 1, 2 ORDER BY 3, 1, 2");
        FbQuery zeilen(db, sql);
        // A failing query or read ends the check for this level and all later ones, with the error
        // as the message.
        if (!zeilen.exec({ auftragKey })) {
            melden(zeilen.lastError());
            break;
        }
        QVector<TPyramidenBlock> pyr;
        QString f;
        if (!PyramideLesen(db, auftragKey, k, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max(),
                pyr, &f)) {
            melden(f);
            break;
        }
        // i walks pyr in step with the grouped rows. Both are sorted by (block, device, string),
        // so a grouped row either matches pyr[i] or pyr[i] sorts before it.
        int i = 0;
        while (zeilen.next()) {
            const int bt = zeilen.value(0).toInt(), st = zeilen.value(1).toInt();
            const qint32 block = zeilen.value(2).toInt();
            const auto wo = [&] {
                return QStringLiteral("Stufe %1 Block %2 Bauteil %3 Strang %4").arg(k).arg(block).arg(bt).arg(st);
            };
            // A grouped row that does not match pyr[i] is reported. Summary blocks that sort
            // before it are reported as having no rows and skipped. If the next summary block then
            // matches, the comparison goes on with it.
            if (i >= pyr.size() || pyr[i].block != block || pyr[i].bauteil != bt || pyr[i].strang != st) {
                melden(wo() + QStringLiteral(": fehlt in der Übersicht"));
                // Skip pyramid blocks before this one (they have no rows).
                while (i < pyr.size()
                    && std::make_tuple(pyr[i].block, pyr[i].bauteil, pyr[i].strang) < std::make_tuple(block, bt, st)) {
                    melden(QStringLiteral("Stufe %1 Block %2 Bauteil %3: ohne Zeilen").arg(k).arg(pyr[i].block).arg(pyr[i].bauteil));
                    ++i;
                }
                if (i >= pyr.size() || pyr[i].block != block || pyr[i].bauteil != bt || pyr[i].strang != st)
                    continue;
            }
            const TPyramidenBlock &b = pyr[i++];
            ++verglichen;
            if (b.zeilen != zeilen.value(3).toInt() || b.zyklusVon != zeilen.value(4).toInt()
                || b.zyklusBis != zeilen.value(5).toInt())
                melden(wo() + QStringLiteral(": Zeilen %1/%2, Zyklen %3..%4").arg(b.zeilen).arg(zeilen.value(3).toInt())
                                .arg(b.zyklusVon).arg(b.zyklusBis));
            for (int g = 0; g < PyramidenGroessen; ++g) {
                const int s = 8 + 4 * g;
                const size_t gi = size_t(g);
                const qint32 n = zeilen.isNull(s + 3) ? 0 : zeilen.value(s + 3).toInt();
                // leer follows a NULL MIN, which means the group has no non-zero value; the
                // summary must then have NaN min and max.
                const bool leer = zeilen.isNull(s);
                const double mi = leer ? 0 : zeilen.value(s).toDouble();
                const double ma = leer ? 0 : zeilen.value(s + 1).toDouble();
                const double su = leer ? 0 : zeilen.value(s + 2).toDouble();
                // Sums are compared with a tolerance of 1e-9 times the larger of 1 and |su|: for
                // su 5000 the difference may be up to 5e-6.
                const bool gleich = b.n[gi] == n
                    && (leer ? (std::isnan(b.min[gi]) && std::isnan(b.max[gi]))
                             : (b.min[gi] == mi && b.max[gi] == ma
                                   && std::fabs(b.sum[gi] - su) <= 1e-9 * qMax(1.0, std::fabs(su))));
                if (!gleich)
                    melden(wo() + QStringLiteral(" %1: min %2/%3 max %4/%5 n %6/%7")
                                    .arg(QString::fromLatin1(PyramidenSpalten[g]))
                                    .arg(b.min[gi])
                                    .arg(mi)
                                    .arg(b.max[gi])
                                    .arg(ma)
                                    .arg(b.n[gi])
                                    .arg(n));
            }
        }
        if (!zeilen.lastError().isEmpty())
            melden(zeilen.lastError());
        zeilen.close();
        // Summary blocks left after the last grouped row have no rows behind them.
        for (; i < pyr.size(); ++i)
            melden(QStringLiteral("Stufe %1 Block %2 Bauteil %3: ohne Zeilen").arg(k).arg(pyr[i].block).arg(pyr[i].bauteil));
    }
    // Set even when the check stopped early, counting only the blocks actually compared.
    if (bloecke)
        *bloecke = verglichen;
    return meldungen;
}
