#pragma once
// The devices of stored tests for the lifetime statistics: per device its last stored cycle, the
// bench's limit stop (a fault row of the device with a supervision fault), ΔTj and Tj as medians of
// its cycle rows over the first tenth of its life, the pulse time of its string, and the failure
// decision made from them.

#include "weibull_geraete.h"
#include "weibull_lebensmodell.h"

#include <QString>
#include <QVector>

class FbDatabase;

struct LebensdauerGeraet {
    qint32 key = 0;
    QString versuchsnr;
    int bauteilnr = 0;
    int strang = 0;
    double ersterZyklus = 0, letzterZyklus = 0;
    double grenzStopp = 0; // 0: none
    double deltaTj = 0; // K, median
    double tjMax = 0, tjMin = 0, tjMittel = 0; // °C, medians
    double ton = 0; // s, load time of the string
    auswertung::Ausfallentscheidung entscheidung;

    // The device as a unit of the statistics; Tj in K (minimum or mean)
    auswertung::LebensdauerEinheit einheit(bool tjMinimum) const;
};

struct LebensdauerVersuch {
    qint32 key = 0;
    QString versuchsnr;
    int geraete = 0, ausfaelle = 0;
    double deltaTj = 0; // median over its devices, K
};

struct LebensdauerDaten {
    QVector<LebensdauerGeraet> geraete;
    QVector<LebensdauerVersuch> versuche;
    QString fehler; // empty when read
};

// Reads the devices of the given tests (keys). The failure decision is made here
// (auswertung::EntscheideAusfall) from the data store's sources.
LebensdauerDaten LebensdauerdatenLaden(FbDatabase &db, const QVector<qint32> &keys);

// The key of a test given by its test number (or, failing that, by its key); 0 when none.
qint32 LebensdauerVersuchSuchen(FbDatabase &db, const QString &nrOderKey);

// Median of the values whose cycle lies in the first tenth of the life (cycle ≤ max(first cycle,
// life/10)); NaN without values.
double MedianErstesZehntel(const QVector<double> &zyklen, const QVector<double> &werte, double leben);
