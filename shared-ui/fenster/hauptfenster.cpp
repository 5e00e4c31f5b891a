/*
 * Main window of both the client and the admin program, chosen by the admin flag. FormCreate
 * builds the window: top panel, page tabs with the parameter panel on the first page, and for the
 * client a left column of run buttons and a clock. It also builds the popup and the named timers,
 * and reads the creation settings. FormActivate runs once, on the first show or activation. It
 * reads the activation settings, fills the panel, enables the client's controls, starts the timers
 * and emits ersteAktivierung. Keys reach the window first through an application-wide event
 * filter. tasteVerarbeiten turns them into page changes and clicks on the button whose "altTaste"
 * matches. FormCloseQuery decides whether the window may close, stopping timers and detaching or
 * closing the database.
 */
#include "hauptfenster.h"

#include "captionpanel.h"
#include "fogrenzwerte.h"
#include "groupanzeige.h"
#include "korvlib_ini.h"
#include "korvlib_logging.h"
#include "operatorprompt.h"
#include "parampanel.h"
#include "platform/processes.h"
#include "processenv.h"
#include "tdmvelka.h"
#include "versuchskopf.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The letter is matched by tasteVerarbeiten against each button's "altTaste". An empty letter
// never matches, so those buttons have no key.
const char *const kRunButtons[][3] = {
    // object name, caption, Alt letter
    { "BtnHVTest", "HV Modus (Q)", "" },
    { "BtnParamsenden", "Versuchsparameter senden (P)", "P" },
    { "BtnVorlauf", "Vorlauf Starten (V)", "V" },
    { "BtnAufzeichnen", "Aufzeichnung starten (S)", "S" },
    { "BtnVersuchstoppen", "Versuch stoppen  (A)", "A" },
    { "BtnVersuchabmelden", "Versuch abmelden (B)", "B" },
    { "BtnNTKonfig", "NT = ", "" },
};

// Appends an empty named page. The caller gives it its layout and content.
QWidget *seite(QTabWidget *tabs, const QString &name, const QString &titel)
{
    auto *w = new QWidget;
    w->setObjectName(name);
    tabs->addTab(w, titel);
    return w;
}

} // namespace

TVelkaHauptfenster::TVelkaHauptfenster(bool admin, QWidget *parent)
    : QMainWindow(parent)
    , m_admin(admin)
{
    FormCreate();
}

TVelkaHauptfenster::~TVelkaHauptfenster()
{
    // Removes the application-wide key filter installed in FormCreate.
    if (qApp)
        qApp->removeEventFilter(this);
    // The limits form exists only after FormenErzeugen, so this may delete a null pointer.
    delete m_grenzwerte;
}

QPushButton *TVelkaHauptfenster::button(const QString &name) const
{
    // Finds a button by object name at any depth, or nullptr. Callers that dereference it directly
    // rely on that button existing in this program: the run buttons exist only in the client.
    return findChild<QPushButton *>(name);
}
QTimer *TVelkaHauptfenster::timer(const QString &name) const
{
    return findChild<QTimer *>(name);
}

// ---------------------------------------------------------------------------------------------
// Window creation

