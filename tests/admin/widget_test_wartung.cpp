// The page "Tools" on a real embedded database: deleting a test behind the access code, the query
// tool with its guard, backup and restore through the service manager.
#include "admin_fixtures.h"
#include "backupdateien.h"
#include "parampanel.h"
#include "processenv.h"
#include "tdmvelka.h"
#include "testwarten.h"
#include "toolsseite.h"
#include "wartung.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

namespace {

// Fixture for the Tools page tests: zweiVersuche builds the data and window, antworten scripts the
// modal dialogs a button click opens, and code, abbrechen and datei build the single answers.
class AdminWartung : public AdminFixture
{
protected:
    // Creates the tests "WEG-1" (key in a) and "BLEIBT" (key in b), each with measurement rows and
    // one curve row, so every test can check that only a's rows are touched; WEG-1 is then chosen
    // in the parameter panel and the page control is switched to index 6.
    void zweiVersuche()
    {
        datenmodulStarten();
        a = versuchAnlegen(QStringLiteral("WEG-1"), 30, 90);
        b = versuchAnlegen(QStringLiteral("BLEIBT"), 30, 90);
        messdatenEinfuegen(a, 30, { 1, 2 });
        messdatenEinfuegen(b, 30, { 1, 2 });
        akkurveEinfuegen(a, 1, 0);
        akkurveEinfuegen(b, 1, 0);
        fensterStarten();
        QComboBox *lk = window->paramPanel()->lookupVersuchsnr();
        lk->setCurrentIndex(lk->findText(QStringLiteral("WEG-1")));
        // setCurrentIndex alone does not emit activated, which Qt only sends on a user choice;
        // emitting it by hand makes the panel load WEG-1, as the next line checks.
        emit lk->activated(lk->currentIndex());
        ASSERT_EQ(window->paramPanel()->record().AUFTRAGKEY, a);
        window->pageControl()->setCurrentIndex(6);
    }
    TToolsSeite *tools() const { return anbindung()->tools(); }
    // The memo as a list of lines, so a test can compare the whole log or just its first or last
    // entries.
    QStringList memo() const { return tools()->memo()->toPlainText().split(QLatin1Char('\n')); }
    // Row count of one table for one test key; the table name goes into the SQL text, the key is
    // bound as a parameter.
    qint64 zeilen(const char *tabelle, qint32 key)
    {
        return anzahl(
            QStringLiteral("select count(*) from %1 where AUFTRAGKEY = ?").arg(QLatin1String(tabelle)),
            { key });
    }

