// A whole test from the client window against the simulator: load, parameters with their
// documentation, pre-run, recording with accelerated cycles and cooling curves, a limit fault of
// one device, connections the bench drops now and then, stop and sign-off. The database holds
// what the bench produced, without gaps.
#include "captionpanel.h"
#include "client_fixture.h"
#include "kalibrierung.h"
#include "mailsystem.h"
#include "statusleiste.h"
#include "tfodoku.h"

#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <map>

namespace {

class EndeZuEnde : public ClientBench
{
protected:
    EndeZuEnde()
    {
        // Fast cycles, a record every cycle and a curve pair every second one, and a connection
        // the bench drops every 400th answer.
        simArgumente = QStringList { QStringLiteral("--acceleration"), QStringLiteral("40"),
            QStringLiteral("--record-every"), QStringLiteral("1"), QStringLiteral("--curve-every"),
            QStringLiteral("2"), QStringLiteral("--drop-every"), QStringLiteral("400") };
        iniZusatz = QStringLiteral("[Velka]\r\nDokumentieren_P=1\r\nDokumentieren_S=1\r\n");
        // One poll every 10 ms keeps up with the accelerated bench.
        programmZusatz = QStringLiteral("Connection_timer=10\r\n");
    }

    void dokuAntwort(std::function<void(TFoDoku *)> antwort)
    {
        auto *t = new QTimer;
        TBenchAnbindung *b = window->benchAnbindung();
        QObject::connect(t, &QTimer::timeout, [t, b, antwort] {
            if (b->dokuForm() && b->dokuForm()->isVisible()) {
                t->stop();
                t->deleteLater();
                antwort(b->dokuForm());
            }
        });
        t->start(20);
    }

    QString label(const char *n) { return window->findChild<QLabel *>(QString::fromLatin1(n))->text(); }
    bool an(const char *b) { return window->button(QString::fromLatin1(b))->isEnabled(); }
    int zahl(const QString &sql, qint32 key)
    {
        FbQuery q(dm->Db(), sql);
        int n = -1;
        if (q.exec({ key }) && q.next())
            n = q.value(0).toInt();
        q.close();
        return n;
    }
};

} // namespace