void TVelkaHauptfenster::FormCreate()
{
    // Cleared so that the first show or activation runs FormActivate.
    m_aktiviert = false;
    // Feature options of section "Programm.Optionen" (read before the window is built).
    ProgrammOptionenLesen();
    setWindowTitle(m_admin ? QStringLiteral("Velka ADMIN") : QStringLiteral("Velka Client"));
    QFont f(QStringLiteral("Arial"));
    // Fallback families for systems without Arial.
    f.setFamilies(
        { QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans") });
    f.setPointSize(8);
    setFont(f);
    // The designed size and minimum, but never larger than the screen (a small bench or office
    // screen must still show the whole window; its pages scroll instead).
    const QSize entwurfMinimum = m_admin ? QSize(1660, 1062) : QSize(1616, 916);
    // Designed size 1940×1100 and the program's designed minimum, with the primary screen's free
    // area. Without a screen an empty size is passed.
    const TFenstermasse masse = FenstermasseFuer(QSize(1940, 1100), entwurfMinimum,
        QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry().size() : QSize());
    setMinimumSize(masse.minimum);
    resize(masse.groesse);

    auto *zentral = new QWidget(this);
    zentral->setObjectName(m_admin ? QStringLiteral("Panel_Haupt") : QStringLiteral("Panel_Main"));
    setCentralWidget(zentral);
    auto *v = new QVBoxLayout(zentral);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    // The top panel's end button, cross-start button, logo and program label are used by later
    // steps.
    m_oben = ObenPanelAufbauen(zentral, m_admin);
    m_oben.ende->setObjectName(QStringLiteral("Ende_Btn"));
    v->addWidget(m_oben.panel);
    connect(m_oben.ende, &QPushButton::clicked, this, &TVelkaHauptfenster::ende);
    connect(m_oben.anderes, &QPushButton::clicked, this, [this] {
        // Cross-start: the other program in the application directory, or its window brought up.
        // This window goes to the back and comes forward again when the other cannot be started.
        const QString exe
            = Env().appDir + (m_admin ? QStringLiteral("/Velka_Client") : QStringLiteral("/Velka_Admin"));
        lower();
        QDir::setCurrent(Env().appDir);
        WriteProgramLog(6, QStringLiteral("Start ") + exe);
        // The other program is found by its window caption, or started from its file.
        if (!StartOrShow(m_admin ? QStringLiteral("Velka CLIENT") : QStringLiteral("Velka ADMIN"), exe, SW_SHOW)) {
            raise();
            activateWindow();
            ShowError(m_admin ? QStringLiteral("Velka_Client konnte nicht gestartet werden")
                              : QStringLiteral("Velka_ADMIN konnte nicht gestartet werden"));
        }
    });
    // A click on the logo is handled in eventFilter.
    m_oben.logo->installEventFilter(this);
    if (m_admin) {
        auto *cw = new QCheckBox(QStringLiteral("Client Watchdog"), m_oben.panel);
        cw->setObjectName(QStringLiteral("Clientwatchdog"));
        QPalette p = cw->palette();
        p.setColor(QPalette::WindowText, Qt::white);
        cw->setPalette(p);
        // The check box goes in front of the last two items of the top panel's row.
        static_cast<QHBoxLayout *>(m_oben.panel->layout())
            ->insertWidget(m_oben.panel->layout()->count() - 2, cw);
    }

    auto *unten = new QWidget(zentral);
    unten->setObjectName(m_admin ? QStringLiteral("Panel_Unten") : QStringLiteral("Panel_Arbeit"));
    auto *h = new QHBoxLayout(unten);
    h->setContentsMargins(2, 2, 2, 2);
    v->addWidget(unten, 1);
    m_pages = new QTabWidget(unten);
    m_pages->setObjectName(QStringLiteral("PageControl"));
    // The parameter panel is made before the left column, because linksAufbauen moves the panel's
    // test area into that column.
    m_panel = new TParamPanel(!m_admin);
    // The left column is added to the row before the pages, so it sits on their left.
    if (!m_admin)
        linksAufbauen(unten);
    h->addWidget(m_pages, 1);

    // Titles and object names pair by index. The client has eight pages and the admin seven. Page
    // 0 holds the parameter panel. The client's page 1 holds the test-bench values and page 2 the
    // calibration button. All other pages stay empty.
    const QStringList titel = m_admin ? AdminSeiten() : ClientSeiten();
    const QStringList namen = m_admin
        ? QStringList { QStringLiteral("Tab_VParameter"), QStringLiteral("Tab_Kalibrierdaten"),
              QStringLiteral("Tab_Profil"), QStringLiteral("Tab_Werteverlauf"),
              QStringLiteral("Tab_Abkuehlkurven"), QStringLiteral("Tab_Tabelle"),
              QStringLiteral("Tab_Tools") }
        : QStringList { QStringLiteral("Tab_VParameter"), QStringLiteral("Tab_Pruefstandwerte"),
              QStringLiteral("Tab_Kalibrierdaten"), QStringLiteral("Tab_Profil"),
              QStringLiteral("Tab_Werteverlauf"), QStringLiteral("Tab_Abkuehlkurven"),
              QStringLiteral("Tab_Mail"), QStringLiteral("Tab_Logging") };
    for (int i = 0; i < titel.size(); ++i) {
        QWidget *s = seite(m_pages, namen.at(i), titel.at(i));
        auto *sl = new QVBoxLayout(s);
        sl->setContentsMargins(0, 0, 0, 0);
        if (i == 0)
            sl->addWidget(m_panel);
        else if (!m_admin && i == 1) {
            m_pruefstand = new TPruefstandwerte(s);
            sl->addWidget(m_pruefstand);
        } else if (!m_admin && i == 2) {
            auto *kali = new QPushButton(QStringLiteral("Start Kalibrierung"), s);
            kali->setObjectName(QStringLiteral("BtnKalibrierung"));
            kali->setProperty("altTaste", QStringLiteral("K"));
            kali->setEnabled(false);
            sl->addWidget(kali, 0, Qt::AlignLeft | Qt::AlignTop);
            sl->addStretch(1);
        } else {
            sl->addStretch(1);
        }
    }
    m_pages->setCurrentIndex(0);
    // A tab click shows again a page that a function key has hidden.
    connect(m_pages, &QTabWidget::tabBarClicked, this, [this](int) { seiteZeigen(); });

    m_popup = HauptPopupAufbauen(this, m_admin);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // The popup opens at the right-click position, in screen coordinates.
    connect(this, &QWidget::customContextMenuRequested, this,
        [this](const QPoint &p) { m_popup->popup(mapToGlobal(p)); });
    popupVerbinden();
    // The window sees keys before its controls.
    qApp->installEventFilter(this);

    // Settings steps of the window creation.
    if (!m_admin) {
        m_clientOpt = ClientOptionenLesen();
        m_clientEinst.connectionTimer
            = ReadIniInteger(QStringLiteral("Programm"), QStringLiteral("Connection_timer"), 100);
        const QString nt = ReadIniString(
            QStringLiteral("Velka"), QStringLiteral("Netzteile_Konfig_Anzahl"), QStringLiteral("nein"));
        // Any value other than "nein" in any case shows the button: "3" gives "NT = 3", while "ja"
        // or "0" gives "NT = " alone.
        if (nt.compare(QStringLiteral("nein"), Qt::CaseInsensitive) != 0) {
            QPushButton *b = button(QStringLiteral("BtnNTKonfig"));
            bool ok = false;
            const int n = nt.trimmed().toInt(&ok);
            b->setText(QStringLiteral("NT = ") + (ok && n > 0 ? QString::number(n) : QString()));
            b->setVisible(true);
        }
    }
    const TProgrammOptionen &opt = ProgrammOptionen();
    // The offsets depend on the two options and are passed to ScreenLayoutAnwenden below.
    m_offsets = LayoutOffsetsFuer(opt.Use_Vgeth, opt.Use_TempVmandDiode);
    if (!m_admin) {
        StartupActivity(QStringLiteral("Program init"));
        // The whole client settings record is read in this step.
        m_clientEinst = ClientProgramInitLesen(Env().appDir);
        m_bauteile = GeraeteEinstellungenLesen();
        if (QComboBox *lk = m_panel->lookupVersuchsnr())
            lk->setEnabled(true);
    }
    StartupActivity(QStringLiteral("Load screensettings"));
    // The admin reads its device counts and its own keys in the screen-settings step.
    if (m_admin) {
        m_bauteile = GeraeteEinstellungenLesen();
        m_adminEinst = AdminEinstellungenLesen(Env().appDir, Env().parentDir);
    }
    // The positions are prepared with the device counts of either program.
    m_panel->PositionenVorbereiten(opt, m_bauteile);
    ScreenLayoutAnwenden(
        this, m_admin ? QStringLiteral("Screenpos_Admin") : QStringLiteral("Screenpos_Client"), m_offsets);
    StartupActivity(QStringLiteral("Create curves"));
    CloseIni();

    if (!m_admin) {
        // Disabled until the first activation has finished.
        m_pages->setEnabled(false);
        m_links->setEnabled(false);
        m_panel->panelVParameter()->setEnabled(false);
        m_panel->panelVLimits()->setEnabled(false);
        if (m_panel->panelVersuch())
            m_panel->panelVersuch()->setEnabled(false);
        // The timers are only created, named and given intervals here. FormActivate starts them,
        // and timer() finds them by name.
        for (const char *t : { "ConnTimer", "watchdog", "Blinktimer", "MailTimer" }) {
            auto *timer = new QTimer(this);
            timer->setObjectName(QString::fromLatin1(t));
        }
        // The connection interval is at least 10 ms: a setting of 0 or 5 gives 10.
        timer(QStringLiteral("ConnTimer"))->setInterval(qMax(10, m_clientEinst.connectionTimer));
        timer(QStringLiteral("watchdog"))->setInterval(500);
        timer(QStringLiteral("Blinktimer"))->setInterval(500);
        timer(QStringLiteral("MailTimer"))->setInterval(60000);
        // Any change in the panel marks the send button red until the flag is cleared.
        connect(m_panel, &TParamPanel::parameterGeaendert, this, [this] { setParameterGeaendert(true); });
        // Save timer: the working record as it stands (plain field edits reach it through AnzToRec).
        connect(m_panel, &TParamPanel::speichernAngefordert, this, [this] {
            // Without a database module or a stored test (key ≤ 0) a save request does nothing.
            if (m_dm && m_panel->record().AUFTRAGKEY > 0)
                m_dm->VersuchSpeichern(m_panel->record(), false);
        });
    } else {
        // The admin saves through adminSpeichern, which tells the user the result.
        connect(m_panel, &TParamPanel::speichernAngefordert, this, &TVelkaHauptfenster::adminSpeichern);
        for (const char *t : { "watchdog", "Spintimer", "VerdichtenTimer" }) {
            auto *timer = new QTimer(this);
            timer->setObjectName(QString::fromLatin1(t));
        }
        // The admin's watchdog interval, started at activation.
        timer(QStringLiteral("watchdog"))->setInterval(100000);
        timer(QStringLiteral("Spintimer"))->setInterval(500);
        timer(QStringLiteral("VerdichtenTimer"))->setInterval(500);
    }
}

void TVelkaHauptfenster::adminSpeichern()
{
    TVersuchskopfDaten &rec = m_panel->record();
    bool gespeichert = false;
    if (m_dm && rec.AUFTRAGKEY <= 0) {
        // A test without its row (its creation failed) cannot take a save: nothing is stored.
        ShowError(QStringLiteral("Nicht gespeichert: der Versuch ist nicht in der Datenbank angelegt."));
    } else if (m_panel->editierbar()) {
        // An editable test is saved as a whole from the fields. A locked test only takes its
        // comment.
        m_panel->AnzToRec();
        if (m_dm && rec.AUFTRAGKEY > 0 && m_dm->VersuchSpeichern(rec, false)) {
            // Only a successful save marks the shown state as stored.
            m_panel->StandMerken();
            ShowInfo(QStringLiteral("Versuch gespeichert"));
            gespeichert = true;
        }
    } else {
        rec.KOMMENTAR = m_panel->kommentar()->toPlainText();
        if (m_dm && rec.AUFTRAGKEY > 0) {
            if (m_dm->KommentarSpeichern(rec)) {
                m_panel->StandMerken();
                ShowInfo(QStringLiteral("Kommentar gespeichert"));
                gespeichert = true;
            }
        }
    }
    // A refused save keeps the edits: both buttons stay, and the pick list is locked until they
    // are saved or discarded, so that picking another test cannot drop them unasked.
    m_panel->btnSpeichern()->setEnabled(!gespeichert);
    m_panel->btnVerwerfen()->setEnabled(!gespeichert);
    // Without a database module nothing is saved either, so the edits stay pending in the same
    // way.
    m_panel->lookupVersuchsnr()->setEnabled(gespeichert);
}

void TVelkaHauptfenster::linksAufbauen(QWidget *parent)
{
    m_links = new QWidget(parent);
    m_links->setObjectName(QStringLiteral("Panel_Links"));
    m_links->setFixedWidth(230);
    auto *v = new QVBoxLayout(m_links);
    v->setContentsMargins(4, 4, 4, 4);
    // Adds a named label to the column in creation order, which is also the top-to-bottom order.
    auto lab = [this, v](const char *name, const QString &text) {
        auto *l = new QLabel(text, m_links);
        l->setObjectName(QString::fromLatin1(name));
        v->addWidget(l);
        return l;
    };
    QLabel *versuch = lab("Lab_Versuch", QStringLiteral("Versuch"));
    QFont bf = versuch->font();
    bf.setBold(true);
    bf.setPointSize(12);
    versuch->setFont(bf);
    auto *nr = new QLineEdit(m_links);
    nr->setObjectName(QStringLiteral("Anz_VersuchsnrLinks"));
    // The test number is only shown here and never takes the focus.
    nr->setReadOnly(true);
    nr->setFocusPolicy(Qt::NoFocus);
    v->addWidget(nr);
    lab("LabStatus", QString());
    QLabel *fehler = lab("LABFehler", QString());
    // The error label fills its background, so the colour of its palette shows. FormActivate
    // resets it to the button colour.
    fehler->setAutoFillBackground(true);
    lab("LabBetriebsart", QString());
    for (const auto &b : kRunButtons) {
        auto *btn = new QPushButton(QString::fromUtf8(b[1]), m_links);
        btn->setObjectName(QString::fromLatin1(b[0]));
        btn->setProperty("altTaste", QString::fromLatin1(b[2]));
        btn->setMinimumHeight(34);
        v->addWidget(btn);
        // Their actions come with the bench link; until then they stay disabled.
        btn->setEnabled(false);
    }
    button(QStringLiteral("BtnParamsenden"))
        ->setToolTip(QStringLiteral("Parameter an SPS senden und Fehler quittieren"));
    button(QStringLiteral("BtnNTKonfig"))->setVisible(false);
    // The parameter panel's test area moves into the left column, below the run buttons.
    v->addWidget(m_panel->panelVersuch());
    m_panel->panelVersuch()->show();
    v->addStretch(1);
    m_uhr = new QLabel(m_links);
    m_uhr->setObjectName(QStringLiteral("Lab_Uhr"));
    m_uhr->setAlignment(Qt::AlignCenter);
    QFont uf = m_uhr->font();
    uf.setPointSize(14);
    m_uhr->setFont(uf);
    v->addWidget(m_uhr);
    auto *uhrTimer = new QTimer(this);
    uhrTimer->setObjectName(QStringLiteral("Uhrtimer"));
    connect(uhrTimer, &QTimer::timeout, this,
        [this] { m_uhr->setText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))); });
    // The clock is updated each second, and set at once so that it is not blank for the first
    // second.
    uhrTimer->start(1000);
    m_uhr->setText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
    // The parent's layout must be the horizontal row that FormCreate gives it.
    static_cast<QHBoxLayout *>(parent->layout())->addWidget(m_links);
}

