// Text, number, date, file and wait helpers.
#include "core_fixtures.h"
#include "korvlib_fil.h"
#include "korvlib_ini.h"
#include "korvlib_str.h"
#include "operatorprompt.h"
#include "processenv.h"
#include "variablen.h"
#include "warten.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Every conversion must ignore the machine's locale: run each test under a German default locale
// with the process separators reset.
class StrTest : public ::testing::Test
{
protected:
    // Under a German default locale, any helper that used the locale would group digits with '.',
    // so the tests would catch it.
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        SetDecimalSeparator(QLatin1Char(','));
        SetListSeparator(QLatin1Char(';'));
    }
    // localizedBoolean is restored here because BooleanWords switches it off.
    void TearDown() override
    {
        QLocale::setDefault(QLocale::c());
        SetDecimalSeparator(QLatin1Char(','));
        Env().localizedBoolean = true;
    }
};

TEST_F(StrTest, NumberFormatting)
{
    // ZeroPad pads to the width and cuts longer numbers to their leading digits: 1234 with width 3
    // gives "123".
    EXPECT_EQ(ZeroPad(7, 3), "007");
    EXPECT_EQ(ZeroPad(1234, 3), "123");
    EXPECT_EQ(ZeroPad(0, 2), "00");
    // FixText uses the process decimal separator, not the locale, and never groups thousands.
    EXPECT_EQ(FixText(2, 3.14159), "3,14");
    EXPECT_EQ(FixText(3, -0.5), "-0,500");
    EXPECT_EQ(FixText(1, 1234567.26), "1234567,3"); // no thousands separator
    EXPECT_EQ(FixTextSep(2, QLatin1Char('.'), 3.14159), "3.14");
    SetDecimalSeparator(QLatin1Char('.'));
    EXPECT_EQ(FixText(1, 12.34), "12.3");
    // BitText16 writes bit 0 first: 0x0005 sets bits 0 and 2, giving "101" followed by zeros, and
    // bit 15 comes out last.
    EXPECT_EQ(BitText16(0x0005), "1010000000000000");
    EXPECT_EQ(BitText16(0x8000), "0000000000000001");
    // Both pad functions cut longer text to its first n characters.
    EXPECT_EQ(PadRight("ab", 4), "ab  ");
    EXPECT_EQ(PadRight("abcdef", 4), "abcd");
    EXPECT_EQ(PadLeft("ab", 4), "  ab");
    EXPECT_EQ(PadLeft("abcdef", 4), "abcd");
}

TEST_F(StrTest, TextToNumberTable)
{
    struct Case {
        const char *text;
        std::optional<double> expected;
    };
    // An empty optional means the text is rejected. A trailing unit is ignored, blank text gives
    // 0, and digit grouping makes the text invalid.
    const Case cases[] = {
        { "12,5 V", 12.5 },
        { "12.5", 12.5 },
        { "-3,25", -3.25 },
        { "", 0.0 },
        { "  7 ", 7.0 },
        { "1.000,5", std::nullopt },
        { "abc", std::nullopt },
        { "1e3", 13.0 },
    };
    for (const Case &c : cases) {
        const auto v = TextToNumber(QString::fromUtf8(c.text));
        ASSERT_EQ(v.has_value(), c.expected.has_value()) << c.text;
        if (v) {
            EXPECT_DOUBLE_EQ(*v, *c.expected) << c.text;
        }
    }
    // Infinity and NaN are accepted as words.
    EXPECT_TRUE(std::isinf(*TextToNumber("inf")));
    EXPECT_TRUE(std::isnan(*TextToNumber("NaN")));
    SetDecimalSeparator(QLatin1Char('.'));
    // With '.' as the separator, a ',' is still read as the decimal point.
    EXPECT_DOUBLE_EQ(*TextToNumber("12,5 V"), 12.5);
}

