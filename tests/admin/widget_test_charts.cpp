// The chart pages in the admin window as the program builds it: the popup's outputs on the
// calibration page, the chart set-up and the chart editor of the value history.
#include "admin_fixtures.h"
#include "charteinstellungen.h"
#include "fosetupax.h"
#include "fosetupcharts.h"
#include "werteverlauf.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <qwt_plot.h>
#include <qwt_plot_canvas.h>

namespace {

class AdminCharts : public AdminFixture
{
protected:
    // A calibration chart in red (blue-green-red integer).
    QString zusatzEinstellungen() const override
    {
        return QStringLiteral("[ChartSettings.Farben]\r\nChart_E_BGColor=255\r\n");
    }
    void seiteZeigen(const char *name)
    {
        QTabWidget *p = window->pageControl();
        for (int i = 0; i < p->count(); ++i)
            if (p->widget(i)->objectName() == QLatin1String(name))
                p->setCurrentIndex(i);
        ASSERT_EQ(p->currentWidget()->objectName(), QLatin1String(name));
    }
    QAction *popupItem(const char *name)
    {
        return window->mainPopup()->findChild<QAction *>(QLatin1String(name));
    }
};

TEST_F(AdminCharts, PopupAndMouseReachTheChartsOfEveryChartPage)
{
    programmStarten();
    TChartEinstellungen &e = window->chartEinstellungen();

    // Calibration page: its chart in the settings' colours, copied by "Hardcopy Detail".
    seiteZeigen("Tab_Kalibrierdaten");
    auto *tk = window->findChild<QwtPlot *>(QStringLiteral("ChartTK"));
    ASSERT_NE(tk, nullptr);
    EXPECT_EQ(e.chartEBg, QColor(Qt::red));
    EXPECT_EQ(tk->canvasBackground().color(), QColor(Qt::red));
    QApplication::clipboard()->clear();
    ASSERT_NE(popupItem("Men_HardcopyDetail"), nullptr);
    popupItem("Men_HardcopyDetail")->trigger();
    EXPECT_FALSE(QApplication::clipboard()->image().isNull());

    // Value history: "Grafik-Setup" opens the set-up dialog beside the window.
    seiteZeigen("Tab_Werteverlauf");
    popupItem("Men_GrafikSetup")->trigger();
    auto *setup = window->findChild<TFoSetupCharts *>(QStringLiteral("FoSetupCharts"));
    ASSERT_NE(setup, nullptr);
    EXPECT_TRUE(setup->isVisible());
    QTest::mouseClick(setup->findChild<QPushButton *>(QStringLiteral("BitBtn1")), Qt::LeftButton);

    // A double click on a chart opens the chart editor with the axis ranges.
    QwtPlot *c = window->werteverlauf()->chart(1);
    ASSERT_TRUE(c->isVisible());
    bool editor = false;
    modalBeantworten([&](QWidget *m) {
        editor = qobject_cast<TChartEditor *>(m) != nullptr
            && m->findChild<QWidget *>(QStringLiteral("Max_Links")) != nullptr;
        QTest::keyClick(m, Qt::Key_Escape);
    });
    QTest::mouseDClick(c->canvas(), Qt::LeftButton, {}, QPoint(60, 30));
    EXPECT_TRUE(editor);
}

} // namespace

#include "abkuehlkurven.h"
#include "kaliprofilseiten.h"
#include "parampanel.h"
#include "testwarten.h"

#include <QComboBox>
#include <QListWidget>
#include <qwt_plot_curve.h>

