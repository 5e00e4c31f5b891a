#pragma once
// The quantities watched for wear-out (the MESSDATEN columns with percentage limits), their limits
// and references from the test record, and the detector's settings (section "Lebensdauer"), shared
// by the admin's page "Lebensdauer" and the client's device boxes.
#include "lebensende.h"

#include <QString>
#include <QVector>

struct TVersuchskopfDaten;
struct TMessdatensatz;

struct TLebensendeGroesse {
    QString name; // shown ("Vf Ende", "Rth A", …)
    int chartWert; // index into TChartZeile::Geraet
    bool spannung; // default limit +5 % (voltages), else +20 %
};

// "Vf Ende" first: the forward voltage at the end of the load pulse is the bond wires' witness.
const QVector<TLebensendeGroesse> &LebensendeGroessen();

// Drift allowance r (% per 100 000 cycles) and alarm threshold h (%), section "Lebensdauer", keys
// "Drift_r" and "Schwelle_h"; defaults calibrated on simulated devices (bench/eol).
struct TLebensendeEinstellungen {
    double r = auswertung::LebensendeOptionen().rProzentJe100k;
    double h = auswertung::LebensendeOptionen().hProzent;
};
TLebensendeEinstellungen LebensendeEinstellungenLesen();

// The limit as rise over the reference in %: the test's percentage limit of the quantity (upper
// field in percent mode, above 100 %), else +5 % for voltages and +20 % for Rth and ΔtVm.
double LebensendeGrenzeProzent(const TVersuchskopfDaten &kopf, int groesse);
// Options for one device: limit, the test's reference (when set and above 0), r and h.
auswertung::LebensendeOptionen LebensendeOptionenFuer(
    const TVersuchskopfDaten &kopf, int groesse, int bauteil, const TLebensendeEinstellungen &e);
// The quantity's value in a stored measurement record.
double LebensendeWert(const TMessdatensatz &md, int groesse);