TEST_F(StrTest, IntegerAndFieldHelpers)
{
    // CommaInt returns 0 for a non-numeric field or an index past the last field. Fields are
    // trimmed before reading, so field 2 of "1, 22 ,x" gives 22.
    EXPECT_EQ(CommaInt(3, "1,2,x"), 0);
    EXPECT_EQ(CommaInt(5, "1,2"), 0);
    EXPECT_EQ(CommaInt(2, "1, 22 ,x"), 22);
    // Field indexes start at 1: index 0 and indexes past the end give an empty string.
    EXPECT_EQ(CommaField(2, "a,b,c"), "b");
    EXPECT_EQ(FieldOf(QLatin1Char(';'), 4, "a;b"), "");
    EXPECT_EQ(FieldOf(QLatin1Char(';'), 0, "a;b"), "");
    EXPECT_EQ(CsvField("1;2,5;x", 2), "2,5");
    EXPECT_DOUBLE_EQ(CsvNumber("1;2,5;x", 2), 2.5);
    EXPECT_DOUBLE_EQ(CsvNumber("1;2,5;x", 3), 0.0);
    // CsvInt reads only the leading digits, so "17abc" gives 17.
    EXPECT_EQ(CsvInt("17abc;2", 1), 17);
    EXPECT_EQ(LeadingInt("  -42 mA"), -42);
    EXPECT_EQ(LeadingInt("x1"), 0);
    // LeadingInt allows leading spaces, a sign and trailing text, but gives 0 when the number has
    // a decimal part.
    EXPECT_EQ(LeadingInt("1,5"), 0); // not an integer
    // IsNumericText trims the text and allows a sign and a decimal comma. Inner spaces are
    // rejected, and blank text is not numeric.
    EXPECT_TRUE(IsNumericText(" +1,5 "));
    EXPECT_FALSE(IsNumericText("1 5"));
    EXPECT_FALSE(IsNumericText("  "));
}

TEST_F(StrTest, BooleanWords)
{
    // The true words are matched ignoring case and outer spaces. "I.O" without its final dot and
    // "2" are not true, even though "1" and "-1" are.
    for (const char *w : { "yes", "TRUE", "ja", "On", "pass", "1", "-1", "ein", "wahr", "active", "aktiv",
             "io", "I.O.", " ok " })
        EXPECT_TRUE(IsTrueText(w)) << w;
    for (const char *w : { "", "2", "nein", "I.O", "maybe" })
        EXPECT_FALSE(IsTrueText(w)) << w;
    for (const char *w : { "no", "false", "nein", "off", "fail", "0", "aus", "falsch", "inactive", "inaktiv",
             "NIO", "n.i.o.", "NOK" })
        EXPECT_TRUE(IsFalseText(w)) << w;
    EXPECT_FALSE(IsFalseText("ja"));
    // IsYesChar checks the character at a 1-based position; a position past the end gives false.
    EXPECT_TRUE(IsYesChar("xJ", 2));
    EXPECT_TRUE(IsYesChar("t", 1));
    EXPECT_FALSE(IsYesChar("N", 1));
    EXPECT_FALSE(IsYesChar("J", 2));
    // BoolText follows Env().localizedBoolean.
    Env().localizedBoolean = true;
    EXPECT_EQ(BoolText(true), "ja");
    EXPECT_EQ(BoolText(false), "nein");
    Env().localizedBoolean = false;
    EXPECT_EQ(BoolText(true), "true");
    EXPECT_EQ(BoolDigit(true), QLatin1Char('1'));
    // For both PickText and PickInt, true selects the second alternative and false selects the
    // first.
    EXPECT_EQ(PickText(true, "a", "b"), "b");
    EXPECT_EQ(PickInt(false, 1, 2), 1);
}

TEST_F(StrTest, DatesAndTimes)
{
    // Six- and eight-digit dates are accepted. Anything invalid, such as 31 February or seven
    // digits, returns 31 Dec 2099.
    EXPECT_EQ(DateFromText("160524"), QDate(2016, 5, 24));
    EXPECT_EQ(DateFromText("20160524"), QDate(2016, 5, 24));
    for (const char *bad : { "", "0", "000000", "00000000", "160231", "16x524", "1605241" })
        EXPECT_EQ(DateFromText(bad), QDate(2099, 12, 31)) << bad;
    // Unparseable or out-of-range times, and the colon form, all give 00:00:00.
    EXPECT_EQ(TimeFromText("235959"), QTime(23, 59, 59));
    for (const char *bad : { "", "0", "000000", "246000", "12:00" })
        EXPECT_EQ(TimeFromText(bad), QTime(0, 0, 0)) << bad;
    const QDateTime t(QDate(2016, 12, 12), QTime(14, 3, 7, 42));
    // Milliseconds follow a colon, the eight-digit date is ddMMyyyy, and the 12-digit stamp is
    // yyMMddhhmmss.
    EXPECT_EQ(TimeOfDayText(t), "14:03:07:042");
    EXPECT_EQ(DateText8(t.date()), "12122016");
    EXPECT_EQ(StampText12(t), "161212140307");
    EXPECT_EQ(FormatDateTime(t), "12.12.2016 14:03:07");
}

