// End of life in the client window: a loaded test's stored rows are read, rows stored through the
// measurement storage update each device's mark on "Prüfstandwerte", and a device that starts to
// wear is logged and mailed to a real SMTP server (aiosmtpd on loopback), under its own switch; the
// operator chooses which quantities decide the marks.
#include "benchanbindung.h"
#include "client_fixture.h"
#include "groupanzeige.h"
#include "lebensendeueberwachung.h"
#include "mailsystem.h"
#include "lebensdauerdaten.h"
#include "korvlib_logging.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <cmath>
#include <map>

namespace {

class Lebensende : public ClientBench
{
protected:
    void SetUp() override
    {
        smtp.setProgram(QStringLiteral("/usr/bin/python3"));
        smtp.setArguments(QStringList { QStringLiteral(VELKA_SMTP_SERVER_PY) });
        smtp.start();
        ASSERT_TRUE(smtp.waitForStarted(5000));
        ASSERT_TRUE(waitFor([&] { return smtp.canReadLine(); }, 10000));
        const QString z = QString::fromLatin1(smtp.readLine()).trimmed();
        ASSERT_TRUE(z.startsWith(QStringLiteral("PORT "))) << z.toStdString();
        iniZusatz
            = QStringLiteral("[SMTP_System]\r\nHostName=127.0.0.1\r\nPort=%1\r\nFrom=bench@velka.test\r\n"
                             "To=a@velka.test\r\nTimeout_s=2\r\n"
                             "[Errors_and_Events]\r\nMail_on_Statuschange=0\r\nMail_on_BAchange=0\r\n")
                  .arg(z.mid(5).toInt());
        ClientBench::SetUp();
    }
    void TearDown() override
    {
        ClientBench::TearDown();
        if (smtp.state() != QProcess::NotRunning) {
            smtp.kill();
            smtp.waitForFinished(3000);
        }
    }
    QList<QJsonObject> mails()
    {
        while (smtp.canReadLine()) {
            const QJsonObject o = QJsonDocument::fromJson(smtp.readLine()).object();
            if (o.value(QStringLiteral("art")).toString() == QStringLiteral("mail"))
                gesehen << o;
        }
        return gesehen;
    }
    // Forward voltage of device 1: flat at 1000 mV, from cycle 30 000 a quadratic rise that reaches
    // +5 % at 75 000; the other devices stay flat.
    static double vf(int bauteil, int zyklus)
    {
        const double d = zyklus > 30000 && bauteil == 1 ? (zyklus - 30000) / 45000.0 : 0.0;
        return 1000.0 * (1.0 + 5.0 * d * d / 100.0);
    }
    TMessdatensatz zeile(qint32 key, int bauteil, int zyklus)
    {
        TMessdatensatz md;
        md.AUFTRAGKEY = key;
        md.ZEITPUNKT = QDateTime(QDate(2026, 3, 1), QTime(8, 0)).addSecs(zyklus);
        md.ZYKLUSNR = zyklus;
        md.BAUTEILNR = bauteil;
        md.STRANG = bauteil > 10 ? 2 : 1;
        md.EREIGNIS = 4;
        md.EREIGNISTEXT = QStringLiteral("DZyklus");
        md.VF_ENDE = vf(bauteil, zyklus);
        md.RTH_A = 0.25;
        return md;
    }
    QLabel *marke(int bauteil)
    {
        return window->pruefstandwerte()->anzeige(bauteil)->findChild<QLabel *>(
            QStringLiteral("Lab_Lebensende"));
    }

    QProcess smtp;
    QList<QJsonObject> gesehen;
};

} // namespace

