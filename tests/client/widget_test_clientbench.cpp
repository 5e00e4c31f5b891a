// The client's main window as the program builds it (window, data module on an embedded database,
// bench link) against the simulator executable on a free loopback port: it connects at the first
// activation, polls status records and shows them, sends a test's parameters through its run
// button, shows the device values of that test on "Prüfstandwerte" and closes in order.
#include "client_fixture.h"
#include "fogrenzwerte.h"
#include "fosetupcharts.h"
#include "kalibrierung.h"
#include "numedit.h"
#include "speicherspool.h"
#include "statusleiste.h"

#include <QAction>
#include <QCheckBox>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <qwt_plot.h>
#include <qwt_plot_curve.h>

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

TEST_F(ClientBench, EnduranceTestLocksEveryGroupOfThePanel)
{
    programmStarten();
    BenchLink *link = window->benchAnbindung()->link();
    ASSERT_TRUE(waitFor([&] { return link->linkUp(); }, 5000));
    QApplication::setActiveWindow(window.get());
    // The poll stops here, so the simulator's idle plant does not overwrite the mode set below.
    window->timer(QStringLiteral("ConnTimer"))->stop();
    window->timer(QStringLiteral("watchdog"))->stop();
    TParamPanel *panel = window->paramPanel();
    TNumEdit *strom = panel->num(QStringLiteral("Ed_Laststrom"));
    QCheckBox *limits = panel->check(QStringLiteral("Ch_Limits_Aktiv"));
    const double stromVorher = strom->value();
    const bool limitsVorher = limits->isChecked();
    const auto tippen = [](QWidget *w, const QString &text) {
        w->setFocus(Qt::TabFocusReason);
        QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(w, text);
        QTest::keyClick(w, Qt::Key_Return);
    };
    const char *const gruppen[] = { "Groupbox_Vkopf", "GroupBox_Steuerung", "GroupBox_Messung",
        "GroupBox_Temperaturregelung", "GroupBox_Abkuehlkurven", "GroupBox_Regelung", "Panel_BCEGH",
        "Groupbox_Zth", "groupbox_Profile", "GroupBox_NTC", "Groupbox_Klima", "Groupbox_Limits" };

    // Operating mode 3 ("Dauerversuch"): nothing of the panel takes a key or a click.
    ASSERT_TRUE(link->anlage.SetOperatingMode(3));
    window->benchAnbindung()->RefreshStatusDisplay();
    EXPECT_EQ(labelText("LabBetriebsart"), QStringLiteral("Dauerversuch"));
    for (const char *g : gruppen) {
        QWidget *w = panel->findChild<QWidget *>(QString::fromLatin1(g));
        ASSERT_TRUE(w) << g;
        EXPECT_FALSE(w->isEnabled()) << g;
    }
    EXPECT_FALSE(panel->kommentar()->isEnabled());
    tippen(strom, QStringLiteral("99"));
    QTest::mouseClick(limits, Qt::LeftButton);
    QTest::keyClicks(panel->kommentar(), QStringLiteral("x"));
    EXPECT_EQ(strom->value(), stromVorher);
    EXPECT_EQ(limits->isChecked(), limitsVorher);
    EXPECT_FALSE(panel->kommentar()->toPlainText().contains(QLatin1Char('x')));
    EXPECT_FALSE(panel->savetimer()->isActive()); // nothing edited, nothing to save

    // Back in pre-run: the groups take input again; Zth and NTC stay off without their options.
    ASSERT_TRUE(link->anlage.SetOperatingMode(2));
    window->benchAnbindung()->RefreshStatusDisplay();
    for (const char *g : gruppen) {
        const bool aus = QLatin1String(g) == QLatin1String("Groupbox_Zth")
            || QLatin1String(g) == QLatin1String("GroupBox_NTC");
        EXPECT_EQ(panel->findChild<QWidget *>(QString::fromLatin1(g))->isEnabled(), !aus) << g;
    }
    tippen(strom, QStringLiteral("99"));
    EXPECT_EQ(strom->value(), 99);
    EXPECT_TRUE(panel->savetimer()->isActive());
    panel->savetimer()->stop();
    EXPECT_TRUE(window->close());
}

