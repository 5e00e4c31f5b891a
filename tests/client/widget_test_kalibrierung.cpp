// Calibration run, high-voltage mode, power supplies and the imports of the pages
// "Kalibrierdaten" and "T/I-Profil", from the client window against the simulator.
#include "client_fixture.h"
#include "kalibrierpanel.h"
#include "kalibrierung.h"
#include "kaliprofilseiten.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

namespace {

// Types a value into a number field as an operator does: select, type, leave with Tab.
void eintippen(QAbstractSpinBox *f, const QString &text)
{
    // Focus first so that the Tab at the end really leaves this field; the panel reacts when a
    // field is left, and the swapping of start and end in the direction test depends on that.
    // selectAll makes the typed text replace the old value instead of being added to it.
    f->setFocus();
    f->selectAll();
    QTest::keyClicks(f, text);
    QTest::keyClick(f, Qt::Key_Tab);
}

// Answers the next modal dialog of the given kind that opens.
template <typename D> void dialogBeantworten(std::function<void(D *)> antwort)
{
    // A modal dialog runs its own event loop and blocks the click that opened it, so the answer
    // cannot come after that click. Instead a timer polls every 20 ms, and its timeouts are still
    // delivered inside the dialog's loop. The timer stops and deletes itself at the first visible
    // dialog of type D, so each call answers exactly one dialog, and it must be armed before the
    // click that opens the dialog.
    auto *t = new QTimer;
    QObject::connect(t, &QTimer::timeout, [t, antwort] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<D *>(w); d && d->isVisible()) {
                t->stop();
                t->deleteLater();
                antwort(d);
                return;
            }
    });
    t->start(20);
}

// readAllStandardError drains what it returns, so the text is added to the caller's log and
// counted there. Calls that compare counts must therefore share one log string. The result counts
// occurrences of the text in everything read so far, not lines.
int zeilenMit(QProcess &sim, QString &log, const QString &text)
{
    log += QString::fromLocal8Bit(sim.readAllStandardError());
    return log.count(text);
}

class Kalibrierung : public ClientBench
{
protected:
    // Accelerated bench, so that a calibration run fits the waits of the tests.
    Kalibrierung() { simArgumente = QStringList { QStringLiteral("--acceleration"), QStringLiteral("40") }; }
    // Uses EXPECT rather than ASSERT because a gtest ASSERT cannot return from a function that
    // returns a value; the key is returned even when a wait failed.
    qint32 testLadenUndSenden()
    {
        const qint32 key = testAnlegen();
        versuchWaehlen(QStringLiteral("LIVE-1"));
        QPushButton *senden = window->button(QStringLiteral("BtnParamsenden"));
        EXPECT_TRUE(waitFor([&] { return senden->isEnabled(); }, 5000));
        senden->click();
        EXPECT_TRUE(waitFor([&] { return window->benchAnbindung()->link()->benchKey() == key; }, 8000));
        return key;
    }
};

// Turns on the HV mode button and configures two power supplies, which is why the button reads "NT
// = 2" at the start.
class HvUndNetzteile : public ClientBench
{
protected:
    HvUndNetzteile()
    {
        iniZusatz = QStringLiteral(
            "[Programm.Optionen]\r\nUse_HVModus=1\r\n[Velka]\r\nNetzteile_Konfig_Anzahl=2\r\n");
    }
};

} // namespace

