// Framing of the bench byte stream: awaited letter, terminators, chunk splits, follow-up
// markers, error stops and the bounded buffer.
#include "benchframer.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

struct Recorder : BenchFramer::Handler {
    QStringList records; // letter + body
    QStringList followUps;
    int dropped = 0;
    QByteArray stopOn; // letters whose error answer ("E" after the letter) ends the pass
    bool evaluateRecord(char letter, const char *body, int len) override
    {
        records << QString(QLatin1Char(letter)) + QString::fromLatin1(body, len);
        return stopOn.contains(letter) && body[0] == 'E';
    }
    void followUp(char m) override { followUps << QString(QLatin1Char(m)); }
    void overflowDropped(int n) override { dropped += n; }
};

// One step of a recorded conversation: the letter the client's command awaits, the bench's
// answer and the records it must produce.
struct Step {
    char awaited;
    QByteArray answer;
    QStringList records;
};

const QByteArray kZ1 = "Z20261213140312,1,3,0,2,17,0,0,1,3,0,0,,CAN,10010010010,A0110,5,41,0,0,3,300,200";
const QByteArray kZ2 = "Z20261213140312,1,3,0,2,17,0,0,1,3,0,0,,CAN,10010010010,A0110,5,41,0,0,4,301,201";
const QByteArray kD = "D17,20261213140300,41,1200,4,3,1,250,240";

QVector<Step> conversation()
{
    return {
        { 'Z', kZ1 + "z#" + kZ2 + "#", { QString::fromLatin1(kZ1 + "z"), QString::fromLatin1(kZ2) } },
        { 'D', kD + "#", { QString::fromLatin1(kD) } },
        { 'T', "T0#", { QStringLiteral("T0") } },
        { 'N', "N17,20261213140300,3,1200,0,0,1500,200,0,5,6,7,8,9#",
            { QStringLiteral("N17,20261213140300,3,1200,0,0,1500,200,0,5,6,7,8,9") } },
        { 'P', "P1#", { QStringLiteral("P1") } },
    };
}

} // namespace

TEST(BenchFramer, ConversationSplitAtEveryPositionGivesTheSameRecords)
{
    const QVector<Step> steps = conversation();
    int maxLen = 0;
    for (const Step &s : steps)
        maxLen = qMax(maxLen, s.answer.size());
    for (int split = 0; split <= maxLen; ++split) {
        BenchFramer framer;
        Recorder rec;
        QStringList expected;
        for (const Step &s : steps) {
            framer.setAwaited(s.awaited);
            const int p = qMin(split, s.answer.size());
            framer.append(s.answer.left(p));
            framer.process(rec);
            framer.append(s.answer.mid(p));
            framer.process(rec);
            expected << s.records;
            EXPECT_EQ(framer.awaited(), 0) << "split " << split;
        }
        EXPECT_EQ(rec.records, expected) << "split " << split;
        EXPECT_EQ(framer.bufferedSize(), 0);
        EXPECT_EQ(rec.followUps, QStringList { QStringLiteral("z") });
    }
}

TEST(BenchFramer, ByteByByteDeliveryEvaluatesEachRecordOnce)
{
    BenchFramer framer;
    Recorder rec;
    QStringList expected;
    for (const Step &s : conversation()) {
        framer.setAwaited(s.awaited);
        for (char c : s.answer) {
            framer.append(&c, 1);
            framer.process(rec);
        }
        expected << s.records;
    }
    EXPECT_EQ(rec.records, expected);
}

TEST(BenchFramer, OnlyTheAwaitedRecordIsTakenOthersStay)
{
    BenchFramer framer;
    Recorder rec;
    framer.setAwaited('D');
    framer.append(QByteArray("Z1,2#D5,6#"));
    framer.process(rec);
    // The terminator of the Z record lies before the awaited letter: the Z text is stale.
    EXPECT_EQ(rec.records, QStringList { QStringLiteral("D5,6") });
    EXPECT_EQ(framer.bufferedSize(), 0);

    // A record of another letter behind the awaited one stays for its own command.
    framer.setAwaited('D');
    framer.append(QByteArray("D7#Z9#"));
    framer.process(rec);
    EXPECT_EQ(rec.records.last(), QStringLiteral("D7"));
    EXPECT_EQ(framer.buffered(), QByteArray("Z9#"));
    framer.setAwaited('Z');
    framer.process(rec);
    EXPECT_EQ(rec.records.last(), QStringLiteral("Z9"));
}

TEST(BenchFramer, NothingTakeableLeavesThePassWithoutLoopingOrDiscarding)
{
    BenchFramer framer;
    Recorder rec;
    framer.setAwaited('D');
    framer.append(QByteArray("Z1,2#Z3#")); // terminators but no D
    framer.process(rec);
    EXPECT_TRUE(rec.records.isEmpty());
    EXPECT_EQ(framer.buffered(), QByteArray("Z1,2#Z3#"));
    EXPECT_EQ(framer.awaited(), 'D');

    BenchFramer f2;
    f2.setAwaited('Z');
    f2.append(QByteArray("##Z1#")); // one leading terminator is dropped per pass
    f2.process(rec);
    EXPECT_EQ(f2.buffered(), QByteArray("#Z1#"));
    f2.process(rec);
    EXPECT_EQ(rec.records.last(), QStringLiteral("Z1"));

    // No awaited letter: nothing is taken at all.
    BenchFramer f3;
    f3.append(QByteArray("Z1#"));
    f3.process(rec);
    EXPECT_EQ(f3.bufferedSize(), 3);
}