TEST_F(StrTest, TextTransformations)
{
    // IdentText upper-cases the text, spells umlauts and ß as two letters, drops spaces, hyphens,
    // é and any text in angle brackets, and turns a double quote into '_'.
    EXPECT_EQ(IdentText(QStringLiteral("Prüf<abc>stand 1")), "PRUEFSTAND1");
    EXPECT_EQ(IdentText(QStringLiteral("Prüf-Stand 1")), "PRUEFSTAND1");
    EXPECT_EQ(IdentText(QStringLiteral("Velka_Client")), "VELKA_CLIENT");
    EXPECT_EQ(IdentText(QStringLiteral("a\"bÄÖÜßé")), "A_BAEOEUESS");
    // CleanText applies the same filter as the log: tab, newline and degree sign become spaces,
    // while µ and umlauts stay.
    EXPECT_EQ(CleanText(QStringLiteral("a\tb\nc 20°C µÄÖÜßäöü")), QStringLiteral("a b c 20 C µÄÖÜßäöü"));
    // Doubled separators collapse and a trailing one is dropped, but a leading double backslash is
    // kept.
    EXPECT_EQ(TrimPath("C:\\a\\\\b\\"), "C:\\a\\b");
    EXPECT_EQ(TrimPath("\\\\srv\\x"), "\\\\srv\\x");
    EXPECT_EQ(TrimPath("/data//x/"), "/data/x");
    EXPECT_EQ(DirOf("/a/b/c.txt"), "/a/b");
    // Matching ignores case, so "x" also replaces "X".
    EXPECT_EQ(ReplaceFirst("aXbxc", "x", "-"), "a-bxc");
    EXPECT_EQ(ReplaceAll("aXbxc", "x", "-"), "a-b-c");
    EXPECT_EQ(ReplaceAll("aaaa", "aa", "a"), "a"); // repeats until none is left
    EXPECT_EQ(ReplaceAll("ab", "a", "aa"), "aab"); // a replacement holding the text ends
    const QStringList items = { "eins", "zwei, drei", "" };
    // Every item is quoted, even an empty one, and items are joined by commas. QuotedToList
    // reverses this, trims spaces outside the quotes, and splits unquoted text at commas.
    EXPECT_EQ(ListToQuoted(items), "\"eins\",\"zwei, drei\",\"\"");
    EXPECT_EQ(QuotedToList(ListToQuoted(items)), items);
    EXPECT_EQ(QuotedToList(" \"a\" , \"b c\" "), QStringList({ "a", "b c" }));
    EXPECT_EQ(QuotedToList("a,b"), QStringList({ "a", "b" }));
}

// The scripted prompt records notices for the tests to check. Variables are cleared in TearDown
// because the tests set them.
class FileTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    ScriptedPrompt prompt;
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SetOperatorPrompt(&prompt);
    }
    void TearDown() override
    {
        SetOperatorPrompt(nullptr);
        ClearVars();
    }
};

