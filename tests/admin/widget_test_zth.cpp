// "Zth-Auswertung" as the operator reaches it: page "Abkühlkurven", a device chosen, the button;
// the window's plots, table, CSV export and picture; "Rth über Zyklen" with its progress and
// cancel; and velka_auswertung zth --db on the same database while the admin holds it open.

#include "abkuehlkurven.h"
#include "admin_fixtures.h"
#include "adminanbindung.h"
#include "ausfallart.h"
#include "ausfallartseite.h"
#include "fostercauer.h"
#include "messdaten.h"
#include "processenv.h"
#include "zthauswertung.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QImage>
#include <QListWidget>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTabBar>
#include <QTest>
#include <cmath>
#include <qwt_plot.h>
#include <qwt_plot_curve.h>

namespace {

// The fields of one CSV line (";" separated, "..." quoted with "" for a quote).
int csvFelder(const QString &zeile)
{
    // Counts the fields by counting the separators that are not inside quotes, starting at one, so
    // an empty line gives one field and `a;"b;c";d` gives three.
    int felder = 1;
    bool zitat = false;
    for (int i = 0; i < zeile.size(); ++i) {
        const QChar c = zeile.at(i);
        // Each quote flips the state, so a doubled "" inside a quoted text flips it twice and
        // leaves the field open, and its semicolons are still not counted.
        if (c == QLatin1Char('"'))
            zitat = !zitat;
        else if (c == QLatin1Char(';') && !zitat)
            ++felder;
    }
    return felder;
}

// A picture of a window into <build>/screenshots.
void bildSichern(QWidget *w, const QString &name)
{
    // The pictures go under VELKA_BINARY_DIR when it is set, otherwise under the working directory
    // of the test.
    const QString dir = (qEnvironmentVariableIsSet("VELKA_BINARY_DIR") ? qEnvironmentVariable("VELKA_BINARY_DIR")
                                                                       : QDir::currentPath())
        + QStringLiteral("/screenshots");
    // The result of mkpath is not checked here; a directory that cannot be made shows up as the
    // failed save below.
    QDir().mkpath(dir);
    // Lets pending layout and paint events run, so that grab shows the window at the size just
    // set.
    QCoreApplication::processEvents();
    // grab renders the widget off screen, and save picks PNG from the ".png" suffix.
    EXPECT_TRUE(w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
}

// A 4-stage device whose die attach (second stage) degrades from 0.10 to 0.12 K/W over the test.
struct Geraet {
    // Four Foster stages whose R values add up to 0.50 K/W in cycle 1.
    double r[4] = { 0.04, 0.10, 0.16, 0.20 };
    // The time constants run from 2e-4 s to 2 s, well inside the time base of 1e-5 s to 10 s, so
    // each stage both rises and settles within the stored curve.
    double tau[4] = { 2e-4, 4e-3, 0.08, 2.0 };
    double rth() const { return r[0] + r[1] + r[2] + r[3]; }
};
// The second stage rises linearly from 0.10 K/W in cycle 1 to 0.12 K/W in cycle `letzter`. For
// cycle 500 of 1000 this is 0.10 + 0.02·499/999 ≈ 0.110, so rth() ≈ 0.510.
Geraet GeraetImZyklus(int zyklus, int letzter)
{
    Geraet g;
    // std::max keeps the divisor at one or more, so `letzter` = 1 does not divide by zero.
    g.r[1] += 0.02 * double(zyklus - 1) / double(std::max(1, letzter - 1));
    return g;
}
// The heating power and the ambient temperature of every curve from kurvenSpeichern. With them,
// T(0) for cycle 1 is 35 + 120·0.50 = 95.
constexpr double Leistung = 120, TUmgebung = 35;

// 250 times spaced evenly on a log scale over six decades: i = 0 gives 1e-5 s, i = 249 gives
// 1e-5·1e6 = 10 s, about 41.5 points per decade.
QVector<double> Zeitbasis()
{
    QVector<double> t;
    // The same 250 times are written to the time base file and used for the stored curves, so
    // value i of a curve belongs to line i of the file.
    for (int i = 0; i < 250; ++i)
        t << 1e-5 * std::pow(1e6, double(i) / 249);
    return t;
}

} // namespace

// Writes the installation's time base for each test, stores synthetic cooling curves in the
// database, and drives the page switch and the save dialog the way the operator does.
class AdminZth : public AdminFixture
{
protected:
    void SetUp() override
    {
        AdminFixture::SetUp();
        // The cooling-curve time base of this installation (s, decimal comma).
        QFile f(Env().appDir + QStringLiteral("/Abkuehlkurve_T.csv"));
        // WriteOnly truncates any earlier file, so the time base holds exactly the 250 lines
        // below.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Each time is written with 10 significant digits, with its point replaced by a comma and
        // a CRLF line end, e.g. 2.5 becomes "2,5".
        for (double t : Zeitbasis())
            f.write(
                QString::number(t, 'g', 10).replace(QLatin1Char('.'), QLatin1Char(',')).toUtf8() + "\r\n");
    }