TEST_F(Kalibrierung, RunFillsChartAndFilesAndAsksBeforeOverwriting)
{
    programmStarten();
    BenchLink *link = window->benchAnbindung()->link();
    ASSERT_TRUE(waitFor([&] { return link->linkUp(); }, 5000));
    QPushButton *start = window->button(QStringLiteral("BtnKalibrierung"));
    // Calibration needs a test on the bench; it stays disabled until testLadenUndSenden has sent
    // one.
    EXPECT_FALSE(start->isEnabled()); // no test on the bench yet
    const qint32 key = testLadenUndSenden();
    ASSERT_TRUE(waitFor([&] { return start->isEnabled(); }, 3000));

    // The operator sets a short run on the panel of "Kalibrierdaten" (F3).
    QTest::keyClick(window.get(), Qt::Key_F3);
    // F3 switches to the "Kalibrierdaten" page, which has index 2.
    ASSERT_EQ(window->pageControl()->currentIndex(), 2);
    TKalibrierPanel *panel = window->benchAnbindung()->kalibrierPanel();
    // Start 60, step 20 and end 20 give the set temperatures 60, 40 and 20, so three points for
    // each device.
    eintippen(panel->findChild<QSpinBox *>(QStringLiteral("ED_EKStart")), QStringLiteral("60"));
    eintippen(panel->findChild<QSpinBox *>(QStringLiteral("ED_EKInc")), QStringLiteral("20"));
    eintippen(panel->findChild<QSpinBox *>(QStringLiteral("ED_EKEnde")), QStringLiteral("20"));
    eintippen(panel->edLoadtime(), QStringLiteral("1"));
    eintippen(panel->edTau(), QStringLiteral("2"));
    EXPECT_EQ(panel->werte().EKStart, 60);
    QTest::mouseClick(start, Qt::LeftButton);

    // The bench reports points with "H"; the chart grows with them and the file is written.
    TKaliProfilSeiten *seiten = window->benchAnbindung()->kaliProfilSeiten();
    const TVersuchskopfDaten &rec = window->paramPanel()->record();
    // Holds the first non-zero point count seen. If the chart only filled at the end, this would
    // equal the final total; being smaller shows the points arrived one at a time.
    int mitten = -1;
    ASSERT_TRUE(waitFor(
        [&] {
            if (mitten < 0 && seiten->kaliPunkte() > 0)
                mitten = seiten->kaliPunkte();
            return KalibrierungVollstaendig(rec) && link->anlage.modus() == 0;
        },
        40000))
        << seiten->kaliPunkte() << " points, mode " << link->anlage.modus();
    // A predicate that is never true turns waitFor into a plain 200 ms wait that lets pending
    // events run.
    waitFor([] { return false; }, 200);
    int punkte = 0;
    for (int nr : AktiveBauteile())
        punkte += rec.KALI_TVM[size_t(nr)].Anzahl;
    EXPECT_EQ(punkte, 3 * 6); // 60, 40, 20 °C for six devices
    EXPECT_EQ(seiten->kaliPunkte(), punkte);
    EXPECT_GT(mitten, 0);
    EXPECT_LT(mitten, punkte) << "the chart grows point by point";
    EXPECT_EQ(seiten->kaliGrid()->rowCount(), punkte);
    QStringList datei;
    ASSERT_TRUE(TextdateiLesen(KalibrierdateiPfad(rec.VERSUCHSNR, false), datei));
    EXPECT_EQ(datei.value(0), QStringLiteral("[Methode]"));
    EXPECT_TRUE(datei.contains(QStringLiteral("EKStart=60")));
    // The file holds 13 lines besides one line for each point, so 18 points give 31 lines.
    EXPECT_EQ(datei.size(), 13 + punkte);
    // The ini is freed before it is read, so the check reads the setting written by the run.
    FreeIni();
    EXPECT_EQ(ReadIniFloat(QStringLiteral("Velka_KALI"), QStringLiteral("Eichkurve_Start"), 0, 0), 60.0);

    // A second start asks first; "no" sends nothing and keeps the curves.
    QString log;
    // The first run sent exactly one K command for this key; later counts are compared with this
    // one.
    const int kVorher = zeilenMit(sim, log, QStringLiteral("in  K") + QString::number(key));
    EXPECT_EQ(kVorher, 1);
    // The next yes/no question is answered "no".
    prompt.yesNoAnswers = { false };
    ASSERT_TRUE(waitFor([&] { return start->isEnabled(); }, 3000));
    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_TRUE(prompt.texts(QStringLiteral("ask"))
                    .join(QLatin1Char('|'))
                    .contains(QStringLiteral("Eichdaten existieren bereits")));
    waitFor([] { return false; }, 300);
    // An unchanged count shows that declining sent no new K command.
    EXPECT_EQ(zeilenMit(sim, log, QStringLiteral("in  K") + QString::number(key)), kVorher);
    EXPECT_EQ(seiten->kaliPunkte(), punkte);
}