TEST_F(ClientBench, LimitsFormShowsTheReferenceValuesLoadedWithTheTest)
{
    programmStarten();
    ASSERT_TRUE(waitFor([&] { return window->benchAnbindung()->link()->linkUp(); }, 5000));
    const qint32 key = testAnlegen();
    // The first regular cycle row of device 1 is its reference.
    ASSERT_TRUE(dm->Db().execute(
        QStringLiteral("insert into MESSDATEN (AUFTRAGKEY, ZEITPUNKT, ZYKLUSNR, STRANG, BAUTEILNR, EREIGNIS, "
                       "VF_ANFANG, VF_ENDE, RTH_A, PV, VGETH) values (?, ?, 10, 1, 1, 4, 700, 650, 0.25, 80, "
                       "4200)"),
        { key, QDateTime::currentDateTime() }));

    // The operator chooses the test: its reference values come with it, no pass over its rows.
    QComboBox *auswahl = window->paramPanel()->lookupVersuchsnr();
    QFocusEvent fokus(QEvent::FocusIn);
    QApplication::sendEvent(auswahl, &fokus);
    const int index = auswahl->findText(QStringLiteral("LIVE-1"));
    ASSERT_GE(index, 0);
    emit auswahl->activated(index);
    const TVersuchskopfDaten &rec = window->paramPanel()->record();
    ASSERT_EQ(rec.AUFTRAGKEY, key);
    EXPECT_EQ(rec.REF_VGETH[1], 4200);
    EXPECT_EQ(rec.REF_RTH_A[1], 0.25);
    EXPECT_FALSE(RefGesetzt(rec.REF_RTH_A[2]));
    EXPECT_FALSE(
        prompt.texts(QStringLiteral("info")).filter(QStringLiteral("Referenzwerte laden")).isEmpty());

    // "Grenzwerte anzeigen", hidden and shown again: the form lists them, nothing is computed.
    QAction *menu = window->mainPopup()->findChild<QAction *>(QStringLiteral("Menu_Grenzwerteanzeigen"));
    ASSERT_TRUE(menu);
    menu->trigger();
    ASSERT_TRUE(window->grenzwerteForm()->isVisible());
    QTableWidget *tabelle = window->grenzwerteForm()->grid();
    ASSERT_EQ(tabelle->item(2, 0)->text(), QStringLiteral("1")); // below the header and note rows
    EXPECT_EQ(tabelle->item(2, 1)->text(), QStringLiteral("0,2500 K/W"));
    menu->trigger();
    EXPECT_FALSE(window->grenzwerteForm()->isVisible());
    menu->trigger();
    EXPECT_TRUE(window->grenzwerteForm()->isVisible());
    const QStringList infos = prompt.texts(QStringLiteral("info"));
    EXPECT_TRUE(infos.filter(QStringLiteral("Referenzwerte aus DB ermitteln")).isEmpty())
        << infos.join('|').toStdString();
    EXPECT_TRUE(infos.filter(QStringLiteral("Chartdaten von")).isEmpty()) << infos.join('|').toStdString();
    window->grenzwerteForm()->hide();

    // A test without measurements: its (empty) reference values are loaded too, so the menu item
    // does not go through the database at every click.
    // It occupies only its first device: the cooling-curve page's device list shows just that one,
    // and the Zth curves are switched off again.
    TVersuchskopfDaten leer;
    leer.VERSUCHSNR = QStringLiteral("LIVE-2");
    const int erstes = AktiveBauteile().first();
    for (int nr : AktiveBauteile())
        leer.BELEGUNG_AKTUELL[size_t(nr)] = nr == erstes;
    ASSERT_TRUE(dm->VersuchSpeichern(leer, true));
    // Its calibration file holds curves of its first two devices.
    const int zweites = AktiveBauteile().at(1);
    ASSERT_TRUE(VersuchsverzeichnisAnlegen(QStringLiteral("LIVE-2")));
    QStringList kali;
    for (int nr : { erstes, zweites })
        kali << QString::number(nr) + QStringLiteral(";25,0;360,0")
             << QString::number(nr) + QStringLiteral(";125,0;412,7");
    ASSERT_TRUE(KalibrierdatenSchreiben(QStringLiteral("LIVE-2"), kali, TKaliParameter(), false));
    QListWidget *kanaele = window->findChild<QListWidget *>(QStringLiteral("CL_Kanaele"));
    QCheckBox *zth = window->findChild<QCheckBox *>(QStringLiteral("Ch_zth"));
    ASSERT_TRUE(kanaele && zth);
    zth->setChecked(true);
    ASSERT_TRUE(waitFor([&] { return auswahl->isEnabled(); }, 3000)); // free again after the choice
    QApplication::sendEvent(auswahl, &fokus);
    const int index2 = auswahl->findText(QStringLiteral("LIVE-2"));
    ASSERT_GE(index2, 0);
    emit auswahl->activated(index2);
    ASSERT_EQ(rec.VERSUCHSNR, QStringLiteral("LIVE-2"));
    EXPECT_FALSE(RefGesetzt(rec.REF_RTH_A[1]));
    EXPECT_FALSE(zth->isChecked());
    ASSERT_EQ(kanaele->count(), AktiveBauteile().size());
    for (int i = 0; i < kanaele->count(); ++i)
        EXPECT_EQ(kanaele->item(i)->checkState() == Qt::Checked,
            kanaele->item(i)->data(Qt::UserRole).toInt() == erstes)
            << kanaele->item(i)->text().toStdString();
    // Page "Kalibrierdaten" shows the curves of the selected device only; ticking the second device
    // in the list of "Abkühlkurven" adds its curve.
    auto *chartTK = window->findChild<QwtPlot *>(QStringLiteral("ChartTK"));
    ASSERT_TRUE(chartTK);
    const auto kurven = [chartTK] {
        int n = 0;
        for (QwtPlotItem *i : chartTK->itemList(QwtPlotItem::Rtti_PlotCurve))
            n += i->isVisible() && static_cast<QwtPlotCurve *>(i)->dataSize() > 0 ? 1 : 0;
        return n;
    };
    window->pageControl()->setCurrentIndex(2);
    QCoreApplication::processEvents();
    EXPECT_EQ(kurven(), 1);
    window->pageControl()->setCurrentIndex(5);
    QCoreApplication::processEvents();
    kanaele->setFocus();
    kanaele->setCurrentRow(1);
    QTest::keyClick(kanaele, Qt::Key_Space);
    ASSERT_EQ(kanaele->item(1)->checkState(), Qt::Checked);
    window->pageControl()->setCurrentIndex(2);
    QCoreApplication::processEvents();
    EXPECT_EQ(kurven(), 2);
    for (int klick = 0; klick < 3; ++klick)
        menu->trigger();
    EXPECT_TRUE(window->grenzwerteForm()->isVisible());
    EXPECT_TRUE(window->grenzwerteForm()->grid()->item(2, 1)->text().isEmpty());
    const QStringList infos2 = prompt.texts(QStringLiteral("info"));
    EXPECT_TRUE(infos2.filter(QStringLiteral("Chartdaten von")).isEmpty()) << infos2.join('|').toStdString();
    window->grenzwerteForm()->hide();
    EXPECT_TRUE(window->close());
}

