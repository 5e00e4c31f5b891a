// The value-history page on real widgets: the series catalogue, arrays handed over without a copy,
// the layout of the shown charts, the admin's cycle range typed into its spin edits, the client's
// live points and the deletion of old points; pictures of both variants under the build directory.
#include "chartreihe.h"
#include "testwarten.h"
#include "werteverlauf.h"
#include "widget_fixtures.h"

#include <QCheckBox>
#include <QSpinBox>
#include <QTest>
#include <cmath>
#include <qwt_scale_div.h>
#include <qwt_scale_widget.h>
#include <qwt_text_label.h>

namespace {

class WerteverlaufTest : public PanelTest
{
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        VersuchskopfLeeren(kopf);
        kopf.AUFTRAGKEY = 5;
        kopf.VERSUCHSNR = QStringLiteral("W-5");
        kopf.BAUTEILART = 3;
        kopf.VF_ANF_OT = 1300;
        kopf.VF_ANF_UT = 1000;
    }
    // A loaded test: every configured device with n points of smooth curves, cycles 1..n.
    static TChartDaten daten(int n)
    {
        TChartDaten cd;
        for (int nr : AktiveBauteile()) {
            TKanaldaten &k = cd.Kanal[size_t(nr)];
            k.Anzahl = n;
            for (TChartValues &v : k.W)
                v.resize(n);
            for (int i = 0; i < n; ++i) {
                const double z = i + 1;
                k[KD::Zyklus][i] = z;
                k[KD::TempMaxA][i] = 120 + nr + 10 * std::sin(z / 700.0 + nr);
                k[KD::TempMinA][i] = 40 + nr / 2.0;
                k[KD::Pv][i] = 300 + 3 * nr;
                k[KD::VfAnf][i] = 1100 + 2 * nr + z / 500.0;
                k[KD::VfAnfProz][i] = 100 + z / 5000.0;
                k[KD::TvmAnf][i] = 50 + nr;
                k[KD::TvmEnd][i] = 140 + nr;
                k[KD::Vg][i] = 15000;
                k[KD::Ig][i] = 0.2 + nr / 100.0;
                k[KD::RthA][i] = 0.2 + z / 1e6 * nr;
            }
        }
        for (int s = 1; s <= 3; ++s) {
            TStrangDaten &st = cd.Strang[size_t(s)];
            st.Anzahl = n;
            for (TChartValues &v : st.W)
                v.resize(n);
            for (int i = 0; i < n; ++i) {
                st[SD::Zyklus][i] = i + 1;
                st[SD::Summenstrom][i] = 100 * s;
                st[SD::Durchfluss][i] = 8;
                st[SD::TempRuecklauf][i] = 30 + s;
            }
        }
        cd.ErsterZyklus = 1;
        cd.LetzterZyklus = n;
        cd.AnzahlZyklen = n * AktiveBauteile().size();
        cd.LimitX = { 1, double(n) };
        cd.VFAnfOT = { 1300, 1300 };
        cd.VFAnfUT = { 1000, 1000 };
        return cd;
    }
    TVersuchskopfDaten kopf;
};

TEST_F(WerteverlaufTest, AdminShowsTheLoadedArraysWithoutCopyingThem)
{
    TChartEinstellungen e;
    e.admin = true;
    e.randTop = e.randBottom = 0;
    LoadChartSettings(e);
    // A fresh settings file: the charts keep their designed margins, not zeros.
    EXPECT_EQ(
        QVector<int>({ e.randLeft, e.randTop, e.randRight, e.randBottom }), QVector<int>({ 3, 0, 3, 0 }));
    TChartEinstellungen zweite;
    LoadChartSettings(zweite);
    EXPECT_EQ(zweite.randLeft, 3);
    EXPECT_EQ(zweite.randTop, 0) << "the stored margins are read back";
    e.bauteilFarbe[1] = Qt::red;
    e.bauteilFarbe[12] = Qt::blue;
    TWerteverlauf w(true, e);
    w.setKopf(&kopf);
    w.resize(1600, 1000);
    w.SerienErzeugen();
    // Catalogue: configured devices only; C/D sensors only with their option.
    EXPECT_NE(w.serie(QStringLiteral("Temp_Max_01_A")), nullptr);
    EXPECT_NE(w.serie(QStringLiteral("tVm0_28")), nullptr);
    EXPECT_NE(w.serie(QStringLiteral("Rücklauf_S2")), nullptr);
    EXPECT_NE(w.serie(QStringLiteral("Kühlsystem")), nullptr);
    EXPECT_EQ(w.serie(QStringLiteral("Temp_Max_09_A")), nullptr);
    EXPECT_EQ(w.serie(QStringLiteral("Temp_Max_01_C")), nullptr);
    EXPECT_EQ(w.serie(QStringLiteral("Rth*C_01")), nullptr);

    TChartDaten cd = daten(20000);
    cd.Kanal[28].leeren(); // a device without points
    w.show();
    w.ShowChartData(cd);
    w.ApplyChartDisplay();
    QCoreApplication::processEvents();

    TChartKurve *vf = w.serie(QStringLiteral("Vf_Anf_12"));
    ASSERT_NE(vf, nullptr);
    EXPECT_EQ(vf->dataSize(), 20000u);
    EXPECT_EQ(vf->reihe()->y().constData(), cd.Kanal[12][KD::VfAnf].constData()); // the same memory
    EXPECT_TRUE(vf->isVisible());
    EXPECT_EQ(vf->pen().color(), QColor(Qt::blue));
    EXPECT_FALSE(w.serie(QStringLiteral("Vf_Anf_28"))->isVisible());
    EXPECT_TRUE(w.grenzlinie(QStringLiteral("SerVFanfOT"))->isVisible());
    EXPECT_FALSE(w.grenzlinie(QStringLiteral("SerVFAnfPOT"))->isVisible()); // absolute limits
    // Title rule: only when printing by default.
    EXPECT_TRUE(w.chart(1)->title().text().isEmpty());
    // Only the lowest chart labels the shared axis.
    EXPECT_FALSE(w.chart(1)->axisScaleDraw(QwtPlot::xBottom)->hasComponent(QwtAbstractScaleDraw::Labels));
    EXPECT_TRUE(w.chart(6)->axisScaleDraw(QwtPlot::xBottom)->hasComponent(QwtAbstractScaleDraw::Labels));
    w.grab().save(screenshotDir() + QStringLiteral("/werteverlauf_admin.png"));

    // A device switched off and one chart left: that chart fills the page below the panel.
    e.bauteilFlag[12] = false;
    for (int k = 2; k <= 6; ++k)
        e.chartFlag[size_t(k)] = false;
    w.ApplyChartDisplay();
    EXPECT_FALSE(vf->isVisible());
    EXPECT_TRUE(w.chart(1)->isVisible());
    EXPECT_FALSE(w.chart(2)->isVisible());
    EXPECT_EQ(w.chart(1)->geometry().bottom(), w.height() - 2);
    EXPECT_TRUE(w.chart(1)->axisScaleDraw(QwtPlot::xBottom)->hasComponent(QwtAbstractScaleDraw::Labels));
    // A diode hides chart 4 even when flagged; the others share the height.
    e.chartFlag.fill(true);
    kopf.BAUTEILART = 1;
    w.ApplyChartDisplay();
    EXPECT_FALSE(w.chart(4)->isVisible());
    EXPECT_EQ(w.chart(1)->height(), w.chart(2)->height());
}