TEST_F(HvUndNetzteile, HvModeTogglesAndPowerSuppliesNeedTheAccessCode)
{
    programmStarten();
    BenchLink *link = window->benchAnbindung()->link();
    // Status 0 is awaited as well as the link, so that the bench is idle before HV mode is
    // toggled.
    ASSERT_TRUE(waitFor([&] { return link->linkUp() && link->anlage.status() == 0; }, 5000));
    QPushButton *hv = window->button(QStringLiteral("BtnHVTest"));
    // The button is only shown because the ini turned on the HV mode.
    ASSERT_TRUE(hv->isVisibleTo(window.get()));
    ASSERT_TRUE(waitFor([&] { return hv->isEnabled(); }, 3000));
    QTest::mouseClick(hv, Qt::LeftButton);
    auto *status = window->findChild<QLabel *>(QStringLiteral("LabStatus"));
    ASSERT_TRUE(waitFor([&] { return status->text() == QStringLiteral("HV Test"); }, 5000));
    EXPECT_EQ(status->palette().color(QPalette::Window), QColor(255, 255, 0));
    EXPECT_TRUE(link->hvZustand());
    EXPECT_FALSE(window->button(QStringLiteral("BtnParamsenden"))->isEnabled());
    QTest::mouseClick(hv, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return status->text() == QStringLiteral("Standby"); }, 5000));
    QString log;
    // The two toggles must have produced one line of each Q command; the second call counts over
    // the same shared log.
    EXPECT_EQ(zeilenMit(sim, log, QStringLiteral("in  Q0,1,1;")), 1);
    EXPECT_EQ(zeilenMit(sim, log, QStringLiteral("in  Q0,1,0;")), 1);

    // Power supplies: a wrong code changes nothing, the right one lets the count be set.
    QPushButton *nt = window->button(QStringLiteral("BtnNTKonfig"));
    EXPECT_EQ(nt->text(), QStringLiteral("NT = 2"));
    ASSERT_TRUE(waitFor([&] { return nt->isEnabled(); }, 3000));
    // Armed before the click, since the click blocks until the access-code dialog is closed.
    dialogBeantworten<QInputDialog>([](QInputDialog *d) {
        QTest::keyClicks(d->findChild<QLineEdit *>(), QStringLiteral("falsch"));
        QTest::keyClick(d->findChild<QLineEdit *>(), Qt::Key_Return);
    });
    QTest::mouseClick(nt, Qt::LeftButton);
    // A wrong code leaves the count as it was.
    EXPECT_EQ(nt->text(), QStringLiteral("NT = 2"));
    // The input 5 lies outside the range 1–4 that the dialog names and is expected to show "NT =
    // auto"; 3 is expected to show "NT = 3".
    for (const auto &fall : { std::make_pair("5", "NT = auto"), std::make_pair("3", "NT = 3") }) {
        const QString eingabe = QString::fromLatin1(fall.first);
        dialogBeantworten<QInputDialog>([eingabe](QInputDialog *d) {
            QTest::keyClicks(d->findChild<QLineEdit *>(), QStringLiteral("zebrafolk"));
            QTest::keyClick(d->findChild<QLineEdit *>(), Qt::Key_Return);
            // The count dialog opens only after the code has been accepted, so its answer is armed
            // from inside the first answer.
            dialogBeantworten<QInputDialog>([eingabe](QInputDialog *d2) {
                EXPECT_EQ(d2->labelText(), QStringLiteral("Anzahl Netzteile verwenden (1-4)"));
                // Selects the pre-filled value so that the typed count replaces it.
                d2->findChild<QLineEdit *>()->selectAll();
                QTest::keyClicks(d2->findChild<QLineEdit *>(), eingabe);
                QTest::keyClick(d2->findChild<QLineEdit *>(), Qt::Key_Return);
            });
        });
        QTest::mouseClick(nt, Qt::LeftButton);
        EXPECT_EQ(nt->text(), QString::fromLatin1(fall.second));
    }
    // The last case, 3, has to be stored in the ini and taken over by the link settings.
    FreeIni();
    EXPECT_EQ(ReadIniString(QStringLiteral("Velka"), QStringLiteral("Netzteile_Konfig_Anzahl"), QString()),
        QStringLiteral("3"));
    EXPECT_EQ(link->einstellungen.netzteilAnzahl, 3);
}

