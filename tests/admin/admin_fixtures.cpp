/*
 * Builds a fresh program environment for each admin test in its own temporary directory: a
 * settings file, a data module on a database file, a second database connection for the test, and
 * the admin window, all torn down in reverse order. Two templates are shared across the test
 * process: the empty database built by the first datenmodulStarten and the settings file left by
 * the first window of a test without extra settings. Later tests copy them instead of building
 * them again, and the first test's directory is rewritten in the settings copy. Helpers store
 * tests and measurement rows, count rows, answer modal dialogs by polling, and save screenshots.
 */
#include "admin_fixtures.h"

#include "korvlib_ini.h"
#include "processenv.h"
#include "testumgebung.h"
#include "testwarten.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

namespace {
// A new empty database is made once per test process (its schema costs many synchronous
// commits); every test starts on its own copy.
QTemporaryDir &vorlageVerzeichnis()
{
    static QTemporaryDir d;
    return d;
}
QString vorlage()
{
    return vorlageVerzeichnis().filePath(QStringLiteral("leer.fdb"));
}
} // namespace

// Directory of the test whose window wrote the settings template, set by fensterStarten; SetUp
// replaces it with its own directory in the template's text.
QString &vorlageWurzel()
{
    static QString w;
    return w;
}

QString AdminFixture::iniVorlage()
{
    return vorlageVerzeichnis().filePath(QStringLiteral("BRENMAR.INI"));
}

void AdminFixture::SetUp()
{
    ASSERT_TRUE(tmp.isValid());
    TestVerzeichnisseSetzen(tmp.path(), QStringLiteral("VELKA_ADMIN_TEST"));
    ProcessEnv &e = Env();
    e.build = QStringLiteral("4.15.11.325");
    e.productInfo = QStringLiteral("Velka ADMIN (build 4.15.11.325 brenmar elektronik)");
    // Every setting a window reads is written back once with its default (each write synced):
    // tests without settings of their own start from the file a first window left behind.
    if (zusatzEinstellungen().isEmpty() && QFile::exists(iniVorlage())) {
        QFile v(iniVorlage());
        ASSERT_TRUE(v.open(QIODevice::ReadOnly));
        // The paths in it are those of the first test's directory.
        const QByteArray text = v.readAll().replace(vorlageWurzel().toUtf8(), tmp.path().toUtf8());
        // Written to the test's own settings path, so the existence check below takes the early
        // return without writing the default file.
        QFile n(e.iniPath);
        ASSERT_TRUE(n.open(QIODevice::WriteOnly));
        n.write(text);
    }
    QFile ini(e.iniPath);
    // An existing settings file is used as it is; only the process state that reads it is reset:
    // the settings are freed, the scripted prompt is installed, separators become comma and
    // semicolon, and the device counts become 4, 4, 0, as in the default file.
    if (ini.exists()) {
        FreeIni();
        SetOperatorPrompt(&prompt);
        SetDecimalSeparator(QLatin1Char(','));
        SetListSeparator(QLatin1Char(';'));
        BauteileSetzen(4, 4, 0);
        return;
    }
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // Defaults: two strings of four devices each, none in the third; the subclass's extra text
    // follows the [Velka] section, so lines without a header of their own fall into it.
    ini.write((QStringLiteral("[Programm]\r\nFullscreen=0\r\nAnzahl_straenge=2\r\nAnzahl_DUT_Strang1=4\r\n"
                              "Anzahl_DUT_Strang2=4\r\nAnzahl_DUT_Strang3=0\r\n"
                              "[Velka]\r\nIPAdresse=127.0.0.1\r\n")
        + zusatzEinstellungen())
                  .toUtf8());
    ini.close();
    FreeIni();
    SetOperatorPrompt(&prompt);
    SetDecimalSeparator(QLatin1Char(','));
    SetListSeparator(QLatin1Char(';'));
    BauteileSetzen(4, 4, 0);
}

void AdminFixture::TearDown()
{
    // QPointer turns into null for an answerer that already deleted itself, and deleting null does
    // nothing.
    for (const QPointer<QTimer> &t : qAsConst(m_warter))
        delete t.data();
    m_warter.clear();
    // The window's binding is released before the window is destroyed, and the test's connection
    // is closed before the data module goes.
    if (window)
        window->AnbindungFreigeben();
    window.reset();
    if (db)
        db->disconnect();
    db.reset();
    dm.reset();
    // Process-wide state goes back for the next test: the terminating flag, no prompt, device
    // counts 8, 8, 8.
    Env().terminating = false;
    SetOperatorPrompt(nullptr);
    BauteileSetzen(8, 8, 8);
    FreeIni();
}

