/*
 * Connects the bench link to the main window and keeps the window's displays in step with it. The
 * constructor installs callbacks on the link so it can load and save tests and press run buttons,
 * and clears them in the destructor because they capture this. It also builds the status strip,
 * mail, calibration and log pages and the storage displays, and routes the link's signals to
 * display slots. start() runs once after the window's first activation and starts the link;
 * shutdown() stops it and closes measurement storage. Status and live-value signals are throttled
 * into RefreshStatusDisplay, and each run button goes through laufbefehlBeginnen and the
 * operationBeginnen/operationBeenden pair, which toggles m_bereit for UpdateRunButtons.
 */
#include "benchanbindung.h"
#include "lebensendeueberwachung.h"
#include "abkuehlkurven.h"

#include "benchlink.h"
#include "captionpanel.h"
#include "bauteilbilder.h"
#include "groupanzeige.h"
#include "hauptfenster.h"
#include "kalibrierpanel.h"
#include "kalibrierung.h"
#include "kaliprofilseiten.h"
#include "korvlib_ini.h"
#include "korvlib_logging.h"
#include "korvlib_str.h"
#include "mailsystem.h"
#include "messdatenspeicher.h"
#include "numedit.h"
#include "operatorprompt.h"
#include "parampanel.h"
#include "processenv.h"
#include "startbestaetigung.h"
#include "statusleiste.h"
#include "tfoclient.h"
#include "tdmvelka.h"
#include "tfodoku.h"
#include "versuchdb.h"
#include "versuchskopf.h"
#include "werteverlauf.h"
#include "zeitbasis.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Passed as the category to WriteProgramLog for the test-load and run-operation entries below; the
// journal and storage messages use category 4 instead.
constexpr int LogEX = 6; // category "EX" of the program log
// anzeigeAnfordern compares the time since the last redraw against this; for example, 15 ms after
// a redraw the single-shot timer is started for the remaining 25 ms.
constexpr qint64 kAnzeigeAbstandMs = 40; // at most 25 redraws a second

// Maps the letter of a run command to the object name of its button. The same letters reach
// laufbefehlBeginnen and the link's buttonEnabled and clickButton hooks. Any other letter gives
// nullptr, so knopf() returns nullptr, buttonEnabled reports false and clickButton does nothing.
const char *knopfName(char letter)
{
    switch (letter) {
    case 'P':
        return "BtnParamsenden";
    case 'V':
        return "BtnVorlauf";
    case 'S':
        return "BtnAufzeichnen";
    case 'A':
        return "BtnVersuchstoppen";
    case 'B':
        return "BtnVersuchabmelden";
    case 'Q':
        return "BtnHVTest";
    default:
        return nullptr;
    }
}

// ButtonFace takes the widget's own palette button colour so it follows the current style; the
// others are fixed RGB values. The empty QColor at the end is reached only by a value outside the
// listed cases.
QColor farbe(TAnzeigeFarbe f, const QWidget *w)
{
    switch (f) {
    case TAnzeigeFarbe::ButtonFace:
        return w->palette().color(QPalette::Button);
    case TAnzeigeFarbe::Red:
        return QColor(255, 0, 0);
    case TAnzeigeFarbe::Yellow:
        return QColor(255, 255, 0);
    case TAnzeigeFarbe::Lime:
        return QColor(0, 255, 0);
    case TAnzeigeFarbe::Gray:
        return QColor(128, 128, 128);
    case TAnzeigeFarbe::Fuchsia:
        return QColor(255, 0, 255);
    case TAnzeigeFarbe::Silver:
        return QColor(192, 192, 192);
    case TAnzeigeFarbe::White:
        return QColor(255, 255, 255);
    case TAnzeigeFarbe::Black:
        return QColor(0, 0, 0);
    }
    return QColor();
}

// A label paints its Window colour only when autoFillBackground is on, so it is switched on here
// every time. A null widget is ignored, which lets callers pass lookups that may have failed.
void hintergrund(QWidget *w, const QColor &c)
{
    if (!w)
        return;
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
}

// Changes only the text colour, so a background set by hintergrund stays as it is.
void schrift(QWidget *w, const QColor &c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    w->setPalette(p);
}

// Supervision of the test: the master switch and at least one limit.
bool UeberwachungAktiv(const TVersuchskopfDaten &k)
{
    // startenVS calls this before a recording start: when it is false and useDialogStartOhneLimits
    // is set, the operator must confirm the start through TStartbestaetigung.
    return k.LIMITS_AKTIV
        && (k.UEBERWACHUNG_GATETEST_AKTIV || k.LIMIT_VF_ENDE_AKTIV || k.LIMIT_VF_ANF_AKTIV
            || k.LIMIT_RTH_AKTIV || k.LIMIT_VGATE_AKTIV || k.LIMIT_IGATE_AKTIV || k.LIMIT_DELTA_TVM_AKTIV
            || k.LIMIT_DELTA_TD_AKTIV || k.LIMIT_DELTA_I_AKTIV || k.LIMIT_DURCHFLUSS_AKTIV || k.LIMIT_TC_AKTIV
            || k.LIMIT_VGETH_AKTIV);
}

} // namespace

// Returns a non-empty message only when another client holds this journal; every other finding is
// shown to the operator and an empty string is returned. The journal's path decides both its own
// name in the message and the folder searched for orphaned journals.
QString MessjournalPruefen(TDMVelka &dm)
{
    TMessdatenSpeicher *s = dm.Messdatenspeicher();
    if (s->gesperrt()) {
        const QString t = QStringLiteral("Ein anderer Velka Client arbeitet bereits mit dem Messjournal %1. "
                                         "Ein zweiter Client braucht ein anderes Argument.")
                              .arg(QFileInfo(s->journalPfad()).fileName());
        WriteProgramLog(4, t);
        return t;
    }
    // Start messages of the storage and the list of orphaned journals (those in the same folder,
    // excluding this client's own journal) are collected so they can be shown in one dialog.
    QStringList meldungen = s->startMeldungen();
    const QStringList waisen = TMessdatenSpeicher::VerwaisteJournale(
        QFileInfo(s->journalPfad()).absolutePath(), s->journalPfad());
    if (!waisen.isEmpty()) {
        const QString t = QStringLiteral("Messjournale ohne laufenden Client mit nicht gespeicherten Zeilen "
                                         "(sie werden beim Start ihres Clients gespeichert): ")
            + waisen.join(QStringLiteral(", "));
        WriteProgramLog(4, t);
        meldungen << t;
    }
    // The dialog appears only when there is something to report; an ordinary start stays silent.
    if (!meldungen.isEmpty())
        ShowInfo(meldungen.join(QLatin1Char('\n')));
    return QString();
}

