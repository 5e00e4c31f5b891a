/*
 * Collects the devices of stored tests for the lifetime statistics, with several database passes
 * per test. One grouped query gives each device's first and last regular cycle and its first limit
 * stop. A second query fetches the cycle rows up to the largest first-tenth bound of all devices.
 * The test header, references and the end-of-life evaluation come next. Finally each device gets
 * its ΔTj and Tj medians and a failure decision from auswertung::EntscheideAusfall. Any failing
 * step returns at once with fehler set, keeping the tests already finished.
 */
#include "lebensdauerdaten.h"

#include "lebensendebewertung.h"
#include "referenzwerte.h"
#include "versuchdb.h"
#include "versuchskopf.h"

#include "fbdatabase.h"

#include <QMap>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Faults 10..19 are the bench's supervision stops (temperature, voltages, ΔI, gate, ΔtVm, Rth).
const int kGrenzstoppVon = 110, kGrenzstoppBis = 119;

// Takes its argument by value, so nth_element can reorder the copy. Example {4,1,3,2}: m=2, v[2]
// becomes 3, the largest of the lower part is 2, so the result is 2.5.
double median(QVector<double> v)
{
    if (v.isEmpty())
        return kNaN;
    const int m = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + m, v.end());
    const double oben = v[m];
    if (v.size() % 2)
        return oben;
    // After nth_element, every element before m is no larger than v[m], so the lower middle is
    // their maximum.
    return (oben + *std::max_element(v.begin(), v.begin() + m)) / 2;
}

struct Verlauf {
    QVector<double> zyklen, dTj, tjMax;
};
} // namespace

double MedianErstesZehntel(const QVector<double> &zyklen, const QVector<double> &werte, double leben)
{
    if (zyklen.isEmpty())
        return kNaN;
    const double erster = *std::min_element(zyklen.begin(), zyklen.end());
    // The first cycle always counts, even when a tenth of the life is smaller. Example: cycles
    // start at 100 and life is 500, so the limit is 100, not 50.
    const double grenze = std::max(erster, leben / 10);
    QVector<double> v;
    // Stops at the shorter vector and skips values that are not finite.
    for (int i = 0; i < zyklen.size() && i < werte.size(); ++i)
        if (zyklen[i] <= grenze && std::isfinite(werte[i]))
            v << werte[i];
    return median(v);
}

auswertung::LebensdauerEinheit LebensdauerGeraet::einheit(bool tjMinimum) const
{
    auswertung::LebensdauerEinheit e;
    e.zyklen = entscheidung.zyklen;
    e.ausfall = entscheidung.ausfall;
    e.von = entscheidung.von;
    e.deltaTj = deltaTj;
    // Converts °C to K; tjMinimum chooses the minimum, otherwise the mean.
    e.tjKelvin = (tjMinimum ? tjMin : tjMittel) + 273.15;
    e.ton = ton;
    e.einstellung = key;
    return e;
}

qint32 LebensdauerVersuchSuchen(FbDatabase &db, const QString &nrOderKey)
{
    FbQuery q(db, QStringLiteral("select AUFTRAGKEY from AUFTRAEGE where VERSUCHSNR = ?"));
    qint32 key = 0;
    // A match on the test number is tried first; a key of 0 or below counts as no match.
    if (q.exec({ nrOderKey }) && q.next())
        key = q.value(0).toInt();
    q.close();
    if (key > 0)
        return key;
    // Otherwise the text is read as a key, and the key must exist in AUFTRAEGE. "1234" with no
    // such test number returns 1234 only if that key is present.
    bool zahl = false;
    const qint32 k = nrOderKey.toInt(&zahl);
    if (!zahl || k <= 0)
        return 0;
    FbQuery p(db, QStringLiteral("select AUFTRAGKEY from AUFTRAEGE where AUFTRAGKEY = ?"));
    if (p.exec({ k }) && p.next())
        key = p.value(0).toInt();
    p.close();
    return key;
}

