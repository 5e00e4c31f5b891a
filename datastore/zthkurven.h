#pragma once
// Cooling curves for the thermal evaluation: one measured tVm curve of a device read from AKKURVEN
// as times (s, from the cooling-curve time base) and temperatures (°C), with what the test says
// about it: the heating power, the √t window and, for an ordinary cycling curve, the load pulse
// it follows. Plain data, so the evaluation needs nothing of the data store.
#include <QString>
#include <QVector>
#include <functional>
#include <vector>

class FbDatabase;

struct ZthKurve {
    qint32 auftragKey = 0;
    int bauteil = 0;
    int zyklus = 0;
    bool zth = false; // recorded in the Zth measuring mode (a step response)
    std::vector<double> t, temp; // s, °C; as many as the curve has values and the time base entries
    double leistung = 0; // PV, W
    double wurzelP1 = 0, wurzelP2 = 0; // √t window, s (0: none stored)
    double puls = 0; // s: load duration of the device's string for an ordinary curve; 0 for Zth
};

// Which cycle: a cycle number, or the first or the last stored one.
enum : int { ZthErsterZyklus = -1, ZthLetzterZyklus = -2 };

// Key of a test number; 0 when there is none (fehler says so).
qint32 ZthVersuchsKey(FbDatabase &db, const QString &versuchsnr, QString *fehler);

// Reads one measured tVm curve of the device. zth: 1 Zth curves, 0 ordinary curves, -1 the Zth
// curves when the device has any, else the ordinary ones. false with *fehler when there is none
// or it cannot be read.
bool ZthKurveLesen(FbDatabase &db, qint32 key, int bauteil, int zyklus, int zth,
    const QVector<double> &zeitbasis, ZthKurve &kurve, QString *fehler);

// Number of measured tVm curves of the devices of the kind (zth as above, resolved per device).
int ZthKurvenAnzahl(FbDatabase &db, qint32 key, const QVector<int> &bauteile, int zth);

// Hands every measured tVm curve of the device, in ascending cycle order, to `jede`; stops when it
// returns false. false with *fehler when the curves cannot be read.
bool ZthKurvenDurchlaufen(FbDatabase &db, qint32 key, int bauteil, int zth, const QVector<double> &zeitbasis,
    const std::function<bool(const ZthKurve &)> &jede, QString *fehler);
