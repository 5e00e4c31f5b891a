#pragma once
// The calibration panel `Panel_TK` of the page "Kalibrierdaten": start, step and end
// temperature, settling time, cycle duration, lead, acquisition condition with its bands or
// voltage tolerance; its settings in section "Velka_KALI" and the range of the settling time.
#include "benchcommands.h"
#include "kalibrierung.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QSpinBox;
struct TClientOptionen;
struct TKaliEinstellungen;

class TKalibrierPanel : public QWidget
{
    Q_OBJECT
public:
    TKalibrierPanel(const TClientOptionen &opt, QWidget *parent = nullptr);

    // The stored values (activation); the panel saves its changes from then on.
    void einstellungenAnwenden(const TKaliEinstellungen &e);
    void SaveCalibrationSettings();
    // Range and hint of `Ed_Tau`; rec = the loaded test (nothing happens without one).
    void UpdateTauRange(const TVersuchskopfDaten *rec);
    // The test whose occupied devices the settling time depends on.
    void setVersuch(const TVersuchskopfDaten *rec) { m_rec = rec; }

    // Start and end in the order of the run's direction: heating ("Erfassung beim Aufheizen")
    // start <= end, cooling start >= end; swapped otherwise, unless the operator is in one of the
    // two fields (then when they leave it).
    void reihenfolgeOrdnen();

    TKaliPanelWerte werte() const; // for "K"
    void PanelToKaliParameter(TKaliParameter &p) const;
    void KaliParameterToPanel(const TKaliParameter &p);

    QDoubleSpinBox *edTau() const { return m_tau; }
    QDoubleSpinBox *edLoadtime() const { return m_zyklus; }
    QComboBox *edErfassung() const { return m_erfassung; }

private:
    void edKalaipramChange(QWidget *feld);
    void ED_ErfassungKaliChange();

    bool m_modusauswahl = false;
    bool m_aufbau = true; // settings not applied yet: nothing is saved
    double m_tauMin = 1, m_tauMax = 200;
    const TVersuchskopfDaten *m_rec = nullptr;
    QSpinBox *m_start, *m_inc, *m_ende, *m_vorhalt, *m_bandUnten, *m_bandOben;
    QDoubleSpinBox *m_tau, *m_zyklus, *m_toleranz;
    QCheckBox *m_ansteigend;
    QComboBox *m_erfassung;
    QLabel *m_labUnten, *m_labOben, *m_labToleranz, *m_labVorhalt;
};
