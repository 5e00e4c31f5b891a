// The client whose measurement journal cannot be written, against the simulator recording a test:
// records and curves stay in the bench (nothing is acknowledged), status polls go on, the reason
// is shown in red, logged and mailed, and once the journal can be written the waiting records are
// fetched and stored by themselves.
#include "client_fixture.h"
#include "kalibrierung.h"
#include "mailsystem.h"
#include "messdatenspeicher.h"

#include <QPlainTextEdit>

namespace {

class JournalGesperrt : public ClientBench
{
protected:
    JournalGesperrt()
    {
        simArgumente = QStringList { QStringLiteral("--acceleration"), QStringLiteral("40"),
            QStringLiteral("--record-every"), QStringLiteral("1"), QStringLiteral("--curve-every"),
            QStringLiteral("2") };
        iniZusatz = QStringLiteral("[Velka]\r\nDokumentieren_S=0\r\n");
        programmZusatz = QStringLiteral("Connection_timer=20\r\n");
    }
    int zahl(const char *sql)
    {
        FbQuery q(dm->Db(), QString::fromLatin1(sql));
        int n = -1;
        if (q.exec() && q.next())
            n = q.value(0).toInt();
        q.close();
        return n;
    }
    bool an(const char *b) { return window->button(QString::fromLatin1(b))->isEnabled(); }
};

} // namespace

TEST_F(JournalGesperrt, RecordsWaitInTheBenchUntilTheJournalCanBeWrittenAndStatusPollsGoOn)
{
    // The journal's place is taken by a directory: the file cannot be opened or created.
    const QString journal = Env().dataDir + QStringLiteral("/Messjournal.txt");
    ASSERT_TRUE(QDir().mkpath(journal));
    programmStarten();
    BenchLink *link = window->benchAnbindung()->link();
    int zSaetze = 0;
    QObject::connect(link, &BenchLink::liveValuesChanged, [&](int) { ++zSaetze; });
    ASSERT_TRUE(waitFor([&] { return link->linkUp(); }, 5000));

    // Shown in red on the error label, logged and queued as a fault mail.
    auto *fehler = window->findChild<QLabel *>(QStringLiteral("LABFehler"));
    ASSERT_TRUE(waitFor([&] { return fehler->text().startsWith(QStringLiteral("Messdaten werden nicht abgeholt: ")); },
        3000))
        << fehler->text().toStdString();
    EXPECT_TRUE(fehler->text().contains(QStringLiteral("Messjournal nicht schreibbar"))) << fehler->text().toStdString();
    EXPECT_EQ(fehler->palette().color(QPalette::Window), QColor(255, 0, 0));
    EXPECT_TRUE(window->benchAnbindung()->mailsystem()->msgMemo()->toPlainText().contains(
        QStringLiteral("Messdaten werden nicht abgeholt")));

    // The operator starts a test meanwhile: the commands go out (nothing fetched is unsaved).
    const qint32 key = testAnlegen();
    {
        ASSERT_TRUE(kalibrierdatenSchreiben(QStringLiteral("LIVE-1")));
    }
    versuchWaehlen(QStringLiteral("LIVE-1"));
    ASSERT_TRUE(waitFor([&] { return an("BtnParamsenden"); }, 5000));
    window->button(QStringLiteral("BtnParamsenden"))->click();
    ASSERT_TRUE(waitFor([&] { return link->benchKey() == key && an("BtnVorlauf"); }, 8000))
        << prompt.texts(QStringLiteral("error")).join(QLatin1Char('|')).toStdString();
    window->button(QStringLiteral("BtnVorlauf"))->click();
    ASSERT_TRUE(waitFor([&] { return an("BtnAufzeichnen"); }, 8000));
    window->button(QStringLiteral("BtnAufzeichnen"))->click();
    ASSERT_TRUE(waitFor([&] { return link->anlage.modus() == 3; }, 8000));

    // Records and curves wait in the bench; the status records keep coming.
    ASSERT_TRUE(waitFor([&] { return link->datenWartet(); }, 10000));
    const int zVorher = zSaetze;
    waitFor([] { return false; }, 1500);
    EXPECT_GT(zSaetze, zVorher + 5) << "status polls go on";
    EXPECT_TRUE(link->datenWartet());
    EXPECT_EQ(window->paramPanel()->record().ANZAHLDATENSAETZE, 0);
    const QString befehle = QString::fromLocal8Bit(sim.readAllStandardError());
    EXPECT_TRUE(befehle.contains(QStringLiteral("in  Z;")));
    for (const char *abholen : { "in  D;", "in  I;", "in  N;" })
        EXPECT_FALSE(befehle.contains(QString::fromLatin1(abholen))) << abholen;
    EXPECT_EQ(zahl("select count(*) from MESSDATEN"), 0);

    // The journal can be written again: fetching resumes by itself and everything arrives.
    ASSERT_TRUE(QDir().rmdir(journal));
    ASSERT_TRUE(waitFor([&] { return window->paramPanel()->record().ANZAHLDATENSAETZE >= 20; }, 20000))
        << window->paramPanel()->record().ANZAHLDATENSAETZE;
    EXPECT_TRUE(waitFor([&] { return !fehler->text().startsWith(QStringLiteral("Messdaten werden nicht abgeholt")); }, 3000))
        << fehler->text().toStdString();
    EXPECT_TRUE(waitFor([&] { return zahl("select count(*) from AKKURVEN") > 0; }, 20000));
    ASSERT_TRUE(dm->Messdatenspeicher()->leerlaufAbwarten(30000));
    EXPECT_GE(zahl("select count(*) from MESSDATEN"), 20);
    EXPECT_TRUE(QFileInfo(journal).isFile());
    EXPECT_TRUE(window->close());
}
