// The page "Lebensdauer" of the admin window as a person reaches it: a test is picked, the page tab
// clicked; the part "Trend" evaluates every device from the stored rows, a click on a table row
// shows that device's trend, the quantity is picked with the keyboard, the table is exported as CSV.
#include "admin_fixtures.h"
#include "lebensdauerdaten.h"
#include "lebensdauertrend.h"
#include "parampanel.h"
#include "testwarten.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <qwt_plot.h>
#include <qwt_plot_curve.h>

#include <cmath>

namespace {

class AdminLebensdauer : public AdminFixture
{
protected:
    // Devices 1 to 3 of a test, a row every 100 cycles up to 80 000: device 1 flat at 1000 mV with
    // a single spike of +8 %, device 2 rising quadratically from cycle 30 000 to +5 % at 65 000,
    // device 3 from 40 000 to +5 % at 95 000 (beyond the stored cycles). A few stored zeros.
    void reihenEinfuegen(qint32 key)
    {
        ASSERT_TRUE(db->startTransaction());
        FbQuery ins(*db,
            QStringLiteral("insert into MESSDATEN (AUFTRAGKEY, ZEITPUNKT, ZYKLUSNR, STRANG, BAUTEILNR, "
                           "EREIGNIS, VF_ENDE, RTH_A) values (?, ?, ?, 1, ?, 4, ?, 0.25)"));
        const QDateTime t0(QDate(2026, 3, 1), QTime(8, 0, 0));
        auto anstieg = [](double z, double von, double bei5) {
            return z > von ? 5.0 * (z - von) * (z - von) / ((bei5 - von) * (bei5 - von)) : 0.0;
        };
        for (int z = 100; z <= 80000; z += 100) {
            const double werte[]
                = { z == 42000 ? 1080.0 : 1000.0, 1000.0 * (1 + anstieg(z, 30000, 65000) / 100),
                      z % 9700 == 0 ? 0.0 : 1000.0 * (1 + anstieg(z, 40000, 95000) / 100) };
            for (int b = 1; b <= 3; ++b)
                ASSERT_TRUE(ins.exec({ key, t0.addSecs(z), z, b, werte[b - 1] }))
                    << ins.lastError().toStdString();
        }
        ASSERT_TRUE(db->commit());
    }
    void waehlen(const QString &nr)
    {
        QComboBox *lookup = window->paramPanel()->lookupVersuchsnr();
        lookup->setFocus();
        const int ziel = lookup->findText(nr);
        ASSERT_GE(ziel, 0);
        while (lookup->currentIndex() < ziel)
            QTest::keyClick(lookup, Qt::Key_Down);
        while (lookup->currentIndex() > ziel)
            QTest::keyClick(lookup, Qt::Key_Up);
        QCoreApplication::processEvents();
    }
    void seiteKlicken(const QString &titel)
    {
        QTabWidget *p = window->pageControl();
        QTabBar *bar = p->tabBar();
        for (int i = 0; i < p->count(); ++i)
            if (p->tabText(i).remove(QLatin1Char('&')) == titel) {
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
                return;
            }
        FAIL() << "no page " << titel.toStdString();
    }
    QTableWidget *tabelle() const
    {
        return window->findChild<QTableWidget *>(QStringLiteral("Tab_LebensdauerBauteile"));
    }
    QString zelle(int zeile, int spalte) const
    {
        auto *i = tabelle()->item(zeile, spalte);
        return i ? i->text() : QString();
    }
    // A cycle cell as a number: whole cycles are grouped by thousands with "."
    double zyklen(int zeile, int spalte) const
    {
        const QString t = zelle(zeile, spalte);
        if (!t.isEmpty() && !QRegularExpression(QStringLiteral("^\\d{1,3}(\\.\\d{3})*$")).match(t).hasMatch())
            ADD_FAILURE() << "not a grouped cycle number: " << t.toStdString();
        return QString(t).remove(QLatin1Char('.')).toDouble();
    }
};

TEST_F(AdminLebensdauer, TrendPartEvaluatesShowsAndExportsEveryDevice)
{
    datenmodulStarten();
    const qint32 key = versuchAnlegen(QStringLiteral("LD1"), 80000, 2400);
    reihenEinfuegen(key);
    fensterStarten();
    window->show();
    waehlen(QStringLiteral("LD1"));
    ASSERT_EQ(window->paramPanel()->record().AUFTRAGKEY, key);

    seiteKlicken(QStringLiteral("Lebensdauer"));
    auto *teile = window->findChild<QTabWidget *>(QStringLiteral("LebensdauerTeile"));
    ASSERT_NE(teile, nullptr);
    EXPECT_EQ(teile->tabText(0), QStringLiteral("Trend"));
    auto *trend = window->lebensdauerTrend();
    ASSERT_TRUE(waitFor([&] { return tabelle()->rowCount() == 3; }, 20000));

    EXPECT_EQ(zelle(0, 0), QStringLiteral("01"));
    EXPECT_EQ(zelle(0, 1), QStringLiteral("gesund")) << "a single spike is no wear";
    EXPECT_EQ(zelle(1, 1), QStringLiteral("Lebensende"));
    EXPECT_NEAR(zyklen(1, 6), 65000, 1000);
    EXPECT_EQ(zelle(2, 1), QStringLiteral("Verschleiß"));
    EXPECT_GT(zyklen(2, 2), 37000); // within two blocks (of 1/32 of the series) of the change point
    EXPECT_NEAR(zyklen(2, 3), 95000, 2000);
    EXPECT_LE(zyklen(2, 4), zyklen(2, 3));
    EXPECT_GE(zyklen(2, 5), zyklen(2, 3));
    EXPECT_EQ(zelle(2, 6), QString());
    EXPECT_EQ(zelle(2, 10), QStringLiteral("Versuch")) << "the test's reference (first stored row)";
    EXPECT_EQ(zelle(2, 11), QStringLiteral("5,0"));

    // A click on the third row shows device 3 with its forecast.
    const QRect r = tabelle()->visualItemRect(tabelle()->item(2, 1));
    QTest::mouseClick(tabelle()->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(trend->gezeigtesBauteil(), 3);
    auto *plot = window->findChild<QwtPlot *>(QStringLiteral("ChartLebensdauerTrend"));
    ASSERT_NE(plot, nullptr);
    EXPECT_TRUE(plot->title().text().contains(QStringLiteral("Bauteil 03 – Vf Ende: Verschleiß ab Zyklus ")))
        << plot->title().text().toStdString();
    int rohpunkte = 0, prognosepunkte = 0;
    for (QwtPlotItem *item : plot->itemList(QwtPlotItem::Rtti_PlotCurve)) {
        auto *c = static_cast<QwtPlotCurve *>(item);
        if (c->title().text() == QLatin1String("Messwerte"))
            rohpunkte = int(c->dataSize());
        if (c->title().text() == QLatin1String("Prognose"))
            prognosepunkte = int(c->dataSize());
    }
    EXPECT_EQ(rohpunkte, 800 - 8) << "every stored value but the zeros";
    EXPECT_GT(prognosepunkte, 0);

    // CSV export through the button and the save dialog.
    const QString datei = tmp.filePath(QStringLiteral("lebensdauer.csv"));
    modalBeantworten([&](QWidget *m) {
        auto *fd = qobject_cast<QFileDialog *>(m);
        ASSERT_NE(fd, nullptr);
        auto *ed = fd->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(ed, nullptr);
        ed->selectAll();
        QTest::keyClicks(ed, datei);
        QTest::keyClick(ed, Qt::Key_Return);
    });
    QTest::mouseClick(
        window->findChild<QPushButton *>(QStringLiteral("BtnLebensdauerExport")), Qt::LeftButton);
    QFile f(datei);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList zeilen = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(zeilen.size(), 4);
    EXPECT_TRUE(zeilen[0].startsWith(QStringLiteral("Größe;Bauteil;Zustand;Verschleiß ab Zyklus;Prognose")))
        << zeilen[0].toStdString();
    EXPECT_TRUE(zeilen[2].startsWith(QStringLiteral("Vf Ende;02;Lebensende;"))) << zeilen[2].toStdString();

    // Another quantity picked with the keyboard: Rth A is flat, every device healthy.
    auto *groesse = window->findChild<QComboBox *>(QStringLiteral("CB_LebensdauerGroesse"));
    groesse->setFocus();
    QTest::keyClick(groesse, Qt::Key_Down);
    QTest::keyClick(groesse, Qt::Key_Down);
    EXPECT_EQ(groesse->currentText(), QStringLiteral("Rth A"));
    ASSERT_TRUE(waitFor([&] { return zelle(1, 1) == QLatin1String("gesund"); }, 20000));
    EXPECT_EQ(zelle(2, 1), QStringLiteral("gesund"));
    EXPECT_EQ(zelle(2, 11), QStringLiteral("20,0"));
}

// An accelerated test (the rows of the client's test of the same name): device 1 wears out from
// cycle 1 500 and crosses +5 % at 4 400, device 2 from 1 000 and crosses at 3 600, device 11 stays
// healthy, a row every 5 cycles. The Trend table, its CSV and the lifetime statistics (which the
// page "Statistik" and the report read) give each device the same end cycle and the look before it.
TEST_F(AdminLebensdauer, AcceleratedWearOutHasOneEndCycleInTrendAndStatistics)
{
    datenmodulStarten();
    const qint32 key = versuchAnlegen(QStringLiteral("LD5"), 5000, 600);
    auto wert = [](int b, int z) {
        const double t0 = b == 1 ? 1500 : 1000, tc = b == 1 ? 4400 : 3600;
        const double rise = b == 11 || z <= t0 ? 0.0 : 5.0 * std::pow((z - t0) / (tc - t0), b == 1 ? 2.0 : 3.0);
        const double streu = 0.2 * std::sin(z * 12.9898 + b * 78.233) * 1.41;
        return 1000.0 * (1.0 + (rise + streu) / 100.0);
    };
    {
        ASSERT_TRUE(db->startTransaction());
        FbQuery ins(*db,
            QStringLiteral("insert into MESSDATEN (AUFTRAGKEY, ZEITPUNKT, ZYKLUSNR, STRANG, BAUTEILNR, "
                           "EREIGNIS, VF_ENDE, RTH_A) values (?, ?, ?, ?, ?, 4, ?, 0.25)"));
        const QDateTime t0(QDate(2026, 3, 1), QTime(8, 0, 0));
        for (int z = 5; z <= 5000; z += 5)
            for (int b : { 1, 2, 11 })
                ASSERT_TRUE(ins.exec({ key, t0.addSecs(z), z, b > 10 ? 2 : 1, b, wert(b, z) }))
                    << ins.lastError().toStdString();
        ASSERT_TRUE(db->commit());
    }
    fensterStarten();
    window->show();
    waehlen(QStringLiteral("LD5"));
    seiteKlicken(QStringLiteral("Lebensdauer"));
    ASSERT_TRUE(waitFor([&] { return tabelle()->rowCount() == 3; }, 20000));
    const LebensdauerDaten stat = LebensdauerdatenLaden(*db, { key });
    ASSERT_TRUE(stat.fehler.isEmpty()) << stat.fehler.toStdString();
    const QStringList spalten = [&] {
        QStringList l;
        for (int c = 0; c < tabelle()->columnCount(); ++c)
            l << tabelle()->horizontalHeaderItem(c)->text();
        return l;
    }();
    const int ende = spalten.indexOf(QStringLiteral("Grenze erreicht")), davor = spalten.indexOf(QStringLiteral("zuvor unter Grenze"));
    ASSERT_GE(ende, 0);
    ASSERT_GE(davor, 0);
    for (const auto &[zeile, kreuzung] : { std::pair<int, double> { 0, 4400 }, { 1, 3600 } }) {
        EXPECT_EQ(zelle(zeile, 1), QStringLiteral("Lebensende")) << zeile;
        EXPECT_NEAR(zyklen(zeile, ende), kreuzung, 0.02 * kreuzung);
        EXPECT_EQ(zelle(zeile, 3), QString()) << "an ended device has no forecast";
        const int bauteil = zelle(zeile, 0).toInt();
        bool gefunden = false;
        for (const LebensdauerGeraet &g : stat.geraete)
            if (g.bauteilnr == bauteil) {
                gefunden = true;
                EXPECT_EQ(g.entscheidung.quelle, auswertung::Ausfallquelle::Lebensende);
                EXPECT_EQ(qRound64(g.entscheidung.zyklen), qRound64(zyklen(zeile, ende))) << bauteil;
                EXPECT_EQ(qRound64(g.entscheidung.von), qRound64(zyklen(zeile, davor))) << bauteil;
            }
        EXPECT_TRUE(gefunden);
    }
    EXPECT_EQ(zelle(2, 0), QStringLiteral("11"));
    EXPECT_EQ(zelle(2, 1), QStringLiteral("gesund"));
    {
        // A picture of the page with device 1 shown.
        const QRect r = tabelle()->visualItemRect(tabelle()->item(0, 1));
        QTest::mouseClick(tabelle()->viewport(), Qt::LeftButton, {}, r.center());
        const QString dir = (qEnvironmentVariableIsSet("VELKA_BINARY_DIR") ? qEnvironmentVariable("VELKA_BINARY_DIR")
                                                                           : QDir::currentPath())
            + QStringLiteral("/screenshots");
        QDir().mkpath(dir);
        window->resize(1400, 1000);
        QCoreApplication::processEvents();
        EXPECT_TRUE(window->grab().save(dir + QStringLiteral("/admin_lebensdauer_trend_beschleunigt.png")));
    }
    // The CSV carries the table's cycles.
    QString fehler;
    const QString datei = tmp.filePath(QStringLiteral("ld5.csv"));
    ASSERT_TRUE(window->lebensdauerTrend()->CsvSchreiben(datei, &fehler)) << fehler.toStdString();
    QFile f(datei);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString csv = QString::fromUtf8(f.readAll());
    const QStringList zeilen = csv.split(QLatin1Char('\n'));
    ASSERT_GE(zeilen.size(), 3);
    const QStringList felder = zeilen[1].split(QLatin1Char(';'));
    ASSERT_GT(felder.size(), davor + 1) << zeilen[1].toStdString();
    EXPECT_EQ(felder[1], QStringLiteral("01"));
    // the file without the screen's thousands grouping
    EXPECT_EQ(felder[ende + 1], QString::number(qRound64(zyklen(0, ende))));
    EXPECT_EQ(felder[davor + 1], QString::number(qRound64(zyklen(0, davor))));
}

} // namespace