TEST_F(Kalibrierung, ImportsFromThePagesMakeAProfileTestSendable)
{
    programmStarten();
    BenchLink *link = window->benchAnbindung()->link();
    ASSERT_TRUE(waitFor([&] { return link->linkUp(); }, 5000));
    const qint32 key = testAnlegen();
    {
        TVersuchskopfDaten k;
        ASSERT_TRUE(dm->VersuchLaden(key, k));
        // Regulation 'F' with the profile turned on but no profile assigned, so the first send has
        // to fail.
        k.REGELUNG = QLatin1Char('F');
        k.T_PROFIL_AKTIV = true;
        ASSERT_TRUE(dm->VersuchSpeichern(k, false));
    }
    versuchWaehlen(QStringLiteral("LIVE-1"));
    QPushButton *senden = window->button(QStringLiteral("BtnParamsenden"));
    ASSERT_TRUE(waitFor([&] { return senden->isEnabled(); }, 5000));
    senden->click();
    // The failed send must name the missing temperature/current profile.
    EXPECT_TRUE(
        prompt.texts(QStringLiteral("error")).contains(QStringLiteral("Keine Temp/Strom-Profil zugeordnet")));

    // Files to import, chosen in the file dialog.
    const QString profil = tmp.path() + QStringLiteral("/profil_in.csv");
    // Three profile rows, which must become PROFIL_ANZAHL 3 and three grid rows.
    ASSERT_TRUE(TextdateiSchreiben(
        profil, { QStringLiteral("0;40;100"), QStringLiteral("10;80;150"), QStringLiteral("20;60;120") }));
    const QString eich = tmp.path() + QStringLiteral("/eich_in.csv");
    QStringList eichZeilen;
    // Two rows for each active device, written with decimal commas, so the import must yield 2 ×
    // the number of devices points.
    for (int nr : AktiveBauteile())
        eichZeilen << QStringLiteral("%1;25,0;600,0").arg(nr) << QStringLiteral("%1;125,0;420,5").arg(nr);
    ASSERT_TRUE(TextdateiSchreiben(eich, eichZeilen));
    TKaliProfilSeiten *seiten = window->benchAnbindung()->kaliProfilSeiten();
    // F4 switches to the "T/I-Profil" page, where the profile import button is.
    QTest::keyClick(window.get(), Qt::Key_F4);
    // The file is chosen without the modal file dialog, so that no timing can leave a dialog
    // open with nobody to answer it.
    seiten->dateiWaehlen = [profil](const QString &, const QString &) { return profil; };
    QTest::mouseClick(seiten->btnImportProfil(), Qt::LeftButton);
    const TVersuchskopfDaten &rec = window->paramPanel()->record();
    EXPECT_TRUE(rec.PROFIL_VORHANDEN);
    EXPECT_EQ(rec.PROFIL_ANZAHL, 3);
    EXPECT_EQ(seiten->profilGrid()->rowCount(), 3);
    EXPECT_TRUE(QFileInfo::exists(ProfildateiPfad(rec.VERSUCHSNR)));

    // Back to "Kalibrierdaten" for the calibration import; dateiWaehlen is pointed at the other
    // file before the click.
    QTest::keyClick(window.get(), Qt::Key_F3);
    seiten->dateiWaehlen = [eich](const QString &, const QString &) { return eich; };
    QTest::mouseClick(seiten->btnImportKali(), Qt::LeftButton);
    EXPECT_TRUE(KalibrierungVollstaendig(rec));
    EXPECT_EQ(seiten->kaliPunkte(), 2 * AktiveBauteile().size());
    EXPECT_TRUE(QFileInfo::exists(KalibrierdateiPfad(rec.VERSUCHSNR, false)));

    // The profile test can be sent now.
    senden->click();
    // With profile and calibration data both present, the same send must now reach the bench.
    ASSERT_TRUE(waitFor([&] { return link->benchKey() == key; }, 8000))
        << prompt.texts(QStringLiteral("error")).join(QLatin1Char('|')).toStdString();
}

