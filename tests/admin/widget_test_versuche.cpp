// Choosing, loading, creating, saving and reloading tests in the admin window, as an operator does
// it: through the pick list, the buttons and the new-test dialog.
#include "admin_fixtures.h"
#include "versuchdb.h"
#include "kalibrierung.h"
#include "kaliprofilseiten.h"
#include "parampanel.h"
#include "testwarten.h"
#include "tfoversuchsnr.h"
#include "werteverlauf.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <qwt_plot.h>
#include <qwt_plot_curve.h>

namespace {

// Fixture helpers that reach the controls the way an operator does. The test number pick list
// comes from the parameter panel, buttons are found by object name anywhere in the window, a test
// is picked by stepping the pick list with arrow keys, and the new-test dialog is answered through
// modalBeantworten while the button click that opens it blocks.
class AdminVersuche : public AdminFixture
{
protected:
    QComboBox *lookup() const { return window->paramPanel()->lookupVersuchsnr(); }
    // findChild searches the whole widget tree below the window and returns the first button with
    // that object name, so each name used here must be unique in the window.
    QPushButton *knopf(const char *name) const
    {
        return window->findChild<QPushButton *>(QString::fromLatin1(name));
    }
    // The operator opens the pick list and picks an entry with the keyboard.
    void waehlen(const QString &nr)
    {
        // The pick list gets focus and pending events run before the first key press, so the arrow
        // keys act on a pick list that is ready for keyboard input.
        lookup()->setFocus();
        QCoreApplication::processEvents();
        const int ziel = lookup()->findText(nr);
        ASSERT_GE(ziel, 0) << nr.toStdString();
        // Steps one entry per key from the current index. For example, from index 0 to target 2 it
        // sends two Down presses, and from 1 to 0 one Up press. With no entry selected (index -1),
        // the first Down reaches entry 0.
        int i = lookup()->currentIndex();
        while (i < ziel) {
            QTest::keyClick(lookup(), Qt::Key_Down);
            ++i;
        }
        while (i > ziel) {
            QTest::keyClick(lookup(), Qt::Key_Up);
            --i;
        }
        // Lets the window handle the last key before the caller checks the loaded record.
        QCoreApplication::processEvents();
    }
    // Types the number into the new-test dialog once it shows and presses Enter.
    void dialogTippen(const QString &nr)
    {
        // The callback runs once the modal dialog shows, because the click that opens it does not
        // return until the dialog closes.
        modalBeantworten([nr](QWidget *m) {
            auto *ed = m->findChild<QLineEdit *>(QStringLiteral("EdVersuchsnr"));
            ASSERT_NE(ed, nullptr);
            // Selecting all and deleting clears any preset text, so the typed number replaces it
            // instead of being appended. Return then accepts the dialog.
            ed->selectAll();
            QTest::keyClick(ed, Qt::Key_Delete);
            QTest::keyClicks(ed, nr);
            QTest::keyClick(ed, Qt::Key_Return);
        });
    }
};

// The tests are created in the order b-2, A-1, C-3. The pick list must show A-1, b-2, C-3; a
// case-sensitive sort would put the lowercase b-2 after C-3.
TEST_F(AdminVersuche, PickListInCaseInsensitiveOrderAndLoadingBringsStatistics)
{
    datenmodulStarten();
    versuchAnlegen(QStringLiteral("b-2"));
    // The second and third arguments give the cycle count and the record count (30 cycles, 3 000
    // 000 records), which the statistics memo and the compaction preset read back.
    const qint32 a = versuchAnlegen(QStringLiteral("A-1"), 30, 3000000);
    versuchAnlegen(QStringLiteral("C-3"));
    // Rows for devices 1, 2 and 11 over 30 cycles, plus one cooling curve for device 2. These are
    // the lines the memo later lists under its two headings.
    messdatenEinfuegen(a, 30, { 1, 2, 11 });
    akkurveEinfuegen(a, 2, 1);
    fensterStarten();

    ASSERT_EQ(lookup()->count(), 3);
    EXPECT_EQ(lookup()->itemText(0), QStringLiteral("A-1"));
    EXPECT_EQ(lookup()->itemText(1), QStringLiteral("b-2"));
    EXPECT_EQ(lookup()->itemText(2), QStringLiteral("C-3"));
    EXPECT_FALSE(knopf("Btn_NeuerVersuch")->isEnabled()) << "disabled until a test is chosen";

    // Starting from page 6 makes the later check for page 0 prove that loading switched the page,
    // rather than the page simply never having moved.
    window->pageControl()->setCurrentIndex(6);
    // Picking b-2 first and then A-1 moves the keyboard path both down and up.
    waehlen(QStringLiteral("b-2"));
    waehlen(QStringLiteral("A-1"));
    const TVersuchskopfDaten &rec = window->paramPanel()->record();
    EXPECT_EQ(rec.AUFTRAGKEY, a);
    EXPECT_EQ(window->pageControl()->currentIndex(), 0) << "loading switches to the parameters";
    EXPECT_TRUE(knopf("Btn_NeuerVersuch")->isEnabled());
    EXPECT_FALSE(window->paramPanel()->editierbar()) << "a test with cycles keeps its parameters";
    EXPECT_FALSE(window->paramPanel()->btnSpeichern()->isEnabled());
    // 3 000 000 records lie above the first compaction threshold.
    EXPECT_EQ(anbindung()->verdichtungVoreinstellung(), 10);
    // Reference values of the devices with rows, devices without rows stay unset.
    EXPECT_DOUBLE_EQ(rec.REF_VF_ANFANG[1], 1001.0);
    // Device 11 gets 1011 and device 1 gets 1001 from their rows. Device 3 has no rows, so its
    // reference value stays infinite. Device 12 is still selected even though it has no rows.
    EXPECT_DOUBLE_EQ(rec.REF_VF_ANFANG[11], 1011.0);
    EXPECT_TRUE(std::isinf(rec.REF_VF_ANFANG[3]));
    EXPECT_TRUE(anbindung()->geraeteAuswahl()[12]);

    // Numbers are padded to fixed widths. The totals take 8 characters ("30" plus six spaces,
    // "3000000" plus one space). Device lines take 5 characters for the number and 6 for the count
    // ("1" plus four spaces, then "30" plus four spaces).
    const QStringList memo = window->paramPanel()->statistikMemo()->toPlainText().split(QLatin1Char('\n'));
    const QStringList soll { QStringLiteral("Anzahl Datensätze :"), QStringLiteral("3000000 "),
        QStringLiteral("Anzahl Zyklen :"), QStringLiteral("30      "), QString(),
        QStringLiteral("Zyklen pro Prüfling"), QStringLiteral("-------------------"),
        QStringLiteral("BT  Zy"), QStringLiteral("1    30    "), QStringLiteral("2    30    "),
        QStringLiteral("11   30    "), QString(), QStringLiteral("Abkühlkurven Zth"),
        QStringLiteral("2    1     ") };
    EXPECT_EQ(memo, soll);
}

// Re-choosing the shown test keeps the record in memory. Only the popup action and the refresh
// button read the row again.
TEST_F(AdminVersuche, ChoosingTheDisplayedTestDoesNotReloadIt)
{
    datenmodulStarten();
    const qint32 a = versuchAnlegen(QStringLiteral("T1"));
    fensterStarten();
    waehlen(QStringLiteral("T1"));
    ASSERT_EQ(window->paramPanel()->record().AUFTRAGKEY, a);
    // Changed behind the window's back: choosing the same test again shows the record as it was.
    ASSERT_TRUE(
        db->execute(QStringLiteral("update AUFTRAEGE set BAUTEILTYP = 'neu' where AUFTRAGKEY = ?"), { a }));
    // Emitting activated with the current index is the same as the operator choosing the already
    // shown entry once more.
    emit lookup()->activated(lookup()->currentIndex());
    EXPECT_NE(window->paramPanel()->record().BAUTEILTYP, QStringLiteral("neu"));
    // "Neu laden" in the popup reads it again, and so does the button.
    window->mainPopup()->findChild<QAction *>(QStringLiteral("Men_Aktualisieren"))->trigger();
    EXPECT_EQ(window->paramPanel()->record().BAUTEILTYP, QStringLiteral("neu"));
    // A second, different value proves that the button reloads by itself and that the menu
    // action's earlier read does not account for the result.
    ASSERT_TRUE(
        db->execute(QStringLiteral("update AUFTRAEGE set BAUTEILTYP = 'zwei' where AUFTRAGKEY = ?"), { a }));
    QTest::mouseClick(knopf("Btn_Refresh"), Qt::LeftButton);
    EXPECT_EQ(window->paramPanel()->record().BAUTEILTYP, QStringLiteral("zwei"));
}

// The new test copies the shown one. Numbers that clash with an existing test are refused, and the
// dialog comes back with the entry kept.
TEST_F(AdminVersuche, NewTestIsACopyAndRefusesTakenNumbers)
{
    datenmodulStarten();
    versuchAnlegen(QStringLiteral("ABC"), 500, 1000);
    fensterStarten();
    waehlen(QStringLiteral("ABC"));
    const TVersuchskopfDaten alt = window->paramPanel()->record();

    // "abc" and "A-B-C" (same test directory) are refused with a message and the dialog comes
    // back with the entry kept; then Escape.
    auto *zweite = new QTimer(window.get());
    int runde = 0;
    QObject::connect(zweite, &QTimer::timeout, [&] {
        QWidget *m = QApplication::activeModalWidget();
        auto *ed = m ? m->findChild<QLineEdit *>(QStringLiteral("EdVersuchsnr")) : nullptr;
        if (!ed)
            return;
        if (runde == 0 && ed->text().isEmpty()) {
            ++runde;
            QTest::keyClicks(ed, QStringLiteral("abc"));
            QTest::keyClick(ed, Qt::Key_Return);
        } else if (runde == 1 && ed->text() == QStringLiteral("abc")) {
            ++runde;
            // selectAll makes the typed "A-B-C" replace the kept "abc".
            ed->selectAll();
            QTest::keyClicks(ed, QStringLiteral("A-B-C"));
            QTest::keyClick(ed, Qt::Key_Return);
        } else if (runde == 2 && ed->text() == QStringLiteral("A-B-C")) {
            ++runde;
            QTest::keyClick(m, Qt::Key_Escape);
        }
    });
    zweite->start(30);
    QTest::mouseClick(knopf("Btn_NeuerVersuch"), Qt::LeftButton);
    // Stopped so the timer cannot act on dialogs opened later in the test.
    zweite->stop();
    EXPECT_EQ(runde, 3);
    const QStringList fehler = texte("error");
    // One message for each refusal. "abc" matches ABC without regard to case, and "A-B-C", which
    // differs from ABC only by hyphens, falls on the same test directory.
    ASSERT_EQ(fehler.size(), 2) << fehler.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(fehler.at(0), QStringLiteral("Auftragsnr. existiert schon, bitte ändern oder abbrechen"));
    EXPECT_TRUE(fehler.at(1).contains(QStringLiteral("Versuchsverzeichnis"))) << fehler.at(1).toStdString();
    // Neither refused number added a row.
    EXPECT_EQ(anzahl(QStringLiteral("select count(*) from AUFTRAEGE")), 1);

    // Alt+N opens the dialog as well; a free number makes the copy.
    dialogTippen(QStringLiteral("Neu-1"));
    // The window has to be active for the Alt+N shortcut to fire. The key goes to the type field,
    // which lies inside the window.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window->paramPanel()->feld(QStringLiteral("ED_Typ")), Qt::Key_N, Qt::AltModifier);
    const TVersuchskopfDaten &neu = window->paramPanel()->record();
    // anzahl returns the first value of a query, here the key of the new row.
    const qint64 key = anzahl(QStringLiteral("select AUFTRAGKEY from AUFTRAEGE where VERSUCHSNR = 'Neu-1'"));
    EXPECT_EQ(neu.AUFTRAGKEY, key);
    EXPECT_NE(neu.AUFTRAGKEY, alt.AUFTRAGKEY);
    // The copy starts with no cycles, so its parameters are editable, and the pick list shows the
    // new number.
    EXPECT_EQ(neu.ANZAHLZYKLENBISHER, 0);
    EXPECT_TRUE(window->paramPanel()->editierbar());
    EXPECT_EQ(lookup()->currentText(), QStringLiteral("Neu-1"));
    TVersuchskopfDaten gespeichert;
    ASSERT_TRUE(dm->VersuchLaden(neu.AUFTRAGKEY, gespeichert));
    // The parameters are copied, but the record count and the comment are not.
    EXPECT_DOUBLE_EQ(gespeichert.LASTSTROM, alt.LASTSTROM);
    EXPECT_EQ(gespeichert.GESAMTZYKLUSANZAHL, alt.GESAMTZYKLUSANZAHL);
    EXPECT_EQ(gespeichert.ANZAHLDATENSAETZE, 0);
    EXPECT_TRUE(gespeichert.KOMMENTAR.isEmpty());
}

TEST_F(AdminVersuche, EmptyDatabaseGetsItsFirstTest)
{
    programmStarten();
    ASSERT_EQ(lookup()->count(), 0);
    ASSERT_TRUE(knopf("Btn_NeuerVersuch")->isEnabled());
    dialogTippen(QStringLiteral("ERST-1"));
    QTest::mouseClick(knopf("Btn_NeuerVersuch"), Qt::LeftButton);
    EXPECT_TRUE(texte("error").isEmpty()) << texte("error").join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(anzahl(QStringLiteral("select count(*) from AUFTRAEGE where VERSUCHSNR = 'ERST-1'")), 1);
    EXPECT_GT(window->paramPanel()->record().AUFTRAGKEY, 0);
    EXPECT_EQ(lookup()->count(), 1);
}

// For a test that has cycles, only the comment is written; the "X" typed into the type field never
// reaches the row.
TEST_F(AdminVersuche, TestWithCyclesSavesOnlyItsComment)
{
    datenmodulStarten();
    const qint32 a = versuchAnlegen(QStringLiteral("LAUF"), 10, 40);
    fensterStarten();
    waehlen(QStringLiteral("LAUF"));
    auto *typ = qobject_cast<QLineEdit *>(window->paramPanel()->feld(QStringLiteral("ED_Typ")));
    ASSERT_NE(typ, nullptr);
    QTest::keyClicks(typ, QStringLiteral("X"));
    QPlainTextEdit *kommentar = window->paramPanel()->kommentar();
    kommentar->setFocus();
    QTest::keyClicks(kommentar, QStringLiteral("Riss an BT 3"));
    ASSERT_TRUE(window->paramPanel()->btnSpeichern()->isEnabled());
    QTest::mouseClick(window->paramPanel()->btnSpeichern(), Qt::LeftButton);
    EXPECT_TRUE(texte("info").contains(QStringLiteral("Kommentar gespeichert")));
    TVersuchskopfDaten r;
    ASSERT_TRUE(dm->VersuchLaden(a, r));
    EXPECT_EQ(r.KOMMENTAR, QStringLiteral("Riss an BT 3"));
    EXPECT_FALSE(r.BAUTEILTYP.contains(QLatin1Char('X')));
    EXPECT_FALSE(window->paramPanel()->btnSpeichern()->isEnabled());
}

// Checks VersuchsnrPruefen directly against a list of two taken numbers. A non-empty teil expects
// a refusal containing it, and an empty teil expects no message.
TEST(Versuchsnummer, RefusedNumbers)
{
    const QVector<TAuftragsKeyID> liste { { 1, QStringLiteral("ABC") }, { 2, QStringLiteral("A-1") } };
    const struct {
        const char *nr;
        const char *teil; // part of the message; "" = accepted
    } faelle[] = {
        { "abc", "existiert schon" },
        { "", "eingeben" },
        { "   ", "eingeben" },
        { "123456789012345678901", "20 Zeichen" },
        { "12345678901234567890", "" },
        { "A1", "Versuchsverzeichnis" },
        { "a_1", "" },
        { "--", "Buchstaben oder Ziffern" },
        { "Prüfung 2", "" },
    };
    // The cases show the rules. "abc" clashes with ABC without regard to case. Blank input asks
    // for a number. 21 characters are refused and exactly 20 are accepted. "A1" clashes with A-1's
    // directory. "--" has no letter or digit. Umlauts and spaces pass.
    for (const auto &f : faelle) {
        const QString m = VersuchsnrPruefen(QString::fromUtf8(f.nr), liste);
        if (*f.teil)
            EXPECT_TRUE(m.contains(QString::fromUtf8(f.teil))) << f.nr << ": " << m.toStdString();
        else
            EXPECT_TRUE(m.isEmpty()) << f.nr << ": " << m.toStdString();
    }
}

} // namespace