void TVelkaHauptfenster::popupVerbinden()
{
    // The limits action has a different object name in each program.
    const QString gw
        = m_admin ? QStringLiteral("Men_Grenzwerteanzeigen") : QStringLiteral("Menu_Grenzwerteanzeigen");
    if (QAction *a = m_popup->findChild<QAction *>(gw))
        connect(a, &QAction::triggered, this, &TVelkaHauptfenster::ShowLimitsForm);
    if (!m_admin) {
        // Check marks are refreshed each time the menu opens. A missing callback for mail or the
        // legend leaves its entry unchecked.
        connect(m_popup, &QMenu::aboutToShow, this, [this] {
            if (QAction *a = m_popup->findChild<QAction *>(QStringLiteral("Menu_Grenzwerteanzeigen")))
                a->setChecked(m_grenzwerte && m_grenzwerte->isVisible());
            if (QAction *a = m_popup->findChild<QAction *>(QStringLiteral("Menu_Loggingaktiv")))
                a->setChecked(LogListShown());
            if (QAction *a = m_popup->findChild<QAction *>(QStringLiteral("Menu_Mailsystemaktiv")))
                a->setChecked(mailsystemAktiv && mailsystemAktiv());
            if (QAction *a = m_popup->findChild<QAction *>(QStringLiteral("Menu_AKKLegende")))
                a->setChecked(akkLegendeSichtbar && akkLegendeSichtbar());
        });
        if (QAction *a = m_popup->findChild<QAction *>(QStringLiteral("Menu_Loggingaktiv")))
            connect(a, &QAction::toggled, this, [](bool on) { SetLogListShown(on); });
    }
}

