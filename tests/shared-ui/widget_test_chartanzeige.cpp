// What the operator sees of the charts, looked at on the drawn charts themselves: the axis dialog
// opening with the range as drawn, axis colours on labels and lines, the bottom axes of the value
// history and of the cooling curves, panning and the smallest zoom, the default colours of a fresh
// installation, the live drawing of new points without a full redraw, the calibration curves and
// the captions of the live display.
#include "abkuehlkurven.h"
#include "chartreihe.h"
#include "chartwerkzeug.h"
#include "fosetupax.h"
#include "groupanzeige.h"
#include "kaliprofilseiten.h"
#include "korvlib_str.h"
#include "rahmen.h"
#include "testwarten.h"
#include "werteverlauf.h"
#include "widget_fixtures.h"

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>
#include <qwt_scale_div.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_widget.h>
#include <qwt_symbol.h>

namespace {

class ChartAnzeigeTest : public PanelTest
{
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        VersuchskopfLeeren(kopf);
        kopf.AUFTRAGKEY = 7;
        kopf.VERSUCHSNR = QStringLiteral("A-7");
        kopf.BAUTEILART = 3;
    }
    // Every configured device with n points, cycles 1..n; temperatures 120 … 150 °C.
    static TChartDaten daten(int n)
    {
        TChartDaten cd;
        for (int nr : AktiveBauteile()) {
            TKanaldaten &k = cd.Kanal[size_t(nr)];
            k.Anzahl = n;
            for (TChartValues &v : k.W)
                v.resize(n);
            for (int i = 0; i < n; ++i) {
                k[KD::Zyklus][i] = i + 1;
                k[KD::TempMaxA][i] = 120 + 30.0 * i / qMax(1, n - 1);
                k[KD::TempMinA][i] = 125;
                k[KD::VfAnf][i] = 1100 + nr;
                k[KD::Vg][i] = 15000;
                k[KD::RthA][i] = 0.2;
            }
        }
        cd.ErsterZyklus = 1;
        cd.LetzterZyklus = n;
        cd.AnzahlZyklen = n;
        return cd;
    }
    // Pixels of about this colour in a picture.
    static int pixelDerFarbe(const QImage &bild, const QColor &farbe)
    {
        int n = 0;
        for (int y = 0; y < bild.height(); ++y)
            for (int x = 0; x < bild.width(); ++x) {
                const QColor c = bild.pixelColor(x, y);
                n += std::abs(c.red() - farbe.red()) + std::abs(c.green() - farbe.green())
                        + std::abs(c.blue() - farbe.blue())
                    < 60;
            }
        return n;
    }
    TVersuchskopfDaten kopf;
};

// An automatic axis opens the dialog with the range it is drawn with; typing a new maximum keeps
// the drawn minimum, so the curves stay in the chart.
TEST_F(ChartAnzeigeTest, AxisDialogOpensWithTheAxisAsDrawn)
{
    TChartEinstellungen e;
    LoadChartSettings(e);
    TWerteverlauf w(true, e);
    w.setKopf(&kopf);
    w.resize(1200, 800);
    w.show();
    w.ShowChartData(daten(200));
    w.ApplyChartDisplay();
    ASSERT_TRUE(e.achse[1].autom);
    const QwtInterval gezeichnet = w.chart(1)->axisScaleDiv(QwtPlot::yLeft).interval();
    ASSERT_GT(gezeichnet.minValue(), 50); // the temperatures, not the stored 0 … 100
    double null = -1, hoch = -1;
    bool auto_ = false;
    QTimer::singleShot(200, [&] {
        auto *d = qobject_cast<TFoSetupAx *>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        null = d->findChild<QDoubleSpinBox *>(QStringLiteral("EdNull"))->value();
        hoch = d->findChild<QDoubleSpinBox *>(QStringLiteral("EdHigh"))->value();
        auto_ = d->findChild<QCheckBox *>(QStringLiteral("Checkauto"))->isChecked();
        auto *high = d->findChild<QDoubleSpinBox *>(QStringLiteral("EdHigh"));
        high->setFocus();
        high->selectAll();
        QTest::keyClicks(high, QStringLiteral("170"));
        QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("CloseBtn")), Qt::LeftButton);
    });
    QTest::mousePress(w.chart(1)->axisWidget(QwtPlot::yLeft), Qt::LeftButton, {}, QPoint(10, 50));
    EXPECT_NEAR(null, gezeichnet.minValue(), 0.01);
    EXPECT_NEAR(hoch, gezeichnet.maxValue(), 0.01);
    EXPECT_TRUE(auto_);
    const QwtInterval neu = w.chart(1)->axisScaleDiv(QwtPlot::yLeft).interval();
    EXPECT_NEAR(neu.minValue(), gezeichnet.minValue(), 0.01);
    EXPECT_DOUBLE_EQ(neu.maxValue(), 170);
    const QRectF kurve = w.serie(QStringLiteral("Temp_Max_01_A"))->boundingRect();
    EXPECT_GE(kurve.top(), neu.minValue());
    EXPECT_LE(kurve.bottom(), neu.maxValue());
}

