// The daily log file: file names, control lines, day change, coalescing, filtering, the switch,
// the queue bound and the program log categories.
#include "core_fixtures.h"
#include "korvlib_ini.h"
#include "korvlib_logging.h"
#include "korvlib_str.h"
#include "processenv.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Each test starts with no open log, a fresh settings file that turns COM logging on, the common
// application directory inside the temporary directory, and a fixed clock, so time stamps and day
// file names are predictable.
class LogTest : public ::testing::Test
{
protected:
    QTemporaryDir tmp;
    QString logDir, ini;
    QDateTime clock;

    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // The log is shut down before anything is set up, so no open file or queued entry from an
        // earlier test leaks into this one.
        ShutdownLog();
        logDir = tmp.path() + "/Gemeinsame Dateien/VELKA_CLIENT";
        ini = tmp.path() + "/BRENMAR.INI";
        ASSERT_TRUE(WriteBytes(ini, "[PROGRAMM]\r\nCOM_Logging=ja\r\n"));
        FreeIni();
        SetIniPath(ini);
        Env().comLogging = true;
        Env().programName = "VELKA_CLIENT";
        Env().arguments.clear();
        Env().commonAppDir = logDir;
        // An empty directory and base name make the log use Env().commonAppDir and
        // Env().programName, which is where logFile() below looks.
        SetLogDirectory(QString());
        SetLogBaseName(QString());
        // The limit is large enough that only FullQueueDropsAndReportsOnce, which lowers it to 5,
        // ever reaches the bound.
        SetLogQueueLimit(100000);
        // This instant gives the "14:03:07:042" prefix expected on every line and the day suffix
        // "161212" in the file name.
        clock = QDateTime(QDate(2016, 12, 12), QTime(14, 3, 7, 42));
        // The lambda reads the member by reference, so a test can move the clock between log calls
        // by assigning to clock.
        SetLogClock([this] { return clock; });
    }
    void TearDown() override
    {
        // Shutdown runs while the fixture clock is still installed; the clock lambda points into
        // this object and is removed right after.
        ShutdownLog();
        SetLogClock(nullptr);
        SetAwaitedLetterHook(nullptr);
        SetLogListHook(nullptr);
        SetLogListShown(false);
        Env().commonAppDir.clear();
        Env().programName.clear();
        Env().arguments.clear();
        FreeIni();
        SetIniPath(QString());
    }
    QStringList lines(const QString &path) const
    {
        // Log files are Windows-1252 with CRLF endings, so the final CRLF leaves one empty element
        // that is dropped below. For example, "a\r\nb\r\n" splits to {"a","b",""} and is returned
        // as {"a","b"}.
        QStringList out = FromCp1252(ReadBytes(path)).split("\r\n");
        if (!out.isEmpty() && out.last().isEmpty())
            out.removeLast();
        return out;
    }
    QString logFile(const QString &day, const QString &base = "VELKA_CLIENT") const
    {
        // For example, logFile("161212") gives logDir + "/VELKA_CLIENT_161212.Log"; the base is
        // passed only when a program argument changes the name.
        return logDir + "/" + base + "_" + day + ".Log";
    }
};

TEST_F(LogTest, DayChangeSplitsFilesWithControlLines)
{
    // The first argument, trimmed, is appended to the base name: " 2 " turns VELKA_CLIENT into
    // VELKA_CLIENT_2, as the paths below show.
    Env().arguments = QStringList { " 2 " };
    // The two entries lie 200 ms apart on either side of midnight, so they belong to different day
    // files.
    clock = QDateTime(QDate(2016, 5, 24), QTime(23, 59, 59, 900));
    LibLog("S", "vor Mitternacht");
    clock = QDateTime(QDate(2016, 5, 25), QTime(0, 0, 0, 100));
    LibLog("S", "nach Mitternacht");
    // Both entries go out in one flush. Each entry keeps its own stamp, while the Create, Open and
    // Closed control lines carry the clock at flush time (00:00:00:100), even in the file of the
    // previous day.
    FlushLog();

    const QString first = logFile("160524", "VELKA_CLIENT_2");
    const QString second = logFile("160525", "VELKA_CLIENT_2");
    const QStringList a = lines(first);
    // The expected lines are Create, Open, the entry and Closed. The category is padded to ten
    // characters before its ';', and control lines end with ';'.
    ASSERT_EQ(a.size(), 4);
    EXPECT_EQ(a[0], "00:00:00:100;LOG       ;Create Logfile " + first + ";");
    EXPECT_EQ(a[1], "00:00:00:100;LOG       ;Open Logfile " + first + ";");
    EXPECT_EQ(a[2], "23:59:59:900;S         ;vor Mitternacht");
    EXPECT_EQ(a[3], "00:00:00:100;LOG       ;Closed Logfile " + first + ";");
    const QStringList b = lines(second);
    // The new day's file stays open, so it has no Closed line yet.
    ASSERT_EQ(b.size(), 3);
    EXPECT_TRUE(b[0].endsWith(";LOG       ;Create Logfile " + second + ";"));
    EXPECT_TRUE(b[1].endsWith(";LOG       ;Open Logfile " + second + ";"));
    EXPECT_EQ(b[2], "00:00:00:100;S         ;nach Mitternacht");
    // The current path is the file of the newest day written.
    EXPECT_EQ(CurrentLogFilePath(), second);

    // Each day's first opening stores the settings beside the log.
    EXPECT_EQ(ReadBytes(logDir + "/VELKA_CLIENT_2_Brenmar_160524.ini"), ReadBytes(ini));
    EXPECT_TRUE(QFile::exists(logDir + "/VELKA_CLIENT_2_Brenmar_160525.ini"));

    // Closing writes the last control line; a later start of the same day appends.
    ShutdownLog();
    EXPECT_TRUE(lines(second).last().endsWith("Closed Logfile " + second + ";"));
    LibLog("S", "neu gestartet");
    FlushLog();
    const QStringList c = lines(second);
    // Six lines are the three earlier ones plus Closed, Open and the new entry. There is no second
    // Create, because the file already exists.
    EXPECT_EQ(c.size(), 6);
    EXPECT_TRUE(c[4].endsWith("Open Logfile " + second + ";"));
    EXPECT_EQ(c[5], "00:00:00:100;S         ;neu gestartet");
}

