// Frames of both main windows: first start on an empty settings file, activation, captions,
// pages, popup menu, keys, limits form, close; screenshots of both windows.
#include "fogrenzwerte.h"
#include "groupanzeige.h"
#include "hauptfenster.h"
#include "numedit.h"
#include "widget_fixtures.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QGuiApplication>
#include <QScreen>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTimer>

namespace {

class FensterTest : public PanelTest
{
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        Env().productInfo = QStringLiteral("Velka CLIENT (build 4.15.11.325 brenmar elektronik)");
        Env().appDir = tmp.path();
        Env().terminating = false;
        GroupanzeigeSpecZuruecksetzen();
        ProgrammOptionenLesen();
    }
    void TearDown() override
    {
        Env().terminating = false;
        PanelTest::TearDown();
    }

    static void taste(QWidget *ziel, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QKeyEvent e(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(ziel, &e);
    }

    static void bild(QWidget &w, const QString &name)
    {
        w.grab().save(screenshotDir() + QLatin1Char('/') + name);
    }
};

} // namespace

TEST_F(FensterTest, FirstStartOnAnEmptySettingsFileWritesTheRegister)
{
    {
        TVelkaHauptfenster client(false);
        client.FormenErzeugen();
        client.FormActivate();
        TVelkaHauptfenster admin(true);
        admin.FormenErzeugen();
        admin.FormActivate();
    }
    // Start-up screen texts of the windows in their order: client, then admin (which has no
    // "Program init"); "Open Database" belongs to the data module's start, not to the window.
    EXPECT_EQ(prompt.texts(QStringLiteral("activity")),
        (QStringList { QStringLiteral("Program init"), QStringLiteral("Load screensettings"),
            QStringLiteral("Create curves"), QStringLiteral("Form activate"),
            QStringLiteral("Load screensettings"), QStringLiteral("Create curves"),
            QStringLiteral("Form activate") }));
    const QString text = iniText();
    for (const char *key :
        { "[PROGRAMM]", "Anlagen_Nr=xxxx", "Velka_Version=XXX", "Fullscreen=", "Connection_timer=100",
            "Anzahl_DUT_Strang1=8", "Anzahl_straenge=3", "LOG_Receiveline=", "AKK_Tempzeigen_Client=",
            "AKK_Tempzeigen_Admin=", "Verdichten_1000_ab=10000000", "Fbexport_trennzeichen=,",
            "[PROGRAMM.OPTIONEN]", "Use_LWS=", "Use_Kelm=", "Use_HVModus=", "Use_Clientwatchdog=",
            "Clientwatchdog_aktiv=", "BT_Caption_DIOD=Diode", "BT_Caption_MOSFET=Mosfet", "[VELKA]",
            "Port=1209", "Timeout=10000", "Reconnect_after=100", "Frequenz_Z=100",
            "delta_Tempregeln=", "Limit_VGTest_Mosfet=-2000",
            "Dokumentieren_S=", "Netzteile_Konfig_Anzahl=nein", "Header_Diff_TJ=Diff Tj (°C)", "[EINGABEN]",
            "ED_TAU_MAX=200", "[REGULIERUNGSMODUS]", "Modus_F=Strom/Temp-Profil", "[LISTEN]",
            "ED_Kuehlsystem_SPSValues=0,1", "[LABELS]", "Grenzwerte_Header_01=Rth* 100", "[SCREENPOS_CLIENT]",
            "[SCREENPOS_ADMIN]", "[PRUEFSTANDANZEIGE.BOX]", "aktiv_zeigen=", "[PRUEFSTANDANZEIGE.DURCHFLUSS]",
            "[PATH]", "ExportPath=", "[CHARTSETTINGS.CLIENT]", "Anz_Stunden_Werteverlauf=12", "[STATISTIK]" })
        EXPECT_TRUE(text.contains(QString::fromUtf8(key), Qt::CaseInsensitive)) << key;
    // The register is complete after the first start: a second start adds nothing.
    {
        TVelkaHauptfenster client(false);
        client.FormenErzeugen();
        client.FormActivate();
        TVelkaHauptfenster admin(true);
        admin.FormenErzeugen();
        admin.FormActivate();
    }
    EXPECT_EQ(iniText(), text);
}