TEST_F(WerteverlaufTest, AdminCycleRangeFollowsTheSpinEditsAsTyped)
{
    TChartEinstellungen e;
    LoadChartSettings(e);
    TWerteverlauf w(true, e);
    w.setKopf(&kopf);
    w.resize(1400, 900);
    w.show();
    w.chartDaten() = daten(100000);
    w.check(QStringLiteral("Ch_Zyklenbereich"))->setChecked(true);
    w.InitCycleRange();
    w.ShowChartData(w.chartDaten());
    EXPECT_EQ(w.rangeStart(), 90000); // last 10000 cycles
    EXPECT_EQ(w.rangeEnde(), 100000);
    QwtInterval x = w.chart(3)->axisScaleDiv(QwtPlot::xBottom).interval();
    EXPECT_EQ(x.minValue(), 90000);
    EXPECT_EQ(x.maxValue(), 100000);

    // "Anzahl" changed while "Letzter" is the last cycle: "Erster" moves.
    QSpinBox *anzahl = w.spin(QStringLiteral("ED_AnzZyklen"));
    ASSERT_TRUE(anzahl->isEnabled());
    anzahl->setFocus();
    anzahl->selectAll();
    QTest::keyClicks(anzahl, QStringLiteral("20000"));
    QTest::keyClick(anzahl, Qt::Key_Return);
    EXPECT_EQ(w.spin(QStringLiteral("ED_StartZyklus"))->value(), 80000);
    EXPECT_EQ(w.spin(QStringLiteral("ED_StartZyklus"))->singleStep(), 10000);
    x = w.chart(3)->axisScaleDiv(QwtPlot::xBottom).interval();
    EXPECT_EQ(x.minValue(), 80000);

    // "Erster" typed: "Letzter" follows, but not beyond the last cycle.
    QSpinBox *erster = w.spin(QStringLiteral("ED_StartZyklus"));
    erster->setFocus();
    erster->selectAll();
    QTest::keyClicks(erster, QStringLiteral("95000"));
    QTest::keyClick(erster, Qt::Key_Return);
    EXPECT_EQ(w.spin(QStringLiteral("ED_EndZyklus"))->value(), 100000);

    // Unchecking the box shows everything again.
    QTest::mouseClick(w.check(QStringLiteral("Ch_Zyklenbereich")), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(w.rangeStart(), 1);
    EXPECT_FALSE(erster->isEnabled());

    // A test shorter than "Anzahl": the start is clamped and the box unchecked again.
    w.chartDaten() = daten(3000);
    w.check(QStringLiteral("Ch_Zyklenbereich"))->setChecked(true);
    w.InitCycleRange();
    EXPECT_EQ(w.rangeStart(), 1);
    EXPECT_FALSE(w.check(QStringLiteral("Ch_Zyklenbereich"))->isChecked());
}

TEST_F(WerteverlaufTest, ClientAppendsLivePointsAndDropsThoseBeforeTheWindow)
{
    TChartEinstellungen e;
    e.admin = false;
    LoadChartSettings(e);
    TWerteverlauf w(false, e);
    w.setKopf(&kopf);
    w.setStunden(1);
    w.resize(1400, 900);
    w.show();
    w.ClearValueHistory(true);
    const QDateTime t0 = QDateTime::currentDateTime();
    for (int i = 0; i < 240; ++i) {
        const QDateTime t = t0.addSecs(i * 30);
        w.punkteAnhaengen(t,
            { { QStringLiteral("Temp_Max_"), QStringLiteral("A"), 3, 100.0 + i % 7 },
                { QStringLiteral("Summenstrom_S"), QString(), 2, 200.0 },
                { QStringLiteral("Kühlsystem"), QString(), 0, 25.0 },
                { QStringLiteral("serRthOT"), QString(), 0, 20.0 } });
        w.AdvanceTimeWindow(t);
    }
    TChartKurve *tmax = w.serie(QStringLiteral("Temp_Max_03_A"));
    ASSERT_NE(tmax, nullptr);
    // One hour shown: after an hour the window moved in whole hours and older points went.
    const TZeitfenster &f = w.zeitfenster();
    EXPECT_NEAR(f.E - f.S, 1.0 / 24, 1e-9);
    EXPECT_GT(tmax->dataSize(), 0u);
    EXPECT_LT(tmax->dataSize(), 240u);
    EXPECT_GE(tmax->sample(0).x(), f.S - 1e-9);
    EXPECT_EQ(w.serie(QStringLiteral("Summenstrom_S2"))->dataSize(), tmax->dataSize());
    EXPECT_GT(w.grenzlinie(QStringLiteral("SerRTHpOT"))->dataSize()
            + w.grenzlinie(QStringLiteral("serRthOT"))->dataSize(),
        0u);
    // The capped redraw comes from the event loop (a loaded machine may take a while).
    EXPECT_TRUE(waitFor([&] { return w.neuzeichnungen() > 0; }, 3000));
    QwtInterval x = w.chart(1)->axisScaleDiv(QwtPlot::xBottom).interval();
    EXPECT_NEAR(x.minValue(), f.S, 1e-9);
    EXPECT_LT(w.neuzeichnungen(), 240); // not one redraw per record
    w.grab().save(screenshotDir() + QStringLiteral("/werteverlauf_client.png"));

    // Clearing asks first; "Nein" keeps the points (the window restarts).
    prompt.yesNoAnswers = { false };
    w.ClearValueHistory(false);
    EXPECT_GT(tmax->dataSize(), 0u);
    w.ClearValueHistory(true);
    EXPECT_EQ(tmax->dataSize(), 0u);
    EXPECT_FALSE(tmax->isVisible());
    EXPECT_GT(w.serie(QStringLiteral("Kühlsystem"))->dataSize(), 0u); // the cooling system keeps its points
}

} // namespace