void TVelkaHauptfenster::FormenErzeugen()
{
    // The limits form is the last of the program's forms.
    if (!m_grenzwerte) {
        // The form is created on first need only, and then reads its heads.
        m_grenzwerte = new TFoGrenzwerte(this);
        m_grenzwerte->KoepfeLesen();
        CloseIni();
    }
}

// ---------------------------------------------------------------------------------------------
// Activation

void TVelkaHauptfenster::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    // Run from the event loop after the show has finished. The guard in FormActivate keeps it to
    // one run even when an activation calls it first.
    if (!m_aktiviert)
        QTimer::singleShot(0, this, &TVelkaHauptfenster::FormActivate);
}

void TVelkaHauptfenster::changeEvent(QEvent *e)
{
    QMainWindow::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) {
        if (!m_aktiviert)
            FormActivate();
        else if (m_admin && !timer(QStringLiteral("watchdog"))->isActive())
            // An activation only starts a stopped watchdog: restarting it would put off the check
            // of a vanished client for as long as someone works in this window.
            timer(QStringLiteral("watchdog"))->start();
    }
}

void TVelkaHauptfenster::FormActivate()
{
    // Both the show and the activation path come here, and only the first call does the work.
    if (m_aktiviert)
        return;
    m_aktiviert = true;
    m_kennung = ProgrammKennungLesen();
    if (!isMaximized() && !isFullScreen()) {
        // top-left of the screen's free area, within it with the frame
        // (a window that is maximised next takes the screen's size from the window system)
        QScreen *bildschirm = screen() ? screen() : QGuiApplication::primaryScreen();
        // A window that is not fullscreen is fitted to the screen's free area, counting its frame,
        // and moved to its top-left corner. Otherwise it goes to 0,0 and is maximised.
        if (bildschirm && !m_kennung.fullscreen) {
            const QRect frei = bildschirm->availableGeometry();
            const TFenstermasse masse
                = FenstermasseFuer(size(), minimumSize(), frei.size(), frameGeometry().size() - size());
            setMinimumSize(masse.minimum);
            resize(masse.groesse);
            move(frei.topLeft());
        } else {
            move(0, 0);
        }
        if (m_kennung.fullscreen)
            showMaximized();
    }
    if (!m_admin) {
        const int hMax = Env().screenHeightMax, wMax = Env().screenWidthMax;
        // The client's maximum size is capped by the configured screen limits, but never below its
        // minimum. A limit of 0 leaves it uncapped.
        if (hMax > 0 && wMax > 0)
            setMaximumSize(qMax(wMax, minimumWidth()), qMax(hMax, minimumHeight()));
    }
    StartupActivity(QStringLiteral("Form activate"));

    // Activation settings: feature switches, device types, modes, grids, cooling values, ranges.
    if (!m_admin && Env().debugModus)
        SetLogListShown(true);
    const TProgrammOptionen &opt = ProgrammOptionen();
    m_panel->FeaturesAnwenden(opt, m_bauteile);
    m_panel->BauteilartenFuellen(BauteilartenLesen(opt));
    m_panel->ModiFuellen(ModusEintraegeLesen(opt.Use_Vce));
    // One cooling value is read per entry of the cooling-system pick field.
    m_panel->KuehlsystemWerteSetzen(KuehlsystemWerteLesen(
        m_panel->pick(FensterName(QStringLiteral("ed_KuehlSystem"), m_admin))->count()));
    m_panel->MinimaUebernehmen();
    if (!m_admin) {
        if (m_clientOpt.Use_Kelm) {
            m_kelm.einstellungenLesen(Env().appDir);
            // While Kelm is used it is updated on every connection tick, unless the program is
            // ending. Without a position callback it gets a default position.
            connect(timer(QStringLiteral("ConnTimer")), &QTimer::timeout, this, [this] {
                if (!Terminating())
                    m_kelm.aktualisieren(kelmLage ? kelmLage() : TKelmLage());
            });
        }
        m_statuszeile = StatuszeileLesen();
        m_kali = KaliEinstellungenLesen(m_clientOpt.Use_KaliModusauswahl);
        // Page 7 is the client's logging page, shown only in debug mode.
        m_pages->setTabVisible(7, Env().debugModus);
        button(QStringLiteral("BtnHVTest"))->setVisible(m_clientOpt.Use_HVModus);
        if (m_pruefstand)
            m_pruefstand->anpassen(m_bauteile);
    } else {
        if (auto *cw = findChild<QCheckBox *>(QStringLiteral("Clientwatchdog"))) {
            cw->setVisible(m_adminEinst.useClientwatchdog);
            // The check box is ticked only when the watchdog is both used and set active.
            cw->setChecked(m_adminEinst.useClientwatchdog && m_adminEinst.clientwatchdogAktiv);
        }
    }
    CloseIni();

    // Captions
    setWindowTitle(FensterCaption(Env().productInfo, m_kennung.anlagenNr));
    m_oben.progName0->setText(ProgrammLabel(m_kennung.velkaVersion));

    // An empty test is shown until one is loaded; this ends the loading state of the panel.
    VersuchskopfLeeren(m_panel->record());
    // The empty test starts with control mode 'A', matching the first entry of the control pick
    // field set below.
    m_panel->record().REGELUNG = QLatin1Char('A');
    m_panel->VersuchAngezeigt();
    // No test is selected in the pick list after activation.
    m_panel->lookupVersuchsnr()->setCurrentIndex(-1);
    m_panel->pick(QStringLiteral("Ed_Regelung"))->setCurrentIndex(0);
    if (!m_admin) {
        if (auto *f = findChild<QLabel *>(QStringLiteral("LABFehler"))) {
            f->clear();
            QPalette p = f->palette();
            // The error label loses any earlier error colour and gets the button colour.
            p.setColor(QPalette::Window, palette().color(QPalette::Button));
            f->setPalette(p);
        }
        if (auto *nr = findChild<QLineEdit *>(QStringLiteral("Anz_VersuchsnrLinks")))
            nr->clear();
        // This enables again the controls that FormCreate disabled for the client.
        m_pages->setEnabled(true);
        m_links->setEnabled(true);
        m_panel->panelVParameter()->setEnabled(true);
        m_panel->panelVLimits()->setEnabled(true);
        if (m_panel->panelVersuch())
            m_panel->panelVersuch()->setEnabled(true);
        m_panel->setAktiviert(true);
    }
    CloseStartup();
    if (!m_admin) {
        // A connection timer is not started when the end was already requested during activation.
        if (!Terminating())
            timer(QStringLiteral("ConnTimer"))->start();
        timer(QStringLiteral("watchdog"))->start();
        // The blink timer runs only when the start dialog without limits is configured.
        if (m_clientOpt.Use_Dialog_beim_StartohneLimits)
            timer(QStringLiteral("Blinktimer"))->start();
        CloseIni();
    } else {
        timer(QStringLiteral("watchdog"))->start();
    }
    // Emitted once per window, because of the guard at the start.
    emit ersteAktivierung();
}