    // Stored Zth curves (measured, tVm) of a device in the given cycles, one transaction.
    void kurvenSpeichern(qint32 key, int bauteil, const QVector<int> &zyklen)
    {
        // All cycles of the device go into one transaction, committed after the loop; a failed
        // insert stops the helper before the commit.
        ASSERT_TRUE(db->startTransaction());
        const QVector<double> t = Zeitbasis();
        // The degradation is measured against the last listed cycle, so `zyklen` must end with the
        // highest cycle for that curve to carry the full +0.02 K/W.
        for (int z : zyklen) {
            const Geraet g = GeraetImZyklus(z, zyklen.last());
            TChartValues temp, mv;
            // T(t) = ambient + P·Σ r_k·exp(−t/τ_k), which falls from 95 °C at t = 0 in cycle 1
            // towards 35 °C.
            for (double x : t) {
                double v = TUmgebung;
                for (int k = 0; k < 4; ++k)
                    v += Leistung * g.r[k] * std::exp(-x / g.tau[k]);
                temp << v;
                // The stored voltage is a linear function of the temperature: 95 °C gives 500 −
                // 190 = 310.
                mv << 500 - 2 * v;
            }
            // Parameters bind in order to the question marks; the literals in the values list are
            // the same in every row. Both value lists are written with a decimal comma and ';'
            // between values.
            ASSERT_TRUE(db->execute(
                QStringLiteral(
                    "insert into AKKURVEN (AUFTRAGKEY, ZEITPUNKT, ZYKLUSNR, ZYKLUSNR_INV, BAUTEILNR, "
                    "WURZEL_T, ZTH, TD, ANZAHLWERTE, PV, STROM, WERTE_MV, WERTE_TEMP) values "
                    "(?, ?, ?, ?, ?, 0, 1, 0, ?, ?, 80, ?, ?)"),
                { key, QDateTime::currentDateTime(), z, -z, bauteil, int(t.size()), Leistung,
                    WerteListeText(mv, t.size(), QLatin1Char(','), QLatin1Char(';')),
                    WerteListeText(temp, t.size(), QLatin1Char(','), QLatin1Char(';')) }))
                << db->lastError().toStdString();
        }
        // Only here do the curves become visible to other connections, such as the admin window or
        // the command line tool.
        ASSERT_TRUE(db->commit());
    }

    // Stored Zth curves of a device of the IGBT module's layers (each three ladder elements) whose die
    // attach, 0.08 K/W, has risen by `anstieg(zyklus)` (a share) in the given cycle; the curve exact
    // (the ladder's Foster network by its eigenvalues) at 150 W, stored as the bench stores it.
    void leiterKurvenSpeichern(qint32 key, int bauteil, const QVector<int> &zyklen, double (*anstieg)(int))
    {
        // As in kurvenSpeichern, all cycles go into one transaction that is committed after the
        // loop.
        ASSERT_TRUE(db->startTransaction());
        const QVector<double> t = Zeitbasis();
        // The layer table gives each layer its R and a cumulative capacitance cBis up to that
        // layer.
        const auto tab = auswertung::StandardSchichten(auswertung::Bauform::IgbtModul);
        for (int z : zyklen) {
            std::vector<auswertung::CauerGlied> leiter;
            double vorher = 0;
            // Builds a Cauer ladder with three equal elements per layer. Each element has R/3 and
            // C/3, so every layer keeps its total R and C.
            for (size_t k = 0; k < tab.schichten.size(); ++k) {
                // The second layer always uses 0.08 K/W times (1 + rise) instead of the table's
                // value; a rise of 0.5 gives 0.12 K/W.
                double r = k == 1 ? 0.08 * (1 + anstieg(z)) : tab.schichten[k].r;
                // cBis is cumulative, so the layer's own capacitance is its difference from the
                // previous layer's cBis. `vorher` must be updated only after this subtraction.
                const double c = tab.schichten[k].cBis - vorher;
                vorher = tab.schichten[k].cBis;
                for (int e = 0; e < 3; ++e)
                    leiter.push_back({ r / 3, c / 3 });
            }
            // The ladder is converted to Foster terms, so the curve can be summed as in
            // kurvenSpeichern, here at 150 W.
            const auto foster = auswertung::CauerNachFoster(leiter);
            TChartValues temp, mv;
            for (double x : t) {
                double v = TUmgebung;
                for (const auto &g : foster)
                    v += 150 * g.r * std::exp(-x / g.tau);
                temp << v;
                mv << 500 - 2 * v;
            }
            // The PV literal 150 matches the power used in the curve above.
            ASSERT_TRUE(db->execute(
                QStringLiteral(
                    "insert into AKKURVEN (AUFTRAGKEY, ZEITPUNKT, ZYKLUSNR, ZYKLUSNR_INV, BAUTEILNR, "
                    "WURZEL_T, ZTH, TD, ANZAHLWERTE, PV, STROM, WERTE_MV, WERTE_TEMP) values "
                    "(?, ?, ?, ?, ?, 0, 1, 0, ?, 150, 80, ?, ?)"),
                { key, QDateTime::currentDateTime(), z, -z, bauteil, int(t.size()),
                    WerteListeText(mv, t.size(), QLatin1Char(','), QLatin1Char(';')),
                    WerteListeText(temp, t.size(), QLatin1Char(','), QLatin1Char(';')) }))
                << db->lastError().toStdString();
        }
        ASSERT_TRUE(db->commit());
    }

