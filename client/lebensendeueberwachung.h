#pragma once
// End of life watched live: every stored regular row feeds the device's detectors, one per quantity
// of LebensendeGroessen(). The chosen quantities (setting "Lebensdauer"/"Groessen", by default the
// forward voltage at the end of the load pulse, Rth A and every further quantity whose limit the
// test gives in per cent; the popup item "Lebensdauer: beobachtete Größen …" opens a dialog to
// choose) decide each device's state: its box on "Prüfstandwerte" shows it in a small mark (colour,
// forecast cycle, the full text as tooltip); a change to "Verschleiß" or "Lebensende" is logged and
// mailed (own switch on the mail page). A changed choice takes effect at once, since every quantity
// is followed all along. A loaded test's stored rows are read first, a block of rows per timer tick,
// so that the bench conversation goes on meanwhile.
#include "lebensende.h"
#include "lebensendegroessen.h"
#include "versuchskopf.h"

#include <QObject>
#include <QStringList>
#include <QVector>
#include <array>
#include <memory>
#include <vector>

class QLabel;
class QTimer;
class TDMVelka;
class TMailSystem;
class TMessdatenLeser;
class TVelkaHauptfenster;
struct TMessdatensatz;

class TLebensendeUeberwachung : public QObject
{
    Q_OBJECT
public:
    TLebensendeUeberwachung(
        TVelkaHauptfenster *fenster, TDMVelka *dm, TMailSystem *mail, QObject *parent = nullptr);
    ~TLebensendeUeberwachung() override;

    // A test was loaded: the detectors start again and the stored rows are read.
    void VersuchGeladen(const TVersuchskopfDaten &rec);
    // A row was stored (1) or kept in the spool (3).
    void zeileGespeichert(const TMessdatensatz &md, int ergebnis);

    bool historieGelesen() const { return !m_leser; }
    // The quantities that decide the states (index as in LebensendeGroessen()); a new choice is
    // applied to every device at once (changes it causes are logged, not mailed).
    const QVector<bool> &groessen() const { return m_wahl; }
    void GroessenSetzen(const QVector<bool> &wahl);
    // The dialog "Lebensdauer: beobachtete Größen" (Dlg_Lebensdauergroessen), opened over `eltern`:
    // a check box per quantity (Ch_Lebensende_<key>), "OK" stores and applies the choice,
    // "Vorgabe" returns to the default rule, "Abbrechen" leaves all as it was.
    void GroessenDialog(QWidget *eltern);
    // Worst state of a device over its quantities, with the text shown (tests, status).
    auswertung::LebensendeZustand zustand(int bauteil) const { return m_geraete[size_t(bauteil)].zustand; }
    QString text(int bauteil) const { return m_geraete[size_t(bauteil)].text; }
    // The last cycle judged for a device (-1: none yet). Rows reach the watch from the storage
    // thread, so under load it may run some rows behind what was handed to storage.
    double gesehenBis(int bauteil) const { return m_geraete[size_t(bauteil)].letzterZyklus; }


private:
    struct Geraet {
        bool belegt = false;
        double letzterZyklus = -1;
        std::vector<std::pair<int, auswertung::LebensendeVerfolgung>> verfolgung; // quantity, detector
        auswertung::LebensendeZustand zustand = auswertung::LebensendeZustand::ZuWenigDaten;
        QString text, kurz;
        double prognose = 0; // the forecast shown (0: none); passed by the cycles, it is updated
        std::array<int, 8> sprungAnzahl {}; // steps logged per quantity
    };
    void historieLesen();
    void wert(int bauteil, double zyklus, const std::array<double, 8> &werte, bool live);
    void bewerten(int bauteil, bool live);
    void anzeigen(int bauteil);
    QLabel *marke(int bauteil);

    TVelkaHauptfenster *m_fenster;
    TDMVelka *m_dm;
    TMailSystem *m_mail;
    QString m_versuchsnr;
    TVersuchskopfDaten m_rec; // the loaded test: its limits and the default choice
    QVector<bool> m_wahl;
    qint32 m_key = 0;
    std::array<Geraet, MaxBauteilNr + 1> m_geraete {};
    std::unique_ptr<TMessdatenLeser> m_leser;
    QTimer *m_historieTimer;
    std::vector<std::pair<int, std::array<double, 9>>> m_wartend; // live rows during the history read
};
