#pragma once
// The client's conversation with the bench controller: one TCP connection, the poll cycle that
// drives it, the commands, the evaluation of every record the bench sends, the plant status and
// the live values. Owns the socket and its timers; shows nothing itself. The window connects to
// the signals and installs the few hooks through which the link reaches window operations (test
// load and save, run buttons, calibration panel).
#include "anlagenstatus.h"
#include "benchcommands.h"
#include "benchframer.h"
#include "kalibrierung.h"
#include "messdaten.h"
#include "statussatz.h"
#include "versuchskopf.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>
#include <QVector>
#include <array>
#include <functional>

class TDMVelka;

// One live chart point: the series of a device or string whose title begins with `serie`,
// `kanal` completes it for the temperature channels ("A", "B", "C", "D", "KK").
struct TChartPunkt {
    QString serie;
    QString kanal;
    int index = 0; // device number, string number, or 0 for plant series
    double wert = 0;
};

// Display slots of the cooling curves.
enum class TKurvenSlot {
    GemessenTvm,
    ExtrapoliertTvm,
    GemessenTd,
    ExtrapoliertTd,
    ZthGemessen,
    ZthExtrapoliert
};

// Extremes of the cooling-curve chart axes, kept while curves arrive.
struct TKurvenAchsen {
    bool autoSpannung = true, autoTemperatur = true;
    bool spannungZurueckgesetzt = true, temperaturZurueckgesetzt = true;
    double spannungMax = 0, spannungMin = 0, temperaturMax = 0, temperaturMin = 0;
    double zeitMax = 0; // s
    void zuruecksetzen()
    {
        spannungZurueckgesetzt = temperaturZurueckgesetzt = true;
        zeitMax = 0;
    }
};

struct TBenchLinkEinstellungen {
    QString host = QStringLiteral("192.168.10.20"); // "Velka"/"IPAdresse"
    quint16 port = 1209; // "Velka"/"Port"
    int timeoutMs = 10000; // "Velka"/"Timeout"
    int reconnectAfterMs = 100; // "Velka"/"Reconnect_after"
    int frequenzZMs = 100; // "Velka"/"Frequenz_Z"
    int connectionTimerMs = 100; // "Programm"/"Connection_timer"
    // "Programm"/"Nachholen_ms": pace of the poll cycle while the bench holds records or curves
    // (as "Connection_timer" or above: the normal pace)
    int nachholenMs = 5;
    int watchdogMs = 500;
    bool logReceiveline = false; // "Programm"/"LOG_Receiveline"
    int bestaetigungStromBeiA = 100; // "Programm"/"Bestätigumg_Strom_bei_A"
    bool netzteilKonfig = false; // "Velka"/"Netzteile_Konfig_Anzahl" not "nein"
    int netzteilAnzahl = 0;
    // Options of "Programm.Optionen" read by the client
    bool useSolltempAnzeigen = false, useHVModus = false, useStromabSchrittweise = false, useKelm = false,
         useTOTZweig = false, useLWS = false, useDialogStartOhneLimits = false;

    void lesen();
};

// Everything the status display refresh shows, computed from the link's state.
struct TStatusanzeige {
    AnlagenStatus::Statuslabels labels;
    AnlagenStatus::Testpanel testpanel;
    AnlagenStatus::Fehlerlabel fehlerlabel;
    bool benchHatVersuch = false;
    QString versuchsnr; // `Anz_Versuchsnr`; empty while the bench has no test
    QStringList statuszeile; // row 1 of `StatusAnzeige`, columns 0..10
    QVector<int> leds; // colour index of `Chk01`..`Chk11` (3 on, 4 off); empty = unchanged
    bool uhrzeitAktiv = false;
    QString uhrzeit; // `Uhrzeit`: "hh:nn", or "--:--" while the link is down
    QString canStatus;
    TCanFarbe canFarbe = TCanFarbe::Weiss;
    // Only when a new status record arrived since the last refresh:
    bool frisch = false;
    std::array<bool, 4> strangAktiv {}; // caption of `Panel_Strang1`..3 lime
    struct Gruppe {
        int bauteilNr = 0;
        bool hervorheben = false;
        qint16 funktion = 0;
        bool bildAktiv = false; // occupied and its string has a load time: the window
                                // multiplies by the position of the device type's picture
        QVector<double> werte; // PV, DURCHFLUSS, VG, IG, TVD_0, ... TEMP_MIN_A (33 values)
    };
    QVector<Gruppe> gruppen;
};
// Captions of the status line from section "Statuszeile".
QStringList StatuszeilenTitel();