    // Selects the page by object name, not by position. If no page has that name, the assertion
    // after the loop fails.
    void seiteAbkuehlkurven()
    {
        QTabWidget *p = window->pageControl();
        for (int i = 0; i < p->count(); ++i)
            if (p->widget(i)->objectName() == QLatin1String("Tab_Abkuehlkurven"))
                p->setCurrentIndex(i);
        ASSERT_EQ(p->currentWidget()->objectName(), QLatin1String("Tab_Abkuehlkurven"));
        // Lets the page's show handling run before the test reads its lists.
        QCoreApplication::processEvents();
    }

    // Called before the click that opens the save dialog, because that dialog runs modally inside
    // the click.
    void dateiWaehlen(const QString &pfad)
    {
        modalBeantworten([pfad](QWidget *m) {
            // Fails with the class name of whatever modal widget appeared instead of a file
            // dialog.
            auto *d = qobject_cast<QFileDialog *>(m);
            ASSERT_NE(d, nullptr) << m->metaObject()->className();
            // typed into the name field and confirmed with Enter, as a person does
            auto *ed = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            // Depends on Qt's own dialog widget, which has a line edit named fileNameEdit.
            ASSERT_NE(ed, nullptr);
            // Selecting first makes the typed path replace any proposed file name.
            ed->selectAll();
            QTest::keyClicks(ed, pfad);
            // Enter accepts the dialog with the typed path.
            QTest::keyClick(ed, Qt::Key_Return);
        });
    }
};

TEST_F(AdminZth, ButtonOpensTheEvaluationWithPlotsTableExportPictureAndRthOverCycles)
{
    datenmodulStarten();
    const qint32 key = versuchAnlegen(QStringLiteral("ZTH-1"), 1000, 4000);
    // the test occupies devices 01, 02 and 03 of the plant's eight (03 since a change)
    ASSERT_TRUE(db->execute(QStringLiteral("update AUFTRAEGE set BELEGUNG = '11000000', BELEGUNG_AKTUELL = "
                                           "'10100000' where AUFTRAGKEY = ?"),
        { key }));
    // Device 1 gets cycles 1, 500 and 1000 with 1000 as the last cycle, which the later checks
    // against GeraetImZyklus(…, 1000) assume. Device 2 gets 150 curves so that its run takes long
    // enough to be cancelled. Device 3 gets none.
    kurvenSpeichern(key, 1, { 1, 500, 1000 });
    // The lambda is called at once and yields the cycles 1 to 150.
    kurvenSpeichern(key, 2, [] {
        QVector<int> z;
        for (int i = 1; i <= 150; ++i)
            z << i;
        return z;
    }());
    // The window is started only after all curves are committed.
    fensterStarten();
    anbindung()->VersuchLadenAnzeigen(key, false);
    seiteAbkuehlkurven();

    // The operator picks device 01 in the list and presses "Zth-Auswertung".
    TAbkuehlkurven *akk = window->abkuehlkurven();
    QListWidget *liste = akk->kanaele();
    ASSERT_GT(liste->count(), 1);
    const QRect r = liste->visualItemRect(liste->item(0));
    // Clicks inside the first row's rectangle, in viewport coordinates, as a mouse would.
    QTest::mouseClick(liste->viewport(), Qt::LeftButton, {}, QPoint(r.right() - 5, r.center().y()));
    auto *knopf = akk->findChild<QPushButton *>(QStringLiteral("Btn_ZthAuswertung"));
    ASSERT_NE(knopf, nullptr);
    EXPECT_EQ(knopf->text(), QStringLiteral("Zth-Auswertung"));
    QTest::mouseClick(knopf, Qt::LeftButton);
    // The window opened by the button is reached through the connection object to read its state.
    TZthAuswertung *w = anbindung()->zthAuswertung();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    // only the test's devices are offered
    EXPECT_EQ(w->bauteile(), (QVector<int> { 1, 2, 3 }));
    auto *bauteilWahl = w->findChild<QComboBox *>(QStringLiteral("Cb_ZthBauteil"));
    ASSERT_NE(bauteilWahl, nullptr);
    // The device choice and the device list each hold the three occupied devices.
    EXPECT_EQ(bauteilWahl->count(), 3);
    EXPECT_EQ(w->findChild<QListWidget *>(QStringLiteral("CL_ZthBauteile"))->count(), 3);
    // A fixed size makes the saved picture comparable between runs.
    w->resize(1366, 740);
    QCoreApplication::processEvents();
    bildSichern(w, QStringLiteral("admin_zth_auswertung"));
    EXPECT_TRUE(texte("error").isEmpty()) << texte("error").join(QLatin1Char('|')).toStdString();

    // The last curve of device 01: Rth of the degraded device within 1 %.
    ASSERT_TRUE(w->ergebnis().ok) << w->meldung().toStdString();
    EXPECT_EQ(w->kurve().bauteil, 1);
    EXPECT_EQ(w->kurve().zyklus, 1000);
    // The expected rth for cycle 1000 of 1000 is 0.52 K/W, so within 1 % means between about 0.515
    // and 0.525.
    EXPECT_NEAR(w->ergebnis().rthGesamt / GeraetImZyklus(1000, 1000).rth(), 1, 0.01);
    // Returns 0 for a missing plot after recording the failure, so the count checks fail instead
    // of dereferencing null.
    auto kurvenIn = [&](const char *plot) {
        auto *p = w->findChild<QwtPlot *>(QLatin1String(plot));
        EXPECT_NE(p, nullptr) << plot;
        return p ? p->itemList(QwtPlotItem::Rtti_PlotCurve).size() : 0;
    };
    EXPECT_EQ(kurvenIn("Plot_ZthTemperatur"), 2);
    EXPECT_EQ(kurvenIn("Plot_Zth"), 2);
    EXPECT_EQ(kurvenIn("Plot_ZthRest"), 1);
    EXPECT_EQ(kurvenIn("Plot_ZthSpektrum"), 1);
    EXPECT_EQ(kurvenIn("Plot_ZthStruktur"), 3) << "chosen, first and last curve";
    EXPECT_EQ(w->findChild<QwtPlot *>(QStringLiteral("Plot_ZthTemperatur"))
                  ->itemList(QwtPlotItem::Rtti_PlotMarker)
                  .size(),
        2)
        << "both T(0) marks";
    auto *tab = w->findChild<QTableWidget *>(QStringLiteral("Tab_ZthErgebnis"));
    ASSERT_NE(tab, nullptr);
    QStringList groessen;
    for (int i = 0; i < tab->rowCount(); ++i)
        groessen << tab->item(i, 0)->text();
    for (const char *g : { "Rth_gesamt [K/W]", "Rth 90 % [K/W]", "T(0) Modell [°C]", "T(0) √t [°C]",
             "Rest RMS [K]", "Terme", "extrapoliert [%]", "Änderung erste → letzte [K/W]" })
        EXPECT_TRUE(groessen.contains(QString::fromUtf8(g))) << g;
    // One table row per Foster term: the number of rows naming "Foster" must equal the number of
    // terms of the result.
    EXPECT_TRUE(groessen.filter(QStringLiteral("Foster")).size() == w->ergebnis().terme);
    EXPECT_FALSE(groessen.filter(QStringLiteral("Cauer")).isEmpty());

    // A chosen cycle.
    auto *wahl = w->findChild<QComboBox *>(QStringLiteral("Cb_ZthKurve"));
    // The third entry of the curve choice is the one that enables the cycle spin box, as the
    // assertion below requires.
    wahl->setCurrentIndex(2);
    auto *zyklus = w->findChild<QSpinBox *>(QStringLiteral("Sb_ZthZyklus"));
    ASSERT_TRUE(zyklus->isEnabled());
    // Selecting first makes the typed "500" replace the current value.
    zyklus->selectAll();
    QTest::keyClicks(zyklus, QStringLiteral("500"));
    QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("Btn_ZthAuswerten")), Qt::LeftButton);
    ASSERT_TRUE(w->ergebnis().ok);
    EXPECT_EQ(w->kurve().zyklus, 500);
    // Cycle 500 is judged against a device whose last cycle is 1000, i.e. about 0.510 K/W.
    EXPECT_NEAR(w->ergebnis().rthGesamt / GeraetImZyklus(500, 1000).rth(), 1, 0.01);

    // CSV export and picture through their buttons and the save dialog.
    const QString csv = tmp.filePath(QStringLiteral("zth.csv")),
                  png = tmp.filePath(QStringLiteral("zth.png"));
    // The dialog handler is registered before the click that opens the dialog.
    dateiWaehlen(csv);
    QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("Btn_ZthExport")), Qt::LeftButton);
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // one field count on every line: texts with the separator are quoted, the networks have a
    // column per quantity
    {
        // Splitting on '\n' would leave a '\r' at the end of CRLF lines; this does not change the
        // field count.
        const QStringList zeilen = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_GT(zeilen.size(), 50);
        // The first line's field count is the reference that every other line must match.
        const int felder = csvFelder(zeilen.first());
        EXPECT_GE(felder, 5);
        for (const QString &z : zeilen)
            EXPECT_EQ(csvFelder(z), felder) << z.toStdString();
        // "Foster 1;" does not match "Foster 11;", because the semicolon must follow the 1
        // directly, so exactly one line is expected.
        const QStringList foster = zeilen.filter(QStringLiteral("Foster 1;"));
        ASSERT_EQ(foster.size(), 1);
        EXPECT_TRUE(foster.first().contains(QStringLiteral(" K/W;"))) << foster.first().toStdString();
    }
    EXPECT_TRUE(text.contains(QStringLiteral("Rth_gesamt [K/W];"))) << text.left(300).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("τ [s];R [K/W]")));
    EXPECT_TRUE(text.contains(QStringLiteral("ΣR [K/W];ΣC [Ws/K]")));
    dateiWaehlen(png);
    QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("Btn_ZthBild")), Qt::LeftButton);
    QImage bild(png);
    EXPECT_FALSE(bild.isNull()) << texte("error").join(QLatin1Char('|')).toStdString();
    // A picture this wide shows the plots, not an empty or tiny widget.
    EXPECT_GT(bild.width(), 500);

    // Rth über Zyklen for device 01 (checked as the chosen device): three points, rising.
    auto *tabs = w->findChild<QTabWidget *>(QStringLiteral("Tabs_Zth"));
    // The second tab holds "Rth über Zyklen".
    tabs->setCurrentIndex(1);
    QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("Btn_RthZyklen")), Qt::LeftButton);
    // value(1) gives an empty list when device 1 has no entry, so this also catches a missing run.
    // Device 1 has three cycles: 1, 500 and 1000.
    ASSERT_EQ(w->rthVerlauf().value(1).size(), 3) << w->meldung().toStdString();
    const auto punkte = w->rthVerlauf().value(1);
    for (const auto &p : punkte) {
        // Each point must lie within 1 % of its model Rth and inside its own band [u90, o90].
        EXPECT_NEAR(p.rth / GeraetImZyklus(p.zyklus, 1000).rth(), 1, 0.01) << p.zyklus;
        EXPECT_LE(p.u90, p.rth);
        EXPECT_GE(p.o90, p.rth);
    }
    // Only the second stage grows over the cycles, so Rth must rise from the first point to the
    // last.
    EXPECT_LT(punkte.first().rth, punkte.last().rth);
    EXPECT_EQ(kurvenIn("Plot_RthZyklen"), 1);

    // Device 02 with 150 curves: the operator cancels in the progress window; no error follows.
    auto *bauteile = w->findChild<QListWidget *>(QStringLiteral("CL_ZthBauteile"));
    // Only device 2 stays checked; its number is read from each item's UserRole data, not from its
    // position.
    for (int i = 0; i < bauteile->count(); ++i)
        bauteile->item(i)->setCheckState(
            bauteile->item(i)->data(Qt::UserRole).toInt() == 2 ? Qt::Checked : Qt::Unchecked);
    bool gesehen = false;
    // The handler clicks the progress dialog's first push button, the cancel button, as soon as
    // the dialog appears; it waits up to 60000 for it.
    modalBeantworten(
        [&gesehen](QWidget *m) {
            auto *p = qobject_cast<QProgressDialog *>(m);
            ASSERT_NE(p, nullptr) << m->metaObject()->className();
            gesehen = true;
            QTest::mouseClick(p->findChild<QPushButton *>(), Qt::LeftButton);
        },
        60000);
    prompt.clear();
    // The checks below rely on this click returning only once the cancelled run has ended.
    QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("Btn_RthZyklen")), Qt::LeftButton);
    EXPECT_TRUE(gesehen);
    EXPECT_TRUE(w->abgebrochen());
    // Cancelled before the end, so fewer than the 150 stored curves were evaluated.
    EXPECT_LT(w->rthVerlauf().value(2).size(), 150);
    EXPECT_TRUE(texte("error").isEmpty()) << texte("error").join(QLatin1Char('|')).toStdString();
    // the partial curves say that they are partial
    auto *hinweis = w->findChild<QLabel *>(QStringLiteral("Lab_RthHinweis"));
    ASSERT_NE(hinweis, nullptr);
    EXPECT_TRUE(hinweis->isVisible());
    EXPECT_TRUE(hinweis->text().contains(QStringLiteral("abgebrochen"))) << hinweis->text().toStdString();
    EXPECT_TRUE(hinweis->text().contains(QStringLiteral("unvollständig")));
    bildSichern(w, QStringLiteral("admin_rth_abgebrochen"));

    // A cycle without a curve: the old title does not stay; "CSV-Export" then says so before any
    // file is asked for
    tabs->setCurrentIndex(0);
    // Device 3 has no stored curves, so this choice yields no result.
    w->auswahlSetzen(3, 7, -1);
    EXPECT_FALSE(w->ergebnis().ok);
    auto *temp = w->findChild<QwtPlot *>(QStringLiteral("Plot_ZthTemperatur"));
    // The temperature plot must not keep the cycle title of the previous result.
    EXPECT_FALSE(temp->title().text().contains(QStringLiteral("Zyklus"))) << temp->title().text().toStdString();
    prompt.clear();
    // No dialog handler is registered here, so export must report the missing result without
    // opening a save dialog.
    QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("Btn_ZthExport")), Qt::LeftButton);
    EXPECT_TRUE(texte("error").join(QLatin1Char('|')).contains(QStringLiteral("Keine Auswertung zum Exportieren")))
        << texte("error").join(QLatin1Char('|')).toStdString();
    // No modal dialog may be left open after the message.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(AdminZth, CommandLineReadsTheStoredCurveWhileTheAdminHoldsTheDatabase)
{
    datenmodulStarten();
    const qint32 key = versuchAnlegen(QStringLiteral("ZTH-2"), 1000, 4000);
    // Only cycles 1 and 1000 are stored, so "erste" and the default last cycle give different Rth
    // values.
    kurvenSpeichern(key, 1, { 1, 1000 });
    fensterStarten();
    anbindung()->VersuchLadenAnzeigen(key, false);

    // Runs the tool with "zth", the admin's database and the time base, followed by the given
    // arguments. It waits up to 120 s and returns the exit code; stdout and stderr are both
    // collected into `aus`.
    auto lauf = [&](const QStringList &arg, QString *aus) {
        QProcess p;
        p.start(
            qEnvironmentVariable("VELKA_BINARY_DIR") + QStringLiteral("/tools/auswertung/velka_auswertung"),
            QStringList { QStringLiteral("zth"), QStringLiteral("--db"), dm->VerbindungsParameter().database,
                QStringLiteral("--zeitbasis"), Env().appDir + QStringLiteral("/Abkuehlkurve_T.csv") }
                + arg);
        EXPECT_TRUE(p.waitForFinished(120000));
        *aus = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        return p.exitCode();
    };
    // Reads the number after "rth_gesamt=" (11 characters) up to the next space, e.g.
    // "rth_gesamt=0.5 x" gives 0.5. It returns 0.0 when the key is missing, so the check fails
    // visibly.
    auto rth = [](const QString &aus) {
        const int i = aus.indexOf(QLatin1String("rth_gesamt="));
        return i < 0 ? 0.0 : aus.mid(i + 11).section(QLatin1Char(' '), 0, 0).toDouble();
    };
    QString aus;
    // "--zyklus erste" picks the first stored curve, and the output must name cycle 1.
    ASSERT_EQ(lauf({ QStringLiteral("--versuch"), QStringLiteral("ZTH-2"), QStringLiteral("--bauteil"),
                       QStringLiteral("1"), QStringLiteral("--zyklus"), QStringLiteral("erste") },
                  &aus),
        0)
        << aus.toStdString();
    EXPECT_TRUE(aus.contains(QLatin1String("Zyklus 1,")));
    // Cycle 1 has the undegraded device, 0.50 K/W.
    EXPECT_NEAR(rth(aus) / GeraetImZyklus(1, 1000).rth(), 1, 0.01) << aus.toStdString();
    // Without --zyklus the result must match the last stored curve, cycle 1000, 0.52 K/W.
    ASSERT_EQ(lauf({ QStringLiteral("--versuch"), QStringLiteral("ZTH-2"), QStringLiteral("--bauteil"),
                       QStringLiteral("1") },
                  &aus),
        0);
    EXPECT_NEAR(rth(aus) / GeraetImZyklus(1000, 1000).rth(), 1, 0.01) << aus.toStdString();

    struct Fall {
        QStringList arg;
        const char *meldung;
    };
    // Each case must end with exit code 1, name its cause and print no RESULT line.
    const Fall faelle[] = {
        { { QStringLiteral("--versuch"), QStringLiteral("GIBTESNICHT"), QStringLiteral("--bauteil"),
              QStringLiteral("1") },
            "nicht gefunden" },
        { { QStringLiteral("--versuch"), QStringLiteral("ZTH-2"), QStringLiteral("--bauteil"),
              QStringLiteral("3") },
            "keine gespeicherte Abkühlkurve" },
        { { QStringLiteral("--versuch"), QStringLiteral("ZTH-2"), QStringLiteral("--bauteil"),
              QStringLiteral("1"), QStringLiteral("--zyklus"), QStringLiteral("7") },
            "keine Abkühlkurve in Zyklus 7" },
    };
    for (const auto &f : faelle) {
        EXPECT_EQ(lauf(f.arg, &aus), 1) << f.arg.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(aus.contains(QString::fromUtf8(f.meldung))) << aus.toStdString();
        EXPECT_FALSE(aus.contains(QLatin1String("RESULT")));
    }
}

