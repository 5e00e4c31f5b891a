// The cooling-curve page on real widgets: measured and extrapolated curves joined by the options,
// the device list in toggle mode, the client's received curves and the CSV export; a picture of a
// simulated set of curves under the build directory.
#include "abkuehlkurven.h"
#include "widget_fixtures.h"

#include "korvlib_str.h"
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <cmath>
#include <qwt_plot_curve.h>
#include <qwt_scale_div.h>

namespace {

class AbkuehlkurvenTest : public PanelTest
{
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        BauteileSetzen(3, 3, 0);
        SetListSeparator(QLatin1Char(';'));
        for (int i = 0; i < 40; ++i)
            zeiten << 1e-5 * std::pow(10.0, i / 8.0); // 10 µs .. about 1 s
    }
    // A measured curve of n points and its extrapolated start of k points for device nr.
    static TAbkuehlkurve kurve(int nr, int n, bool ex, int zyklus = 500)
    {
        TAbkuehlkurve a;
        a.BAUTEILNR = nr;
        a.ZYKLUSNR = zyklus;
        a.ANZAHLWERTE = n;
        a.WURZEL_T = ex;
        a.PV = 123.456;
        a.STROM = 80;
        a.P1_MUES = 150;
        a.P2_MUES = 500;
        for (int i = 0; i < n; ++i) {
            a.WERTE_TEMP << 140 - 4 * nr - 12 * std::log10(1 + i) - (ex ? 0 : 2);
            a.WERTE_MV << 400 + 3 * i;
        }
        return a;
    }
    QVector<double> zeiten;
};

TEST_F(AbkuehlkurvenTest, MeasuredCurveJoinsTheExtrapolatedStartAsTheOptionsSay)
{
    TChartEinstellungen e;
    e.admin = false;
    LoadChartSettings(e);
    TAbkuehlkurven s(false, e);
    s.setZeitbasis(zeiten);
    s.resize(1200, 700);
    s.show();
    s.check(QStringLiteral("Ch_Tempzeigen"))->setChecked(true);
    s.kurveEmpfangen(kurve(2, 30, false), false);
    s.kurveEmpfangen(kurve(2, 6, true), true);
    QwtPlotCurve *g = s.serie(QStringLiteral("Last_tVm_02"));
    QwtPlotCurve *x = s.serie(QStringLiteral("Last_tVm_EX_02"));
    ASSERT_TRUE(g && x);
    EXPECT_EQ(s.serie(QStringLiteral("First_tVm_02")), nullptr); // the client has the last curves only

    struct Fall {
        bool gemessen, extrapoliert;
        size_t punkte; // of the measured curve
        double erstesX; // ms
        bool exSichtbar;
    };
    const Fall faelle[] = {
        { true, true, 30, zeiten[0] * 1000, true }, // both from the start: they overlap
        { false, true, 25, zeiten[5] * 1000, true }, // measured from the last extrapolated point
        { false, false, 25, zeiten[5] * 1000, false }, // only the measured part after the extrapolation
    };
    for (const Fall &f : faelle) {
        SCOPED_TRACE(f.gemessen * 2 + f.extrapoliert);
        // Clicked as an operator does; each click shows the curves again.
        for (auto box : { std::make_pair("Ch_AnzeigeDiskret", f.gemessen),
                 std::make_pair("Ch_AnzeigeWurzelt", f.extrapoliert) }) {
            QCheckBox *c = s.check(QString::fromLatin1(box.first));
            if (c->isChecked() != box.second)
                QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(5, 5));
            ASSERT_EQ(c->isChecked(), box.second);
        }
        EXPECT_EQ(g->dataSize(), f.punkte);
        EXPECT_DOUBLE_EQ(g->sample(0).x(), f.erstesX);
        EXPECT_TRUE(g->isVisible());
        EXPECT_EQ(x->isVisible(), f.exSichtbar);
    }
    // The time axis ends below the first label above the longest measured curve.
    const QwtInterval i = s.chart()->axisScaleDiv(QwtPlot::xBottom).interval();
    EXPECT_LT(i.maxValue(), 1000.0);
    EXPECT_GE(i.maxValue(), zeiten[29] * 1000);

    // Fit legend: one row per device.
    s.fitErgebnis(2, 1, QStringLiteral("3,4 °C"));
    EXPECT_EQ(s.legende()->item(1, 1)->text(), QStringLiteral("3,4 °C"));
    EXPECT_EQ(s.legende()->rowCount(), 6);
    s.grab().save(screenshotDir() + QStringLiteral("/abkuehlkurven_client.png"));

    // An extrapolation longer than the measured curve leaves no measured part.
    s.kurveEmpfangen(kurve(3, 4, false), false);
    s.kurveEmpfangen(kurve(3, 6, true), true);
    EXPECT_EQ(s.serie(QStringLiteral("Last_tVm_03"))->dataSize(), 0u);
}

TEST_F(AbkuehlkurvenTest, ToggleModeAndTheAllButtons)
{
    TChartEinstellungen e;
    TAbkuehlkurven s(true, e);
    s.setZeitbasis(zeiten);
    s.show();
    QListWidget *l = s.kanaele();
    ASSERT_EQ(l->count(), 6);
    s.check(QStringLiteral("Ch_Togglemode"))->setChecked(true);
    // Checking device 2 in toggle mode (all were on: first off, then on again) leaves it alone.
    l->item(1)->setCheckState(Qt::Unchecked);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(l->item(i)->checkState() == Qt::Checked, i != 1) << i;
    l->item(1)->setCheckState(Qt::Checked);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(l->item(i)->checkState() == Qt::Checked, i == 1) << i;
    EXPECT_TRUE(e.bauteilFlag[2]);
    EXPECT_FALSE(e.bauteilFlag[1]);
    QTest::mouseClick(s.findChild<QPushButton *>(QStringLiteral("Btn_AKKAlle")), Qt::LeftButton);
    for (int nr : AktiveBauteile())
        EXPECT_TRUE(e.bauteilFlag[size_t(nr)]);
}

