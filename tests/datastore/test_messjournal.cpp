// The measurement journal: entries that check themselves, a torn tail cut off into the .defekt file,
// the committed mark bound to its journal, replay without storing a row twice, a journal that
// cannot be written, one journal per running client.
#include "fixtures_datastore.h"

#include "korvlib_logging.h"
#include "messdatenspeicher.h"
#include "messjournal.h"
#include "processenv.h"
#include "speicherspool.h"
#include "testwarten.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <sys/resource.h>

namespace {

class JournalTest : public DatastoreFixture
{
protected:
    void SetUp() override
    {
        DatastoreFixture::SetUp();
        modul().reset(); // creates the database
        journal = TMessdatenSpeicher::JournalPfad(Env().dataDir, QString());
    }
    // An event row of cycle i.
    static TSpoolZeile zeile(int i)
    {
        return { QStringLiteral("EV"),
            { 7, i, QDateTime(QDate(2025, 3, 1), QTime(12, 0)).addSecs(i), 4, QStringLiteral("DZyklus"), 1, 1,
                250.0, 12.5 } };
    }
    // A journal with rows 1..n as a killed client leaves it (nothing committed).
    void journalSchreiben(int von, int bis)
    {
        TMessJournal j(journal);
        ASSERT_TRUE(j.oeffnen());
        for (int i = von; i <= bis; ++i)
            j.anhaengen(zeile(i));
        ASSERT_TRUE(j.sichern());
        j.schliessen();
    }
    // Starts the client's storage on the journal and waits until it has stored what it found.
    std::unique_ptr<TDMVelka> speicherStarten()
    {
        auto m = modul();
        m->WiederverbindenAbstandMs = 0;
        m->Messdatenspeicher();
        EXPECT_TRUE(waitFor([&] { return m->JournalOffen() == 0; }, 30000));
        EXPECT_TRUE(m->Messdatenspeicher()->leerlaufAbwarten(30000));
        return m;
    }
    int anzahl() { return wert(QStringLiteral("select count(*) from MESSDATEN")).toInt(); }
    QString journal;
};

} // namespace

TEST(JournalEintrag, LengthAndChecksumAroundTheRowText)
{
    const TSpoolZeile z { QStringLiteral("MD"), { 1, 2.5, QStringLiteral("a;b") } };
    const QByteArray e = TMessJournal::eintragText(z);
    const QByteArray text = TSpeicherSpool::zeileText(z).toUtf8();
    EXPECT_TRUE(e.startsWith(QByteArray::number(text.size()) + ';'));
    EXPECT_TRUE(e.endsWith(';' + text + '\n'));
    EXPECT_EQ(e.count(';'), 2 + text.count(';'));
}

// A power cut in the middle of an entry leaves a partial line; a flipped byte leaves a line whose
// checksum does not match. Both tails are cut off at the start, kept in the .defekt file with a
// message, never replayed, and the next row is not glued onto them.
TEST_F(JournalTest, ATornOrCorruptTailIsCutOffKeptAsideAndNeverReplayed)
{
    struct Fall {
        const char *name;
        std::function<QByteArray(const QByteArray &)> schaden; // the last entry → what stays of it
    };
    const Fall faelle[] = {
        { "cut", [](const QByteArray &e) { return e.left(e.size() / 2); } },
        { "flipped",
            [](const QByteArray &e) {
                QByteArray b = e;
                b[b.size() - 8] = char(b.at(b.size() - 8) ^ 0x01); // "2.5" would come back different
                return b;
            } },
        { "zeros", [](const QByteArray &e) { return e.left(10) + QByteArray(30, '\0') + e.mid(40); } },
    };
    int fall = 0;
    for (const Fall &f : faelle) {
        SCOPED_TRACE(f.name);
        const int basis = 10 * fall++;
        journalSchreiben(basis + 1, basis + 3);
        {
            QFile datei(journal);
            ASSERT_TRUE(datei.open(QIODevice::Append));
            datei.write(f.schaden(TMessJournal::eintragText(zeile(basis + 4))));
        }
        QFile::remove(journal + QStringLiteral(".defekt"));
        auto m = speicherStarten();
        TMessdatenSpeicher *s = m->Messdatenspeicher();
        EXPECT_TRUE(s->startMeldungen().join(QLatin1Char('|')).contains(QStringLiteral("Messjournal.txt.defekt")))
            << s->startMeldungen().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(QFileInfo(journal + QStringLiteral(".defekt")).size() > 0);
        EXPECT_EQ(anzahl(), 3) << "the torn row is not replayed";
        // The next row is an entry of its own.
        ASSERT_EQ(ErgebnisAbwarten(*m, [&] {
            TMessdatensatz md;
            md.AUFTRAGKEY = 7;
            md.ZYKLUSNR = basis + 5;
            md.ZEITPUNKT = QDateTime(QDate(2025, 3, 1), QTime(13, 0));
            return m->EreignisSpeichern(md);
        }),
            SpeichernOk);
        EXPECT_EQ(anzahl(), 4);
        m.reset();
        EXPECT_EQ(TMessJournal::offeneEintraege(journal), 0);
        // Delete the rows so that the next case starts from the same picture.
        FbDatabase db;
        ASSERT_TRUE(zweiteVerbindung(db));
        ASSERT_TRUE(db.execute(QStringLiteral("delete from MESSDATEN")));
        db.disconnect();
    }
}