TEST_F(Lebensende, StoredRowsUpdateTheDeviceMarksAndWearIsMailedOnce)
{
    programmStarten();
    const qint32 key = testAnlegen();
    // The stored history up to cycle 40 000, a row every 100 cycles: device 1 has begun to rise, but
    // by less than the alarm threshold.
    {
        ASSERT_TRUE(dm->Db().startTransaction());
        FbQuery ins(dm->Db(),
            QStringLiteral("insert into MESSDATEN (AUFTRAGKEY, ZEITPUNKT, ZYKLUSNR, STRANG, "
                           "BAUTEILNR, EREIGNIS, VF_ENDE, RTH_A) values (?, ?, ?, ?, ?, 4, ?, 0.25)"));
        for (int z = 100; z <= 40000; z += 100)
            for (int b : { 1, 2, 11 })
                ASSERT_TRUE(ins.exec({ key, QDateTime(QDate(2026, 3, 1), QTime(8, 0)).addSecs(z), z,
                    b > 10 ? 2 : 1, b, vf(b, z) }))
                    << ins.lastError().toStdString();
        ASSERT_TRUE(dm->Db().commit());
    }
    // The operator picks the test.
    versuchWaehlen(QStringLiteral("LIVE-1"));
    ASSERT_EQ(window->paramPanel()->record().AUFTRAGKEY, key);
    TLebensendeUeberwachung *ue = window->benchAnbindung()->lebensende();
    ASSERT_NE(ue, nullptr);
    ASSERT_TRUE(waitFor([&] { return ue->historieGelesen(); }, 10000));
    ASSERT_NE(marke(1), nullptr);
    EXPECT_TRUE(marke(1)->isVisibleTo(window->pruefstandwerte()->anzeige(1)));
    EXPECT_EQ(ue->zustand(1), auswertung::LebensendeZustand::Gesund);
    EXPECT_EQ(marke(1)->toolTip(), QStringLiteral("Lebensdauer: gesund"));

    // Rows stored as the bench sends them: device 1 alarms on its way to the limit.
    window->timer(QStringLiteral("MailTimer"))->setInterval(300);
    for (int z = 40100; z <= 66000; z += 100)
        for (int b : { 1, 2, 11 })
            dm->MessdatensatzSpeichern(zeile(key, b, z));
    ASSERT_TRUE(waitFor([&] { return ue->zustand(1) == auswertung::LebensendeZustand::Verschleiss; }, 20000));
    EXPECT_EQ(ue->zustand(2), auswertung::LebensendeZustand::Gesund);
    EXPECT_EQ(ue->zustand(11), auswertung::LebensendeZustand::Gesund);
    // The mark: orange, the forecast cycle near 75 000, the full text as tooltip.
    ASSERT_TRUE(waitFor([&] { return marke(1)->text().startsWith(QStringLiteral("→ ")); }, 5000));
    EXPECT_NEAR(marke(1)->text().mid(2).toDouble(), 75000, 3000) << marke(1)->text().toStdString();
    EXPECT_EQ(marke(1)->palette().color(QPalette::Window), QColor(255, 190, 70));
    EXPECT_TRUE(marke(1)->toolTip().startsWith(QStringLiteral("Lebensdauer: Vf Ende: Verschleiß ab Zyklus ")))
        << marke(1)->toolTip().toStdString();

    ASSERT_TRUE(waitFor([&] { return mails().size() == 1; }, 10000));
    const QJsonObject m = mails().first();
    EXPECT_EQ(m.value(QStringLiteral("subject")).toString(), QStringLiteral("Lebensdauer an Velka"));
    EXPECT_TRUE(m.value(QStringLiteral("body"))
                    .toString()
                    .contains(QStringLiteral("Versuch LIVE-1, Bauteil 01, Vf Ende: Verschlei")))
        << m.value(QStringLiteral("body")).toString().toStdString();

    // The switch on the mail page, clicked off: written to the settings, further changes not mailed.
    QCheckBox *schalter = window->findChild<QCheckBox *>(QStringLiteral("Ch_MailLebensende"));
    ASSERT_NE(schalter, nullptr);
    EXPECT_TRUE(schalter->isChecked());
    QTest::mouseClick(schalter, Qt::LeftButton, {}, QPoint(8, schalter->height() / 2));
    EXPECT_FALSE(schalter->isChecked());
    FreeIni();
    EXPECT_FALSE(
        ReadIniBool(QStringLiteral("Errors_and_Events"), QStringLiteral("Mail_on_Lebensende"), true));
    for (int z = 66200; z <= 80000; z += 200)
        dm->MessdatensatzSpeichern(zeile(key, 1, z));
    ASSERT_TRUE(waitFor([&] { return ue->zustand(1) == auswertung::LebensendeZustand::Ende; }, 20000));
    EXPECT_TRUE(marke(1)->text().startsWith(QStringLiteral("Ende"))) << marke(1)->text().toStdString();
    window->pageControl()->setCurrentIndex(1); // "Prüfstandwerte": the mark is on the screen
    EXPECT_TRUE(marke(1)->isVisible());
    waitFor([] { return false; }, 1000);
    EXPECT_EQ(mails().size(), 1);
}