TBenchAnbindung::TBenchAnbindung(TVelkaHauptfenster *fenster, TDMVelka *dm, QObject *parent)
    : QObject(parent)
    , m_fenster(fenster)
    , m_dm(dm)
    , m_link(new BenchLink(this))
{
    TParamPanel *panel = fenster->paramPanel();
    // Settings are read first because later steps of the constructor read the flags useLWS,
    // useSolltempAnzeigen and useHVModus from them.
    m_link->einstellungenLesen();
    m_link->setDataModule(dm);
    // The link works on the window's test header.
    m_link->setKopf(&panel->record());

    // Hooks of the link.
    m_link->versuchLaden = [this](int key) { LoadTest(key); };
    // Saves only when a data module exists and a test is loaded (AUFTRAGKEY above 0); with no test
    // the hook does nothing.
    m_link->versuchSpeichern = [this] {
        if (m_dm && m_fenster->paramPanel()->record().AUFTRAGKEY > 0)
            m_dm->VersuchSpeichern(m_fenster->paramPanel()->record(), false);
    };
    // Both hooks resolve the letter through knopf(). click() runs the same slots as a mouse click,
    // so a command from the link passes the same guards as one from the operator.
    m_link->buttonEnabled = [this](char b) {
        QPushButton *k = knopf(b);
        return k && k->isEnabled();
    };
    m_link->clickButton = [this](char b) {
        if (QPushButton *k = knopf(b))
            k->click();
    };
    // Snapshot of the link's state for the window, taken fresh on each call. The lambda captures
    // this, so the destructor clears it.
    fenster->kelmLage = [this] {
        TKelmLage l;
        const TVersuchskopfDaten &k = m_fenster->paramPanel()->record();
        l.verbunden = m_link->linkUp();
        l.pruefstandVersuch = m_link->benchKey();
        l.anlagenstatus = m_link->anlage.status();
        l.betriebsart = m_link->anlage.modus();
        l.versuchHatDaten = k.ANZAHLDATENSAETZE > 0;
        l.hvModus = m_link->einstellungen.useHVModus;
        return l;
    };

    // Sample times of the cooling curves: sent with "M" and the time axis of every curve.
    QString fehler;
    // An empty list means the file could not be read. The error is logged and shown once here and
    // is not raised again by later uploads.
    m_link->abtastzeiten = AbkuehlkurveZeitbasisLesen(AbkuehlkurveZeitbasisPfad(), &fehler);
    if (m_link->abtastzeiten.isEmpty()) {
        // Reported once: every parameter upload then tells the bench that there are no times.
        WriteProgramLog(LogEX, QStringLiteral("Abkuehlkurve_T.csv: ") + fehler);
        ShowError(QStringLiteral("Zeitbasis der Abkühlkurven fehlt: ") + fehler);
    }
    // Created up front; dokumentieren creates one as well if it is still missing.
    m_doku = new TFoDoku(fenster);

    // Status strip below the pages, string values in the string panels of "Prüfstandwerte".
    m_leiste = new TStatusleiste(StatuszeilenTitel(), fenster->centralWidget());
    // The strip is added only when the central widget's layout is a box layout; otherwise it
    // exists but is not placed.
    if (auto *v = qobject_cast<QBoxLayout *>(fenster->centralWidget()->layout()))
        v->addWidget(m_leiste);
    // Only a TFoClient window has chart settings; saving them then also stores the strip's column
    // widths. The destructor removes this hook again.
    if (auto *fc = qobject_cast<TFoClient *>(fenster)) {
        TStatusleiste *leiste = m_leiste;
        fc->chartEinstellungen().zusatzSpeichern = [leiste] { leiste->spaltenbreitenSpeichern(); };
    }
    m_leiste->strangfelderEinsetzen(
        fenster->pruefstandwerte(), ProgrammOptionen().Use_ZF_Tempgeraet, m_link->einstellungen.useLWS);
    m_leiste->panelSolltemp()->setVisible(m_link->einstellungen.useSolltempAnzeigen);
    // The link asks this hook whether the operator has ticked "target temperature reached" in the
    // strip.
    m_link->solltempErreicht = [this] { return m_leiste->solltempErreicht()->isChecked(); };
    // The display follows the link at most 25 times a second; the link's state is always current.
    m_anzeigeTimer.setSingleShot(true);
    connect(&m_anzeigeTimer, &QTimer::timeout, this, &TBenchAnbindung::RefreshStatusDisplay);
    // Started here so that the first elapsed() call measures from construction.
    m_letzteAnzeige.start();
    // The window's timers drive the link's watchdog and the blinking of the error label.
    m_link->eigeneTimer = false;
    if (QTimer *wd = fenster->timer(QStringLiteral("watchdog")))
        connect(wd, &QTimer::timeout, m_link, &BenchLink::watchdogTimer);
    if (QTimer *bt = fenster->timer(QStringLiteral("Blinktimer")))
        connect(bt, &QTimer::timeout, m_link, &BenchLink::BlinktimerTimer);

    // Mail: the page "Mail-System", the queue the link fills, the popup item.
    QTabWidget *seiten = fenster->pageControl();
    // The mail page is addressed by its tab index, which seiteZeigen uses to show or hide the tab.
    const int mailSeite = seiten->indexOf(fenster->findChild<QWidget *>(QStringLiteral("Tab_Mail")));
    m_mail = new TMailSystem(seiten->widget(mailSeite), fenster->timer(QStringLiteral("MailTimer")), this);
    m_mail->seiteZeigen = [seiten, mailSeite](bool on) { seiten->setTabVisible(mailSeite, on); };
    connect(m_link, &BenchLink::queueMail, m_mail, &TMailSystem::QueueMail);
    // The window asks this hook whether mail is active; like kelmLage it captures this and is
    // cleared in the destructor.
    fenster->mailsystemAktiv = [this] { return m_mail->aktiv(); };
    if (QAction *a = fenster->mainPopup()->findChild<QAction *>(QStringLiteral("Menu_Mailsystemaktiv")))
        connect(a, &QAction::triggered, m_mail, [this](bool on) { m_mail->setAktiv(on); });

    // Pages "Kalibrierdaten" and "T/I-Profil" with the calibration panel and its start button.
    m_seiten = new TKaliProfilSeiten(fenster->findChild<QWidget *>(QStringLiteral("Tab_Kalibrierdaten")),
        fenster->findChild<QWidget *>(QStringLiteral("Tab_Profil")), false, this);
    // The pages keep pointers to the panel's test header and the link's calibration data and read
    // them directly rather than through copies.
    m_seiten->setDaten(&panel->record(), &m_link->kalibrierdaten());
    m_kaliPanel = new TKalibrierPanel(fenster->clientOptionen());
    m_seiten->kaliPanelPlatz()->addWidget(m_kaliPanel);
    // The window's calibration button is moved next to the calibration panel, and its click starts
    // BtnKalibrierungClick.
    if (QPushButton *k = fenster->button(QStringLiteral("BtnKalibrierung"))) {
        m_seiten->kaliPanelPlatz()->addWidget(k);
        connect(k, &QPushButton::clicked, this, &TBenchAnbindung::BtnKalibrierungClick);
    }
    m_kaliPanel->setVersuch(&panel->record());
    m_seiten->parameterUebernehmen
        = [this](const TKaliParameter &p) { m_kaliPanel->KaliParameterToPanel(p); };
    // The pages do nothing while the application is terminating.
    m_seiten->gesperrt = [] { return Terminating(); };
    // The calibration chart shows the devices selected for the charts (the cooling-curve page's
    // device list) and follows a changed selection when its page is shown again.
    if (const TWerteverlauf *werte = fenster->findChild<TWerteverlauf *>()) {
        // Both hooks index the device arrays of the chart settings by device number; the number is
        // not range-checked here.
        m_seiten->geraetGezeigt = [werte](int nr) { return werte->einstellungen().bauteilFlag[size_t(nr)]; };
        m_seiten->geraetFarbe = [werte](int nr) { return werte->einstellungen().bauteilFarbe[size_t(nr)]; };
        connect(werte, &TWerteverlauf::anzeigeAngewandt, m_seiten, &TKaliProfilSeiten::kalibrierungAnfordern);
        // Switching to the "Kalibrierdaten" tab redraws the calibration chart, which picks up a
        // device selection changed while the page was hidden.
        connect(fenster->pageControl(), &QTabWidget::currentChanged, this, [this] {
            if (m_fenster->pageControl()->currentWidget()
                == m_fenster->findChild<QWidget *>(QStringLiteral("Tab_Kalibrierdaten")))
                m_seiten->kalibrierungZeigen();
        });
    }
    // After an import the panel is refilled from the header and the status display is refreshed at
    // once rather than waiting for the throttle.
    connect(m_seiten, &TKaliProfilSeiten::importiert, this, [this] {
        m_fenster->paramPanel()->RecToAnz();
        RefreshStatusDisplay();
    });
    // Starts from the parameters stored with the link's calibration data and overlays what the
    // panel currently shows, so values the panel does not hold keep their stored value.
    m_link->kaliParameter = [this] {
        TKaliParameter p = m_link->kalibrierdaten().Parameter;
        m_kaliPanel->PanelToKaliParameter(p);
        return p;
    };
    connect(m_link, &BenchLink::calibrationChanged, m_seiten, &TKaliProfilSeiten::kalibrierungAnfordern);
    if (QPushButton *nt = fenster->button(QStringLiteral("BtnNTKonfig")))
        connect(nt, &QPushButton::clicked, this, &TBenchAnbindung::BtnNTKonfigClick);

    // Page "Logging": the on-screen list of the program log and its switch.
    if (QWidget *logSeite = fenster->findChild<QWidget *>(QStringLiteral("Tab_Logging")))
        logSeiteAufbauen(logSeite);

    // What the link reports.
    connect(m_link, &BenchLink::gateVoltageChanged, this, &TBenchAnbindung::gatespannungenZeigen);
    // headerChanged is connected twice: to the gate voltages here and to the counters further
    // down.
    connect(m_link, &BenchLink::headerChanged, this, &TBenchAnbindung::gatespannungenZeigen);
    connect(m_link, &BenchLink::laststromAbgelehnt, this, &TBenchAnbindung::laststromAbgelehntZeigen);
    // Status and live-value changes only request a redraw; anzeigeAnfordern limits how often it
    // happens.
    connect(m_link, &BenchLink::statusChanged, this, &TBenchAnbindung::anzeigeAnfordern);
    connect(m_link, &BenchLink::liveValuesChanged, this, &TBenchAnbindung::anzeigeAnfordern);
    // A change of connection is rare and redraws immediately, bypassing the throttle.
    connect(m_link, &BenchLink::connectionChanged, this, [this](bool up) {
        m_leiste->meldung()->setText(up ? QStringLiteral("Verbunden") : QStringLiteral("Offline"));
        RefreshStatusDisplay();
    });
    connect(m_link, &BenchLink::activityToggled, m_leiste->lt(), &QLabel::setText);
    connect(m_link, &BenchLink::message, m_leiste->meldung(), &QLabel::setText);
    // The plant status file is updated from a fresh kelmLage snapshot, skipped while terminating
    // or when the hook has been cleared.
    connect(m_link, &BenchLink::plantStatusFileDue, this, [this] {
        if (!Terminating() && m_fenster->kelmLage)
            m_fenster->kelm().aktualisieren(m_fenster->kelmLage());
    });
    connect(m_link, &BenchLink::errorLabelChanged, this, &TBenchAnbindung::fehlerlabelZeigen);
    connect(m_link, &BenchLink::headerChanged, this, &TBenchAnbindung::zaehlerZeigen);
    // The selector stays disabled while the panel's save timer runs; zeigen applies the same rule
    // when the bench has no test.
    connect(m_link, &BenchLink::testSelectorEnable, this, [this](bool on) {
        TParamPanel *p = m_fenster->paramPanel();
        if (QComboBox *lk = p->lookupVersuchsnr())
            lk->setEnabled(on && !(p->savetimer() && p->savetimer()->isActive()));
    });

    // Measurement storage: refused rows and records, spool, and the retry of refused rows.
    if (dm) {
        // The answer deadline comes from the INI key DB_Antwortfrist_s in section PATH, with the
        // storage's own constant as default.
        TMessdatenSpeicher *s = dm->Messdatenspeicher();
        // A statement the database has not answered for this long shows on the status line.
        s->setAntwortFrist(ReadIniInteger(QStringLiteral("PATH"), QStringLiteral("DB_Antwortfrist_s"),
            TMessdatenSpeicher::kAntwortFristS));
        // Kept as a permanent status bar widget; anzeigeZeigerHolen searches for it by object name
        // only when this pointer is still unset.
        auto *stand = new QLabel(fenster);
        stand->setObjectName(QStringLiteral("Lab_Speicherstand"));
        m_labSpeicherstand = stand;
        fenster->statusBar()->addPermanentWidget(stand);
        connect(s, &TMessdatenSpeicher::zaehlerGeaendert, this, &TBenchAnbindung::speicherStandZeigen);
        // End of life per device: every stored row feeds its detectors.
        m_lebensende = new TLebensendeUeberwachung(fenster, dm, m_mail, this);
        connect(s, &TMessdatenSpeicher::gespeichert, m_lebensende, &TLebensendeUeberwachung::zeileGespeichert);
        if (QAction *a = fenster->mainPopup()->findChild<QAction *>(QStringLiteral("Menu_Lebensdauergroessen")))
            connect(a, &QAction::triggered, m_lebensende, [this, fenster] { m_lebensende->GroessenDialog(fenster); });
        // The storage notice is kept in m_speicherHinweis; the error label shows it only when the
        // bench has no text of its own.
        connect(s, &TMessdatenSpeicher::hinweis, this, [this](const QString &text) {
            m_speicherHinweis = text;
            fehlerlabelZeigen();
            speicherStandZeigen();
        });
        // The notice is cleared only when no rejected rows remain; otherwise it stays until the
        // next notice replaces it.
        connect(s, &TMessdatenSpeicher::abgelehntErneutVersucht, this, [this](int gespeichert, int rest) {
            ShowInfo(QStringLiteral("Abgelehnte Datensätze: %1 gespeichert, %2 weiter abgelehnt")
                         .arg(gespeichert)
                         .arg(rest));
            if (rest == 0)
                m_speicherHinweis.clear();
            fehlerlabelZeigen();
            speicherStandZeigen();
        });
        if (QAction *a
            = fenster->mainPopup()->findChild<QAction *>(QStringLiteral("Menu_AbgelehnteSpeichern")))
            connect(a, &QAction::triggered, s, &TMessdatenSpeicher::AbgelehnteErneutSpeichern);
        // The journal cannot take records: shown in red until it can again.
        connect(m_link, &BenchLink::journalStateChanged, this, [this](bool ok, const QString &text) {
            m_journalFehler = ok ? QString() : text;
            fehlerlabelZeigen();
        });
        // Takes over the state the journal already had before the first journalStateChanged signal
        // arrives.
        if (!s->journalInOrdnung() && !s->journalFehler().isEmpty())
            m_journalFehler = s->journalFehler();
        // Rows already rejected when this object is built show as a notice from the start, naming
        // the file of rejected rows.
        if (s->abgelehntAnzahl() > 0)
            m_speicherHinweis = QStringLiteral("%1 abgelehnte Datensätze in %2")
                                    .arg(s->abgelehntAnzahl())
                                    .arg(QFileInfo(s->abgelehntPfad()).fileName());
        speicherStandZeigen();
    }

    // Live value history: points of each status record, the time window after every record.
    if (auto *werte = fenster->findChild<TWerteverlauf *>()) {
        // Each chart point is converted field by field into the value history's own point type,
        // and the whole record is appended under one timestamp.
        connect(m_link, &BenchLink::chartPoints, werte,
            [werte](const QDateTime &zeit, const QVector<TChartPunkt> &p) {
                QVector<TLivePunkt> punkte;
                punkte.reserve(p.size());
                for (const TChartPunkt &c : p)
                    punkte.append(TLivePunkt { c.serie, c.kanal, c.index, c.wert });
                werte->punkteAnhaengen(zeit, punkte);
            });
        connect(m_link, &BenchLink::timeWindowAdvance, werte, &TWerteverlauf::AdvanceTimeWindow);
    }
    // Cooling curves and the fit legend.
    if (auto *akk = fenster->findChild<TAbkuehlkurven *>()) {
        // The curve counts as extrapolated for exactly three slots: ExtrapoliertTvm,
        // ExtrapoliertTd and ZthExtrapoliert.
        connect(m_link, &BenchLink::curveReceived, akk, [akk](const TAbkuehlkurve &k, TKurvenSlot slot) {
            akk->kurveEmpfangen(k,
                slot == TKurvenSlot::ExtrapoliertTvm || slot == TKurvenSlot::ExtrapoliertTd
                    || slot == TKurvenSlot::ZthExtrapoliert);
        });
        connect(m_link, &BenchLink::fitResult, akk, &TAbkuehlkurven::fitErgebnis);
    }

    // Test selector.
    if (QComboBox *lk = panel->lookupVersuchsnr()) {
        // The event filter refills the list of tests when the selector gets focus or is clicked.
        lk->installEventFilter(this);
        connect(lk, QOverload<int>::of(&QComboBox::activated), this, &TBenchAnbindung::versuchGewaehlt);
    }

    // Run buttons.
    const std::pair<char, void (TBenchAnbindung::*)()> knoepfe[] = {
        { 'P', &TBenchAnbindung::BtnParametersendenClick },
        { 'V', &TBenchAnbindung::BtnVorlaufClick },
        { 'S', &TBenchAnbindung::BtnAufzeichnenClick },
        { 'A', &TBenchAnbindung::BtnVersuchstoppenClick },
        { 'B', &TBenchAnbindung::BtnVersuchabmdeldenClick },
        { 'Q', &TBenchAnbindung::BtnHVTestClick },
    };
    // Buttons the window does not have are skipped without an error.
    for (const auto &k : knoepfe)
        if (QPushButton *b = knopf(k.first))
            connect(b, &QPushButton::clicked, this, k.second);

    // The poll timer and the watchdog start with the first activation of the window.
    if (fenster->aktiviert())
        QTimer::singleShot(0, this, &TBenchAnbindung::start);
    else
        connect(fenster, &TVelkaHauptfenster::ersteAktivierung, this, &TBenchAnbindung::start);
}