// Media damage inside the file (not a power cut): only the bytes that fail their check are set
// aside, with their offsets; every intact entry behind them is read again, in order, and the
// committed mark keeps its place among them. Reserved zeros are never counted as damage.
TEST(JournalResync, OnlyTheDamagedBytesAreSetAsideAndEveryIntactEntryBehindThemIsKept)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto row = [](int i) {
        return TSpoolZeile { QStringLiteral("MD"), { 7, i, 1.0 / i, QStringLiteral("Zeile %1").arg(i) } };
    };
    struct Fall {
        const char *name;
        int markeNach; // entries committed before the damage (0: none)
        // The file's bytes and the offsets of entries 1..10 → the damaged file.
        std::function<QByteArray(QByteArray, const QVector<qint64> &)> schaden;
        QVector<int> erwartet; // entries read back, in order
        int beschaedigt; // damaged entries in the message
        int dahinter; // intact entries behind the first damage, in the message
        qint64 defektHoechstens; // bytes kept in the .defekt file at most (headers included)
    };
    const QVector<int> ohne5 { 1, 2, 3, 4, 6, 7, 8, 9, 10 };
    const QVector<int> alle { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    const Fall faelle[] = {
        { "16 bytes overwritten inside entry 5", 0,
            [](QByteArray b, const QVector<qint64> &o) {
                b.replace(int(o[4] + 12), 16, QByteArray(16, 'X'));
                return b;
            },
            ohne5, 1, 5, 200 },
        { "the line end of entry 5 is a digit: entry 6 starts glued to it", 0,
            [](QByteArray b, const QVector<qint64> &o) {
                b[int(o[5] - 1)] = '7';
                return b;
            },
            ohne5, 1, 5, 200 },
        { "entry 5 torn by zeros", 0,
            [](QByteArray b, const QVector<qint64> &o) {
                b.replace(int(o[4] + 3), 20, QByteArray(20, '\0'));
                return b;
            },
            ohne5, 1, 5, 200 },
        { "entries 5 and 6 damaged, the mark behind entry 3", 3,
            [](QByteArray b, const QVector<qint64> &o) {
                b.replace(int(o[4] + 14), 6, QByteArray("######"));
                b.replace(int(o[5] + 14), 6, QByteArray("######"));
                return b;
            },
            { 4, 7, 8, 9, 10 }, 2, 4, 300 },
        { "100 bytes behind the reserved zeros", 0,
            [](QByteArray b, const QVector<qint64> &) { return b + QByteArray(409600, '\0') + QByteArray(100, 'G'); },
            alle, 1, 0, 200 },
        { "only reserved zeros", 0, [](QByteArray b, const QVector<qint64> &) { return b + QByteArray(4096, '\0'); },
            alle, 0, 0, 0 },
    };
    int n = 0;
    for (const Fall &f : faelle) {
        SCOPED_TRACE(f.name);
        const QString pfad = dir.filePath(QStringLiteral("J%1.txt").arg(n++));
        QVector<qint64> offsets;
        {
            TMessJournal j(pfad);
            ASSERT_TRUE(j.oeffnen());
            for (int i = 1; i <= 10; ++i)
                j.anhaengen(row(i));
            ASSERT_TRUE(j.sichern());
            const QVector<TJournalEintrag> e = j.lesen(100);
            ASSERT_EQ(e.size(), 10);
            for (const TJournalEintrag &x : e)
                offsets << x.beginn;
            if (f.markeNach > 0)
                j.festschreiben(e[f.markeNach - 1].ende, f.markeNach, true);
            j.schliessen();
        }
        QFile datei(pfad);
        ASSERT_TRUE(datei.open(QIODevice::ReadOnly));
        const QByteArray neu = f.schaden(datei.readAll(), offsets);
        datei.close();
        ASSERT_TRUE(datei.open(QIODevice::WriteOnly | QIODevice::Truncate));
        datei.write(neu);
        datei.close();

        TMessJournal j(pfad);
        ASSERT_TRUE(j.oeffnen());
        const QString meldung = j.meldungen().join(QLatin1Char('|'));
        QVector<int> gelesen;
        for (const TJournalEintrag &x : j.lesen(100)) {
            gelesen << x.zeile.werte.value(1).toInt();
            EXPECT_EQ(x.zeile.werte.value(2).toDouble(), 1.0 / gelesen.last()) << "bit for bit";
        }
        EXPECT_EQ(gelesen, f.erwartet) << meldung.toStdString();
        EXPECT_EQ(j.anzahlOffen(), f.erwartet.size());
        const qint64 defekt = QFileInfo(pfad + QStringLiteral(".defekt")).size();
        EXPECT_LE(defekt, f.defektHoechstens);
        if (f.beschaedigt == 0) {
            EXPECT_TRUE(meldung.isEmpty()) << meldung.toStdString();
            continue;
        }
        EXPECT_GT(defekt, 0);
        EXPECT_TRUE(meldung.contains(QStringLiteral("%1 beschädigte Einträge").arg(f.beschaedigt))) << meldung.toStdString();
        EXPECT_TRUE(meldung.contains(QStringLiteral("%1 unversehrte Einträge dahinter wiederhergestellt")
                                         .arg(f.dahinter)))
            << meldung.toStdString();
        EXPECT_TRUE(meldung.contains(QStringLiteral("Messdatenzeilen"))) << meldung.toStdString();
        // The .defekt file names where each piece lay.
        QFile d(pfad + QStringLiteral(".defekt"));
        ASSERT_TRUE(d.open(QIODevice::ReadOnly));
        EXPECT_TRUE(d.readAll().contains(" ab Byte "));
        // What comes next is an entry of its own, behind the recovered ones, and survives a reopen.
        j.anhaengen(row(11));
        ASSERT_TRUE(j.sichern());
        j.schliessen();
        TMessJournal wieder(pfad);
        ASSERT_TRUE(wieder.oeffnen());
        EXPECT_TRUE(wieder.meldungen().isEmpty()) << wieder.meldungen().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(wieder.anzahlOffen(), f.erwartet.size() + 1);
    }
}