TEST_F(EndeZuEnde, WholeTestFromTheWindow)
{
    programmStarten();
    BenchLink *link = window->benchAnbindung()->link();
    ASSERT_TRUE(waitFor([&] { return link->linkUp(); }, 5000));

    // A calibrated test under supervision.
    const qint32 key = testAnlegen();
    {
        TVersuchskopfDaten k;
        ASSERT_TRUE(dm->VersuchLaden(key, k));
        k.GESAMTZYKLUSANZAHL = 100000;
        k.DATENAUFZEICHNUNG = 2;
        k.LIMITS_AKTIV = true;
        ASSERT_TRUE(dm->VersuchSpeichern(k, false));
        ASSERT_TRUE(kalibrierdatenSchreiben(k.VERSUCHSNR));
    }
    versuchWaehlen(QStringLiteral("LIVE-1"));
    ASSERT_TRUE(KalibrierungVollstaendig(window->paramPanel()->record()));
    EXPECT_EQ(label("LabStatus"), QStringLiteral("Standby"));
    EXPECT_FALSE(an("BtnVorlauf"));

    // Parameters (Alt+P), documented.
    dokuAntwort([](TFoDoku *d) {
        QTest::keyClicks(d->edDoku(), QStringLiteral("Versuchsbeginn"));
        QTest::mouseClick(d->btnOk(), Qt::LeftButton);
    });
    ASSERT_TRUE(waitFor([&] { return an("BtnParamsenden"); }, 3000));
    QTest::keyClick(window->paramPanel(), Qt::Key_P, Qt::AltModifier);
    ASSERT_TRUE(waitFor([&] { return link->benchKey() == key && an("BtnVorlauf"); }, 8000))
        << prompt.texts(QStringLiteral("error")).join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(an("BtnAufzeichnen"));
    EXPECT_TRUE(an("BtnVersuchabmelden"));

    // Pre-run (Alt+V): mode 2, test panel yellow while the plant works.
    QTest::keyClick(window->paramPanel(), Qt::Key_V, Qt::AltModifier);
    ASSERT_TRUE(waitFor([&] { return label("LabBetriebsart") == QStringLiteral("Vorlauf"); }, 8000))
        << prompt.texts(QStringLiteral("error")).join(QLatin1Char('|')).toStdString()
        << QString::fromLocal8Bit(sim.readAllStandardError()).right(3000).toStdString();
    ASSERT_TRUE(waitFor([&] { return label("LabStatus") == QStringLiteral("in Betrieb"); }, 5000));
    EXPECT_EQ(window->findChild<QLabel *>(QStringLiteral("LabStatus"))->palette().color(QPalette::Window),
        QColor(0, 255, 0));
    ASSERT_TRUE(waitFor([&] { return an("BtnAufzeichnen"); }, 3000));
    EXPECT_FALSE(an("BtnVorlauf"));
    EXPECT_TRUE(an("BtnVersuchstoppen"));
    EXPECT_EQ(window->paramPanel()->panelVersuch()->palette().color(QPalette::Window), QColor(255, 255, 0));

    // Recording (Alt+S), documentation not wanted this time.
    dokuAntwort([](TFoDoku *d) { QTest::mouseClick(d->btnKeineDoku(), Qt::LeftButton); });
    QTest::keyClick(window->paramPanel(), Qt::Key_S, Qt::AltModifier);
    ASSERT_TRUE(waitFor([&] { return label("LabBetriebsart") == QStringLiteral("Dauerversuch"); }, 8000));
    EXPECT_FALSE(window->findChild<QWidget *>(QStringLiteral("GroupBox_Regelung"))->isEnabled());

    // Cycles run and arrive; the bench drops the connection now and then on the way.
    ASSERT_TRUE(waitFor([&] { return window->paramPanel()->record().ANZAHLZYKLENBISHER >= 40; }, 60000))
        << "cycles " << window->paramPanel()->record().ANZAHLZYKLENBISHER;
    // The records arrive as fast as the bench makes them; the curves follow every second cycle.
    waitFor([&] { return zahl(QStringLiteral("select count(*) from AKKURVEN where AUFTRAGKEY = ?"), key) > 5; },
        30000);

    // Pictures of the pages for a look.
    const QString dir
        = (qEnvironmentVariableIsSet("VELKA_BINARY_DIR") ? qEnvironmentVariable("VELKA_BINARY_DIR")
                                                         : QDir::currentPath())
        + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    for (int i = 0; i < window->pageControl()->count(); ++i) {
        window->pageControl()->setCurrentIndex(i);
        waitFor([] { return false; }, 100);
        window->grab().save(dir + QStringLiteral("/client_e2e_seite%1.png").arg(i));
    }

    // Stop (Alt+A); the client fetches what the bench still holds.
    ASSERT_TRUE(waitFor([&] { return an("BtnVersuchstoppen"); }, 5000));
    QTest::keyClick(window->paramPanel(), Qt::Key_A, Qt::AltModifier);
    ASSERT_TRUE(waitFor([&] { return link->anlage.modus() == 0 && an("BtnVorlauf"); }, 8000));
    ASSERT_TRUE(waitFor(
        [&] { return !link->datenWartet() && !link->messkurveWartet() && !link->extrapolKurveWartet(); },
        15000))
        << link->journalFehler().toStdString() << " D" << link->datenWartet() << " I" << link->messkurveWartet()
        << " N" << link->extrapolKurveWartet() << " " << link->letzterBefehl().toStdString();
    waitFor([] { return false; }, 500);
    // The dropped connections were offline moments with their status mail queued.
    EXPECT_TRUE(window->benchAnbindung()->mailsystem()->msgMemo()->toPlainText().contains(
        QStringLiteral("Anlagenstatus: Störung")))
        << window->benchAnbindung()->mailsystem()->msgMemo()->toPlainText().toStdString();

    // The database: every cycle record of every device, no gaps across the dropped connections.
    const int zyklen = zahl(
        QStringLiteral("select max(ZYKLUSNR) from MESSDATEN where AUFTRAGKEY = ? and EREIGNIS = 4"), key);
    EXPECT_GE(zyklen, 40);
    std::map<int, std::pair<int, int>> jeGeraet; // device -> rows, distinct cycles
    {
        FbQuery q(dm->Db(),
            QStringLiteral(
                "select BAUTEILNR, count(*), count(distinct ZYKLUSNR), min(ZYKLUSNR), max(ZYKLUSNR) "
                "from MESSDATEN where AUFTRAGKEY = ? and EREIGNIS = 4 group by BAUTEILNR"));
        ASSERT_TRUE(q.exec({ key }));
        while (q.next()) {
            const int nr = q.value(0).toInt();
            EXPECT_EQ(q.value(2).toInt(), q.value(4).toInt() - q.value(3).toInt() + 1)
                << "gap at device " << nr;
            jeGeraet[nr] = { q.value(1).toInt(), q.value(2).toInt() };
        }
        q.close();
    }
    EXPECT_EQ(int(jeGeraet.size()), AktiveBauteile().size());
    EXPECT_EQ(zahl(QStringLiteral("select count(*) from MESSDATEN where AUFTRAGKEY = ? and EREIGNIS = 0 "
                                  "and EREIGNISTEXT = 'Versuchsbeginn'"),
                  key),
        1);
    // Cooling curves with the sample-time count of values.
    EXPECT_GT(zahl(QStringLiteral("select count(*) from AKKURVEN where AUFTRAGKEY = ?"), key), 5);
    EXPECT_EQ(
        zahl(QStringLiteral("select min(ANZAHLWERTE) from AKKURVEN where AUFTRAGKEY = ? and WURZEL_T = 0"),
            key),
        250);
    EXPECT_EQ(
        zahl(QStringLiteral("select ANZAHLZYKLENBISHER from AUFTRAEGE where AUFTRAGKEY = ?"), key), zyklen);
    EXPECT_GE(zahl(QStringLiteral("select ANZAHLDATENSAETZE from AUFTRAEGE where AUFTRAGKEY = ?"), key),
        zahl(QStringLiteral("select count(*) from MESSDATEN where AUFTRAGKEY = ? and EREIGNIS = 4"), key));
    std::printf("cycles %d, devices %zu, curves %d\n", zyklen, jeGeraet.size(),
        zahl(QStringLiteral("select count(*) from AKKURVEN where AUFTRAGKEY = ?"), key));

    // A tight forward-voltage limit: the next pre-run switches devices off; the error label turns
    // red and names the device.
    TVersuchskopfDaten &rec = window->paramPanel()->record();
    rec.LIMIT_VF_ANF_AKTIV = true;
    rec.VF_ANF_ABS_PROZ = 0;
    rec.VF_ANF_OT = 50; // mV
    window->paramPanel()->RecToAnz();
    dokuAntwort([](TFoDoku *d) { QTest::mouseClick(d->btnKeineDoku(), Qt::LeftButton); });
    QTest::keyClick(window->paramPanel(), Qt::Key_P, Qt::AltModifier);
    ASSERT_TRUE(waitFor([&] { return an("BtnVorlauf"); }, 8000));
    QTest::keyClick(window->paramPanel(), Qt::Key_V, Qt::AltModifier);
    ASSERT_TRUE(waitFor([&] { return an("BtnAufzeichnen"); }, 8000));
    dokuAntwort([](TFoDoku *d) { QTest::mouseClick(d->btnKeineDoku(), Qt::LeftButton); });
    QTest::keyClick(window->paramPanel(), Qt::Key_S, Qt::AltModifier);
    auto *fehler = window->findChild<QLabel *>(QStringLiteral("LABFehler"));
    ASSERT_TRUE(waitFor([&] { return fehler->text().startsWith(QStringLiteral("VF overflow ")); }, 20000))
        << fehler->text().toStdString() << " code " << link->anlage.benchCode();
    const int geraet = fehler->text().section(QLatin1Char(' '), -1).toInt();
    EXPECT_TRUE(AktiveBauteile().contains(geraet)) << fehler->text().toStdString();
    EXPECT_EQ(fehler->palette().color(QPalette::Window), QColor(255, 0, 0));
    window->grab().save(dir + QStringLiteral("/client_e2e_fehler.png"));

    // Sign off (Alt+B).
    ASSERT_TRUE(waitFor([&] { return an("BtnVersuchabmelden"); }, 8000));
    QTest::keyClick(window->paramPanel(), Qt::Key_B, Qt::AltModifier);
    ASSERT_TRUE(waitFor([&] { return link->benchKey() == 0; }, 8000));
}

