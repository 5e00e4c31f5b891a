/*
 * Reads measured cooling curves from AKKURVEN and turns them into ZthKurve values. ZthKurveLesen
 * and ZthKurvenDurchlaufen first load the test's √t settings and string load durations from
 * AUFTRAEGE through versuchLesen. They then resolve a negative zth per device to 1 or 0 by
 * counting its Zth rows. Next they select rows with WURZEL_T = 0 and TD = 0, and fuellen pairs
 * each row's temperatures with the shared time base.
 */
#include "zthkurven.h"

#include "fbdatabase.h"
#include "tdmvelka.h"
#include "versuchskopf.h"

namespace {

// Test-wide values from AUFTRAEGE that fuellen needs for every curve: p1/p2 are the fallback √t
// window, and lastdauer is indexed by string number minus one.
struct Versuchsangaben {
    bool useWurzelT = false;
    double p1 = 0, p2 = 0; // µs
    double lastdauer[3] = {}; // s per string
};

bool versuchLesen(FbDatabase &db, qint32 key, Versuchsangaben &v, QString *fehler)
{
    FbQuery q(db,
        QStringLiteral("select USE_WURZELT, WURZELT_P1, WURZELT_P2, LASTDAUER_STRANG1, LASTDAUER_STRANG2, "
                       "LASTDAUER_STRANG3 from AUFTRAEGE where AUFTRAGKEY = ?"));
    // A missing row leaves lastError empty; that is how the not-found text is told apart from a
    // database error.
    if (!q.exec({ key }) || !q.next()) {
        if (fehler)
            *fehler = q.lastError().isEmpty() ? QStringLiteral("Versuch %1 nicht gefunden.").arg(key)
                                              : q.lastError();
        return false;
    }
    // USE_WURZELT is an integer flag, and only exactly 1 counts as set.
    v.useWurzelT = q.value(0).toInt() == 1;
    v.p1 = q.value(1).toDouble();
    v.p2 = q.value(2).toDouble();
    for (int s = 0; s < 3; ++s)
        v.lastdauer[s] = q.value(3 + s).toDouble();
    q.close();
    return true;
}

// -1 resolved: 1 when the device has Zth curves.
int artAufloesen(FbDatabase &db, qint32 key, int bauteil, int zth)
{
    // Any negative value is resolved, not only -1. If the count query fails, n stays 0, so the
    // ordinary curves are chosen.
    if (zth >= 0)
        return zth;
    FbQuery q(db,
        QStringLiteral("select count(*) from AKKURVEN where AUFTRAGKEY = ? and BAUTEILNR = ? and ZTH = 1 and "
                       "WURZEL_T = 0 and TD = 0"));
    int n = 0;
    if (q.exec({ key, bauteil }) && q.next())
        n = q.value(0).toInt();
    q.close();
    return n > 0 ? 1 : 0;
}

void fuellen(const TAbkuehlkurve &a, const Versuchsangaben &v, const QVector<double> &zeitbasis, ZthKurve &k)
{
    k.bauteil = a.BAUTEILNR;
    k.zyklus = a.ZYKLUSNR;
    k.zth = a.ZTH;
    k.leistung = a.PV;
    // The point count is the smallest of the declared count, the stored temperatures and the time
    // base, so t and temp always have equal length. For example, 500 declared, 480 temperatures
    // and 450 times give 450 points.
    const int n = qMin(a.ANZAHLWERTE, qMin(int(a.WERTE_TEMP.size()), int(zeitbasis.size())));
    k.t.assign(zeitbasis.begin(), zeitbasis.begin() + n);
    k.temp.assign(a.WERTE_TEMP.begin(), a.WERTE_TEMP.begin() + n);
    // The curve's own fit window, else the test's.
    if (a.P1_MUES > 0 && a.P2_MUES > a.P1_MUES) {
        // Stored in µs, kept in seconds: 100 becomes 1e-4. When neither window is valid,
        // wurzelP1/P2 keep the 0 of a fresh ZthKurve.
        k.wurzelP1 = a.P1_MUES * 1e-6;
        k.wurzelP2 = a.P2_MUES * 1e-6;
    } else if (v.useWurzelT && v.p2 > v.p1 && v.p1 > 0) {
        k.wurzelP1 = v.p1 * 1e-6;
        k.wurzelP2 = v.p2 * 1e-6;
    }
    const int strang = StrangVonBauteil(a.BAUTEILNR);
    // Zth curves get no pulse. A device whose string lies outside 1..3 also gets 0, so lastdauer
    // is only indexed with 0..2.
    k.puls = (!a.ZTH && strang >= 1 && strang <= 3) ? v.lastdauer[strang - 1] : 0;
}

// The text ends with a blank so that callers can append an "and" clause or an "order by" directly.
// Its three placeholders take key, device and kind.
const QString Auswahl = QStringLiteral(
    "select * from AKKURVEN where AUFTRAGKEY = ? and BAUTEILNR = ? and ZTH = ? and WURZEL_T = 0 and TD = 0 ");

} // namespace