// The pages "Kalibrierdaten " and "T/I-Profil" show the loaded test's calibration and profile.
TEST_F(AdminVersuche, LoadingShowsTheCalibrationOfTheTestOnItsPage)
{
    datenmodulStarten();
    versuchAnlegen(QStringLiteral("OHNE-KALI"));
    versuchAnlegen(QStringLiteral("MIT-KALI"));
    // The directory must exist before the calibration file is written into it.
    ASSERT_TRUE(VersuchsverzeichnisAnlegen(QStringLiteral("MIT-KALI")));
    TKaliParameter par;
    // Three rows of device 1 (first field, values with decimal commas) become three points in
    // ChartTK.
    ASSERT_TRUE(KalibrierdatenSchreiben(QStringLiteral("MIT-KALI"),
        { QStringLiteral("1;125,0;412,7"), QStringLiteral("1;100,0;400,5"), QStringLiteral("1;25,0;360,0") },
        par, false));
    fensterStarten();
    auto *chart = window->findChild<QwtPlot *>(QStringLiteral("ChartTK"));
    ASSERT_TRUE(chart);
    EXPECT_TRUE(window->findChild<QWidget *>(QStringLiteral("Tab_Kalibrierdaten"))->isAncestorOf(chart));
    ASSERT_TRUE(window->findChild<QPushButton *>(QStringLiteral("Btn_ImportKalibrierdaten")));
    // Sums the points over all curves of the chart, so the check does not depend on how many
    // curves hold them.
    const auto punkte = [chart] {
        int n = 0;
        for (QwtPlotItem *i : chart->itemList(QwtPlotItem::Rtti_PlotCurve))
            n += int(static_cast<QwtPlotCurve *>(i)->dataSize());
        return n;
    };
    waehlen(QStringLiteral("MIT-KALI"));
    // Waits because the page may fill after the pick returns. Switching to OHNE-KALI must empty
    // the chart rather than keep MIT-KALI's points.
    EXPECT_TRUE(waitFor([&] { return punkte() == 3; }, 3000)) << punkte();
    waehlen(QStringLiteral("OHNE-KALI"));
    EXPECT_TRUE(waitFor([&] { return punkte() == 0; }, 3000)) << punkte();
}