LebensdauerDaten LebensdauerdatenLaden(FbDatabase &db, const QVector<qint32> &keys)
{
    LebensdauerDaten daten;
    for (qint32 key : keys) {
        LebensdauerVersuch versuch;
        versuch.key = key;
        // Indexed by string 1..3; index 0 stays unused.
        double ton[4] = { 0, 0, 0, 0 };
        {
            FbQuery q(db,
                QStringLiteral("select VERSUCHSNR, LASTDAUER_STRANG1, LASTDAUER_STRANG2, "
                               "LASTDAUER_STRANG3 from AUFTRAEGE where AUFTRAGKEY = ?"));
            if (!q.exec({ key })) {
                daten.fehler = q.lastError();
                return daten;
            }
            if (!q.next()) {
                daten.fehler = QStringLiteral("Versuch %1 nicht gefunden").arg(key);
                return daten;
            }
            versuch.versuchsnr = q.value(0).toString();
            for (int s = 1; s <= 3; ++s)
                ton[s] = q.value(s).toDouble();
            q.close();
        }
        // first and last cycle row of every device and the bench's limit stop (its first
        // supervision fault row), in one pass over the test's rows
        QMap<int, LebensdauerGeraet> geraete;
        {
            FbQuery q(db,
                QStringLiteral(
                    "select BAUTEILNR, min(STRANG), min(case when EREIGNIS = 4 then ZYKLUSNR end), "
                    "max(case when EREIGNIS = 4 then ZYKLUSNR end), "
                    "min(case when EREIGNIS between %1 and %2 then ZYKLUSNR end) from MESSDATEN "
                    "where AUFTRAGKEY = ? and BAUTEILNR > 0 "
                    "and (EREIGNIS = 4 or EREIGNIS between %1 and %2) group by BAUTEILNR")
                    .arg(kGrenzstoppVon)
                    .arg(kGrenzstoppBis));
            if (!q.exec({ key })) {
                daten.fehler = q.lastError();
                return daten;
            }
            while (q.next()) {
                // Column 2 is the first regular cycle (event 4).
                if (q.isNull(2))
                    continue; // a fault row without cycle rows: no device of the statistics
                LebensdauerGeraet g;
                g.key = key;
                g.versuchsnr = versuch.versuchsnr;
                g.bauteilnr = q.value(0).toInt();
                g.strang = q.value(1).toInt();
                if (g.strang < 1 || g.strang > 3)
                    g.strang = (g.bauteilnr - 1) / 10 + 1;
                g.ersterZyklus = q.value(2).toDouble();
                g.letzterZyklus = q.value(3).toDouble();
                // Column 4 is the first cycle with a supervision fault in the range; null means no
                // stop.
                g.grenzStopp = q.isNull(4) ? 0 : q.value(4).toDouble();
                // Clamping keeps the index inside ton even when the derived string exceeds 3.
                g.ton = ton[std::clamp(g.strang, 1, 3)];
                geraete.insert(g.bauteilnr, g);
            }
        }
        // ΔTj and Tj over the first tenth of each device's life (a failed device's rows end at its stop)
        double bis = 0;
        // One upper bound serves all devices, so a single query fetches every device's first
        // tenth. Example: lives of 5000 and 20000 give 2000. MedianErstesZehntel later narrows
        // each device to its own bound.
        for (const auto &g : geraete)
            bis = std::max(bis, std::max(g.ersterZyklus, g.letzterZyklus / 10));
        QMap<int, Verlauf> verlauf;
        {
            FbQuery q(db,
                QStringLiteral("select BAUTEILNR, ZYKLUSNR, DELTA_TVM, TVM_0, TVM_ANFANG, TVM_ENDE "
                               "from MESSDATEN where AUFTRAGKEY = ? and EREIGNIS = 4 and BAUTEILNR > 0 "
                               "and ZYKLUSNR <= ?"));
            // Rounded up, so a fractional bound does not drop the row at that cycle.
            if (!q.exec({ key, qint64(std::ceil(bis)) })) {
                daten.fehler = q.lastError();
                return daten;
            }
            while (q.next()) {
                // Rows without ΔTvm are left out of both series, which keeps zyklen, dTj and tjMax
                // the same length.
                if (q.isNull(2))
                    continue;
                auto &v = verlauf[q.value(0).toInt()];
                v.zyklen << q.value(1).toDouble();
                v.dTj << q.value(2).toDouble();
                // the hot end of the swing: the value extrapolated to switch-off, else the larger reading
                double heiss = q.isNull(3) ? 0 : q.value(3).toDouble();
                // A TVM_0 of 0 is treated like a missing value.
                if (heiss == 0)
                    heiss = std::max(q.value(4).toDouble(), q.value(5).toDouble());
                v.tjMax << heiss;
            }
        }
        // The end of life each device's trends reached, with the test's limits and references.
        std::vector<TLebensendeBauteil> lebensende;
        TVersuchskopfDaten kopf;
        {
            VersuchskopfLeeren(kopf);
            bool dbFehler = false;
            QString f;
            if (!VersuchLaden(db, key, kopf, &dbFehler)) {
                daten.fehler = QStringLiteral("Versuch %1: Kopf nicht lesbar").arg(key);
                return daten;
            }
            // without stored references the detector takes the median of the run-in
            ReferenzwerteLaden(db, kopf);
            // This pass reads all the test's rows again through the evaluation reader; the
            // references are loaded first so that it uses them.
            if (!LebensendeVersuchBewerten(db, kopf, lebensende, &f)) {
                daten.fehler = f;
                return daten;
            }
        }
        QVector<double> swings;
        for (auto &g : geraete) {
            // A device without fetched rows gets an empty Verlauf, so its medians are NaN.
            const Verlauf v = verlauf.value(g.bauteilnr);
            g.deltaTj = MedianErstesZehntel(v.zyklen, v.dTj, g.letzterZyklus);
            g.tjMax = MedianErstesZehntel(v.zyklen, v.tjMax, g.letzterZyklus);
            // Example: Tj max 150 °C and ΔTj 100 K give a minimum of 50 °C and a mean of 100 °C.
            g.tjMin = g.tjMax - g.deltaTj;
            g.tjMittel = g.tjMax - g.deltaTj / 2;

            auswertung::GeraetAusfallDaten quellen;
            quellen.letzterZyklus = g.letzterZyklus;
            // A stop is passed on only when one was found; 0 means none.
            if (g.grenzStopp > 0)
                quellen.grenzStopp = g.grenzStopp;
            for (const TLebensendeBauteil &b : lebensende)
                if (b.bauteil == g.bauteilnr) {
                    const auswertung::GeraetLebensende ende = LebensendeGeraet(b, kopf);
                    // Only a reached end of life supplies a cycle; otherwise the decision rests on
                    // the last cycle and the stop.
                    if (ende.ende) {
                        quellen.lebensende = ende.zyklus;
                        quellen.lebensendeVon = ende.letzterUnter;
                    }
                }
            g.entscheidung = auswertung::EntscheideAusfall(quellen);

            ++versuch.geraete;
            versuch.ausfaelle += g.entscheidung.ausfall ? 1 : 0;
            // Devices with NaN ΔTj are left out of the test's median, which is NaN when none
            // remain.
            if (std::isfinite(g.deltaTj))
                swings << g.deltaTj;
            // QMap iteration adds the devices in ascending device number.
            daten.geraete << g;
        }
        versuch.deltaTj = median(swings);
        daten.versuche << versuch;
    }
    return daten;
}
