// The chart pages in the admin window as the program builds it: the popup's outputs on the
// calibration page, the chart set-up and the chart editor of the value history.
#include "admin_fixtures.h"
#include "charteinstellungen.h"
#include "chartreihe.h"
#include "fosetupax.h"
#include "fosetupcharts.h"
#include "werteverlauf.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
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

// A stored 0 is a missing measurement. The operator loads a test compacted over 10 rows: the value
// curve of a device with gaps keeps the level of its measured values (no drop towards 0 mV), the
// curve of a device without gaps is unchanged, and missing values are skipped in drawing.
TEST_F(AdminCharts, MissingValuesLeaveNoDropsInTheCompactedValueHistory)
{
    datenmodulStarten();
    const qint32 key = versuchAnlegen(QStringLiteral("LUECKEN-1"), 40, 80);
    ASSERT_TRUE(db->startTransaction());
    FbQuery ins(*db,
        QStringLiteral("insert into MESSDATEN (AUFTRAGKEY, ZEITPUNKT, ZYKLUSNR, STRANG, BAUTEILNR, EREIGNIS, "
                       "VF_ANFANG, VF_ENDE) values (?, ?, ?, 1, ?, 4, ?, ?)"));
    const QDateTime t0(QDate(2026, 3, 1), QTime(8, 0, 0));
    for (int z = 1; z <= 40; ++z) {
        // Device 1 misses every other start value and, in cycles 21 to 30, every end value.
        ASSERT_TRUE(ins.exec({ key, t0.addSecs(z * 4), z, 1, z % 2 == 0 ? 0.0 : 1000.0 + z % 3,
            z > 20 && z <= 30 ? 0.0 : 1100.0 }))
            << ins.lastError().toStdString();
        ASSERT_TRUE(ins.exec({ key, t0.addSecs(z * 4 + 1), z, 2, 1010.0, 1110.0 }))
            << ins.lastError().toStdString();
    }
    ASSERT_TRUE(db->commit());
    fensterStarten();
    QComboBox *lk = window->paramPanel()->lookupVersuchsnr();
    lk->setCurrentIndex(lk->findText(QStringLiteral("LUECKEN-1")));
    emit lk->activated(lk->currentIndex());
    ASSERT_EQ(window->paramPanel()->record().AUFTRAGKEY, key);
    auto *werte = window->findChild<TWerteverlauf *>();
    ASSERT_NE(werte, nullptr);
    // "Verdichten über" 10 values, set as a person does before the page is shown.
    auto *verdichten = werte->findChild<QCheckBox *>(QStringLiteral("Ch_Verdichten"));
    auto *faktor = werte->findChild<QSpinBox *>(QStringLiteral("Ed_Verdichten"));
    ASSERT_TRUE(verdichten && faktor);
    if (!verdichten->isChecked())
        QTest::mouseClick(verdichten, Qt::LeftButton, {}, QPoint(4, verdichten->height() / 2));
    faktor->setFocus();
    QTest::keyClick(faktor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(faktor, QStringLiteral("10"));
    QTest::keyClick(faktor, Qt::Key_Return);
    ASSERT_EQ(faktor->value(), 10);
    seiteZeigen("Tab_Werteverlauf");
    TChartKurve *anf1 = werte->serie(QStringLiteral("Vf_Anf_01"));
    TChartKurve *end1 = werte->serie(QStringLiteral("Vf_End_01"));
    TChartKurve *anf2 = werte->serie(QStringLiteral("Vf_Anf_02"));
    ASSERT_TRUE(anf1 && end1 && anf2);
    ASSERT_TRUE(waitFor([&] { return anf1->dataSize() == 4 && anf2->dataSize() == 4; }, 10000))
        << anf1->dataSize();
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // The means of the measured start values (1000 + z % 3 over the odd cycles of the group).
        EXPECT_GE(anf1->sample(i).y(), 1000.0);
        EXPECT_LE(anf1->sample(i).y(), 1002.0);
        EXPECT_DOUBLE_EQ(anf2->sample(i).y(), 1010.0);
        // A group without any end value stays a missing value (0), skipped in drawing.
        EXPECT_DOUBLE_EQ(end1->sample(i).y(), i == 2 ? 0.0 : 1100.0);
    }
    EXPECT_TRUE(end1->nullenIgnorieren());
    EXPECT_DOUBLE_EQ(end1->boundingRect().top(), 1100.0); // the skipped 0 does not widen the axis
}