#include "abkuehlkurven.h"
#include "chartausgabe.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTabWidget>
#include <QTimer>

namespace {

// Width in pixels of the dark text above the plot area of a chart picture, within the plot
// area's columns (the title; axis labels beside the plot area are left out); 0 without a title.
int titelBreiteImBild(const QImage &bild, const QColor &flaeche)
{
    const int mitte = bild.width() / 2;
    int oben = -1;
    for (int y = 0; y < bild.height() && oben < 0; ++y)
        if (bild.pixelColor(mitte, y) == flaeche)
            oben = y;
    if (oben < 0)
        return -1;
    // The plot area's columns: those with its colour just below its top edge (a limit line may
    // run along the edge itself).
    int links = bild.width(), rechts = -1;
    for (int x = 0; x < bild.width(); ++x)
        for (int y = oben; y < qMin(bild.height(), oben + 30); ++y)
            if (bild.pixelColor(x, y) == flaeche) {
                links = qMin(links, x);
                rechts = qMax(rechts, x);
                break;
            }
    int x0 = bild.width(), x1 = -1;
    for (int y = 0; y < oben - 6; ++y)
        for (int x = links; x <= rechts; ++x)
            if (qGray(bild.pixel(x, y)) < 110) {
                x0 = qMin(x0, x);
                x1 = qMax(x1, x);
            }
    return x1 < 0 ? 0 : x1 - x0 + 1;
}

// The tight width of a title text as the chart writes it.
int textBreite(const QwtPlot *chart, const QString &text)
{
    QFont f = chart->titleLabel()->font();
    return QFontMetrics(f).tightBoundingRect(text).width();
}

TEST_F(WerteverlaufTest, PopupOutputsFollowThePageAndTheChartLastTouched)
{
    TChartEinstellungen e;
    LoadChartSettings(e);
    QTabWidget seiten;
    auto *p1 = new QWidget;
    p1->setObjectName(QStringLiteral("Tab_VParameter"));
    auto *p2 = new QWidget;
    p2->setObjectName(QStringLiteral("Tab_Werteverlauf"));
    auto *werte = new TWerteverlauf(true, e, p2);
    auto *p3 = new QWidget;
    p3->setObjectName(QStringLiteral("Tab_Abkuehlkurven"));
    auto *akk = new TAbkuehlkurven(true, e, p3);
    seiten.addTab(p1, QStringLiteral("Versuchsparameter"));
    seiten.addTab(p2, QStringLiteral("Werteverlauf"));
    seiten.addTab(p3, QStringLiteral("Abkühlkurven"));
    werte->setKopf(&kopf);
    werte->resize(1200, 800);
    QMenu popup;
    for (const char *n : { "Men_Ausdruck", "Men_HardcopyDetail" }) {
        auto *a = new QAction(QString::fromLatin1(n), &popup);
        a->setObjectName(QString::fromLatin1(n));
        popup.addAction(a);
    }
    ChartAusgabeVerbinden(&popup, true, &seiten, werte, akk, e, [this] { return kopf.VERSUCHSNR; });
    seiten.resize(1300, 900);
    seiten.show();
    seiten.setCurrentIndex(1);
    werte->ShowChartData(daten(500));
    werte->ApplyChartDisplay();
    QApplication::clipboard()->clear();

    // Before the mouse touched a chart: nothing happens.
    popup.findChild<QAction *>(QStringLiteral("Men_HardcopyDetail"))->trigger();
    EXPECT_TRUE(QApplication::clipboard()->image().isNull());

    // Moving over chart 2 makes it the current chart; its copy carries the printing title "C2 W-5"
    // ("#VN" replaced) above the plot area, although the screen shows no title.
    QTest::mouseMove(werte->chart(2)->canvas(), QPoint(50, 20));
    QCoreApplication::sendEvent(werte->chart(2)->canvas(), new QEvent(QEvent::Enter));
    ASSERT_EQ(werte->aktuellerChart(), werte->chart(2));
    popup.findChild<QAction *>(QStringLiteral("Men_HardcopyDetail"))->trigger();
    const QImage bild = QApplication::clipboard()->image();
    ASSERT_FALSE(bild.isNull());
    EXPECT_TRUE(werte->chart(2)->title().text().isEmpty()); // the screen keeps its look
    bild.save(screenshotDir() + QStringLiteral("/hardcopy_chart2.png"));
    const int breite = titelBreiteImBild(bild, e.chartSBg);
    EXPECT_NEAR(breite, textBreite(werte->chart(2), QStringLiteral("C2 W-5")), 3);
    EXPECT_GT(std::abs(breite - textBreite(werte->chart(2), QStringLiteral("C2 #VN"))), 3);
    // An empty configured title: the copy has none.
    e.titleChart[2] = QString();
    popup.findChild<QAction *>(QStringLiteral("Men_HardcopyDetail"))->trigger();
    EXPECT_EQ(titelBreiteImBild(QApplication::clipboard()->image(), e.chartSBg), 0);
    e.titleChart[2] = QStringLiteral("C2 #VN");

    // The print preview: landscape; a margin changed there is stored for the next print.
    bool quer = false;
    QTimer::singleShot(300, [&quer] {
        auto *d = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        quer = d->printer()->pageLayout().orientation() == QPageLayout::Landscape;
        d->printer()->setPageMargins(QMarginsF(20, 5, 5, 5), QPageLayout::Millimeter);
        d->reject();
    });
    popup.findChild<QAction *>(QStringLiteral("Men_Ausdruck"))->trigger();
    EXPECT_TRUE(quer);
    EXPECT_EQ(e.printLeft, 20);
    EXPECT_EQ(
        ReadIniInteger(QStringLiteral("ChartSettings.Admin"), QStringLiteral("Printmargin.left"), 0), 20);
    EXPECT_EQ(e.printTop, 5);
}

} // namespace