TEST(BenchFramer, RecordSplitAfterStaleTextIsEvaluatedWhenItsTerminatorArrives)
{
    BenchFramer framer;
    Recorder rec;
    framer.setAwaited('D');
    framer.append(QByteArray("Zstale#D1,2"));
    framer.process(rec);
    EXPECT_TRUE(rec.records.isEmpty());
    EXPECT_EQ(framer.awaited(), 'D'); // still waiting for the rest of the D record
    framer.append(QByteArray(",3#"));
    framer.process(rec);
    EXPECT_EQ(rec.records, QStringList { QStringLiteral("D1,2,3") });
    EXPECT_EQ(framer.awaited(), 0);
}

TEST(BenchFramer, ErrorAnswerEndsThePassAndLeavesTheRest)
{
    BenchFramer framer;
    Recorder rec;
    rec.stopOn = "Z";
    framer.setAwaited('Z');
    framer.append(QByteArray("ZE105z#Z1,2#"));
    framer.process(rec);
    EXPECT_EQ(rec.records, QStringList { QStringLiteral("ZE105z") });
    EXPECT_EQ(framer.buffered(), QByteArray("Z1,2#"));
    EXPECT_EQ(framer.awaited(), 0);
}

TEST(BenchFramer, FloodWithoutTerminatorStaysBounded)
{
    BenchFramer framer;
    Recorder rec;
    framer.setAwaited('Z');
    const QByteArray chunk(64 * 1024, 'Z');
    for (int i = 0; i < 40; ++i) {
        framer.append(chunk);
        framer.process(rec);
        EXPECT_LE(framer.bufferedSize(), BenchFramer::kMaxBuffer);
    }
    EXPECT_GT(rec.dropped, 0);
    // After the flood a complete record is still recognised.
    framer.append(QByteArray("1,2#"));
    framer.process(rec);
    ASSERT_EQ(rec.records.size(), 1);
    EXPECT_TRUE(rec.records.first().endsWith(QStringLiteral("1,2")));
}

TEST(BenchFramer, DataArrivingDuringAnEvaluationIsTakenAfterIt)
{
    struct Reentrant : Recorder {
        BenchFramer *framer = nullptr;
        bool evaluateRecord(char letter, const char *body, int len) override
        {
            Recorder::evaluateRecord(letter, body, len);
            if (records.size() == 1) {
                framer->append(QByteArray(200000, 'x')); // would move the buffer under the record
                framer->append(QByteArray("#Z2#"));
                framer->setAwaited('Z');
                framer->process(*this); // a nested data event: no effect now
            }
            return false;
        }
    } rec;
    BenchFramer framer;
    rec.framer = &framer;
    framer.setAwaited('Z');
    framer.append(QByteArray("Z1#"));
    framer.process(rec);
    EXPECT_EQ(rec.records, (QStringList { QStringLiteral("Z1"), QStringLiteral("Z2") }));
}

TEST(BenchFramer, ResetDropsTheHalfRecordOfTheClosedConnection)
{
    BenchFramer framer;
    Recorder rec;
    framer.setAwaited('D');
    framer.append(kD.left(20)); // the connection closes in the middle of the record
    framer.process(rec);
    EXPECT_TRUE(rec.records.isEmpty());
    framer.reset();
    EXPECT_FALSE(framer.answerPending());
    EXPECT_EQ(framer.bufferedSize(), 0);
    framer.setAwaited('D'); // the poll repeated on the new connection
    framer.append(kD + "#");
    framer.process(rec);
    EXPECT_EQ(rec.records, QStringList { QString::fromLatin1(kD) });
}

TEST(BenchFramer, ResetDuringAnEvaluationKeepsTheRecordAndTakesOnlyNewData)
{
    // A dialog of the evaluation lets the event loop run: the connection closes, a new one opens,
    // its first answer arrives. The record being evaluated stays readable; the rest of the old
    // buffer (a record and a half) is not taken.
    struct Reconnect : Recorder {
        BenchFramer *framer = nullptr;
        QByteArray seen;
        bool evaluateRecord(char letter, const char *body, int len) override
        {
            Recorder::evaluateRecord(letter, body, len);
            if (records.size() == 1) {
                framer->reset();
                framer->setAwaited('Z');
                framer->append(QByteArray("Z9#"));
                framer->process(*this);
                seen = QByteArray(body, len); // still the record's text
            }
            return false;
        }
    } rec;
    BenchFramer framer;
    rec.framer = &framer;
    framer.setAwaited('Z');
    framer.append(QByteArray("Z1z#Z2#Z3,4"));
    framer.process(rec);
    EXPECT_EQ(rec.seen, QByteArray("Z1z").mid(1));
    EXPECT_EQ(rec.records, (QStringList { QStringLiteral("Z1z"), QStringLiteral("Z9") }));
    EXPECT_EQ(framer.bufferedSize(), 0);
    EXPECT_FALSE(framer.answerPending());
}
