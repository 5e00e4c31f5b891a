// The Firebird wrapper on a real embedded database: text in WIN1252, bound parameters, types,
// transactions and errors.
#include "fixtures_datastore.h"

#include <QDateTime>

namespace {

// Each test gets a database created at Data/roh.fdb with one table T, whose columns cover the
// integer, text, double, timestamp and smallint types that the tests bind and read back.
class FbDatabaseTest : public DatastoreFixture
{
protected:
    void SetUp() override
    {
        DatastoreFixture::SetUp();
        params.database = pfad(QStringLiteral("Data/roh.fdb"));
        ASSERT_TRUE(db.createDatabase(params)) << db.lastError().toStdString();
        ASSERT_TRUE(
            db.execute(QStringLiteral("create table T (ID integer, S varchar(80), D double precision, "
                                      "TS timestamp, K smallint)")))
            << db.lastError().toStdString();
    }
    // Kept after creation so that a second FbDatabase can open the same file and see only what db
    // has committed.
    FbConnectionParams params;
    FbDatabase db;
};

} // namespace

TEST(Win1252, EncodesTheCodePageAndReplacesWhatItCannotHold)
{
    // One case per text: the bytes it must encode to, and whether any character had to be
    // replaced.
    struct Fall {
        QString text;
        QByteArray bytes;
        bool ersetzt;
    };
    // Characters of the code page map one to one; characters outside it become a single '?' each
    // and set the flag, so a surrogate pair must not yield two.
    const Fall faelle[] = {
        { QStringLiteral("abc"), QByteArray("abc"), false },
        { QString::fromUtf8("ÄÖÜäöüß"), QByteArray("\xC4\xD6\xDC\xE4\xF6\xFC\xDF"), false },
        { QString::fromUtf8("µ°€"), QByteArray("\xB5\xB0\x80"), false },
        { QString::fromUtf8("a\u4e2db"), QByteArray("a?b"), true },
        { QString::fromUtf8("x\U0001F600y"), QByteArray("x?y"), true }, // one "?" for a surrogate pair
    };
    for (const Fall &f : faelle) {
        bool ersetzt = false;
        EXPECT_EQ(FbToWin1252(f.text, &ersetzt), f.bytes) << f.text.toStdString();
        EXPECT_EQ(ersetzt, f.ersetzt) << f.text.toStdString();
        // Only cases without replacement are decoded back, because a '?' cannot be turned into the
        // character it replaced.
        if (!f.ersetzt) {
            EXPECT_EQ(FbFromWin1252(f.bytes), f.text);
        }
    }
}

TEST_F(FbDatabaseTest, TextRoundTripsThroughTheDatabaseAsBoundValues)
{
    // The last two texts carry quotes, comment markers and placeholder signs; bound as values,
    // they must be stored exactly as written and never run as SQL.
    const QString texte[] = {
        QString::fromUtf8("Grüße aus Köln, Maß 5 µs bei 85 °C, €"),
        QStringLiteral("x'); delete from T; --"),
        QStringLiteral("'\"; :ID ? --"),
    };
    int id = 0;
    for (const QString &t : texte) {
        FbQuery ins(db, QStringLiteral("insert into T (ID, S) values (:ID, :S)"));
        // Named parameters are matched without regard to case or a leading colon, so ":s" binds
        // the placeholder :S.
        ins.bind(QStringLiteral("ID"), ++id);
        ins.bind(QStringLiteral(":s"), t);
        ASSERT_TRUE(ins.exec()) << ins.lastError().toStdString();
    }
    // With '?' placeholders, the values given to exec are bound in order.
    FbQuery ins(db, QStringLiteral("insert into T (ID, S) values (?, ?)"));
    ASSERT_TRUE(ins.exec({ ++id, QString::fromUtf8("Ohm Ω, Zeichen 中") }));

    // Reading through a second connection proves that the rows were committed, not only visible
    // inside db's own session.
    FbDatabase zweite;
    ASSERT_TRUE(zweite.connect(params)) << zweite.lastError().toStdString();
    FbQuery q(zweite, QStringLiteral("select ID, S from T order by ID"));
    ASSERT_TRUE(q.exec());
    QStringList gelesen;
    while (q.next())
        gelesen << q.value(QStringLiteral("s")).toString();
    ASSERT_EQ(gelesen.size(), 4) << "the injection text must not have deleted rows";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(gelesen.at(i), texte[i]);
    // Ω and 中 have no WIN1252 byte, so each one is stored and read back as '?'.
    EXPECT_EQ(gelesen.at(3), QStringLiteral("Ohm ?, Zeichen ?"));
}

