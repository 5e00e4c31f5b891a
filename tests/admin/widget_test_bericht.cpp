// The test report: made from the admin's button as an operator does (file dialog, progress), made by
// velka_auswertung on the same database file, of a test without any data, and cancelled. The PDF
// is read back with poppler's pdfinfo and pdftotext.
#include "admin_fixtures.h"
#include "korvlib_ini.h"
#include "berichtanbindung.h"
#include "parampanel.h"
#include "pruefbericht.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <sys/stat.h>

namespace {

// Runs pdftotext on one page with layout kept and reads the text from stdout ('-'); when the tool
// fails or exceeds 30 s, whatever output arrived, possibly none, is returned.
QString pdfText(const QString &pdf, int seite)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"),
        { QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(seite), QStringLiteral("-l"), QString::number(seite), pdf,
            QStringLiteral("-") });
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Reads the number from pdfinfo's "Pages:" line; -1 when there is no such line, as for a file that
// is not a PDF.
int pdfSeiten(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), { pdf });
    p.waitForFinished(30000);
    const QString info = QString::fromUtf8(p.readAllStandardOutput());
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

class AdminBericht : public AdminFixture
{
protected:
    // Report tests are skipped without poppler's tools; only pdfinfo is looked up. The
    // cooling-curve time base is then copied into the test's directory, where the installed
    // program has it.
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
            GTEST_SKIP() << "poppler-utils (pdfinfo, pdftotext) not installed";
        AdminFixture::SetUp();
        // the time base of the cooling curves in the application directory, as installed
        QFile::copy(QStringLiteral(VELKA_ZEITBASIS_CSV), tmp.filePath(QStringLiteral("Abkuehlkurve_T.csv")));
    }

    // Cooling curve with values: T(t) falling from start by `abfall` over the stored points.
    void kurveMitWerten(qint32 key, int bauteil, int zyklus, double start)
    {
        // 250 temperatures fall linearly from start by 40 in all (point 249 is start − 40),
        // written with a decimal comma and a ';' after each. Example: start 120 gives
        // 120,0;119,8;…;80,0. Every voltage point is 500,0.
        QString temp, mv;
        for (int i = 0; i < 250; ++i) {
            temp += QString::number(start - 40.0 * i / 249, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')) + QLatin1Char(';');
            mv += QStringLiteral("500,0;");
        }
        // The inverse cycle number is the negated cycle; PV is 120, and TD, ZTH and WURZEL_T are
        // 0.
        ASSERT_TRUE(db->execute(QStringLiteral("insert into AKKURVEN (AUFTRAGKEY, ZEITPUNKT, ZYKLUSNR, ZYKLUSNR_INV, "
                                               "BAUTEILNR, ANZAHLWERTE, WURZEL_T, ZTH, TD, PV, WERTE_TEMP, WERTE_MV) "
                                               "values (?, ?, ?, ?, ?, 250, 0, 0, 0, 120.0, ?, ?)"),
            { key, QDateTime::currentDateTime(), zyklus, -zyklus, bauteil, temp, mv }))
            << db->lastError().toStdString();
    }

    void versuchWaehlen(const QString &nr)
    {
        // Chooses the test the way a user does: setCurrentIndex alone does not emit activated, so
        // it is emitted by hand.
        QComboBox *lk = window->paramPanel()->lookupVersuchsnr();
        lk->setCurrentIndex(lk->findText(nr));
        emit lk->activated(lk->currentIndex());
    }

    QString dbDatei() const { return dm->DbPfad; }
};