TEST_F(LogTest, ConsecutiveDuplicatesAreCoalescedPerFlush)
{
    // Five identical entries in a row within one flush must come out as a single line.
    for (int i = 0; i < 5; ++i)
        LibLog("DB", "INS MD");
    // The padded copy on the next line matches this one after trimming, so the pair also collapses
    // to one line.
    LibLog("DB", "INS AKK");
    LibLog("DB", "  INS AKK  ");
    FlushLog();
    // After a flush the same text appears again, because coalescing only looks within one flush.
    // That makes 2 control lines plus INS MD, INS AKK and INS AKK, five lines in all.
    LibLog("DB", "INS AKK");
    FlushLog();
    const QStringList l = lines(logFile("161212"));
    ASSERT_EQ(l.size(), 5);
    EXPECT_EQ(l[2], "14:03:07:042;DB        ;INS MD");
    EXPECT_EQ(l[3], "14:03:07:042;DB        ;INS AKK");
    EXPECT_EQ(l[4], "14:03:07:042;DB        ;INS AKK");
}

TEST_F(LogTest, TextIsFilteredAndWrittenAsWindows1252)
{
    // The category is cut to ten characters ("Kategorie_"). Tab, newline and the degree sign each
    // become a space, while the umlaut and the micro sign survive as single Windows-1252 bytes.
    LibLog("Kategorie_viel_zu_lang", QStringLiteral("a\tb\nc 20°C Prüfung µA"));
    FlushLog();
    const QByteArray bytes = ReadBytes(logFile("161212"));
    // The literal is split after each hex escape because otherwise the following hex letters ("f"
    // of "fung", "A") would be read as part of the escape.
    EXPECT_TRUE(bytes.contains(QByteArray("14:03:07:042;Kategorie_;a b c 20 C Pr\xfc"
                                          "fung \xb5"
                                          "A\r\n")));
}

TEST_F(LogTest, SwitchedOffWritesNothing)
{
    // With logging off, neither LibLog nor WriteProgramLog queues anything, and the log directory
    // is never created.
    SetLogEnabled(false);
    LibLog("S", "nichts");
    WriteProgramLog(1, "auch nichts");
    FlushLog();
    EXPECT_EQ(PendingLogEntries(), 0);
    EXPECT_FALSE(QDir(logDir).exists());
    // The switch is turned back on here because TearDown does not reset it.
    SetLogEnabled(true);
}

