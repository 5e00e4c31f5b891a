// The client's main window as the program builds it (window, data module on an embedded database,
// bench link) against the simulator executable on a free loopback port: it connects at the first
// activation, polls status records and shows them, sends a test's parameters through its run
// button, shows the device values of that test on "Prüfstandwerte" and closes in order.
#include "client_fixture.h"

TEST_F(ClientBench, ConnectsAtActivationShowsTheBenchAndClosesInOrder)
{
    programmStarten();
    ASSERT_TRUE(window->benchAnbindung());
    BenchLink *link = window->benchAnbindung()->link();
    int zSaetze = 0, statusRefresh = 0;
    QObject::connect(link, &BenchLink::liveValuesChanged, [&](int) { ++zSaetze; });
    QObject::connect(link, &BenchLink::statusChanged, [&] { ++statusRefresh; });

    // Connected and polling: status records of every device arrive and are shown.
    ASSERT_TRUE(waitFor([&] { return link->linkUp(); }, 5000)) << "no connection to the simulator";
    ASSERT_TRUE(waitFor([&] { return zSaetze >= 12; }, 5000)) << zSaetze << " status records";
    EXPECT_EQ(labelText("LabStatus"), QStringLiteral("Standby"));
    EXPECT_EQ(labelText("LabBetriebsart"), QStringLiteral("Inaktiv"));
    EXPECT_GT(link->livewerte(1).TEMP_MAX_A, 20.0);
    EXPECT_GT(link->livewerte(13).TVM_ENDE, 20.0);
    // Without a test on the bench the buttons of a running test stay disabled; sending
    // parameters needs a loaded test.
    for (const char *b :
        { "BtnParamsenden", "BtnVorlauf", "BtnAufzeichnen", "BtnVersuchstoppen", "BtnVersuchabmelden" })
        EXPECT_FALSE(window->button(QString::fromLatin1(b))->isEnabled()) << b;

    // The operator loads a test and sends its parameters: the bench takes it, the window follows.
    const qint32 key = testAnlegen();
    QComboBox *auswahl = window->paramPanel()->lookupVersuchsnr();
    ASSERT_TRUE(auswahl->isEnabled());
    QFocusEvent fokus(QEvent::FocusIn);
    QApplication::sendEvent(auswahl, &fokus); // entering the selector refills its list
    const int index = auswahl->findText(QStringLiteral("LIVE-1"));
    ASSERT_GE(index, 0);
    emit auswahl->activated(index);
    EXPECT_EQ(window->paramPanel()->record().AUFTRAGKEY, key);
    QPushButton *senden = window->button(QStringLiteral("BtnParamsenden"));
    ASSERT_TRUE(waitFor([&] { return senden->isEnabled(); }, 3000));
    senden->click();
    ASSERT_TRUE(waitFor([&] { return link->benchKey() == key; }, 5000))
        << prompt.texts(QStringLiteral("error")).join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(prompt.texts(QStringLiteral("error")).isEmpty())
        << prompt.texts(QStringLiteral("error")).join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(waitFor(
        [&] {
            return window->findChild<QLineEdit *>(QStringLiteral("Anz_VersuchsnrLinks"))->text()
                == QStringLiteral("LIVE-1");
        },
        3000));
    EXPECT_TRUE(window->button(QStringLiteral("BtnVersuchabmelden"))->isEnabled());
    EXPECT_TRUE(window->paramPanel()->panelVersuch()->isVisibleTo(window.get()));

    // "Prüfstandwerte": every device of the test shows its live values, unused positions stay empty.
    TPruefstandwerte *pw = window->pruefstandwerte();
    ASSERT_TRUE(waitFor(
        [&] {
            for (int nr : { 1, 2, 3, 11, 12, 13 })
                if (!pw->anzeige(nr)->aktiv()
                    || pw->anzeige(nr)->anzeige(QStringLiteral("tmaxa"))->wert() <= 20.0)
                    return false;
            return true;
        },
        5000));
    for (int nr : { 1, 13 }) {
        TGroupanzeige_Std *g = pw->anzeige(nr);
        EXPECT_FALSE(g->anzeige(QStringLiteral("tmaxa"))->wertText().isEmpty()) << nr;
        EXPECT_NEAR(g->anzeige(QStringLiteral("tmaxa"))->wert(), link->livewerte(nr).TEMP_MAX_A, 5.0) << nr;
        EXPECT_NEAR(g->anzeige(QStringLiteral("tvmende"))->wert(), link->livewerte(nr).TVM_ENDE, 5.0) << nr;
        EXPECT_TRUE(g->anzeige(QStringLiteral("tmaxkk"))->isVisibleTo(g)) << nr;
    }
    EXPECT_FALSE(pw->anzeige(4)->isVisibleTo(pw));
    window->pageControl()->setCurrentIndex(1);
    waitFor([] { return false; }, 300);
    const QString dir
        = (qEnvironmentVariableIsSet("VELKA_BINARY_DIR") ? qEnvironmentVariable("VELKA_BINARY_DIR")
                                                         : QDir::currentPath())
        + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    EXPECT_TRUE(window->grab().save(dir + QStringLiteral("/client_pruefstandwerte_live.png")));

    // Signing the test off as a click deferred during a data event: the next idle poll tick
    // clicks the button. The bench forgets the test, the window shows no bench test and the
    // selector is free again.
    QPushButton *abmelden = window->button(QStringLiteral("BtnVersuchabmelden"));
    int abmeldeKlicks = 0;
    QObject::connect(abmelden, &QPushButton::clicked, [&] { ++abmeldeKlicks; });
    link->setPendingRequest('B');
    ASSERT_TRUE(waitFor([&] { return link->pendingRequest() == 0; }, 3000));
    EXPECT_EQ(abmeldeKlicks, 1);
    ASSERT_TRUE(waitFor([&] { return link->benchKey() == 0 && !abmelden->isEnabled(); }, 5000));
    EXPECT_TRUE(waitFor([&] { return auswahl->isEnabled(); }, 3000));
    EXPECT_TRUE(window->findChild<QLineEdit *>(QStringLiteral("Anz_VersuchsnrLinks"))->text().isEmpty());
    EXPECT_TRUE(senden->isEnabled()); // the loaded test can be sent again

    // Close: the connection is closed and waited for, nothing polls afterwards.
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(Terminating());
    EXPECT_FALSE(link->linkUp());
    const int vorher = statusRefresh;
    const int zVorher = zSaetze;
    waitFor([] { return false; }, 600);
    EXPECT_EQ(statusRefresh, vorher);
    EXPECT_EQ(zSaetze, zVorher);
    window->BenchLinkFreigeben();

    // The simulator saw the conversation: status polls and the parameters of the test, then the
    // client going away.
    sim.terminate();
    ASSERT_TRUE(sim.waitForFinished(5000));
    const QString log = QString::fromLocal8Bit(sim.readAllStandardError());
    EXPECT_TRUE(log.contains(QStringLiteral("Z;"))) << log.left(2000).toStdString();
    EXPECT_TRUE(log.contains(QRegularExpression(QStringLiteral("in  P%1,").arg(key))))
        << log.left(2000).toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("in  B;"))) << log.right(2000).toStdString();
}