// The operator chooses the watched quantities through the popup menu: with "Vf Ende" unticked the
// wearing device's mark goes back to "gesund" at once (its Rth stays flat) and the choice is stored;
// "Vorgabe" returns to the default rule, and the forward voltage's state shows again.
TEST_F(Lebensende, UntickedQuantityNoLongerDrivesTheMark)
{
    programmStarten();
    const qint32 key = testAnlegen();
    {
        ASSERT_TRUE(dm->Db().startTransaction());
        FbQuery ins(dm->Db(),
            QStringLiteral("insert into MESSDATEN (AUFTRAGKEY, ZEITPUNKT, ZYKLUSNR, STRANG, "
                           "BAUTEILNR, EREIGNIS, VF_ENDE, RTH_A) values (?, ?, ?, ?, ?, 4, ?, 0.25)"));
        for (int z = 100; z <= 66000; z += 100)
            for (int b : { 1, 2 })
                ASSERT_TRUE(ins.exec({ key, QDateTime(QDate(2026, 3, 1), QTime(8, 0)).addSecs(z), z, 1, b,
                    vf(b, z) }))
                    << ins.lastError().toStdString();
        ASSERT_TRUE(dm->Db().commit());
    }
    versuchWaehlen(QStringLiteral("LIVE-1"));
    TLebensendeUeberwachung *ue = window->benchAnbindung()->lebensende();
    ASSERT_NE(ue, nullptr);
    ASSERT_TRUE(waitFor([&] { return ue->historieGelesen(); }, 10000));
    ASSERT_EQ(ue->zustand(1), auswertung::LebensendeZustand::Verschleiss);
    EXPECT_EQ(marke(1)->palette().color(QPalette::Window), QColor(255, 190, 70));

    auto dialogOeffnen = [&]() -> QDialog * {
        QAction *item = window->mainPopup()->findChild<QAction *>(QStringLiteral("Menu_Lebensdauergroessen"));
        if (!item)
            return nullptr;
        item->trigger();
        auto *d = window->findChild<QDialog *>(QStringLiteral("Dlg_Lebensdauergroessen"));
        return d && waitFor([&] { return d->isVisible(); }, 5000) ? d : nullptr;
    };
    auto knopf = [](QDialog *d, const QString &text) -> QPushButton * {
        for (QPushButton *b : d->findChildren<QPushButton *>())
            if (b->text() == text)
                return b;
        return nullptr;
    };
    QDialog *d = dialogOeffnen();
    ASSERT_NE(d, nullptr);
    QCheckBox *vfEnde = d->findChild<QCheckBox *>(QStringLiteral("Ch_Lebensende_VfEnde"));
    QCheckBox *rthA = d->findChild<QCheckBox *>(QStringLiteral("Ch_Lebensende_RthA"));
    QCheckBox *vfAnf = d->findChild<QCheckBox *>(QStringLiteral("Ch_Lebensende_VfAnf"));
    ASSERT_TRUE(vfEnde && rthA && vfAnf);
    EXPECT_TRUE(vfEnde->isChecked()); // the default: Vf Ende and Rth A, the test sets no percentage limit
    EXPECT_TRUE(rthA->isChecked());
    EXPECT_FALSE(vfAnf->isChecked());
    EXPECT_EQ(vfEnde->text(), QStringLiteral("Vf Ende (Grenze +5 %)"));
    QTest::mouseClick(vfEnde, Qt::LeftButton, {}, QPoint(8, vfEnde->height() / 2));
    EXPECT_FALSE(vfEnde->isChecked());
    QTest::mouseClick(knopf(d, QStringLiteral("OK")), Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return !window->findChild<QDialog *>(QStringLiteral("Dlg_Lebensdauergroessen")); }, 5000));

    EXPECT_EQ(ue->zustand(1), auswertung::LebensendeZustand::Gesund);
    EXPECT_EQ(marke(1)->palette().color(QPalette::Window), QColor(150, 220, 150));
    EXPECT_EQ(marke(1)->toolTip(), QStringLiteral("Lebensdauer: gesund"));
    EXPECT_EQ(ReadIniString(QStringLiteral("Lebensdauer"), QStringLiteral("Groessen"), QString()),
        QStringLiteral("RthA"));
    // Rows stored afterwards keep it so: Vf Ende is still followed, but no longer decides.
    for (int z = 66100; z <= 70000; z += 100)
        dm->MessdatensatzSpeichern(zeile(key, 1, z));
    waitFor([] { return false; }, 500);
    EXPECT_EQ(ue->zustand(1), auswertung::LebensendeZustand::Gesund);

    d = dialogOeffnen();
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->findChild<QCheckBox *>(QStringLiteral("Ch_Lebensende_VfEnde"))->isChecked());
    QTest::mouseClick(knopf(d, QStringLiteral("Vorgabe")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return ue->zustand(1) != auswertung::LebensendeZustand::Gesund; }, 5000));
    EXPECT_NE(marke(1)->palette().color(QPalette::Window), QColor(150, 220, 150));
    EXPECT_TRUE(marke(1)->toolTip().startsWith(QStringLiteral("Lebensdauer: Vf Ende: ")))
        << marke(1)->toolTip().toStdString();
    EXPECT_EQ(ReadIniString(QStringLiteral("Lebensdauer"), QStringLiteral("Groessen"), QString()), QString());
}