TEST_F(FensterTest, ClientFrameActivationKeysAndPopup)
{
    schreibeIni("[PROGRAMM]\r\nAnlagen_Nr=4711\r\nVelka_Version=4.15\r\nAnzahl_DUT_Strang3=0\r\n"
                "[VELKA]\r\nNetzteile_Konfig_Anzahl=3\r\n");
    TVelkaHauptfenster w(false);
    w.FormenErzeugen();
    EXPECT_FALSE(w.pageControl()->isEnabled());
    EXPECT_EQ(w.button(QStringLiteral("BtnNTKonfig"))->text(), QStringLiteral("NT = 3"));
    w.show();
    w.FormActivate();
    EXPECT_TRUE(w.pageControl()->isEnabled());
    EXPECT_EQ(w.windowTitle(),
        QStringLiteral("Velka CLIENT (build 4.15.11.325 brenmar elektronik) GeräteNr. 4711"));
    EXPECT_EQ(w.obenPanel().progName0->text(), QStringLiteral("Velka 4.15"));
    EXPECT_EQ(w.obenPanel().progName1->text(), QStringLiteral("TESTSYSTEM FÜR LASTWECHSELFESTIGKEIT "));
    EXPECT_EQ(w.obenPanel().anderes->text(), QStringLiteral("Admin"));
    EXPECT_TRUE(w.timer(QStringLiteral("ConnTimer"))->isActive());
    EXPECT_EQ(w.timer(QStringLiteral("ConnTimer"))->interval(), 100);

    QStringList seiten;
    for (int i = 0; i < w.pageControl()->count(); ++i)
        seiten << w.pageControl()->tabText(i);
    EXPECT_EQ(seiten, ClientSeiten());
    QStringList knoepfe;
    for (const char *b : { "BtnHVTest", "BtnParamsenden", "BtnVorlauf", "BtnAufzeichnen", "BtnVersuchstoppen",
             "BtnVersuchabmelden" })
        knoepfe << w.button(QString::fromLatin1(b))->text();
    EXPECT_EQ(knoepfe,
        (QStringList { QStringLiteral("HV Modus (Q)"), QStringLiteral("Versuchsparameter senden (P)"),
            QStringLiteral("Vorlauf Starten (V)"), QStringLiteral("Aufzeichnung starten (S)"),
            QStringLiteral("Versuch stoppen  (A)"), QStringLiteral("Versuch abmelden (B)") }));
    // Strang 3 has no devices: its displays are hidden.
    EXPECT_FALSE(w.pruefstandwerte()->anzeige(21)->isVisibleTo(w.pruefstandwerte()));
    EXPECT_TRUE(w.pruefstandwerte()->anzeige(18)->isVisibleTo(w.pruefstandwerte()));

    // Keys: F-keys select pages, Space is swallowed, Alt+P clicks the enabled send button.
    QApplication::setActiveWindow(&w);
    EXPECT_TRUE(w.isActiveWindow());
    {
        taste(w.pageControl(), Qt::Key_F3);
        EXPECT_EQ(w.pageControl()->currentIndex(), 2);
        taste(w.pageControl(), Qt::Key_F1);
        EXPECT_EQ(w.pageControl()->currentIndex(), 0);
        int klicks = 0;
        QPushButton *p = w.button(QStringLiteral("BtnParamsenden"));
        QObject::connect(p, &QPushButton::clicked, [&] { ++klicks; });
        taste(w.pageControl(), Qt::Key_P, Qt::AltModifier);
        EXPECT_EQ(klicks, 0); // disabled
        p->setEnabled(true);
        taste(w.pageControl(), Qt::Key_P, Qt::AltModifier);
        EXPECT_EQ(klicks, 1);
        // Space does not press the focused button.
        p->setFocus();
        QKeyEvent druck(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QKeyEvent los(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QApplication::sendEvent(p, &druck);
        QApplication::sendEvent(p, &los);
        EXPECT_EQ(klicks, 1);
        // ... while a text field still takes it.
        auto *typ = qobject_cast<QLineEdit *>(w.paramPanel()->feld(QStringLiteral("ED_Typ")));
        typ->setFocus();
        QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(typ, &a);
        QApplication::sendEvent(typ, &druck);
        QApplication::sendEvent(typ, &a);
        EXPECT_EQ(typ->text(), QStringLiteral("a a"));
    }

    // Popup menu items in order; the limits item is checked while the form is visible.
    QStringList items;
    for (QAction *a : w.mainPopup()->actions())
        items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(items,
        (QStringList { QStringLiteral("Alle Kurven an"), QStringLiteral("Grenzwerte anzeigen"), "-",
            QStringLiteral("Grafik-Setup"), "-", QStringLiteral("Ausdruck"),
            QStringLiteral("Hardcopy Detail"), QStringLiteral("Hardcopy Bildschirm"), "-",
            QStringLiteral("Logging aktiv"), QStringLiteral("Mailsystem aktiv"), "-",
            QStringLiteral("Kurvenanzeige löschen"), "-", QStringLiteral("AKK Legende anzeigen"), "-",
            QStringLiteral("Abgelehnte Datensätze erneut speichern"), "-",
            QStringLiteral("Lebensdauer: beobachtete Größen …") }));
    QAction *gw = w.mainPopup()->findChild<QAction *>(QStringLiteral("Menu_Grenzwerteanzeigen"));
    gw->trigger();
    EXPECT_TRUE(w.grenzwerteForm()->isVisible());
    w.mailsystemAktiv = [] { return true; };
    emit w.mainPopup()->aboutToShow();
    EXPECT_TRUE(gw->isChecked());
    EXPECT_TRUE(w.mainPopup()->findChild<QAction *>(QStringLiteral("Menu_Mailsystemaktiv"))->isChecked());
    EXPECT_FALSE(w.mainPopup()->findChild<QAction *>(QStringLiteral("Menu_AKKLegende"))->isChecked());
    gw->trigger();
    EXPECT_FALSE(w.grenzwerteForm()->isVisible());

    // A parameter edit paints the send button's caption red.
    w.paramPanel()->num(QStringLiteral("Ed_Laststrom"))->setValue(50);
    EXPECT_TRUE(w.button(QStringLiteral("BtnParamsenden"))->property("geaendert").toBool());

    // Plant status file: written on a connection-timer tick from the situation the link reports.
    {
        schreibeIni(QByteArray("[PROGRAMM.OPTIONEN]\r\nUse_Kelm=ja\r\n[PROGRAMM]\r\nKelm_Filename=")
            + tmp.path().toUtf8() + "/kelm.txt\r\nFullscreen=nein\r\n");
        TVelkaHauptfenster k(false);
        k.FormActivate();
        TKelmLage lage;
        lage.verbunden = true;
        k.kelmLage = [&] { return lage; };
        QMetaObject::invokeMethod(k.timer(QStringLiteral("ConnTimer")), "timeout");
        QFile f(tmp.path() + QStringLiteral("/kelm.txt"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll().trimmed(), QByteArray("SB")); // connected, bench without a test
    }

    // "Ende": terminating flag, timers stopped, window closed.
    w.obenPanel().ende->click();
    EXPECT_TRUE(Terminating());
    EXPECT_FALSE(w.timer(QStringLiteral("ConnTimer"))->isActive());
    EXPECT_FALSE(w.isVisible());
}

TEST_F(FensterTest, AdminFrameAndScreenshotsOfBothWindows)
{
    // Not maximised: the window keeps its place at (0, 0); the pictures are taken at the sizes given
    // here (the offscreen screen itself is smaller).
    schreibeIni("[PROGRAMM]\r\nFullscreen=nein\r\n");
    TVelkaHauptfenster admin(true);
    admin.FormenErzeugen();
    admin.show();
    admin.FormActivate();
    admin.setMinimumSize(0, 0);
    admin.resize(1920, 1080);
    QStringList seiten;
    for (int i = 0; i < admin.pageControl()->count(); ++i)
        seiten << admin.pageControl()->tabText(i);
    EXPECT_EQ(seiten, AdminSeiten());
    EXPECT_EQ(admin.obenPanel().panel->objectName(), QStringLiteral("Panel_oben"));
    EXPECT_EQ(admin.obenPanel().anderes->text(), QStringLiteral("Client"));
    EXPECT_TRUE(admin.timer(QStringLiteral("watchdog"))->isActive());
    EXPECT_EQ(admin.timer(QStringLiteral("watchdog"))->interval(), 100000);
    QStringList items;
    for (QAction *a : admin.mainPopup()->actions())
        items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(items,
        (QStringList { QStringLiteral("Grenzwerte anzeigen"), QStringLiteral("Neu laden"), "-",
            QStringLiteral("Grafik-Setup"), "-", QStringLiteral("Ausdruck"),
            QStringLiteral("Hardcopy Detail"), QStringLiteral("Hardcopy Bildschirm") }));
    EXPECT_TRUE(admin.paramPanel()->btnSpeichern());
    // F8: no page active until another page key.
    QApplication::setActiveWindow(&admin);
    taste(admin.pageControl(), Qt::Key_F8);
    EXPECT_FALSE(admin.seiteAktiv());
    taste(admin.pageControl(), Qt::Key_F2);
    EXPECT_TRUE(admin.seiteAktiv());
    EXPECT_EQ(admin.pageControl()->currentIndex(), 1);
    taste(admin.pageControl(), Qt::Key_F1);
    EXPECT_EQ(admin.pageControl()->currentIndex(), 0);
    EXPECT_EQ(admin.pos(), QPoint(0, 0));
    EXPECT_FALSE(admin.isMaximized());
    EXPECT_TRUE(admin.findChild<QWidget *>(QStringLiteral("Clientwatchdog"))->isVisibleTo(&admin));
    bild(admin, QStringLiteral("velka_admin_main_1920.png"));
    admin.resize(1280, 800);
    bild(admin, QStringLiteral("velka_admin_main_1280.png"));

    TVelkaHauptfenster client(false);
    client.FormenErzeugen();
    client.show();
    client.FormActivate();
    client.setMinimumSize(0, 0);
    client.resize(1920, 1080);
    bild(client, QStringLiteral("velka_client_main_1920.png"));
    client.resize(1280, 800);
    const QImage klein = client.grab().toImage();
    EXPECT_EQ(klein.size(), QSize(1280, 800));
    klein.save(screenshotDir() + QStringLiteral("/velka_client_main_1280.png"));
    client.pageControl()->setCurrentIndex(1);
    bild(client, QStringLiteral("velka_client_pruefstandwerte.png"));

    // The admin closes only when its database connection is closed; without one it closes.
    admin.close();
    EXPECT_FALSE(admin.isVisible());
}

TEST_F(FensterTest, StartSequenceKeepsStoredPositionsOverTheFeatureMoves)
{
    // Designed start: the heating row sits below the cooling temperatures, the control group holds
    // eight devices.
    schreibeIni("[PROGRAMM.OPTIONEN]\r\nUse_zuheizen=1\r\n");
    {
        TVelkaHauptfenster w(false);
        w.FormenErzeugen();
        w.show();
        w.FormActivate();
        TParamPanel *p = w.paramPanel();
        const int kuehl = p->num(QStringLiteral("Ed_Kuehltemp_S1"))->y();
        EXPECT_TRUE(p->check(QStringLiteral("Ch_zuheizen"))->isVisibleTo(p));
        EXPECT_EQ(p->check(QStringLiteral("Ch_zuheizen"))->y(), kuehl + 24);
        EXPECT_EQ(p->num(QStringLiteral("ed_Zuheizen_s1"))->y(), kuehl + 25);
        EXPECT_EQ(w.findChild<QWidget *>(QStringLiteral("GroupBox_Steuerung"))->height(), 8 * 23 + 70);
    }
    // An installation's "Screenpos_Client" keys win over both after the whole start.
    schreibeIni("[PROGRAMM.OPTIONEN]\r\nUse_zuheizen=1\r\n[SCREENPOS_CLIENT]\r\nCH_ZUHEIZEN_top=140\r\n"
                "ED_ZUHEIZEN_S1_top=141\r\nGROUPBOX_STEUERUNG_Height=320\r\n");
    TVelkaHauptfenster w(false);
    w.FormenErzeugen();
    w.show();
    w.FormActivate();
    TParamPanel *p = w.paramPanel();
    EXPECT_EQ(p->check(QStringLiteral("Ch_zuheizen"))->y(), 140);
    EXPECT_EQ(p->num(QStringLiteral("ed_Zuheizen_s1"))->y(), 141);
    EXPECT_EQ(w.findChild<QWidget *>(QStringLiteral("GroupBox_Steuerung"))->height(), 320);
}

TEST_F(FensterTest, ControlsInLayoutsReadAndWriteTheirScreenPositions)
{
    // First start: the keys are written with the places the layouts give the controls.
    QPoint versuch, admin;
    {
        TVelkaHauptfenster w(false);
        w.FormenErzeugen();
        w.show();
        w.FormActivate();
        versuch = w.findChild<QLabel *>(QStringLiteral("Lab_Versuch"))->pos();
        admin = w.findChild<QPushButton *>(QStringLiteral("BTN_Admin"))->pos();
        TVelkaHauptfenster adminFenster(true);
    }
    const QString text = iniText();
    EXPECT_TRUE(text.contains(QStringLiteral("LAB_VERSUCH_top=%1\r\n").arg(versuch.y())));
    EXPECT_TRUE(text.contains(QStringLiteral("LAB_VERSUCH_left=%1\r\n").arg(versuch.x())));
    EXPECT_TRUE(text.contains(QStringLiteral("BTN_ADMIN_left=%1\r\n").arg(admin.x())));
    EXPECT_TRUE(text.contains(QStringLiteral("BTN_CLIENT_left="))); // the admin's button

    // An installation that moved the test label: it stands there after the start; the untouched
    // button stays where its layout puts it.
    FreeIni();
    QByteArray ini = text.toLatin1();
    ini.replace(QStringLiteral("LAB_VERSUCH_top=%1\r\n").arg(versuch.y()).toLatin1(), "LAB_VERSUCH_top=400\r\n");
    schreibeIni(ini);
    TVelkaHauptfenster w(false);
    w.FormenErzeugen();
    w.show();
    w.FormActivate();
    QApplication::processEvents();
    EXPECT_EQ(w.findChild<QLabel *>(QStringLiteral("Lab_Versuch"))->pos(), QPoint(versuch.x(), 400));
    // (its x follows the window's width through the top panel's layout)
    EXPECT_EQ(w.findChild<QPushButton *>(QStringLiteral("BTN_Admin"))->pos().y(), admin.y());
}

// Both main windows open within the screen they run on (here the offscreen screen, smaller than
// 1366 × 768), frame included.
TEST_F(FensterTest, MainWindowsOpenWithinTheAvailableScreen)
{
    schreibeIni("[PROGRAMM]\r\nFullscreen=nein\r\n");
    const QRect frei = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_LE(frei.width(), 1366);
    for (const bool istAdmin : { true, false }) {
        TVelkaHauptfenster w(istAdmin);
        w.FormenErzeugen();
        w.show();
        w.FormActivate();
        QCoreApplication::processEvents();
        EXPECT_TRUE(frei.contains(w.frameGeometry())) << istAdmin << " " << w.frameGeometry().width() << "x"
                                                      << w.frameGeometry().height();
        EXPECT_LE(w.minimumWidth(), frei.width());
        EXPECT_LE(w.minimumHeight(), frei.height());
        // the page control within the window, the window within the screen
        const QRect seiten(w.pageControl()->mapTo(&w, QPoint(0, 0)), w.pageControl()->size());
        EXPECT_TRUE(w.rect().contains(seiten));
        bild(w, istAdmin ? QStringLiteral("velka_admin_main_klein.png") : QStringLiteral("velka_client_main_klein.png"));
    }
}