TEST_F(FbDatabaseTest, TypesNullsAndProcedureOutputs)
{
    const QDateTime ts(QDate(2024, 2, 29), QTime(23, 59, 58, 123));
    // true is stored in the smallint column and reads back as 1; an invalid QVariant binds NULL.
    ASSERT_TRUE(db.execute(QStringLiteral("insert into T (ID, D, TS, K, S) values (?, ?, ?, ?, ?)"),
        { 7, 1.0 / 3.0, ts, true, QVariant() }));
    FbQuery q(db, QStringLiteral("select D, TS, K, S, ID from T where ID = ?"));
    ASSERT_TRUE(q.exec({ 7 }));
    ASSERT_TRUE(q.next());
    EXPECT_DOUBLE_EQ(q.value(0).toDouble(), 1.0 / 3.0);
    EXPECT_EQ(q.value(1).toDateTime(), ts);
    EXPECT_EQ(q.value(2).toInt(), 1);
    EXPECT_TRUE(q.isNull(3));
    EXPECT_FALSE(q.value(3).isValid());
    EXPECT_FALSE(q.next());

    // A value that does not fit its column is an error of that statement only.
    EXPECT_FALSE(db.execute(QStringLiteral("insert into T (ID, K) values (?, ?)"), { 8, 70000 }));
    // 70000 is outside the smallint range: the failure is kept in lastError, and the next
    // statement on the same connection still succeeds.
    EXPECT_FALSE(db.lastError().isEmpty());
    EXPECT_TRUE(db.execute(QStringLiteral("insert into T (ID, K) values (?, ?)"), { 8, 7 }));

    // An execute block with suspend returns its output row through next(), just as a select does.
    FbQuery p(db,
        QStringLiteral("execute block (A integer = ?) returns (B integer) as begin B = A * 2; suspend; end"));
    ASSERT_TRUE(p.exec({ 21 })) << p.lastError().toStdString();
    ASSERT_TRUE(p.next());
    EXPECT_EQ(p.value(0).toInt(), 42);
}

TEST_F(FbDatabaseTest, ExplicitTransactionsAndAutoCommit)
{
    FbDatabase zweite;
    ASSERT_TRUE(zweite.connect(params));
    // Counts through the second connection and returns -1 when the query fails, so a failure is
    // never mistaken for an empty table.
    auto anzahl = [&]() {
        FbQuery q(zweite, QStringLiteral("select count(*) from T"));
        return q.exec() && q.next() ? q.value(0).toInt() : -1;
    };
    ASSERT_TRUE(db.execute(QStringLiteral("insert into T (ID) values (1)")));
    EXPECT_EQ(anzahl(), 1) << "a statement outside a transaction is committed at once";

    ASSERT_TRUE(db.startTransaction());
    ASSERT_TRUE(db.execute(QStringLiteral("insert into T (ID) values (2)")));
    EXPECT_EQ(anzahl(), 1) << "not visible before the commit";
    // The rollback drops row 2, so after row 3 is committed the count is 2.
    ASSERT_TRUE(db.rollback());
    EXPECT_EQ(anzahl(), 1);

    ASSERT_TRUE(db.startTransaction());
    ASSERT_TRUE(db.execute(QStringLiteral("insert into T (ID) values (3)")));
    ASSERT_TRUE(db.commit());
    EXPECT_EQ(anzahl(), 2);
}

TEST_F(FbDatabaseTest, ErrorsAreReportedNotThrown)
{
    // Malformed SQL makes execute return false, and the message names the SQL error.
    EXPECT_FALSE(db.execute(QStringLiteral("select from nowhere")));
    EXPECT_TRUE(db.lastError().contains(QLatin1String("SQL error"))) << db.lastError().toStdString();

    FbQuery q(db, QStringLiteral("insert into NOSUCH values (1)"));
    EXPECT_FALSE(q.exec());
    EXPECT_NE(q.lastErrorCode(), 0);

    // Statements of a closed connection fail cleanly; after a reconnect they work again.
    FbQuery lesen(db, QStringLiteral("select count(*) from T"));
    // The statement is prepared before the disconnect and reused afterwards, so it must still work
    // once the connection is back.
    db.disconnect();
    EXPECT_FALSE(lesen.exec());
    EXPECT_FALSE(db.ping());
    ASSERT_TRUE(db.reconnect());
    EXPECT_TRUE(lesen.exec()) << lesen.lastError().toStdString();
    EXPECT_TRUE(lesen.next());

    // A file that is not a database.
    ASSERT_TRUE(schreiben(pfad(QStringLiteral("Data/kaputt.fdb")), QByteArray(8192, 'x')));
    // 8192 bytes of 'x' are no database: connect fails with a message and leaves the object
    // unconnected.
    FbDatabase kaputt;
    FbConnectionParams p;
    p.database = pfad(QStringLiteral("Data/kaputt.fdb"));
    EXPECT_FALSE(kaputt.connect(p));
    EXPECT_FALSE(kaputt.lastError().isEmpty());
    EXPECT_FALSE(kaputt.isConnected());

    // A client library that does not exist.
    FbDatabase ohne;
    // When the client library cannot be loaded, the error must name it, so the cause can be found.
    p.clientLibrary = pfad(QStringLiteral("libnichtda.so"));
    EXPECT_FALSE(ohne.connect(p));
    EXPECT_TRUE(ohne.lastError().contains(QLatin1String("libnichtda"))) << ohne.lastError().toStdString();
}