// An accelerated test, as the simulator runs one with a short life: device 1 wears out from cycle
// 1 500 and crosses +5 % at 4 400, device 2 from 1 000 and crosses at 3 600, device 11 stays healthy;
// a row every 5 cycles with 0.2 % scatter. The first 2 000 cycles are stored before the test is
// picked, the rest arrives as the bench sends it. Both devices are flagged before their crossing
// (not blind in the first 5 000 cycles) and ended; the mark, the log line and the lifetime
// statistics read the same end cycle, within 2 % of the crossing, with the look before it.
TEST_F(Lebensende, AcceleratedWearOutEndsWithTheSameCycleInMarkLogAndStatistics)
{
    programmStarten();
    const qint32 key = testAnlegen();
    auto wert = [](int b, int z) {
        const double t0 = b == 1 ? 1500 : 1000, tc = b == 1 ? 4400 : 3600;
        const double rise = b == 11 || z <= t0 ? 0.0 : 5.0 * std::pow((z - t0) / (tc - t0), b == 1 ? 2.0 : 3.0);
        // a fixed scatter pattern of about 0.2 %
        const double streu = 0.2 * std::sin(z * 12.9898 + b * 78.233) * 1.41;
        return 1000.0 * (1.0 + (rise + streu) / 100.0);
    };
    const int geraete[] = { 1, 2, 11 };
    {
        ASSERT_TRUE(dm->Db().startTransaction());
        FbQuery ins(dm->Db(),
            QStringLiteral("insert into MESSDATEN (AUFTRAGKEY, ZEITPUNKT, ZYKLUSNR, STRANG, "
                           "BAUTEILNR, EREIGNIS, VF_ENDE, RTH_A) values (?, ?, ?, ?, ?, 4, ?, 0.25)"));
        for (int z = 5; z <= 2000; z += 5)
            for (int b : geraete)
                ASSERT_TRUE(ins.exec({ key, QDateTime(QDate(2026, 3, 1), QTime(8, 0)).addSecs(z), z,
                    b > 10 ? 2 : 1, b, wert(b, z) }))
                    << ins.lastError().toStdString();
        ASSERT_TRUE(dm->Db().commit());
    }
    versuchWaehlen(QStringLiteral("LIVE-1"));
    TLebensendeUeberwachung *ue = window->benchAnbindung()->lebensende();
    ASSERT_NE(ue, nullptr);
    ASSERT_TRUE(waitFor([&] { return ue->historieGelesen(); }, 10000));
    EXPECT_EQ(ue->zustand(1), auswertung::LebensendeZustand::Gesund) << ue->text(1).toStdString();

    std::map<int, int> alarm; // first cycle each device showed "Verschleiß"
    for (int z = 2005; z <= 5000; z += 5) {
        for (int b : geraete) {
            TMessdatensatz md = zeile(key, b, z);
            md.VF_ENDE = wert(b, z);
            dm->MessdatensatzSpeichern(md);
        }
        if (z % 50 == 0) {
            // The stored rows reach the watch through the storage thread: judge the state the
            // watch had once it had seen cycle z, not wherever it lagged behind on a busy machine.
            ASSERT_TRUE(waitFor([&] {
                return ue->gesehenBis(1) >= z && ue->gesehenBis(2) >= z && ue->gesehenBis(11) >= z;
            }, 20000)) << z;
            for (int b : { 1, 2 })
                if (!alarm.count(b) && ue->zustand(b) == auswertung::LebensendeZustand::Verschleiss)
                    alarm[b] = z;
        }
    }
    ASSERT_TRUE(waitFor([&] {
        return ue->zustand(1) == auswertung::LebensendeZustand::Ende
            && ue->zustand(2) == auswertung::LebensendeZustand::Ende;
    }, 20000));
    EXPECT_EQ(ue->zustand(11), auswertung::LebensendeZustand::Gesund);
    ASSERT_TRUE(alarm.count(1) && alarm.count(2));
    EXPECT_LT(alarm[1], 0.9 * 4400 + 50);
    EXPECT_LT(alarm[2], 0.9 * 3600 + 50);

    const LebensdauerDaten stat = LebensdauerdatenLaden(dm->Db(), { key });
    ASSERT_TRUE(stat.fehler.isEmpty()) << stat.fehler.toStdString();
    FlushLog();
    const QString log = [&] {
        QFile f(CurrentLogFilePath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }();
    EXPECT_FALSE(log.isEmpty()) << CurrentLogFilePath().toStdString();
    for (const auto &[b, kreuzung] : { std::pair<int, double> { 1, 4400 }, { 2, 3600 } }) {
        const QString text = marke(b)->text();
        ASSERT_TRUE(text.startsWith(QStringLiteral("Ende\n"))) << text.toStdString();
        const qint64 ende = text.mid(5).toLongLong();
        EXPECT_NEAR(double(ende), kreuzung, 0.02 * kreuzung) << b;
        EXPECT_EQ(marke(b)->palette().color(QPalette::Window), QColor(235, 90, 90));
        const QString erwartet = QStringLiteral("Vf Ende: Lebensende bei Zyklus %1 (zuvor unter der Grenze bei %2)")
                                     .arg(ende)
                                     .arg(ende - 5);
        EXPECT_TRUE(marke(b)->toolTip().contains(erwartet)) << marke(b)->toolTip().toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("Bauteil %1, ").arg(b, 2, 10, QLatin1Char('0')) + erwartet))
                << b;
        bool gefunden = false;
        for (const LebensdauerGeraet &g : stat.geraete)
            if (g.bauteilnr == b) {
                gefunden = true;
                EXPECT_TRUE(g.entscheidung.ausfall);
                EXPECT_EQ(g.entscheidung.quelle, auswertung::Ausfallquelle::Lebensende);
                EXPECT_EQ(qRound64(g.entscheidung.zyklen), ende) << b;
                EXPECT_EQ(qRound64(g.entscheidung.von), ende - 5) << b;
            }
        EXPECT_TRUE(gefunden) << b;
    }
    {
        window->pageControl()->setCurrentIndex(1); // "Prüfstandwerte": the marks on the screen
        QCoreApplication::processEvents();
        const QString dir = (qEnvironmentVariableIsSet("VELKA_BINARY_DIR") ? qEnvironmentVariable("VELKA_BINARY_DIR")
                                                                           : QDir::currentPath())
            + QStringLiteral("/screenshots");
        QDir().mkpath(dir);
        EXPECT_TRUE(window->grab().save(dir + QStringLiteral("/client_lebensende_beschleunigt.png")));
    }
    for (const LebensdauerGeraet &g : stat.geraete) {
        if (g.bauteilnr == 11) {
            EXPECT_FALSE(g.entscheidung.ausfall);
        }
    }
}

