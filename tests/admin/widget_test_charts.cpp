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