TBenchAnbindung::~TBenchAnbindung()
{
    // The log hook holds only a guarded pointer to the list, but it is removed once the list has
    // been built so that no further lines are routed to it.
    if (m_logListe)
        SetLogListHook(nullptr);
    if (m_fenster) {
        // Clears every window hook that captures this, so the window never calls into a destroyed
        // object.
        if (auto *fc = qobject_cast<TFoClient *>(m_fenster))
            fc->chartEinstellungen().zusatzSpeichern = nullptr;
        m_fenster->kelmLage = nullptr;
        m_fenster->mailsystemAktiv = nullptr;
    }
}

QPushButton *TBenchAnbindung::knopf(char letter) const
{
    const char *name = knopfName(letter);
    // Looks the button up on each call; unknown letters give nullptr without a lookup.
    return name ? m_fenster->button(QString::fromLatin1(name)) : nullptr;
}

void TBenchAnbindung::start()
{
    // Runs at most once and never after shutdown or while terminating.
    if (m_gestartet || m_beendet || Terminating())
        return;
    m_gestartet = true;
    // m_bereit lets UpdateRunButtons enable the run buttons from now on.
    m_bereit = true;
    m_mail->einstellungenLesen();
    m_kaliPanel->einstellungenAnwenden(m_fenster->kaliEinstellungen());
    m_link->tempZeigen = m_fenster->clientEinstellungen().akkTempzeigen;
    // The controller codes of the cooling systems as the panel read them at the activation: the
    // key has one reader and one default (one code per entry of the pick field).
    QStringList codes;
    // The panel's cooling-system codes are joined with commas; for example, codes 10, 20 and 30
    // give "10,20,30".
    for (int c : m_fenster->paramPanel()->kuehlsystemWerte())
        codes << QString::number(c);
    m_link->parameterEinstellungen.KuehlsystemSPSValues = codes.join(QLatin1Char(','));
    m_link->start();
    RefreshStatusDisplay();
}