void TVelkaHauptfenster::ShowRaiseErhalten()
{
    // Only the admin reloads, and only with a database module, a stored test and no ending in
    // progress.
    if (!m_admin || !m_dm || Terminating())
        return;
    TVersuchskopfDaten &rec = m_panel->record();
    const qint32 key = rec.AUFTRAGKEY;
    if (key <= 0)
        return;
    // The page is put back after the reload, so reloading leaves the user on the page they were
    // on.
    const int seite = m_pages->currentIndex();
    // Only a successful load refreshes the panel.
    if (m_dm->VersuchLaden(key, rec))
        m_panel->VersuchAngezeigt();
    m_pages->setCurrentIndex(seite);
}

void TVelkaHauptfenster::seiteZeigen()
{
    // Shows the current page again when a function key has hidden it. Other pages stay as they
    // are.
    for (int i = 0; i < m_pages->count(); ++i)
        if (QWidget *w = m_pages->widget(i))
            if (w->isHidden() && i == m_pages->currentIndex())
                w->setVisible(true);
}

bool TVelkaHauptfenster::seiteAktiv() const
{
    QWidget *w = m_pages->currentWidget();
    // False while a function key keeps the current page hidden.
    return w && !w->isHidden();
}

void TVelkaHauptfenster::setParameterGeaendert(bool geaendert)
{
    if (QPushButton *b = button(QStringLiteral("BtnParamsenden"))) {
        QPalette p = b->palette();
        // Red text marks parameters that were changed and not yet sent. The "geaendert" property
        // keeps the same flag.
        p.setColor(QPalette::ButtonText, geaendert ? Qt::red : Qt::black);
        b->setPalette(p);
        b->setProperty("geaendert", geaendert);
    }
}