    // The dialogs in the order they come: each answer handles the next modal dialog.
    void antworten(QList<std::function<void(QWidget *)>> folge)
    {
        // The list and the last answered dialog live in shared pointers because the timer lambda
        // is copied by connect, and every call must see the same state.
        auto rest = std::make_shared<QList<std::function<void(QWidget *)>>>(std::move(folge));
        // The timer is added to m_warter, so it stays there after the list runs out and stops.
        auto *t = new QTimer;
        m_warter << t;
        // A QPointer becomes null once its dialog is deleted, so a new dialog that happens to get
        // the same address is still seen as new and gets the next answer.
        auto letzter = std::make_shared<QPointer<QWidget>>();
        // Polls every 20 ms. A tick does nothing when no modal dialog is up, when the dialog
        // already answered is still on screen, or when the list is used up. Otherwise it hands the
        // dialog to the next answer. If a scripted dialog never appears, the timer keeps running.
        QObject::connect(t, &QTimer::timeout, [t, rest, letzter] {
            QWidget *m = QApplication::activeModalWidget();
            if (!m || m == letzter->data() || rest->isEmpty())
                return;
            *letzter = m;
            auto f = rest->takeFirst();
            f(m);
            if (rest->isEmpty())
                t->stop();
        });
        t->start(20);
    }
    // Answer for the access code dialog: checks its object name and that the line edit hides what
    // is typed, then types the text and confirms with Return.
    static std::function<void(QWidget *)> code(const QString &text)
    {
        return [text](QWidget *m) {
            // ASSERT inside the lambda only returns from the lambda; the failure is still recorded
            // for the test.
            ASSERT_EQ(m->objectName(), QStringLiteral("ProPasswordDialog"));
            auto *ed = m->findChild<QLineEdit *>();
            ASSERT_NE(ed, nullptr);
            EXPECT_EQ(ed->echoMode(), QLineEdit::Password);
            QTest::keyClicks(ed, text);
            QTest::keyClick(ed, Qt::Key_Return);
        };
    }
    // Presses Escape on the dialog, which rejects it, after checking that it is the expected
    // dialog.
    static std::function<void(QWidget *)> abbrechen(const char *name)
    {
        return [name](QWidget *m) {
            EXPECT_EQ(m->objectName(), QString::fromLatin1(name));
            QTest::keyClick(m, Qt::Key_Escape);
        };
    }
    static std::function<void(QWidget *)> ok(const char *name)
    {
        return [name](QWidget *m) {
            EXPECT_EQ(m->objectName(), QString::fromLatin1(name));
            if (auto *box = qobject_cast<QMessageBox *>(m))
                box->button(QMessageBox::Ok)->click();
        };
    }
    // Answer for a widget-based QFileDialog: puts the path into its child line edit named
    // fileNameEdit and confirms with Return. It fails the test if the dialog is not a QFileDialog
    // or has no such child.
    static std::function<void(QWidget *)> datei(const QString &pfad)
    {
        return [pfad](QWidget *m) {
            auto *fd = qobject_cast<QFileDialog *>(m);
            ASSERT_NE(fd, nullptr);
            auto *ed = fd->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(ed, nullptr);
            ed->setText(pfad);
            QTest::keyClick(ed, Qt::Key_Return);
        };
    }

