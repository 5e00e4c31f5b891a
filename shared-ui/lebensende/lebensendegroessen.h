#pragma once
// The quantities watched for wear-out (the MESSDATEN columns with percentage limits), their limits
// and references from the test record, and the detector's settings (section "Lebensdauer"), shared
// by the admin's page "Lebensdauer" and the client's device boxes.
#include "lebensende.h"

#include <QString>
#include <QVector>
#include <vector>

struct TVersuchskopfDaten;
struct TMessdatensatz;

struct TLebensendeGroesse {
    QString name; // shown ("Vf Ende", "Rth A", …)
    int chartWert; // index into TChartZeile::Geraet
    bool spannung; // default limit +5 % (voltages), else +20 %
    QString schluessel; // in the setting "Lebensdauer"/"Groessen" (ASCII: "VfEnde", "RthA", …)
};

// "Vf Ende" first: the forward voltage at the end of the load pulse is the bond wires' witness.
const QVector<TLebensendeGroesse> &LebensendeGroessen();

// The detector's settings, section "Lebensdauer": the healthy drift allowance r in % per cycle
// ("Drift_r_je_Zyklus") and the threshold h in standard errors of the device's own scatter
// ("Schwelle_h_Sigma"); defaults calibrated on simulated devices (bench/eol). Block length, run-in
// and the scatter follow each device's data.
struct TLebensendeEinstellungen {
    double r = auswertung::LebensendeOptionen().rProzentJeZyklus;
    double h = auswertung::LebensendeOptionen().hSigma;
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

// The quantities whose state drives a device's mark and mail in the client. Without the setting
// "Lebensdauer"/"Groessen" (or with it empty): the forward voltage at the end of the load pulse
// (bond wires) and Rth A (solder) always, a further quantity when the test sets its limit in per
// cent. The setting lists the keys of the chosen quantities, separated by ";" ("keine": none).
QVector<bool> LebensendeGroessenVorgabe(const TVersuchskopfDaten &kopf);
QVector<bool> LebensendeGroessenWahl(const TVersuchskopfDaten &kopf);
// Writes the choice to the setting; `vorgabe` removes it, so that the rule above applies again.
void LebensendeGroessenSpeichern(const QVector<bool> &wahl, bool vorgabe);

// The choice as a plain list (index as in LebensendeGroessen()), for EntscheideGeraetLebensende.
std::vector<bool> LebensendeWahlListe(const QVector<bool> &wahl);