namespace {

TEST_F(AdminVersuche, DeviceListSelectsTheDevicesOfTheChartsAndCalibrationCurves)
{
    datenmodulStarten();
    versuchAnlegen(QStringLiteral("ALLE"));
    const qint32 teil = versuchAnlegen(QStringLiteral("TEIL"));
    // TEIL occupies devices 1 and 12 only; its calibration file has curves of 1, 2, 11 and 12.
    TVersuchskopfDaten k;
    ASSERT_TRUE(dm->VersuchLaden(teil, k));
    // Only devices 1 and 12 are occupied. All other active devices are set to false, so the test's
    // own device set is known exactly.
    for (int n : AktiveBauteile())
        k.BELEGUNG_AKTUELL[size_t(n)] = n == 1 || n == 12;
    ASSERT_TRUE(dm->VersuchSpeichern(k, false));
    ASSERT_TRUE(VersuchsverzeichnisAnlegen(QStringLiteral("TEIL")));
    QStringList zeilen;
    // Two calibration rows per device, for 1, 2, 11 and 12, so devices 2 and 11 have curves even
    // though TEIL does not occupy them.
    for (const char *nr : { "1", "2", "11", "12" })
        zeilen << QString::fromLatin1(nr) + QStringLiteral(";25,0;360,0")
               << QString::fromLatin1(nr) + QStringLiteral(";125,0;412,7");
    TKaliParameter par;
    ASSERT_TRUE(KalibrierdatenSchreiben(QStringLiteral("TEIL"), zeilen, par, false));
    fensterStarten();
    waehlen(QStringLiteral("TEIL"));

    auto *cl = window->findChild<QListWidget *>(QStringLiteral("CL_Kanaele"));
    ASSERT_NE(cl, nullptr);
    // Collects the texts of the ticked entries, which are two-digit device numbers such as "01".
    const auto angehakt = [cl] {
        QStringList l;
        for (int i = 0; i < cl->count(); ++i)
            if (cl->item(i)->checkState() == Qt::Checked)
                l << cl->item(i)->text();
        return l;
    };
    auto *chart = window->findChild<QwtPlot *>(QStringLiteral("ChartTK"));
    ASSERT_NE(chart, nullptr);
    // Only visible curves that hold points count. The titles are sorted so the order in which the
    // curves were created does not matter.
    const auto kurven = [chart] {
        QStringList l;
        for (QwtPlotItem *i : chart->itemList(QwtPlotItem::Rtti_PlotCurve))
            if (i->isVisible() && static_cast<QwtPlotCurve *>(i)->dataSize() > 0)
                l << i->title().text();
        l.sort();
        return l;
    };

    // Page "Abkühlkurven": the list shows the test's devices.
    window->pageControl()->setCurrentIndex(4);
    QCoreApplication::processEvents();
    ASSERT_TRUE(cl->isVisible());
    // Only the occupied devices are ticked, not every device that has calibration data.
    EXPECT_EQ(angehakt(), (QStringList { QStringLiteral("01"), QStringLiteral("12") }));
    EXPECT_TRUE(anbindung()->geraeteAuswahl()[12]);
    EXPECT_FALSE(anbindung()->geraeteAuswahl()[2]);

    // The operator ticks device 02 with the keyboard.
    cl->setFocus();
    // Row 1 is device 02, and Space toggles the check of the current row.
    cl->setCurrentRow(1);
    QTest::keyClick(cl, Qt::Key_Space);
    EXPECT_EQ(angehakt(), (QStringList { QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("12") }));
    EXPECT_TRUE(anbindung()->geraeteAuswahl()[2]);

    // Page "Kalibrierdaten": the curves of the selected devices only.
    QTest::keyClick(window.get(), Qt::Key_F2);
    QCoreApplication::processEvents();
    ASSERT_EQ(window->pageControl()->currentIndex(), 1);
    // Device 11 has calibration rows but is not ticked, so its curve is absent; device 02 appears
    // because it was ticked.
    EXPECT_EQ(kurven(),
        (QStringList { QStringLiteral("tVm  mV/°C_01"), QStringLiteral("tVm  mV/°C_02"),
            QStringLiteral("tVm  mV/°C_12") }));

    // Another test brings its own devices again.
    waehlen(QStringLiteral("ALLE"));
    // ALLE ticks every active device, and returning to TEIL restores just 01 and 12.
    EXPECT_EQ(angehakt().size(), AktiveBauteile().size());
    waehlen(QStringLiteral("TEIL"));
    EXPECT_EQ(angehakt(), (QStringList { QStringLiteral("01"), QStringLiteral("12") }));
}

} // namespace