// Returns 0 both when no row matches and on a query error. With several matching rows, the first
// one fetched wins.
qint32 ZthVersuchsKey(FbDatabase &db, const QString &versuchsnr, QString *fehler)
{
    FbQuery q(db, QStringLiteral("select AUFTRAGKEY from AUFTRAEGE where VERSUCHSNR = ?"));
    qint32 key = 0;
    if (q.exec({ versuchsnr }) && q.next())
        key = q.value(0).toInt();
    else if (fehler)
        *fehler = q.lastError().isEmpty() ? QStringLiteral("Versuch \"%1\" nicht gefunden.").arg(versuchsnr)
                                          : q.lastError();
    q.close();
    return key;
}

bool ZthKurveLesen(FbDatabase &db, qint32 key, int bauteil, int zyklus, int zth,
    const QVector<double> &zeitbasis, ZthKurve &kurve, QString *fehler)
{
    Versuchsangaben v;
    if (!versuchLesen(db, key, v, fehler))
        return false;
    const int art = artAufloesen(db, key, bauteil, zth);
    QString sql = Auswahl;
    QVariantList param { key, bauteil, art };
    // A cycle number selects exactly that cycle. ZthLetzterZyklus sorts descending, so the first
    // row fetched is the highest cycle; any other negative value sorts ascending and gives the
    // first cycle.
    if (zyklus >= 0) {
        sql += QStringLiteral("and ZYKLUSNR = ?");
        param << zyklus;
    } else {
        sql += zyklus == ZthLetzterZyklus ? QStringLiteral("order by ZYKLUSNR desc")
                                          : QStringLiteral("order by ZYKLUSNR");
    }
    FbQuery q(db, sql);
    if (!q.exec(param)) {
        if (fehler)
            *fehler = q.lastError();
        return false;
    }
    if (!q.next()) {
        if (fehler)
            *fehler = zyklus >= 0
                ? QStringLiteral("Prüfling %1 hat keine Abkühlkurve in Zyklus %2.").arg(bauteil).arg(zyklus)
                : QStringLiteral("Prüfling %1 hat keine gespeicherte Abkühlkurve.").arg(bauteil);
        return false;
    }
    TAbkuehlkurve a;
    if (!TDMVelka::AbkuehlkurveLesen(q, a, fehler)) {
        q.close();
        return false;
    }
    q.close();
    // Reset so that values from an earlier use of kurve do not survive where fuellen leaves a
    // field untouched, such as the √t window.
    kurve = ZthKurve();
    kurve.auftragKey = key;
    fuellen(a, v, zeitbasis, kurve);
    return true;
}

int ZthKurvenAnzahl(FbDatabase &db, qint32 key, const QVector<int> &bauteile, int zth)
{
    int summe = 0;
    for (int b : bauteile) {
        FbQuery q(db,
            QStringLiteral(
                "select count(*) from AKKURVEN where AUFTRAGKEY = ? and BAUTEILNR = ? and ZTH = ? and "
                "WURZEL_T = 0 and TD = 0"));
        // The kind is resolved per device, so with zth = -1 one device may count its Zth curves
        // and another its ordinary ones. A failing query adds nothing.
        if (q.exec({ key, b, artAufloesen(db, key, b, zth) }) && q.next())
            summe += q.value(0).toInt();
        q.close();
    }
    return summe;
}

bool ZthKurvenDurchlaufen(FbDatabase &db, qint32 key, int bauteil, int zth, const QVector<double> &zeitbasis,
    const std::function<bool(const ZthKurve &)> &jede, QString *fehler)
{
    Versuchsangaben v;
    if (!versuchLesen(db, key, v, fehler))
        return false;
    FbQuery q(db, Auswahl + QStringLiteral("order by ZYKLUSNR"));
    if (!q.exec({ key, bauteil, artAufloesen(db, key, bauteil, zth) })) {
        if (fehler)
            *fehler = q.lastError();
        return false;
    }
    while (q.next()) {
        TAbkuehlkurve a;
        if (!TDMVelka::AbkuehlkurveLesen(q, a, fehler)) {
            q.close();
            return false;
        }
        ZthKurve k;
        k.auftragKey = key;
        fuellen(a, v, zeitbasis, k);
        // A callback returning false ends the walk with success, not with an error.
        if (!jede(k)) {
            q.close();
            return true;
        }
    }
    return true;
}