TEST_F(AdminZth, AusfallartNamesTheDieAttachOfTheAgedDevice)
{
    datenmodulStarten();
    const qint32 key = versuchAnlegen(QStringLiteral("AUSFALL-1"), 1000, 4000);
    QVector<int> zyklen;
    // Twelve cycles, 1000 to 12000. For device 1 the rise is 0 up to 6000, then 0.5·(z −
    // 6000)/6000, e.g. 0.25 at 9000 and 0.5 at 12000.
    for (int z = 1000; z <= 12000; z += 1000)
        zyklen << z;
    // Device 01: the die attach cracks from cycle 6000 on, +50 % at 12 000; device 02 stays as it was.
    leiterKurvenSpeichern(key, 1, zyklen, [](int z) { return z > 6000 ? 0.5 * (z - 6000) / 6000.0 : 0.0; });
    // Device 2 keeps 0.08 K/W in every cycle.
    leiterKurvenSpeichern(key, 2, zyklen, [](int) { return 0.0; });
    fensterStarten();
    anbindung()->VersuchLadenAnzeigen(key, false);
    seiteAbkuehlkurven();
    TAbkuehlkurven *akk = window->abkuehlkurven();
    QListWidget *liste = akk->kanaele();
    ASSERT_GT(liste->count(), 1);
    const QRect r = liste->visualItemRect(liste->item(0));
    QTest::mouseClick(liste->viewport(), Qt::LeftButton, {}, QPoint(r.right() - 5, r.center().y()));
    QTest::mouseClick(akk->findChild<QPushButton *>(QStringLiteral("Btn_ZthAuswertung")), Qt::LeftButton);
    TZthAuswertung *w = anbindung()->zthAuswertung();
    ASSERT_NE(w, nullptr);

    // The operator opens the part "Ausfallart" by its tab and has every device judged.
    auto *tabs = w->findChild<QTabWidget *>(QStringLiteral("Tabs_Zth"));
    // Finds the tab by its text; with several matches the last one wins, and with none the index
    // stays −1 and the assertion stops the test.
    int index = -1;
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabText(i) == QLatin1String("Ausfallart"))
            index = i;
    ASSERT_GE(index, 0);
    // Clicks the centre of the tab in the tab bar, as the operator would.
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(index).center());
    ASSERT_EQ(tabs->currentWidget()->objectName(), QLatin1String("Tab_Ausfallart"));
    // The page must be a TAusfallartSeite, not just a widget with the right name.
    auto *seite = qobject_cast<TAusfallartSeite *>(tabs->currentWidget());
    ASSERT_NE(seite, nullptr);
    // Judges every device of the test.
    QTest::mouseClick(seite->findChild<QPushButton *>(QStringLiteral("Btn_AusfallartBewerten")), Qt::LeftButton);
    EXPECT_TRUE(texte("error").isEmpty()) << texte("error").join(QLatin1Char('|')).toStdString();

    // The verdict as the table shows it.
    auto *tab = seite->findChild<QTableWidget *>(QStringLiteral("Tab_AusfallartTabelle"));
    ASSERT_NE(tab, nullptr);
    QMap<QString, QStringList> zeilen;
    // Rows are keyed by their first column, the device number. Empty cells become empty strings,
    // and a repeated key keeps its last row.
    for (int i = 0; i < tab->rowCount(); ++i) {
        QStringList z;
        for (int c = 0; c < tab->columnCount(); ++c)
            z << (tab->item(i, c) ? tab->item(i, c)->text() : QString());
        zeilen[z.first()] = z;
    }
    ASSERT_TRUE(zeilen.contains(QStringLiteral("01")) && zeilen.contains(QStringLiteral("02")))
        << QStringList(zeilen.keys()).join(QLatin1Char(',')).toStdString();
    // Columns 1, 2 and 3 are verdict, layer and ΔR. The last five cycles, 8000 to 12000, have
    // rises of 1/6, 2/6, 3/6, 4/6 and 5/6 of 0.5, so the median is 0.5·4/6 and ΔR = 0.08·0.333 ≈
    // 0.0267 K/W, checked within 10 % after the comma is turned into a point.
    EXPECT_EQ(zeilen[QStringLiteral("01")][1], QStringLiteral("Chiplot / Die-Attach"));
    EXPECT_EQ(zeilen[QStringLiteral("01")][2], QStringLiteral("Chiplot"));
    // ΔR: the median of the last five curves' die attach, 0.08 · (0.5 · 4/6 …) → median +33 %.
    EXPECT_NEAR(QString(zeilen[QStringLiteral("01")][3]).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(),
        0.08 * 0.5 * 4 / 6, 0.1 * 0.08 * 0.5 * 4 / 6);
    EXPECT_EQ(zeilen[QStringLiteral("02")][1], QStringLiteral("unverändert"));

    // Device 01 shown (the first row): both structure functions, the layers shaded, ΔR with its band
    // and the divergence, and ΔR over the cycles from the worker: flat, then rising.
    QTRY_VERIFY_WITH_TIMEOUT(!seite->verlauf().empty(), 60000);
    const auto &verlauf = seite->verlauf();
    // The first point, cycle 1000, has no rise; the last, cycle 12000, has 0.08·0.5 = 0.04 K/W.
    EXPECT_NEAR(verlauf.front().second, 0, 0.003);
    EXPECT_NEAR(verlauf.back().second, 0.04, 0.004);
    // Counts items of one kind in a plot, or returns 0 after recording a missing plot.
    auto items = [&](const char *plot, int rtti) {
        auto *p = seite->findChild<QwtPlot *>(QLatin1String(plot));
        EXPECT_NE(p, nullptr) << plot;
        return p ? p->itemList(rtti).size() : 0;
    };
    EXPECT_EQ(items("Plot_AusfallartStruktur", QwtPlotItem::Rtti_PlotCurve), 2);
    EXPECT_EQ(items("Plot_AusfallartStruktur", QwtPlotItem::Rtti_PlotZone), 7);
    EXPECT_EQ(items("Plot_AusfallartStruktur", QwtPlotItem::Rtti_PlotMarker), 7) << "one label per layer";
    EXPECT_EQ(items("Plot_AusfallartDeltaR", QwtPlotItem::Rtti_PlotCurve), 3);
    EXPECT_EQ(items("Plot_AusfallartDeltaR", QwtPlotItem::Rtti_PlotMarker), 1) << "the divergence point";
    EXPECT_EQ(items("Plot_AusfallartZyklen", QwtPlotItem::Rtti_PlotCurve), 1);
    // A picture is saved only when VELKA_SCREENSHOT is set, and to the path it names.
    if (!qEnvironmentVariableIsEmpty("VELKA_SCREENSHOT")) {
        w->resize(1400, 900);
        QCoreApplication::processEvents();
        w->grab().save(qEnvironmentVariable("VELKA_SCREENSHOT"));
    }

    // CSV through its button and the save dialog.
    const QString csv = tmp.filePath(QStringLiteral("ausfallart.csv"));
    // The handler is set before the click that opens the save dialog.
    dateiWaehlen(csv);
    QTest::mouseClick(seite->findChild<QPushButton *>(QStringLiteral("Btn_AusfallartCsv")), Qt::LeftButton);
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // Rows are "device;verdict;layer;…", with the same texts as in the table.
    EXPECT_TRUE(text.contains(QStringLiteral("01;Chiplot / Die-Attach;Chiplot;"))) << text.left(400).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("02;unverändert;")));
    EXPECT_TRUE(text.contains(QStringLiteral("C [Ws/K];ΔR [K/W];Band [K/W]")));
}