// The same through the client's storage: the rows behind a corrupt entry reach the database.
TEST_F(JournalTest, TheRowsBehindACorruptEntryAreStored)
{
    journalSchreiben(1, 8);
    QFile datei(journal);
    ASSERT_TRUE(datei.open(QIODevice::ReadWrite));
    QByteArray b = datei.readAll();
    const int vierter = b.indexOf(TMessJournal::eintragText(zeile(4)));
    ASSERT_GT(vierter, 0);
    datei.seek(vierter + 20);
    datei.write(QByteArray(16, 'Z'));
    datei.close();
    auto m = speicherStarten();
    EXPECT_TRUE(m->Messdatenspeicher()->startMeldungen().join(QLatin1Char('|')).contains(
        QStringLiteral("4 unversehrte Einträge dahinter wiederhergestellt")));
    EXPECT_EQ(anzahl(), 7);
    EXPECT_EQ(wert(QStringLiteral("select count(*) from MESSDATEN where ZYKLUSNR = 4")).toInt(), 0);
    EXPECT_EQ(wert(QStringLiteral("select min(ZYKLUSNR) from MESSDATEN where ZYKLUSNR > 4")).toInt(), 5);
    m.reset();
    EXPECT_EQ(TMessJournal::offeneEintraege(journal), 0);
}