// The colour of an axis colours its labels, line and ticks, not only the title; the bottom axis
// takes its format and colour from the template.
TEST_F(ChartAnzeigeTest, AxisColourAndFormatReachTheDrawnAxes)
{
    TChartEinstellungen e;
    LoadChartSettings(e);
    const QColor rot(220, 0, 0), blau(0, 0, 220);
    e.achse[1].farbe = rot;
    e.unten.farbe = blau;
    e.unten.form = QStringLiteral("0.0");
    TWerteverlauf w(true, e);
    w.setKopf(&kopf);
    w.resize(1200, 800);
    w.show();
    w.ShowChartData(daten(200));
    w.ApplyChartDisplay();
    QCoreApplication::processEvents();
    QwtScaleWidget *links = w.chart(1)->axisWidget(QwtPlot::yLeft);
    EXPECT_EQ(links->palette().color(QPalette::Text), rot);
    EXPECT_EQ(links->palette().color(QPalette::WindowText), rot);
    // Drawn: labels and ticks in red, far more pixels than the title alone has.
    const QImage achse = links->grab().toImage();
    const int titelPixel = pixelDerFarbe(w.chart(1)->axisWidget(QwtPlot::yRight)->grab().toImage(), rot);
    EXPECT_EQ(titelPixel, 0);
    EXPECT_GT(pixelDerFarbe(achse, rot), 150);
    // The lowest chart carries the bottom labels, in blue and with one decimal.
    QwtScaleWidget *unten = w.chart(6)->axisWidget(QwtPlot::xBottom);
    EXPECT_EQ(w.chart(6)->axisScaleDraw(QwtPlot::xBottom)->label(100).text(), QStringLiteral("100.0"));
    EXPECT_GT(pixelDerFarbe(unten->grab().toImage(), blau), 100);
    // The client's time axis takes a date-time pattern.
    TChartEinstellungen ec;
    ec.admin = false;
    LoadChartSettings(ec);
    ec.unten.form = QStringLiteral("HH:mm");
    TWerteverlauf c(false, ec);
    c.ApplyChartDisplay();
    EXPECT_EQ(c.chart(1)->axisScaleDraw(QwtPlot::xBottom)->label(DatumZahl(QDateTime(QDate(2026, 3, 1), QTime(14, 35))))
                  .text(),
        QStringLiteral("14:35"));
}