void TBenchAnbindung::shutdown()
{
    if (m_beendet)
        return;
    // Repeated calls do nothing; m_beendet also makes every display slot return early from now on.
    m_beendet = true;
    m_bereit = false;
    m_link->shutdown();
    // The link is stopped and detached from the data module before the storage is closed.
    m_link->setDataModule(nullptr);
    // What the link handed over is stored (bounded wait) or waits in the journal.
    if (m_dm)
        m_dm->MessdatenspeicherSchliessen();
}

// ---------------------------------------------------------------------------------------------
// Status display

void TBenchAnbindung::anzeigeAnfordern()
{
    // A running timer means a redraw is already due, so this request is folded into it.
    if (Terminating() || m_beendet || m_anzeigeTimer.isActive())
        return;
    const qint64 seit = m_letzteAnzeige.elapsed();
    // For example, 10 ms after the last redraw the timer is set to 30 ms; 50 ms after it, the
    // redraw happens at once.
    if (seit >= kAnzeigeAbstandMs)
        RefreshStatusDisplay();
    else
        m_anzeigeTimer.start(int(kAnzeigeAbstandMs - seit));
}

void TBenchAnbindung::RefreshStatusDisplay()
{
    if (Terminating() || m_beendet)
        return;
    // Any direct call also cancels a pending timed redraw and restarts the interval, so the
    // throttle always counts from the latest redraw.
    m_anzeigeTimer.stop();
    m_letzteAnzeige.restart();
    ++m_anzeigen;
    // The link builds the display state and this object only applies it to the widgets.
    zeigen(m_link->RefreshStatusDisplay());
}

void TBenchAnbindung::anzeigeZeigerHolen()
{
    // Widgets are looked up once; any that are not found stay null and are skipped by every later
    // use.
    if (m_zeigerGeholt)
        return;
    m_zeigerGeholt = true;
    m_labStatus = m_fenster->findChild<QLabel *>(QStringLiteral("LabStatus"));
    m_labBetriebsart = m_fenster->findChild<QLabel *>(QStringLiteral("LabBetriebsart"));
    m_labFehler = m_fenster->findChild<QLabel *>(QStringLiteral("LABFehler"));
    if (!m_labSpeicherstand)
        m_labSpeicherstand = m_fenster->findChild<QLabel *>(QStringLiteral("Lab_Speicherstand"));
    m_anzVersuchsnr[0] = m_fenster->findChild<QLineEdit *>(QStringLiteral("Anz_Versuchsnr"));
    m_anzVersuchsnr[1] = m_fenster->findChild<QLineEdit *>(QStringLiteral("Anz_VersuchsnrLinks"));
    // The eleven supervision LEDs are found under these exact object names, searched recursively
    // in the panel.
    static const char *const ledNamen[11]
        = { "Chk01", "chk02", "chk03", "chk04", "chk05", "chk06", "chk07", "chk08", "chk09", "chk10", "Chk11" };
    TParamPanel *panel = m_fenster->paramPanel();
    for (int i = 0; i < 11; ++i)
        m_leds[size_t(i)]
            = panel->findChild<TLed *>(QString::fromLatin1(ledNamen[i]), Qt::FindChildrenRecursively);
    // Only indices 1 to 3 of m_strangPanel are filled, one per string; index 0 stays unused.
    if (TPruefstandwerte *pw = m_fenster->pruefstandwerte())
        for (int s = 1; s <= 3; ++s)
            m_strangPanel[size_t(s)] = pw->findChild<TCaptionPanel *>(QStringLiteral("Panel_Strang%1").arg(s));
}

void TBenchAnbindung::zeigen(const TStatusanzeige &a)
{
    anzeigeZeigerHolen();
    TParamPanel *panel = m_fenster->paramPanel();
    const TVersuchskopfDaten &k = panel->record();

    // 1: status and mode labels, groups locked while the endurance test runs.
    if (QLabel *st = m_labStatus) {
        st->setText(a.labels.statusText);
        if (a.labels.statusFarbeGesetzt)
            hintergrund(st, farbe(a.labels.statusFarbe, st));
    }
    if (QLabel *ba = m_labBetriebsart)
        ba->setText(a.labels.modusText);
    // Groups are locked or unlocked only when the state changes, not on every redraw.
    if (panel->gruppenGesperrt() != a.labels.gruppenGesperrt)
        panel->GruppenSperren(a.labels.gruppenGesperrt);
    // The strip takes the status label's background, read after hintergrund may have changed it
    // above.
    if (QLabel *st = m_labStatus)
        m_leiste->hintergrundSetzen(st->palette().color(QPalette::Window));
    m_leiste->uhrzeit()->setText(a.uhrzeit);
    m_leiste->uhrzeit()->setEnabled(a.uhrzeitAktiv);

    // 2: test number and the test selector.
    for (QLineEdit *e : m_anzVersuchsnr)
        if (e)
            e->setText(a.benchHatVersuch ? a.versuchsnr : QString());
    if (QComboBox *lk = panel->lookupVersuchsnr()) {
        if (a.benchHatVersuch) {
            // The selector follows the bench's test only when that number is in its list, and is
            // disabled while the bench has a test.
            if (lk->currentText() != a.versuchsnr) {
                const int i = lk->findText(a.versuchsnr);
                if (i >= 0)
                    lk->setCurrentIndex(i);
            }
            lk->setEnabled(false);
        } else {
            lk->setEnabled(!(panel->savetimer() && panel->savetimer()->isActive()));
        }
    }

    // 3: run buttons.
    UpdateRunButtons();

    // 4: supervision LEDs.
    if (!a.leds.isEmpty()) {
        // A value of 3 lights an LED bright green and any other value dims it; at most 11 values
        // are used.
        for (int i = 0; i < 11 && i < a.leds.size(); ++i)
            if (TLed *led = m_leds[size_t(i)])
                led->setFarbe(a.leds.at(i) == 3 ? QColor(0, 255, 0) : QColor(0, 100, 0));
    }

    // 5: counters of the loaded test.
    zaehlerZeigen();
    // Operator and device type become read-only once the test has counted cycles.
    for (const char *name : { "Anz_Bediener", "Anz_Bauteilart" })
        if (auto *e = qobject_cast<QLineEdit *>(panel->feld(QString::fromLatin1(name))))
            e->setReadOnly(k.ANZAHLZYKLENBISHER > 0);

    // 6: status line and CAN status.
    m_leiste->zeileSetzen(a.statuszeile);
    m_leiste->canstatus()->setText(a.canStatus);
    // Red and yellow come from the CAN state; every other state shows white.
    hintergrund(m_leiste->canstatus(),
        a.canFarbe == TCanFarbe::Rot        ? QColor(255, 0, 0)
            : a.canFarbe == TCanFarbe::Gelb ? QColor(255, 255, 0)
                                            : QColor(255, 255, 255));

    // 7: error label and test panel.
    fehlerlabelZeigen();
    if (QWidget *tp = panel->panelVersuch()) {
        tp->setVisible(a.testpanel.sichtbar);
        if (a.testpanel.farbeGesetzt)
            hintergrund(tp, farbe(a.testpanel.farbe, tp));
        // A red parameter button only marks the parameters as changed here; operationBeenden
        // clears the mark.
        if (a.testpanel.paramButtonRot)
            m_fenster->setParameterGeaendert(true);
    }

    solltempZeigen();

    // 8: string panels and group displays, only after a new status record.
    if (!a.frisch)
        return;
    {
        for (int s = 1; s <= 3; ++s) {
            const TStrangwerte &sw = m_link->anlagenwerte().Strang[size_t(s)];
            m_leiste->strangwerteSetzen(s, sw.Vorlauf, sw.Ruecklauf, sw.Durchfluss, sw.Druck, sw.LWS);
        }
    }
    TPruefstandwerte *pw = m_fenster->pruefstandwerte();
    if (!pw)
        return;
    // The caption of the active string turns lime; the others keep the panel's own caption colours.
    for (int s = 1; s <= 3; ++s) {
        TCaptionPanel *p = m_strangPanel[size_t(s)];
        if (!p)
            continue;
        QLabel *c = p->captionLabel();
        // The caption's own palette is stored once in a dynamic property, so an inactive string
        // gets exactly those colours back.
        if (!c->property("grundPalette").isValid())
            c->setProperty("grundPalette", QVariant::fromValue(c->palette()));
        if (a.strangAktiv[size_t(s)]) {
            hintergrund(c, QColor(0, 255, 0));
            schrift(c, Qt::black);
        } else {
            c->setPalette(c->property("grundPalette").value<QPalette>());
        }
    }
    // Picture of the device type (1..5): its position in the picture list counts from 1.
    const int art = (k.BAUTEILART >= 1 && k.BAUTEILART <= BauteilartBilder().size()) ? k.BAUTEILART : 0;
    for (const TStatusanzeige::Gruppe &g : a.gruppen) {
        TGroupanzeige_Std *anz = pw->anzeige(g.bauteilNr);
        if (!anz)
            continue;
        // The values start at zero, and at most 33 are copied, so a shorter list leaves the rest
        // at zero.
        std::array<double, 33> werte {};
        for (int i = 0; i < 33 && i < g.werte.size(); ++i)
            werte[size_t(i)] = g.werte.at(i);
        anz->setvalues(g.hervorheben, g.funktion, g.bildAktiv ? art : 0, werte);
    }
}