// A full disk (here a file-size limit): while rows wait for the database the journal refuses
// more (logged once, not on every tick); once every row is committed it starts anew at once,
// whatever its size, and takes records again.
TEST_F(JournalTest, AFullDiskWithEverythingCommittedResumesAtOnce)
{
    const QString pfad = journal;
    // The log of this test's directory (an earlier test's may still be open).
    ShutdownLog();
    WriteProgramLog(4, QStringLiteral("Platz"));
    FlushLog();
    auto logZeilen = [] {
        FlushLog();
        QFile f(CurrentLogFilePath());
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        return int(f.readAll().count("Messjournal nicht schreibbar"));
    };
    std::signal(SIGXFSZ, SIG_IGN);
    TMessJournal j(pfad);
    ASSERT_TRUE(j.oeffnen());
    const TSpoolZeile z { QStringLiteral("EV"), { 7, 1, QString(200, QLatin1Char('x')) } };
    for (int i = 0; i < 1000; ++i)
        j.anhaengen(z);
    ASSERT_TRUE(j.sichern());
    ASSERT_TRUE(j.reservieren());
    const qint64 groesse = QFileInfo(pfad).size();
    ASSERT_LT(groesse, TMessJournal::kRotierenAb) << "far below the size at which it is started anew";
    rlimit alt {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &alt), 0);
    rlimit eng = alt;
    eng.rlim_cur = rlim_t(groesse + 1000);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &eng), 0);
    bool voll = false;
    for (int i = 0; i < 200 && !voll; ++i) {
        for (int k = 0; k < 50; ++k)
            j.anhaengen(z);
        if (!j.sichern())
            break;
        voll = !j.reservieren();
    }
    const int vorher = logZeilen();
    int nochVoll = 0;
    for (int i = 0; i < 50; ++i)
        nochVoll += !j.sichern() || !j.reservieren();
    const int nachher = logZeilen();
    // Everything is committed now.
    const QVector<TJournalEintrag> e = j.lesen(1000000);
    if (!e.isEmpty())
        j.festschreiben(e.last().ende, e.size(), true);
    const int offen = j.anzahlOffen();
    const bool wieder = j.reservieren();
    const qint64 neu = QFileInfo(pfad).size();
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &alt), 0);
    ASSERT_TRUE(voll) << "the limit was never reached";
    EXPECT_EQ(nochVoll, 50) << "rows wait for the database: nothing is started anew";
    EXPECT_GE(vorher, 1);
    EXPECT_LE(nachher - vorher, 0) << "a repeated failure is not logged on every tick";
    EXPECT_EQ(offen, 0);
    EXPECT_TRUE(wieder) << "every row committed: a new file at once";
    EXPECT_LT(neu, groesse);
    EXPECT_EQ(j.anzahlOffen(), 0);
    j.anhaengen(z);
    EXPECT_TRUE(j.sichern());
    j.schliessen();
    EXPECT_EQ(TMessJournal::offeneEintraege(pfad), 1);
}

// The mark names the journal it belongs to: a mark without its journal, of another journal, or
// beyond the end is refused with a message and never applied; the rows are then replayed from the
// start, which stores nothing twice.
TEST_F(JournalTest, AMarkThatDoesNotBelongToTheJournalIsRefused)
{
    const QString marke = journal + QStringLiteral(".stand");
    // Without its journal.
    ASSERT_TRUE(schreiben(marke, "0123456789abcdef 4711\n"));
    {
        auto m = speicherStarten();
        EXPECT_TRUE(m->Messdatenspeicher()->startMeldungen().join(QLatin1Char('|')).contains(
            QStringLiteral("ohne sein Journal")));
    }
    // Of another journal: rows 1..5 stored, then the mark is replaced by a foreign one.
    journalSchreiben(1, 5);
    speicherStarten().reset();
    ASSERT_EQ(anzahl(), 5);
    journalSchreiben(6, 8);
    ASSERT_TRUE(schreiben(marke, "fedcba9876543210 40\n"));
    {
        auto m = speicherStarten();
        EXPECT_TRUE(m->Messdatenspeicher()->startMeldungen().join(QLatin1Char('|')).contains(
            QStringLiteral("anderen Journal")));
    }
    EXPECT_EQ(anzahl(), 8) << "replayed from the start, nothing twice";
    // Beyond the end of its own journal.
    journalSchreiben(9, 9);
    QByteArray text = lesen(marke).toLatin1();
    const QByteArray id = text.split(' ').value(0);
    ASSERT_TRUE(schreiben(marke, id + " 999999999\n"));
    {
        auto m = speicherStarten();
        EXPECT_TRUE(m->Messdatenspeicher()->startMeldungen().join(QLatin1Char('|')).contains(
            QStringLiteral("nicht an einem Eintrag")));
    }
    EXPECT_EQ(anzahl(), 9);
    EXPECT_EQ(wert(QStringLiteral("select count(distinct ZYKLUSNR) from MESSDATEN")).toInt(), 9);
}

