/*
 * Builds and tears down the bench-link fixture and formats bench records for the tests. SetUp
 * roots settings and directories in the temporary directory, routes the operator prompt and every
 * log line into the fixture, and sets up a plant of 3 + 2 devices. It then creates the link with
 * its clock bound to pcZeit and records each queued mail. TearDown undoes this, link first.
 */
#include "fixtures_bench.h"

#include "testumgebung.h"

#include "fbdatabase.h"
#include "korvlib_ini.h"
#include "korvlib_logging.h"
#include "processenv.h"

#include <QDir>

void BenchUmgebungSetzen(const QString &wurzel)
{
    TestVerzeichnisseSetzen(wurzel, QStringLiteral("VELKA_TEST"));
    Env().build = QStringLiteral("4.15.11.325");
}

void BenchFixture::SetUp()
{
    ASSERT_TRUE(tmp.isValid());
    BenchUmgebungSetzen(tmp.path());
    SetOperatorPrompt(&prompt);
    SetLogListShown(true);
    SetLogListHook([this](const QString &t) { log << t; });
    BauteileSetzen(3, 2, 0); // devices 1, 2, 3, 11, 12
    ProgrammOptionenSetzen(TProgrammOptionen());
    link = std::make_unique<BenchLink>();
    // The link reads the PC time through this callback, so a test moves the clock by assigning
    // pcZeit.
    link->uhr = [this] { return pcZeit; };
    link->einstellungenLesen();
    QObject::connect(link.get(), &BenchLink::queueMail, [this](const QString &s, const QString &t) {
        mails.append({ s, t });
    });
}

void BenchFixture::TearDown()
{
    link.reset();
    // Removed only after the link is gone, so no later log line reaches the lambda of a destroyed
    // fixture.
    SetLogListHook(nullptr);
    SetLogListShown(false);
    SetOperatorPrompt(nullptr);
    BauteileSetzen(8, 8, 8);
    ProgrammOptionenSetzen(TProgrammOptionen());
    FreeIni();
    Env().terminating = false;
}

void BenchFixture::antwort(const QByteArray &text, char awaited)
{
    link->setAwaitedLetter(awaited ? awaited : text.at(0));
    link->datenEmpfangen(text);
}

QStringList BenchFixture::logZeilen(const QString &enthaelt) const
{
    QStringList out;
    for (const QString &l : log)
        if (enthaelt.isEmpty() || l.contains(enthaelt))
            out << l;
    return out;
}

QByteArray StatusSatz(const QMap<int, QByteArray> &felder, const QByteArray &ende)
{
    QByteArray s("Z");
    for (int i = 1; i <= 87; ++i) {
        if (i > 1)
            s += ',';
        // Missing fields are "0" and field 16 is "A0010", so an empty map gives "Z", 87 fields
        // with 86 commas, then the end marker.
        s += felder.value(i, i == 16 ? QByteArray("A0010") : QByteArray("0"));
    }
    return s + ende;
}

QByteArray DatenSatz(const QMap<int, QByteArray> &felder)
{
    QByteArray s("D");
    for (int i = 1; i <= 58; ++i) {
        if (i > 1)
            s += ',';
        s += felder.value(i, QByteArray("0"));
    }
    return s + '#';
}