TEST_F(ClientBench, LostBenchShowsOfflineAndReconnects)
{
    programmStarten();
    BenchLink *link = window->benchAnbindung()->link();
    ASSERT_TRUE(
        waitFor([&] { return link->linkUp() && labelText("LabStatus") == QStringLiteral("Standby"); }, 5000));

    // The bench goes away: the status label turns red "Offline", the mode label is emptied.
    sim.kill();
    sim.waitForFinished(3000);
    ASSERT_TRUE(waitFor([&] { return labelText("LabStatus") == QStringLiteral("Offline"); }, 5000));
    EXPECT_TRUE(labelText("LabBetriebsart").isEmpty());
    auto *status = window->findChild<QLabel *>(QStringLiteral("LabStatus"));
    EXPECT_EQ(status->palette().color(QPalette::Window), QColor(255, 0, 0));
    EXPECT_FALSE(window->button(QStringLiteral("BtnParamsenden"))->isEnabled());

    // A bench on the same port again: the link reconnects by itself and the window follows.
    sim.setArguments({ QStringLiteral("--port"), QString::number(port), QStringLiteral("--strings"),
        QStringLiteral("2"), QStringLiteral("--devices"), QStringLiteral("3") });
    sim.start();
    ASSERT_TRUE(sim.waitForStarted(5000));
    EXPECT_TRUE(waitFor(
        [&] { return link->linkUp() && labelText("LabStatus") == QStringLiteral("Standby"); }, 10000));
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(link->linkUp());
}