TEST_F(AbkuehlkurvenTest, ExportWritesOneFilePerDeviceWithValues)
{
    TChartEinstellungen e;
    e.admin = false;
    TAbkuehlkurven s(false, e);
    s.setZeitbasis(zeiten);
    s.kurveEmpfangen(kurve(11, 10, false), false);
    s.kurveEmpfangen(kurve(11, 3, true), true);
    s.check(QStringLiteral("Ch_Tempzeigen"))->setChecked(true);
    const QStringList dateien = s.exportieren(tmp.path(), QStringLiteral("AKK_EX_ttt_XXX_T_"));
    ASSERT_EQ(dateien.size(), 1);
    EXPECT_TRUE(dateien.first().endsWith(QStringLiteral("/AKK_EX_tVm_Velka_T_11.csv")));
    QFile f(dateien.first());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList zeilen = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    EXPECT_EQ(zeilen.at(0), QStringLiteral("T/Zyklus;500;"));
    EXPECT_EQ(zeilen.at(1), QStringLiteral("PV;123,456;"));
    EXPECT_EQ(zeilen.at(2), QStringLiteral("I;80,0;"));
    // rows of the time base: the extrapolated start first, then the measured values, then empty
    EXPECT_TRUE(zeilen.at(5).startsWith(QStringLiteral("0,0100;")));
    EXPECT_EQ(zeilen.at(5).section(QLatin1Char(';'), 1, 1), QStringLiteral("96,0"));
    EXPECT_EQ(zeilen.at(5 + 3).section(QLatin1Char(';'), 1, 1),
        QStringLiteral("86,8")); // measured: 140 - 44 - 12 log10(4) - 2
    EXPECT_EQ(zeilen.at(5 + 10).section(QLatin1Char(';'), 1, 1), QString());
}

} // namespace

#include <QApplication>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QTimer>
#include <qwt_scale_widget.h>

namespace {

TEST_F(AbkuehlkurvenTest, AxisDialogKeepsTheRangeOfTheUnitShown)
{
    TChartEinstellungen e;
    e.admin = false;
    LoadChartSettings(e);
    TAbkuehlkurven s(false, e);
    s.setZeitbasis(zeiten);
    s.resize(1000, 600);
    s.show();
    s.kurveEmpfangen(kurve(1, 30, false), false);
    ASSERT_FALSE(s.check(QStringLiteral("Ch_Tempzeigen"))->isChecked()); // mV shown
    QTimer::singleShot(200, [] {
        auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        auto *high = d->findChild<QDoubleSpinBox *>(QStringLiteral("EdHigh"));
        high->setFocus();
        high->selectAll();
        QTest::keyClicks(high, QStringLiteral("600"));
        QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("CloseBtn")), Qt::LeftButton);
    });
    QTest::mousePress(s.chart()->axisWidget(QwtPlot::yLeft), Qt::LeftButton, {}, QPoint(10, 50));
    EXPECT_FALSE(e.mvAuto);
    EXPECT_DOUBLE_EQ(e.mvHigh, 600);
    EXPECT_TRUE(e.tempAuto); // the other unit keeps its own state
    EXPECT_DOUBLE_EQ(s.chart()->axisScaleDiv(QwtPlot::yLeft).upperBound(), 600);
    EXPECT_EQ(ReadIniString(
                  QStringLiteral("Chartsettings.AKK.Client"), QStringLiteral("LeftAxis_mV_auto"), QString()),
        BoolText(false));
}

} // namespace

#include "fosetupax.h"

namespace {

// The chart editor of the cooling curves sets the value range of the unit shown, which is saved
// with the chart settings when the editor closes.
TEST_F(AbkuehlkurvenTest, ChartEditorSetsTheRangeOfTheUnitShown)
{
    TChartEinstellungen e;
    e.admin = false;
    LoadChartSettings(e);
    TAbkuehlkurven s(false, e);
    s.setZeitbasis(zeiten);
    s.resize(1000, 600);
    s.show();
    s.kurveEmpfangen(kurve(1, 30, false), false);
    QTimer::singleShot(200, [] {
        auto *d = qobject_cast<TChartEditor *>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        for (const char *name : { "Min_Links", "Max_Links" }) {
            auto *f = d->findChild<QDoubleSpinBox *>(QLatin1String(name));
            ASSERT_NE(f, nullptr);
            f->setFocus();
            f->selectAll();
            QTest::keyClicks(f, QLatin1String(name[1] == 'i' ? "100" : "700"));
            QTest::keyClick(f, Qt::Key_Return);
        }
        QTest::keyClick(d, Qt::Key_Escape);
    });
    QTest::mouseDClick(s.chart()->canvas(), Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_FALSE(e.mvAuto);
    EXPECT_DOUBLE_EQ(e.mvLow, 100);
    EXPECT_DOUBLE_EQ(e.mvHigh, 700);
    EXPECT_TRUE(e.tempAuto);
    EXPECT_DOUBLE_EQ(s.chart()->axisScaleDiv(QwtPlot::yLeft).upperBound(), 700);
    EXPECT_EQ(ReadIniString(
                  QStringLiteral("Chartsettings.AKK.Client"), QStringLiteral("LeftAxis_mV_high"), QString()),
        QStringLiteral("700,00"));
}

} // namespace