TEST_F(AdminBericht, ButtonWritesTheReportOfTheDisplayedTestAndTheToolWritesTheSame)
{
    datenmodulStarten();
    // 400 cycles and 1200 data sets, then measurement rows for devices 1 to 3 and two curves per
    // device, at cycles 10 and 390 with starts 120 and 125.
    const qint32 key = versuchAnlegen(QStringLiteral("PB-17"), 400, 400 * 3);
    // the test occupies string 1 only (01 … 04): string 2 is not printed
    ASSERT_TRUE(db->execute(QStringLiteral("update AUFTRAEGE set BELEGUNG = '11110000', BELEGUNG_AKTUELL = "
                                           "'11110000' where AUFTRAGKEY = ?"),
        { key }));
    messdatenEinfuegen(key, 400, { 1, 2, 3 });
    for (int bt : { 1, 2, 3 }) {
        kurveMitWerten(key, bt, 10, 120);
        kurveMitWerten(key, bt, 390, 125);
    }
    fensterStarten();
    versuchWaehlen(QStringLiteral("PB-17"));
    ASSERT_EQ(window->paramPanel()->record().AUFTRAGKEY, key);

    auto *knopf = window->findChild<QPushButton *>(QStringLiteral("Btn_Pruefbericht"));
    ASSERT_NE(knopf, nullptr);
    EXPECT_TRUE(knopf->isVisible());
    const QString pdf = tmp.filePath(QStringLiteral("bericht_pb17.pdf"));
    QString vorschlag;
    // The answerer is armed before the click because the file dialog blocks inside mouseClick; it
    // keeps the proposed file and types the target path into the dialog's name field.
    modalBeantworten([&](QWidget *m) {
        auto *fd = qobject_cast<QFileDialog *>(m);
        ASSERT_NE(fd, nullptr);
        vorschlag = fd->selectedFiles().value(0);
        auto *ed = fd->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(ed, nullptr);
        ed->selectAll();
        QTest::keyClicks(ed, pdf);
        QTest::keyClick(ed, Qt::Key_Return);
    });
    QTest::mouseClick(knopf, Qt::LeftButton);
    // Only the start of the proposed file name is checked.
    EXPECT_TRUE(QFileInfo(vorschlag).fileName().startsWith(QStringLiteral("Pruefbericht_PB-17_"))) << vorschlag.toStdString();
    ASSERT_TRUE(QFile::exists(pdf)) << texte("error").join(QLatin1Char('|')).toStdString();
    // No ".teil" file is left next to the finished report.
    EXPECT_FALSE(QFile::exists(pdf + QStringLiteral(".teil")));
    EXPECT_TRUE(texte("info").join(QLatin1Char('|')).contains(QStringLiteral("Prüfbericht erstellt")));

    // At least three pages; the exact count is then used in every "Seite n von m" check and
    // compared with the tool's result.
    const int seiten = pdfSeiten(pdf);
    EXPECT_GE(seiten, 3);
    const QString erste = pdfText(pdf, 1);
    EXPECT_TRUE(erste.contains(QStringLiteral("Prüfbericht"))) << erste.toStdString();
    EXPECT_TRUE(erste.contains(QStringLiteral("PB-17")));
    // the summary answers on the first page: one line per device of the test, the Weibull summary
    EXPECT_TRUE(erste.contains(QStringLiteral("Zusammenfassung")));
    EXPECT_TRUE(erste.contains(QStringLiteral("Seite 1 von %1").arg(seiten))) << erste.toStdString();
    // Each of the four devices of string 1 begins exactly one line with one of the five states,
    // device 04 included, which has no measurement rows; no line starts with device 11 of string
    // 2.
    for (const char *bt : { "01", "02", "03", "04" }) {
        const QRegularExpression zeile(QStringLiteral("^\\s*%1\\s+(gesund|Verschleiß|Lebensende|zu wenig Daten|keine "
                                                      "Messdaten)")
                                           .arg(QLatin1String(bt)),
            QRegularExpression::MultilineOption);
        int n = 0;
        for (auto it = zeile.globalMatch(erste); it.hasNext(); it.next())
            ++n;
        EXPECT_EQ(n, 1) << bt << "\n" << erste.toStdString();
    }
    EXPECT_FALSE(erste.contains(QRegularExpression(QStringLiteral("^\\s*11\\s"), QRegularExpression::MultilineOption)));
    EXPECT_TRUE(erste.contains(QStringLiteral("Lebensdauer (Weibull)")));
    EXPECT_TRUE(erste.contains(QStringLiteral("Laufzeit")));
    QString alles;
    for (int s = 1; s <= seiten; ++s) {
        const QString t = pdfText(pdf, s);
        // every page carries the test number, the creation date and its own number
        EXPECT_TRUE(t.contains(QStringLiteral("Versuch PB-17"))) << s;
        EXPECT_TRUE(t.contains(QStringLiteral("Seite %1 von %2").arg(s).arg(seiten))) << s;
        EXPECT_TRUE(t.contains(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")))) << s;
        alles += t;
    }
    // Each section heading must appear somewhere in the joined text of all pages.
    for (const char *abschnitt : { "Versuchsparameter", "Bauteile und Referenzwerte", "Werteverlauf", "Abkühlkurven",
             "Lebensende der Bauteile", "Thermische Auswertung", "Rth gesamt über Zyklen", "Lebensdauerstatistik" })
        EXPECT_TRUE(alles.contains(QString::fromUtf8(abschnitt))) << abschnitt;
    EXPECT_FALSE(alles.contains(QStringLiteral("Keine Messdaten gespeichert")));
    // the control mode by its name; no string without a device of the test
    EXPECT_TRUE(alles.contains(QStringLiteral("A – Konstante"))) << alles.toStdString(); // (the cell wraps)
    EXPECT_FALSE(alles.contains(QStringLiteral("Strang 2:")));
    EXPECT_TRUE(alles.contains(QStringLiteral("Strang 1:")));
    EXPECT_FALSE(alles.contains(QStringLiteral("Keine Abkühlkurven gespeichert")));
    // the curve table names the first and the last stored cycle of each device, in that order
    EXPECT_TRUE(alles.contains(QRegularExpression(QStringLiteral("01\\s+10\\s+120,0\\s+390\\s+120,0"))))
        << alles.toStdString();

    // The command line on the same file, beside the open admin, with the installation's settings
    // (the device numbering of this plant).
    WriteIniInteger(QStringLiteral("Programm"), QStringLiteral("Anzahl_DUT_Strang1"), 4);
    WriteIniInteger(QStringLiteral("Programm"), QStringLiteral("Anzahl_DUT_Strang2"), 4);
    WriteIniInteger(QStringLiteral("Programm"), QStringLiteral("Anzahl_DUT_Strang3"), 0);
    // Closed before the separate process starts, so the tool reads the file with these counts.
    CloseIni();
    // Without VELKA_BINARY_DIR the path starts at the file-system root.
    const QString werkzeug = qEnvironmentVariable("VELKA_BINARY_DIR") + QStringLiteral("/tools/auswertung/velka_auswertung");
    ASSERT_TRUE(QFileInfo::exists(werkzeug));
    const QString pdf2 = tmp.filePath(QStringLiteral("werkzeug.pdf"));
    QProcess p;
    // Subcommand "bericht" with database file, test number and target PDF; its stdout must carry a
    // RESULT line with the same page count as the admin's report.
    p.start(werkzeug, { QStringLiteral("bericht"), QStringLiteral("--db"), dbDatei(), QStringLiteral("--versuch"),
                          QStringLiteral("PB-17"), QStringLiteral("--pdf"), pdf2 });
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString aus = QString::fromUtf8(p.readAllStandardOutput());
    const QString meldungen = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 0) << meldungen.toStdString();
    EXPECT_TRUE(aus.contains(QStringLiteral("RESULT bericht versuch=PB-17 seiten=%1").arg(seiten))) << aus.toStdString();
    EXPECT_EQ(pdfSeiten(pdf2), seiten);
    EXPECT_TRUE(pdfText(pdf2, 1).contains(QStringLiteral("PB-17")));
    EXPECT_TRUE(pdfText(pdf2, 1).contains(QStringLiteral("Zusammenfassung")));
    // pictures of the pages
    if (!QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty()) {
        const QString dir = qEnvironmentVariable("VELKA_BINARY_DIR") + QStringLiteral("/screenshots");
        QDir().mkpath(dir);
        QProcess::execute(QStringLiteral("pdftoppm"),
            { QStringLiteral("-r"), QStringLiteral("70"), QStringLiteral("-png"), pdf, dir + QStringLiteral("/bericht_pb17") });
    }

    // A test that is not there, a file that is not there: clear message, exit code 1, no file.
    for (const QStringList &args :
        { QStringList { QStringLiteral("--db"), dbDatei(), QStringLiteral("--versuch"), QStringLiteral("GIBTSNICHT") },
            QStringList { QStringLiteral("--db"), tmp.filePath(QStringLiteral("fehlt.fdb")), QStringLiteral("--versuch"),
                QStringLiteral("PB-17") } }) {
        // An unknown test number and a missing database file must each give exit code 1, text on
        // stderr and no PDF.
        const QString pdf3 = tmp.filePath(QStringLiteral("nie.pdf"));
        QProcess f;
        f.start(werkzeug, QStringList { QStringLiteral("bericht") } + args + QStringList { QStringLiteral("--pdf"), pdf3 });
        ASSERT_TRUE(f.waitForFinished(60000));
        EXPECT_EQ(f.exitCode(), 1);
        EXPECT_FALSE(QString::fromUtf8(f.readAllStandardError()).trimmed().isEmpty());
        EXPECT_FALSE(QFile::exists(pdf3));
    }
}

TEST_F(AdminBericht, ATestWithoutDataStillGivesACompleteReport)
{
    datenmodulStarten();
    const qint32 key = versuchAnlegen(QStringLiteral("LEER-1"));
    fensterStarten();
    // The report is made directly, without the button; the progress callback collects each
    // percentage and returns true so the work goes on.
    TPruefbericht bericht(*dm);
    const QString pdf = tmp.filePath(QStringLiteral("leer.pdf"));
    QString fehler;
    QVector<int> schritte;
    bericht.Fortschritt = [&](int prozent, const QString &) {
        schritte << prozent;
        return true;
    };
    ASSERT_TRUE(bericht.Erstellen(key, pdf, &fehler)) << fehler.toStdString();
    // The last progress value is 100 and the values never go down.
    EXPECT_EQ(schritte.last(), 100);
    EXPECT_TRUE(std::is_sorted(schritte.begin(), schritte.end()));
    const int seiten = pdfSeiten(pdf);
    // The page count the report states matches the pages in the file.
    EXPECT_EQ(seiten, bericht.Seiten());
    QString alles;
    for (int s = 1; s <= seiten; ++s)
        alles += pdfText(pdf, s);
    EXPECT_TRUE(alles.contains(QStringLiteral("LEER-1")));
    EXPECT_TRUE(alles.contains(QStringLiteral("Keine Messdaten gespeichert.")));
    EXPECT_TRUE(alles.contains(QStringLiteral("Keine Abkühlkurven gespeichert.")));
    // every evaluation says in one line that it has nothing to evaluate
    EXPECT_TRUE(alles.contains(QStringLiteral("Keine Messdaten: keine Bewertung des Lebensendes.")));
    EXPECT_TRUE(alles.contains(QStringLiteral("Keine Abkühlkurven gespeichert: keine thermische Auswertung.")));
    EXPECT_TRUE(alles.contains(QStringLiteral("Keine Messdaten: keine Lebensdauerstatistik.")));
}

TEST_F(AdminBericht, ACancelledReportLeavesNoFileAndKeepsAnEarlierOne)
{
    datenmodulStarten();
    const qint32 key = versuchAnlegen(QStringLiteral("AB-2"), 200, 600);
    messdatenEinfuegen(key, 200, { 1, 2, 3 });
    fensterStarten();
    const QString pdf = tmp.filePath(QStringLiteral("ab.pdf"));
    {
        QFile alt(pdf);
        ASSERT_TRUE(alt.open(QIODevice::WriteOnly));
        alt.write("frueherer Bericht");
    }
    TPruefbericht bericht(*dm);
    int aufrufe = 0;
    // Returns false at the first step named "Werteverlauf…", or on the 51st other call; the
    // short-circuit of || leaves the counter alone on a matching step.
    bericht.Fortschritt = [&](int, const QString &schritt) {
        // cancelled while the value history is read
        return !(schritt.startsWith(QStringLiteral("Werteverlauf")) || ++aufrufe > 50);
    };
    QString fehler;
    EXPECT_FALSE(bericht.Erstellen(key, pdf, &fehler));
    // The cancelled run gives false, Abgebrochen() and the text "Abgebrochen", and the earlier
    // file keeps its old contents.
    EXPECT_TRUE(bericht.Abgebrochen());
    EXPECT_EQ(fehler, QStringLiteral("Abgebrochen"));
    QFile alt(pdf);
    ASSERT_TRUE(alt.open(QIODevice::ReadOnly));
    EXPECT_EQ(alt.readAll(), QByteArray("frueherer Bericht"));
    EXPECT_FALSE(QFile::exists(pdf + QStringLiteral(".teil")));
    // Hidden files are listed too, so only ab.pdf itself carries that prefix: nothing partial is
    // left beside it.
    EXPECT_EQ(QDir(tmp.path()).entryList({ QStringLiteral("ab.pdf*") }, QDir::Files | QDir::Hidden).size(), 1);

    // a target that is no regular file is refused before any work and stays what it was
    const QString fifo = tmp.filePath(QStringLiteral("rohr.pdf"));
    // Mode 0600 named pipe for the first refused target.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A named pipe, a character device and a directory are each refused with "kann nicht
    // geschrieben werden"; the checks after the loop confirm the pipe is still a pipe and
    // /dev/full still a character device.
    for (const QString &ziel : { fifo, QStringLiteral("/dev/full"), tmp.path() }) {
        TPruefbericht b(*dm);
        QString f;
        EXPECT_FALSE(b.Erstellen(key, ziel, &f)) << ziel.toStdString();
        EXPECT_TRUE(f.contains(QStringLiteral("kann nicht geschrieben werden"))) << f.toStdString();
    }
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(::stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    // without a loaded test the button says so instead of doing nothing
    auto *knopf = window->findChild<QPushButton *>(QStringLiteral("Btn_Pruefbericht"));
    ASSERT_NE(knopf, nullptr);
    // Without a test chosen in the lookup, the click gives the error "Kein Versuch geladen".
    QTest::mouseClick(knopf, Qt::LeftButton);
    EXPECT_TRUE(texte("error").join(QLatin1Char('|')).contains(QStringLiteral("Kein Versuch geladen")));
}

} // namespace
