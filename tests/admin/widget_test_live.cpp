// "Live" on the value history and the table: a loaded test that is still recording is followed as a
// client stores further rows into the database (real embedded database, the window as the program
// builds it, the check box clicked with the mouse).
#include "admin_fixtures.h"
#include "chartreihe.h"
#include "korvlib_ini.h"
#include "lebensdauertrend.h"
#include "liveanzeige.h"
#include "messtabelle.h"
#include "parampanel.h"
#include "testwarten.h"
#include "werteverlauf.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <qwt_plot.h>

namespace {

class AdminLive : public AdminFixture
{
protected:
    void laden(const QString &nr)
    {
        QComboBox *lk = window->paramPanel()->lookupVersuchsnr();
        anbindung()->VersuchslisteFuellen();
        lk->setCurrentIndex(lk->findText(nr));
        emit lk->activated(lk->currentIndex());
    }
    void seiteZeigen(const char *name)
    {
        QTabWidget *p = window->pageControl();
        for (int i = 0; i < p->count(); ++i)
            if (p->widget(i)->objectName() == QLatin1String(name))
                p->setCurrentIndex(i);
        ASSERT_EQ(p->currentWidget()->objectName(), QLatin1String(name));
    }
    TMesstabelle *tabelle() const { return anbindung()->messtabelle(); }
    const TLebensdauerTrend::Geraet *trendGeraet(int nr) const
    {
        for (const auto &g : window->lebensdauerTrend()->geraete())
            if (g.bauteil == nr)
                return &g;
        return nullptr;
    }
    // The cycle numbers of the table's rows in their order.
    QVector<int> tabellenZyklen() const
    {
        const int spalte = MessspalteIndex(QStringLiteral("ZYKLUSNR"));
        QVector<int> z;
        for (int r = 0; r < tabelle()->modell()->rowCount(); ++r)
            z << tabelle()->modell()->wert(r, spalte).toInt();
        return z;
    }
};

// Rows a client stores while "Live" is checked reach the value history, the end-of-life evaluation
// and the table exactly once, appended to what they hold; unchecking stops it; an end-of-test
// event ends it by itself. The box is offered only for a loaded test that is still recording.
TEST_F(AdminLive, ARecordingTestGrowsInPlaceWhileLiveIsChecked)
{
    datenmodulStarten();
    const qint32 key = versuchAnlegen(QStringLiteral("LIVE"), 30, 93);
    messdatenEinfuegen(key, 30, { 1, 2, 11 });
    const qint32 fertig = versuchAnlegen(QStringLiteral("FERTIG"), 5, 15);
    messdatenEinfuegen(fertig, 5, { 1, 2, 11 });
    ASSERT_TRUE(db->execute(
        QStringLiteral("update AUFTRAEGE set VERSUCHSSTATUS = 1 where AUFTRAGKEY = ?"), { fertig }));
    fensterStarten();
    WriteIniInteger(QStringLiteral("Programm"), QStringLiteral("Live_Intervall_s"), 1);
    TWerteverlauf *werte = window->werteverlauf();
    QCheckBox *box = werte->liveBox();
    ASSERT_NE(box, nullptr);
    ASSERT_NE(tabelle()->chLive(), nullptr);

    // No test, then a finished one: nothing to follow.
    EXPECT_FALSE(box->isEnabled());
    laden(QStringLiteral("FERTIG"));
    ASSERT_EQ(window->paramPanel()->record().AUFTRAGKEY, fertig);
    EXPECT_FALSE(box->isEnabled());
    EXPECT_FALSE(tabelle()->chLive()->isEnabled());

    laden(QStringLiteral("LIVE"));
    ASSERT_EQ(window->paramPanel()->record().AUFTRAGKEY, key);
    EXPECT_TRUE(box->isEnabled());
    EXPECT_TRUE(tabelle()->chLive()->isEnabled());

    // The parts as a user opens them: end-of-life trend, table, value history.
    seiteZeigen("Tab_Lebensdauer");
    ASSERT_TRUE(waitFor([&] { return trendGeraet(1) != nullptr; }, 10000));
    EXPECT_EQ(trendGeraet(1)->zyklen.size(), 30u);
    seiteZeigen("Tab_Tabelle");
    ASSERT_TRUE(waitFor([&] { return tabelle()->geladen(); }, 10000));
    EXPECT_EQ(tabelle()->modell()->rowCount(), 93);
    seiteZeigen("Tab_Werteverlauf");
    ASSERT_TRUE(waitFor([&] { return werte->chartDaten().Geladen; }, 10000));
    TChartKurve *kurve = werte->serie(QStringLiteral("Temp_Max_") + BauteilText(1) + QStringLiteral("_A"));
    ASSERT_NE(kurve, nullptr);
    ASSERT_EQ(kurve->dataSize(), 30u);
    TChartReihe *reihe = kurve->reihe();
    const TChartValues y0 = reihe->y().mid(0, 30);

    QTest::mouseClick(box, Qt::LeftButton);
    ASSERT_TRUE(box->isChecked());
    EXPECT_TRUE(tabelle()->chLive()->isChecked());
    EXPECT_TRUE(anbindung()->live()->timer()->isActive());
    EXPECT_EQ(anbindung()->live()->timer()->interval(), 1000);

    // A client stores cycles 31..40: three device rows each and one event row at cycle 40.
    messdatenEinfuegen(key, 40, { 1, 2, 11 }, {}, 31);
    ASSERT_TRUE(
        waitFor([&] { return kurve->dataSize() == 40u && tabelle()->modell()->rowCount() == 124; }, 15000))
        << kurve->dataSize() << " points, " << tabelle()->modell()->rowCount() << " rows";
    // Another tick or two adds nothing further.
    QTest::qWait(2500);
    EXPECT_EQ(kurve->dataSize(), 40u);
    EXPECT_EQ(tabelle()->modell()->rowCount(), 124);
    // Appended to the series the chart held: the same series, its first points untouched, every
    // cycle once in order.
    EXPECT_EQ(kurve->reihe(), reihe);
    EXPECT_EQ(reihe->y().mid(0, 30), y0);
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(reihe->sample(size_t(i)).x(), i + 1) << i;
    EXPECT_DOUBLE_EQ(reihe->sample(39).y(), 25.0 + 40 * 0.01 + 1);
    const QVector<int> zyklen = tabellenZyklen();
    ASSERT_EQ(zyklen.size(), 124);
    EXPECT_EQ(zyklen.count(40), 4);
    EXPECT_TRUE(std::is_sorted(zyklen.begin(), zyklen.end()));
    // The end-of-life evaluation took the new values of the device, once each.
    ASSERT_NE(trendGeraet(1), nullptr);
    EXPECT_EQ(trendGeraet(1)->zyklen.size(), 40u);
    EXPECT_EQ(trendGeraet(1)->zyklen.back(), 40.0);
    // The range of the charts moved along.
    EXPECT_EQ(werte->rangeEnde(), 40);
    EXPECT_DOUBLE_EQ(werte->chart(1)->axisInterval(QwtPlot::xBottom).maxValue(), 40.0);
    EXPECT_TRUE(werte->liveLabel()->text().startsWith(QStringLiteral("Live (")))
        << werte->liveLabel()->text().toStdString();
    {
        // A picture of the page as the user sees it now.
        const QString dir = (qEnvironmentVariableIsSet("VELKA_BINARY_DIR") ? qEnvironmentVariable("VELKA_BINARY_DIR")
                                                                           : QDir::currentPath())
            + QStringLiteral("/screenshots");
        QDir().mkpath(dir);
        window->grab().save(dir + QStringLiteral("/admin_live_werteverlauf.png"));
    }

    // Unchecked (on the table's box): rows stored now stay away.
    QTest::mouseClick(tabelle()->chLive(), Qt::LeftButton);
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(anbindung()->live()->timer()->isActive());
    messdatenEinfuegen(key, 45, { 1, 2, 11 }, {}, 41);
    QTest::qWait(2500);
    EXPECT_EQ(kurve->dataSize(), 40u);
    EXPECT_EQ(tabelle()->modell()->rowCount(), 124);

    // Checked again: they come at once.
    QTest::mouseClick(box, Qt::LeftButton);
    ASSERT_TRUE(
        waitFor([&] { return kurve->dataSize() == 45u && tabelle()->modell()->rowCount() == 139; }, 15000));

    // The database goes away for a while: the labels say so, no dialog comes up, live stays on; the
    // rows stored meanwhile follow once it is back, once each.
    const QString pfad = dm->DbPfad;
    const int meldungen = texte("error").size();
    dm->Db().disconnect();
    dm->DbPfad = tmp.filePath(QStringLiteral("fehlt/DB_VelkaAK.FDB"));
    messdatenEinfuegen(key, 47, { 1, 2, 11 }, {}, 46);
    ASSERT_TRUE(waitFor(
        [&] { return werte->liveLabel()->text().contains(QStringLiteral("Datenbankfehler")); }, 15000));
    EXPECT_TRUE(tabelle()->liveLabel()->text().contains(QStringLiteral("Datenbankfehler")));
    EXPECT_EQ(texte("error").size(), meldungen);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(anbindung()->live()->timer()->isActive());
    EXPECT_EQ(kurve->dataSize(), 45u);
    dm->DbPfad = pfad;
    ASSERT_TRUE(
        waitFor([&] { return kurve->dataSize() == 47u && tabelle()->modell()->rowCount() == 145; }, 15000));
    QTest::qWait(1500);
    EXPECT_EQ(kurve->dataSize(), 47u);
    EXPECT_EQ(tabelle()->modell()->rowCount(), 145);
    EXPECT_TRUE(werte->liveLabel()->text().startsWith(QStringLiteral("Live (")));

    // "Neu laden" loads the shown test again and keeps following it.
    QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("Btn_Refresh")), Qt::LeftButton);
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(anbindung()->live()->timer()->isActive());
    ASSERT_TRUE(waitFor(
        [&] { return werte->chartDaten().Geladen && werte->chartDaten().LetzterZyklus == 47; }, 10000));
    kurve = werte->serie(QStringLiteral("Temp_Max_") + BauteilText(1) + QStringLiteral("_A"));
    EXPECT_EQ(kurve->dataSize(), 47u);

    // The bench ends the test (event 6): live ends by itself.
    ASSERT_TRUE(
        db->execute(QStringLiteral("insert into MESSDATEN (AUFTRAGKEY, ZEITPUNKT, ZYKLUSNR, STRANG, "
                                   "BAUTEILNR, EREIGNIS, EREIGNISTEXT) values (?, ?, 47, 1, 0, 6, ?)"),
            { key, QDateTime(QDate(2026, 3, 1), QTime(8, 5, 0)), QStringLiteral("VersuchsEnde User") }));
    ASSERT_TRUE(waitFor([&] { return !box->isEnabled(); }, 15000));
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(anbindung()->live()->timer()->isActive());
    // The table (closed by the reload, opened again when its page is shown) holds every row once.
    seiteZeigen("Tab_Tabelle");
    ASSERT_TRUE(waitFor([&] { return tabelle()->modell()->rowCount() == 146; }, 10000))
        << tabelle()->modell()->rowCount();
    EXPECT_EQ(tabellenZyklen().count(47), 4);
    EXPECT_FALSE(tabelle()->chLive()->isEnabled());
    EXPECT_EQ(werte->liveLabel()->text(), QStringLiteral("Versuch beendet – Live aus"));
}

} // namespace