TEST_F(LogTest, FullQueueDropsAndReportsOnce)
{
    SetLogQueueLimit(5);
    // The log directory cannot be created: a plain file stands where its parent should be.
    const QString blocked = tmp.path() + "/blockiert";
    ASSERT_TRUE(WriteBytes(blocked, "x"));
    SetLogDirectory(blocked + "/log");
    // Eight entries meet a limit of five: entries 0 to 4 stay queued and entries 5 to 7 are
    // dropped, which is three drops.
    for (int i = 0; i < 8; ++i)
        LibLog("S", QString("Eintrag %1").arg(i));
    // The flush fails because the directory cannot be created, so the five entries stay queued.
    FlushLog();
    EXPECT_EQ(PendingLogEntries(), 5);
    // Entry 8 is dropped as well, bringing the count to the 4 reported at the end.
    LibLog("S", "Eintrag 8");
    EXPECT_EQ(PendingLogEntries(), 5);

    // With the blocking file gone, the next flush can create the directory and write the queue.
    ASSERT_TRUE(QFile::remove(blocked));
    FlushLog();
    EXPECT_EQ(PendingLogEntries(), 0);
    const QStringList l = lines(blocked + "/log/VELKA_CLIENT_161212.Log");
    // The file holds two control lines, the five kept entries and one report line.
    ASSERT_EQ(l.size(), 2 + 5 + 1);
    EXPECT_EQ(l[2], "14:03:07:042;S         ;Eintrag 0");
    EXPECT_EQ(l[6], "14:03:07:042;S         ;Eintrag 4");
    EXPECT_EQ(l[7], QStringLiteral("14:03:07:042;LOG       ;Warteschlange voll: 4 Einträge verworfen"));
    FlushLog();
    EXPECT_EQ(lines(blocked + "/log/VELKA_CLIENT_161212.Log").size(), 8); // reported once only
}

TEST_F(LogTest, ProgramLogCategoriesLetterAndList)
{
    // The hook captures the variable by reference, so clearing it later changes what the hook
    // returns.
    QChar awaited = QLatin1Char('D');
    SetAwaitedLetterHook([&awaited] { return awaited; });
    QStringList shown;
    SetLogListHook([&shown](const QString &t) { shown << t; });
    // Code 2 maps to "I" (see the table below), and the awaited letter is added in parentheses,
    // giving "I (D)".
    WriteProgramLog(2, "D;1;2#");
    awaited = QChar();
    // The letter has been cleared, so code 7 is written as plain "APP".
    WriteProgramLog(7, "SAVE KALI x.csv");
    SetLogListShown(true);
    // Code 9 lies outside 1 to 8 and gets a blank padded category. It is the only entry written
    // while the list is shown, so it is the only text the list hook receives.
    WriteProgramLog(9, "sonstiges");
    // An empty text writes no line and reaches no hook, leaving two control lines plus three
    // entries.
    WriteProgramLog(4, "");
    FlushLog();
    const QStringList l = lines(logFile("161212"));
    ASSERT_EQ(l.size(), 5);
    EXPECT_EQ(l[2], "14:03:07:042;I (D)     ;D;1;2#");
    EXPECT_EQ(l[3], "14:03:07:042;APP       ;SAVE KALI x.csv");
    EXPECT_EQ(l[4], "14:03:07:042;          ;sonstiges");
    EXPECT_EQ(shown, QStringList { "sonstiges" });
    // The codes are 1-based, and code 8 maps to a single space.
    const QStringList expected = { "S", "I", "O", "DB", "WD", "EX", "APP", " " };
    for (int code = 1; code <= 8; ++code)
        EXPECT_EQ(ProgramLogCategory(code), expected[code - 1]);
}

TEST_F(LogTest, QueueingFromOtherThreadsIsSafe)
{
    // Four threads each write 500 distinct texts, so nothing can be coalesced. All 2000 entries
    // must arrive after the two control lines, with none lost.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 500; ++i)
                LibLog("S", QString("T%1 %2").arg(t).arg(i));
        });
    for (auto &th : threads)
        th.join();
    FlushLog();
    const QStringList l = lines(logFile("161212"));
    EXPECT_EQ(l.size(), 2 + 2000);
}

} // namespace

TEST_F(LogTest, SystemClockStampsAreLocalTime)
{
    // Without an injected clock, stamps and the file's day come from the local system time.
    SetLogClock(nullptr);
    const QDateTime before = QDateTime::currentDateTime();
    LibLog("DB", "INS MD");
    const QDateTime after = QDateTime::currentDateTime();
    FlushLog();
    if (before.date() != after.date())
        GTEST_SKIP() << "midnight passed during the test";
    // The day file name uses yyMMdd of the local date.
    const QStringList l = lines(logFile(before.toString("yyMMdd")));
    ASSERT_EQ(l.size(), 3) << l.join('|').toStdString();
    const QTime t = QTime::fromString(l[2].left(12), "hh:mm:ss:zzz");
    ASSERT_TRUE(t.isValid()) << l[2].toStdString();
    // The lower bound is the start time rounded down to the whole second.
    EXPECT_GE(t, before.time().addMSecs(-before.time().msec()));
    EXPECT_LE(t, after.time());
    EXPECT_TRUE(l[2].endsWith(";DB        ;INS MD"));
}