namespace {
class Solltemperatur : public Kalibrierung
{
protected:
    Solltemperatur()
    {
        // Appended to the arguments of Kalibrierung, so the acceleration of 40 is kept.
        simArgumente << QStringLiteral("--confirm-settemp");
        iniZusatz = QStringLiteral("[Programm.Optionen]\r\nUse_Solltemp_anzeigen=1\r\n");
    }
};
} // namespace

TEST_F(Solltemperatur, ConfirmedSetTemperaturesLetTheCalibrationGoOn)
{
    programmStarten();
    BenchLink *link = window->benchAnbindung()->link();
    ASSERT_TRUE(waitFor([&] { return link->linkUp(); }, 5000));
    testLadenUndSenden();
    TKalibrierPanel *panel = window->benchAnbindung()->kalibrierPanel();
    QTest::keyClick(window.get(), Qt::Key_F3);
    // Start 50, step 20 and end 30 give the set temperatures 50 and 30, which is why the loop
    // below runs twice.
    eintippen(panel->findChild<QSpinBox *>(QStringLiteral("ED_EKStart")), QStringLiteral("50"));
    eintippen(panel->findChild<QSpinBox *>(QStringLiteral("ED_EKInc")), QStringLiteral("20"));
    eintippen(panel->findChild<QSpinBox *>(QStringLiteral("ED_EKEnde")), QStringLiteral("30"));
    eintippen(panel->edLoadtime(), QStringLiteral("1"));
    eintippen(panel->edTau(), QStringLiteral("2"));
    QPushButton *start = window->button(QStringLiteral("BtnKalibrierung"));
    ASSERT_TRUE(waitFor([&] { return start->isEnabled(); }, 5000));
    QTest::mouseClick(start, Qt::LeftButton);

    // Each set temperature waits for the operator: the box appears while calibrating, the set
    // temperature is shown, and ticking it lets the bench go on ("J;"), status polls included.
    auto *erreicht = window->findChild<QCheckBox *>(QStringLiteral("Ch_Solltemp_erreicht"));
    auto *anzeige = window->findChild<QLineEdit *>(QStringLiteral("Solltemp_Anzeige"));
    ASSERT_TRUE(erreicht && anzeige);
    QStringList gezeigt;
    for (int schritt = 0; schritt < 2; ++schritt) {
        // Calibration state 2 with the box visible is the moment the bench waits for confirmation.
        ASSERT_TRUE(waitFor(
            [&] { return link->kalibrierstatus() == 2 && erreicht->isVisibleTo(window.get()); }, 30000))
            << "step " << schritt << " state " << link->kalibrierstatus();
        gezeigt << anzeige->text();
        EXPECT_FALSE(erreicht->isChecked());
        // Clicks near the left edge at mid height, where the check indicator sits, so that the
        // click toggles the box.
        QTest::mouseClick(erreicht, Qt::LeftButton, {}, QPoint(5, erreicht->height() / 2));
        ASSERT_TRUE(erreicht->isChecked());
        // The step is over once the state leaves 2 or the client clears the box again.
        ASSERT_TRUE(waitFor([&] { return link->kalibrierstatus() != 2 || !erreicht->isChecked(); }, 20000));
    }
    EXPECT_EQ(gezeigt, (QStringList { QStringLiteral("50 °C"), QStringLiteral("30 °C") }));
    ASSERT_TRUE(waitFor(
        [&] { return KalibrierungVollstaendig(window->paramPanel()->record()) && link->anlage.modus() == 0; },
        30000));
    QString log;
    // At least one J command for each of the two confirmed set temperatures.
    EXPECT_GE(zeilenMit(sim, log, QStringLiteral("in  J;")), 2);
}

namespace {
class KaliRichtung : public Kalibrierung
{
protected:
    // Makes the heating checkbox for the calibration direction appear on the panel.
    KaliRichtung() { iniZusatz = QStringLiteral("[Programm.Optionen]\r\nUse_Kalitempansteigend=1\r\n"); }
};
} // namespace