void AdminFixture::datenmodulStarten()
{
    const QString datei = Env().dataDir + QStringLiteral("/DB_VelkaAK.FDB");
    // From the second test on, the template database is copied in, so DataModuleCreate opens a
    // ready file instead of building the schema.
    if (QFile::exists(vorlage()))
        ASSERT_TRUE(QFile::copy(vorlage(), datei));
    dm = std::make_unique<TDMVelka>();
    dm->VersionFehlerWarteMs = 0;
    dm->DatenbankAnlegenErlaubt = true;
    // On failure the error prompts collected so far are printed, joined with '|'.
    ASSERT_TRUE(dm->DataModuleCreate()) << texte("error").join(QLatin1Char('|')).toStdString();
    // The first test keeps its newly built database as the template: the data sets are closed, the
    // file is copied and the data module connects again.
    if (!QFile::exists(vorlage())) {
        dm->DatenmengenSchliessen(true);
        ASSERT_TRUE(QFile::copy(datei, vorlage()));
        ASSERT_TRUE(dm->DatenbankVerbinden());
    }
    // The test's own SQL runs on a separate connection with the data module's connection
    // parameters.
    db = std::make_unique<FbDatabase>();
    ASSERT_TRUE(db->connect(dm->VerbindungsParameter())) << db->lastError().toStdString();
}

void AdminFixture::fensterStarten()
{
    window = std::make_unique<TFoAdmin>();
    window->setDatenmodul(dm.get());
    window->FormenErzeugen();
    window->AnbindungErzeugen();
    window->show();
    window->FormActivate();
    QCoreApplication::processEvents();
    // Only the first window of a test without extra settings leaves its settings file as the
    // template, together with its directory for the path rewrite in SetUp.
    if (zusatzEinstellungen().isEmpty() && !QFile::exists(iniVorlage())) {
        CloseIni();
        QFile::copy(Env().iniPath, iniVorlage());
        vorlageWurzel() = tmp.path();
    }
}

qint32 AdminFixture::versuchAnlegen(const QString &nr, qint32 zyklen, qint32 datensaetze)
{
    // Stored twice: first as a new test, so the key the database assigns can be read back by test
    // number, then again with that key and the values below.
    TVersuchskopfDaten k;
    VersuchskopfLeeren(k);
    k.VERSUCHSNR = nr;
    EXPECT_TRUE(dm->VersuchSpeichern(k, true));
    FbQuery q(*db, QStringLiteral("select AUFTRAGKEY from AUFTRAEGE where VERSUCHSNR = ?"));
    qint32 key = 0;
    if (q.exec({ nr }) && q.next())
        key = q.value(0).toInt();
    q.close();
    EXPECT_GT(key, 0);
    k.AUFTRAGKEY = key;
    k.BAUTEILART = 3;
    k.REGELUNG = QLatin1Char('A');
    k.LASTSTROM = 80;
    k.LASTDAUER_STRANG1 = k.LASTDAUER_STRANG2 = 2.0;
    k.GESAMTZYKLUSANZAHL = 5000;
    // Every active device of the current counts is marked occupied.
    for (int n : AktiveBauteile())
        k.BELEGUNG_AKTUELL[size_t(n)] = true;
    EXPECT_TRUE(dm->VersuchSpeichern(k, false));
    // The cycle and data-set counters are written by SQL only when one of them is non-zero.
    if (zyklen > 0 || datensaetze > 0)
        EXPECT_TRUE(db->execute(QStringLiteral("update AUFTRAEGE set ANZAHLZYKLENBISHER = ?, "
                                               "ANZAHLDATENSAETZE = ? where AUFTRAGKEY = ?"),
            { zyklen, datensaetze, key }))
            << db->lastError().toStdString();
    return key;
}