// The cooling chart applies its time-axis settings (range, title, format, colour) and a click on the
// time axis opens the axis dialog.
TEST_F(ChartAnzeigeTest, CoolingTimeAxisTakesItsSettingsAndOpensTheAxisDialog)
{
    BauteileSetzen(3, 0, 0);
    schreibeIni("[Chartsettings.AKK.Admin]\r\nBottomAxis_low=0,1\r\nBottomAxis_high=50\r\nBottomAxis_auto=nein\r\n"
                "Bottomaxis_Title=Zeit\r\nBottomaxis_Color=clGreen\r\nLeftAxis_Color=clRed\r\n");
    TChartEinstellungen e;
    LoadChartSettings(e);
    TAbkuehlkurven s(true, e);
    QVector<double> zeiten;
    for (int i = 0; i < 40; ++i)
        zeiten << 1e-5 * std::pow(10.0, i / 8.0);
    s.setZeitbasis(zeiten);
    s.resize(1000, 600);
    s.show();
    s.ShowCoolingCurves();
    const QwtInterval t = s.chart()->axisScaleDiv(QwtPlot::xBottom).interval();
    EXPECT_DOUBLE_EQ(t.minValue(), 0.1);
    EXPECT_DOUBLE_EQ(t.maxValue(), 99.9); // up to the first label above 50 ms ("100 ms") − 0.1
    EXPECT_EQ(s.chart()->axisTitle(QwtPlot::xBottom).text(), QStringLiteral("[Zeit]"));
    EXPECT_EQ(s.chart()->axisWidget(QwtPlot::xBottom)->palette().color(QPalette::Text), QColor(0, 128, 0));
    EXPECT_EQ(s.chart()->axisWidget(QwtPlot::yLeft)->palette().color(QPalette::Text), QColor(255, 0, 0));
    QCoreApplication::processEvents();
    EXPECT_GT(pixelDerFarbe(s.chart()->axisWidget(QwtPlot::xBottom)->grab().toImage(), QColor(0, 128, 0)), 100);

    // The dialog opens with the range as drawn; "automatisch" returns to the labelled range.
    double null = -1;
    QTimer::singleShot(200, [&] {
        auto *d = qobject_cast<TFoSetupAx *>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        null = d->findChild<QDoubleSpinBox *>(QStringLiteral("EdNull"))->value();
        QTest::mouseClick(d->findChild<QCheckBox *>(QStringLiteral("Checkauto")), Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("CloseBtn")), Qt::LeftButton);
    });
    QTest::mousePress(s.chart()->axisWidget(QwtPlot::xBottom), Qt::LeftButton, {}, QPoint(300, 10));
    EXPECT_NEAR(null, 0.1, 0.01);
    EXPECT_TRUE(e.akkUnten.autom);
    EXPECT_DOUBLE_EQ(s.chart()->axisScaleDiv(QwtPlot::xBottom).interval().minValue(), 0.005);
    EXPECT_EQ(ReadIniString(QStringLiteral("Chartsettings.AKK.Admin"), QStringLiteral("BottomAxis_auto"), QString()),
        BoolText(true));
}

// Zoom needs a drag of 8 pixels each way; a plain drag pans the admin's value axes up and down
// (the cycle axis stays), and on the cooling chart it counts as zoomed.
TEST_F(ChartAnzeigeTest, VerticalPanningAndTheSmallestZoom)
{
    TChartEinstellungen e;
    LoadChartSettings(e);
    TWerteverlauf w(true, e);
    w.setKopf(&kopf);
    w.resize(1200, 800);
    w.show();
    w.ShowChartData(daten(200));
    w.ApplyChartDisplay();
    QCoreApplication::processEvents();
    QWidget *canvas = w.chart(1)->canvas();
    auto *zoomer = canvas->findChild<QwtPlotZoomer *>();
    ASSERT_NE(zoomer, nullptr);
    auto ziehen = [&](QWidget *c, QPoint von, QPoint nach, Qt::KeyboardModifiers m) {
        QTest::mousePress(c, Qt::LeftButton, m, von);
        for (int i = 1; i <= 5; ++i) {
            const QPoint p = von + (nach - von) * i / 5;
            QMouseEvent zug(QEvent::MouseMove, p, c->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, m);
            QCoreApplication::sendEvent(c, &zug);
        }
        QMouseEvent los(QEvent::MouseButtonRelease, nach, c->mapToGlobal(nach), Qt::LeftButton, Qt::NoButton, m);
        QCoreApplication::sendEvent(c, &los);
        QCoreApplication::processEvents();
    };
    ziehen(canvas, QPoint(100, 30), QPoint(105, 35), Qt::ShiftModifier);
    EXPECT_EQ(zoomer->zoomRectIndex(), 0u); // 5 pixels: no zoom
    const QwtInterval y0 = w.chart(1)->axisScaleDiv(QwtPlot::yLeft).interval();
    const QwtInterval x0 = w.chart(1)->axisScaleDiv(QwtPlot::xBottom).interval();
    ziehen(canvas, QPoint(300, 30), QPoint(340, 70), Qt::NoModifier);
    const QwtInterval y1 = w.chart(1)->axisScaleDiv(QwtPlot::yLeft).interval();
    EXPECT_GT(y1.maxValue(), y0.maxValue() + 0.01); // dragged down: the values move up
    EXPECT_NEAR(y1.width(), y0.width(), 1e-6);
    EXPECT_DOUBLE_EQ(w.chart(1)->axisScaleDiv(QwtPlot::xBottom).interval().minValue(), x0.minValue());
    ziehen(canvas, QPoint(100, 20), QPoint(200, 60), Qt::ShiftModifier);
    EXPECT_EQ(zoomer->zoomRectIndex(), 1u);

    TAbkuehlkurven akk(true, e);
    akk.resize(900, 500);
    akk.show();
    akk.ShowCoolingCurves();
    QCoreApplication::processEvents();
    ASSERT_FALSE(akk.gezoomt());
    ziehen(akk.chart()->canvas(), QPoint(200, 100), QPoint(200, 160), Qt::NoModifier);
    EXPECT_TRUE(akk.gezoomt());
}