#include "fosetupax.h"

#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <qwt_scale_widget.h>

namespace {

TEST_F(WerteverlaufTest, AxisClickOpensTheAxisDialogWhoseRangeIsAppliedAndSaved)
{
    TChartEinstellungen e;
    LoadChartSettings(e);
    TWerteverlauf w(true, e);
    w.setKopf(&kopf);
    w.resize(1200, 800);
    w.show();
    w.ShowChartData(daten(300));
    w.ApplyChartDisplay();
    bool gespeichert = false;
    QObject::connect(&w, &TWerteverlauf::einstellungenGeaendert, [&] { gespeichert = true; });
    QTimer::singleShot(200, [] {
        auto *d = qobject_cast<TFoSetupAx *>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        auto *high = d->findChild<QDoubleSpinBox *>(QStringLiteral("EdHigh"));
        high->setFocus();
        high->selectAll();
        QTest::keyClicks(high, QStringLiteral("180"));
        EXPECT_FALSE(d->findChild<QCheckBox *>(QStringLiteral("Checkauto"))->isChecked());
        auto *titel = d->findChild<QLineEdit *>(QStringLiteral("EdTitle"));
        titel->selectAll();
        QTest::keyClicks(titel, QStringLiteral("Grad"));
        QTest::keyClicks(d->findChild<QLineEdit *>(QStringLiteral("EdForm")), QStringLiteral("0.0"));
        QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("CloseBtn")), Qt::LeftButton);
    });
    QTest::mousePress(w.chart(1)->axisWidget(QwtPlot::yLeft), Qt::LeftButton, {}, QPoint(10, 50));
    EXPECT_FALSE(e.achse[1].autom);
    EXPECT_DOUBLE_EQ(e.achse[1].high, 180);
    EXPECT_EQ(w.chart(1)->axisTitle(QwtPlot::yLeft).text(), QStringLiteral("[Grad]"));
    EXPECT_DOUBLE_EQ(w.chart(1)->axisScaleDiv(QwtPlot::yLeft).upperBound(), 180);
    EXPECT_EQ(w.chart(1)->axisScaleDraw(QwtPlot::yLeft)->label(50).text(), QStringLiteral("50.0"));
    EXPECT_TRUE(gespeichert);
    EXPECT_EQ(ReadIniString(
                  QStringLiteral("Chartsettings.Achsen.Admin"), QStringLiteral("axis_01title"), QString()),
        QStringLiteral("Grad"));
}

TEST(AchsenDialog, PlacedBesideTheClickAndAboveTheBottomOfTheWorkArea)
{
    const QRect bereich(0, 0, 1920, 1080);
    const QSize d(300, 400);
    EXPECT_EQ(AchsenDialogPosition(QPoint(100, 200), false, d, bereich), QPoint(120, 200));
    EXPECT_EQ(AchsenDialogPosition(QPoint(1800, 200), true, d, bereich), QPoint(1490, 200));
    EXPECT_EQ(AchsenDialogPosition(QPoint(100, 900), false, d, bereich), QPoint(120, 1079 - 20 - 400));
}

} // namespace

#include "fosetupcharts.h"

#include <QListWidget>