// What a "D" record carries beside the measurement record.
struct TDatensatzInhalt {
    int zaehler = 0; // data-record counter of the bench (field 3)
    bool bauteil = false; // the device belongs to the device set: a measurement, not an event
    qint16 funktion2 = 0; // second device function value (field 37), not stored
};
// Number of fields of a "D" record.
constexpr int kDatensatzFelder = 58;
// A "D" record whose fields could have come from the bench: exactly 58 fields, each empty or a
// decimal integer (the last one may carry a follow-up marker). Anything else is text of two
// records run together or a damaged record; its values would land in the wrong columns. `grund`
// says what is wrong.
bool DatensatzPlausibel(const BenchFields &f, QString *grund = nullptr);
// Reads fields 1..58 of a "D" record into the measurement record and the header (finished flag,
// per-device gate and VCE values, references still unset on a regular cycle record). Fields of
// the device block are read only for a device of the device set; C and D only with cd.
TDatensatzInhalt DatensatzLesen(const BenchFields &f, bool cd, TMessdatensatz &md, TVersuchskopfDaten &k,
    const std::function<QString(int)> &ereignistext);

Q_DECLARE_METATYPE(TChartPunkt)
Q_DECLARE_METATYPE(TKurvenSlot)

class BenchLink : public QObject
{
    Q_OBJECT
public:
    explicit BenchLink(QObject *parent = nullptr);
    ~BenchLink() override;

    // ---- Wiring ------------------------------------------------------------------------------
    TBenchLinkEinstellungen einstellungen;
    TParameterEinstellungen parameterEinstellungen;
    AnlagenStatus anlage;
    // The data module stores through its measurement storage thread; the results come back to
    // the link, which logs the fields of a row the database refused. nullptr: nothing is stored any more.
    void setDataModule(TDMVelka *dm);
    // The loaded test's header and the calibration data belong to the window; without them the
    // link uses its own.
    void setKopf(TVersuchskopfDaten *kopf) { m_kopf = kopf ? kopf : &m_ownKopf; }
    TVersuchskopfDaten &kopf() { return *m_kopf; }
    void setKalibrierdaten(TKalibrierdaten *d) { m_kali = d ? d : &m_ownKali; }
    TKalibrierdaten &kalibrierdaten() { return *m_kali; }
    // The PC clock (tests set their own).
    std::function<QDateTime()> uhr = [] { return QDateTime::currentDateTime(); };
    // Loads the test with that key into the header (the window's LoadTest).
    std::function<void(int key)> versuchLaden;
    // Saves the whole test (after a complete calibration run).
    std::function<void()> versuchSpeichern;
    // The calibration panel's parameters (for the calibration files).
    std::function<TKaliParameter()> kaliParameter;
    // Run buttons of the window: enabled state and click, by letter "A", "B", "P", "S", "V".
    std::function<bool(char)> buttonEnabled;
    std::function<void(char)> clickButton;
    // Check box `Ch_Solltemp_erreicht`, `Ch_Tempzeigen`, `Ch_vorheizen`.
    std::function<bool()> solltempErreicht;
    bool tempZeigen = false;
    // The link runs its own watchdog and blink timer; a window that drives them clears this.
    bool eigeneTimer = true;
    // Sample times of the cooling curves ("Abkuehlkurve_T.csv"), s.
    QVector<double> abtastzeiten;
    TKurvenAchsen achsen;

    // Reads every setting of the link and the code tables.
    void einstellungenLesen();
    // First activation of the window: stamps, poll timer, watchdog.
    void start();
    // Program end: stop the timers, clear the awaited letter, close the socket and wait for it.
    void shutdown();

