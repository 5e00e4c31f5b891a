// A long test in the value history: recorded before the summary pyramid existed, it is built when
// the page first opens it; the whole test is then drawn from the pyramid (one point per block of 16
// cycles, its mean, and the band of its lowest and highest value), and a zoom to a few hundred
// cycles reads the rows of the visible range in the background and draws every one of them (real
// embedded database, the window as the program builds it).
#include "admin_fixtures.h"
#include "chartreihe.h"
#include "messdatenpyramide.h"
#include "parampanel.h"
#include "testwarten.h"
#include "werteverlauf.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QTabWidget>
#include <QTest>
#include <cmath>
#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_intervalcurve.h>
#include <qwt_plot_zoomer.h>

namespace {

class AdminUebersicht : public AdminFixture
{
protected:
    void seiteZeigen(const char *name)
    {
        QTabWidget *p = window->pageControl();
        for (int i = 0; i < p->count(); ++i)
            if (p->widget(i)->objectName() == QLatin1String(name))
                p->setCurrentIndex(i);
        ASSERT_EQ(p->currentWidget()->objectName(), QLatin1String(name));
    }
    void bild(const QString &name)
    {
        const QString dir = (qEnvironmentVariableIsSet("VELKA_BINARY_DIR") ? qEnvironmentVariable("VELKA_BINARY_DIR")
                                                                           : QDir::currentPath())
            + QStringLiteral("/screenshots");
        QDir().mkpath(dir);
        window->grab().save(dir + QLatin1Char('/') + name);
    }
    // Rows with some scatter (so that the band has a width), one cycle in 97 without a value.
    static double temperatur(int z, int b)
    {
        if (z % 97 == 5)
            return 0.0;
        const int rauschen = int((quint32(z) * 2654435761u ^ quint32(b) * 40503u) % 1000);
        return 60.0 + b + 10.0 * std::sin(z / 900.0) + rauschen / 250.0;
    }
};

} // namespace