namespace {

TEST_F(WerteverlaufTest, ChartSetupFollowsLiveAndCancelRestoresEverything)
{
    TChartEinstellungen e;
    LoadChartSettings(e);
    TWerteverlauf w(true, e);
    w.setKopf(&kopf);
    w.resize(1200, 800);
    w.show();
    w.ShowChartData(daten(200));
    w.ApplyChartDisplay();
    int aufrufe = 0;
    TFoSetupCharts d(true, e, [&] {
        ++aufrufe;
        w.ApplyChartDisplay();
    });
    d.zeigen();
    QListWidget *c4 = d.chartListe(4);
    // Unchecking "   - Vg" and "   - Ig" unchecks "Vg - Ig" and hides chart 4 at once.
    c4->item(1)->setCheckState(Qt::Unchecked);
    c4->item(2)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(c4->item(0)->checkState(), Qt::Unchecked);
    EXPECT_FALSE(e.chartFlag[4]);
    EXPECT_FALSE(w.chart(4)->isVisible());
    EXPECT_GT(aufrufe, 0);
    // "Pfad 2" off: every device of string 2 off.
    QTest::mouseClick(d.pfad(2), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(e.bauteilFlag[12]);
    EXPECT_FALSE(w.serie(QStringLiteral("Vf_Anf_12"))->isVisible());
    // One device of string 1 off: "Pfad 1" goes off.
    d.geraeteListe(1)->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(d.pfad(1)->isChecked());
    // Cancel: everything as before.
    QTest::mouseClick(d.findChild<QPushButton *>(QStringLiteral("BitBtn1")), Qt::LeftButton);
    EXPECT_TRUE(e.chartFlag[4]);
    EXPECT_TRUE(e.bauteilFlag[12]);
    EXPECT_TRUE(e.bauteilFlag[1]);
    EXPECT_TRUE(w.chart(4)->isVisible());
    EXPECT_TRUE(w.serie(QStringLiteral("Vf_Anf_12"))->isVisible());
}

} // namespace

#include "bereichsregler.h"

#include <qwt_scale_map.h>

namespace {

// The axis dialog's two range sliders worked with the keyboard alone: the value range and the
// axis position follow them into the number fields, apply after the delay, and the chart draws
// the axis (scale and curves) between the new positions.
TEST_F(WerteverlaufTest, AxisSlidersByKeyboardSetRangeAndPositionDrawnInTheChart)
{
    TChartEinstellungen e;
    LoadChartSettings(e);
    e.achse[1].low = 0;
    e.achse[1].high = 100;
    TWerteverlauf w(true, e);
    w.setKopf(&kopf);
    w.resize(1200, 800);
    w.show();
    w.ShowChartData(daten(300));
    w.ApplyChartDisplay();
    // A fixed axis (set after the start, which makes the axes automatic) opens with its range.
    e.achse[1].autom = false;
    w.ApplyChartDisplay();
    QCoreApplication::processEvents();
    bool vorDemSchliessen = false;
    QTimer::singleShot(200, [&] {
        auto *d = qobject_cast<TFoSetupAx *>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        auto *werte = d->findChild<TBereichsRegler *>(QStringLiteral("EDSkalenwerte"));
        auto *pos = d->findChild<TBereichsRegler *>(QStringLiteral("EDSkalenPos"));
        ASSERT_NE(werte, nullptr);
        ASSERT_NE(pos, nullptr);
        // Opened with the handles at the axis: value slider 0 … 2 x maximum.
        EXPECT_DOUBLE_EQ(werte->maximum(), 200);
        EXPECT_DOUBLE_EQ(werte->oben(), 100);
        EXPECT_DOUBLE_EQ(pos->unten(), 2); // 100 - end position 98
        EXPECT_DOUBLE_EQ(pos->oben(), 98); // 100 - start position 2
        // Value slider: upper handle ten steps of 2 down.
        werte->setFocus();
        QTest::keyClick(werte, Qt::Key_Right);
        for (int i = 0; i < 10; ++i)
            QTest::keyClick(werte, Qt::Key_Down);
        auto *high = d->findChild<QDoubleSpinBox *>(QStringLiteral("EdHigh"));
        EXPECT_DOUBLE_EQ(high->value(), 80);
        EXPECT_FALSE(d->findChild<QCheckBox *>(QStringLiteral("Checkauto"))->isChecked());
        // Position slider: the top of the axis 5 lower, its bottom 3 higher.
        pos->setFocus();
        QTest::keyClick(pos, Qt::Key_Right);
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(pos, Qt::Key_Down);
        QTest::keyClick(pos, Qt::Key_Left);
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(pos, Qt::Key_Up);
        EXPECT_DOUBLE_EQ(d->findChild<QDoubleSpinBox *>(QStringLiteral("EDPosO"))->value(), 7);
        EXPECT_DOUBLE_EQ(d->findChild<QDoubleSpinBox *>(QStringLiteral("EDPosU"))->value(), 95);
        // The start cannot pass 10: the handle stays where the field allows.
        for (int i = 0; i < 8; ++i)
            QTest::keyClick(pos, Qt::Key_Right), QTest::keyClick(pos, Qt::Key_Down);
        EXPECT_DOUBLE_EQ(d->findChild<QDoubleSpinBox *>(QStringLiteral("EDPosO"))->value(), 10);
        EXPECT_DOUBLE_EQ(pos->oben(), 90);
        // Typing a start of 7 moves the handle back.
        auto *posO = d->findChild<QDoubleSpinBox *>(QStringLiteral("EDPosO"));
        posO->setFocus();
        posO->selectAll();
        QTest::keyClicks(posO, QStringLiteral("7"));
        EXPECT_DOUBLE_EQ(pos->oben(), 93);
        d->grab().save(screenshotDir() + QStringLiteral("/fosetupax.png"));
        // Applied 500 ms after the last change, while the dialog is still open.
        QTest::qWait(700);
        vorDemSchliessen = !e.achse[1].autom && e.achse[1].high == 80 && e.achse[1].iStart == 7;
        QTest::keyClick(d->findChild<QPushButton *>(QStringLiteral("CloseBtn")), Qt::Key_Space);
    });
    QTest::mousePress(w.chart(1)->axisWidget(QwtPlot::yLeft), Qt::LeftButton, {}, QPoint(10, 50));
    EXPECT_TRUE(vorDemSchliessen);
    EXPECT_DOUBLE_EQ(e.achse[1].iStart, 7);
    EXPECT_DOUBLE_EQ(e.achse[1].iEnde, 95);
    EXPECT_DOUBLE_EQ(e.achse[1].high, 80);
    QwtPlot *c = w.chart(1);
    c->replot();
    QCoreApplication::processEvents();
    // The scale runs from 7 % to 95 % of the length the axis has over the whole area, and its
    // curves are drawn into the same part: the scale's ends and the mapped range ends coincide.
    // The right axis keeps its default place (2 … 98 %), which gives that whole length.
    const double ganz = c->axisScaleDraw(QwtPlot::yRight)->length() / 0.96;
    const QwtScaleDraw *sd = c->axisScaleDraw(QwtPlot::yLeft);
    EXPECT_NEAR(sd->length(), 0.88 * ganz, 1.0);
    const QwtScaleMap m = c->canvasMap(QwtPlot::yLeft);
    EXPECT_NEAR(m.transform(e.achse[1].low) - m.transform(80), 0.88 * ganz, 1.0);
    const QPoint skalaOben = c->axisWidget(QwtPlot::yLeft)->mapTo(c, sd->pos().toPoint());
    const QPoint kurveOben = c->canvas()->mapTo(c, QPoint(0, qRound(m.transform(80))));
    EXPECT_NEAR(skalaOben.y(), kurveOben.y(), 1);
    const QwtScaleMap r = c->canvasMap(QwtPlot::yRight);
    EXPECT_NEAR(std::abs(r.p1() - r.p2()), 0.96 * ganz, 1.0);
    // The left axis starts 5 % of the whole length lower than the right one.
    EXPECT_NEAR(m.transform(80) - qMin(r.p1(), r.p2()), 0.05 * ganz, 1.0);
    EXPECT_EQ(ReadIniString(
                  QStringLiteral("Chartsettings.Achsen.Admin"), QStringLiteral("Axis_01IStart"), QString()),
        QStringLiteral("7,00"));
    w.grab().save(screenshotDir() + QStringLiteral("/werteverlauf_achsposition.png"));
}

} // namespace

#include "abkuehlkurven.h"
#include "farbbox.h"

#include <QAction>
#include <QMenu>

namespace {

// "Grafik-Setup" from the popup: the chart lists take their texts from "Listen" (missing keys are
// added with the designed lists), the colour boxes colour the value charts and the calibration
// chart at once, "Andere..." takes any colour, and cancel brings every colour back.
TEST_F(WerteverlaufTest, ChartSetupListsFromSettingsAndColourBoxesLiveUndoneByCancel)
{
    schreibeIni("[Listen]\r\nChart4_Kurven=\"Gate\",\"   - Vg neu\",\"   - Ig neu\"\r\n");
    TChartEinstellungen e;
    LoadChartSettings(e);
    const QColor flaecheVorher = e.chartSBg, eichVorher = e.chartEBg;
    TWerteverlauf w(true, e);
    w.setKopf(&kopf);
    w.resize(1200, 800);
    auto *tk = new QwtPlot(&w); // the calibration chart as the window's page holds it
    tk->setObjectName(QStringLiteral("ChartTK"));
    TAbkuehlkurven akk(true, e);
    w.show();
    w.ShowChartData(daten(100));
    w.ApplyChartDisplay();
    QMenu popup;
    auto *a = new QAction(QStringLiteral("Grafik-Setup"), &popup);
    a->setObjectName(QStringLiteral("Men_GrafikSetup"));
    GrafikSetupVerbinden(&popup, true, &w, &akk, e);
    a->trigger();
    auto *d = w.findChild<TFoSetupCharts *>(QStringLiteral("FoSetupCharts"));
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->isVisible());
    EXPECT_EQ(d->chartListe(4)->item(0)->text(), QStringLiteral("Gate"));
    EXPECT_EQ(d->chartListe(4)->item(2)->text(), QStringLiteral("- Ig neu"));
    EXPECT_EQ(d->chartListe(1)->item(1)->text(), QStringLiteral("   - Temp Max"));
    EXPECT_TRUE(iniText().contains(QStringLiteral("Chart1_Kurven=\"Temp\",\"   - Temp Max\"")));