namespace {

// A settings file with a fixed range on the first value axis.
class AdminChartAnzeige : public AdminCharts
{
protected:
    QString zusatzEinstellungen() const override
    {
        return QStringLiteral(
            "[Chartsettings.Achsen.Admin]\r\naxis_01auto=nein\r\naxis_01low=0\r\naxis_01high=100\r\n");
    }
};

// The display flags and colours of the window reach every chart page: at the start all flags are
// on, so the value axes become automatic; "Alle Kurven zeigen" after a device was unchecked in the
// cooling curves' device list checks it there again; a device colour reaches the cooling and the
// calibration curves at once; a diode in "Bauteilart" hides the gate chart at once.
TEST_F(AdminChartAnzeige, DisplayFlagsAndColoursReachEveryChartPage)
{
    programmStarten();
    TChartEinstellungen &e = window->chartEinstellungen();
    TWerteverlauf *werte = window->werteverlauf();
    TAbkuehlkurven *akk = window->abkuehlkurven();
    EXPECT_TRUE(e.achse[1].autom);
    EXPECT_TRUE(werte->chart(1)->axisAutoScale(QwtPlot::yLeft));

    // Device 2 off in the device list of the cooling curves.
    seiteZeigen("Tab_Abkuehlkurven");
    QListWidget *liste = akk->kanaele();
    ASSERT_GE(liste->count(), 2);
    liste->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(e.bauteilFlag[2]);
    // "Alle Kurven zeigen" on the value history: the list shows the flag again.
    seiteZeigen("Tab_Werteverlauf");
    auto *alle = werte->findChild<QPushButton *>(QStringLiteral("Btn_AlleKurvenZeigen"));
    ASSERT_NE(alle, nullptr);
    QTest::mouseClick(alle, Qt::LeftButton);
    EXPECT_TRUE(e.bauteilFlag[2]);
    EXPECT_EQ(liste->item(1)->checkState(), Qt::Checked);

    // A calibration curve of device 2 on its page.
    TVersuchskopfDaten &rec = window->paramPanel()->record();
    rec.KALI_TVM[2].Anzahl = 2;
    rec.KALI_TVM[2].Spannung[1] = 500;
    rec.KALI_TVM[2].Temperatur[1] = 30;
    rec.KALI_TVM[2].Spannung[2] = 450;
    rec.KALI_TVM[2].Temperatur[2] = 90;
    seiteZeigen("Tab_Kalibrierdaten");
    auto *tk = window->findChild<QwtPlot *>(QStringLiteral("ChartTK"));
    ASSERT_NE(tk, nullptr);
    auto kaliKurve = [tk]() -> QwtPlotCurve * {
        for (QwtPlotItem *it : tk->itemList(QwtPlotItem::Rtti_PlotCurve))
            if (it->title().text() == QStringLiteral("tVm  mV/°C_02"))
                return static_cast<QwtPlotCurve *>(it);
        return nullptr;
    };
    ASSERT_NE(kaliKurve(), nullptr);
    EXPECT_EQ(kaliKurve()->pen().color(), e.bauteilFarbe[2]);
    // A new device colour (as "Grafik-Setup" sets it and applies the display).
    const QColor neu(12, 200, 99);
    e.bauteilFarbe[2] = neu;
    werte->ApplyChartDisplay();
    EXPECT_EQ(akk->serie(QStringLiteral("Last_tVm_02"))->pen().color(), neu);
    EXPECT_TRUE(waitFor([&] { return kaliKurve()->pen().color() == neu; }, 3000));

    // Diode: the gate chart goes at once.
    seiteZeigen("Tab_Werteverlauf");
    QComboBox *art = window->paramPanel()->pick(QStringLiteral("Ed_Bauteilart"));
    ASSERT_NE(art, nullptr);
    const int igbt = art->findData(QStringLiteral("3")), diode = art->findData(QStringLiteral("1"));
    ASSERT_GE(igbt, 0);
    ASSERT_GE(diode, 0);
    art->setCurrentIndex(igbt);
    QCoreApplication::processEvents();
    ASSERT_TRUE(werte->chart(4)->isVisible());
    art->setCurrentIndex(diode);
    QCoreApplication::processEvents();
    EXPECT_FALSE(werte->chart(4)->isVisible());
}

} // namespace