void AdminFixture::messdatenEinfuegen(
    qint32 key, int zyklen, const QVector<int> &bauteile, const QString &text, int ab)
{
    // All rows go in one transaction; a failing insert leaves the helper through ASSERT without a
    // commit.
    ASSERT_TRUE(db->startTransaction());
    FbQuery ins(*db,
        QStringLiteral("insert into MESSDATEN (AUFTRAGKEY, ZEITPUNKT, ZYKLUSNR, STRANG, BAUTEILNR, EREIGNIS, "
                       "EREIGNISTEXT, TEMP_MAX_A, VF_ANFANG, RTH_A) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    const QDateTime t0(QDate(2026, 3, 1), QTime(8, 0, 0));
    // Cycles ab..zyklen inclusive, 4 s apart, and a device number above 10 is written as string 2.
    // Example: zyklen 400 and devices {1, 2, 3} give 1200 event-4 rows and 40 event-7 rows.
    for (int z = ab; z <= zyklen; ++z) {
        const QDateTime t = t0.addSecs(z * 4);
        for (int b : bauteile)
            ASSERT_TRUE(ins.exec({ key, t, z, b > 10 ? 2 : 1, b, 4, QStringLiteral("DZyklus"),
                25.0 + z * 0.01 + b, 1000.0 + b, 0.25 }))
                << ins.lastError().toStdString();
        // The event row of every 10th cycle comes half a second after the device rows, with null
        // measurement columns and the text "Ereignis" when none is given.
        if (z % 10 == 0)
            ASSERT_TRUE(ins.exec({ key, t.addMSecs(500), z, 1, 0, 7,
                text.isEmpty() ? QStringLiteral("Ereignis") : text, QVariant(), QVariant(), QVariant() }))
                << ins.lastError().toStdString();
    }
    ASSERT_TRUE(db->commit()) << db->lastError().toStdString();
}

void AdminFixture::akkurveEinfuegen(qint32 key, int bauteil, int zth)
{
    // The curve row holds cycle 1 with inverse -1 and WURZEL_T 0, and no point values.
    ASSERT_TRUE(
        db->execute(QStringLiteral("insert into AKKURVEN (AUFTRAGKEY, ZEITPUNKT, ZYKLUSNR, ZYKLUSNR_INV, "
                                   "BAUTEILNR, WURZEL_T, ZTH) values (?, ?, 1, -1, ?, 0, ?)"),
            { key, QDateTime::currentDateTime(), bauteil, zth }))
        << db->lastError().toStdString();
}

qint64 AdminFixture::anzahl(const QString &sql, const QVariantList &params)
{
    FbQuery q(*db, sql);
    // A failing query or an empty result records a test failure and returns -1, so the caller's
    // comparison fails too.
    if (!q.exec(params) || !q.next()) {
        ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().toStdString();
        return -1;
    }
    const qint64 n = q.value(0).toLongLong();
    q.close();
    return n;
}

// The dialog only appears inside the call the test makes next, so a 20 ms timer polls for an
// active modal widget; the first one found gets the action, and the timer stops and deletes
// itself. The elapsed time lives in a shared counter the connected lambda updates. Example: with
// maxMs 5000 the timer gives up on its 251st tick, when the counter reaches 5020, and the action
// never runs.
void AdminFixture::modalBeantworten(std::function<void(QWidget *)> aktion, int maxMs)
{
    auto *warten = new QTimer;
    m_warter << warten;
    auto start = std::make_shared<qint64>(0);
    QObject::connect(warten, &QTimer::timeout, [warten, aktion, start, maxMs] {
        *start += 20;
        // The modal check comes before the time check, so a dialog showing on the last tick is
        // still answered.
        if (QWidget *m = QApplication::activeModalWidget()) {
            warten->stop();
            warten->deleteLater();
            aktion(m);
        } else if (*start > maxMs) {
            warten->stop();
            warten->deleteLater();
        }
    });
    warten->start(20);
}

bool AdminFixture::BildAblegen(QWidget *w, const QString &name)
{
    // Pictures go to VELKA_BINARY_DIR/screenshots when that variable is set, otherwise below the
    // current directory.
    const QString dir = (qEnvironmentVariableIsSet("VELKA_BINARY_DIR") ? qEnvironmentVariable("VELKA_BINARY_DIR")
                                                                       : QDir::currentPath())
        + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    QWidget *fenster = w->window();
    // Only the admin main window is resized to 1366 × 768; a widget in another top-level window is
    // captured at that window's size.
    if (fenster == static_cast<QWidget *>(window.get()))
        fenster->resize(1366, 768);
    // Events are processed so the resize is laid out before grab.
    QCoreApplication::processEvents();
    return fenster->grab().save(dir + QStringLiteral("/admin_") + name + QStringLiteral(".png"));
}