    // Keyboard: "R" picks "Rot" in the value charts' plot-area box.
    auto *flaeche = d->findChild<TFarbBox *>(QStringLiteral("EDCol_V"));
    ASSERT_NE(flaeche, nullptr);
    flaeche->setFocus();
    QTest::keyClicks(flaeche, QStringLiteral("R"));
    EXPECT_EQ(e.chartSBg, QColor(Qt::red));
    EXPECT_EQ(w.chart(1)->canvasBackground().color(), QColor(Qt::red));
    // "Andere..." (the last entry) in the calibration chart's box: the colour dialog's answer.
    auto *eich = d->findChild<TFarbBox *>(QStringLiteral("EDCol_E"));
    ASSERT_NE(eich, nullptr);
    eich->andereFarbe = [](const QColor &) { return QColor(12, 34, 56); };
    eich->setFocus();
    QTest::keyClick(eich, Qt::Key_End);
    EXPECT_EQ(e.chartEBg, QColor(12, 34, 56));
    EXPECT_EQ(eich->currentText(), QColor(12, 34, 56).name()); // shown as its own entry
    EXPECT_EQ(tk->canvasBackground().color(), QColor(12, 34, 56));
    // A device's colour box: its curves follow at once.
    const QColor geraetVorher = e.bauteilFarbe[12];
    auto *geraet = d->findChild<TFarbBox *>(QStringLiteral("EdCol_12"));
    ASSERT_NE(geraet, nullptr);
    geraet->setFocus();
    QTest::keyClicks(geraet, QStringLiteral("G"));
    EXPECT_EQ(e.bauteilFarbe[12], QColor(0, 128, 0));
    EXPECT_EQ(w.serie(QStringLiteral("Vf_Anf_12"))->pen().color(), QColor(0, 128, 0));
    for (const char *name : { "EDCOL_EB", "EDCol_P", "EdCol_PB", "EdCOL_A", "EdCol_AB", "EDCol_VB",
             "EdCol_S1", "EDCol_Kuehl", "EdCol_01", "EdCol_28" })
        EXPECT_NE(d->findChild<TFarbBox *>(QLatin1String(name)), nullptr) << name;
    d->grab().save(screenshotDir() + QStringLiteral("/fosetupcharts.png"));

    QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("BitBtn1")), Qt::LeftButton);
    EXPECT_EQ(e.chartSBg, flaecheVorher);
    EXPECT_EQ(e.chartEBg, eichVorher);
    EXPECT_EQ(w.chart(1)->canvasBackground().color(), flaecheVorher);
    EXPECT_EQ(e.bauteilFarbe[12], geraetVorher);
    EXPECT_EQ(w.serie(QStringLiteral("Vf_Anf_12"))->pen().color(), geraetVorher);
}

} // namespace

#include <QImage>
#include <QPainter>
#include <qwt_scale_map.h>

namespace {

// Pixels of the curve's colour in one image row.
int farbigeInZeile(const QImage &bild, int zeile)
{
    int n = 0;
    for (int x = 0; x < bild.width(); ++x)
        n += bild.pixelColor(x, zeile) == QColor(Qt::red) ? 1 : 0;
    return n;
}

// "Ignorenulls": a value of 0 (a missing measurement) is skipped, the line runs on at the value
// around it; without the setting it is drawn down to 0. Sparse and dense series (one stroke per
// pixel column), lines and stairs, and the automatic range, which leaves the skipped 0 out.
TEST_F(WerteverlaufTest, IgnorenullsSkipsNullPointsInDrawingAndScaling)
{
    struct Fall {
        int punkte;
        bool stufen, ignorieren;
        bool nullZeileGemalt;
    };
    const Fall faelle[] = {
        { 9, false, true, false },
        { 9, true, true, false },
        { 9, false, false, true },
        { 9, true, false, true },
        { 4000, false, true, false },
        { 4000, false, false, true },
        { 4000, true, true, false },
    };
    for (const Fall &f : faelle) {
        TChartKurve k(QStringLiteral("Vf_Anf_01"));
        k.setPen(QPen(Qt::red, 0));
        k.setStyle(f.stufen ? QwtPlotCurve::Steps : QwtPlotCurve::Lines);
        k.setNullenIgnorieren(f.ignorieren);
        TChartValues x, y;
        for (int i = 0; i < f.punkte; ++i) {
            x.append(i);
            y.append(i % 2 == 1 ? 0.0 : 10.0); // every other point missing
        }
        FeedSeries(&k, f.punkte, x, y);
        QImage bild(200, 110, QImage::Format_RGB32);
        bild.fill(Qt::white);
        QwtScaleMap xm, ym;
        xm.setScaleInterval(0, f.punkte - 1);
        xm.setPaintInterval(0, 199);
        ym.setScaleInterval(-1, 11); // value 0 at row 100, value 10 at row 8 (rounded)
        ym.setPaintInterval(108, 0);
        QPainter p(&bild);
        k.draw(&p, xm, ym, QRectF(0, 0, 200, 110));
        p.end();
        const int nullZeile = qRound(ym.transform(0)), wertZeile = qRound(ym.transform(10));
        EXPECT_EQ(farbigeInZeile(bild, nullZeile) > 0, f.nullZeileGemalt)
            << f.punkte << " " << f.stufen << " " << f.ignorieren;
        if (f.ignorieren) // one unbroken line at the value
            EXPECT_GT(farbigeInZeile(bild, wertZeile), 190) << f.punkte << " " << f.stufen;
        EXPECT_DOUBLE_EQ(k.boundingRect().top(), f.ignorieren ? 10.0 : 0.0);
    }

    // The setting reaches the value-history series of both programs.
    schreibeIni("[ChartSettings.Admin]\r\nIgnorenulls=0\r\n");
    for (bool admin : { true, false }) {
        TChartEinstellungen e;
        e.admin = admin;
        LoadChartSettings(e);
        EXPECT_EQ(e.ignorenulls, !admin); // the client's section keeps the default
        TWerteverlauf w(admin, e);
        w.SerienErzeugen();
        EXPECT_EQ(w.serie(QStringLiteral("Rth*A%_01"))->nullenIgnorieren(), !admin);
    }
}

} // namespace

