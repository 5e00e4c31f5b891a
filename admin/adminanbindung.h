#pragma once
// The wiring place of the evaluation program: every connection between the admin window's
// controls and the data module lives here. Test management (choosing, loading, new test,
// reloading), the measurement table, the exports, the maintenance page and the client watchdog.
#include "kalibrierung.h"
#include "versuchskopf.h"

#include <QObject>
#include <QPointer>
#include <memory>

class QComboBox;
class QPushButton;
class TDMVelka;
class TFoAdmin;
class TKaliProfilSeiten;
class TLiveAnzeige;
class TMesstabelle;
class TToolsSeite;
class TZthAuswertung;

// Compaction preset of the value history for a number of stored records: the factor (10, 100,
// 1000) above the thresholds, 0 when below the first (the controls are then left as they are).
int VerdichtungVoreinstellung(qint64 anzahlDatensaetze, int ab10, int ab100, int ab1000);

// The statistics memo of a loaded test: counts, heading and the per-device lines.
QStringList StatistikMemoZeilen(const TVersuchskopfDaten &rec, const QStringList &statistik);

class TAdminAnbindung : public QObject
{
    Q_OBJECT
public:
    TAdminAnbindung(TFoAdmin *fenster, TDMVelka *dm);
    ~TAdminAnbindung() override;

    // ---- Test management ----------------------------------------------------------------------
    // Refills the test pick list from the data module's list (reloaded when marked).
    void VersuchslisteFuellen();
    // Loads a test into the window; seitenwechsel switches to "Versuchsparameter" first.
    // chartSeiteLaden false: a shown value-history page is loaded by the caller (reload).
    void VersuchLadenAnzeigen(qint32 key, bool seitenwechsel, bool chartSeiteLaden = true);
    void NeuerVersuch();
    // "Nochmal laden / nachladen", "Neu laden" and the show request of a second start.
    void Neuladen();
    // Edits not yet saved (Btn_Speichern enabled): true when the operator agrees to discard them
    // (asked, default "Nein"); true at once when there are none.
    bool AenderungenVerwerfenErlaubt();
    bool wartung() const { return m_wartung; }
    void setWartung(bool on) { m_wartung = on; }
    const TKalibrierdaten &kalibrierdaten() const { return m_kali; }
    TKaliProfilSeiten *kaliProfilSeiten() const { return m_seiten; }
    // Devices selected for the charts: the window's device flags, set from BELEGUNG_AKTUELL when a
    // test is loaded or created and changed in `CL_Kanaele` and the chart set-up dialog.
    const TBauteilArray<bool> &geraeteAuswahl() const;

    // ---- Measurement table ---------------------------------------------------------------------
    TMesstabelle *messtabelle() const { return m_tabelle; }
    void TabelleZeigen();
    void TabelleSchliessen();
    // "Live" on the pages "Werteverlauf" and "Tabelle": a recording test followed as it grows.
    TLiveAnzeige *live() const { return m_live; }
    // Compaction factor preset by the last load (0: left as it was).
    int verdichtungVoreinstellung() const { return m_verdichtungVoreinstellung; }

    // ---- Thermal evaluation ----------------------------------------------------------------------
    // Opens (or brings up) the window "Zth-Auswertung" on the device's first or last curve of the
    // displayed test; zth: 1 Zth curves, 0 ordinary ones, -1 Zth curves when the device has any.
    void ZthAuswertungOeffnen(int bauteilNr, bool ersteKurve, int zth);
    TZthAuswertung *zthAuswertung() const;

    // ---- Exports -------------------------------------------------------------------------------
    void MessdatenExport();
    void VParameterExport();
    void ExportExtern();
    // The directory of the displayed test's exports (created when missing).
    QString Exportverzeichnis();

    // ---- Maintenance and query tool -------------------------------------------------------------
    TToolsSeite *tools() const { return m_tools; }
    void DatenbankBackup();
    void DatenbankRestore();
    void VersuchsdatenLoeschen();
    void QueryEinlesen();
    void QueryAusfuehren();

    // ---- Client watchdog -------------------------------------------------------------------------
    // Starts the client again when its process has gone (first activation done, box checked).
    void WatchdogTimer();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void versuchGewaehlt(int index);
    // The displayed test's devices (BELEGUNG_AKTUELL) become the device selection of the charts.
    void chartAuswahlSetzen();
    void statistikZeigen();
    void knoepfeAnlegen();
    // The data module's connection, opened again after it was closed; false: shown.
    bool verbinden();
    void tabelleAnlegen();
    void toolsAnlegen();
    // Dialogs of the maintenance page.
    bool warnung(const QString &text); // "Achtung", OK = true
    bool zugangscodeAbfragen(const QString &caption); // the access code entered exactly
    QStringList dateienWaehlen(
        const QString &titel, const QString &filter, const QString &suffix, bool vorhanden, bool mehrere);
    // Closes everything that holds the database open (before backup and restore).
    void allesSchliessen();
    // Connects again after maintenance and refills the pick list.
    void wiederVerbinden();
    // The save dialog of the exports; empty when cancelled. The export base directory setting
    // follows the chosen directory.
    QString exportDateiWaehlen(const QString &vorschlag);

    TFoAdmin *m_fenster;
    TDMVelka *m_dm;
    TKalibrierdaten m_kali;
    TKaliProfilSeiten *m_seiten = nullptr; // pages "Kalibrierdaten " and "T/I-Profil"
    bool m_wartung = false;
    bool m_fuellen = false;
    int m_verdichtungVoreinstellung = 0;
    QPointer<QPushButton> m_btnNeu, m_btnRefresh;
    TMesstabelle *m_tabelle = nullptr;
    TToolsSeite *m_tools = nullptr;
    QPointer<TZthAuswertung> m_zth;
    TLiveAnzeige *m_live = nullptr;
};