void TVelkaHauptfenster::ShowLimitsForm()
{
    FormenErzeugen();
    // The menu entry toggles the form: a second call hides it.
    if (m_grenzwerte->isVisible()) {
        m_grenzwerte->hide();
        return;
    }
    TVersuchskopfDaten &rec = m_panel->record();
    if (m_dm && rec.AUFTRAGKEY > 0) {
        if (m_admin) {
            // The admin loads the reference values again at each opening. The client takes them
            // only once per test, as the flag below records.
            m_dm->ReferenzwerteLaden(rec);
        } else if (!m_panel->referenzwerteVorhanden()) {
            // Loaded with the test as a rule; only when that did not happen are they taken from
            // the stored measurements, once.
            ShowInfo(QStringLiteral("Chartdaten von ") + rec.VERSUCHSNR + QStringLiteral(" werden geladen"));
            m_dm->ReferenzwerteErmitteln(rec);
            HideMsg();
            m_panel->ReferenzwerteVorhandenMerken(true);
        }
    }
    // The form is filled with the current test and the active device positions.
    m_grenzwerte->Fuellen(rec, AktiveBauteile());
    m_grenzwerte->show();
    m_grenzwerte->raise();
}

// ---------------------------------------------------------------------------------------------
// Keys

bool TVelkaHauptfenster::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_oben.logo && e->type() == QEvent::MouseButtonRelease) {
        // A click on the logo opens the company address and is consumed.
        QDesktopServices::openUrl(QUrl(FirmenAdresse()));
        return true;
    }
    if (e->type() == QEvent::KeyPress) {
        auto *w = qobject_cast<QWidget *>(o);
        // Only keys for this window or its own controls are handled, and only while this window is
        // active.
        if (w && (w == this || isAncestorOf(w)) && isActiveWindow())
            return tasteVerarbeiten(static_cast<QKeyEvent *>(e));
    }
    return QMainWindow::eventFilter(o, e);
}