    // ---- Link state ----------------------------------------------------------------------------
    bool linkUp() const;
    char awaitedLetter() const { return m_framer.awaited(); }
    void clearAwaited() { m_framer.clearAwaited(); }
    // As a command would set it (the record of that letter is then taken).
    void setAwaitedLetter(char c) { m_framer.setAwaited(c); }
    bool receiving() const { return m_receiving; }
    bool busy() const { return m_receiving || m_framer.answerPending() || m_sendingC || m_sendingF; }
    int benchKey() const { return m_benchKey; }
    bool benchHasTest() const { return m_benchKey > 0; }
    // Records or curves wait in the bench and may be fetched back to back ("Nachholen_ms").
    bool nachholenAktiv() const;
    bool datenWartet() const { return m_datenWartet; }
    bool messkurveWartet() const { return m_messkurveWartet; }
    bool extrapolKurveWartet() const { return m_extrapolWartet; }
    int kalibrierstatus() const { return m_kalibrierstatus; }
    bool uhrAbweichend() const { return m_uhrAbweichend; }
    QString journalFehler() const { return m_journalFehler; }
    bool gatesGesendet() const { return m_gatesGesendet; }
    bool hvZustand() const { return m_hv; }
    int letzterBestaetigterStrom() const { return m_bestaetigterStrom; }
    void setLetzterBestaetigterStrom(int a) { m_bestaetigterStrom = a; }
    QString letzterBefehl() const { return m_letzterBefehl; }
    int pufferGroesse() const { return m_framer.bufferedSize(); }
    void clearRequests();
    // Last-stored-cycle tables of the cooling curves: 0 tVm measured, 1 tVm extrapolated,
    // 2 diode measured, 3 diode extrapolated; index = device number.
    int letzterGespeicherterZyklus(int art, int nr) const { return m_letzterZyklus[size_t(art)][size_t(nr)]; }
    void kurvenZyklenZuruecksetzen(int nr, bool tvm, bool diode);

    // ---- Records -------------------------------------------------------------------------------
    TMessdatensatz &messdatensatz() { return m_md; }
    qint16 funktionswert2() const { return m_funktion2; }
    const TAbkuehlkurve &abkuehlkurve() const { return m_akk; }
    const TLivewerte &livewerte(int nr) const { return m_live[size_t(qBound(0, nr, 29))]; }
    const TAnlagenwerte &anlagenwerte() const { return m_anlagenwerte; }
    bool statusFrisch() const { return m_statusFrisch; }
    void statusFrischGezeigt() { m_statusFrisch = false; }

    // The status display refresh: recomputes the error label and returns what to show; clears
    // the status-fresh mark.
    TStatusanzeige RefreshStatusDisplay();

    // Cuts and evaluates every complete awaited record of the receive buffer.
    void ProcessReceiveBuffer();
    // A chunk as the socket delivers it (the data event without the socket read).
    void datenEmpfangen(const QByteArray &chunk);
    // One poll-cycle tick, callable directly by tests.
    void ConnTimerTimer();
    void watchdogTimer();
    void BlinktimerTimer();