// A replay after a crash (the mark lags behind the commits) stores no row twice: measurement,
// event and curve rows are written idempotently on their natural keys.
TEST_F(JournalTest, AReplayStoresNoRowTwice)
{
    const QString marke = journal + QStringLiteral(".stand");
    {
        auto m = modul();
        TMessdatensatz md;
        md.AUFTRAGKEY = 7;
        md.ZEITPUNKT = QDateTime(QDate(2025, 3, 1), QTime(12, 0));
        md.STRANG = 1;
        for (int i = 1; i <= 3; ++i) {
            md.ZYKLUSNR = i;
            md.BAUTEILNR = 1;
            md.EREIGNIS = 4;
            m->MessdatensatzSpeichern(md);
            md.BAUTEILNR = 0;
            md.EREIGNIS = 117; // an event of the same cycle and time is a row of its own
            m->EreignisSpeichern(md);
        }
        TAbkuehlkurve k;
        k.AUFTRAGKEY = 7;
        k.ZYKLUSNR = 3;
        k.BAUTEILNR = 1;
        k.ZEITPUNKT = md.ZEITPUNKT;
        m->AbkuehlkurveSpeichern(k);
        k.WURZEL_T = true; // the extrapolated curve of the same cycle
        m->AbkuehlkurveSpeichern(k);
        ASSERT_TRUE(m->Messdatenspeicher()->leerlaufAbwarten(30000));
    }
    ASSERT_EQ(anzahl(), 6);
    ASSERT_EQ(wert(QStringLiteral("select count(*) from AKKURVEN")).toInt(), 2);
    // As after a crash before the mark was written.
    ASSERT_TRUE(QFile::remove(marke));
    ASSERT_EQ(TMessJournal::offeneEintraege(journal), 8);
    speicherStarten().reset();
    EXPECT_EQ(anzahl(), 6);
    EXPECT_EQ(wert(QStringLiteral("select count(*) from AKKURVEN")).toInt(), 2);
}

// The journal cannot be written (its place is taken by a directory, as a file the program may not
// open; then a file-size limit as on a full disk): the storage says it cannot take records, with
// the reason, and takes them again by itself once it can. Nothing handed over is lost.
TEST_F(JournalTest, AJournalThatCannotBeWrittenRefusesRecordsAndResumesByItself)
{
    ASSERT_TRUE(QDir().mkpath(journal));
    auto m = modul();
    TMessdatenSpeicher *s = m->Messdatenspeicher();
    QVector<bool> zustand;
    QObject::connect(s, &TMessdatenSpeicher::journalZustand, [&zustand](bool ok, const QString &) { zustand << ok; });
    EXPECT_FALSE(s->journalInOrdnung());
    EXPECT_FALSE(s->aufnahmebereit());
    EXPECT_TRUE(s->journalFehler().contains(QStringLiteral("Messjournal nicht schreibbar")))
        << s->journalFehler().toStdString();
    // Nothing handed over yet: a command acknowledges nothing unsaved and may go out (status
    // polls go on). A row handed over now is held, and nothing may be acknowledged.
    EXPECT_TRUE(s->sichern());
    TMessdatensatz gehalten;
    gehalten.AUFTRAGKEY = 7;
    gehalten.ZYKLUSNR = 100000;
    gehalten.ZEITPUNKT = QDateTime(QDate(2025, 3, 1), QTime(11, 0));
    m->EreignisSpeichern(gehalten);
    EXPECT_FALSE(s->sichern());
    ASSERT_TRUE(QDir().rmdir(journal));
    EXPECT_TRUE(s->aufnahmebereit());
    ASSERT_GE(zustand.size(), 1);
    EXPECT_TRUE(zustand.last()) << "writable again";
    EXPECT_TRUE(s->sichern()) << "the held row is written";

    // A file-size limit just above what the journal holds now: the reservation fails first.
    std::signal(SIGXFSZ, SIG_IGN);
    TMessdatensatz md;
    md.AUFTRAGKEY = 7;
    md.ZEITPUNKT = QDateTime(QDate(2025, 3, 1), QTime(12, 0));
    for (int i = 1; i <= 3; ++i) {
        md.ZYKLUSNR = i;
        m->EreignisSpeichern(md);
    }
    ASSERT_TRUE(s->sichern());
    rlimit alt {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &alt), 0);
    rlimit eng = alt;
    eng.rlim_cur = rlim_t(QFileInfo(journal).size() + 1000);
    // Everything reserved so far is used up first (a new reservation is needed).
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &eng), 0);
    // One reservation covers far more than one record: records of 100 rows each.
    for (int i = 4; i <= 20000; ++i) {
        md.ZYKLUSNR = i;
        md.EREIGNISTEXT = QString(80, QLatin1Char('x'));
        m->EreignisSpeichern(md);
        if (i % 100 != 0)
            continue;
        if (!s->sichern()) {
            setrlimit(RLIMIT_FSIZE, &alt);
            FAIL() << "a row was written beyond the reserved space";
        }
        if (!s->aufnahmebereit())
            break;
    }
    const bool bereit = s->aufnahmebereit();
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &alt), 0);
    EXPECT_FALSE(bereit) << "the limit was never reached";
    EXPECT_TRUE(s->journalFehler().contains(QStringLiteral("Messjournal"))) << s->journalFehler().toStdString();
    EXPECT_TRUE(s->aufnahmebereit()) << "resumes once the file may grow";
    ASSERT_TRUE(s->leerlaufAbwarten(30000));
    EXPECT_TRUE(waitFor([&] { return m->JournalOffen() == 0; }, 30000));
    EXPECT_EQ(wert(QStringLiteral("select count(*) from MESSDATEN where ZYKLUSNR = 100000")).toInt(), 1)
        << "the row held while the journal could not be opened";
    const int n = anzahl() - 1;
    EXPECT_GE(n, 4);
    EXPECT_EQ(wert(QStringLiteral("select max(ZYKLUSNR) from MESSDATEN where ZYKLUSNR < 100000")).toInt(), n)
        << "none lost";
}