bool TVelkaHauptfenster::tasteVerarbeiten(QKeyEvent *k)
{
    // Keys the frame decision does not take go on to their control as usual.
    const TTastenEntscheid t = RahmenTasteEntscheiden(k->key(), k->modifiers(), m_admin);
    if (!t.schlucken)
        return false;
    // Space never presses a button of the window, but text fields still take it and check boxes
    // can still be toggled from the keyboard.
    if (k->key() == Qt::Key_Space) {
        QWidget *f = QApplication::focusWidget();
        if (qobject_cast<QCheckBox *>(f) || !qobject_cast<QAbstractButton *>(f))
            return false;
    }
    // A decision of -1 hides the current page. A valid index shows it and switches to it. Any
    // other index leaves the pages alone.
    if (t.seite == -1) {
        // A function key without a page: no page is shown until a page key or a tab click.
        if (QWidget *w = m_pages->currentWidget())
            w->setVisible(false);
    } else if (t.seite >= 0 && t.seite < m_pages->count()) {
        seiteZeigen();
        m_pages->setCurrentIndex(t.seite);
    }
    if (!t.alt.isNull()) {
        // The first button with the letter is taken. When it is disabled the key is still consumed
        // and nothing happens.
        for (QPushButton *b : findChildren<QPushButton *>()) {
            if (b->property("altTaste").toString() == QString(t.alt)) {
                if (b->isEnabled())
                    b->click();
                break;
            }
        }
    }
    // A consumed key never reaches the focused control.
    return true;
}