TEST_F(AdminZth, AusfallartCommandLineJudgesAStoredDevice)
{
    // velka_auswertung ausfallart --db … --versuch … --bauteil N on the stored curves of a test, while
    // the admin holds the database: device 01's die attach +50 % at the end, device 02 unchanged.
    datenmodulStarten();
    const qint32 key = versuchAnlegen(QStringLiteral("AUSFALL-2"), 1000, 4000);
    QVector<int> zyklen;
    for (int z = 1000; z <= 12000; z += 1000)
        zyklen << z;
    leiterKurvenSpeichern(key, 1, zyklen, [](int z) { return z > 6000 ? 0.5 * (z - 6000) / 6000.0 : 0.0; });
    leiterKurvenSpeichern(key, 2, zyklen, [](int) { return 0.0; });
    fensterStarten();
    anbindung()->VersuchLadenAnzeigen(key, false);

    // Same runner as for zth but with the "ausfallart" subcommand.
    auto lauf = [&](const QStringList &arg, QString *aus) {
        QProcess p;
        p.start(
            qEnvironmentVariable("VELKA_BINARY_DIR") + QStringLiteral("/tools/auswertung/velka_auswertung"),
            QStringList { QStringLiteral("ausfallart"), QStringLiteral("--db"),
                dm->VerbindungsParameter().database, QStringLiteral("--zeitbasis"),
                Env().appDir + QStringLiteral("/Abkuehlkurve_T.csv") }
                + arg);
        EXPECT_TRUE(p.waitForFinished(120000));
        *aus = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        return p.exitCode();
    };
    // Reads `name=value` from the text after the last "RESULT ausfallart " up to the next space.
    // trimmed drops a line end when the key is last, so "delta_r=0.0267\n" gives "0.0267". A
    // missing key gives an empty string.
    auto feld = [](const QString &aus, const char *name) {
        const QString result = aus.mid(aus.lastIndexOf(QLatin1String("RESULT ausfallart ")));
        const QString schluessel = QLatin1String(name) + QLatin1Char('=');
        const int i = result.indexOf(schluessel);
        return i < 0 ? QString() : result.mid(i + schluessel.size()).section(QLatin1Char(' '), 0, 0).trimmed();
    };
    QString aus;
    ASSERT_EQ(lauf({ QStringLiteral("--versuch"), QStringLiteral("AUSFALL-2"), QStringLiteral("--bauteil"),
                       QStringLiteral("1") },
                  &aus),
        0)
        << aus.toStdString();
    // The command line prints its verdicts without umlauts, e.g. "unveraendert" below.
    EXPECT_EQ(feld(aus, "verdikt"), QStringLiteral("chiplot")) << aus.toStdString();
    EXPECT_EQ(feld(aus, "schicht"), QStringLiteral("Chiplot"));
    // The median of the last five curves: +0.5 · 4/6 of 0.08 K/W.
    EXPECT_NEAR(feld(aus, "delta_r").toDouble(), 0.08 * 0.5 * 4 / 6, 0.1 * 0.08 * 0.5 * 4 / 6) << aus.toStdString();
    // A positive divergence capacitance is required for the degraded device.
    EXPECT_GT(feld(aus, "divergenz_c").toDouble(), 0);
    ASSERT_EQ(lauf({ QStringLiteral("--versuch"), QStringLiteral("AUSFALL-2"), QStringLiteral("--bauteil"),
                       QStringLiteral("2") },
                  &aus),
        0)
        << aus.toStdString();
    EXPECT_EQ(feld(aus, "verdikt"), QStringLiteral("unveraendert")) << aus.toStdString();
    // "-" stands for no layer named, for an unchanged device.
    EXPECT_EQ(feld(aus, "schicht"), QStringLiteral("-"));

    struct Fall {
        QStringList arg;
        const char *meldung;
    };
    // The last case leaves out --bauteil, and the message must name that option.
    const Fall faelle[] = {
        { { QStringLiteral("--versuch"), QStringLiteral("GIBTESNICHT"), QStringLiteral("--bauteil"),
              QStringLiteral("1") },
            "nicht gefunden" },
        { { QStringLiteral("--versuch"), QStringLiteral("AUSFALL-2"), QStringLiteral("--bauteil"),
              QStringLiteral("3") },
            "keine gespeicherte Abkühlkurve" },
        { { QStringLiteral("--versuch"), QStringLiteral("AUSFALL-2") }, "--bauteil" },
    };
    for (const auto &f : faelle) {
        EXPECT_EQ(lauf(f.arg, &aus), 1) << f.arg.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(aus.contains(QString::fromUtf8(f.meldung))) << aus.toStdString();
        EXPECT_FALSE(aus.contains(QLatin1String("RESULT")));
    }
}