// A fresh installation gets distinct colours for its devices, strings and the cooling system;
// colours already stored stay.
TEST_F(ChartAnzeigeTest, FreshInstallationGetsDistinctCurveColours)
{
    schreibeIni("[ChartSettings.Farben]\r\nFarbe_Pruefling_05=clRed\r\n");
    TChartEinstellungen e;
    LoadChartSettings(e);
    QSet<QRgb> farben;
    for (int nr : AktiveBauteile()) {
        const QColor c = ReadIniColor(QStringLiteral("ChartSettings.Farben"),
            QStringLiteral("Farbe_Pruefling_") + BauteilText(nr), QColor(1, 2, 3));
        EXPECT_NE(c, QColor(1, 2, 3)) << nr; // written
        EXPECT_EQ(c, e.bauteilFarbe[size_t(nr)]);
        farben.insert(c.rgb());
    }
    EXPECT_EQ(farben.size(), AktiveBauteile().size());
    EXPECT_EQ(e.bauteilFarbe[5], QColor(Qt::red));
    for (int s = 1; s <= 3; ++s)
        farben.insert(e.strangFarbe[size_t(s)].rgb());
    farben.insert(e.kuehlFarbe.rgb());
    EXPECT_EQ(farben.size(), AktiveBauteile().size() + 4);
    // The value history draws them.
    TWerteverlauf w(true, e);
    w.setKopf(&kopf);
    w.ShowChartData(daten(10));
    w.ApplyChartDisplay();
    EXPECT_EQ(w.serie(QStringLiteral("Vf_Anf_12"))->pen().color(), e.bauteilFarbe[12]);
    EXPECT_NE(w.serie(QStringLiteral("Vf_Anf_12"))->pen().color(), w.serie(QStringLiteral("Vf_Anf_11"))->pen().color());
}