// ---------------------------------------------------------------------------------------------
// Close

void TVelkaHauptfenster::ende()
{
    if (!m_admin) {
        // The client is marked as ending and its connection timer stopped before the close, so no
        // tick runs during it.
        Env().terminating = true;
        timer(QStringLiteral("ConnTimer"))->stop();
    }
    close();
}

bool TVelkaHauptfenster::FormCloseQuery()
{
    if (!m_admin) {
        Env().terminating = true;
        // Each timer is stopped only if one of that name exists.
        for (const char *t : { "ConnTimer", "Savetimer", "MailTimer" })
            if (QTimer *tm = findChild<QTimer *>(QString::fromLatin1(t)))
                tm->stop();
        if (m_grenzwerte)
            m_grenzwerte->hide();
        // Detached on a helper thread with a bounded wait: a server that does not answer never
        // holds up the end of the bench program.
        if (m_dm)
            m_dm->ZumEndeTrennen();
        // The client always closes.
        return true;
    }
    if (m_grenzwerte)
        m_grenzwerte->hide();
    if (m_dm) {
        // The admin closes its datasets first. A connection still open afterwards refuses the
        // close.
        m_dm->DatenmengenSchliessen(true);
        // The admin stays open while its database connection cannot be closed.
        if (m_dm->Db().isConnected())
            return false;
    }
    for (const char *t : { "watchdog", "Spintimer", "VerdichtenTimer" })
        timer(QString::fromLatin1(t))->stop();
    return true;
}

void TVelkaHauptfenster::closeEvent(QCloseEvent *e)
{
    if (!FormCloseQuery()) {
        // A refused close leaves the window open.
        e->ignore();
        return;
    }
    // Once the close is granted, the client's mail and save timers are stopped again before the
    // window closes.
    if (!m_admin)
        for (const char *t : { "MailTimer", "Savetimer" })
            if (QTimer *tm = findChild<QTimer *>(QString::fromLatin1(t)))
                tm->stop();
    QMainWindow::closeEvent(e);
}