// One journal per running client: a second storage on the same journal is refused; a journal
// with rows that no running client holds is listed.
TEST_F(JournalTest, OneJournalPerRunningClientAndOrphansAreListed)
{
    auto erster = modul();
    EXPECT_FALSE(erster->Messdatenspeicher()->gesperrt());
    auto zweiter = modul();
    EXPECT_TRUE(zweiter->Messdatenspeicher()->gesperrt());
    EXPECT_TRUE(zweiter->Messdatenspeicher()->journalFehler().contains(QStringLiteral("belegt")));
    // A row given to the refused storage is reported as not stored, never dropped silently.
    TMessdatensatz md;
    md.AUFTRAGKEY = 7;
    md.ZYKLUSNR = 1;
    md.ZEITPUNKT = QDateTime(QDate(2025, 3, 1), QTime(12, 0));
    EXPECT_EQ(zweiter->EreignisSpeichern(md), SpeichernNichts);
    EXPECT_EQ(zweiter->MessdatensatzSpeichern(md), SpeichernNichts);
    zweiter.reset();

    // The journal of a client started with "B3" that ended with rows left.
    const QString anderes = TMessdatenSpeicher::JournalPfad(Env().dataDir, QStringLiteral("B3"));
    EXPECT_TRUE(anderes.endsWith(QStringLiteral("/Messjournal_B3.txt")));
    {
        TMessJournal j(anderes);
        ASSERT_TRUE(j.oeffnen());
        j.anhaengen(zeile(1));
        j.anhaengen(zeile(2));
        ASSERT_TRUE(j.sichern());
    }
    EXPECT_EQ(TMessdatenSpeicher::VerwaisteJournale(Env().dataDir, journal),
        QStringList { QStringLiteral("Messjournal_B3.txt: 2 Zeilen") });
    EXPECT_TRUE(TMessdatenSpeicher::VerwaisteJournale(Env().dataDir, anderes).isEmpty())
        << "the own journal is held by its running client";
    EXPECT_EQ(anzahl(), 0) << "not replayed by another client";
}

// The spool of an earlier version moves into the journal; its counter file goes before the spool,
// so that a crash in between can never leave a counter that skips rows of a later spool.
TEST_F(JournalTest, TheSpoolOfAnEarlierVersionIsTakenOverOnce)
{
    const QString spool = Env().dataDir + QStringLiteral("/Speicher_Spool.txt");
    QByteArray text;
    for (int i = 1; i <= 5; ++i)
        text += TSpeicherSpool::zeileText(zeile(i)).toUtf8() + '\n';
    ASSERT_TRUE(schreiben(spool, text));
    ASSERT_TRUE(schreiben(spool + QStringLiteral(".erledigt"), "2"));
    auto m = speicherStarten();
    EXPECT_FALSE(QFile::exists(spool));
    EXPECT_FALSE(QFile::exists(spool + QStringLiteral(".erledigt")));
    EXPECT_EQ(wert(QStringLiteral("select list(ZYKLUSNR, ',') from (select ZYKLUSNR from MESSDATEN order by 1)"))
                  .toString(),
        QStringLiteral("3,4,5"));
}