void TBenchAnbindung::solltempZeigen()
{
    // Runs only when the setting is on, and only when the target temperature differs from the one
    // shown last.
    if (!m_link->einstellungen.useSolltempAnzeigen)
        return;
    const int wert = m_link->anlagenwerte().Solltemperatur;
    if (wert == m_solltempGezeigt)
        return;
    // Each new target clears the operator's "reached" tick, and the tick box is visible only in
    // mode 1.
    m_leiste->solltempErreicht()->setChecked(false);
    // A previously shown 0 had disabled the display, so it is enabled again before the new value
    // is written.
    if (m_solltempGezeigt == 0) {
        m_leiste->solltempAnzeige()->setEnabled(true);
        m_leiste->labAuswahlpruefling()->setEnabled(true);
    }
    m_leiste->solltempErreicht()->setVisible(m_link->anlage.modus() == 1);
    m_solltempGezeigt = wert;
    m_leiste->solltempAnzeige()->setText(QString::number(wert) + QStringLiteral(" °C"));
    // A target of 0 disables the display and hides the tick box.
    if (wert == 0) {
        m_leiste->solltempAnzeige()->setEnabled(false);
        m_leiste->labAuswahlpruefling()->setEnabled(false);
        m_leiste->solltempErreicht()->setVisible(false);
    }
}

void TBenchAnbindung::fehlerlabelZeigen()
{
    if (Terminating() || m_beendet)
        return;
    anzeigeZeigerHolen();
    QLabel *l = m_labFehler;
    if (!l)
        return;
    // A journal error ranks above everything else: white on red, with the same text as tooltip.
    if (!m_journalFehler.isEmpty()) {
        // Records are not fetched while the journal cannot take them: that outranks the rest.
        const QString t = QStringLiteral("Messdaten werden nicht abgeholt: ") + m_journalFehler;
        l->setText(t);
        l->setToolTip(t);
        hintergrund(l, farbe(TAnzeigeFarbe::Red, l));
        schrift(l, farbe(TAnzeigeFarbe::White, l));
        return;
    }
    const AnlagenStatus::Fehlerlabel &f = m_link->anlage.fehlerlabel();
    // With no bench text the storage notice shows in black on yellow; otherwise the bench's text
    // and colours apply and the tooltip is cleared.
    if (f.text.isEmpty() && !m_speicherHinweis.isEmpty()) {
        // Nothing of the bench to show: the storage's notice stays visible.
        l->setText(m_speicherHinweis);
        l->setToolTip(m_speicherHinweis); // the label may be narrower than the file's name
        hintergrund(l, farbe(TAnzeigeFarbe::Yellow, l));
        schrift(l, farbe(TAnzeigeFarbe::Black, l));
        return;
    }
    l->setText(f.text);
    l->setToolTip(QString());
    hintergrund(l, farbe(f.hintergrund, l));
    schrift(l, farbe(f.schrift, l));
}

void TBenchAnbindung::speicherStandZeigen()
{
    anzeigeZeigerHolen();
    QLabel *l = m_labSpeicherstand;
    // Shows nothing while measurement storage is not running; a missing label also ends the call.
    if (!l || !m_dm || !m_dm->MessdatenspeicherLaeuft())
        return;
    const TMessdatenSpeicher *s = m_dm->Messdatenspeicher();
    QStringList teile;
    // "No answer for n seconds" takes precedence over "unreachable"; for example, 12 seconds and 5
    // open journal rows give "Datenbank antwortet nicht seit 12 s   Journal: 5".
    if (const int n = s->antwortetNichtSeit())
        teile << QStringLiteral("Datenbank antwortet nicht seit %1 s").arg(n);
    else if (s->datenbankWeg())
        teile << QStringLiteral("Datenbank nicht erreichbar");
    if (const int n = s->offeneZeilen())
        teile << QStringLiteral("Journal: %1").arg(n);
    if (const int n = s->abgelehntAnzahl())
        teile << QStringLiteral("Abgelehnte Datensätze: %1").arg(n);
    if (const int n = s->datensaetzeAbgelehnt())
        teile << QStringLiteral("Verworfene Sätze: %1").arg(n);
    l->setText(teile.join(QStringLiteral("   ")));
    // The label is hidden when there is nothing to report.
    l->setVisible(!teile.isEmpty());
}