// Rows the database refused for their content: counted on the status bar and named on the error
// label at the start; the popup item stores them again once the database takes them.
TEST_F(ClientBench, SetAsideRowsAreShownAndStoredAgainThroughThePopupItem)
{
    QDir().mkpath(Env().dataDir);
    const TSpoolZeile z { QStringLiteral("EV"),
        { 1, 77, QDateTime(QDate(2026, 12, 13), QTime(10, 0)), 4, QStringLiteral("DZyklus"), 1, 1, 250.0,
            12.5 } };
    QFile f(Env().dataDir + QStringLiteral("/Messjournal.txt.abgelehnt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(TSpeicherSpool::zeileText(z).toUtf8() + "\t# arithmetic exception\n");
    f.close();
    sim.kill(); // no bench: nothing else on the error label
    sim.waitForFinished(2000);
    programmStarten();
    auto *stand = window->findChild<QLabel *>(QStringLiteral("Lab_Speicherstand"));
    ASSERT_TRUE(stand);
    EXPECT_EQ(stand->text(), QString::fromUtf8("Abgelehnte Datensätze: 1"));
    EXPECT_TRUE(waitFor(
        [&] { return labelText("LABFehler").contains(QLatin1String("Messjournal.txt.abgelehnt")); }, 5000))
        << labelText("LABFehler").toStdString();

    QAction *item = window->mainPopup()->findChild<QAction *>(QStringLiteral("Menu_AbgelehnteSpeichern"));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text(), QString::fromUtf8("Abgelehnte Datensätze erneut speichern"));
    item->trigger();
    EXPECT_TRUE(waitFor([&] { return stand->text().isEmpty(); }, 10000)) << stand->text().toStdString();
    EXPECT_FALSE(f.exists());
    FbQuery q(dm->Db(), QStringLiteral("select count(*) from MESSDATEN where ZYKLUSNR = 77"));
    ASSERT_TRUE(q.exec() && q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
    q.close();
    EXPECT_TRUE(prompt.texts(QStringLiteral("info"))
                    .contains(QString::fromUtf8("Abgelehnte Datensätze: 1 gespeichert, 0 weiter abgelehnt")))
        << prompt.texts(QStringLiteral("info")).join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(labelText("LABFehler").contains(QLatin1String("abgelehnt")));
}

// A large backlog left from a database outage (here the spool of an earlier version, which the
// journal takes over) is stored beside the poll cycle: the window comes up, connects and shows the
// bench's status records while the rows are still being stored, and at the end every row is in the
// database once.
TEST_F(ClientBench, ALargeBacklogIsStoredWhileTheWindowPollsTheBench)
{
    const int n = 20000;
    QDir().mkpath(Env().dataDir);
    QByteArray text;
    for (int i = 1; i <= n; ++i)
        text += TSpeicherSpool::zeileText({ QStringLiteral("EV"),
                                              { 1, i, QDateTime(QDate(2026, 12, 13), QTime(10, 0)).addSecs(i),
                                                  4, QStringLiteral("DZyklus"), 1, 1, 250.0, 12.5 } })
                    .toUtf8()
            + '\n';
    QFile f(Env().dataDir + QStringLiteral("/Speicher_Spool.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    programmStarten();
    BenchLink *link = window->benchAnbindung()->link();
    int zSaetze = 0;
    int offenBeimErstenStatus = -1;
    QObject::connect(link, &BenchLink::liveValuesChanged, [&](int) {
        if (zSaetze++ == 0)
            offenBeimErstenStatus = dm->JournalOffen();
    });
    ASSERT_TRUE(waitFor([&] { return zSaetze >= 12; }, 10000)) << zSaetze << " status records";
    EXPECT_EQ(labelText("LabStatus"), QStringLiteral("Standby"));
    EXPECT_GT(offenBeimErstenStatus, 0) << "the backlog is stored beside the poll cycle, not before it";
    ASSERT_TRUE(waitFor([&] { return dm->JournalOffen() == 0; }, 240000));
    FbQuery q(dm->Db(), QStringLiteral("select count(*), count(distinct ZYKLUSNR) from MESSDATEN"));
    ASSERT_TRUE(q.exec() && q.next());
    EXPECT_EQ(q.value(0).toInt(), n);
    EXPECT_EQ(q.value(1).toInt(), n);
    q.close();
}

// The operator widens and narrows columns of the status line by dragging their borders, the chart
// settings are saved as the operator saves them (the "Grafik-Setup" dialog closed), and the next
// start of the window shows the same widths.
TEST_F(ClientBench, StatusLineWidthsDraggedByTheOperatorAreSavedAndComeBackAfterARestart)
{
    programmStarten();
    auto *grid = window->findChild<QTableWidget *>(QStringLiteral("StatusAnzeige"));
    ASSERT_NE(grid, nullptr);
    QWidget *vp = grid->viewport();
    ASSERT_EQ(grid->columnWidth(2), 125); // the designed widths of a new installation
    ASSERT_EQ(grid->columnWidth(9), 170);
    const int gridBreite = grid->width();
    // The mouse as the system reports it: moves carry the buttons held.
    auto bewegen = [&](int x, Qt::MouseButtons gehalten) {
        QMouseEvent m(QEvent::MouseMove, QPoint(x, 10), vp->mapToGlobal(QPoint(x, 10)), Qt::NoButton,
            gehalten, Qt::NoModifier);
        QApplication::sendEvent(vp, &m);
    };
    // Drags the right border of column c by dx pixels (the mouse starts 1 pixel left of it).
    auto ziehen = [&](int c, int dx) {
        const int x = grid->columnViewportPosition(c) + grid->columnWidth(c) - 1;
        bewegen(x, Qt::NoButton);
        EXPECT_EQ(vp->cursor().shape(), Qt::SplitHCursor) << c;
        QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(x, 10));
        bewegen(x + dx / 2, Qt::LeftButton);
        bewegen(x + dx, Qt::LeftButton);
        QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(x + dx, 10));
    };
    ziehen(2, 60);
    ziehen(9, -45);
    EXPECT_EQ(grid->columnWidth(2), 185);
    EXPECT_EQ(grid->columnWidth(9), 125);
    EXPECT_EQ(grid->columnWidth(3), 80); // its neighbour keeps its width
    EXPECT_EQ(grid->width(), gridBreite + 15); // the grid grows with its columns
    // Away from a border the mouse does not resize: a press inside a cell changes nothing.
    const int mitte = grid->columnViewportPosition(4) + grid->columnWidth(4) / 2;
    bewegen(mitte, Qt::NoButton);
    EXPECT_NE(vp->cursor().shape(), Qt::SplitHCursor);
    QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(mitte, 10));
    bewegen(mitte + 30, Qt::LeftButton);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(mitte + 30, 10));
    EXPECT_EQ(grid->columnWidth(4), 80);

    // Saved with the chart settings: the operator opens "Grafik-Setup" from the popup and leaves it.
    QAction *setup = window->mainPopup()->findChild<QAction *>(QStringLiteral("Menu_GrafikSetup"));
    ASSERT_NE(setup, nullptr);
    setup->trigger();
    auto *d = window->findChild<TFoSetupCharts *>(QStringLiteral("FoSetupCharts"));
    ASSERT_NE(d, nullptr);
    QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("BitBtn2")), Qt::LeftButton);
    QFile ini(Env().iniPath);
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(ini.readAll());
    ini.close();
    const int abschnitt = text.indexOf(QStringLiteral("[Statuszeile]"), 0, Qt::CaseInsensitive);
    ASSERT_GE(abschnitt, 0) << text.toStdString();
    const QString statuszeile
        = text.mid(abschnitt, text.indexOf(QLatin1Char('['), abschnitt + 1) - abschnitt);
    EXPECT_TRUE(statuszeile.contains(QStringLiteral("Spaltenbreite_03=185"))) << statuszeile.toStdString();
    EXPECT_TRUE(statuszeile.contains(QStringLiteral("Spaltenbreite_10=125"))) << statuszeile.toStdString();
    EXPECT_TRUE(statuszeile.contains(QStringLiteral("Spaltenbreite_04=80"))) << statuszeile.toStdString();

    // The program ends and starts again on the same settings file.
    EXPECT_TRUE(window->close());
    window->BenchLinkFreigeben();
    window.reset();
    dm.reset();
    Env().terminating = false;
    FreeIni();
    programmStarten();
    grid = window->findChild<QTableWidget *>(QStringLiteral("StatusAnzeige"));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->columnWidth(2), 185);
    EXPECT_EQ(grid->columnWidth(9), 125);
    EXPECT_EQ(grid->columnWidth(0), 110);
    EXPECT_EQ(grid->width(), gridBreite + 15);
}