// The storage thread logs while the window replaces or removes the hooks (at close the window that
// owns them goes): once a setter has returned, the replaced hook is neither running nor called
// again, so its owner may be deleted.
TEST_F(LogTest, HooksReplacedWhileOtherThreadsLogAreNeverUsedAfterwards)
{
    // Besitzer stands for the window that owns a hook; weg marks it as deleted.
    struct Besitzer {
        std::atomic<bool> weg { false };
    };
    std::atomic<int> verletzt { 0 }, aufrufe { 0 };
    // A call for an owner already marked gone counts as a violation. The check is made on entry
    // and again after the busy wait, so a call still running when the setter returned is caught
    // too.
    const auto haken = [&](Besitzer *b) {
        if (b->weg)
            ++verletzt;
        ++aufrufe;
        // Work of some length, as a hook that posts to a window.
        const auto bis = std::chrono::steady_clock::now() + std::chrono::microseconds(30);
        while (std::chrono::steady_clock::now() < bis) { }
        if (b->weg)
            ++verletzt;
    };
    std::vector<std::unique_ptr<Besitzer>> besitzer;
    besitzer.push_back(std::make_unique<Besitzer>());
    // The hooks hold a raw pointer to their owner. Owners stay in the vector until the end, so
    // marking one gone never frees memory that a late call would read.
    SetLogListHook([&, b = besitzer.back().get()](const QString &) { haken(b); });
    SetAwaitedLetterHook([&, b = besitzer.back().get()] {
        haken(b);
        return QChar();
    });
    SetLogListShown(true);
    Env().comLogging = false; // the hooks only; the file is not the point here
    std::atomic<bool> ende { false };
    std::vector<std::thread> schreiber;
    for (int t = 0; t < 2; ++t)
        schreiber.emplace_back([&] {
            while (!ende)
                WriteProgramLog(4, QStringLiteral("INS_MESSDATENSATZ"));
        });
    const auto bis = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    // Each round installs hooks for a new owner and only then marks the old owner gone. Any later
    // call to the old hooks counts as a violation.
    while (std::chrono::steady_clock::now() < bis) {
        besitzer.push_back(std::make_unique<Besitzer>());
        Besitzer *neu = besitzer.back().get();
        Besitzer *alt = besitzer[besitzer.size() - 2].get();
        SetLogListHook([&, neu](const QString &) { haken(neu); });
        SetAwaitedLetterHook([&, neu] {
            haken(neu);
            return QChar();
        });
        alt->weg = true; // the window would be deleted here
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Both hooks are removed before the last owner is marked gone; the writers keep running for
    // another 20 ms, so a removed hook that is still called would be counted.
    SetLogListHook(nullptr);
    SetAwaitedLetterHook(nullptr);
    besitzer.back()->weg = true;
    // The call count is taken before the pause and proves the writers actually reached the hooks.
    const int vorher = aufrufe;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ende = true;
    for (std::thread &t : schreiber)
        t.join();
    EXPECT_GT(vorher, 100) << "the logging threads did not run";
    EXPECT_EQ(verletzt.load(), 0) << "a replaced hook was used after its setter returned";
}

// A program killed without a chance to flush (SIGKILL) keeps its log up to the last line it wrote:
// every line goes to the file in the log call itself.
TEST_F(LogTest, AKilledProgramKeepsItsLastLines)
{
    // The pipe lets the child tell the parent that its lines have been written.
    int kanal[2];
    ASSERT_EQ(::pipe(kanal), 0);
    // The child inherits the fixture, including the fixed clock and the log settings.
    const pid_t kind = ::fork();
    ASSERT_GE(kind, 0);
    if (kind == 0) {
        ::close(kanal[0]);
        // The first entry and flush open the day's file; the three program-log lines that follow
        // are never flushed.
        LibLog("S", "erste Zeile");
        FlushLog(); // the day's file is open from here on
        for (int i = 1; i <= 3; ++i)
            WriteProgramLog(4, QString("Zeile %1 vor dem Ende").arg(i));
        const char b = 1;
        // One byte tells the parent the lines are written. The child then waits forever, until the
        // parent kills it.
        [[maybe_unused]] const ssize_t n = ::write(kanal[1], &b, 1);
        for (;;)
            ::pause();
    }
    ::close(kanal[1]);
    char b = 0;
    // The parent blocks until the child's byte arrives, so the kill always comes after the last
    // log call.
    ASSERT_EQ(::read(kanal[0], &b, 1), 1);
    ::close(kanal[0]);
    ::kill(kind, SIGKILL);
    int status = 0;
    // SIGKILL runs no destructor or flush, so only what reached the file during the log calls
    // remains. Code 4 shows as "DB".
    ASSERT_EQ(::waitpid(kind, &status, 0), kind);
    ASSERT_TRUE(WIFSIGNALED(status));
    const QStringList l = lines(logFile("161212"));
    ASSERT_FALSE(l.isEmpty());
    EXPECT_EQ(l.last(), "14:03:07:042;DB        ;Zeile 3 vor dem Ende") << l.join("\n").toStdString();
}