// Start and end follow the direction of the run: cooling from the higher temperature down, heating
// ("Erfassung beim Aufheizen") from the lower one up. A pair typed the other way round is swapped
// when the operator leaves the field, and "K" carries the ordered pair.
TEST_F(KaliRichtung, StartAndEndFollowTheHeatingOrCoolingDirection)
{
    programmStarten();
    BenchLink *link = window->benchAnbindung()->link();
    ASSERT_TRUE(waitFor([&] { return link->linkUp(); }, 5000));
    const qint32 key = testLadenUndSenden();
    QPushButton *start = window->button(QStringLiteral("BtnKalibrierung"));
    ASSERT_TRUE(waitFor([&] { return start->isEnabled(); }, 3000));
    QTest::keyClick(window.get(), Qt::Key_F3);
    TKalibrierPanel *panel = window->benchAnbindung()->kalibrierPanel();
    auto *ekStart = panel->findChild<QSpinBox *>(QStringLiteral("ED_EKStart"));
    auto *ekEnde = panel->findChild<QSpinBox *>(QStringLiteral("ED_EKEnde"));
    auto *aufheizen = panel->findChild<QCheckBox *>(QStringLiteral("Ch_Kalitemp_ansteigend"));
    ASSERT_TRUE(ekStart && ekEnde && aufheizen);
    ASSERT_TRUE(aufheizen->isVisible());
    ASSERT_FALSE(aufheizen->isChecked()); // the stored setting: cooling

    // Cooling, typed from low to high: swapped once the operator has left both fields.
    eintippen(ekStart, QStringLiteral("20"));
    EXPECT_EQ(ekStart->value(), 20) << "the end field still holds its old value";
    eintippen(ekEnde, QStringLiteral("80"));
    // Leaving the end field with 80 while cooling puts the higher value first: 20/80 becomes
    // 80/20.
    EXPECT_EQ(ekStart->value(), 80);
    EXPECT_EQ(ekEnde->value(), 20);

    // Heating ticked: the same pair turns round.
    QTest::mouseClick(aufheizen, Qt::LeftButton, {}, QPoint(5, aufheizen->height() / 2));
    ASSERT_TRUE(aufheizen->isChecked());
    EXPECT_EQ(ekStart->value(), 20);
    EXPECT_EQ(ekEnde->value(), 80);

    // A start above the end while heating is swapped as well, and the run goes out in order.
    eintippen(ekStart, QStringLiteral("100"));
    EXPECT_EQ(ekStart->value(), 80);
    EXPECT_EQ(ekEnde->value(), 100);
    QTest::mouseClick(start, Qt::LeftButton);
    QString log;
    const QString praefix = QStringLiteral("in  K") + QString::number(key) + QLatin1Char(',');
    // Waits until exactly one K command for this key has been logged.
    ASSERT_TRUE(waitFor([&] { return zeilenMit(sim, log, praefix) == 1; }, 5000)) << log.right(500).toStdString();
    // Skips the four characters of "in  " so that the line starts at the command letter, and keeps
    // only the rest of that log line.
    const QString zeile = log.mid(log.indexOf(praefix) + 4).section(QLatin1Char('\n'), 0, 0).trimmed();
    // mid(1) drops the letter K. Fields are then split by comma: the key first, then the start and
    // end in tenths of a degree at indexes 1 and 3, and the direction at index 9.
    const QStringList k = zeile.mid(1).split(QLatin1Char(','));
    // Needs at least ten fields so that k.at(9) exists.
    ASSERT_GT(k.size(), 9) << zeile.toStdString();
    // The ordered start of 80 °C goes out in tenths of a degree: 80 × 10 gives "800", and the end
    // of 100 °C gives "1000".
    EXPECT_EQ(k.at(1), QStringLiteral("800")) << "start, °C × 10";
    EXPECT_EQ(k.at(3), QStringLiteral("1000")) << "end, °C × 10";
    EXPECT_EQ(k.at(9), QStringLiteral("1")) << "heating";
}