namespace {

// Total points over all curves of a chart; 0 means the chart is empty.
int kurvenpunkte(QwtPlot *chart)
{
    int n = 0;
    for (QwtPlotItem *i : chart->itemList(QwtPlotItem::Rtti_PlotCurve))
        n += int(static_cast<QwtPlotCurve *>(i)->dataSize());
    return n;
}

TEST_F(AdminVersuche, ReloadLoadsTheShownChartPageOnce)
{
    datenmodulStarten();
    const qint32 a = versuchAnlegen(QStringLiteral("KURVEN"), 40, 80);
    messdatenEinfuegen(a, 40, { 1, 2 });
    akkurveEinfuegen(a, 1, 0);
    fensterStarten();
    waehlen(QStringLiteral("KURVEN"));
    ASSERT_EQ(window->paramPanel()->record().AUFTRAGKEY, a);
    // Counts the recorded info messages that begin with a given text, so each load shows up as one
    // message.
    const auto anzahlTexte = [this](const QString &anfang) {
        int n = 0;
        for (const QString &t : texte("info"))
            n += t.startsWith(anfang) ? 1 : 0;
        return n;
    };
    const QString werteLaden = QStringLiteral("Messdaten aus DB laden");
    const QString akkLaden = QStringLiteral("Abkühlkurven von KURVEN werden geladen");

    // Showing page 3 loads it once. prompt.clear empties the recorded messages, so the count after
    // the reload holds only what the reload produced.
    window->pageControl()->setCurrentIndex(3); // "Werteverlauf" loads when shown
    ASSERT_EQ(anzahlTexte(werteLaden), 1);
    prompt.clear();
    knopf("Btn_Refresh")->click();
    EXPECT_EQ(anzahlTexte(werteLaden), 1) << "the value history is read once per reload";
    EXPECT_GT(window->werteverlauf()->chartDaten().AnzahlZyklen, 0);
    EXPECT_GT(kurvenpunkte(window->werteverlauf()->chart(1)), 0);

    window->pageControl()->setCurrentIndex(4); // "Abkühlkurven"
    ASSERT_EQ(anzahlTexte(akkLaden), 1);
    prompt.clear();
    window->mainPopup()->findChild<QAction *>(QStringLiteral("Men_Aktualisieren"))->trigger();
    EXPECT_EQ(anzahlTexte(akkLaden), 1) << "the cooling curves are read once per reload";
    // A reload on page 4 reads only that page; the value history, which is not shown, is not read.
    EXPECT_EQ(anzahlTexte(werteLaden), 0);
}

TEST_F(AdminVersuche, ATestThatCannotBeLoadedLeavesNothingOfThePreviousOne)
{
    datenmodulStarten();
    const qint32 a = versuchAnlegen(QStringLiteral("MIT-KALI"), 30, 60);
    messdatenEinfuegen(a, 30, { 1, 2 });
    versuchAnlegen(QStringLiteral("WEG"));
    ASSERT_TRUE(VersuchsverzeichnisAnlegen(QStringLiteral("MIT-KALI")));
    TKaliParameter par;
    ASSERT_TRUE(KalibrierdatenSchreiben(QStringLiteral("MIT-KALI"),
        { QStringLiteral("1;125,0;412,7"), QStringLiteral("1;100,0;400,5"), QStringLiteral("1;25,0;360,0") },
        par, false));
    fensterStarten();
    waehlen(QStringLiteral("MIT-KALI"));
    auto *tk = window->findChild<QwtPlot *>(QStringLiteral("ChartTK"));
    ASSERT_TRUE(tk);
    // The calibration chart must hold all three points before the failed load, otherwise the later
    // empty state would prove nothing.
    ASSERT_TRUE(waitFor([&] { return kurvenpunkte(tk) == 3; }, 3000));
    window->pageControl()->setCurrentIndex(3);
    ASSERT_GT(window->werteverlauf()->chartDaten().AnzahlZyklen, 0);
    ASSERT_GT(kurvenpunkte(window->werteverlauf()->chart(1)), 0);

    // The other test vanishes between filling the list and choosing it.
    ASSERT_TRUE(db->execute(QStringLiteral("delete from AUFTRAEGE where VERSUCHSNR = 'WEG'")));
    const int i = lookup()->findText(QStringLiteral("WEG"));
    ASSERT_GE(i, 0);
    lookup()->setCurrentIndex(i);
    emit lookup()->activated(i);
    // The failed load leaves key 0 instead of the previous test's key.
    ASSERT_EQ(window->paramPanel()->record().AUFTRAGKEY, 0);

    // Every trace of MIT-KALI is gone: the calibration points, the cycle count, all six value
    // charts and the memo. The memo shows 0 records padded to 8 characters and no device line.
    EXPECT_TRUE(waitFor([&] { return kurvenpunkte(tk) == 0; }, 3000)) << kurvenpunkte(tk);
    EXPECT_EQ(window->werteverlauf()->chartDaten().AnzahlZyklen, 0);
    for (int k = 1; k <= 6; ++k)
        EXPECT_EQ(kurvenpunkte(window->werteverlauf()->chart(k)), 0) << k;
    const QStringList memo = window->paramPanel()->statistikMemo()->toPlainText().split(QLatin1Char('\n'));
    ASSERT_GE(memo.size(), 2);
    EXPECT_EQ(memo.at(1), QStringLiteral("0       "));
    EXPECT_FALSE(memo.contains(QStringLiteral("1    30    ")));
}

TEST_F(AdminVersuche, SavesThatCannotReachTheirRowSaySo)
{
    datenmodulStarten();
    const qint32 a = versuchAnlegen(QStringLiteral("LAUF"), 10, 40);
    fensterStarten();
    waehlen(QStringLiteral("LAUF"));

    // The comment of a test deleted meanwhile is not "saved".
    ASSERT_TRUE(db->execute(QStringLiteral("delete from AUFTRAEGE where AUFTRAGKEY = ?"), { a }));
    QPlainTextEdit *kommentar = window->paramPanel()->kommentar();
    kommentar->setFocus();
    QTest::keyClicks(kommentar, QStringLiteral("Riss an BT 3"));
    QTest::mouseClick(window->paramPanel()->btnSpeichern(), Qt::LeftButton);
    EXPECT_FALSE(texte("info").contains(QStringLiteral("Kommentar gespeichert")));
    ASSERT_EQ(texte("error").size(), 1);
    EXPECT_TRUE(texte("error").first().startsWith(QStringLiteral("Kommentar nicht gespeichert")));
    EXPECT_EQ(anzahl(QStringLiteral("select count(*) from AUFTRAEGE")), 0);
    // The refused edit stays until the operator discards it.
    ASSERT_TRUE(window->paramPanel()->btnVerwerfen()->isEnabled());
    QTest::mouseClick(window->paramPanel()->btnVerwerfen(), Qt::LeftButton);

    // A new test whose row the database refuses is reported; its later saves are not silent.
    const qint32 b = versuchAnlegen(QStringLiteral("VORLAGE"));
    // The trigger raises the exception before every insert into AUFTRAEGE. Inserts fail, but
    // updates stay possible.
    ASSERT_TRUE(db->execute(QStringLiteral("create exception KEIN_NEUER 'keine neuen Versuche'")));
    ASSERT_TRUE(db->execute(QStringLiteral(
        "create trigger KEIN_INSERT for AUFTRAEGE before insert as begin exception KEIN_NEUER; end")));
    waehlen(QStringLiteral("VORLAGE"));
    ASSERT_EQ(window->paramPanel()->record().AUFTRAGKEY, b);
    prompt.clear();
    dialogTippen(QStringLiteral("NEU-1"));
    QTest::mouseClick(knopf("Btn_NeuerVersuch"), Qt::LeftButton);
    EXPECT_TRUE(texte("error").contains(QStringLiteral("Neuer Versuch NEU-1 wurde nicht angelegt.")))
        << texte("error").join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(anzahl(QStringLiteral("select count(*) from AUFTRAEGE where VERSUCHSNR = 'NEU-1'")), 0);
    // The window shows the test it was copied from again, and a save reaches that row.
    EXPECT_EQ(window->paramPanel()->record().AUFTRAGKEY, b);
    EXPECT_EQ(window->paramPanel()->record().VERSUCHSNR, QStringLiteral("VORLAGE"));
    prompt.clear();
    auto *typ = qobject_cast<QLineEdit *>(window->paramPanel()->feld(QStringLiteral("ED_Typ")));
    ASSERT_NE(typ, nullptr);
    typ->setFocus();
    QTest::keyClicks(typ, QStringLiteral("X"));
    QTest::mouseClick(window->paramPanel()->btnSpeichern(), Qt::LeftButton);
    EXPECT_TRUE(texte("info").contains(QStringLiteral("Versuch gespeichert")))
        << texte("error").join(QLatin1Char('|')).toStdString();
}

} // namespace