namespace {

// Double click on a chart: the editor sets the range of each axis as typed; a value axis keeps it
// in the chart settings (saved), the bottom axis is set on the chart; "automatisch" goes back.
TEST_F(WerteverlaufTest, ChartEditorSetsAxisRangesAsTyped)
{
    TChartEinstellungen e;
    e.admin = false;
    LoadChartSettings(e);
    TWerteverlauf w(false, e);
    w.setKopf(&kopf);
    w.resize(1200, 800);
    w.show();
    QCoreApplication::processEvents();
    QwtPlot *c = w.chart(2);
    bool geprueft = false;
    QTimer::singleShot(200, [&] {
        auto *d = qobject_cast<TChartEditor *>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        auto tippen = [d](const char *name, const QString &text) {
            auto *s = d->findChild<QDoubleSpinBox *>(QLatin1String(name));
            ASSERT_NE(s, nullptr) << name;
            s->setFocus();
            s->selectAll();
            QTest::keyClicks(s, text);
            QTest::keyClick(s, Qt::Key_Return);
        };
        tippen("Min_Links", "900");
        tippen("Max_Links", "1500");
        EXPECT_FALSE(d->findChild<QCheckBox *>(QStringLiteral("Auto_Links"))->isChecked());
        EXPECT_FALSE(e.achse[3].autom);
        EXPECT_DOUBLE_EQ(e.achse[3].low, 900);
        EXPECT_DOUBLE_EQ(e.achse[3].high, 1500);
        EXPECT_DOUBLE_EQ(c->axisScaleDiv(QwtPlot::yLeft).upperBound(), 1500);
        const double unten = c->axisScaleDiv(QwtPlot::xBottom).lowerBound();
        const double oben = c->axisScaleDiv(QwtPlot::xBottom).upperBound();
        // The client's time axis counts days: its range is typed as date and time.
        auto *minUnten = d->findChild<QDateTimeEdit *>(QStringLiteral("Min_Unten"));
        ASSERT_NE(minUnten, nullptr);
        EXPECT_EQ(minUnten->dateTime(), DatumAusZahl(unten));
        const QDateTime mitte
            = DatumAusZahl((unten + oben) / 2).addSecs(-DatumAusZahl((unten + oben) / 2).time().second());
        minUnten->setFocus();
        minUnten->setSelectedSection(QDateTimeEdit::DaySection);
        QTest::keyClicks(minUnten, mitte.toString(QStringLiteral("ddMMyyyyHHmmss"))); // sections advance
        QTest::keyClick(minUnten, Qt::Key_Return);
        EXPECT_EQ(minUnten->dateTime(), mitte);
        EXPECT_NEAR(c->axisScaleDiv(QwtPlot::xBottom).lowerBound(), DatumZahl(mitte), 1.0 / 86400);
        // Right axis back to automatic by its box.
        auto *autoRechts = d->findChild<QCheckBox *>(QStringLiteral("Auto_Rechts"));
        e.achse[4].autom = false;
        autoRechts->setChecked(false);
        QTest::mouseClick(autoRechts, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_TRUE(e.achse[4].autom);
        EXPECT_TRUE(c->axisAutoScale(QwtPlot::yRight));
        d->grab().save(screenshotDir() + QStringLiteral("/charteditor.png"));
        geprueft = true;
        QTest::keyClick(d, Qt::Key_Escape);
    });
    QTest::mouseDClick(c->canvas(), Qt::LeftButton, {}, QPoint(100, 40));
    EXPECT_TRUE(geprueft);
    EXPECT_EQ(w.aktuellerChart(), c);
    EXPECT_EQ(ReadIniString(
                  QStringLiteral("Chartsettings.Achsen.Client"), QStringLiteral("axis_03high"), QString()),
        QStringLiteral("1500,00"));
}

} // namespace

#include "kaliprofilseiten.h"

namespace {

// "Hardcopy Detail" and "Ausdruck" on the calibration and profile pages: the page's chart goes to
// the clipboard with its configured title and to the print preview in the printer's own
// orientation; the screen keeps its look.
TEST_F(WerteverlaufTest, CalibrationAndProfilePagesArePrintedAndCopied)
{
    TChartEinstellungen e;
    LoadChartSettings(e);
    e.titleTK = QStringLiteral("TK #VN");
    QTabWidget seiten;
    auto *kali = new QWidget;
    kali->setObjectName(QStringLiteral("Tab_Kalibrierdaten"));
    auto *profil = new QWidget;
    profil->setObjectName(QStringLiteral("Tab_Profil"));
    seiten.addTab(kali, QStringLiteral("Kalibrierdaten"));
    seiten.addTab(profil, QStringLiteral("T/I-Profil"));
    TKaliProfilSeiten kp(kali, profil, true);
    auto *werte = new TWerteverlauf(true, e);
    TAbkuehlkurven akk(true, e);
    QMenu popup;
    for (const char *n : { "Men_Ausdruck", "Men_HardcopyDetail" }) {
        auto *a = new QAction(QString::fromLatin1(n), &popup);
        a->setObjectName(QString::fromLatin1(n));
        popup.addAction(a);
    }
    ChartAusgabeVerbinden(&popup, true, &seiten, werte, &akk, e, [this] { return kopf.VERSUCHSNR; });
    seiten.resize(1200, 800);
    seiten.show();
    seiten.setCurrentIndex(0);
    QCoreApplication::processEvents();
    QApplication::clipboard()->clear();
    popup.findChild<QAction *>(QStringLiteral("Men_HardcopyDetail"))->trigger();
    const QImage tk = QApplication::clipboard()->image();
    ASSERT_FALSE(tk.isNull());
    EXPECT_TRUE(kp.chartTK()->title().text().isEmpty()); // "nur beim Ausdruck": not on the screen
    tk.save(screenshotDir() + QStringLiteral("/hardcopy_chartTK.png"));
    // The copy carries the printing title "TK W-5".
    EXPECT_NEAR(titelBreiteImBild(tk, e.chartEBg), textBreite(kp.chartTK(), QStringLiteral("TK W-5")), 3);

    // The profile chart is printed with the printer's own orientation (portrait for a new
    // printer; the value charts set landscape) and the stored margins.
    seiten.setCurrentIndex(1);
    e.printLeft = 17;
    bool vorschau = false;
    QTimer::singleShot(300, [&] {
        auto *d = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        vorschau = true;
        EXPECT_EQ(d->printer()->pageLayout().orientation(), QPageLayout::Portrait);
        EXPECT_NEAR(d->printer()->pageLayout().margins(QPageLayout::Millimeter).left(), 17, 0.5);
        d->reject();
    });
    popup.findChild<QAction *>(QStringLiteral("Men_Ausdruck"))->trigger();
    EXPECT_TRUE(vorschau);
    delete werte;
}

} // namespace