TEST_F(FileTest, DeleteCopyAndFind)
{
    const QString a = dir.path() + "/a.txt";
    ASSERT_TRUE(WriteBytes(a, "inhalt"));
    // The variable PATH.TestPath is referred to as $TESTPATH in the paths below.
    SetVar("PATH.TestPath", dir.path());
    // "$" tokens are resolved; the rest of the path keeps its case.
    EXPECT_TRUE(CopyFileLz("$TESTPATH/a.txt", "$TESTPATH/b.txt"));
    EXPECT_EQ(ReadBytes(dir.path() + "/b.txt"), "inhalt");
    // The target keeps the case it was given.
    EXPECT_FALSE(QFile::exists(dir.path() + "/B.TXT"));
    // Copying a missing source fails and creates no target.
    EXPECT_FALSE(CopyFileLz(dir.path() + "/fehlt.txt", dir.path() + "/c.txt"));
    EXPECT_FALSE(QFile::exists(dir.path() + "/c.txt"));

    QDir(dir.path()).mkpath("sub/.versteckt");
    ASSERT_TRUE(WriteBytes(dir.path() + "/sub/x.csv", "1"));
    ASSERT_TRUE(WriteBytes(dir.path() + "/sub/.versteckt/.y.CSV", "1"));
    ASSERT_TRUE(WriteBytes(dir.path() + "/z.csv", "1"));
    QStringList found;
    // A non-recursive search finds only z.csv. The recursive one also enters hidden directories,
    // finds hidden files, and matches the pattern ignoring case.
    FindFiles(found, dir.path() + "/*.csv", false);
    EXPECT_EQ(found, QStringList { dir.path() + "/z.csv" });
    found.clear();
    FindFiles(found, dir.path() + "/*.csv", true);
    found.sort();
    EXPECT_EQ(found,
        QStringList(
            { dir.path() + "/sub/.versteckt/.y.CSV", dir.path() + "/sub/x.csv", dir.path() + "/z.csv" }));

    EXPECT_TRUE(DeleteFileHard(a));
    EXPECT_FALSE(QFile::exists(a));
    // A successful delete shows no notice.
    EXPECT_TRUE(prompt.texts("notice").isEmpty());
}

TEST_F(FileTest, DeleteFileHardReportsEachFailedStep)
{
    // A non-empty directory cannot be deleted as a file, whoever runs the test.
    const QString d = dir.path() + "/voll";
    QDir(dir.path()).mkpath("voll");
    ASSERT_TRUE(WriteBytes(d + "/x", "1"));
    // Each of the three failed attempts (V1, V2, V3) leaves one notice; the first two include the
    // entry's attributes as a bit string.
    EXPECT_FALSE(DeleteFileHard(d));
    const QStringList notices = prompt.texts("notice");
    ASSERT_EQ(notices.size(), 3);
    EXPECT_EQ(notices[0], d + "<BR>konnte nicht gelöscht werden:(V1)<BR>Attributs: 0000100000000000");
    EXPECT_TRUE(notices[1].startsWith(d + "<BR>konnte nicht gelöscht werden(V2):<BR>Attributs: "));
    EXPECT_EQ(notices[2], d + "<BR>konnte nicht gelöscht werden(V3)");
}

// Writing over a read-only file fails and keeps the old content, and a missing parent directory
// also fails.
TEST_F(FileTest, WriteFileAtomicRefusesReadOnlyFile)
{
    const QString p = dir.path() + "/r.ini";
    ASSERT_TRUE(WriteFileAtomic(p, "eins"));
    EXPECT_EQ(ReadBytes(p), "eins");
    QFile::setPermissions(p, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    EXPECT_FALSE(WriteFileAtomic(p, "zwei"));
    EXPECT_EQ(ReadBytes(p), "eins");
    EXPECT_FALSE(WriteFileAtomic(dir.path() + "/fehlt/x.ini", "x"));
}

TEST(WaitTest, WaitKeepsEventsFlowingAndLastsLongEnough)
{
    bool fired = false;
    QTimer::singleShot(5, [&fired]() { fired = true; });
    QElapsedTimer t;
    t.start();
    // A 5 ms timer fires during the wait, which proves WaitMs processes events rather than
    // blocking.
    WaitMs(40);
    EXPECT_GE(t.nsecsElapsed(), 40LL * 1000000);
    EXPECT_TRUE(fired);
    t.restart();
    // A zero wait returns almost at once.
    WaitMs(0);
    EXPECT_LT(t.elapsed(), 5);
    t.restart();
    // The microsecond wait lasts at least the requested time.
    WaitMicro(1500);
    EXPECT_GE(t.nsecsElapsed(), 1500LL * 1000);
}

} // namespace