void TBenchAnbindung::zaehlerZeigen()
{
    if (Terminating() || m_beendet)
        return;
    TParamPanel *panel = m_fenster->paramPanel();
    const TVersuchskopfDaten &k = panel->record();
    // Writes to a field only when it exists and is a QLineEdit.
    auto setzen = [panel](const char *name, const QString &text) {
        if (auto *e = qobject_cast<QLineEdit *>(panel->feld(QString::fromLatin1(name))))
            e->setText(text);
    };
    setzen("Anz_Datum", k.AENDERUNGSSTAND.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
    setzen("Anz_AnzahlDatensaetze", QString::number(k.ANZAHLDATENSAETZE));
    setzen("Anz_Zyklenbisher", QString::number(k.ANZAHLZYKLENBISHER));
}

void TBenchAnbindung::UpdateRunButtons()
{
    const TVersuchskopfDaten &k = m_fenster->paramPanel()->record();
    // r combines readiness, no active HV state and not terminating; every run button except HV
    // test and NT config depends on it.
    const bool r = m_bereit && !m_link->hvZustand() && !Terminating();
    const bool up = m_link->linkUp();
    const bool test = m_link->benchHasTest();
    const int modus = m_link->anlage.modus();
    const int status = m_link->anlage.status();
    const bool kali = KalibrierungVollstaendig(k);
    // The buttons are looked up once; every refresh sets them.
    auto knopfNamens = [this](const char *name) -> QPushButton * {
        const QString n = QString::fromLatin1(name);
        auto it = m_knoepfe.find(n);
        if (it == m_knoepfe.end() || !it.value())
            it = m_knoepfe.insert(n, m_fenster->button(n));
        return it.value();
    };
    auto setzen = [knopfNamens](const char *name, bool on) {
        if (QPushButton *b = knopfNamens(name))
            b->setEnabled(on);
    };
    // Sending parameters needs a loaded test and mode 0 or 2; warm-up needs mode 0 and recording
    // needs mode 2, both also with complete calibration and a test on the bench.
    setzen("BtnParamsenden", r && up && k.AUFTRAGKEY > 0 && (modus == 0 || modus == 2));
    setzen("BtnVorlauf", r && test && kali && modus == 0);
    setzen("BtnAufzeichnen", r && test && kali && modus == 2);
    setzen("BtnVersuchstoppen", r && test && modus != 0);
    setzen("BtnVersuchabmelden", r && test);
    setzen("BtnKalibrierung", r && test && modus == 0);
    // The HV test button ignores r: it follows the HV setting, the link and plant status 0 or 3.
    setzen("BtnHVTest", m_link->einstellungen.useHVModus && up && (status == 0 || status == 3));
    // NT config is enabled only when the button is visible, the link is up and the bench has no
    // test.
    if (QPushButton *nt = knopfNamens("BtnNTKonfig"))
        nt->setEnabled(!nt->isHidden() && up && !test);
}

void TBenchAnbindung::gatespannungenZeigen()
{
    if (Terminating() || m_beendet)
        return;
    TParamPanel *panel = m_fenster->paramPanel();
    const TVersuchskopfDaten &k = panel->record();
    for (int s = 1; s <= 3; ++s) {
        QTableWidget *t = panel->grid(s);
        if (!t)
            continue;
        // Signals are blocked so that writing the cells does not look like an operator edit to the
        // grid's handlers.
        const QSignalBlocker sperre(t);
        for (int row = 0; row < t->rowCount() && t->columnCount() > 3; ++row) {
            // Row r of string s holds device 10*(s-1)+r+1; for example, string 2, row 0 is device
            // 11. Column 3 shows the gate voltage, and only changed text is written.
            const int nr = 10 * (s - 1) + row + 1;
            if (QTableWidgetItem *it = t->item(row, 3)) {
                const QString text = QString::number(k.GATESPANNUNGEN_BT[size_t(nr)]);
                if (it->text() != text)
                    it->setText(text);
            }
        }
    }
}

void TBenchAnbindung::laststromAbgelehntZeigen()
{
    TParamPanel *panel = m_fenster->paramPanel();
    // Switches to the first page, where the load current field is.
    m_fenster->pageControl()->setCurrentIndex(0);
    if (TNumEdit *ls = panel->num(QStringLiteral("Ed_Laststrom"))) {
        // 0 asks for a new entry; the field's own minimum holds again once the entry is done.
        const double minimum = ls->minimum();
        // The minimum is lowered so that 0 can be shown. A one-shot connection, held on the heap
        // and deleted in its own slot, puts the minimum back after the next completed edit.
        if (minimum > 0) {
            ls->setMinimum(0);
            auto *c = new QMetaObject::Connection;
            *c = connect(ls, &QAbstractSpinBox::editingFinished, this, [ls, minimum, c] {
                QObject::disconnect(*c);
                delete c;
                ls->setMinimum(minimum);
            });
        }
        // The 0 is written without signals, and the field gets focus with its text selected for
        // the new entry.
        const QSignalBlocker sperre(ls);
        ls->setWert(0);
        ls->setFocus();
        ls->selectAll();
    }
}

// ---------------------------------------------------------------------------------------------
// Test load

void TBenchAnbindung::LoadTest(int key)
{
    if (Terminating() || m_beendet || !m_dm)
        return;
    TParamPanel *panel = m_fenster->paramPanel();
    TVersuchskopfDaten &rec = panel->record();
    // A key that failed as "not found" and is still the bench's test is not tried again on every
    // status record.
    if (key > 0 && key == m_fehlgeschlagenerKey && key == m_link->benchKey())
        return; // the database does not hold the bench's test; already reported
    WriteProgramLog(LogEX, QStringLiteral("Lade Versuch"));
    // Loading key 0 or the test already shown needs a confirmation.
    if (key == 0 || key == rec.AUFTRAGKEY) {
        if (!AskYesNo(QStringLiteral("akey=") + QString::number(key) + QStringLiteral(" Versuchskey=")
                + QString::number(rec.AUFTRAGKEY)))
            return;
    }
    m_link->setLetzterBestaetigterStrom(0);
    panel->setLoading(true);
    // The cursor and the loading flag are reset on both ways out below.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The displays of the previous test are emptied: value history and cooling curves.
    auto *werte = m_fenster->findChild<TWerteverlauf *>();
    if (werte)
        werte->ClearValueHistory(true);
    if (auto *akk = m_fenster->findChild<TAbkuehlkurven *>())
        akk->ClearCoolingCurves(true);
    bool dbFehler = false;
    const bool geladen = m_dm->VersuchLaden(key, rec, &dbFehler);
    // Only a test the database does not hold is given up; after a database error the next status
    // record tries again.
    m_fehlgeschlagenerKey = geladen && rec.AUFTRAGKEY > 0 ? 0 : (dbFehler ? 0 : key);
    if (dbFehler) {
        // The shown test stays as it was; the error has been shown.
        WriteProgramLog(
            LogEX, QStringLiteral("Versuch ") + QString::number(key) + QStringLiteral(" nicht ladbar"));
        QApplication::restoreOverrideCursor();
        panel->setLoading(false);
        return;
    }
    // A test that was not found is only logged; the panel is still redisplayed below.
    if (!geladen || rec.AUFTRAGKEY <= 0)
        WriteProgramLog(
            LogEX, QStringLiteral("Versuch ") + QString::number(key) + QStringLiteral(" nicht gefunden"));
    ShowInfo(QStringLiteral("Versuchsdaten von ") + rec.VERSUCHSNR + QStringLiteral(" werden geladen"), true);
    // Lets the message appear before the loading work that follows.
    QCoreApplication::processEvents();
    if (rec.AUFTRAGKEY > 0) {
        // The charts show the devices the test occupies.
        if (werte) {
            werte->geraeteWaehlen(rec.BELEGUNG_AKTUELL);
            werte->ApplyChartDisplay();
        }
        // Test files and calibration parameters are read only for a test that was found; the panel
        // takes the parameters only when they are valid.
        VersuchsdateienLaden(rec, m_link->kalibrierdaten());
        if (m_link->kalibrierdaten().Parameter.Gueltig)
            m_kaliPanel->KaliParameterToPanel(m_link->kalibrierdaten().Parameter);
        m_link->achsen.zuruecksetzen();
        WriteProgramLog(LogEX, QStringLiteral("Load Ref"));
        panel->ReferenzwerteVorhandenMerken(m_dm->ReferenzwerteLaden(rec));
    }
    // Controls, layout pass and the loading flag of the panel.
    panel->VersuchAngezeigt();
    // A new test starts an empty value history with its devices selected.
    if (auto *werte = m_fenster->findChild<TWerteverlauf *>()) {
        werte->ClearValueHistory(true);
        werte->geraeteWaehlen(rec.BELEGUNG_AKTUELL);
        werte->ApplyChartDisplay();
    }
    if (auto *akk = m_fenster->findChild<TAbkuehlkurven *>()) {
        akk->VersuchGeladen();
        if (auto *zth = akk->findChild<QCheckBox *>(QStringLiteral("Ch_zth")))
            zth->setChecked(false);
    }
    if (QWidget *tp = panel->panelVersuch())
        hintergrund(tp, tp->palette().color(QPalette::Button));
    QApplication::restoreOverrideCursor();
    QCoreApplication::processEvents();
    panel->setLoading(false);
    HideMsg();
    m_seiten->kalibrierungZeigen();
    m_seiten->profilZeigen();
    m_kaliPanel->UpdateTauRange(&rec);
    if (m_lebensende)
        m_lebensende->VersuchGeladen(rec);
    // The link's timeout clock restarts after the load, followed by a full redraw.
    m_link->timeoutUhrNeustarten();
    RefreshStatusDisplay();
}

// ---------------------------------------------------------------------------------------------
// Test selector

bool TBenchAnbindung::eventFilter(QObject *o, QEvent *e)
{
    // Focus, a single click or a double click on the selector refills the list; the event itself
    // is passed on unchanged.
    if (o == m_fenster->paramPanel()->lookupVersuchsnr()
        && (e->type() == QEvent::FocusIn || e->type() == QEvent::MouseButtonDblClick
            || e->type() == QEvent::MouseButtonPress))
        versuchslisteFuellen();
    return QObject::eventFilter(o, e);
}

void TBenchAnbindung::versuchslisteFuellen()
{
    QComboBox *lk = m_fenster->paramPanel()->lookupVersuchsnr();
    // m_listeFuellen guards against re-entering while the list loads. A disabled selector is not
    // refilled.
    if (!lk || !lk->isEnabled() || m_listeFuellen || !m_dm || Terminating() || m_beendet)
        return;
    m_listeFuellen = true;
    m_dm->VersuchslisteNeuLaden = true;
    m_dm->VersuchslisteLaden();
    // The items are rebuilt only while the bench has no test. The current text is kept, or the
    // index becomes -1 when it is gone.
    if (m_link->benchKey() <= 0) {
        const QString aktuell = lk->currentText();
        const QSignalBlocker sperre(lk);
        lk->clear();
        for (const TAuftragsKeyID &v : qAsConst(m_dm->Versuchsliste))
            lk->addItem(v.VERSUCHSNR);
        lk->setCurrentIndex(lk->findText(aktuell));
    }
    m_listeFuellen = false;
}

void TBenchAnbindung::versuchGewaehlt(int index)
{
    QComboBox *lk = m_fenster->paramPanel()->lookupVersuchsnr();
    if (!lk || !m_dm || index < 0 || Terminating() || m_beendet)
        return;
    const QString nr = lk->itemText(index);
    qint32 key = 0;
    // The key comes from the data module's list; when several entries share the number, the last
    // one wins.
    for (const TAuftragsKeyID &v : qAsConst(m_dm->Versuchsliste))
        if (v.VERSUCHSNR == nr)
            key = v.AUFTRAGKEY;
    // Only a different test is loaded; after a choice the selector is disabled until an enable
    // arrives again.
    if (key > 0 && key != m_fenster->paramPanel()->record().AUFTRAGKEY)
        LoadTest(key);
    RefreshStatusDisplay();
    lk->setEnabled(false);
}

// ---------------------------------------------------------------------------------------------
// Run operations

bool TBenchAnbindung::dokumentieren(const QString &titel, bool schalter)
{
    TParamPanel *panel = m_fenster->paramPanel();
    TVersuchskopfDaten &rec = panel->record();
    // The layout is updated and the panel's entries are written to the header before the comment
    // is read.
    panel->UpdateParamLayout(true);
    panel->AnzToRec();
    // The change note goes on top of the stored comment. When that cannot be read the error has
    // been shown and the operation goes on: the bench still gets its commands.
    if (!panel->kommentarGeaendert() && m_dm && !m_dm->KommentarLesen(rec))
        WriteProgramLog(
            LogEX, QStringLiteral("Kommentar nicht gelesen, ") + titel + QStringLiteral(" geht weiter"));
    bool weiter = true;
    if (schalter) {
        if (!m_doku)
            m_doku = new TFoDoku(m_fenster);
        // While the question is open no run button acts (by mouse, key or a deferred click).
        const bool warBereit = m_bereit;
        m_bereit = false;
        m_frageOffen = true;
        UpdateRunButtons();
        const TDokuAntwort a = m_doku->AskChangeNote(titel, rec.AUFTRAGKEY);
        m_frageOffen = false;
        if (!m_beendet)
            m_bereit = warBereit;
        weiter = !a.abbruch;
        // A note line has the form "\r\n<time> - Zyklus: <cycles> - <note>", with cycles
        // right-aligned to 8 characters; for example, 1234 becomes four spaces and "1234".
        QString zeile;
        if (a.beantwortet && !a.notiz.isEmpty())
            zeile = QStringLiteral("\r\n") + FormatDateTime(QDateTime::currentDateTime())
                + QStringLiteral(" - Zyklus: ") + PadLeft(QString::number(rec.ANZAHLZYKLENBISHER), 8).right(8)
                + QStringLiteral(" - ") + a.notiz;
        // An answered note that would make the comment too long stops the operation, and nothing
        // is appended.
        if (a.beantwortet && rec.KOMMENTAR.size() + zeile.size() > KommentarMaxZeichen) {
            // The comment cannot take the note: nothing is dropped, the action waits until the
            // comment has been shortened (the note stays in the question).
            ShowError(KommentarZuLangText(rec.KOMMENTAR.size() + zeile.size()));
            weiter = false;
        } else if (a.beantwortet && !Terminating()) {
            rec.KOMMENTAR += zeile;
            // The note is also stored as an event with EREIGNIS 0, the chosen device and string,
            // and its first 80 characters as text.
            TMessdatensatz md;
            md.AUFTRAGKEY = rec.AUFTRAGKEY;
            md.ZEITPUNKT = QDateTime::currentDateTime();
            md.ZYKLUSNR = rec.ANZAHLZYKLENBISHER;
            md.BAUTEILNR = a.element;
            md.STRANG = a.strang;
            md.EREIGNIS = 0;
            md.EREIGNISTEXT = a.notiz.left(80);
            md.SUMMENSTROM = 0;
            md.SPANNUNG = 0;
            if (m_dm)
                m_dm->EreignisSpeichern(md);
        }
    }
    // The comment field is refreshed from the header without signals, whether or not a note was
    // added.
    if (panel->kommentar()) {
        const QSignalBlocker sperre(panel->kommentar());
        panel->kommentar()->setPlainText(rec.KOMMENTAR);
    }
    m_link->timeoutUhrNeustarten();
    // Returns false on cancel or an overlong comment; without a question it is always true.
    return weiter;
}

void TBenchAnbindung::operationBeginnen()
{
    // Waits for the link before the buttons are disabled for the operation.
    m_link->aufLinkWarten();
    m_bereit = false;
    UpdateRunButtons();
}

void TBenchAnbindung::operationBeenden()
{
    m_link->statusUhrNeustarten();
    m_bereit = true;
    // Ends each operation: run buttons become ready again, the changed mark is cleared and the
    // display is redrawn.
    m_fenster->setParameterGeaendert(false);
    RefreshStatusDisplay();
}

void TBenchAnbindung::BtnParametersendenClick()
{
    if (Terminating() || m_frageOffen || !m_link->laufbefehlBeginnen('P'))
        return;
    TParamPanel *panel = m_fenster->paramPanel();
    TVersuchskopfDaten &rec = panel->record();
    if (rec.REGELUNG == QLatin1Char('F') && !rec.PROFIL_VORHANDEN) {
        ShowError(QStringLiteral("Keine Temp/Strom-Profil zugeordnet"));
        return;
    }
    // operationBeenden below runs whether or not the note was confirmed; only a confirmed note
    // saves the header and sends the parameters.
    if (dokumentieren(QStringLiteral("Parameter senden"), m_fenster->clientEinstellungen().dokumentierenP)) {
        operationBeginnen();
        if (m_dm)
            m_dm->VersuchSpeichern(rec, false);
        panel->setKommentarGeaendert(false);
        panel->RecToAnz();
        // The preheating flag is taken from the checkbox just before sending.
        if (QCheckBox *vh = panel->check(QStringLiteral("Ch_vorheizen")))
            m_link->parameterEinstellungen.Vorheizen = vh->isChecked();
        m_link->ParameterSenden();
        m_fenster->setParameterGeaendert(false);
    }
    operationBeenden();
}

void TBenchAnbindung::startenVS(char letter)
{
    if (Terminating() || m_frageOffen || !m_link->laufbefehlBeginnen(letter))
        return;
    TParamPanel *panel = m_fenster->paramPanel();
    TVersuchskopfDaten &rec = panel->record();
    m_link->anlage.ClearBenchCode();
    const int modus = m_link->anlage.modus();
    if (letter == 'S') {
        // In control mode B recording would start by itself, so an immediate start must be
        // confirmed.
        if (m_link->benchHasTest() && modus != 3 && rec.REGELUNG == QLatin1Char('B')
            && !AskYesNo(QStringLiteral("Modus B (Aufzeichnen startet automatisch),\r"
                                        "trotzdem Aufzeichnung sofort starten?")))
            return;
        if (m_link->einstellungen.useDialogStartOhneLimits && !UeberwachungAktiv(rec)
            && !TStartbestaetigung::fragen(panel->lookupVersuchsnr()->currentText(), m_fenster))
            return;
    }
    if (rec.REGELUNG == QLatin1Char('F') && !rec.PROFIL_VORHANDEN) {
        ShowError(QStringLiteral("Keine Temp/Strom-Profil zugeordnet"));
        return;
    }
    if (rec.REGELUNG == QLatin1Char('F') && !rec.T_PROFIL_AKTIV && !rec.I_PROFIL_AKTIV) {
        ShowError(QStringLiteral("Keine Profil aktiviert"));
        return;
    }
    if (m_link->benchHasTest() && modus == 3) {
        ShowError(QStringLiteral("Aufzeichnung für Auftrag ") + panel->lookupVersuchsnr()->currentText()
            + QStringLiteral(" kann nicht gestartet werden."));
        return;
    }
    // The control code must be a character above '@' in Unicode, which fails for an empty or null
    // code.
    if (rec.AUFTRAGKEY <= 0 || rec.REGELUNG.unicode() <= 64) {
        ShowError(QStringLiteral("Auftragdaten fehlerhaft<BR>Bitte nochmal laden."));
        return;
    }
    const TClientEinstellungen &e = m_fenster->clientEinstellungen();
    // The note's title and the setting that decides whether the question is asked depend on the
    // letter, V or S.
    const bool doku = dokumentieren(
        letter == 'V' ? QStringLiteral("Vorlauf Start") : QStringLiteral("Aufzeichnung Start"),
        letter == 'V' ? e.dokumentierenV : e.dokumentierenS);
    if (doku) {
        operationBeginnen();
        if (m_dm)
            m_dm->VersuchSpeichern(rec, false);
        panel->setKommentarGeaendert(false);
        panel->RecToAnz();
        if (letter == 'V')
            m_link->VorlaufStarten();
        else
            m_link->AufzeichnungStarten();
    }
    operationBeenden();
}

void TBenchAnbindung::BtnVorlaufClick()
{
    startenVS('V');
}

void TBenchAnbindung::BtnAufzeichnenClick()
{
    startenVS('S');
}

void TBenchAnbindung::BtnVersuchstoppenClick()
{
    // Stopping needs no change note; the command runs between operationBeginnen and
    // operationBeenden.
    if (Terminating() || m_frageOffen || !m_link->laufbefehlBeginnen('A'))
        return;
    operationBeginnen();
    m_link->VersuchStoppen();
    operationBeenden();
}

void TBenchAnbindung::BtnVersuchabmdeldenClick()
{
    if (Terminating() || m_frageOffen || !m_link->laufbefehlBeginnen('B'))
        return;
    operationBeginnen();
    m_link->VersuchAbmelden();
    operationBeenden();
}

void TBenchAnbindung::BtnHVTestClick()
{
    // HV mode is toggled without laufbefehlBeginnen and without the
    // operationBeginnen/operationBeenden bracket.
    if (Terminating())
        return;
    m_link->HVModusUmschalten();
    RefreshStatusDisplay();
}

void TBenchAnbindung::BtnKalibrierungClick()
{
    if (Terminating() || m_frageOffen)
        return;
    TVersuchskopfDaten &rec = m_fenster->paramPanel()->record();
    if (rec.AUFTRAGKEY == 0) {
        ShowInfo(QStringLiteral("Zuerst einen Versuch laden"));
        return;
    }
    WriteProgramLog(LogEX, QStringLiteral("BTN K"));
    operationBeginnen();
    m_link->anlage.ClearBenchCode();
    // Existing calibration data is replaced only after a confirmation; on "no" the operation ends
    // without changes.
    if (KalibrierungVollstaendig(rec)
        && !AskYesNo(QStringLiteral("Eichdaten existieren bereits,\rtrotzdem Kalibrierung starten?"))) {
        operationBeenden();
        return;
    }
    // The new run replaces the curves point by point; the files stay until the first point.
    for (int nr : AktiveBauteile()) {
        rec.KALI_TVM[size_t(nr)].Anzahl = 0;
        rec.KALI_TD[size_t(nr)].Anzahl = 0;
    }
    m_link->kalibrierdaten().ZeilenTvm.clear();
    m_link->kalibrierdaten().ZeilenTd.clear();
    m_seiten->kalibrierungZeigen();
    // The bench receives the panel's values after they have been put in order; the settings are
    // saved after the start.
    m_kaliPanel->reihenfolgeOrdnen(); // the bench runs from start to end in the chosen direction
    m_link->KalibrierlaufStarten(m_kaliPanel->werte());
    m_kaliPanel->SaveCalibrationSettings();
    operationBeenden();
}

void TBenchAnbindung::BtnNTKonfigClick()
{
    if (Terminating())
        return;
    QPushButton *nt = m_fenster->button(QStringLiteral("BtnNTKonfig"));
    bool ok = false;
    const QString code = QInputDialog::getText(m_fenster, QStringLiteral("Anzahl Netzteile konfigurieren?"),
        QStringLiteral("Passwort"), QLineEdit::Password, QString(), &ok);
    WriteProgramLog(LogEX,
        QStringLiteral("Netzteilkonfiguration: Passwort ")
            + (ok ? QStringLiteral("eingegeben") : QStringLiteral("abgebrochen")));
    // The access code is the database password of the settings.
    if (!ok || !m_dm || code != m_dm->DatenbankPasswort())
        return;
    TBenchLinkEinstellungen &e = m_link->einstellungen;
    const QString antwort = QInputDialog::getText(m_fenster, QStringLiteral("Netzteilkonfiguration"),
        QStringLiteral("Anzahl Netzteile verwenden (1-4)"), QLineEdit::Normal,
        e.netzteilAnzahl > 0 ? QString::number(e.netzteilAnzahl) : QString(), &ok);
    if (!ok)
        return;
    bool zahl = false;
    // Text that is not a number keeps the previous count.
    const int n = antwort.trimmed().toInt(&zahl);
    if (zahl)
        e.netzteilAnzahl = n;
    // A count outside 1 to 4 means automatic; for example, "5" stores "auto" and "3" shows "NT =
    // 3".
    if (e.netzteilAnzahl <= 0 || e.netzteilAnzahl > 4) {
        e.netzteilAnzahl = 0;
        nt->setText(QStringLiteral("NT = auto"));
        WriteIniString(
            QStringLiteral("Velka"), QStringLiteral("Netzteile_Konfig_Anzahl"), QStringLiteral("auto"));
    } else {
        nt->setText(QStringLiteral("NT = ") + QString::number(e.netzteilAnzahl));
        WriteIniString(QStringLiteral("Velka"), QStringLiteral("Netzteile_Konfig_Anzahl"),
            QString::number(e.netzteilAnzahl));
    }
    // The INI is closed after writing.
    CloseIni();
}

void TBenchAnbindung::logSeiteAufbauen(QWidget *seite)
{
    auto *inhalt = new QWidget(seite);
    auto *v = new QVBoxLayout(inhalt);
    auto *aktiv = new QCheckBox(QStringLiteral("Protokoll aktiv"), inhalt);
    aktiv->setObjectName(QStringLiteral("CH_Protokollaktiv"));
    aktiv->setChecked(true);
    v->addWidget(aktiv);
    auto *liste = new QPlainTextEdit(inhalt);
    liste->setObjectName(QStringLiteral("Debuglisting"));
    liste->setReadOnly(true);
    // The list keeps only the latest 70 lines.
    liste->setMaximumBlockCount(70);
    liste->setAutoFillBackground(true);
    QPalette p = liste->palette();
    p.setColor(QPalette::Base, QColor(192, 220, 192));
    liste->setPalette(p);
    QFont f(QStringLiteral("Lucida Console"));
    f.setStyleHint(QFont::Monospace);
    f.setPointSize(9);
    liste->setFont(f);
    v->addWidget(liste, 1);
    // The content goes to the top of the page, and only when the page's layout is a box layout.
    if (auto *l = qobject_cast<QBoxLayout *>(seite->layout()))
        l->insertWidget(0, inhalt, 1);
    // Log lines may come from any thread; the list is filled on the window's thread.
    QPointer<QPlainTextEdit> ziel(liste);
    // The hook may run on any thread; a queued call appends the line on the list's thread, and the
    // guarded pointer skips lines once the list is gone.
    SetLogListHook([ziel](const QString &text) {
        if (!ziel)
            return;
        QMetaObject::invokeMethod(
            ziel,
            [ziel, text] {
                if (ziel)
                    ziel->appendPlainText(text);
            },
            Qt::QueuedConnection);
    });
    m_logListe = liste;
    // The checkbox switches the on-screen log, and the menu item only ticks the checkbox, so both
    // paths share this slot.
    connect(aktiv, &QCheckBox::toggled, this, [](bool on) {
        if (!Terminating())
            SetLogListShown(on);
    });
    if (QAction *a = m_fenster->mainPopup()->findChild<QAction *>(QStringLiteral("Menu_Loggingaktiv")))
        connect(a, &QAction::toggled, aktiv, &QCheckBox::setChecked);
}
