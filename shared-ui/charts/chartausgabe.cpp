/*
 * Sends the chart or page the operator is looking at to the clipboard or through a print preview,
 * and wires the popup menu items to that. A TDruckAnsicht lives for the span of each output. On
 * construction it switches in the printing title and bottom-axis labels; on destruction it puts
 * the screen look back and replots, so ChartBild and the preview both draw the printed look.
 * OutputChart writes margins edited in the preview back to the settings and the ini file.
 * ChartAusgabeVerbinden picks the chart by the object name of the current tab page and has that
 * page redraw its charts after the output.
 */
#include "chartausgabe.h"

#include "abkuehlkurven.h"
#include "chartwerkzeug.h"
#include "korvlib_ini.h"
#include "screencopy.h"
#include "werteverlauf.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QTabWidget>
#include <functional>
#include <qwt_plot.h>
#include <qwt_plot_renderer.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_widget.h>

namespace {

// Title and bottom-axis labels as printed; restores the screen look when it goes.
class TDruckAnsicht
{
public:
    // The screen title is saved before anything changes it. ChartTitel is asked with printing on,
    // so the title is replaced only when the configured text is not blank; otherwise the screen
    // title stays during output.
    TDruckAnsicht(QwtPlot *c, const QString &titelKonfig, const QString &versuchsnr)
        : m_c(c)
        , m_titel(c->title())
    {
        bool zeigen = false;
        const QString t = ChartTitel(titelKonfig, versuchsnr, QDate::currentDate(), true, true, &zeigen);
        if (zeigen)
            c->setTitle(t);
        QwtAbstractScaleDraw *d = c->axisScaleDraw(QwtPlot::xBottom);
        // Labels and ticks may be hidden on screen, so their states are kept for the destructor to
        // restore exactly; both are then switched on for the output.
        m_labels = d->hasComponent(QwtAbstractScaleDraw::Labels);
        m_ticks = d->hasComponent(QwtAbstractScaleDraw::Ticks);
        d->enableComponent(QwtAbstractScaleDraw::Labels, true);
        d->enableComponent(QwtAbstractScaleDraw::Ticks, true);
        m_achsTitel = c->axisTitle(QwtPlot::xBottom);
        // An untitled bottom axis gets a unit for the output: ms for the cooling-curve chart
        // (object name ChartAK), cycles for every other chart. The empty title is put back
        // afterwards.
        if (m_achsTitel.isEmpty())
            c->setAxisTitle(QwtPlot::xBottom,
                c->objectName() == QLatin1String("ChartAK") ? QStringLiteral("[ms]")
                                                            : QStringLiteral("[Zyklus]"));
    }
    // Puts back title, label and tick components and axis title, then replots, because the changed
    // look was set on the widget itself and would otherwise stay on screen.
    ~TDruckAnsicht()
    {
        m_c->setTitle(m_titel);
        m_c->axisScaleDraw(QwtPlot::xBottom)->enableComponent(QwtAbstractScaleDraw::Labels, m_labels);
        m_c->axisScaleDraw(QwtPlot::xBottom)->enableComponent(QwtAbstractScaleDraw::Ticks, m_ticks);
        m_c->setAxisTitle(QwtPlot::xBottom, m_achsTitel);
        m_c->replot();
    }

private:
    QwtPlot *m_c;
    QwtText m_titel, m_achsTitel;
    bool m_labels = true, m_ticks = true;
};

} // namespace

QImage ChartBild(QwtPlot *chart, const QString &titelKonfig, const QString &versuchsnr, const QSize &groesse)
{
    // ansicht is destroyed only when the function ends, after render has painted. The picture
    // therefore shows the printed title and labels, while the chart gets its screen look back.
    TDruckAnsicht ansicht(chart, titelKonfig, versuchsnr);
    QImage bild(groesse, QImage::Format_ARGB32);
    // QImage leaves ARGB32 memory uninitialised, so the fill gives a defined white ground under
    // whatever the renderer leaves unpainted.
    bild.fill(Qt::white);
    QPainter p(&bild);
    QwtPlotRenderer r;
    r.render(chart, &p, QRectF(QPointF(0, 0), QSizeF(groesse)));
    return bild;
}