// Nothing to judge is grey, never green: a test picked before its rows arrive shows "zu wenig Daten"
// with the number of values still needed; with no quantity chosen every mark stays grey, ended
// devices included.
TEST_F(Lebensende, NothingToJudgeAndNoQuantityChosenAreGrey)
{
    programmStarten();
    const qint32 key = testAnlegen();
    versuchWaehlen(QStringLiteral("LIVE-1"));
    TLebensendeUeberwachung *ue = window->benchAnbindung()->lebensende();
    ASSERT_NE(ue, nullptr);
    ASSERT_TRUE(waitFor([&] { return ue->historieGelesen(); }, 10000));
    for (int z = 100; z <= 500; z += 100)
        dm->MessdatensatzSpeichern(zeile(key, 1, z));
    waitFor([] { return false; }, 500);
    EXPECT_EQ(ue->zustand(1), auswertung::LebensendeZustand::ZuWenigDaten);
    EXPECT_TRUE(marke(1)->toolTip().startsWith(QStringLiteral("Lebensdauer: zu wenig Daten (noch ")))
        << marke(1)->toolTip().toStdString();
    EXPECT_EQ(marke(1)->palette().color(QPalette::Window), QColor(200, 200, 200));

    // Rows past the limit end device 1; with no quantity chosen its mark is grey all the same.
    for (int z = 600; z <= 20000; z += 100) {
        TMessdatensatz md = zeile(key, 1, z);
        md.VF_ENDE = z > 15000 ? 1080.0 : 1000.0;
        dm->MessdatensatzSpeichern(md);
    }
    ASSERT_TRUE(waitFor([&] { return ue->zustand(1) == auswertung::LebensendeZustand::Ende; }, 20000));
    ue->GroessenSetzen(QVector<bool>(8, false));
    EXPECT_EQ(marke(1)->palette().color(QPalette::Window), QColor(200, 200, 200));
    EXPECT_EQ(marke(1)->toolTip(), QStringLiteral("Lebensdauer: keine Größe gewählt"));
}