TEST_F(AdminUebersicht, ALongTestIsDrawnFromItsSummaryAndZoomedInFromItsRows)
{
    datenmodulStarten();
    const int zyklen = 20000;
    const QVector<int> bauteile { 1, 2, 11 };
    const qint32 key = versuchAnlegen(QStringLiteral("LANG"), zyklen, zyklen * 3);
    {
        ASSERT_TRUE(db->startTransaction());
        FbQuery ins(*db,
            QStringLiteral("insert into MESSDATEN (AUFTRAGKEY, ZEITPUNKT, ZYKLUSNR, STRANG, BAUTEILNR, EREIGNIS, "
                           "TEMP_MAX_A, VF_ANFANG) values (?, ?, ?, ?, ?, 4, ?, ?)"));
        const QDateTime t0(QDate(2026, 3, 1), QTime(8, 0, 0));
        for (int z = 1; z <= zyklen; ++z)
            for (int b : bauteile)
                ASSERT_TRUE(ins.exec({ key, t0.addSecs(z * 2), z, b > 10 ? 2 : 1, b, temperatur(z, b), 1000.0 + b }))
                    << ins.lastError().toStdString();
        ASSERT_TRUE(db->commit());
    }
    EXPECT_EQ(PyramidenZustand(*db, key), TPyramidenZustand::Unvollstaendig);
    fensterStarten();
    QComboBox *lk = window->paramPanel()->lookupVersuchsnr();
    lk->setCurrentIndex(lk->findText(QStringLiteral("LANG")));
    emit lk->activated(lk->currentIndex());
    ASSERT_EQ(window->paramPanel()->record().AUFTRAGKEY, key);
    TWerteverlauf *werte = window->werteverlauf();

    // Opening the page builds the summary once, then shows the test from it.
    seiteZeigen("Tab_Werteverlauf");
    ASSERT_TRUE(waitFor([&] { return werte->chartDaten().Geladen; }, 120000));
    EXPECT_EQ(PyramidenZustand(*db, key), TPyramidenZustand::Vollstaendig);
    EXPECT_EQ(PyramidePruefen(*db, key), QStringList());
    EXPECT_TRUE(werte->uebersichtAktiv());

    // The whole test: "Zyklenbereich begrenzen" unchecked with the mouse.
    QCheckBox *zb = werte->check(QStringLiteral("Ch_Zyklenbereich"));
    if (zb->isChecked())
        QTest::mouseClick(zb, Qt::LeftButton, {}, QPoint(4, zb->height() / 2));
    ASSERT_FALSE(zb->isChecked());
    ASSERT_TRUE(waitFor([&] { return werte->gezeigteStufe() == 4 && !werte->holtGerade(); }, 30000))
        << werte->gezeigteStufe();
    const QString titel = QStringLiteral("Temp_Max_") + BauteilText(1) + QStringLiteral("_A");
    TChartKurve *kurve = werte->serie(titel);
    ASSERT_NE(kurve, nullptr);
    QwtPlotIntervalCurve *band = werte->huelle(titel);
    ASSERT_NE(band, nullptr) << "the band of the lowest and highest value is shown";
    {
        // Each point against the rows of its block: mean line and band.
        FbQuery q(*db,
            QStringLiteral("select BIN_SHR(ZYKLUSNR, 4), min(ZYKLUSNR), max(ZYKLUSNR), min(nullif(TEMP_MAX_A, 0)), "
                           "max(nullif(TEMP_MAX_A, 0)), sum(nullif(TEMP_MAX_A, 0)), count(nullif(TEMP_MAX_A, 0)) "
                           "from MESSDATEN where AUFTRAGKEY = ? and BAUTEILNR = 1 and EREIGNIS = 4 "
                           "group by 1 order by 1"));
        ASSERT_TRUE(q.exec({ key }));
        size_t i = 0;
        while (q.next()) {
            SCOPED_TRACE(i);
            ASSERT_LT(i, kurve->dataSize());
            const double x = 0.5 * (q.value(1).toInt() + q.value(2).toInt());
            EXPECT_DOUBLE_EQ(kurve->sample(i).x(), x);
            EXPECT_NEAR(kurve->sample(i).y(), q.value(5).toDouble() / q.value(6).toInt(), 1e-9);
            ASSERT_LT(i, band->dataSize());
            EXPECT_DOUBLE_EQ(band->sample(i).value, x);
            EXPECT_EQ(band->sample(i).interval.minValue(), q.value(3).toDouble());
            EXPECT_EQ(band->sample(i).interval.maxValue(), q.value(4).toDouble());
            ++i;
        }
        EXPECT_EQ(i, size_t(zyklen / 16 + 1));
        EXPECT_EQ(kurve->dataSize(), i);
    }
    bild(QStringLiteral("admin_werteverlauf_uebersicht.png"));

    // Zoomed to 600 cycles in the middle (what a Shift-drag over the chart asks the zoomer): the
    // rows of that range (and half a range either side) are read, every one a point, no band.
    QwtPlot *chart = werte->chart(1);
    QwtPlotZoomer *zoomer = chart->canvas()->findChild<QwtPlotZoomer *>();
    ASSERT_NE(zoomer, nullptr);
    const QRectF alt = zoomer->zoomRect();
    const size_t punkteVorher = kurve->dataSize();
    zoomer->zoom(QRectF(10000, alt.top(), 600, alt.height()));
    EXPECT_EQ(kurve->dataSize(), punkteVorher) << "the old picture stays until the new one is there";
    ASSERT_TRUE(waitFor([&] { return werte->gezeigteStufe() == 0 && !werte->holtGerade(); }, 30000));
    EXPECT_LE(werte->geholtVon(), 10000);
    EXPECT_GE(werte->geholtBis(), 10600);
    EXPECT_EQ(werte->huelle(titel), nullptr);
    {
        FbQuery q(*db,
            QStringLiteral("select ZYKLUSNR, TEMP_MAX_A from MESSDATEN where AUFTRAGKEY = ? and BAUTEILNR = 1 "
                           "and EREIGNIS = 4 and ZYKLUSNR between ? and ? order by ZYKLUSNR"));
        ASSERT_TRUE(q.exec({ key, werte->geholtVon(), werte->geholtBis() }));
        size_t i = 0;
        while (q.next()) {
            ASSERT_LT(i, kurve->dataSize());
            EXPECT_EQ(kurve->sample(i).x(), q.value(0).toDouble()) << i;
            EXPECT_EQ(kurve->sample(i).y(), q.value(1).toDouble()) << i;
            ++i;
        }
        EXPECT_EQ(kurve->dataSize(), i);
        EXPECT_GT(i, 600u);
    }
    bild(QStringLiteral("admin_werteverlauf_zoom.png"));

    // Back to the whole test: the blocks again.
    zoomer->zoom(0);
    ASSERT_TRUE(waitFor([&] { return werte->gezeigteStufe() == 4 && !werte->holtGerade(); }, 30000));
    EXPECT_NE(werte->huelle(titel), nullptr);
}
