#pragma once
// The bench link of the client joined to its main window: the link's hooks (test load and save,
// run buttons and their deferred clicks), the status display painted into the frame's controls
// (status, mode and error labels, test panel, test number, group displays of "Prüfstandwerte"),
// the run operations behind the buttons, the start at the first activation and the close.
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <array>

#include "tfodoku.h"

class BenchLink;
class QLabel;
class QLineEdit;
class QPushButton;
class TCaptionPanel;
class TLed;
class TDMVelka;

class TStatusleiste;
class QWidget;
class TMailSystem;
class TLebensendeUeberwachung;
class TKaliProfilSeiten;
class TKalibrierPanel;
class TVelkaHauptfenster;
struct TStatusanzeige;

// Start check of the client's measurement journal (after the database is open): the text that ends
// the program when another running client holds the journal, else empty. What the start found in
// the journal and the journals that no running client holds are shown and logged.
QString MessjournalPruefen(TDMVelka &dm);

class TBenchAnbindung : public QObject
{
    Q_OBJECT
public:
    // Creates the link (child of this object) for the window and the data module.
    TBenchAnbindung(TVelkaHauptfenster *fenster, TDMVelka *dm, QObject *parent = nullptr);
    ~TBenchAnbindung() override;

    BenchLink *link() const { return m_link; }

    // Starts the poll timer and the watchdog of the link (once; at the first activation).
    void start();
    // Program end: timers stopped, awaited letter forgotten, connection closed and waited for.
    // The link stores nothing afterwards.
    void shutdown();

    // Redraws the status area from the link's state.
    void RefreshStatusDisplay();
    // A redraw now, or as soon as the last one is 40 ms old.
    void anzeigeAnfordern();
    int anzahlAnzeigen() const { return m_anzeigen; }
    TStatusleiste *statusleiste() const { return m_leiste; }
    TMailSystem *mailsystem() const { return m_mail; }
    TLebensendeUeberwachung *lebensende() const { return m_lebensende; }
    TKaliProfilSeiten *kaliProfilSeiten() const { return m_seiten; }
    TKalibrierPanel *kalibrierPanel() const { return m_kaliPanel; }
    // Enabling of the run buttons.
    void UpdateRunButtons();
    // Loads the test with that key into the window (the bench runs another test, or the operator
    // chose one).
    void LoadTest(int key);

    // Run operations (handlers of the run buttons).
    void BtnParametersendenClick();
    void BtnVorlaufClick();
    void BtnAufzeichnenClick();
    void BtnVersuchstoppenClick();
    void BtnVersuchabmdeldenClick();
    void BtnHVTestClick();
    void BtnKalibrierungClick();
    void BtnNTKonfigClick();

    bool bereit() const { return m_bereit; }
    TFoDoku *dokuForm() const { return m_doku; }

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    // Test selector: refills its list from the database (entering it, double click) and loads
    // the chosen test.
    void versuchslisteFuellen();
    void versuchGewaehlt(int index);
    QPushButton *knopf(char letter) const;
    void fehlerlabelZeigen();
    // Counts of the measurement storage on the status bar (spool, refused rows and records).
    void speicherStandZeigen();
    void solltempZeigen();
    void zaehlerZeigen();
    void zeigen(const TStatusanzeige &a);
    // Documentation step of P, V and S; false when the operator aborts the action.
    bool dokumentieren(const QString &titel, bool schalter);
    // Column 3 of the device grids from the header's gate voltages.
    void gatespannungenZeigen();
    void laststromAbgelehntZeigen();
    void logSeiteAufbauen(QWidget *seite);
    void operationBeginnen();
    void operationBeenden();
    void startenVS(char letter);

    TVelkaHauptfenster *m_fenster;
    QPointer<TDMVelka> m_dm;
    BenchLink *m_link;
    bool m_bereit = false; // run buttons usable: from the first activation, false while sending
    bool m_frageOffen = false; // the change-note question is open: no run operation may start
    bool m_gestartet = false;
    bool m_beendet = false;
    bool m_listeFuellen = false;
    // A test key of the bench that the database did not hold: not loaded again on every status
    // record while the bench keeps reporting it.
    int m_fehlgeschlagenerKey = 0;
    // What the measurement storage wants the operator to see on the error label while the bench
    // reports nothing.
    QString m_speicherHinweis;
    QString m_journalFehler; // why the journal cannot take records (red on the error label)
    QPointer<TFoDoku> m_doku;
    TStatusleiste *m_leiste = nullptr;
    // The widgets every status refresh writes, looked up once the window is built (a lookup by
    // name walks the whole window, thousands of widgets of the live display).
    void anzeigeZeigerHolen();
    bool m_zeigerGeholt = false;
    QPointer<QLabel> m_labStatus, m_labBetriebsart, m_labFehler, m_labSpeicherstand;
    std::array<QPointer<QLineEdit>, 2> m_anzVersuchsnr;
    std::array<QPointer<TLed>, 11> m_leds;
    std::array<QPointer<TCaptionPanel>, 4> m_strangPanel; // 1..3
    QHash<QString, QPointer<QPushButton>> m_knoepfe; // run buttons by name
    TMailSystem *m_mail = nullptr;
    TLebensendeUeberwachung *m_lebensende = nullptr; // end of life per device, on the device boxes
    QPointer<QObject> m_logListe;
    TKaliProfilSeiten *m_seiten = nullptr;
    TKalibrierPanel *m_kaliPanel = nullptr;
    QTimer m_anzeigeTimer;
    QElapsedTimer m_letzteAnzeige;
    int m_anzeigen = 0; // redraws of the status area
    int m_solltempGezeigt = 0;
};