namespace {
class OhneUeberwachung : public ClientBench
{
protected:
    OhneUeberwachung()
    {
        simArgumente = QStringList { QStringLiteral("--acceleration"), QStringLiteral("20") };
        iniZusatz = QStringLiteral("[Velka]\r\nDokumentieren_S=0\r\n"
                                   "[Programm.Optionen]\r\nUse_Dialog_beim_StartohneLimits=1\r\n");
    }
};
} // namespace

TEST_F(OhneUeberwachung, RecordingWithoutSupervisionIsConfirmedAndTheLabelBlinks)
{
    programmStarten();
    BenchLink *link = window->benchAnbindung()->link();
    ASSERT_TRUE(waitFor([&] { return link->linkUp(); }, 5000));
    EXPECT_TRUE(window->timer(QStringLiteral("Blinktimer"))->isActive());
    const qint32 key = testAnlegen();
    {
        ASSERT_TRUE(kalibrierdatenSchreiben(QStringLiteral("LIVE-1")));
    }
    versuchWaehlen(QStringLiteral("LIVE-1"));
    ASSERT_TRUE(waitFor([&] { return window->button(QStringLiteral("BtnParamsenden"))->isEnabled(); }, 5000));
    window->button(QStringLiteral("BtnParamsenden"))->click();
    ASSERT_TRUE(waitFor(
        [&] { return link->benchKey() == key && window->button(QStringLiteral("BtnVorlauf"))->isEnabled(); },
        8000));
    window->button(QStringLiteral("BtnVorlauf"))->click();
    QPushButton *s = window->button(QStringLiteral("BtnAufzeichnen"));
    ASSERT_TRUE(waitFor([&] { return s->isEnabled(); }, 8000));
    // Pre-run without supervision: the label says so, without blinking.
    auto *fehler = window->findChild<QLabel *>(QStringLiteral("LABFehler"));
    EXPECT_EQ(fehler->text(), QStringLiteral("Versuchsüberwachung inaktiv!"));
    EXPECT_FALSE(link->anlage.fehlerlabel().blinken);

    // "Nein" in the red confirmation window sends nothing; "Ja" starts the recording.
    QString gesehen;
    for (const char *knopf : { "BtnNein", "BtnJa" }) {
        auto *t = new QTimer;
        QObject::connect(t, &QTimer::timeout, [t, knopf, &gesehen] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->objectName() == QStringLiteral("FoStartOhneLimits") && w->isVisible()) {
                    t->stop();
                    t->deleteLater();
                    for (QLabel *l : w->findChildren<QLabel *>())
                        gesehen += l->text() + QLatin1Char('|');
                    QTest::mouseClick(
                        w->findChild<QPushButton *>(QString::fromLatin1(knopf)), Qt::LeftButton);
                    return;
                }
        });
        t->start(20);
        s->click();
        if (QByteArray(knopf) == "BtnNein") {
            waitFor([] { return false; }, 500);
            EXPECT_EQ(link->anlage.modus(), 2);
        }
    }
    EXPECT_TRUE(gesehen.contains(QStringLiteral("Versuch     LIVE-1|Achtung!|Versuchsüberwachung inaktiv!|")))
        << gesehen.toStdString();
    ASSERT_TRUE(waitFor([&] { return link->anlage.modus() == 3; }, 8000));

    // Endurance test without supervision: the label blinks white on red / red on the face colour.
    ASSERT_TRUE(waitFor([&] { return link->anlage.fehlerlabel().blinken; }, 3000));
    QSet<QRgb> schriften;
    waitFor(
        [&] {
            schriften.insert(fehler->palette().color(QPalette::WindowText).rgb());
            return schriften.size() >= 2;
        },
        3000);
    EXPECT_TRUE(schriften.contains(QColor(255, 255, 255).rgb()));
    EXPECT_TRUE(schriften.contains(QColor(255, 0, 0).rgb()));
    EXPECT_EQ(fehler->text(), QStringLiteral("Versuchsüberwachung inaktiv!"));
}