// Live points are added to the drawing without a full redraw; the chart is drawn whole only when
// an automatic axis has to grow.
TEST_F(ChartAnzeigeTest, LivePointsAreDrawnWithoutAFullRedraw)
{
    BauteileSetzen(2, 0, 0);
    TChartEinstellungen e;
    e.admin = false;
    LoadChartSettings(e);
    e.bauteilFarbe[1] = QColor(255, 0, 0);
    TWerteverlauf w(false, e);
    w.setKopf(&kopf);
    w.setStunden(1);
    w.resize(1200, 800);
    w.show();
    w.ClearValueHistory(true);
    w.ApplyChartDisplay();
    const QDateTime t0 = QDateTime::currentDateTime();
    auto punkt = [&](int i, double wert) {
        const QDateTime t = t0.addSecs(i);
        w.punkteAnhaengen(t, { { QStringLiteral("Temp_Max_"), QStringLiteral("A"), 1, wert } });
        w.AdvanceTimeWindow(t);
    };
    for (int i = 0; i < 20; ++i)
        punkt(i, 100 + (i % 2) * 10);
    ASSERT_TRUE(waitFor([&] { return w.neuzeichnungen() > 0; }, 3000));
    QCoreApplication::processEvents();
    const int voll = w.vollbilder();
    const int zeichnungen = w.neuzeichnungen();
    QwtPlot *c1 = w.chart(1);
    const QwtInterval y = c1->axisScaleDiv(QwtPlot::yLeft).interval();
    // More points within the range: drawn onto the chart, no full redraw.
    for (int i = 20; i < 200; ++i) {
        punkt(i, 100 + (i % 2) * 10);
        if (i % 20 == 0)
            waitFor([&] { return false; }, 50);
    }
    TChartKurve *k = w.serie(QStringLiteral("Temp_Max_01_A"));
    EXPECT_TRUE(waitFor([&] { return k->gezeichnetBis() == int(k->dataSize()) - 1; }, 3000));
    QCoreApplication::processEvents();
    EXPECT_GT(w.neuzeichnungen(), zeichnungen + 2);
    EXPECT_EQ(w.vollbilder(), voll);
    // What is shown holds the newest point in the curve's colour.
    const QImage bild = c1->canvas()->grab().toImage();
    const QPointF neu(c1->canvasMap(QwtPlot::xBottom).transform(k->sample(k->dataSize() - 1).x()),
        c1->canvasMap(QwtPlot::yLeft).transform(k->sample(k->dataSize() - 1).y()));
    int rot = 0;
    for (int dx = -3; dx <= 3; ++dx)
        for (int dy = -3; dy <= 3; ++dy) {
            const QPoint p = neu.toPoint() + QPoint(dx, dy);
            if (bild.rect().contains(p) && bild.pixelColor(p) == QColor(255, 0, 0))
                ++rot;
        }
    EXPECT_GT(rot, 0);
    // A value beyond the automatic range: the axis grows with a full redraw.
    punkt(200, y.maxValue() + 50);
    ASSERT_TRUE(waitFor([&] { return w.vollbilder() > voll; }, 3000));
    EXPECT_GE(c1->axisScaleDiv(QwtPlot::yLeft).interval().maxValue(), y.maxValue() + 50);
}

// The calibration curves: titles with the unit, the device colours, markers of 2 x 2 pixels.
TEST_F(ChartAnzeigeTest, CalibrationCurvesTakeTitlesColoursAndMarkers)
{
    BauteileSetzen(2, 0, 0);
    QWidget kali, profil;
    TKaliProfilSeiten s(&kali, &profil, true);
    kopf.KALI_TVM[1].Anzahl = 3;
    for (int i = 1; i <= 3; ++i) {
        kopf.KALI_TVM[1].Spannung[size_t(i)] = 500 - 20 * i;
        kopf.KALI_TVM[1].Temperatur[size_t(i)] = 20 + 30 * i;
    }
    TKalibrierdaten d;
    s.setDaten(&kopf, &d);
    QColor farbe(10, 120, 200);
    s.geraetFarbe = [&farbe](int) { return farbe; };
    s.kalibrierungZeigen();
    QwtPlotCurve *c = nullptr;
    for (QwtPlotItem *it : s.chartTK()->itemList(QwtPlotItem::Rtti_PlotCurve))
        if (it->title().text() == QStringLiteral("tVm  mV/°C_01"))
            c = static_cast<QwtPlotCurve *>(it);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->dataSize(), 3u);
    EXPECT_EQ(c->pen().color(), farbe);
    ASSERT_NE(c->symbol(), nullptr);
    EXPECT_EQ(c->symbol()->size(), QSize(2, 2));
    EXPECT_EQ(c->style(), QwtPlotCurve::Lines);
    farbe = QColor(200, 30, 30);
    s.kalibrierungZeigen();
    EXPECT_EQ(c->pen().color(), farbe);
    EXPECT_EQ(s.chartProfil()->objectName(), QStringLiteral("ChartTI"));
    // A double click on the profile chart opens the chart editor.
    profil.resize(800, 500);
    profil.show();
    bool editor = false;
    QTimer::singleShot(200, [&] {
        editor = qobject_cast<TChartEditor *>(QApplication::activeModalWidget()) != nullptr;
        if (QWidget *m = QApplication::activeModalWidget())
            QTest::keyClick(m, Qt::Key_Escape);
    });
    QTest::mouseDClick(s.chartProfil()->canvas(), Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_TRUE(editor);
}

