#pragma once
// "Live" on the pages "Werteverlauf" and "Tabelle": while a loaded test is still recording, every
// few seconds (setting "Programm"/"Live_Intervall_s", default 10) the rows stored since the last
// look are read and appended to the value history, the end-of-life evaluation and the table; the
// charts, states and rows grow in place. Ends by itself when the test is finished. Errors are shown
// in the pages' status labels, never in a dialog (the next tick tries again).
#include <QObject>
#include <QPointer>
#include <functional>

class QCheckBox;
class QLabel;
class QTimer;
class TDMVelka;
class TLebensdauerTrend;
class TMesstabelle;
class TWerteverlauf;
struct TVersuchskopfDaten;

class TLiveAnzeige : public QObject
{
    Q_OBJECT
public:
    TLiveAnzeige(TDMVelka *dm, const TVersuchskopfDaten *kopf, QObject *parent = nullptr);

    // The parts kept up to date (any may be missing); their check boxes switch live on and off.
    void setTeile(TWerteverlauf *werte, TLebensdauerTrend *trend, TMesstabelle *tabelle);
    // A test was loaded, created or none is shown: live ends; the boxes are enabled when the test
    // is still recording (not marked finished and no end-of-test event in its last cycle).
    void VersuchGeladen();
    // Switches live on or off (both boxes follow); on only while a recording test is loaded.
    void setAn(bool an);
    bool an() const { return m_an; }
    bool moeglich() const { return m_moeglich; }
    // One refresh (the timer's handler). A refresh still running when the next tick comes is not
    // started again. Rows found by the last refresh (the most any part added).
    void Aktualisieren();
    int letzteNeue() const { return m_letzteNeue; }
    QTimer *timer() const { return m_timer; }
    // Seconds between refreshes: "Programm"/"Live_Intervall_s" (1 … 3600; default 10).
    static int IntervallS();
    // Nothing runs while this says so (database maintenance, closing).
    std::function<bool()> gesperrt;

private:
    // The test has ended: its stored finished flag, or an end-of-test event (5, 6) from cycle
    // abZyklus on. *fehler when the database could not be asked.
    bool beendet(QString *fehler);
    void anzeigen(const QString &text, bool fehler);
    void boxenSetzen();

    TDMVelka *m_dm;
    const TVersuchskopfDaten *m_kopf;
    QPointer<TWerteverlauf> m_werte;
    QPointer<TLebensdauerTrend> m_trend;
    QPointer<TMesstabelle> m_tabelle;
    QTimer *m_timer;
    bool m_an = false, m_moeglich = false, m_laeuft = false;
    qint32 m_abZyklus = 0; // end-of-test events are looked for from this cycle on
    int m_letzteNeue = 0;
    QString m_letzterFehler; // logged once per burst of the same error
};
