// Field conversions of bench records: integers, scaled values, date-time fields, rounding.
#include "benchfields.h"

#include <gtest/gtest.h>

// The cases expect 0 for empty text, stray letters, surrounding spaces, a lone sign and a decimal
// point. They also expect 0 one past either qint32 limit, and the exact value at both limits,
// 2147483647 and -2147483648.
TEST(BenchFields, IntegersReadAsZeroWhenNotAPlainIntegerOrOutOfRange)
{
    struct Case {
        const char *text;
        qint32 expected;
    } cases[] = {
        { "", 0 },
        { "0", 0 },
        { "17", 17 },
        { "-2000", -2000 },
        { "+5", 5 },
        { "12z", 0 },
        { "abc", 0 },
        { " 5", 0 },
        { "5 ", 0 },
        { "-", 0 },
        { "1.5", 0 },
        { "2147483647", 2147483647 },
        { "2147483648", 0 },
        { "-2147483648", std::numeric_limits<qint32>::min() },
        { "-2147483649", 0 },
        { "99999999999999999999999", 0 },
    };
    // The length comes from strlen, and streaming c.text into the expectation names the failing
    // case in the report.
    for (const Case &c : cases)
        EXPECT_EQ(benchwire::ParseInt(c.text, int(strlen(c.text))), c.expected) << c.text;
}

TEST(BenchFields, SplitsAtCommasAndNumbersFromOne)
{
    // The double comma makes five fields "7", "", "x", "-3" and "1234z", numbered 1 to 5.
    const QByteArray body("7,,x,-3,1234z");
    BenchFields f(body.constData(), body.size());
    EXPECT_EQ(f.count(), 5);
    EXPECT_EQ(f.toInt(1), 7);
    EXPECT_EQ(f.toInt(2), 0); // empty
    EXPECT_EQ(f.toInt(3), 0); // not a number
    EXPECT_EQ(f.toInt(4), -3);
    EXPECT_EQ(f.toInt(5), 0); // follow-up marker left in the last field
    EXPECT_EQ(f.toInt(6), 0); // beyond the record
    // Index 0 lies before the first field and reads as 0, like an index past the end.
    EXPECT_EQ(f.toInt(0), 0);
    EXPECT_EQ(f.text(3), QStringLiteral("x"));
    // scaled(1, 10) divides field 1 by 10: 255 / 10 = 25.5.
    EXPECT_DOUBLE_EQ(BenchFields("255", 3).scaled(1, 10), 25.5);
    // toInt16 keeps the low 16 bits, so 70000 wraps to 70000 - 65536 = 4464.
    EXPECT_EQ(BenchFields("70000", 5).toInt16(1), qint16(70000 - 65536));
}

TEST(BenchFields, DateTimeFieldsFallBackToFixedValues)
{
    // The date and the time fall back separately. A bad month keeps the time with this date, and a
    // bad time or a non-digit keeps the date with midnight. Twelve digits read a two-digit year as
    // 20yy, and six digits are a time only.
    const QDateTime noDate(QDate(2099, 12, 31), QTime(0, 0, 0));
    struct Case {
        const char *text;
        QDateTime expected;
    } cases[] = {
        { "20261213140312", QDateTime(QDate(2026, 12, 13), QTime(14, 3, 12)) },
        { "261213140312", QDateTime(QDate(2026, 12, 13), QTime(14, 3, 12)) }, { "0", noDate }, { "", noDate },
        { "00000000000000", noDate }, { "000000000000", noDate },
        { "20261313140312", QDateTime(QDate(2099, 12, 31), QTime(14, 3, 12)) }, // month 13
        { "20261213256012", QDateTime(QDate(2026, 12, 13), QTime(0, 0, 0)) }, // 25:60
        { "2026121314031x", QDateTime(QDate(2026, 12, 13), QTime(0, 0, 0)) },
        { "140312", QDateTime(QDate(2099, 12, 31), QTime(14, 3, 12)) }, // time only
    };
    for (const Case &c : cases)
        EXPECT_EQ(benchwire::ParseDateTime(c.text, int(strlen(c.text))), c.expected) << c.text;
}

TEST(BenchFields, ScalingRoundsHalvesToEven)
{
    // Scale multiplies, then rounds halves to even: 12.25 * 10 = 122.5 gives 122, 12.75 * 10 =
    // 127.5 gives 128, and -0.25 * 10 = -2.5 gives -2.
    EXPECT_EQ(benchwire::Scale(12.25, 10), 122);
    EXPECT_EQ(benchwire::Scale(12.75, 10), 128);
    EXPECT_EQ(benchwire::Scale(-0.25, 10), -2);
    EXPECT_EQ(benchwire::Round(2.5), 2);
    EXPECT_EQ(benchwire::Round(3.5), 4);
    // An infinite product gives 0 rather than an integer out of range.
    EXPECT_EQ(benchwire::Scale(1.0 / 0.0, 10), 0);
    // ClockText writes two digits each of year, month, day, hour, minute and second: 2026-01-02
    // 03:04:05 gives "260102030405".
    EXPECT_EQ(
        benchwire::ClockText(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))), QStringLiteral("260102030405"));
}
