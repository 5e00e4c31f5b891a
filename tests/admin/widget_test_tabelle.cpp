// The page "Tabelle" (measurement rows of the displayed test, read in pages) and the exports that
// write its columns, on a real embedded database.
#include "admin_fixtures.h"
#include "export.h"
#include "korvlib_ini.h"
#include "messtabelle.h"
#include "parampanel.h"
#include "processenv.h"
#include "testwarten.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

namespace {

// Tests the measurement table page and the CSV export against a real embedded database.
// zweiVersuche creates the test that is shown and a second test whose rows must never appear. It
// stores the shown test's rows out of table order, starts the window and selects the test the way
// a user pick would. tabelleZeigen switches to the table page and waits for the first page to
// load. speichernAls only queues an answer for the next modal save dialog, so it must be called
// before the click that opens that dialog, and it records the directory the dialog proposed.
class AdminTabelle : public AdminFixture
{
protected:
    // A test with rows for devices 1, 2 and 11 (and event rows), and a second test beside it.
    void zweiVersuche(const QString &nr, int zyklen, const QString &ereignistext = {})
    {
        datenmodulStarten();
        // Three device rows per cycle plus one event row every tenth cycle: 400 cycles give 1200 +
        // 40 = 1240 rows.
        key = versuchAnlegen(nr, zyklen, zyklen * 3 + zyklen / 10);
        andere = versuchAnlegen(QStringLiteral("ANDERE"), 20, 60);
        // Rows of the other test in the same table; the table and the exports must filter them out
        // by key.
        messdatenEinfuegen(andere, 20, { 1, 2, 3 });
        // Stored out of the table's order: within a cycle the table sorts by time, then device.
        messdatenEinfuegen(key, zyklen, { 11, 1, 2 }, ereignistext);
        fensterStarten();
        QComboBox *lk = window->paramPanel()->lookupVersuchsnr();
        lk->setCurrentIndex(lk->findText(nr));
        // setCurrentIndex does not emit activated, so the signal a user's choice would send is
        // emitted by hand to load the test.
        emit lk->activated(lk->currentIndex());
        ASSERT_EQ(window->paramPanel()->record().AUFTRAGKEY, key);
    }
    TMesstabelle *tabelle() const { return anbindung()->messtabelle(); }
    void tabelleZeigen()
    {
        // The table is expected to be the sixth page of the tab widget.
        window->pageControl()->setCurrentIndex(5);
        ASSERT_TRUE(waitFor([this] { return tabelle()->geladen(); }, 5000));
    }
    // Answers the save dialog with a file name in the directory it proposes.
    void speichernAls(const QString &name)
    {
        // The handler runs once the save dialog is modal, while the export click is still inside
        // its own event loop.
        modalBeantworten([this, name](QWidget *m) {
            auto *fd = qobject_cast<QFileDialog *>(m);
            ASSERT_NE(fd, nullptr);
            // The proposed directory is saved before the name is typed, so the tests can check
            // where the dialog opened.
            vorgeschlagen = fd->directory().absolutePath();
            auto *ed = fd->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(ed, nullptr);
            // Selecting everything first makes the typed name replace any name already filled in.
            ed->selectAll();
            QTest::keyClicks(ed, name);
            QTest::keyClick(ed, Qt::Key_Return);
        });
    }
    static QByteArray lesen(const QString &pfad)
    {
        QFile f(pfad);
        // A missing file gives an empty array, so the content checks fail instead of the test
        // breaking.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    qint32 key = 0, andere = 0;
    QString vorgeschlagen;
};

TEST_F(AdminTabelle, RowsArriveInPagesInCycleTimeDeviceOrder)
{
    zweiVersuche(QStringLiteral("LANG"), 400);
    tabelleZeigen();
    TMesstabellenModell *m = tabelle()->modell();
    const int gesamt
        = int(anzahl(QStringLiteral("select count(*) from MESSDATEN where AUFTRAGKEY = ?"), { key }));
    // 400 cycles of three devices plus one event row at every tenth cycle.
    ASSERT_EQ(gesamt, 400 * 3 + 40);
    // Opening the table reads only the first page.
    EXPECT_EQ(m->rowCount(), TMesstabellenModell::Seitengroesse);
    EXPECT_TRUE(m->canFetchMore(QModelIndex()));
    const int zyklus = MessspalteIndex(QStringLiteral("ZYKLUSNR"));
    const int bauteil = MessspalteIndex(QStringLiteral("BAUTEILNR"));
    const int ereignis = MessspalteIndex(QStringLiteral("EREIGNIS"));
    const int auftrag = MessspalteIndex(QStringLiteral("AUFTRAGKEY"));
    // Stored 11, 1, 2 at one time, the event half a second later: shown 1, 2, 11, event.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m->wert(i, bauteil).toInt(), (QVector<int> { 1, 2, 11 }).at(i)) << i;
    // Cycles 1 to 9 fill rows 0 to 26 and cycle 10's devices fill rows 27 to 29, so row 30 is the
    // event row of cycle 10.
    EXPECT_EQ(m->wert(30, zyklus).toInt(), 10);
    EXPECT_EQ(m->wert(30, ereignis).toInt(), 7);

    // "Last" right after opening: every row becomes known and the last one is shown, reading only
    // the last page, not the pages before it.
    QTableView *v = tabelle()->grid();
    v->resize(800, 400);
    // "Last" must learn the total row count and read only the final page, without reading the
    // pages before it.
    QTest::mouseClick(tabelle()->navButton(QStringLiteral("Nav_Letzter")), Qt::LeftButton);
    ASSERT_EQ(m->rowCount(), gesamt);
    EXPECT_EQ(v->currentIndex().row(), gesamt - 1);
    EXPECT_FALSE(m->canFetchMore(QModelIndex()));
    // At most two pages are held here: the first page and the last one.
    EXPECT_LE(m->seitenImSpeicher(), 2);
    EXPECT_EQ(m->wert(gesamt - 1, zyklus).toInt(), 400);
    EXPECT_EQ(m->wert(gesamt - 1, ereignis).toInt(), 7);
    // The event row ends cycle 400, so the row before it is device 11.
    EXPECT_EQ(m->wert(gesamt - 2, bauteil).toInt(), 11);
    // A page in the middle is read on its own as well.
    EXPECT_EQ(m->wert(600, zyklus).toInt(), 194) << "31 rows per ten cycles";
    EXPECT_LE(m->seitenImSpeicher(), 3);

    // Every row, read back from its page, is the row the whole query gives at that position.
    FbQuery q(*db,
        QStringLiteral("select ZYKLUSNR, BAUTEILNR from MESSDATEN where AUFTRAGKEY = ? "
                       "order by AUFTRAGKEY, ZYKLUSNR, ZEITPUNKT, BAUTEILNR"));
    // The same ordering the table uses, so each position of the query result should match the
    // model's row at that index.
    ASSERT_TRUE(q.exec({ key }));
    int i = 0;
    // Walking every row makes the model read each page again, which also checks that pages it
    // dropped come back correct.
    for (; q.next(); ++i) {
        ASSERT_LT(i, gesamt);
        ASSERT_EQ(m->wert(i, auftrag).toInt(), key) << i;
        ASSERT_EQ(m->wert(i, zyklus).toInt(), q.value(0).toInt()) << i;
        ASSERT_EQ(m->wert(i, bauteil).toInt(), q.value(1).toInt()) << i;
    }
    EXPECT_EQ(i, gesamt);
    // However many pages were read, the cache stays within its limit.
    EXPECT_LE(m->seitenImSpeicher(), TMesstabellenModell::MaxSeitenImSpeicher);

    // Cells show their decimals and unit; first goes back to the top.
    const QModelIndex t = m->index(0, MessspalteIndex(QStringLiteral("TEMP_MAX_A")));
    // One decimal, a decimal comma and the unit from the column's format.
    EXPECT_EQ(m->data(t).toString(), QStringLiteral("26,0 °C"));
    QTest::mouseClick(tabelle()->navButton(QStringLiteral("Nav_Erster")), Qt::LeftButton);
    EXPECT_EQ(v->currentIndex().row(), 0);
}

TEST_F(AdminTabelle, ScrollingToTheEndOfTheKnownRowsFetchesTheNextPage)
{
    zweiVersuche(QStringLiteral("LANG"), 400);
    tabelleZeigen();
    TMesstabellenModell *m = tabelle()->modell();
    QTableView *v = tabelle()->grid();
    v->resize(800, 400);
    // Scrolling alone may not move far enough, so the scroll bar is also set to its maximum, and
    // events are processed after each step so the view can ask the model for more rows.
    v->scrollToBottom();
    QCoreApplication::processEvents();
    v->verticalScrollBar()->setValue(v->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    // Reaching the end of the known rows has loaded at least one further page.
    EXPECT_GT(m->rowCount(), TMesstabellenModell::Seitengroesse);
    // "Last" after some forward pages agrees with them.
    QTest::mouseClick(tabelle()->navButton(QStringLiteral("Nav_Letzter")), Qt::LeftButton);
    // "Last" after some forward pages gives the same total as "Last" from a fresh table.
    EXPECT_EQ(m->rowCount(), 400 * 3 + 40);
    EXPECT_EQ(m->wert(m->rowCount() - 1, MessspalteIndex(QStringLiteral("ZYKLUSNR"))).toInt(), 400);
}

TEST_F(AdminTabelle, ColumnLayoutIsKeptInTheSettings)
{
    programmStarten();
    QTableView *v = tabelle()->grid();
    const int zyklus = MessspalteIndex(QStringLiteral("ZYKLUSNR"));
    const int tmax = MessspalteIndex(QStringLiteral("TEMP_MAX_A"));
    // Hides the cycle column and shows the temperature column, which is hidden by default here.
    tabelle()->spalteZeigen(zyklus, false);
    tabelle()->spalteZeigen(tmax, true);
    // The header's move changes only the visual order, which sichtbareSpalten must report and the
    // settings must keep.
    v->horizontalHeader()->moveSection(v->horizontalHeader()->visualIndex(tmax), 0);
    QStringList captions;
    for (const TMessspalte &s : tabelle()->sichtbareSpalten())
        captions << s.caption;
    EXPECT_EQ(captions,
        (QStringList { QStringLiteral("T max A"), QStringLiteral("Zeit"), QStringLiteral("Strang"),
            QStringLiteral("Dut"), QStringLiteral("Ereignis") }));

    // Dropping the cached settings makes layoutLaden read what was written to the file.
    FreeIni(); // read again from the file
    // A second, separate table instance proves that the layout comes from the settings and not
    // from the first widget.
    TMesstabelle neu;
    neu.layoutLaden();
    QStringList wieder;
    for (const TMessspalte &s : neu.sichtbareSpalten())
        wieder << s.caption;
    EXPECT_EQ(wieder, captions);
    EXPECT_TRUE(IniSectionExists(QStringLiteral("Gridmessungen")));
}

TEST_F(AdminTabelle, ExportOneFilePerDeviceWithUmlautsAndOnlyDeviceRows)
{
    // Umlauts appear both in the test number and in the event text, to exercise the export's
    // encoding and its directory name.
    zweiVersuche(QStringLiteral("Prüf-Ä1"), 20, QStringLiteral("Überhitzt"));
    tabelleZeigen();
    tabelle()->spalteZeigen(MessspalteIndex(QStringLiteral("TEMP_MAX_A")), true);
    speichernAls(QStringLiteral("Daten"));
    QTest::mouseClick(tabelle()->navButton(QStringLiteral("Nav_Export")), Qt::LeftButton);
    EXPECT_TRUE(texte("info").contains(QStringLiteral("Datenexport ausgeführt.")))
        << texte("error").join('|').toStdString();

    // The directory is the test number written in upper case, with umlauts spelled out and the
    // hyphen dropped.
    const QString dir = Env().appDir + QStringLiteral("/Export/PRUEFAE1");
    EXPECT_EQ(QDir(vorgeschlagen), QDir(dir));
    // Devices 1, 2 and 11 have rows; the event rows of device 0 go to no device file.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files),
        (QStringList { QStringLiteral("Daten_01.csv"), QStringLiteral("Daten_02.csv"),
            QStringLiteral("Daten_11.csv") }));
    // The base directory of exports follows the chosen directory's parent.
    FreeIni();
    // After the export the saved base path is the parent of the directory chosen in the dialog.
    EXPECT_EQ(QDir(ReadIniString(QStringLiteral("PATH"), QStringLiteral("ExportPath"), QString())),
        QDir(Env().appDir + QStringLiteral("/Export")));

    const QByteArray d = lesen(dir + QStringLiteral("/Daten_02.csv"));
    // Parameter block (lines end in LF), an empty line, the header, 20 rows; Windows-1252.
    EXPECT_TRUE(d.startsWith("Versuch:;Pr\xfc"
                             "f-\xc4"
                             "1;\nBauteilart:;IGBT;"))
        << d.left(60).toStdString();
    EXPECT_TRUE(d.contains("Laststrom:;80,00 A\n"));
    // The parameter lines end in LF, then comes an empty line, then the CRLF header, whose unit
    // goes into brackets.
    EXPECT_TRUE(d.contains("Messstrom:;0 mA\n\n\r\nZeit;Zyklus;Strang;Dut;Ereignis;T max A [\xb0"
                           "C];\r\n"))
        << d.toStdString();
    // A row of device 2 in cycle 1, with a decimal comma and no unit in the data field.
    EXPECT_TRUE(d.contains("01.03.2026 08:00:04;1;1;2;DZyklus;27,0;\r\n")) << d.toStdString();
    // The CRLF count is one for the empty line, one for the header and one for each of device 2's
    // 20 rows. The LF-only parameter lines do not count.
    EXPECT_EQ(d.count("\r\n"), 2 + 20);
    EXPECT_TRUE(d.endsWith("27,2;\r\n"));
}

TEST_F(AdminTabelle, ExportOneFileWithUnitsAndOnlyCycleRows)
{
    zweiVersuche(QStringLiteral("EINS"), 20, QStringLiteral("Überhitzt"));
    tabelleZeigen();
    // Exports one file for all devices, without the parameter block.
    tabelle()->chDateiProBauteil()->setChecked(false);
    tabelle()->chVParameter()->setChecked(false);
    speichernAls(QStringLiteral("Alles"));
    QTest::mouseClick(tabelle()->navButton(QStringLiteral("Nav_Export")), Qt::LeftButton);
    const QByteArray alle = lesen(Env().appDir + QStringLiteral("/Export/EINS/Alles.csv"));
    // Devices 1, 2, 11 and the event rows of device 0, in cycle order.
    EXPECT_EQ(alle.count("\r\n"), 2 + 60 + 2);
    // Event rows are written as device 0, with their event text in the event column.
    EXPECT_TRUE(alle.contains("01.03.2026 08:00:40;10;1;0;\xdc"
                              "berhitzt;\r\n"))
        << alle.toStdString();
    // Rows of the other test do not leak into this export.
    EXPECT_FALSE(alle.contains(QByteArray("ANDERE")));

    // Unchecking "alle Saetze" leaves out the event rows.
    tabelle()->chAlleSaetze()->setChecked(false);
    speichernAls(QStringLiteral("Zyklen"));
    QTest::mouseClick(tabelle()->navButton(QStringLiteral("Nav_Export")), Qt::LeftButton);
    const QByteArray zyklen = lesen(Env().appDir + QStringLiteral("/Export/EINS/Zyklen.csv"));
    EXPECT_EQ(zyklen.count("\r\n"), 2 + 60);
    // With no parameter block the file starts with the empty line and then the header.
    EXPECT_TRUE(zyklen.startsWith("\r\nZeit;Zyklus;Strang;Dut;Ereignis;\r\n"))
        << zyklen.left(50).toStdString();
    EXPECT_FALSE(zyklen.contains("berhitzt"));

    // "Export V-Parameter": the parameter block alone, its last line as listed.
    speichernAls(QStringLiteral("VParam"));
    QTest::mouseClick(
        tabelle()->findChild<QPushButton *>(QStringLiteral("Btn_ExportVParameter")), Qt::LeftButton);
    const QByteArray vp = lesen(Env().appDir + QStringLiteral("/Export/EINS/VParam.csv"));
    // The "V-Parameter" export writes only the parameter block, with LF line ends and no CRLF
    // anywhere.
    EXPECT_TRUE(vp.startsWith("Versuch:;EINS;\n")) << vp.toStdString();
    EXPECT_TRUE(vp.endsWith(" mA\n")) << vp.toStdString();
    EXPECT_FALSE(vp.contains('\r'));
    // The outside tool is missing here: its button is hidden.
    EXPECT_TRUE(tabelle()->findChild<QPushButton *>(QStringLiteral("Btn_ExportExtern"))->isHidden());
}

TEST_F(AdminTabelle, CancelInTheProgressWindowStopsTheExportAndLeavesNoFile)
{
    // Enough rows for several progress steps (one every 1000 rows).
    zweiVersuche(QStringLiteral("ABBRUCH"), 1500);
    tabelleZeigen();
    tabelle()->chDateiProBauteil()->setChecked(false);
    speichernAls(QStringLiteral("Alles"));
    // The operator presses "Abbrechen" as soon as the progress window shows.
    int fenster = 0;
    // Polls every 5 ms. The export's modal progress window runs its own event loop, so the timer
    // still fires while the click below has not yet returned.
    auto *t = new QTimer;
    m_warter << t;
    QObject::connect(t, &QTimer::timeout, [&fenster, t] {
        auto *p = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget());
        // Waits until the progress window is up; a missing window or another modal widget is
        // skipped.
        if (!p || !p->isVisible())
            return;
        ++fenster;
        EXPECT_EQ(p->windowTitle(), QStringLiteral("Export"));
        auto *knopf = p->findChild<QPushButton *>();
        ASSERT_NE(knopf, nullptr);
        EXPECT_EQ(knopf->text(), QStringLiteral("Abbrechen"));
        QTest::mouseClick(knopf, Qt::LeftButton);
        // Stopping after the first click keeps the count at one, so a second progress window would
        // show up as a failure.
        t->stop();
    });
    t->start(5);
    // The click returns only when the export has ended or been cancelled.
    QTest::mouseClick(tabelle()->navButton(QStringLiteral("Nav_Export")), Qt::LeftButton);
    EXPECT_EQ(fenster, 1);
    EXPECT_TRUE(texte("info").contains(QStringLiteral("Datenexport abgebrochen.")))
        << texte("info").join('|').toStdString();
    EXPECT_FALSE(texte("info").contains(QStringLiteral("Datenexport ausgeführt.")));
    // Neither the file nor a temporary piece of it is left.
    EXPECT_EQ(QDir(Env().appDir + QStringLiteral("/Export/ABBRUCH")).entryList(QDir::Files | QDir::Hidden),
        QStringList());
    // The table works on after the export.
    EXPECT_TRUE(tabelle()->grid()->updatesEnabled());
    // After a cancel the model is back to one page, and view updates are enabled again.
    EXPECT_EQ(tabelle()->modell()->rowCount(), TMesstabellenModell::Seitengroesse);
}

TEST_F(AdminTabelle, ExportIntoAReadOnlyDirectoryShowsTheErrorAndLeavesNoFile)
{
    zweiVersuche(QStringLiteral("RO"), 20);
    tabelleZeigen();
    // The test's export directory, read-only. A superuser passes the permission bits: for one the
    // directory is made immutable.
    const QString dir = Env().appDir + QStringLiteral("/Export/RO");
    ASSERT_TRUE(QDir().mkpath(dir));
    // Owner may read and enter but not write. The guard below restores write permission on every
    // way out, including a failed ASSERT or a skip.
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner);
    struct Freigeben {
        QString d;
        bool chattr = false;
        ~Freigeben()
        {
            // The immutable flag has to be cleared before the permissions can be restored.
            if (chattr)
                QProcess::execute(QStringLiteral("chattr"), { QStringLiteral("-i"), d });
            QFile::setPermissions(d, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    } freigeben { dir };
    const auto beschreibbar = [&dir] {
        QFile probe(dir + QStringLiteral("/probe"));
        const bool ok = probe.open(QIODevice::WriteOnly);
        probe.remove();
        return ok;
    };
    // A superuser can still write here, so the directory is made immutable instead. If that also
    // fails, the test cannot run.
    if (beschreibbar()) {
        freigeben.chattr = QProcess::execute(QStringLiteral("chattr"), { QStringLiteral("+i"), dir }) == 0;
        if (beschreibbar())
            GTEST_SKIP() << "no way to make a directory read-only here";
    }
    for (bool proBauteil : { true, false }) {
        // Messages of the previous pass are cleared, so each pass counts exactly one error.
        prompt.clear();
        tabelle()->chDateiProBauteil()->setChecked(proBauteil);
        speichernAls(QStringLiteral("Daten"));
        QTest::mouseClick(tabelle()->navButton(QStringLiteral("Nav_Export")), Qt::LeftButton);
        ASSERT_EQ(texte("error").size(), 1) << proBauteil;
        const QString meldung = texte("error").constFirst();
        EXPECT_TRUE(meldung.startsWith(QStringLiteral("Datenexport fehlgeschlagen:")))
            << meldung.toStdString();
        // The message names the directory the export failed in.
        EXPECT_TRUE(meldung.contains(dir)) << meldung.toStdString();
        EXPECT_TRUE(texte("info").isEmpty()) << texte("info").join('|').toStdString();
        // Neither a data file nor a temporary file is left behind.
        EXPECT_TRUE(QDir(dir).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
}

TEST_F(AdminTabelle, UnwritableTargetGivesAMessageAndNoFile)
{
    datenmodulStarten();
    const qint32 k = versuchAnlegen(QStringLiteral("RO"));
    messdatenEinfuegen(k, 5, { 1 });
    TMessexportAuftrag a;
    a.auftragKey = k;
    // Only two columns and only device 1 are exported, enough to reach the file writing.
    a.spalten = { Messspalten().at(1), Messspalten().at(2) };
    a.bauteile = { 1 };
    a.basisname = QStringLiteral("Daten");
    // A directory without write permission (not for a superuser), a directory that cannot be made
    // (a file is in the way), and a target name taken by a directory.
    const QString nurLesen = tmp.filePath(QStringLiteral("nurlesen"));
    ASSERT_TRUE(QDir().mkpath(nurLesen));
    QFile::setPermissions(nurLesen, QFile::ReadOwner | QFile::ExeOwner);
    const QString datei = tmp.filePath(QStringLiteral("datei"));
    ASSERT_TRUE(QFile(datei).open(QIODevice::WriteOnly));
    const QString belegt = tmp.filePath(QStringLiteral("belegt"));
    // Directories carry the names of the files the export would write, for one file per device and
    // for a single file.
    ASSERT_TRUE(QDir().mkpath(belegt + QStringLiteral("/Daten_01.csv")));
    ASSERT_TRUE(QDir().mkpath(belegt + QStringLiteral("/Daten.csv")));
    // A path below a regular file cannot be created as a directory.
    QStringList ziele { datei + QStringLiteral("/unter"), belegt };
    // A superuser can write despite the permission bits, so this target is only used when the
    // directory really is not writable.
    if (!QFileInfo(nurLesen).isWritable())
        ziele << nurLesen;
    for (const QString &ziel : qAsConst(ziele)) {
        for (bool proBauteil : { true, false }) {
            a.verzeichnis = ziel;
            a.dateiProBauteil = proBauteil;
            // The export is called directly, without the window, for each target and both file
            // modes.
            const TMessexportErgebnis e = MessdatenExportieren(*db, a);
            EXPECT_FALSE(e.ok) << ziel.toStdString();
            EXPECT_FALSE(e.fehler.isEmpty());
            EXPECT_TRUE(e.dateien.isEmpty());
        }
    }
    EXPECT_TRUE(QDir(nurLesen).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // Only the blocking directories remain; no file has been written beside them.
    EXPECT_TRUE(QDir(belegt).entryList(QDir::Files | QDir::Hidden).isEmpty());
    QFile::setPermissions(nurLesen, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(AdminTabelle, AnExportCutShortByTheDatabaseIsAnErrorAndLeavesNoFile)
{
    datenmodulStarten();
    const qint32 k = versuchAnlegen(QStringLiteral("ABGERISSEN"));
    // 2500 cycles times 2 devices, plus an event row every tenth cycle.
    messdatenEinfuegen(k, 2500, { 1, 2 }); // 5 000 cycle rows and 250 event rows
    for (bool proBauteil : { false, true }) {
        TMessexportAuftrag a;
        a.auftragKey = k;
        a.spalten = { Messspalten().at(1), Messspalten().at(2) };
        a.bauteile = { 1, 2 };
        a.alleSaetze = true;
        a.dateiProBauteil = proBauteil;
        a.basisname = QStringLiteral("Daten");
        a.erweiterung = QStringLiteral("csv");
        // The expected total, which the progress callback receives as its third argument.
        a.anzahl = 5250;
        a.verzeichnis = tmp.filePath(proBauteil ? QStringLiteral("pro") : QStringLiteral("eine"));
        // The export's own connection is ended by the database after 1 000 rows (as an
        // administrator or a server shutdown would end it).
        FbDatabase ex;
        // A connection of its own, so ending it leaves the fixture's connection free to do the
        // ending.
        ASSERT_TRUE(ex.connect(dm->VerbindungsParameter())) << ex.lastError().toStdString();
        qint64 id = 0;
        {
            // The server's id for this connection, which the monitoring table below is searched
            // by.
            FbQuery q(ex, QStringLiteral("select current_connection from rdb$database"));
            ASSERT_TRUE(q.exec() && q.next());
            id = q.value(0).toLongLong();
            q.close();
        }
        bool beendet = false;
        // Once at least 1000 rows have been reported, the main connection deletes the export
        // connection's attachment, and only once. The callback returns true on every call.
        a.fortschritt = [&](const QString &, qint64 n, qint64) {
            if (n >= 1000 && !beendet)
                beendet = db->execute(
                    QStringLiteral("delete from mon$attachments where mon$attachment_id = ?"), { id });
            return true;
        };
        const TMessexportErgebnis e = MessdatenExportieren(ex, a);
        // Makes sure the connection was really ended, so the failure checked next comes from that.
        ASSERT_TRUE(beendet) << db->lastError().toStdString();
        EXPECT_FALSE(e.ok) << "proBauteil " << proBauteil;
        EXPECT_FALSE(e.fehler.isEmpty());
        EXPECT_TRUE(e.dateien.isEmpty());
        // A file cut short must not remain, in either mode.
        EXPECT_TRUE(QDir(a.verzeichnis).entryList(QDir::Files | QDir::Hidden).isEmpty())
            << QDir(a.verzeichnis).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
        ex.disconnect();
    }
}

TEST(ExportText, UnitsAliasesParameterBlockAndCommandLine)
{
    // Each display format with the unit expected from it and the rest of the format after the
    // number; a format without a unit gives empty strings.
    const struct {
        const char *format, *einheit, *rest;
    } formate[] = {
        { "0.0 °C", "°C", " °C" },
        { ",0.0 bar", "bar", " bar" },
        { ",0.00", "", "" },
        { "0 µA", "µA", " µA" },
        { "0.0 %", "%", " %" },
    };
    for (const auto &f : formate) {
        EXPECT_EQ(FormatEinheit(QString::fromUtf8(f.format)), QString::fromUtf8(f.einheit)) << f.format;
        EXPECT_EQ(FormatRest(QString::fromUtf8(f.format)), QString::fromUtf8(f.rest)) << f.format;
    }

    TExportFormat fmt;
    // With the unit in the data, the header still shows it in brackets, and each field carries it
    // as well.
    fmt.einheitInDaten = true;
    const TMessspalte &tmax = Messspalten().at(MessspalteIndex(QStringLiteral("TEMP_MAX_A")));
    EXPECT_EQ(ExportKopfzeile({ tmax }, fmt), QStringLiteral("T max A [°C];"));
    // 25.34 is rounded to one decimal and gets a decimal comma and the unit.
    EXPECT_EQ(ExportFeld(tmax, 25.34, fmt, false), QStringLiteral("25,3 °C"));
    // A null value gives an empty field.
    EXPECT_EQ(ExportFeld(tmax, QVariant(), fmt, false), QString());

    const QVector<TMessspalte> s { Messspalten().at(MessspalteIndex(QStringLiteral("TEMP_STRANG"))),
        Messspalten().at(MessspalteIndex(QStringLiteral("PV"))),
        Messspalten().at(MessspalteIndex(QStringLiteral("KLIMA_FEUCHTE"))) };
    // Columns with an export alias are written as "column as alias"; a column without one stays
    // bare.
    EXPECT_EQ(
        ExternSpaltenliste(s), QStringLiteral("TEMP_STRANG as T_Ruecklauf, PV, KLIMA_FEUCHTE as Sigma_"));
    // The fourth argument is the password: it goes to the tool's arguments but is kept out of the
    // log line.
    const TExternAufruf a = ExternAufruf(QStringLiteral("fbexport"), QStringLiteral("db.fdb"),
        QStringLiteral("geheim"), QStringLiteral("out.csv"), QStringLiteral(","), QStringLiteral("PV"), 7);
    EXPECT_FALSE(a.logzeile.contains(QStringLiteral("geheim")));
    EXPECT_TRUE(a.argumente.contains(QStringLiteral("geheim")));
    // The last argument is the select statement with the test's key filled in.
    EXPECT_EQ(a.argumente.constLast(), QStringLiteral("select PV from Messdaten where Auftragkey = 7"));

    TVersuchskopfDaten r;
    // Starts from an emptied header, so only the fields set below shape the block.
    VersuchskopfLeeren(r);
    r.VERSUCHSNR = QStringLiteral("X");
    r.USE_WURZELT = false;
    const QString mess = Parameterblock(r, fmt, QStringLiteral("Strom"), true);
    const QString vparam = Parameterblock(r, fmt, QStringLiteral("Strom"), false);
    // The block for data files ends with an extra LF, the empty line before the header. The
    // parameters-only block ends with a single LF.
    EXPECT_TRUE(mess.endsWith(QStringLiteral(" mA\n\n"))) << mess.toStdString();
    EXPECT_TRUE(vparam.endsWith(QStringLiteral(" mA\n"))) << vparam.toStdString();
    r.USE_WURZELT = true;
    r.WURZELT_P1 = 100;
    r.WURZELT_P2 = 400;
    // For data files, the Wurzel(t) part continues the last parameter line after a semicolon. In
    // the parameters-only block it starts a line of its own.
    EXPECT_TRUE(Parameterblock(r, fmt, QString(), true)
                    .endsWith(QStringLiteral(";Wurzel(t);P1:;100 µs;P2:;400 µs\n")));
    EXPECT_TRUE(Parameterblock(r, fmt, QString(), false)
                    .endsWith(QStringLiteral("\nWurzel(t);P1:;100 µs;P2:;400 µs\n")));
}

} // namespace