    // ---- Commands ------------------------------------------------------------------------------
    void SendCommand(const QString &text);
    // Common start of a run button: logs it and defers it while data are being received.
    // true: go on now; false: recorded as the pending request.
    bool laufbefehlBeginnen(char letter);
    char pendingRequest() const { return m_pending; }
    void setPendingRequest(char c) { m_pending = c; }
    // Waits (processing events) until no answer is pending.
    void aufLinkWarten();
    // Send-parameters sequence; false when "P" was refused (nothing further sent).
    bool ParameterSenden();
    void VorlaufStarten();
    void AufzeichnungStarten();
    void KalibrierlaufStarten(const TKaliPanelWerte &panel);
    void VersuchStoppen();
    void VersuchAbmelden();
    void HVModusUmschalten();
    // Restart the timeout clocks (after a long dialog or a test load).
    void timeoutUhrNeustarten();
    void statusUhrNeustarten();

signals:
    void statusChanged(); // refresh the status display
    void liveValuesChanged(int bauteilNr);
    void curveReceived(const TAbkuehlkurve &kurve, TKurvenSlot slot);
    void chartPoints(const QDateTime &zeit, const QVector<TChartPunkt> &punkte);
    void timeWindowAdvance(const QDateTime &benchTime);
    void message(const QString &text); // also shown through the operator prompt
    void queueMail(const QString &subject, const QString &text);
    void errorLabelChanged();
    void headerChanged(); // show the header in the controls (RecToAnz)
    void gateVoltageChanged(int bauteilNr, int wert);
    void calibrationChanged();
    void fitResult(int zeile, int spalte, const QString &text);
    void activityToggled(const QString &text); // label `LT`
    void testSelectorEnable(bool enable);
    void plantStatusFileDue();
    void laststromAbgelehnt();
    void connectionChanged(bool up);
    // The journal cannot take records (text: why; records are not fetched meanwhile) or can again.
    void journalStateChanged(bool ok, const QString &text);

private:
    class Handler;
    friend class Handler;
    bool evaluateRecord(char letter, const char *body, int len);
    void auswertenD(const BenchFields &f);
    void auswertenH(const BenchFields &f);
    void auswertenKurve(const BenchFields &f, bool extrapoliert);
    void auswertenZ(const BenchFields &f);
    void zNachlauf(int bauteil, const QDateTime &zeit, int strang);
    void geraetePunkte(const TStatussatz &z, QVector<TChartPunkt> &p);
    void anlagenPunkte(const TStatussatz &z, QVector<TChartPunkt> &p);
    void fehlerlabelNeu();
    void kaliPunkt(int nr, bool tD, double temp, double spannung);
    void fndsocketConnected();
    void fndsocketClose();
    void fndsocketDataAvailable();
    void fndsocketStateChange(QAbstractSocket::SocketState state);
    void fndsocketError(QAbstractSocket::SocketError error);
    qint64 nowMs() const { return m_mono.elapsed(); }
    QDateTime pcZeit(); // the PC clock, read once per data event
    void zeigeFehler(const QString &text);
    int speichereKurve();
    // Result of a measurement or event row from the storage thread.
    void speicherErgebnis(const TMessdatensatz &md, int result);
    void journalZustand(bool ok, const QString &text);
    // The journal has room for the next record (no data module: nothing is stored anyway).
    bool journalAufnahmebereit();
    // A record that cannot be stored: its raw text goes to the file of refused records.
    void datensatzAblehnen(char letter, const BenchFields &f, const QString &grund);

    QTcpSocket *m_socket = nullptr;
    QTimer m_connTimer;
    QTimer m_watchdog;
    QTimer m_blink; // `Blinktimer` of the error label
    QElapsedTimer m_mono;
    qint64 m_lastReceipt = 0, m_lastStatus = 0, m_lastTick = 0, m_connectStarted = 0;
    BenchFramer m_framer;
    std::unique_ptr<Handler> m_handler;
    TDMVelka *m_dm = nullptr;
    QMetaObject::Connection m_speicherVerbindung, m_journalVerbindung;
    QString m_journalFehler; // why records are not fetched now; empty while the journal is fine
    TVersuchskopfDaten m_ownKopf;
    TVersuchskopfDaten *m_kopf = &m_ownKopf;
    TKalibrierdaten m_ownKali;
    TKalibrierdaten *m_kali = &m_ownKali;

    bool m_receiving = false;
    bool m_sendingC = false, m_sendingF = false;
    char m_pending = 0;
    QString m_letzterBefehl;
    QString m_lt;
    int m_benchKey = 0;
    bool m_datenWartet = false, m_messkurveWartet = false, m_extrapolWartet = false;
    bool m_rueckstand = false; // the last status record reported waiting records or curves
    // The bench's record counter of the last status record (0: not known for the bench's test).
    // A fetched record below it means more records wait: they are fetched without a status poll.
    qint64 m_benchZaehler = 0;
    bool m_datenAusZaehler = false; // the data request comes from that counter, not from a status
    int m_kalibrierstatus = 0;
    bool m_uhrAbweichend = false;
    bool m_gatesGesendet = false;
    bool m_hv = false;
    int m_bestaetigterStrom = 0;
    bool m_statusFrisch = false;
    bool m_started = false;
    bool m_verbunden = false; // the current connection attempt succeeded
    QDateTime m_pcZeit; // PC clock of the current data event (invalid: not read yet)

    TMessdatensatz m_md;
    qint16 m_funktion2 = 0;
    TAbkuehlkurve m_akk;
    std::array<std::array<int, 30>, 4> m_letzterZyklus {};
    std::array<TLivewerte, 30> m_live {};
    TAnlagenwerte m_anlagenwerte;
    TStatussatz m_z; // reused for every status record
    BenchFields m_felder; // reused for every record
    QVector<TChartPunkt> m_punkte;
    // The previous status record: device, second of the bench clock, active string.
    int m_letztesBauteil = -1, m_letzteSekunde = -1, m_letzterStrang = -1;
};