// Captions and values of the live display are sized by the font: every caption whole and a full
// value ("1129,0", "15000") fits, at the designed font and at a larger one.
TEST_F(ChartAnzeigeTest, LiveDisplayCaptionsAndValuesFitTheFont)
{
    for (int punkte : { 0, 12 }) {
        GroupanzeigeSpecZuruecksetzen();
        // The usual displays of a bench.
        QByteArray ini;
        for (const char *f : { "tmaxa", "tmina", "tmaxb", "tminb", "rtha", "rthb", "vfanfang", "vfende", "VG",
                 "Durchfluss", "tvmanfang", "tvmende", "dtVm", "tmaxkk" })
            ini += QByteArray("[Pruefstandanzeige.") + f + "]\r\naktiv=ja\r\n"
                + (punkte ? "fontsize=" + QByteArray::number(punkte) + "\r\n" : QByteArray());
        schreibeIni(ini);
        TPruefstandwerte seite;
        seite.anpassen({ { 8, 8, 8 } });
        seite.resize(1920, 1100);
        seite.show();
        TGroupanzeige_Std *g = seite.anzeige(1);
        std::array<double, 33> w {};
        w[17] = 1129.0; // Vf Anfang
        w[2] = 15000; // VG
        g->setvalues(false, 1, 3, w);
        QVector<TNumAnzeige *> gezeigt;
        for (const QString &f : TGroupanzeige_Std::feldnamen()) {
            TNumAnzeige *a = g->anzeige(f);
            if (!a->isVisibleTo(g))
                continue;
            gezeigt << a;
            const QFontMetrics fm(a->captionLabel()->font());
            EXPECT_GE(a->captionLabel()->width(), fm.horizontalAdvance(a->caption())) << qPrintable(f) << punkte;
            // A full value in the field's format: "1129,0" with decimals, "15000" without.
            const QString voll = a->nachkomma() > 0
                ? QStringLiteral("1129,") + QString(a->nachkomma(), QLatin1Char('0'))
                : QStringLiteral("15000");
            EXPECT_GE(a->wertLabel()->width(), fm.horizontalAdvance(voll)) << qPrintable(f);
        }
        EXPECT_EQ(gezeigt.size(), 14);
        // Neighbours in a row do not cover each other, and the display holds them all.
        for (TNumAnzeige *a : gezeigt)
            for (TNumAnzeige *b : gezeigt)
                if (a != b)
                    EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                        << qPrintable(a->objectName()) << " " << qPrintable(b->objectName()) << " " << punkte;
        for (TNumAnzeige *a : gezeigt)
            EXPECT_LE(a->geometry().right(), g->width()) << qPrintable(a->objectName());
        EXPECT_EQ(g->anzeige(QStringLiteral("vfanfang"))->wertText(), QStringLiteral("1129,0"));
        if (punkte == 0)
            seite.grab().save(screenshotDir() + QStringLiteral("/pruefstandwerte-1920.png"));
    }
    GroupanzeigeSpecZuruecksetzen();
}

// The popup items carry their hints.
TEST_F(ChartAnzeigeTest, PopupItemsCarryTheirHints)
{
    for (bool admin : { true, false }) {
        QWidget w;
        QMenu *m = HauptPopupAufbauen(&w, admin);
        auto hinweis = [m](const char *n) {
            QAction *a = m->findChild<QAction *>(QLatin1String(n));
            return a ? a->statusTip() : QStringLiteral("?");
        };
        EXPECT_EQ(hinweis(admin ? "Men_Ausdruck" : "Menu_Ausdruck"), QStringLiteral("Einen Ausdruck auf Drucker"));
        EXPECT_EQ(hinweis(admin ? "Men_HardcopyDetail" : "Menu_Hardcopy_detail"),
            QStringLiteral("Hardcopy der Garfik in Zwischenpuffer ablegen"));
        if (!admin)
            EXPECT_EQ(hinweis("Menu_AlleKurvenan"), QStringLiteral("Alle Prüflingskurven anzeigen"));
    }
}

} // namespace