    // Keys of the two tests from zweiVersuche: a is the one to delete, b must stay.
    qint32 a = 0, b = 0;
};

TEST_F(AdminWartung, DeletingNeedsTheExactCodeAndRemovesOnlyThatTest)
{
    zweiVersuche();
    const QString zugang = dm->DatenbankPasswort();
    ASSERT_FALSE(zugang.isEmpty());

    // No backup first; the code in other letter case is refused and nothing happens.
    antworten({ abbrechen("WarningDialog"), code(zugang.toUpper()) });
    // The click returns only after both dialogs are answered, because each dialog runs its own
    // modal loop inside the click.
    QTest::mouseClick(tools()->btnLoeschen(), Qt::LeftButton);
    // A code in other letter case is refused, so the rows stay and nothing is written to the memo.
    EXPECT_EQ(zeilen("AUFTRAEGE", a), 1);
    EXPECT_EQ(zeilen("MESSDATEN", a), 60 + 3);
    EXPECT_TRUE(tools()->memo()->toPlainText().isEmpty());

    antworten({ abbrechen("WarningDialog"), code(zugang) });
    QTest::mouseClick(tools()->btnLoeschen(), Qt::LeftButton);
    // After the right code, each of the three tables has no rows for a but still has rows for b.
    for (const char *t : { "AUFTRAEGE", "MESSDATEN", "AKKURVEN" }) {
        EXPECT_EQ(zeilen(t, a), 0) << t;
        EXPECT_GT(zeilen(t, b), 0) << t;
    }
    EXPECT_EQ(zeilen("MESSDATEN", b), 60 + 3);
    const QString k = QString::number(a);
    // The log shows the five delete statements in their fixed order, then the commit, so a change
    // in that order shows up here.
    EXPECT_EQ(memo(),
        (QStringList { QStringLiteral("WEG-1 Daten werden gelöscht."),
            QStringLiteral("=================== Delete started ===================="),
            QStringLiteral("delete from Auftraege where auftragkey = ") + k,
            QStringLiteral("delete from Messdaten where auftragkey = ") + k,
            QStringLiteral("delete from Akkurven where auftragkey = ") + k,
            QStringLiteral("delete from Messdaten_Pyramide where auftragkey = ") + k,
            QStringLiteral("delete from Pyramide_Stand where auftragkey = ") + k,
            QStringLiteral("commit. *************************"),
            QStringLiteral("=================== Delete ended ======================") }));
    // The lookup list is rebuilt after the delete: WEG-1 is gone, BLEIBT is still there.
    QComboBox *lk = window->paramPanel()->lookupVersuchsnr();
    EXPECT_EQ(lk->findText(QStringLiteral("WEG-1")), -1);
    EXPECT_GE(lk->findText(QStringLiteral("BLEIBT")), 0);
}

TEST_F(AdminWartung, AFailedDeleteLeavesTheTestWholeAndSaysSo)
{
    zweiVersuche();
    const QString zugang = dm->DatenbankPasswort();
    // Another program holds one measurement row of the test in an open transaction: the second
    // statement of the deletion meets its lock.
    ASSERT_TRUE(db->startTransaction());
    // A no-op update of one row ("rows 1") in the test's own open transaction puts a write lock on
    // that row without changing data.
    ASSERT_TRUE(db->execute(
        QStringLiteral("update MESSDATEN set ZYKLUSNR = ZYKLUSNR where AUFTRAGKEY = ? rows 1"), { a }));
    prompt.clear();
    antworten({ abbrechen("WarningDialog"), code(zugang) });
    QTest::mouseClick(tools()->btnLoeschen(), Qt::LeftButton);
    // Rolling back only after the click means the lock is held for the whole deletion.
    db->rollback();

    // Nothing is gone: no measurement rows without their test in the list.
    EXPECT_EQ(zeilen("AUFTRAEGE", a), 1);
    // All rows survive, including AUFTRAEGE, which is deleted before the locked table is reached.
    // So the statements must share one transaction that is undone when any of them fails.
    EXPECT_EQ(zeilen("MESSDATEN", a), 60 + 3);
    EXPECT_EQ(zeilen("AKKURVEN", a), 1);
    QComboBox *lk = window->paramPanel()->lookupVersuchsnr();
    EXPECT_GE(lk->findText(QStringLiteral("WEG-1")), 0);
    // The failure is reported, not "Delete ended".
    const QStringList m = memo();
    EXPECT_FALSE(m.contains(QStringLiteral("=================== Delete ended ======================")));
    EXPECT_FALSE(m.contains(QStringLiteral("commit. *************************")));
    // The log ends with the error marker, and exactly one error message names the test.
    EXPECT_EQ(m.last(), QStringLiteral("==================== FEHLER beim Löschen ==========="));
    ASSERT_EQ(texte("error").size(), 1);
    EXPECT_TRUE(texte("error").first().startsWith(QStringLiteral("Versuch WEG-1 wurde nicht gelöscht:")));

    // Once the lock is gone the deletion goes through.
    antworten({ abbrechen("WarningDialog"), code(zugang) });
    QTest::mouseClick(tools()->btnLoeschen(), Qt::LeftButton);
    for (const char *t : { "AUFTRAEGE", "MESSDATEN", "AKKURVEN" })
        EXPECT_EQ(zeilen(t, a), 0) << t;
}

TEST_F(AdminWartung, QueryToolAsksForTheCodeForEveryStatementThatIsNotAPlainSelect)
{
    zweiVersuche();
    const QString zugang = dm->DatenbankPasswort();
    QPlainTextEdit *q = tools()->querytext();
    ASSERT_TRUE(
        db->execute(QStringLiteral("update AUFTRAEGE set KOMMENTAR = 'bleibt' where AUFTRAGKEY = ?"), { a }));
    // Reads the comment of test a through a fresh query, so a statement that slipped past the
    // guard would show up as a changed value.
    auto kommentar = [&] {
        FbQuery k(*db, QStringLiteral("select KOMMENTAR from AUFTRAEGE where AUFTRAGKEY = ?"));
        QString t;
        if (k.exec({ a }) && k.next())
            t = k.value(0).toString();
        k.close();
        return t;
    };
    // Every question is counted and cancelled; a statement that runs freely asks nothing.
    int fragen = 0;
    // Returns true only if the access code dialog appeared. Every modal is answered with Escape,
    // and waitFor with an always-false condition simply waits its full time, so a question that
    // comes late is still counted.
    auto ausfuehren = [&](const QString &sql) {
        q->setPlainText(sql);
        const int vorher = fragen;
        modalBeantworten(
            [&fragen](QWidget *m) {
                if (m->objectName() == QLatin1String("ProPasswordDialog"))
                    ++fragen;
                QTest::keyClick(m, Qt::Key_Escape);
            },
            300);
        QTest::mouseClick(tools()->btnQueryAusfuehren(), Qt::LeftButton);
        waitFor([] { return false; }, 350); // the answer would have come by now
        return fragen > vorher;
    };

    // Plain selects run without asking, also when their text holds a guard word of old.
    EXPECT_FALSE(ausfuehren(QStringLiteral("select * from auftraege")));
    ASSERT_EQ(tools()->dbGrid()->model(), tools()->queryModell());
    EXPECT_EQ(tools()->dbGrid()->model()->rowCount(), 2);
    // Guard words inside a literal or after a "--" comment do not make a select ask, so the check
    // does not rely on searching for words.
    EXPECT_FALSE(
        ausfuehren(QStringLiteral("select * from auftraege where versuchsnr <> 'XUPDATEX' -- drop")));
    EXPECT_EQ(tools()->dbGrid()->model()->rowCount(), 2);

    // Statements that change data or rights without any of those words ask; cancelled, nothing runs.
    const char *aendernd[] = {
        "EXECUTE PROCEDURE UPD_KOMMENTAR(%1, 'geändert')",
        "ALTER TABLE AUFTRAEGE ADD ZUSATZ INTEGER",
        "GRANT SELECT ON AUFTRAEGE TO PUBLIC",
        "REVOKE SELECT ON AUFTRAEGE FROM PUBLIC",
        "merge into AUFTRAEGE z using rdb$database on z.AUFTRAGKEY = %1 when matched then update set "
        "KOMMENTAR = 'x'",
        "select * from AUFTRAEGE for update",
    };
    // Each statement must ask for the code. Cancelling that question must leave the grid on its
    // earlier two-row result.
    for (const char *sql : aendernd) {
        EXPECT_TRUE(ausfuehren(QString::fromLatin1(sql).arg(a))) << sql;
        EXPECT_EQ(tools()->dbGrid()->model()->rowCount(), 2) << "the earlier result stays: " << sql;
    }
    // The comment is unchanged and no column ZUSATZ appears in the system table, so neither the
    // procedure call nor the ALTER ran.
    EXPECT_EQ(kommentar(), QStringLiteral("bleibt"));
    EXPECT_EQ(
        anzahl(QStringLiteral("select count(*) from RDB$RELATION_FIELDS where RDB$FIELD_NAME = 'ZUSATZ'")),
        0);

    // A select of a procedure that writes runs without the code, but cannot write.
    ASSERT_TRUE(db->execute(QStringLiteral("create procedure SCHREIBT returns (N integer) as begin update "
                                           "AUFTRAEGE set KOMMENTAR = 'weg'; N = 1; suspend; end")));
    QString text;
    modalBeantworten([&text](QWidget *m) {
        if (auto *box = qobject_cast<QMessageBox *>(m))
            text = box->text();
        QTest::keyClick(m, Qt::Key_Escape);
    });
    q->setPlainText(QStringLiteral("select * from SCHREIBT"));
    QTest::mouseClick(tools()->btnQueryAusfuehren(), Qt::LeftButton);
    EXPECT_EQ(text, QStringLiteral("Fehler in Query"));
    EXPECT_EQ(kommentar(), QStringLiteral("bleibt"));

    // A wrong code changes nothing, the right one runs the statement.
    q->setPlainText(QStringLiteral("EXECUTE PROCEDURE UPD_KOMMENTAR(%1, 'geändert')").arg(a));
    // A wrong code leaves the comment at "bleibt"; the right code then runs the procedure.
    antworten({ code(QStringLiteral("falsch")) });
    QTest::mouseClick(tools()->btnQueryAusfuehren(), Qt::LeftButton);
    EXPECT_EQ(kommentar(), QStringLiteral("bleibt"));
    antworten({ code(zugang) });
    QTest::mouseClick(tools()->btnQueryAusfuehren(), Qt::LeftButton);
    EXPECT_EQ(kommentar(), QStringLiteral("geändert"));
    // A plain delete also asks. With the code it removes b's measurement rows while a keeps its
    // 63.
    q->setPlainText(QStringLiteral("delete from messdaten where auftragkey = %1").arg(b));
    antworten({ code(zugang) });
    QTest::mouseClick(tools()->btnQueryAusfuehren(), Qt::LeftButton);
    EXPECT_EQ(zeilen("MESSDATEN", b), 0);
    EXPECT_EQ(zeilen("MESSDATEN", a), 63);

    // A faulty statement: "Fehler in Query".
    text.clear();
    // A select on a missing table fails in the database and is reported in a message box, not by
    // the guard.
    q->setPlainText(QStringLiteral("select * from gibtsnicht"));
    modalBeantworten([&text](QWidget *m) {
        if (auto *box = qobject_cast<QMessageBox *>(m))
            text = box->text();
        QTest::keyClick(m, Qt::Key_Escape);
    });
    QTest::mouseClick(tools()->btnQueryAusfuehren(), Qt::LeftButton);
    EXPECT_EQ(text, QStringLiteral("Fehler in Query"));
}

TEST_F(AdminWartung, QueryFileIsReadIntoTheEditorFromTheScriptsDirectory)
{
    zweiVersuche();
    // The scripts directory as the start sets it ("Scriptspath").
    Env().scriptsDir = tmp.filePath(QStringLiteral("Scripts"));
    ASSERT_TRUE(QDir().mkpath(Env().scriptsDir));
    // A file written on a bench PC: Windows-1252, CR LF line ends.
    QFile f(Env().scriptsDir + QStringLiteral("/abfrage.sql"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The literal is split after \xfc because a \x escape takes in every hex digit after it, and
    // the "f" of "fung" would otherwise join the escape.
    f.write("select VERSUCHSNR\r\nfrom AUFTRAEGE\r\nwhere KOMMENTAR <> 'Pr\xfc"
            "fung'\r\n");
    f.close();
    QPlainTextEdit *q = tools()->querytext();
    q->setPlainText(QStringLiteral("select 1 from rdb$database"));

    QString verzeichnis;
    // Records the directory the dialog opened in, then types only the file name, so the file is
    // found relative to that directory.
    antworten({ [&verzeichnis](QWidget *m) {
        auto *fd = qobject_cast<QFileDialog *>(m);
        ASSERT_NE(fd, nullptr);
        EXPECT_EQ(fd->objectName(), QStringLiteral("QueryOpenDialog"));
        verzeichnis = fd->directory().absolutePath();
        auto *ed = fd->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(ed, nullptr);
        QTest::keyClicks(ed, QStringLiteral("abfrage.sql"));
        QTest::keyClick(ed, Qt::Key_Return);
    } });
    QTest::mouseClick(tools()->btnQueryLaden(), Qt::LeftButton);
    EXPECT_EQ(QDir(verzeichnis), QDir(Env().scriptsDir));
    // The file's lines replace the text.
    EXPECT_EQ(q->toPlainText().split(QLatin1Char('\n')),
        (QStringList { QStringLiteral("select VERSUCHSNR"), QStringLiteral("from AUFTRAEGE"),
            QStringLiteral("where KOMMENTAR <> 'Prüfung'"), QString() }));

    // Cancelling the dialog keeps the text; the read statement runs as read.
    antworten({ abbrechen("QueryOpenDialog") });
    QTest::mouseClick(tools()->btnQueryLaden(), Qt::LeftButton);
    EXPECT_TRUE(q->toPlainText().startsWith(QStringLiteral("select VERSUCHSNR")));
    // The loaded text is a plain select, so it runs without the code and fills the grid with both
    // tests.
    QTest::mouseClick(tools()->btnQueryAusfuehren(), Qt::LeftButton);
    ASSERT_EQ(tools()->dbGrid()->model(), tools()->queryModell());
    EXPECT_EQ(tools()->dbGrid()->model()->rowCount(), 2);
}

TEST_F(AdminWartung, BackupIntoTwoFilesRestoresIntoANewFileWithIdenticalRows)
{
    zweiVersuche();
    // Rows enough for a backup of several MB.
    messdatenEinfuegen(a, 6000, { 3, 4, 11, 12 });
    const QString teil1 = tmp.filePath(QStringLiteral("sicherung1.fbk"));
    const QString teil2 = tmp.filePath(QStringLiteral("sicherung2.fbk"));
    // The operator names two files: the first of 1 MB, the second takes the rest.
    antworten({ datei(dm->DbPfad), [&](QWidget *m) {
                   ASSERT_EQ(m->objectName(), QStringLiteral("BackupDateien"));
                   auto *ed1 = m->findChild<QLineEdit *>(QStringLiteral("Ed_Backupdatei_1"));
                   ASSERT_NE(ed1, nullptr);
                   QTest::keyClicks(ed1, teil1);
                   QTest::keyClick(ed1, Qt::Key_Tab);
                   auto *g1 = m->findChild<QSpinBox *>(QStringLiteral("Ed_Groesse_1"));
                   ASSERT_NE(g1, nullptr);
                   // With one file its size field is disabled; adding a second file enables it, as
                   // checked after the refused Return.
                   EXPECT_FALSE(g1->isEnabled()) << "a single file takes everything";
                   QTest::mouseClick(
                       m->findChild<QPushButton *>(QStringLiteral("Btn_WeitereDatei")), Qt::LeftButton);
                   auto *ed2 = m->findChild<QLineEdit *>(QStringLiteral("Ed_Backupdatei_2"));
                   ASSERT_NE(ed2, nullptr);
                   QTest::keyClicks(ed2, teil2);
                   // A first file without a size is refused and the dialog stays.
                   QTest::keyClick(ed2, Qt::Key_Return);
                   EXPECT_TRUE(m->isVisible());
                   ASSERT_TRUE(g1->isEnabled());
                   g1->setFocus();
                   g1->selectAll();
                   QTest::keyClicks(g1, QStringLiteral("1"));
                   EXPECT_EQ(g1->value(), 1);
                   QTest::keyClick(g1, Qt::Key_Return);
               } });
    QTest::mouseClick(tools()->btnBackup(), Qt::LeftButton);
    // The single error is the one from the refused first attempt; the later accepted one adds
    // none.
    ASSERT_EQ(texte("error").size(), 1);
    EXPECT_TRUE(texte("error").constFirst().contains(QStringLiteral("braucht eine Größe")));
    QStringList m = memo();
    ASSERT_GE(m.size(), 7) << m.join('\n').toStdString();
    // The memo first lists the database, then the backup files in the order entered, then the
    // start marker; the service's own lines follow.
    EXPECT_EQ(m.mid(0, 6),
        (QStringList { QStringLiteral("*** Database file ***"), dm->DbPfad,
            QStringLiteral("*** Backup file ***"), teil1, teil2,
            QStringLiteral("==================== Backup gestartet ====================") }));
    EXPECT_EQ(m.constLast(), QStringLiteral("==================== Backup beendet ===================="))
        << m.join('\n').toStdString();
    EXPECT_GT(m.size(), 20) << "the service's verbose lines";
    // The first file is filled up to its size, the second holds the rest.
    EXPECT_GT(QFileInfo(teil1).size(), 1000000);
    EXPECT_LE(QFileInfo(teil1).size(), 1024 * 1024);
    EXPECT_GT(QFileInfo(teil2).size(), 0);
    // The window works on after the backup.
    EXPECT_TRUE(dm->Db().isConnected());
    EXPECT_EQ(window->paramPanel()->lookupVersuchsnr()->count(), 2);

    const QString neu = tmp.filePath(QStringLiteral("wieder.fdb"));
    // First dialog: the new database file. Second: the backup files, picked in ExistingFiles mode
    // as two quoted names in the file name edit, which is how QFileDialog accepts more than one
    // name.
    antworten({ datei(neu), [&](QWidget *d) {
                   auto *fd = qobject_cast<QFileDialog *>(d);
                   ASSERT_NE(fd, nullptr);
                   EXPECT_EQ(fd->fileMode(), QFileDialog::ExistingFiles);
                   fd->setDirectory(tmp.path());
                   auto *ed = fd->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                   ASSERT_NE(ed, nullptr);
                   ed->setText(QStringLiteral("\"sicherung1.fbk\" \"sicherung2.fbk\""));
                   QTest::keyClick(ed, Qt::Key_Return);
               } });
    QTest::mouseClick(tools()->btnRestore(), Qt::LeftButton);
    m = memo();
    EXPECT_EQ(m.mid(0, 5),
        (QStringList { QStringLiteral("*** Database file(s): ***"), neu,
            QStringLiteral("*** Backup file(s): ***"), teil1, teil2 }));
    EXPECT_EQ(m.constLast(), QStringLiteral("==================== Restore beendet ===================="))
        << m.join('\n').toStdString();

    // Connects to the restored file with the application's own connection parameters and only the
    // path changed.
    FbConnectionParams p = dm->VerbindungsParameter();
    p.database = neu;
    FbDatabase wieder;
    ASSERT_TRUE(wieder.connect(p)) << wieder.lastError().toStdString();
    // The row count plus three sums over keys, values and timestamps, compared as strings, detect
    // lost or changed measurement rows without comparing row by row.
    const QString pruef = QStringLiteral(
        "select count(*), sum(ZYKLUSNR * 100 + BAUTEILNR), sum(coalesce(TEMP_MAX_A, 0)), "
        "sum(extract(second from ZEITPUNKT) + extract(minute from ZEITPUNKT) * 60) from MESSDATEN");
    auto werte = [&](FbDatabase &d) {
        FbQuery q(d, pruef);
        QStringList v;
        if (q.exec() && q.next())
            for (int i = 0; i < 4; ++i)
                v << q.value(i).toString();
        q.close();
        return v;
    };
    const QStringList alt = werte(*db), restauriert = werte(wieder);
    ASSERT_EQ(alt.size(), 4);
    EXPECT_EQ(restauriert, alt);
    // The other two tables are compared by their row count only.
    for (const char *t : { "AUFTRAEGE", "AKKURVEN" }) {
        FbQuery q(wieder, QStringLiteral("select count(*) from %1").arg(QLatin1String(t)));
        ASSERT_TRUE(q.exec() && q.next());
        EXPECT_EQ(
            q.value(0).toLongLong(), anzahl(QStringLiteral("select count(*) from %1").arg(QLatin1String(t))))
            << t;
        q.close();
    }
    wieder.disconnect();
}

TEST_F(AdminWartung, RestoreOverADatabaseInUseFailsAndLeavesItIntact)
{
    zweiVersuche();
    const QString fbk = tmp.filePath(QStringLiteral("alt.fbk"));
    QString fehler;
    // A backup made directly, without the window, as the source for the restore below.
    ASSERT_TRUE(DatenbankBackup(
        { {}, dm->DatenbankBenutzer(), dm->DatenbankPasswort(), {} }, dm->DbPfad, { fbk }, nullptr, &fehler))
        << fehler.toStdString();
    // The test's own connection stands for a client holding the database.
    ASSERT_TRUE(db->execute(QStringLiteral("delete from MESSDATEN where AUFTRAGKEY = ?"), { b }));
    const qint64 vorher = anzahl(QStringLiteral("select count(*) from MESSDATEN"));
    // The restore targets the live database file, which the test's own connection and the window
    // still have open.
    antworten({ datei(dm->DbPfad), datei(fbk) });
    QTest::mouseClick(tools()->btnRestore(), Qt::LeftButton);
    const QStringList m = memo();
    ASSERT_GE(m.size(), 2);
    // The memo ends with the error marker and a hint that clients must be closed first. The row
    // count shows the file was not replaced, and the restore button is enabled again.
    EXPECT_EQ(m.at(m.size() - 2), QStringLiteral("==================== FEHLER während Restore ==========="))
        << m.join('\n').toStdString();
    EXPECT_EQ(m.constLast(), QStringLiteral("evtl. muss die Client-Software zuerst beendet werden"));
    EXPECT_EQ(anzahl(QStringLiteral("select count(*) from MESSDATEN")), vorher);
    EXPECT_TRUE(tools()->btnRestore()->isEnabled());
}

TEST_F(AdminWartung, CancelledDialogLeavesNothingBehind)
{
    zweiVersuche();
    // Cancelling the first file dialog of the backup ends the maintenance state and writes nothing
    // to the memo.
    antworten({ abbrechen("OpenDialog") });
    QTest::mouseClick(tools()->btnBackup(), Qt::LeftButton);
    EXPECT_FALSE(anbindung()->wartung());
    EXPECT_TRUE(tools()->memo()->toPlainText().isEmpty());
    // Choosing a test works at once.
    QComboBox *lk = window->paramPanel()->lookupVersuchsnr();
    lk->setCurrentIndex(lk->findText(QStringLiteral("BLEIBT")));
    emit lk->activated(lk->currentIndex());
    EXPECT_EQ(window->paramPanel()->record().AUFTRAGKEY, b);
}

} // namespace

namespace {

TEST(BackupDateien, EveryFileButTheLastNeedsItsSizeAndNamesAreUnique)
{
    // Each case pairs a list of target files with part of the expected message; an empty part
    // means the list must be accepted.
    const struct {
        QVector<TBackupZiel> ziele;
        const char *fehler; // part of the message; empty: accepted
    } faelle[] = {
        { {}, "eine Backupdatei angeben" },
        { { { QStringLiteral("/b/x.fbk"), 0 } }, "" },
        { { { QStringLiteral("/b/x.fbk"), 10 }, { QStringLiteral("/b/y.fbk"), 0 } }, "" },
        { { { QStringLiteral("/b/x.fbk"), 0 }, { QStringLiteral("/b/y.fbk"), 0 } }, "braucht eine Größe" },
        { { { QStringLiteral("/b/x.fbk"), 5 }, { QString(), 0 } }, "einen Namen" },
        { { { QStringLiteral("/b/x.fbk"), 5 }, { QStringLiteral("/b/../b/x.fbk"), 0 } }, "doppelt" },
    };
    for (const auto &f : faelle) {
        // pruefen is static, so the rules are checked without opening the dialog. Only the last
        // file may have size 0, names must not be empty, and "/b/../b/x.fbk" counts as the same
        // file as "/b/x.fbk".
        const QString m = TBackupDateienDialog::pruefen(f.ziele);
        // The first character being zero means the expected text is empty.
        if (*f.fehler == 0)
            EXPECT_TRUE(m.isEmpty()) << m.toStdString();
        else
            EXPECT_TRUE(m.contains(QString::fromUtf8(f.fehler))) << m.toStdString() << " / " << f.fehler;
    }
}

} // namespace
