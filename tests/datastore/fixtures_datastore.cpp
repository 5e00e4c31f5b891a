/*
 * Implements the data-store fixture and its helpers. SetUp points the settings, directories and
 * scripted prompt at a fresh temporary directory; modul then builds a data module on those
 * settings. wert and zweiteVerbindung reach the same database through a separate connection built
 * from the same settings. ErgebnisAbwarten waits for the storage thread to go idle around a
 * hand-over and turns what it observed into one result code.
 */
#include "fixtures_datastore.h"

#include "testumgebung.h"

#include "korvlib_ini.h"
#include "korvlib_logging.h"
#include "messdatenspeicher.h"
#include "processenv.h"

#include <QDir>
#include <QFile>
#include <QProcess>

void DatastoreFixture::SetUp()
{
    ASSERT_TRUE(tmp.isValid());
    umgebungSetzen(tmp.path());
}

void DatastoreFixture::umgebungSetzen(const QString &wurzel)
{
    TestUmgebungSetzen(wurzel);
    // Error texts from the data module land in the scripted prompt, where fehler() reads them;
    // TearDown detaches it before the prompt member is destroyed.
    SetOperatorPrompt(&prompt);
}

void TestUmgebungSetzen(const QString &wurzel)
{
    TestVerzeichnisseSetzen(wurzel, QStringLiteral("VELKA_TEST"));
    Env().build = QStringLiteral("4.15.11.325");
}

void DatastoreFixture::TearDown()
{
    SetOperatorPrompt(nullptr);
    FreeIni();
}

std::unique_ptr<TDMVelka> DatastoreFixture::modul(bool starten)
{
    auto m = std::make_unique<TDMVelka>();
    // Zero wait and permission to create the database, because each test starts on an empty data
    // directory.
    m->VersionFehlerWarteMs = 0;
    m->DatenbankAnlegenErlaubt = true;
    if (starten) {
        // EXPECT rather than ASSERT because the function returns a value; on failure the collected
        // error prompts are shown, joined with '|'.
        EXPECT_TRUE(m->DataModuleCreate()) << fehler().join(QLatin1Char('|')).toStdString();
    }
    return m;
}

bool DatastoreFixture::zweiteVerbindung(FbDatabase &db)
{
    // This module only reads the settings to build connection parameters; it is never started.
    TDMVelka m;
    m.EinstellungenLesen();
    const bool ok = db.connect(m.VerbindungsParameter());
    EXPECT_TRUE(ok) << db.lastError().toStdString();
    return ok;
}

QVariant DatastoreFixture::wert(const QString &sql, const QVariantList &params)
{
    FbDatabase db;
    if (!zweiteVerbindung(db))
        return QVariant();
    FbQuery q(db, sql);
    // A failed execution and an empty result both fail the test and return an invalid QVariant.
    if (!q.exec(params) || !q.next()) {
        ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().toStdString();
        return QVariant();
    }
    return q.value(0);
}

bool DatastoreFixture::schreiben(const QString &pfad, const QByteArray &inhalt)
{
    QFile f(pfad);
    // Success only when every byte was written; WriteOnly replaces any earlier content.
    return f.open(QIODevice::WriteOnly) && f.write(inhalt) == inhalt.size();
}

QString DatastoreFixture::lesen(const QString &pfad)
{
    QFile f(pfad);
    // A missing or unreadable file gives an empty string, the same as an empty file.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool WerkzeugAusfuehren(const QString &programm, const QStringList &argumente, QString *ausgabe)
{
    QProcess p;
    // stdout and stderr are merged, so ausgabe holds both in the order they arrived.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(programm, argumente); // inherits FIREBIRD and FIREBIRD_LOCK of this process
    // After 60 s, or if the program never started, this returns false and leaves ausgabe
    // untouched.
    if (!p.waitForFinished(60000))
        return false;
    if (ausgabe)
        *ausgabe = QString::fromLocal8Bit(p.readAll());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

int ErgebnisAbwarten(TDMVelka &m, const std::function<int()> &uebergabe, bool mitMeldung)
{
    TMessdatenSpeicher *s = m.Messdatenspeicher();
    // Idle first, so the counts taken next reflect only this hand-over.
    EXPECT_TRUE(s->leerlaufAbwarten(60000));
    const int spool = s->offeneZeilen(), abgelehnt = s->abgelehntAnzahl();
    int gemeldet = -1;
    // The lambda captures a local by reference; it is disconnected before the function returns.
    const auto c = QObject::connect(
        s, &TMessdatenSpeicher::gespeichert, [&gemeldet](const TMessdatensatz &, int e) { gemeldet = e; });
    const int r = uebergabe();
    if (r == SpeichernUebergeben)
        EXPECT_TRUE(s->leerlaufAbwarten(60000));
    QObject::disconnect(c);
    if (r != SpeichernUebergeben)
        return r;
    // A measurement or event row handed over always gets a result; none at all is a fault of its
    // own (-1), never taken for success.
    if (mitMeldung)
        return gemeldet;
    // Example: 3 open journal rows before and 4 after gives SpeichernDbFehler; equal counts give
    // SpeichernOk.
    return s->offeneZeilen() > spool || s->abgelehntAnzahl() > abgelehnt ? SpeichernDbFehler : SpeichernOk;
}