void OutputChart(QwtPlot *chart, int modus, TChartEinstellungen &e, const QString &titelKonfig,
    const QString &versuchsnr, bool quer)
{
    if (!chart)
        return;
    // The clipboard picture is at least 800x400 pixels; expandedTo takes the larger width and
    // height separately, so a 600x500 chart gives 800x500.
    if (modus == 1) {
        QApplication::clipboard()->setImage(
            ChartBild(chart, titelKonfig, versuchsnr, chart->size().expandedTo(QSize(800, 400))));
        return;
    }
    // Any modus other than 1 goes to the print preview.
    QPrinter drucker(QPrinter::HighResolution);
    if (quer)
        drucker.setPageOrientation(QPageLayout::Landscape);
    drucker.setPageMargins(
        QMarginsF(e.printLeft, e.printTop, e.printRight, e.printBottom), QPageLayout::Millimeter);
    {
        // The inner block ends the print look before the margins are read back, so the chart is
        // restored as soon as the preview closes.
        TDruckAnsicht ansicht(chart, titelKonfig, versuchsnr);
        QPrintPreviewDialog vorschau(&drucker, chart->window());
        vorschau.setObjectName(QStringLiteral("Druckvorschau"));
        // The preview emits paintRequested whenever its page set-up changes; each time the chart
        // is rendered to the printer it passes, with the print look still in place.
        QObject::connect(&vorschau, &QPrintPreviewDialog::paintRequested, chart, [chart](QPrinter *pr) {
            QwtPlotRenderer r;
            r.renderTo(chart, *pr);
        });
        vorschau.exec();
    }
    // Margins changed in the preview are kept for the next print.
    const QMarginsF m = drucker.pageLayout().margins(QPageLayout::Millimeter);
    const QString g = ChartSektionAllgemein(e.admin);
    // Each margin is rounded to whole millimetres and written only when it differs from the stored
    // value: 10.4 against 10 writes nothing, while 12.6 becomes 13 and is written.
    auto merken = [&](int &wert, double neu, const char *key) {
        const int n = qRound(neu);
        if (n != wert) {
            wert = n;
            WriteIniInteger(g, QLatin1String(key), n);
        }
    };
    merken(e.printLeft, m.left(), "Printmargin.left");
    merken(e.printTop, m.top(), "Printmargin.top");
    merken(e.printRight, m.right(), "Printmargin.right");
    merken(e.printBottom, m.bottom(), "Printmargin.bottom");
    CloseIni();
}

bool ScreenAreaToClipboard(const QRect &r)
{
    const QPixmap bild = CopyScreenArea(r);
    // A null pixmap means nothing was grabbed; the clipboard then keeps its old content.
    if (bild.isNull())
        return false;
    QApplication::clipboard()->setPixmap(bild);
    return true;
}

void ChartAusgabeVerbinden(QMenu *popup, bool admin, QTabWidget *seiten, TWerteverlauf *werte,
    TAbkuehlkurven *akk, TChartEinstellungen &e, std::function<QString()> versuchsnr)
{
    // The pointers and the test-number function are captured by value, but e by reference, so the
    // settings object must outlive the menu connections.
    auto ausgabe = [=, &e](int modus) {
        QWidget *seite = seiten->currentWidget();
        if (!seite)
            return;
        const QString name = seite->objectName();
        if (name == QLatin1String("Tab_Werteverlauf")) {
            QwtPlot *c = werte->aktuellerChart();
            if (!c)
                return; // no chart touched yet
            // The digits after the fifth character pick the title, clamped to 1 … 6: a name such
            // as "Chart3" takes titleChart[3], and a name with no number there reads 0 and falls
            // back to chart 1.
            int k = c->objectName().mid(5).toInt();
            OutputChart(c, modus, e, e.titleChart[size_t(qBound(1, k, 6))], versuchsnr());
            werte->ApplyChartDisplay();
        } else if (name == QLatin1String("Tab_Abkuehlkurven")) {
            OutputChart(akk->chart(), modus, e, e.titleAK, versuchsnr());
            akk->ShowCoolingCurves();
        } else if (name == QLatin1String("Tab_Kalibrierdaten") || name == QLatin1String("Tab_Profil")) {
            // The calibration and the profile chart, placed there by the program's wiring.
            const bool kali = name == QLatin1String("Tab_Kalibrierdaten");
            auto *c = seite->findChild<QwtPlot *>(
                kali ? QStringLiteral("ChartTK") : QStringLiteral("ChartTI"));
            if (!c)
                return;
            // false keeps the printer's own orientation for these two charts.
            OutputChart(c, modus, e, kali ? e.titleTK : e.titleTI, versuchsnr(), false);
            KaliProfilChartsDarstellen(seiten->window(), e, versuchsnr());
        } else if (name == QLatin1String("Tab_VParameter") || name == QLatin1String("Tab_Tabelle")
            || name == QLatin1String("Tab_Pruefstandwerte")) {
            // Admin: "Ausdruck" prints nothing of these pages; the client copies them.
            if (modus == 1 || !admin)
                ScreenAreaToClipboard(QRect(seite->mapToGlobal(QPoint(0, 0)), seite->size()));
        }
    };
    // Admin and client windows name their actions differently; a missing action leaves that menu
    // item unconnected.
    auto aktion = [popup](const char *adminName, const char *clientName, bool admin) {
        return popup->findChild<QAction *>(QString::fromLatin1(admin ? adminName : clientName));
    };
    // "Ausdruck" passes modus 2, the print preview; "Hardcopy Detail" passes 1, the clipboard
    // picture.
    if (QAction *a = aktion("Men_Ausdruck", "Menu_Ausdruck", admin))
        QObject::connect(a, &QAction::triggered, seiten, [ausgabe] { ausgabe(2); });
    if (QAction *a = aktion("Men_HardcopyDetail", "Menu_Hardcopy_detail", admin))
        QObject::connect(a, &QAction::triggered, seiten, [ausgabe] { ausgabe(1); });
    if (QAction *a = aktion("Men_Screensnapshot", "Menu_Hardcopy_Screen", admin))
        QObject::connect(a, &QAction::triggered, seiten, [] {
            // The screen snapshot ignores the page shown. It copies the primary screen's available
            // geometry, which leaves out areas reserved by taskbars and docks.
            if (QScreen *s = QGuiApplication::primaryScreen())
                ScreenAreaToClipboard(s->availableGeometry());
        });
}
