#pragma once
// The summary pyramid of a test's measurement rows (MESSDATEN_PYRAMIDE): per level (blocks of
// 2^4, 2^8 and 2^12 cycles), device and string the rows the value history shows (regular cycles
// and the errors 110..119) with their count, cycle and time range, and per quantity the minimum,
// maximum, sum and number of the measured values (a stored 0 is a missing measurement). The
// client's storage keeps it in the transaction of the rows (PYRAMIDE_SPEICHERN); a test recorded
// before it existed is built once, resumably, by PyramideBauen. Every block is recomputed from its
// rows (level 4) or from the level below, so a row stored twice never counts twice.
#include <QString>
#include <QVector>
#include <array>
#include <functional>

class FbDatabase;

// The levels: a block of level k holds the cycles c with c >> k equal to its number.
constexpr std::array<int, 3> PyramidenStufen { 4, 8, 12 };

// The quantities of a block: the device quantities in the order of TChartZeile::Geraet, then the
// string quantities SUMMENSTROM, TEMP_STRANG, TEMP_VORLAUF, DURCHFLUSS_STRANG and TEMP_KUEHLWASSER.
constexpr int PyramidenGroessen = 37;
extern const char *const PyramidenSpalten[PyramidenGroessen];
namespace PG {
enum : int { Summenstrom = 32, TempStrang, TempVorlauf, DurchflussStrang, TempKuehlwasser };
}

enum class TPyramidenZustand {
    Fehlt, // the database has no pyramid (schema state before it)
    Vollstaendig, // complete: kept by the storage from here on
    Unvollstaendig, // the test has rows the pyramid does not cover yet: build it
};
// gebautBis: the cycle a build stopped before (0 when none began).
TPyramidenZustand PyramidenZustand(FbDatabase &db, qint32 auftragKey, qint32 *gebautBis = nullptr,
    QString *fehler = nullptr);

// Cycles per transaction of the build (one block of the top level).
constexpr int PyramidenBauSchritt = 1 << 12;
// Builds the pyramid of a test recorded before it existed, one block of the top level per
// transaction, from where an earlier build stopped. fortschritt(done, total) in cycles after
// each step; false there cancels (what is built stays, the next build resumes). true when the
// pyramid is complete.
bool PyramideBauen(FbDatabase &db, qint32 auftragKey, const std::function<bool(qint64, qint64)> &fortschritt,
    QString *fehler = nullptr);

struct TPyramidenBlock {
    int stufe = 0, bauteil = 0, strang = 0;
    qint32 block = 0;
    qint32 zeilen = 0, zyklusVon = 0, zyklusBis = 0;
    double zeitVon = 0, zeitBis = 0; // day counts as the charts use them
    // Per quantity: NaN min/max and n = 0 when the block has no measured value of it.
    std::array<double, PyramidenGroessen> min {}, max {}, sum {};
    std::array<qint32, PyramidenGroessen> n {};
    double mittel(int g) const { return n[size_t(g)] > 0 ? sum[size_t(g)] / n[size_t(g)] : 0.0; }
};
// The blocks of one level touching the cycles [von, bis], in block order (then device, string).
bool PyramideLesen(FbDatabase &db, qint32 auftragKey, int stufe, qint32 von, qint32 bis,
    QVector<TPyramidenBlock> &bloecke, QString *fehler = nullptr);
// The level to draw `zyklen` cycles from: the finest whose blocks number at most `hoechstens`
// (the top level beyond); 0 when the finest gives fewer than `mindestens` blocks (the rows
// themselves are to be read then).
int PyramidenStufeFuer(qint64 zyklen, int mindestens, int hoechstens);

// Compares every block of every level with the rows themselves (grouped straight from MESSDATEN
// by block, not through the levels below): count, cycle range, per quantity min, max and number
// of measured values exactly, the sum to a relative 1e-9. Returns the differences found (at most
// maxMeldungen texts; *bloecke the blocks compared); empty = every block agrees.
QStringList PyramidePruefen(FbDatabase &db, qint32 auftragKey, qint64 *bloecke = nullptr, int maxMeldungen = 20);