// A save the program refuses (here a comment longer than the column) loses nothing: the edits stay
// on the screen, "Speichern" and "Verwerfen" stay enabled and the pick list locked until the
// operator saves or discards them. Picking another test with edits pending asks first.
TEST_F(AdminVersuche, EditsSurviveARefusedSaveAndAreNeverDiscardedUnasked)
{
    datenmodulStarten();
    const qint32 a = versuchAnlegen(QStringLiteral("A-1"));
    versuchAnlegen(QStringLiteral("B-2"));
    fensterStarten();
    waehlen(QStringLiteral("A-1"));
    TParamPanel *panel = window->paramPanel();
    QPushButton *speichern = panel->btnSpeichern(), *verwerfen = panel->btnVerwerfen();
    auto *typ = qobject_cast<QLineEdit *>(panel->feld(QStringLiteral("ED_Typ")));
    ASSERT_NE(typ, nullptr);
    typ->setFocus();
    QTest::keyClicks(typ, QStringLiteral("IGBT-X"));
    QPlainTextEdit *kommentar = panel->kommentar();
    kommentar->setFocus();
    // The operator pastes a log far longer than a comment may be.
    kommentar->insertPlainText(QString(KommentarMaxZeichen + 10, QLatin1Char('x')));
    ASSERT_TRUE(speichern->isEnabled());
    QTest::mouseClick(speichern, Qt::LeftButton);
    ASSERT_EQ(texte("error").size(), 1) << texte("info").join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(texte("info").contains(QStringLiteral("Versuch gespeichert")));
    EXPECT_TRUE(speichern->isEnabled());
    EXPECT_TRUE(verwerfen->isEnabled());
    // While edits are pending, the pick list stays disabled, so no other test can replace them.
    EXPECT_FALSE(lookup()->isEnabled()) << "no other test can be picked over the edits";
    if (const QString bilder = qEnvironmentVariable("VELKA_TEST_BILDER"); !bilder.isEmpty())
        window->grab().save(bilder + QStringLiteral("/admin_speichern_abgelehnt.png"));
    // keyClicks appended to the existing type text, so only the ending is checked.
    EXPECT_TRUE(typ->text().endsWith(QStringLiteral("IGBT-X")));

    // Shortened, the same edits are saved; the list is free again.
    kommentar->setFocus();
    // Ctrl+A selects the whole over-long comment, so "kurz" replaces it.
    QTest::keyClick(kommentar, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(kommentar, QStringLiteral("kurz"));
    QTest::mouseClick(speichern, Qt::LeftButton);
    EXPECT_TRUE(texte("info").contains(QStringLiteral("Versuch gespeichert")));
    EXPECT_FALSE(speichern->isEnabled());
    EXPECT_FALSE(verwerfen->isEnabled());
    EXPECT_TRUE(lookup()->isEnabled());
    TVersuchskopfDaten r;
    ASSERT_TRUE(dm->VersuchLaden(a, r));
    EXPECT_TRUE(r.BAUTEILTYP.endsWith(QStringLiteral("IGBT-X")));
    EXPECT_EQ(r.KOMMENTAR, QStringLiteral("kurz"));

    // A new edit, then another test is picked: "Nein" keeps the test and its edit.
    typ->setFocus();
    QTest::keyClicks(typ, QStringLiteral("-2"));
    ASSERT_TRUE(speichern->isEnabled());
    prompt.clear();
    // The queued answer false stands for "Nein" in the question asked before another test loads.
    prompt.yesNoAnswers = { false };
    waehlen(QStringLiteral("B-2"));
    ASSERT_EQ(texte("ask").size(), 1);
    EXPECT_TRUE(texte("ask").first().contains(QStringLiteral("Versuch A-1 sind nicht gespeichert")));
    EXPECT_EQ(panel->record().AUFTRAGKEY, a);
    EXPECT_EQ(lookup()->currentText(), QStringLiteral("A-1"));
    // "Nein" keeps the unsaved "-2" on the screen, and Speichern stays enabled.
    EXPECT_TRUE(typ->text().endsWith(QStringLiteral("IGBT-X-2")));
    EXPECT_TRUE(speichern->isEnabled());
    // "Ja" discards it and loads the other test.
    prompt.yesNoAnswers = { true };
    waehlen(QStringLiteral("B-2"));
    EXPECT_EQ(panel->record().VERSUCHSNR, QStringLiteral("B-2"));
    EXPECT_FALSE(speichern->isEnabled());
    ASSERT_TRUE(dm->VersuchLaden(a, r));
    // The discarded edit never reached the row, so the stored type still ends in "IGBT-X".
    EXPECT_FALSE(r.BAUTEILTYP.endsWith(QStringLiteral("-2")));
}

namespace {
// Adds a Labels section to the settings (lines end in CRLF) that gives the profile import button
// its own caption.
class AdminImport : public AdminVersuche
{
protected:
    QString zusatzEinstellungen() const override
    {
        return QStringLiteral("[Labels]\r\nBTN_IMPORTPROFIL_Caption=Profil holen\r\n");
    }
};
} // namespace

// The imports of the pages "Kalibrierdaten " and "T/I-Profil": the admin's captions (the Labels
// section renames them as any button), the warning dialog without a loaded test, and the question
// with OK and "Abbrechen" before existing data are overwritten.
TEST_F(AdminImport, ImportButtonsWarnAndAskInTheWarningDialog)
{
    datenmodulStarten();
    versuchAnlegen(QStringLiteral("MIT-KALI"));
    ASSERT_TRUE(VersuchsverzeichnisAnlegen(QStringLiteral("MIT-KALI")));
    QStringList zeilen;
    for (int nr : AktiveBauteile())
        zeilen << QStringLiteral("%1;25,0;600,0").arg(nr) << QStringLiteral("%1;125,0;420,5").arg(nr);
    ASSERT_TRUE(KalibrierdatenSchreiben(QStringLiteral("MIT-KALI"), zeilen, TKaliParameter(), false));
    fensterStarten();
    auto *kali = window->findChild<QPushButton *>(QStringLiteral("Btn_ImportKalibrierdaten"));
    auto *profil = window->findChild<QPushButton *>(QStringLiteral("Btn_ImportProfil"));
    ASSERT_TRUE(kali && profil);
    EXPECT_EQ(kali->text(), QStringLiteral("Import Kalibrierdaten (CSV)"));
    EXPECT_EQ(profil->text(), QStringLiteral("Profil holen"));
    TKaliProfilSeiten *seiten = anbindung()->kaliProfilSeiten();
    int gewaehlt = 0;
    // Replaces the file choice, so no real file dialog opens. The counter shows whether the import
    // got as far as choosing a file.
    seiten->dateiWaehlen = [&gewaehlt](const QString &, const QString &) {
        ++gewaehlt;
        return QString();
    };

    // No test shown yet: the warning dialog, with its one button.
    ASSERT_EQ(window->paramPanel()->record().AUFTRAGKEY, 0);
    window->pageControl()->setCurrentWidget(window->findChild<QWidget *>(QStringLiteral("Tab_Kalibrierdaten")));
    QString titel, text;
    int knoepfe = -1;
    QMessageBox::Icon zeichen = QMessageBox::NoIcon;
    // Copies the message box's title, text, icon and button count, so they can be checked after it
    // closes.
    const auto ablesen = [&](QWidget *m) {
        auto *box = qobject_cast<QMessageBox *>(m);
        ASSERT_NE(box, nullptr);
        titel = box->windowTitle();
        text = box->text();
        zeichen = box->icon();
        knoepfe = box->buttons().size();
    };
    // Registered before the click because the message box blocks the click until it is answered.
    modalBeantworten([&](QWidget *m) {
        ablesen(m);
        QTest::keyClick(m, Qt::Key_Return);
    });
    QTest::mouseClick(kali, Qt::LeftButton);
    EXPECT_EQ(titel, QStringLiteral("Achtung"));
    EXPECT_EQ(text, QStringLiteral("Zuerst einen Versuch laden"));
    EXPECT_EQ(zeichen, QMessageBox::Warning);
    EXPECT_EQ(knoepfe, 1);
    // The warning alone appears; nothing is logged as info.
    EXPECT_TRUE(texte("info").isEmpty());

    // A test with calibration data: OK / "Abbrechen" first; "Abbrechen" (also the default, Enter)
    // imports nothing.
    waehlen(QStringLiteral("MIT-KALI"));
    QStringList beschriftungen;
    modalBeantworten([&](QWidget *m) {
        ablesen(m);
        for (QAbstractButton *b : qobject_cast<QMessageBox *>(m)->buttons())
            beschriftungen << b->text();
        QTest::keyClick(m, Qt::Key_Return);
    });
    window->pageControl()->setCurrentWidget(window->findChild<QWidget *>(QStringLiteral("Tab_Kalibrierdaten")));
    QTest::mouseClick(kali, Qt::LeftButton);
    // The question's text contains a carriage return between its two parts.
    EXPECT_EQ(text, QStringLiteral("Eichdaten existieren bereits,\rtrotzdem importieren?"));
    EXPECT_EQ(zeichen, QMessageBox::Warning);
    // Sorted, so the check does not depend on the order buttons() returns.
    beschriftungen.sort();
    EXPECT_EQ(beschriftungen, (QStringList { QStringLiteral("Abbrechen"), QStringLiteral("OK") }));
    // Enter hits the default "Abbrechen", so the file choice is never reached.
    EXPECT_EQ(gewaehlt, 0) << "cancelled: no file is chosen";
    // OK goes on to the file choice.
    modalBeantworten([&](QWidget *m) {
        auto *box = qobject_cast<QMessageBox *>(m);
        ASSERT_NE(box, nullptr);
        // The OK button is clicked directly, because Enter would choose "Abbrechen".
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    QTest::mouseClick(kali, Qt::LeftButton);
    EXPECT_GE(gewaehlt, 1);
    // A picture of the page for a look (VELKA_TEST_BILDER: the directory).
    if (const QString bilder = qEnvironmentVariable("VELKA_TEST_BILDER"); !bilder.isEmpty())
        window->grab().save(bilder + QStringLiteral("/admin_kalibrierdaten.png"));
}
