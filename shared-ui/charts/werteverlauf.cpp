/*
 * Draws the value history as up to six stacked charts that share one horizontal axis. The admin
 * version plots a stored test over cycles; the client version plots live bench values over a
 * sliding time window. SerienErzeugen builds the curves once from the catalogue tables and the
 * limit-line table. ApplyChartDisplay maps the shared settings m_e onto pens, flags, titles and
 * axes, and ArrangeValueCharts lays out the visible charts. On the admin side, VersuchGeladen
 * resets the page and SeiteGezeigt loads it: either all rows with a compaction factor, or a
 * summary-pyramid overview whose zoomed ranges a background thread fetches. On the client side,
 * punkteAnhaengen adds points, a 40 ms timer batches the redraws, and new segments are painted
 * into the canvas backing store.
 */
#include "werteverlauf.h"

#include "achsenplot.h"
#include "chartreihe.h"
#include "chartwerkzeug.h"
#include "fbdatabase.h"
#include "fosetupax.h"
#include "korvlib_ini.h"
#include "korvlib_logging.h"
#include "messdatenpyramide.h"
#include "operatorprompt.h"
#include "processenv.h"
#include "tdmvelka.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QThread>
#include <QTimer>
#include <cmath>
#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_intervalcurve.h>
#include <qwt_plot_layout.h>
#include <qwt_plot_zoomer.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_widget.h>

namespace {

// One hour in day units. Client X values are date-times counted in days, so one hour is 1/24.
constexpr double Stunde = 1.0 / 24.0;

// Series catalogue of one device: title prefix and suffix, chart, axis (0 left, 1 right), array,
// quantity flag in the admin and in the client (0: not in that program), condition.
enum Bedingung { Immer, TempCD, NurAdmin, Diode, DiodeAdmin };
struct KatalogZeile {
    const char *titel;
    const char *suffix;
    // chart is 1..6 and indexes m_charts. jAdmin/jClient index the chart's mengeFlag entries. A 0
    // keeps the series inactive for good, since ApplyChartDisplay requires a flag above 0.
    int chart, achse, index, jAdmin, jClient;
    Bedingung bed;
};
// Each row is expanded once per active device. The title is titel + BauteilText(nr) + suffix, and
// that string is also the key that punkteAnhaengen uses to find the curve.
const KatalogZeile Katalog[] = {
    { "Temp_Max_", "_A", 1, 0, KD::TempMaxA, 1, 1, Immer },
    { "Temp_Min_", "_A", 1, 0, KD::TempMinA, 2, 2, Immer },
    { "Temp_Max_", "_B", 1, 0, KD::TempMaxB, 1, 1, Immer },
    { "Temp_Min_", "_B", 1, 0, KD::TempMinB, 2, 2, Immer },
    { "Temp_Max_", "_C", 1, 0, KD::TempMaxC, 1, 1, TempCD },
    { "Temp_Min_", "_C", 1, 0, KD::TempMinC, 2, 2, TempCD },
    { "Temp_Max_", "_D", 1, 0, KD::TempMaxD, 1, 1, TempCD },
    { "Temp_Min_", "_D", 1, 0, KD::TempMinD, 2, 2, TempCD },
    { "Temp_Max_", "_KK", 1, 0, KD::TempMaxKK, 1, 1, Immer },
    { "Temp_Min_", "_KK", 1, 0, KD::TempMinKK, 2, 2, Immer },
    { "Pv_", "", 1, 1, KD::Pv, 5, 5, Immer },
    { "Vf_Anf_", "", 2, 0, KD::VfAnf, 1, 1, Immer },
    { "Vf_End_", "", 2, 0, KD::VfEnd, 3, 3, Immer },
    { "VFfAnf%_", "", 2, 1, KD::VfAnfProz, 2, 2, Immer },
    { "Vf_End%_", "", 2, 1, KD::VfEndProz, 4, 4, Immer },
    { "Vm_Anf_", "", 3, 1, KD::VmAnf, 1, 1, Immer },
    { "Vm_End_", "", 3, 1, KD::VmEnd, 2, 2, Immer },
    { "tVm0_", "", 3, 0, KD::Tvm0, 6, 0, NurAdmin },
    { "tVm_Anf_", "", 3, 0, KD::TvmAnf, 3, 3, Immer },
    { "tVm_End_", "", 3, 0, KD::TvmEnd, 4, 4, Immer },
    { "Delta_tVm_", "", 3, 0, KD::DeltaTvm, 5, 5, Immer },
    { "VD_Anf_", "", 3, 1, KD::VdAnf, 7, 6, Diode },
    { "VD_End_", "", 3, 1, KD::VdEnd, 8, 7, Diode },
    { "tD0_", "", 3, 0, KD::Tvd0, 12, 0, DiodeAdmin },
    { "tVD_Anf_", "", 3, 0, KD::TvdAnf, 9, 8, Diode },
    { "tVD_End_", "", 3, 0, KD::TvdEnd, 10, 9, Diode },
    { "Delta_tVD_", "", 3, 0, KD::DeltaTvd, 11, 10, Diode },
    { "Vg_", "", 4, 0, KD::Vg, 1, 1, Immer },
    { "Ig_", "", 4, 1, KD::Ig, 2, 2, Immer },
    { "Rth*A_", "", 5, 0, KD::RthA, 1, 1, Immer },
    { "Rth*B_", "", 5, 0, KD::RthB, 1, 1, Immer },
    { "Rth*A%_", "", 5, 1, KD::RthAProz, 2, 2, Immer },
    { "Rth*B%_", "", 5, 1, KD::RthBProz, 2, 2, Immer },
    { "Rth*C_", "", 5, 0, KD::RthC, 1, 1, TempCD },
    { "Rth*C%_", "", 5, 1, KD::RthCProz, 2, 2, TempCD },
    { "Rth*D_", "", 5, 0, KD::RthD, 1, 1, TempCD },
    { "Rth*D%_", "", 5, 1, KD::RthDProz, 2, 2, TempCD },
};

// Limit lines: admin name, client name, title (admin; the client writes a blank before "%"),
// chart, axis, quantity flag.
struct GrenzZeile {
    // Both names are stored lowercased as keys of m_grenz, so lookups ignore the differing
    // capitalisation of the two programs.
    const char *admin, *client, *titel;
    int chart, achse, flag;
};
// flag ≤ 2 means the VF start limits, higher flags the VF end limits, and chart 5 the Rth limits.
// grenzlinienAnzeigen picks the header's form and monitoring switch by these three cases.
const GrenzZeile Grenzlinien[] = {
    { "SerVFanfOT", "serVFanfOT", "VF Anfang OT", 2, 0, 1 },
    { "SerVFAnfUT", "serVFAnfUT", "VF Anfang UT", 2, 0, 1 },
    { "SerVFEndOT", "serVFEndOT", "VF Ende OT", 2, 0, 3 },
    { "SerVFEndUT", "SerVFEndUT", "VF Ende UT", 2, 0, 3 },
    { "SerVFAnfPOT", "serVFanfpOT", "VF Anfang OT%", 2, 1, 2 },
    { "SerVFAnfPUT", "serVFanfpUT", "VF Anfang UT%", 2, 1, 2 },
    { "SerVFEndPOT", "serVFEndpOT", "VF Ende OT%", 2, 1, 4 },
    { "SerVFEndPUT", "serVFEndpUT", "VF Ende UT%", 2, 1, 4 },
    { "serRthOT", "serRthOT", "Rth* OT", 5, 0, 1 },
    { "SerRthpoT", "SerRTHpOT", "Rth* OT%", 5, 1, 2 },
};

// Day counts as bench times on the client's bottom axis; a configured format ("Axis_BottomForm") is a
// date-time pattern ("hh:mm", "dd.MM. hh:mm").
class TBankzeitSkala : public QwtScaleDraw
{
public:
    // Public so that ApplyChartDisplay can compare it and call setFormat only when the template
    // has changed.
    QString format;
    void setFormat(const QString &f)
    {
        format = f;
        // Qwt caches rendered labels; without this the old format would keep showing.
        invalidateCache();
    }
    QwtText label(double v) const override
    {
        // An empty or blank pattern falls back to day, month, hours and minutes.
        return DatumAusZahl(v).toString(format.trimmed().isEmpty() ? QStringLiteral("dd.MM. HH:mm") : format);
    }
};

// Value axes in the configured format ("0.00": two decimals; empty: automatic).
class TFormatSkala : public QwtScaleDraw
{
public:
    QString format;
    void setFormat(const QString &f)
    {
        format = f;
        invalidateCache();
    }
    QwtText label(double v) const override
    {
        // No format: Qwt's own automatic number label.
        if (format.isEmpty())
            return QwtScaleDraw::label(v);
        // The number of decimals equals the characters after the dot, e.g. "0.00" (dot at 1,
        // length 4) gives 2 and "0" gives 0.
        const int punkt = format.indexOf(QLatin1Char('.'));
        return QString::number(v, 'f', punkt < 0 ? 0 : format.size() - punkt - 1);
    }
};

// Cycle numbers as plain whole numbers, or in the configured format ("0.0": one decimal).
class TZyklusSkala : public QwtScaleDraw
{
public:
    QString format;
    void setFormat(const QString &f)
    {
        format = f;
        invalidateCache();
    }
    QwtText label(double v) const override
    {
        const int punkt = format.indexOf(QLatin1Char('.'));
        // Without a dot, cycles are rounded to whole numbers, e.g. 1234.6 shows as 1235.
        if (punkt < 0)
            return QString::number(qRound64(v));
        return QString::number(v, 'f', format.size() - punkt - 1);
    }
};

// Catalogue axis 0 is the left axis; any other value is the right axis.
int qwtAchse(int achse)
{
    return achse == 0 ? QwtPlot::yLeft : QwtPlot::yRight;
}

} // namespace

// Moves the client's time window [S, E] so that the latest time L fits. E is first stretched in
// steps of 1, 2, 3, 6, 9 and 12 hours below H, then to H hours. When even H hours are too short,
// the window jumps. Example with S = 10:00, H = 6: L = 11:30 stretches E to 12:00. L = 17:20 goes
// through 13:00 and 16:00, then jumps to E = 18:00, S = 12:00 and asks for old points to be
// deleted. The return value tells whether E moved.
bool ZeitfensterWeiter(TZeitfenster &f, bool *loeschen)
{
    if (loeschen)
        *loeschen = false;
    // L = 0 means no time is known yet, so the window stays as it is.
    if (f.L == 0)
        return false;
    const double alt = f.E;
    // A small tolerance keeps whole hours whole against the rounding of day counts.
    const double eps = 1e-9;
    for (int h : { 1, 2, 3, 6, 9, 12 }) {
        // Each step applies only while L still lies beyond E and the step is shorter than H hours.
        if (f.L > f.E + eps && f.H > h)
            f.E = f.S + h * Stunde;
    }
    if (f.L > f.E + eps)
        f.E = f.S + f.H * Stunde;
    if (f.L > f.E + eps) {
        // The next full hour after L.
        const QDateTime l = DatumAusZahl(f.L);
        // Truncates L to its hour and adds one, so a window that jumps ends on a full hour.
        QDateTime e(l.date(), QTime(l.time().hour(), 0));
        e = e.addSecs(3600);
        f.E = DatumZahl(e);
        // The start follows from the end, so the window keeps exactly H hours.
        f.S = DatumZahl(e.addSecs(-3600 * qint64(f.H)));
        if (loeschen)
            *loeschen = true;
    }
    // True only if the end actually moved; the caller skips rescaling the axes otherwise.
    return std::abs(f.E - alt) > eps;
}

// ---------------------------------------------------------------------------------------------

TWerteverlauf::TWerteverlauf(bool admin, TChartEinstellungen &einst, QWidget *parent)
    : QWidget(parent)
    , m_admin(admin)
    , m_e(einst)
{
    // Only the admin gets the cycle-range panel. m_panel stays null on the client, and the layout
    // and panel code checks for that.
    setObjectName(QStringLiteral("Werteverlauf"));
    if (m_admin)
        panelAufbauen();
    // Charts are kept at indices 1..6; index 0 of m_charts and m_zoomer is not used.
    for (int k = 1; k <= 6; ++k)
        m_charts[size_t(k)] = chartAufbauen(k);
    const QDateTime jetzt = QDateTime::currentDateTime();
    m_fenster.S = m_fenster.E = m_fenster.L = DatumZahl(jetzt);
    // The client starts with a one-hour window with ticks every 10 minutes. AdvanceTimeWindow
    // later replaces it.
    if (!m_admin)
        for (int k = 1; k <= 6; ++k)
            m_charts[size_t(k)]->setAxisScale(
                QwtPlot::xBottom, m_fenster.S, m_fenster.S + Stunde, 10 / 1440.0);
    m_neuZeichnen = new QTimer(this);
    m_neuZeichnen->setSingleShot(true);
    m_neuZeichnen->setInterval(40); // at most 25 redraws per second
    if (m_admin) {
        m_abrufTimer = new QTimer(this);
        m_abrufTimer->setSingleShot(true);
        m_abrufTimer->setInterval(100); // a zoom or a run of spin steps fetches once
        connect(m_abrufTimer, &QTimer::timeout, this, &TWerteverlauf::abrufStarten);
        for (int k = 1; k <= 6; ++k) {
            QwtPlot *p = m_charts[size_t(k)];
            // In overview mode any change of a chart's bottom scale (zoom, pan, rescale) requests
            // that cycle range from the pyramid. Hidden charts and changes made while loading do
            // not request anything.
            connect(p->axisWidget(QwtPlot::xBottom), &QwtScaleWidget::scaleDivChanged, this, [this, p] {
                if (m_uebersicht && !m_laedt && p->isVisible()) {
                    const QwtInterval i = p->axisScaleDiv(QwtPlot::xBottom).interval();
                    bereichAnfordern(i.minValue(), i.maxValue());
                }
            });
        }
    }
    connect(this, &TWerteverlauf::achseGeklickt, this, &TWerteverlauf::achsenDialog);
    connect(this, &TWerteverlauf::chartDoppelklick, this, [this](QwtPlot *c) {
        // The chart number defaults to 1 if the plot is not found.
        int k = 1;
        for (int i = 1; i <= 6; ++i)
            if (m_charts[size_t(i)] == c)
                k = i;
        // The value axes are edited in the chart settings (kept and saved); the shared bottom
        // axis on the chart alone.
        TChartEditor ed(
            c, this,
            [this, k](int achse) -> TAchsenEinstellung * {
                // Chart k keeps its left axis in settings slot 2k−1 and its right axis in slot 2k,
                // e.g. chart 3 uses 5 and 6.
                if (achse == QwtPlot::yLeft)
                    return &m_e.achse[size_t(2 * k - 1)];
                if (achse == QwtPlot::yRight)
                    return &m_e.achse[size_t(2 * k)];
                // The bottom axis has no settings slot here, so the editor changes it on this
                // chart alone.
                return nullptr;
            },
            [this, c, k] {
                // Only the ranges: series edited in the editor keep their look.
                for (int a = 0; a < 2; ++a) {
                    const TAchsenEinstellung &x = m_e.achse[size_t(2 * k - 1 + a)];
                    if (x.autom)
                        c->setAxisAutoScale(qwtAchse(a), true);
                    else
                        c->setAxisScale(qwtAchse(a), x.low, x.high);
                }
            });
        // Modal: the settings are saved and announced only after the editor closes.
        ed.exec();
        m_aktuell = c;
        SaveChartSettings(m_e);
        emit einstellungenGeaendert();
        // The admin's bottom axis is set back to the panel's cycle range, which the editor may
        // have changed.
        if (m_admin)
            ApplyCycleRange();
    });
    connect(m_neuZeichnen, &QTimer::timeout, this, &TWerteverlauf::neuZeichnenAbgelaufen);
}

TWerteverlauf::~TWerteverlauf()
{
    // A fetch in the background reads from the database for a moment; its result has no page left.
    if (m_holer) {
        // Waits for the running fetch or connect thread to end before deleting it.
        m_holer->wait();
        delete m_holer;
    }
}

// Builds the admin's row of range and compaction controls. The other methods find these widgets
// again by object name through spin() and check(), so the names are part of the contract.
void TWerteverlauf::panelAufbauen()
{
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("Panel_Zyklusnummern"));
    auto *h = new QHBoxLayout(m_panel);
    h->setContentsMargins(4, 2, 4, 2);
    auto *zb = new QCheckBox(QStringLiteral("Zyklenbereich begrenzen"), m_panel);
    zb->setObjectName(QStringLiteral("Ch_Zyklenbereich"));
    h->addWidget(zb);
    auto spinBox = [&](const char *name, const char *label, int min, int max, int step, int wert) {
        auto *l = new QLabel(QString::fromUtf8(label), m_panel);
        h->addWidget(l);
        auto *s = new QSpinBox(m_panel);
        s->setObjectName(QString::fromLatin1(name));
        s->setRange(min, max);
        s->setSingleStep(step);
        s->setValue(wert);
        // With keyboard tracking off, valueChanged fires on a step or when the edit is committed,
        // not on each typed digit.
        s->setKeyboardTracking(false);
        s->setMinimumWidth(90);
        l->setBuddy(s);
        h->addWidget(s);
        return s;
    };
    QSpinBox *erster = spinBox("ED_StartZyklus", "Erster", 1, 10000000, 1000, 1);
    // At least 2000 cycles are shown when the range is limited.
    QSpinBox *anzahl = spinBox("ED_AnzZyklen", "Anzahl", 2000, 1000000, 10000, 10000);
    QSpinBox *letzter = spinBox("ED_EndZyklus", "Letzter", 1, 10000000, 1000, 1);
    for (QSpinBox *s : { erster, anzahl, letzter }) {
        // The range spins stay disabled until the range box is ticked (InitCycleRange and
        // zyklenbereichGeklickt switch them). Each change goes to spinGeaendert with the box that
        // changed.
        s->setEnabled(false);
        connect(s, QOverload<int>::of(&QSpinBox::valueChanged), this, [this, s] { spinGeaendert(s); });
    }
    h->addSpacing(20);
    auto *cv = new QCheckBox(QStringLiteral("Verdichten über"), m_panel);
    cv->setObjectName(QStringLiteral("Ch_Verdichten"));
    h->addWidget(cv);
    auto *ev = new QSpinBox(m_panel);
    ev->setObjectName(QStringLiteral("Ed_Verdichten"));
    ev->setRange(1, 10000);
    ev->setSingleStep(100);
    ev->setValue(100);
    ev->setKeyboardTracking(false);
    h->addWidget(ev);
    h->addWidget(new QLabel(QStringLiteral("Werte"), m_panel));
    h->addSpacing(20);
    auto *alle = new QPushButton(QStringLiteral("Alle Kurven zeigen"), m_panel);
    alle->setObjectName(QStringLiteral("Btn_AlleKurvenZeigen"));
    h->addWidget(alle);
    h->addSpacing(20);
    // Follows a running test (the admin's live refresh switches it; disabled without one).
    m_live = new QCheckBox(QStringLiteral("Live"), m_panel);
    m_live->setObjectName(QStringLiteral("Ch_Live"));
    m_live->setEnabled(false);
    h->addWidget(m_live);
    m_liveLabel = new QLabel(m_panel);
    m_liveLabel->setObjectName(QStringLiteral("Lab_Live"));
    h->addWidget(m_liveLabel);
    h->addStretch(1);
    connect(zb, &QCheckBox::clicked, this, &TWerteverlauf::zyklenbereichGeklickt);
    connect(cv, &QCheckBox::clicked, this, &TWerteverlauf::verdichtenGeaendert);
    connect(ev, QOverload<int>::of(&QSpinBox::valueChanged), this, &TWerteverlauf::verdichtenGeaendert);
    connect(alle, &QPushButton::clicked, this, [this] {
        // Not while the chart set-up dialog is open: it owns the flags until it closes.
        for (const QWidget *d : window()->findChildren<QWidget *>(QStringLiteral("FoSetupCharts")))
            if (d->isVisible())
                return;
        ShowAllCurves();
        ApplyChartDisplay();
        SaveChartSettings(m_e);
        emit einstellungenGeaendert();
    });
    // Gives the panel its natural height; panelHoehe reads it through sizeHint.
    m_panel->adjustSize();
}

QSpinBox *TWerteverlauf::spin(const QString &name) const
{
    // Searches all descendants by object name and returns null when no widget has that name.
    return findChild<QSpinBox *>(name);
}
QCheckBox *TWerteverlauf::check(const QString &name) const
{
    return findChild<QCheckBox *>(name);
}

// The spin and compaction timers come from outside. Both become 500 ms single shots, so a run of
// changes is handled once. Without a timer the handlers run at once.
void TWerteverlauf::setTimer(QTimer *spinT, QTimer *verdichten)
{
    m_spinTimer = spinT;
    m_verdichtenTimer = verdichten;
    for (QTimer *t : { spinT, verdichten }) {
        if (t) {
            t->setSingleShot(true);
            t->setInterval(500);
        }
    }
    if (spinT)
        connect(spinT, &QTimer::timeout, this, &TWerteverlauf::spinTimerAbgelaufen);
    if (verdichten)
        connect(verdichten, &QTimer::timeout, this, &TWerteverlauf::verdichtenTimerAbgelaufen);
}

QwtPlot *TWerteverlauf::chartAufbauen(int k)
{
    auto *p = new TAchsenPlot(this);
    p->setObjectName(QStringLiteral("Chart%1").arg(k));
    p->enableAxis(QwtPlot::yRight, true);
    // Curves are fed in bulk, so each chart replots only when the code asks it to.
    p->setAutoReplot(false);
    auto *canvas = new QwtPlotCanvas(p);
    // The backing store must stay on: neuePunkteZeichnen paints new segments straight into it.
    canvas->setPaintAttribute(QwtPlotCanvas::BackingStore, true);
    canvas->setFrameStyle(QFrame::NoFrame);
    p->setCanvas(canvas);
    // The canvas and axis events go to eventFilter: hover and double click on the canvas, and
    // clicks on the axes.
    canvas->installEventFilter(this);
    canvas->setMouseTracking(true);
    for (int a : { int(QwtPlot::yLeft), int(QwtPlot::yRight), int(QwtPlot::xBottom) })
        p->axisWidget(a)->installEventFilter(this);
    // The class of the bottom scale draw depends on the program. ApplyChartDisplay static_casts it
    // to the matching class, so this pairing must hold.
    if (m_admin)
        p->setAxisScaleDraw(QwtPlot::xBottom, new TZyklusSkala);
    else
        p->setAxisScaleDraw(QwtPlot::xBottom, new TBankzeitSkala);
    // The chart editor offers date and time fields for a bottom axis of day counts.
    p->setProperty(ZeitachsenEigenschaft, !m_admin);
    // Equal room for the value axes, so that the stacked plot areas line up.
    for (int a : { int(QwtPlot::yLeft), int(QwtPlot::yRight) }) {
        // The value axes must be TFormatSkala, because ApplyChartDisplay casts to that class.
        p->setAxisScaleDraw(a, new TFormatSkala);
        p->axisScaleDraw(a)->setMinimumExtent(48);
    }
    // Labels are turned upright so that long date or cycle labels do not overlap.
    p->setAxisLabelRotation(QwtPlot::xBottom, -90.0);
    p->setAxisLabelAlignment(QwtPlot::xBottom, Qt::AlignLeft | Qt::AlignBottom);
    p->setAxisTitle(QwtPlot::xBottom, m_admin ? QStringLiteral("[Zyklus]") : QStringLiteral("[Zeit]"));
    auto *grid = new QwtPlotGrid;
    grid->setMajorPen(QPen(Qt::gray, 0, Qt::DotLine));
    grid->attach(p);
    // Zoom: drag with Shift held (at least 8 pixels); the right button steps back. The admin's
    // charts move up and down when dragged.
    auto *z = new TChartZoomer(canvas);
    m_zoomer[size_t(k)] = z;
    if (m_admin)
        VertikalPanner(p);
    connect(z, &QwtPlotZoomer::zoomed, this, [this, k](const QRectF &r) { zoomGeaendert(k, r); });
    // Hidden until ArrangeValueCharts decides which charts to show.
    p->hide();
    return p;
}

TChartKurve *TWerteverlauf::kurveAnlegen(int chart, int achse, const QString &titel, const QColor &farbe)
{
    auto *c = new TChartKurve(titel);
    // Widths up to 1 become 0, Qt's cosmetic one-pixel pen.
    c->setPen(QPen(farbe, m_e.liniendicke <= 1 ? 0 : m_e.liniendicke));
    c->setStyle(m_e.usestairs ? QwtPlotCurve::Steps : QwtPlotCurve::Lines);
    c->setNullenIgnorieren(m_e.ignorenulls);
    c->setYAxis(qwtAchse(achse));
    c->attach(m_charts[size_t(chart)]);
    return c;
}

// Builds the curves only once. The devices and strands known at the first call stay fixed, and
// later calls return at once. The order of m_serien is also the index of the bands in m_huellen.
void TWerteverlauf::SerienErzeugen()
{
    if (m_serienErzeugt)
        return;
    m_serienErzeugt = true;
    const TProgrammOptionen &o = ProgrammOptionen();
    for (int nr : AktiveBauteile()) {
        for (const KatalogZeile &z : Katalog) {
            // Skips the catalogue rows whose Bedingung does not hold for the current options and
            // program.
            if ((z.bed == TempCD && !o.Use_Temp_CD) || (z.bed == NurAdmin && !m_admin)
                || ((z.bed == Diode || z.bed == DiodeAdmin) && !o.Use_TempVmandDiode)
                || (z.bed == DiodeAdmin && !m_admin))
                continue;
            const QString titel = QLatin1String(z.titel) + BauteilText(nr) + QLatin1String(z.suffix);
            Serie s;
            s.kurve = kurveAnlegen(z.chart, z.achse, titel, m_e.bauteilFarbe[size_t(nr)]);
            s.chart = z.chart;
            s.achse = z.achse;
            s.bauteil = nr;
            s.index = z.index;
            // The admin and the client number the same quantity differently in mengeFlag.
            s.flag = m_admin ? z.jAdmin : z.jClient;
            s.diode = z.bed == Diode || z.bed == DiodeAdmin;
            m_serien.append(s);
            m_nachTitel.insert(titel, s.kurve);
        }
    }
    struct StrangZeile {
        const char *titel;
        int chart, achse, index, flag;
    };
    // Strand series are titled name + strand number, e.g. "Vorlauf_S2". punkteAnhaengen finds them
    // by the "_S" ending.
    const StrangZeile strang[]
        = { { "Rücklauf_S", 1, 0, SD::TempRuecklauf, 3 }, { "Vorlauf_S", 1, 0, SD::TempVorlauf, 3 },
              { "Summenstrom_S", 6, 0, SD::Summenstrom, 1 }, { "Durchfluss_S", 6, 1, SD::Durchfluss, 2 } };
    for (int st = 1; st <= MaxStraenge; ++st) {
        // Strands without devices get no curves.
        if (BauteileImStrang(st) <= 0)
            continue;
        for (const StrangZeile &z : strang) {
            const QString titel = QString::fromUtf8(z.titel) + QString::number(st);
            Serie s;
            s.kurve = kurveAnlegen(z.chart, z.achse, titel, m_e.strangFarbe[size_t(st)]);
            s.chart = z.chart;
            s.achse = z.achse;
            s.strang = st;
            s.index = z.index;
            s.flag = z.flag;
            m_serien.append(s);
            m_nachTitel.insert(titel, s.kurve);
        }
    }
    // The one cooling-system curve has neither device nor strand. ApplyChartDisplay and
    // ClearValueHistory recognise it by that.
    Serie k;
    k.kurve = kurveAnlegen(1, 0, QStringLiteral("Kühlsystem"), m_e.kuehlFarbe);
    k.chart = 1;
    k.index = KS::Temperatur;
    k.flag = 4;
    m_serien.append(k);
    m_nachTitel.insert(QStringLiteral("Kühlsystem"), k.kurve);
    // Limit lines live in m_grenz, not in m_serien. Their red colour is replaced by the axis
    // colour in grenzlinienAnzeigen.
    for (const GrenzZeile &g : Grenzlinien) {
        QString titel = QString::fromUtf8(g.titel);
        if (!m_admin)
            titel.replace(QLatin1Char('%'), QStringLiteral(" %"));
        auto *c = new TChartKurve(titel);
        c->setStyle(QwtPlotCurve::Lines);
        c->setPen(QPen(Qt::red, 2, Qt::DashLine));
        c->setYAxis(qwtAchse(g.achse));
        c->attach(m_charts[size_t(g.chart)]);
        m_grenz.insert(QString::fromLatin1(m_admin ? g.admin : g.client).toLower(), c);
    }
}

int TWerteverlauf::panelHoehe() const
{
    return m_panel ? m_panel->sizeHint().height() : 0;
}

// Puts the panel on top and splits the remaining height among the visible charts. Each chart gets
// (height − panel)/n − 10, and the last takes what is left. Example: height 900, panel 30, three
// charts gives h = 280; they sit at 31, 311 and 591, the last 309 high. Chart 4 shows only for a
// device type above 1.
void TWerteverlauf::ArrangeValueCharts()
{
    if (m_panel)
        m_panel->setGeometry(0, 0, width(), panelHoehe());
    // Layout is skipped while hidden; showEvent and SeiteGezeigt run it again.
    if (!isVisible())
        return;
    std::array<bool, 7> zeigen {};
    int n = 0;
    int art = 0, chip = 0;
    bauteilartUndChip(art, chip);
    for (int k = 1; k <= 6; ++k) {
        zeigen[size_t(k)] = m_e.chartFlag[size_t(k)] && (k != 4 || art > 1);
        n += zeigen[size_t(k)] ? 1 : 0;
    }
    const int oben = m_panel ? panelHoehe() + 1 : 0;
    const int h = n > 0 ? (height() - (m_panel ? panelHoehe() : 0)) / n - 10 : 0;
    int letzter = 0;
    for (int k = 1; k <= 6; ++k)
        if (zeigen[size_t(k)])
            letzter = k;
    int y = oben;
    for (int k = 1; k <= 6; ++k) {
        QwtPlot *p = m_charts[size_t(k)];
        if (!zeigen[size_t(k)]) {
            p->hide();
            continue;
        }
        const bool istLetzter = k == letzter;
        // A single chart leaves one pixel free at the bottom.
        const int hoehe = istLetzter ? height() - y - (n == 1 ? 1 : 0) : h;
        p->setGeometry(0, y, width(), hoehe);
        // Only the lowest chart carries the labels of the shared horizontal axis.
        p->enableAxis(QwtPlot::xBottom, true);
        p->axisScaleDraw(QwtPlot::xBottom)->enableComponent(QwtAbstractScaleDraw::Labels, istLetzter);
        p->axisScaleDraw(QwtPlot::xBottom)->enableComponent(QwtAbstractScaleDraw::Ticks, istLetzter);
        // The bottom title comes from the template in brackets. Without one it falls back to the
        // default.
        QwtText untenTitel(m_e.unten.titel.isEmpty()
                ? (m_admin ? QStringLiteral("[Zyklus]") : QStringLiteral("[Zeit]"))
                : QStringLiteral("[") + m_e.unten.titel + QStringLiteral("]"));
        untenTitel.setColor(m_e.unten.farbe);
        p->setAxisTitle(QwtPlot::xBottom, istLetzter ? untenTitel : QwtText());
        AchsenFarbeSetzen(p, QwtPlot::xBottom, m_e.unten.farbe);
        p->show();
        p->updateAxes();
        p->replot();
        // Advances by h, not by the chart's own height; only the last chart differs.
        y += h;
    }
}

void TWerteverlauf::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    ArrangeValueCharts();
}

void TWerteverlauf::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // Queued, so that it runs once the widget counts as visible; ArrangeValueCharts returns early
    // before that.
    QTimer::singleShot(0, this, &TWerteverlauf::ArrangeValueCharts);
}

void TWerteverlauf::bauteilartUndChip(int &art, int &chip) const
{
    // Without a test header, the defaults are type 3 and no chip temperature. The feldWerte
    // callback may override both.
    art = m_kopf ? m_kopf->BAUTEILART : 3;
    chip = m_kopf ? m_kopf->CHIP_TEMP : 0;
    if (feldWerte)
        feldWerte(art, chip);
}

bool TWerteverlauf::alleAnzeigeFlags() const
{
    // The number of quantity flags checked per chart, index 0 unused, e.g. chart 3 checks flags
    // 1..6.
    static const int mengen[7] = { 0, 4, 4, 6, 2, 2, 2 };
    for (int k = 1; k <= 6; ++k) {
        if (!m_e.chartFlag[size_t(k)])
            return false;
        for (int j = 1; j <= mengen[k]; ++j)
            if (!m_e.mengeFlag[size_t(k)][size_t(j)])
                return false;
    }
    for (int s = 1; s <= MaxStraenge; ++s)
        if (!m_e.strangFlag[size_t(s)])
            return false;
    return true;
}

void TWerteverlauf::ApplyChartDisplay()
{
    SerienErzeugen();
    if (m_admin) {
        // Every flag of the set-up on: all curves of all devices, the value axes automatic. This
        // happens when the flags come to be all on (and at start-up), not on every pass: the
        // devices of a test loaded afterwards and a range fixed in the axis dialog stay.
        const bool alle = alleAnzeigeFlags();
        // Resets only on the change to "all on", so ranges fixed later and devices chosen later
        // survive the following passes.
        if (alle && !m_alleFlagsZuletzt)
            ShowAllCurves();
        m_alleFlagsZuletzt = alle;
    }
    const TProgrammOptionen &o = ProgrammOptionen();
    int art = 0, chipTemp = 0;
    bauteilartUndChip(art, chipTemp);
    const QString vnr = m_kopf ? m_kopf->VERSUCHSNR : QString();
    for (Serie &s : m_serien) {
        // A series is active only if its chart is on, its program flag exists and the quantity is
        // ticked.
        bool aktiv
            = m_e.chartFlag[size_t(s.chart)] && s.flag > 0 && m_e.mengeFlag[size_t(s.chart)][size_t(s.flag)];
        QColor farbe;
        if (s.bauteil > 0) {
            aktiv = aktiv && m_e.bauteilFlag[size_t(s.bauteil)];
            // Diode series also need the diode option and a chip temperature above 0.
            if (s.diode && !(o.Use_TempVmandDiode && chipTemp > 0))
                aktiv = false;
            farbe = m_e.bauteilFarbe[size_t(s.bauteil)];
        } else if (s.strang > 0) {
            farbe = m_e.strangFarbe[size_t(s.strang)];
        } else {
            farbe = m_e.kuehlFarbe;
        }
        QPen pen = s.kurve->pen();
        pen.setColor(farbe);
        pen.setWidth(m_e.liniendicke <= 1 ? 0 : m_e.liniendicke);
        s.kurve->setPen(pen);
        s.kurve->setStyle(m_e.usestairs ? QwtPlotCurve::Steps : QwtPlotCurve::Lines);
        s.kurve->setNullenIgnorieren(m_e.ignorenulls);
        s.kurve->setAktiv(aktiv);
    }
    grenzlinienAnzeigen();
    for (int k = 1; k <= 6; ++k) {
        QwtPlot *p = m_charts[size_t(k)];
        bool zeigen = false;
        // ChartTitel reports through zeigen whether the title should show (e.g. only when
        // printing); otherwise it is cleared.
        const QString titel = ChartTitel(
            m_e.titleChart[size_t(k)], vnr, QDate::currentDate(), m_e.titelNurBeiDruck, false, &zeigen);
        p->setTitle(zeigen ? titel : QString());
        ChartFarbenSetzen(p, m_e.chartSBg, m_e.chartS);
        for (int a = 0; a < 2; ++a) {
            const TAchsenEinstellung &x = m_e.achse[size_t(2 * k - 1 + a)];
            const int id = qwtAchse(a);
            QwtText t(QStringLiteral("[") + x.titel + QStringLiteral("]"));
            t.setColor(x.farbe);
            p->setAxisTitle(id, t);
            AchsenFarbeSetzen(p, id, x.farbe);
            auto *skala = static_cast<TFormatSkala *>(p->axisScaleDraw(id));
            // setFormat invalidates the label cache, so it is called only on a real change.
            if (skala->format != x.form) {
                skala->setFormat(x.form);
                p->axisWidget(id)->update();
            }
            if (x.autom)
                p->setAxisAutoScale(id, true);
            else
                p->setAxisScale(id, x.low, x.high);
            static_cast<TAchsenPlot *>(p)->setAchsenPosition(id, x.iStart, x.iEnde);
        }
        static_cast<TAchsenPlot *>(p)->setAchsenPosition(QwtPlot::xBottom, m_e.unten.iStart, m_e.unten.iEnde);
        // The bottom axis from its template: value format and colour (the title follows in the
        // layout pass, which shows it on the lowest chart only).
        if (m_admin) {
            auto *skala = static_cast<TZyklusSkala *>(p->axisScaleDraw(QwtPlot::xBottom));
            if (skala->format != m_e.unten.form)
                skala->setFormat(m_e.unten.form);
        } else {
            auto *skala = static_cast<TBankzeitSkala *>(p->axisScaleDraw(QwtPlot::xBottom));
            if (skala->format != m_e.unten.form)
                skala->setFormat(m_e.unten.form);
        }
        AchsenFarbeSetzen(p, QwtPlot::xBottom, m_e.unten.farbe);
        p->plotLayout()->setCanvasMargin(0);
        p->setContentsMargins(m_e.randLeft, m_e.randTop, m_e.randRight, m_e.randBottom);
    }
    // Bands take their colour from the curve pens set above, so they must be updated after them.
    huellenSichtbarkeit();
    ArrangeValueCharts();
    // An invalid time keeps L and only recomputes the client's window and axes.
    if (!m_admin)
        AdvanceTimeWindow(QDateTime());
    emit anzeigeAngewandt();
}

// A limit line shows when its chart and quantity are on and the test's form matches its axis. Form
// 0 (absolute) belongs to the left axis and form 1 (percent) to the right. Without a header the
// form is 0, so only the absolute lines can show. The client also needs the limit's monitoring to
// be active. The colour is that of the line's value axis.
void TWerteverlauf::grenzlinienAnzeigen()
{
    const TVersuchskopfDaten *k = m_kopf;
    for (const GrenzZeile &g : Grenzlinien) {
        TChartKurve *c = m_grenz.value(QString::fromLatin1(m_admin ? g.admin : g.client).toLower());
        if (!c)
            continue;
        const bool prozent = g.achse == 1;
        int form = 0;
        bool ueberwacht = true;
        if (k) {
            if (g.chart == 5) {
                form = k->RTH_ABS_PROZ;
                ueberwacht = k->LIMIT_RTH_AKTIV;
            } else if (g.flag <= 2) {
                form = k->VF_ANF_ABS_PROZ;
                ueberwacht = k->LIMIT_VF_ANF_AKTIV;
            } else {
                form = k->VF_ENDE_ABS_PROZ;
                ueberwacht = k->LIMIT_VF_ENDE_AKTIV;
            }
        }
        bool aktiv = m_e.chartFlag[size_t(g.chart)] && m_e.mengeFlag[size_t(g.chart)][size_t(g.flag)]
            && form == (prozent ? 1 : 0);
        if (!m_admin)
            aktiv = aktiv && ueberwacht;
        QPen pen = c->pen();
        // Settings slot 2·chart − 1 + axis, e.g. chart 2 right axis uses slot 4.
        pen.setColor(m_e.achse[size_t(2 * g.chart - 1 + g.achse)].farbe);
        c->setPen(pen);
        c->setAktiv(aktiv);
    }
}

void TWerteverlauf::LimitLinienAktualisieren()
{
    grenzlinienAnzeigen();
    for (int k = 1; k <= 6; ++k)
        m_charts[size_t(k)]->replot();
}

// Turns on every device, chart, quantity and strand. For the admin without the diode option, chart
// 3's flags from 7 on keep their values. With achsen and autoBeiReset, all 12 value axes become
// automatic.
void TWerteverlauf::ShowAllCurves(bool achsen)
{
    for (int nr : AktiveBauteile())
        m_e.bauteilFlag[size_t(nr)] = true;
    const bool diode = ProgrammOptionen().Use_TempVmandDiode;
    for (int k = 1; k <= 6; ++k) {
        m_e.chartFlag[size_t(k)] = true;
        for (int j = 1; j <= m_e.mengen(k); ++j)
            if (!(m_admin && k == 3 && j >= 7 && !diode))
                m_e.mengeFlag[size_t(k)][size_t(j)] = true;
    }
    for (int s = 1; s <= MaxStraenge; ++s)
        m_e.strangFlag[size_t(s)] = true;
    if (achsen && m_e.autoBeiReset)
        for (int a = 1; a <= 12; ++a)
            m_e.achse[size_t(a)].autom = true;
}

void TWerteverlauf::geraeteWaehlen(const TBauteilArray<bool> &belegt)
{
    // Sets each active device's flag from belegt, including switching devices off.
    for (int nr : AktiveBauteile())
        m_e.bauteilFlag[size_t(nr)] = belegt[size_t(nr)];
}

void TWerteverlauf::alleNeuZeichnen()
{
    for (int k = 1; k <= 6; ++k)
        if (m_charts[size_t(k)]->isVisible())
            m_charts[size_t(k)]->replot();
}

// ---------------------------------------------------------------------------------------------
// Zoom, axis clicks, double clicks

void TWerteverlauf::zoomGeaendert(int k, const QRectF &r)
{
    // zoom() on the other zoomers emits zoomed again, so this flag keeps the sync from recursing.
    if (m_zoomSync)
        return;
    m_zoomSync = true;
    // Index 0 is the zoom base, so the user stepped all the way back and every chart returns with
    // it.
    const bool zurueck = m_zoomer[size_t(k)]->zoomRectIndex() == 0;
    for (int i = 1; i <= 6; ++i) {
        if (i == k)
            continue;
        QwtPlotZoomer *z = m_zoomer[size_t(i)];
        if (zurueck) {
            z->zoom(0);
        } else {
            // The charts share their horizontal axis; each keeps its own value range.
            const QRectF eigen = z->zoomRect();
            z->zoom(QRectF(r.left(), eigen.top(), r.width(), eigen.height()));
        }
    }
    m_zoomSync = false;
    // After an unzoom, the admin's charts return to the panel's cycle range.
    if (zurueck && m_admin)
        ApplyCycleRange();
}

bool TWerteverlauf::eventFilter(QObject *o, QEvent *e)
{
    for (int k = 1; k <= 6; ++k) {
        QwtPlot *p = m_charts[size_t(k)];
        // Charts still being built are not yet stored, so their events fall through.
        if (!p)
            continue;
        if (o == p->canvas()) {
            if (e->type() == QEvent::MouseMove || e->type() == QEvent::Enter)
                m_aktuell = p;
            else if (e->type() == QEvent::MouseButtonDblClick) {
                m_aktuell = p;
                emit chartDoppelklick(p);
                // The double click is consumed, so the zoomer does not act on it.
                return true;
            }
        }
        for (int a : { int(QwtPlot::yLeft), int(QwtPlot::yRight), int(QwtPlot::xBottom) }) {
            if (o == p->axisWidget(a) && e->type() == QEvent::MouseButtonPress) {
                m_aktuell = p;
                // The axis press is consumed and reported with its screen position, so the axis
                // dialog can open next to it.
                emit achseGeklickt(p, a, static_cast<QMouseEvent *>(e)->globalPos());
                return true;
            }
        }
    }
    return QWidget::eventFilter(o, e);
}

void TWerteverlauf::achsenDialog(QwtPlot *c, int achse, const QPoint &global)
{
    int k = 1;
    for (int i = 1; i <= 6; ++i)
        if (m_charts[size_t(i)] == c)
            k = i;
    // The bottom axis edits the shared template; a value axis edits its chart's slot 2k−1 or 2k.
    TAchsenEinstellung *a = achse == QwtPlot::xBottom ? &m_e.unten
        : achse == QwtPlot::yLeft                     ? &m_e.achse[size_t(2 * k - 1)]
                                                      : &m_e.achse[size_t(2 * k)];
    TFoSetupAx dlg(this);
    dlg.adjustSize();
    // Without a primary screen, a 1920×1080 area is assumed for placing the dialog.
    QRect bereich(0, 0, 1920, 1080);
    if (QScreen *s = QGuiApplication::primaryScreen())
        bereich = s->availableGeometry();
    const QPoint pos = AchsenDialogPosition(global, achse == QwtPlot::yRight, dlg.sizeHint(), bereich);
    // The callback applies each change while the dialog is open; the settings are saved once after
    // it closes.
    dlg.zeigen(
        a,
        [this, achse] {
            ApplyChartDisplay();
            if (m_admin && achse == QwtPlot::xBottom)
                ApplyCycleRange();
        },
        pos, c->axisScaleDiv(achse).interval());
    SaveChartSettings(m_e);
    emit einstellungenGeaendert();
}

// ---------------------------------------------------------------------------------------------
// Admin: stored test, cycle range, compaction

void TWerteverlauf::VersuchGeladen()
{
    // A new stored test drops all data, bands and fetch state of the previous one.
    m_nachlauf.leeren();
    ClearChartData(m_cd);
    m_uebersicht = false;
    m_huelle.leeren();
    m_geholtStufe = -1;
    ++m_abrufNr; // a fetch still running belongs to the test before
    // With the overview now off, this empties all bands.
    huellenFuettern();
    if (!m_kopf || !m_panel)
        return;
    // Compaction preset from the number of stored records.
    const qint64 n = m_kopf->ANZAHLDATENSAETZE;
    // Compaction presets from the ini, with defaults. Example: 5,000,000 records exceed the
    // 4,000,000 threshold, so the factor becomes 100.
    const int ab10 = ReadIniInteger(QStringLiteral("Programm"), QStringLiteral("Verdichten_10_ab"), 2000000);
    const int ab100
        = ReadIniInteger(QStringLiteral("Programm"), QStringLiteral("Verdichten_100_ab"), 4000000);
    const int ab1000
        = ReadIniInteger(QStringLiteral("Programm"), QStringLiteral("Verdichten_1000_ab"), 10000000);
    int faktor = 0;
    // A database with the summary pyramid shows long tests from it (the rows are read for a
    // zoomed-in range only): no compaction is preset then.
    const bool uebersicht = m_dm && m_kopf->AUFTRAGKEY > 0
        && PyramidenZustand(m_dm->Db(), m_kopf->AUFTRAGKEY) != TPyramidenZustand::Fehlt;
    if (uebersicht)
        faktor = 0;
    else if (n > ab1000)
        faktor = 1000;
    else if (n > ab100)
        faktor = 100;
    else if (n > ab10)
        faktor = 10;
    // The guard keeps the panel handlers from reacting to these programmatic changes.
    m_guard = true;
    if (faktor > 0) {
        check(QStringLiteral("Ch_Verdichten"))->setChecked(true);
        spin(QStringLiteral("Ed_Verdichten"))->setValue(faktor);
    }
    check(QStringLiteral("Ch_Zyklenbereich"))->setChecked(true);
    m_guard = false;
    // Curves are emptied until the page is shown and loads the data.
    for (Serie &s : m_serien)
        FeedSeries(s.kurve, 0, {}, {});
}

bool TWerteverlauf::laden(int &faktor)
{
    if (!m_dm || !m_kopf)
        return false;
    // Progress runs to the number of records, at least 1, so the maximum is never 0.
    QProgressDialog fortschritt(
        QStringLiteral("Messdaten aus DB laden (Versuch: %1)").arg(m_kopf->VERSUCHSNR),
        QStringLiteral("Abbrechen"), 0, qMax(1, m_kopf->ANZAHLDATENSAETZE), this);
    fortschritt.setObjectName(QStringLiteral("ChartLadenFortschritt"));
    fortschritt.setWindowTitle(QStringLiteral("Werteverlauf"));
    fortschritt.setMinimumDuration(500);
    // The loader calls this with the rows read. processEvents keeps the dialog live, and false
    // cancels. The callback is cleared below because it refers to this local dialog.
    m_dm->ChartFortschritt = [&fortschritt](int n) {
        fortschritt.setValue(qMin(n, fortschritt.maximum()));
        QCoreApplication::processEvents();
        return !fortschritt.wasCanceled();
    };
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // m_laedt blocks the spin, compaction and scale handlers while the loader pumps events.
    m_laedt = true;
    const bool ok = m_dm->ChartdatenAufbereiten(*m_kopf, faktor, m_cd, &m_nachlauf);
    m_laedt = false;
    // Cancelled: what was read is shown, but the page counts as not loaded (the next visit loads).
    m_ladenAbgebrochen = fortschritt.wasCanceled();
    QApplication::restoreOverrideCursor();
    m_dm->ChartFortschritt = nullptr;
    return ok;
}

int TWerteverlauf::panelFaktor() const
{
    const QSpinBox *ev = spin(QStringLiteral("Ed_Verdichten"));
    // 1 (no compaction) unless the box is ticked and the value is above 1.
    return check(QStringLiteral("Ch_Verdichten"))->isChecked() && ev->value() > 1 ? ev->value() : 1;
}

void TWerteverlauf::ladenMitPanelFaktor(int faktor)
{
    // laden takes the factor by reference, so the panel below shows the one used.
    laden(faktor);
    // The factor used (the loader may have raised it) is shown and compaction checked.
    m_guard = true;
    spin(QStringLiteral("Ed_Verdichten"))->setValue(faktor);
    check(QStringLiteral("Ch_Verdichten"))->setChecked(true);
    m_guard = false;
}

void TWerteverlauf::SeiteGezeigt()
{
    ArrangeValueCharts();
    if (!m_admin || !m_kopf || m_kopf->AUFTRAGKEY <= 0)
        return;
    // Loads only once per test; later visits just show the data.
    if (!m_cd.Geladen) {
        // Builds the pyramid first, if it is incomplete, so that the overview can be used at once.
        pyramideSicherstellen();
        if (uebersichtVorbereiten()) {
            uebersichtLaden();
            return;
        }
        ladenMitPanelFaktor(panelFaktor());
        m_guard = true;
        // If the test has more cycles than the count spin allows, the range box is ticked.
        if (spin(QStringLiteral("ED_AnzZyklen"))->value() < m_cd.AnzahlZyklen)
            check(QStringLiteral("Ch_Zyklenbereich"))->setChecked(true);
        m_guard = false;
        InitCycleRange();
        HideMsg();
        m_cd.Geladen = !m_ladenAbgebrochen;
    }
    ShowChartData(m_cd);
    ApplyChartDisplay();
}

void TWerteverlauf::NeuLaden()
{
    if (!m_admin || !m_kopf || m_kopf->AUFTRAGKEY <= 0)
        return;
    // Same as a first visit, but without building the pyramid.
    if (uebersichtVorbereiten()) {
        uebersichtLaden();
        return;
    }
    ladenMitPanelFaktor(panelFaktor());
    m_cd.Geladen = !m_ladenAbgebrochen;
    InitCycleRange();
    ShowChartData(m_cd);
    ApplyChartDisplay();
    HideMsg();
}

void TWerteverlauf::ShowChartData(const TChartDaten &quelle)
{
    SerienErzeugen();
    const TChartDaten cd = quelle; // shares the arrays; the loader may rebuild its own record
    grenzlinienFuettern(cd);
    // Bands belong only to the page's own overview record; any other source clears them.
    if (&quelle != &m_cd || !m_uebersicht) {
        // Data of another origin than the page's overview: no band.
        m_huelle.leeren();
    }
    // Each curve takes its X and Y arrays from its device, strand or cooling-system record.
    for (Serie &s : m_serien) {
        if (s.bauteil > 0) {
            const TKanaldaten &k = cd.Kanal[size_t(s.bauteil)];
            FeedSeries(s.kurve, k.Anzahl, k[KD::Zyklus], k[s.index]);
        } else if (s.strang > 0) {
            const TStrangDaten &st = cd.Strang[size_t(s.strang)];
            FeedSeries(s.kurve, st.Anzahl, st[SD::Zyklus], st[s.index]);
        } else {
            FeedSeries(s.kurve, cd.Kuehlsystem.Anzahl, cd.Kuehlsystem[KS::Zyklus], cd.Kuehlsystem[s.index]);
        }
    }
    huellenFuettern();
    // Sets the bottom axes to the cycle range and, in overview mode, requests that range.
    ApplyCycleRange();
}

void TWerteverlauf::grenzlinienFuettern(const TChartDaten &cd)
{
    auto grenze = [&](const char *name, const TChartValues &y) {
        // Each limit is a two-point line over cd.LimitX.
        FeedSeries(m_grenz.value(QString::fromLatin1(name).toLower()), 2, cd.LimitX, y);
    };
    grenze("SerVFanfOT", cd.VFAnfOT);
    grenze("SerVFAnfUT", cd.VFAnfUT);
    grenze("SerVFEndOT", cd.VFEndeOT);
    grenze("SerVFEndUT", cd.VFEndeUT);
    grenze("SerVFAnfPOT", cd.VFAnfOTProz);
    grenze("SerVFAnfPUT", cd.VFAnfUTProz);
    grenze("SerVFEndPOT", cd.VFEndeOTProz);
    grenze("SerVFEndPUT", cd.VFEndeUTProz);
    const bool rthProzent = m_kopf && m_kopf->RTH_ABS_PROZ == 1;
    // Only one Rth line carries data, the one matching the header's form; the other is emptied
    // with zero points.
    grenze(rthProzent ? "SerRthpoT" : "serRthOT", cd.RthOT);
    FeedSeries(m_grenz.value(QString::fromLatin1(rthProzent ? "serrthot" : "serrthpot")), 0, {}, {});
}

// Returns the number of new cycles (overview) or rows, 0 for nothing new, and −1 for an error with
// the text in fehler.
int TWerteverlauf::LiveNachladen(QString *fehler)
{
    if (!m_admin || m_laedt || !m_dm || !m_kopf || !m_cd.Geladen)
        return 0;
    if (m_uebersicht) {
        // The overview follows a running test by its last cycle: the range moves along when it
        // showed the latest cycles, and the visible range is fetched again in the background.
        qint32 erster = 0, letzter = 0;
        QString f;
        if (!ChartZyklenbereich(m_dm->Db(), m_kopf->AUFTRAGKEY, &erster, &letzter, &f)) {
            if (fehler)
                *fehler = f;
            // An empty error text means no data, which is not counted as an error.
            return f.isEmpty() ? 0 : -1;
        }
        if (letzter <= m_testLetzter)
            return 0;
        const int neu = letzter - m_testLetzter;
        // The range followed the newest cycles if its end reached the last known one.
        const bool amEnde = m_ende >= m_testLetzter;
        m_testLetzter = letzter;
        m_cd.LetzterZyklus = letzter;
        ChartGrenzlinienSetzen(*m_kopf, m_testErster, m_testLetzter, m_cd);
        grenzlinienFuettern(m_cd);
        if (m_panel && amEnde) {
            // The range keeps its width and moves to the new end. Example: 1000..5000 with a new
            // last cycle 6000 becomes 2000..6000.
            const int spanne = m_ende - m_start;
            m_ende = letzter;
            m_start = check(QStringLiteral("Ch_Zyklenbereich"))->isChecked() ? qMax(m_testErster, m_ende - spanne)
                                                                              : m_testErster;
            QSpinBox *a = spin(QStringLiteral("ED_StartZyklus")), *b = spin(QStringLiteral("ED_EndZyklus"));
            m_guard = true;
            for (QSpinBox *sp : { a, b })
                sp->setRange(m_testErster, qMax(m_testErster, m_testLetzter));
            a->setValue(m_start);
            b->setValue(m_ende);
            m_guard = false;
        }
        m_geholtStufe = -1; // the blocks at the end have grown
        bool gezoomt = false;
        for (int k = 1; k <= 6; ++k)
            gezoomt = gezoomt || m_zoomer[size_t(k)]->zoomRectIndex() > 0;
        // A zoomed chart keeps its range, and that range is fetched again; otherwise
        // ApplyCycleRange moves the axes and requests the range.
        if (gezoomt) {
            QwtPlot *p = m_charts[1];
            const QwtInterval i = p->axisScaleDiv(QwtPlot::xBottom).interval();
            bereichAnfordern(i.minValue(), i.maxValue());
        } else {
            ApplyCycleRange();
        }
        return neu;
    }
    if (!m_nachlauf.aktiv())
        return 0;
    std::vector<TChartZeile> neu;
    const bool ok = m_nachlauf.lesen(m_dm->Db(), neu, fehler);
    // No rows: 0, or −1 if the read failed.
    if (neu.empty())
        return ok ? 0 : -1;
    SerienErzeugen();
    const int alterLetzter = m_cd.LetzterZyklus;
    const bool amEnde = m_ende >= alterLetzter; // the range showed the latest cycles
    // The curves let go of the record's arrays while the rows are added, so that the arrays grow
    // in place (no copy of the points held); then they take the grown arrays back.
    for (Serie &s : m_serien)
        s.kurve->reihe()->loslassen();
    // False when the rows no longer fit the memory budget.
    const bool vollstaendig = m_nachlauf.einarbeiten(neu);
    for (Serie &s : m_serien) {
        if (s.bauteil > 0) {
            const TKanaldaten &k = m_cd.Kanal[size_t(s.bauteil)];
            s.kurve->reihe()->nachtragen(k[KD::Zyklus], k[s.index], k.Anzahl);
        } else if (s.strang > 0) {
            const TStrangDaten &st = m_cd.Strang[size_t(s.strang)];
            s.kurve->reihe()->nachtragen(st[SD::Zyklus], st[s.index], st.Anzahl);
        } else {
            const TKuehlsysDaten &k = m_cd.Kuehlsystem;
            s.kurve->reihe()->nachtragen(k[KS::Zyklus], k[s.index], k.Anzahl);
        }
        s.kurve->datenGeaendert();
    }
    if (!vollstaendig) {
        // Too many points for the memory budget: the next visit of the page loads with a higher
        // compaction.
        m_cd.Geladen = false;
        if (fehler)
            *fehler = QStringLiteral(
                "Zu wenig Speicher: der Werteverlauf wird beim nächsten Anzeigen neu geladen");
        return -1;
    }
    grenzlinienFuettern(m_cd);
    // The spin limits and values follow the new last cycle under the guard, so spinGeaendert does
    // not react.
    if (m_panel && m_cd.LetzterZyklus != alterLetzter) {
        if (amEnde) {
            const int spanne = m_ende - m_start;
            m_ende = m_cd.LetzterZyklus;
            m_start = check(QStringLiteral("Ch_Zyklenbereich"))->isChecked()
                ? qMax(m_cd.ErsterZyklus, m_ende - spanne)
                : m_cd.ErsterZyklus;
        }
        QSpinBox *erster = spin(QStringLiteral("ED_StartZyklus")),
                 *letzter = spin(QStringLiteral("ED_EndZyklus"));
        m_guard = true;
        for (QSpinBox *sp : { erster, letzter })
            sp->setRange(m_cd.ErsterZyklus, qMax(m_cd.ErsterZyklus, m_cd.LetzterZyklus));
        erster->setValue(m_start);
        letzter->setValue(m_ende);
        m_guard = false;
    }
    for (int k = 1; k <= 6; ++k) {
        QwtPlot *p = m_charts[size_t(k)];
        // A zoomed chart stays where the user put it; otherwise the range follows.
        if (m_zoomer[size_t(k)]->zoomRectIndex() == 0) {
            if (m_ende > m_start)
                p->setAxisScale(QwtPlot::xBottom, m_start, m_ende);
            else
                p->setAxisAutoScale(QwtPlot::xBottom, true);
            p->updateAxes();
            m_zoomer[size_t(k)]->setZoomBase(false);
        }
        if (p->isVisible())
            p->replot();
    }
    // −1 if the read reported an error, even though the rows it got are shown.
    return ok ? int(neu.size()) : -1;
}

// Sets m_start/m_ende from the record and the panel. With the box ticked, the start is the last
// cycle minus the count, e.g. 50000 − 10000 = 40000. The start never goes below the first cycle.
// The box ends up ticked exactly when the start is above the first cycle.
void TWerteverlauf::InitCycleRange()
{
    if (!m_panel)
        return;
    QCheckBox *zb = check(QStringLiteral("Ch_Zyklenbereich"));
    QSpinBox *erster = spin(QStringLiteral("ED_StartZyklus")), *anzahl = spin(QStringLiteral("ED_AnzZyklen")),
             *letzter = spin(QStringLiteral("ED_EndZyklus"));
    m_ende = m_cd.LetzterZyklus;
    if (zb->isChecked())
        m_start = m_cd.LetzterZyklus - anzahl->value();
    m_start = qMax(m_start, m_cd.ErsterZyklus);
    zb->setChecked(m_start != m_cd.ErsterZyklus);
    m_guard = true;
    for (QSpinBox *s : { erster, letzter })
        s->setRange(m_cd.ErsterZyklus, qMax(m_cd.ErsterZyklus, m_cd.LetzterZyklus));
    erster->setValue(m_start);
    letzter->setValue(m_ende);
    for (QSpinBox *s : { erster, anzahl, letzter })
        s->setEnabled(zb->isChecked());
    m_guard = false;
    // The count spin is usable only for tests with more than 9999 cycles.
    anzahl->setEnabled(zb->isChecked() && m_cd.AnzahlZyklen > 9999);
}

void TWerteverlauf::ApplyCycleRange()
{
    for (int k = 1; k <= 6; ++k) {
        QwtPlot *p = m_charts[size_t(k)];
        // Only the admin's bottom axis follows the cycle range; the client's follows the time
        // window.
        if (m_admin) {
            if (m_ende > m_start)
                p->setAxisScale(QwtPlot::xBottom, m_start, m_ende);
            else
                p->setAxisAutoScale(QwtPlot::xBottom, true);
        }
        p->updateAxes();
        // The current scale becomes the zoom base, so unzooming returns here.
        m_zoomer[size_t(k)]->setZoomBase(false);
        if (p->isVisible())
            p->replot();
    }
    if (m_admin && m_uebersicht)
        bereichAnfordern(m_start, m_ende > m_start ? m_ende : m_testLetzter);
    // Lets the replots paint without letting user input in.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TWerteverlauf::spinGeaendert(QSpinBox *welcher)
{
    if (m_guard || m_laedt || !m_panel)
        return;
    QSpinBox *erster = spin(QStringLiteral("ED_StartZyklus")), *anzahl = spin(QStringLiteral("ED_AnzZyklen")),
             *letzter = spin(QStringLiteral("ED_EndZyklus"));
    // Any change of a range spin ticks the range box.
    check(QStringLiteral("Ch_Zyklenbereich"))->setChecked(true);
    m_guard = true;
    if (m_spinTimer)
        m_spinTimer->stop();
    // The other end follows the changed spin by the count. Example: first 20000 with count 10000
    // sets last to 30000.
    if (welcher == erster) {
        letzter->setValue(erster->value() + anzahl->value());
    } else if (welcher == letzter) {
        erster->setValue(letzter->value() - anzahl->value());
    } else {
        // A changed count keeps the start if the range is below the last cycle, and keeps the end
        // otherwise.
        if (letzter->value() < m_cd.LetzterZyklus)
            letzter->setValue(erster->value() + anzahl->value());
        else
            erster->setValue(letzter->value() - anzahl->value());
        // Stepping moves by half the count.
        erster->setSingleStep(qMax(1, anzahl->value() / 2));
        letzter->setSingleStep(qMax(1, anzahl->value() / 2));
    }
    // Both ends are clamped to the record's first and last cycle.
    if (erster->value() < m_cd.ErsterZyklus || erster->value() < 0)
        erster->setValue(m_cd.ErsterZyklus);
    if (letzter->value() > m_cd.LetzterZyklus)
        letzter->setValue(m_cd.LetzterZyklus);
    m_guard = false;
    // The new range is applied when the timer runs out, so a run of steps applies once.
    if (m_spinTimer)
        m_spinTimer->start();
    else
        spinTimerAbgelaufen();
}

void TWerteverlauf::spinTimerAbgelaufen()
{
    if (m_spinTimer)
        m_spinTimer->stop();
    m_ende = spin(QStringLiteral("ED_EndZyklus"))->value();
    m_start = spin(QStringLiteral("ED_StartZyklus"))->value();
    ApplyCycleRange();
}

void TWerteverlauf::zyklenbereichGeklickt()
{
    QCheckBox *zb = check(QStringLiteral("Ch_Zyklenbereich"));
    QSpinBox *erster = spin(QStringLiteral("ED_StartZyklus")), *anzahl = spin(QStringLiteral("ED_AnzZyklen")),
             *letzter = spin(QStringLiteral("ED_EndZyklus"));
    m_guard = true;
    // Ticking the box restores the start from the last cycle and the count, never before the first
    // cycle. Unticking shows the whole test.
    if (zb->isChecked()) {
        for (QSpinBox *s : { erster, anzahl, letzter })
            s->setEnabled(true);
        erster->setValue(qMax(m_cd.ErsterZyklus, letzter->value() - anzahl->value()));
        m_ende = letzter->value();
        m_start = erster->value();
    } else {
        m_start = m_cd.ErsterZyklus;
        m_ende = m_cd.LetzterZyklus;
        for (QSpinBox *s : { erster, anzahl, letzter })
            s->setEnabled(false);
    }
    m_guard = false;
    ApplyCycleRange();
}

void TWerteverlauf::verdichtenGeaendert()
{
    // Programmatic changes and changes during loading are ignored.
    if (m_laedt || m_guard)
        return;
    if (m_verdichtenTimer)
        m_verdichtenTimer->start();
    else
        verdichtenTimerAbgelaufen();
}

void TWerteverlauf::verdichtenTimerAbgelaufen()
{
    if (m_verdichtenTimer)
        m_verdichtenTimer->stop();
    if (m_laedt || !m_dm || !m_kopf || m_kopf->AUFTRAGKEY <= 0 || !m_cd.Geladen)
        return;
    // Forces a new fetch of chart 1's visible range with the new factor.
    if (m_uebersicht) {
        // The overview averages the rows it reads for a zoomed-in range by the factor; the blocks
        // of the summary stay as they are.
        m_geholtStufe = -1;
        const QwtInterval i = m_charts[1]->axisScaleDiv(QwtPlot::xBottom).interval();
        bereichAnfordern(i.minValue(), i.maxValue());
        return;
    }
    const int gewuenscht = panelFaktor();
    // No reload when the loader already uses the wanted factor.
    if (gewuenscht == m_dm->Verdichtungsfaktor)
        return;
    ladenMitPanelFaktor(gewuenscht);
    m_cd.Geladen = true;
    ShowChartData(m_cd);
    ApplyChartDisplay();
    HideMsg();
}

// ---------------------------------------------------------------------------------------------
// Client: live points and the sliding time window

void TWerteverlauf::punkteAnhaengen(const QDateTime &zeit, const QVector<TLivePunkt> &punkte)
{
    // Adds the client's live values at one bench time and schedules a batched redraw.
    SerienErzeugen();
    const double x = DatumZahl(zeit);
    for (const TLivePunkt &p : punkte) {
        TChartKurve *c = nullptr;
        // Title forms: with a channel, serie + device text + "_" + channel; a strand serie (ending
        // "_S") + strand number; a device serie + device text; otherwise the plain name or a limit
        // line by its lowercased name.
        if (p.index > 0 && !p.kanal.isEmpty())
            c = m_nachTitel.value(p.serie + BauteilText(p.index) + QLatin1Char('_') + p.kanal);
        else if (p.index > 0 && p.serie.endsWith(QLatin1String("_S")))
            c = m_nachTitel.value(p.serie + QString::number(p.index));
        else if (p.index > 0)
            c = m_nachTitel.value(p.serie + BauteilText(p.index));
        else
            c = m_nachTitel.value(p.serie, m_grenz.value(p.serie.toLower()));
        if (!c)
            continue;
        c->reihe()->anhaengen(x, p.wert);
        c->datenGeaendert();
        if (QwtPlot *pl = c->plot()) {
            for (int k = 1; k <= 6; ++k)
                if (m_charts[size_t(k)] == pl)
                    m_geaendert[size_t(k)] = true;
        }
    }
    neuZeichnenPlanen();
}

void TWerteverlauf::neuZeichnenPlanen()
{
    // A running timer is not restarted, so the first pending point still sees its redraw within 40
    // ms.
    if (!m_neuZeichnen->isActive())
        m_neuZeichnen->start();
}

// Handles each changed, visible chart. grund 0: a full redraw was due; 1: an automatic axis must
// grow; 2: drawing only the new points was not possible. The counters record how often each reason
// occurred.
void TWerteverlauf::neuZeichnenAbgelaufen()
{
    for (int k = 1; k <= 6; ++k) {
        QwtPlot *p = m_charts[size_t(k)];
        if (!m_geaendert[size_t(k)])
            continue;
        m_geaendert[size_t(k)] = false;
        if (!p->isVisible()) {
            m_vollNeu[size_t(k)] = true; // drawn whole when the page shows it again
            continue;
        }
        // New points are added to the drawing as they come; the chart is drawn whole only when an
        // axis changes (the time window moves, an automatic value axis must grow) or points were
        // dropped, so the cost of a record does not grow with the points held.
        const int grund = m_vollNeu[size_t(k)] ? 0 : achseMussNeu(p) ? 1 : !neuePunkteZeichnen(p) ? 2 : -1;
        if (grund >= 0) {
            m_vollNeu[size_t(k)] = false;
            p->replot();
            ++m_vollbilder;
            ++m_vollbildGrund[size_t(grund)];
        }
    }
    ++m_neuzeichnungen;
}

// True if a visible curve on an automatic value axis now reaches outside that axis's current
// interval.
bool TWerteverlauf::achseMussNeu(QwtPlot *p) const
{
    for (int a : { int(QwtPlot::yLeft), int(QwtPlot::yRight) }) {
        if (!p->axisAutoScale(a))
            continue;
        const QwtInterval iv = p->axisScaleDiv(a).interval().normalized();
        for (QwtPlotItem *it : p->itemList(QwtPlotItem::Rtti_PlotCurve)) {
            auto *c = static_cast<TChartKurve *>(it);
            if (!c->isVisible() || c->yAxis() != a || c->dataSize() == 0)
                continue;
            const QRectF r = c->boundingRect(); // kept up to date point by point
            // A negative size marks an empty or invalid bounding box, which is ignored.
            if (r.width() < 0 || r.height() < 0)
                continue;
            if (r.top() < iv.minValue() || r.bottom() > iv.maxValue())
                return true;
        }
    }
    return false;
}

bool TWerteverlauf::neuePunkteZeichnen(QwtPlot *p)
{
    auto *canvas = qobject_cast<QwtPlotCanvas *>(p->canvas());
    const QPixmap *bs = canvas ? canvas->backingStore() : nullptr;
    // The backing store must exist and match the canvas size in device pixels; otherwise nothing
    // can be painted into it.
    if (!bs || bs->isNull() || bs->size() != canvas->size() * bs->devicePixelRatio())
        return false; // nothing drawn yet (or a replot waits for its paint): draw whole
    // As the direct painter of the chart library does it: the series are drawn into the canvas's
    // backing store with the chart's own maps, and only the changed part is shown again.
    const QwtPlotItemList kurven = p->itemList(QwtPlotItem::Rtti_PlotCurve);
    for (QwtPlotItem *it : kurven) {
        auto *c = static_cast<TChartKurve *>(it);
        // gezeichnetBis at or beyond the point count means the series shrank or was replaced.
        if (c->isVisible() && c->gezeichnetBis() >= int(c->dataSize())) {
            ++m_vollbildGrund[3];
            return false; // points were replaced since the drawing: draw whole
        }
    }
    QPainter painter(const_cast<QPixmap *>(bs));
    const QRectF canvasRect = canvas->contentsRect();
    painter.setClipRect(canvasRect);
    QRectF schmutzig;
    for (QwtPlotItem *it : kurven) {
        auto *c = static_cast<TChartKurve *>(it);
        const int n = int(c->dataSize());
        // Curves with no new point since their last drawing are skipped.
        if (!c->isVisible() || n == 0 || c->gezeichnetBis() >= n - 1)
            continue;
        const TChartReihe *r = c->reihe();
        int von = qMax(0, c->gezeichnetBis());
        // The line joins the last point that counts (a skipped null point draws nothing).
        while (c->nullenIgnorieren() && von > 0 && TChartReihe::istNull(r->y().at(von)))
            --von;
        const QwtScaleMap xm = p->canvasMap(c->xAxis()), ym = p->canvasMap(c->yAxis());
        painter.setRenderHint(QPainter::Antialiasing, c->testRenderHint(QwtPlotItem::RenderAntialiased));
        c->drawSeries(&painter, xm, ym, canvasRect, von, n - 1);
        for (int i = von; i < n; ++i) {
            const QPointF pt(xm.transform(r->x().at(i)), ym.transform(r->y().at(i)));
            // The dirty rectangle collects every new point in widget coordinates and is then grown
            // by the pen width plus 2.
            schmutzig |= QRectF(pt, QSizeF(1, 1));
        }
        const double rand = 2 + c->pen().widthF();
        schmutzig.adjust(-rand, -rand, rand, rand);
    }
    painter.end();
    if (!schmutzig.isEmpty())
        canvas->update(schmutzig.toAlignedRect() & canvas->rect());
    return true;
}

// Counts the points held by all curves, the limit lines included.
qint64 TWerteverlauf::punkteGehalten() const
{
    qint64 n = 0;
    for (const Serie &s : m_serien)
        n += qint64(s.kurve->dataSize());
    for (TChartKurve *g : m_grenz)
        n += qint64(g->dataSize());
    return n;
}

double TWerteverlauf::stundenGehalten() const
{
    double von = 0, bis = 0;
    bool erster = true;
    for (const Serie &s : m_serien) {
        const TChartReihe *r = s.kurve->reihe();
        if (r->size() == 0)
            continue;
        const double a = r->x().at(0), b = r->x().at(int(r->size()) - 1);
        von = erster ? a : qMin(von, a);
        bis = erster ? b : qMax(bis, b);
        erster = false;
    }
    // The span from the earliest to the latest X in hours, e.g. 0.5 days gives 12; 0 when all
    // curves are empty.
    return erster ? 0.0 : (bis - von) * 24.0; // X is the date-time in days
}

void TWerteverlauf::AdvanceTimeWindow(const QDateTime &benchZeit)
{
    if (benchZeit.isValid())
        m_fenster.L = DatumZahl(benchZeit);
    bool loeschen = false;
    // The axes stay as they are when the window did not move.
    if (!ZeitfensterWeiter(m_fenster, &loeschen)) {
        neuZeichnenPlanen();
        return;
    }
    for (int k = 1; k <= 6; ++k) {
        QwtPlot *p = m_charts[size_t(k)];
        if (loeschen) {
            for (QwtPlotItem *it : p->itemList(QwtPlotItem::Rtti_PlotCurve)) {
                auto *c = static_cast<TChartKurve *>(it);
                // After a jump, points before the new start are dropped, and a curve counts as
                // changed only if it lost points.
                if (c->dataSize() > 0 && c->reihe()->vorneLoeschen(m_fenster.S) > 0)
                    c->datenGeaendert();
            }
        }
        // Labels at whole minutes or hours, about ten across the window.
        double schritt = 0;
        // The smallest step that gives at most 12 labels. Example: a 6-hour window (360 min) gives
        // 30-minute steps. Windows over 72 hours use 360 minutes.
        for (int minuten : { 5, 10, 15, 30, 60, 120, 180, 360 }) {
            schritt = minuten / 1440.0;
            if ((m_fenster.E - m_fenster.S) / schritt <= 12)
                break;
        }
        p->setAxisScale(QwtPlot::xBottom, m_fenster.S, m_fenster.E, schritt);
        m_zoomer[size_t(k)]->setZoomBase(false);
        m_geaendert[size_t(k)] = true;
        m_vollNeu[size_t(k)] = true;
    }
    neuZeichnenPlanen();
}

bool TWerteverlauf::ClearValueHistory(bool erzwungen)
{
    // Forced calls skip the question.
    const bool leeren = erzwungen || AskYesNo(QStringLiteral("Vorlauf wirklich löschen ?"));
    if (leeren) {
        for (Serie &s : m_serien) {
            if (s.bauteil == 0 && s.strang == 0)
                continue; // the cooling system keeps its points
            s.kurve->reihe()->leeren();
            s.kurve->datenGeaendert();
        }
    }
    // The window is reset to now and one hour even if the points were kept.
    m_fenster.S = m_fenster.E = m_fenster.L = DatumZahl(QDateTime::currentDateTime());
    for (int k = 1; k <= 6; ++k) {
        m_charts[size_t(k)]->setAxisScale(QwtPlot::xBottom, m_fenster.S, m_fenster.S + Stunde, 10 / 1440.0);
        m_geaendert[size_t(k)] = true;
        m_vollNeu[size_t(k)] = true;
    }
    neuZeichnenPlanen();
    return leeren;
}

// ---------------------------------------------------------------------------------------------
// Admin: overview of a long test from its summary pyramid

void TWerteverlauf::pyramideSicherstellen()
{
    if (!m_dm || !m_kopf || m_kopf->AUFTRAGKEY <= 0)
        return;
    FbDatabase &db = m_dm->Db();
    qint32 bis = 0;
    // Builds only a pyramid that exists but is incomplete; a missing or complete one is left
    // alone.
    if (PyramidenZustand(db, m_kopf->AUFTRAGKEY, &bis) != TPyramidenZustand::Unvollstaendig)
        return;
    // A test recorded before the summaries existed: built once (the next opening resumes a build
    // that was cancelled; meanwhile the page reads the rows as before).
    QProgressDialog fortschritt(QStringLiteral("Übersicht der Messdaten wird aufgebaut (Versuch: %1)\n"
                                               "Einmal je Versuch; nach einem Abbruch geht es beim nächsten "
                                               "Öffnen weiter.")
                                    .arg(m_kopf->VERSUCHSNR),
        QStringLiteral("Abbrechen"), 0, 1000, this);
    fortschritt.setObjectName(QStringLiteral("PyramideFortschritt"));
    fortschritt.setWindowTitle(QStringLiteral("Werteverlauf"));
    fortschritt.setMinimumDuration(300);
    fortschritt.setValue(0);
    QString f;
    m_laedt = true;
    const bool ok = PyramideBauen(db, m_kopf->AUFTRAGKEY, [&fortschritt](qint64 fertig, qint64 gesamt) {
        // Progress in thousandths of the build.
        fortschritt.setValue(gesamt > 0 ? int(1000 * fertig / gesamt) : 1000);
        QCoreApplication::processEvents();
        return !fortschritt.wasCanceled();
    }, &f);
    m_laedt = false;
    // A cancelled build is not reported as an error.
    if (!ok && !fortschritt.wasCanceled()) {
        WriteProgramLog(4, QStringLiteral("Übersicht der Messdaten: ") + f);
        ShowError(QStringLiteral("Die Übersicht der Messdaten kann nicht aufgebaut werden:\r") + f);
    }
}

// Switches to overview mode only for a long test whose pyramid is complete and whose cycle range
// can be read. A level of 0 means the test is short enough to read whole. On success it stores the
// test's first and last cycle and its row count (clamped to int).
bool TWerteverlauf::uebersichtVorbereiten()
{
    m_uebersicht = false;
    if (!m_admin || !m_dm || !m_kopf || m_kopf->AUFTRAGKEY <= 0)
        return false;
    FbDatabase &db = m_dm->Db();
    if (PyramidenZustand(db, m_kopf->AUFTRAGKEY) != TPyramidenZustand::Vollstaendig)
        return false;
    qint32 erster = 0, letzter = 0;
    if (!ChartZyklenbereich(db, m_kopf->AUFTRAGKEY, &erster, &letzter))
        return false;
    // Short tests are read whole as before.
    if (PyramidenStufeFuer(qint64(letzter) - erster, UebersichtPunkte, UebersichtHoechstens) == 0)
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ChartReferenzenErmitteln(db, *m_kopf);
    QApplication::restoreOverrideCursor();
    m_uebersicht = true;
    m_testErster = erster;
    m_testLetzter = letzter;
    m_testZeilen = int(qMin<qint64>(m_kopf->ANZAHLDATENSAETZE, std::numeric_limits<int>::max()));
    m_geholtStufe = -1;
    return true;
}

void TWerteverlauf::uebersichtLaden()
{
    // A fetch still running belongs to the old state, and its result is dropped.
    ++m_abrufNr;
    ClearChartData(m_cd);
    m_huelle.leeren();
    m_cd.ErsterZyklus = m_testErster;
    m_cd.LetzterZyklus = m_testLetzter;
    m_cd.AnzahlZyklen = m_testZeilen;
    m_guard = true;
    // The count spin and range box decide, through InitCycleRange, which range shows first.
    if (spin(QStringLiteral("ED_AnzZyklen"))->value() < m_testLetzter - m_testErster
        && check(QStringLiteral("Ch_Zyklenbereich"))->isChecked())
        check(QStringLiteral("Ch_Zyklenbereich"))->setChecked(true);
    m_guard = false;
    InitCycleRange();
    // The first picture is read here (the page has nothing to show before it); later ranges come
    // in the background.
    const qint32 von = m_start, bis = m_ende > m_start ? m_ende : m_testLetzter;
    const qint32 spanne = qMax(1, bis - von);
    const int stufe = PyramidenStufeFuer(spanne, UebersichtPunkte, UebersichtHoechstens);
    // Half a span is read on either side, clamped to the test. Example: 100000..200000 reads
    // 50000..250000.
    const qint32 hv = qMax(m_testErster, von - spanne / 2), hb = qMin(m_testLetzter, bis + spanne / 2);
    TChartDaten cd;
    TChartHuelle h;
    QString f;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_laedt = true;
    // A level above 0 reads summary blocks with their bands; level 0 reads raw rows with the
    // panel's factor.
    const bool ok = stufe > 0 ? ChartdatenAusPyramide(m_dm->Db(), *m_kopf, stufe, hv, hb, cd, h, &f)
                              : ChartdatenBereichLesen(m_dm->Db(), *m_kopf, panelFaktor(), hv, hb, cd, &f);
    m_laedt = false;
    QApplication::restoreOverrideCursor();
    if (!ok) {
        WriteProgramLog(4, QStringLiteral("Chartdaten: ") + f);
        ShowError(QStringLiteral("Messdaten können nicht gelesen werden:\r") + f);
    }
    bereichUebernehmen(cd, h, hv, hb, stufe);
    // A failed read leaves the page marked as not loaded.
    m_cd.Geladen = ok;
    if (!m_holDb && !m_holer) {
        // The fetching thread's attachment is made now, so that the first zoom does not wait for it.
        m_holDb = std::make_shared<FbDatabase>();
        std::shared_ptr<FbDatabase> db = m_holDb;
        const FbConnectionParams p = m_dm->VerbindungsParameter();
        // The thread only connects; its finished handler starts any fetch that was requested
        // meanwhile.
        m_holer = QThread::create([db, p] { db->connect(p); });
        connect(m_holer, &QThread::finished, this, [this] {
            m_holer->deleteLater();
            m_holer = nullptr;
            if (m_abrufGeplant && !m_abrufTimer->isActive())
                abrufStarten();
        });
        m_holer->start();
    }
    HideMsg();
    ApplyCycleRange();
    ApplyChartDisplay();
}

void TWerteverlauf::bereichAnfordern(double von, double bis)
{
    if (!m_admin || !m_uebersicht || !m_abrufTimer)
        return;
    // The range is widened to whole cycles and clamped to the test.
    const qint32 v = qint32(qBound<double>(m_testErster, std::floor(von), m_testLetzter));
    const qint32 b = qint32(qBound<double>(m_testErster, std::ceil(bis), m_testLetzter));
    if (b < v)
        return;
    m_gewuenschtVon = v;
    m_gewuenschtBis = b;
    const int stufe = PyramidenStufeFuer(qint64(b) - v, UebersichtPunkte, UebersichtHoechstens);
    // Already there: the range lies within what was fetched, at the level it asks for.
    if (stufe == m_geholtStufe && v >= m_geholtVon && b <= m_geholtBis && (stufe > 0 || m_geholtFaktor == panelFaktor()))
        return;
    m_abrufGeplant = true;
    // The 100 ms timer merges a burst of requests into one fetch of the latest range.
    m_abrufTimer->start();
}

void TWerteverlauf::abrufStarten()
{
    // Only one fetch runs at a time.
    if (m_holer || !m_dm || !m_kopf)
        return; // the running fetch starts the next one when it ends
    m_abrufGeplant = false;
    const qint32 von = m_gewuenschtVon, bis = m_gewuenschtBis;
    const qint32 spanne = qMax(1, bis - von);
    const int stufe = PyramidenStufeFuer(spanne, UebersichtPunkte, UebersichtHoechstens);
    if (stufe == m_geholtStufe && von >= m_geholtVon && bis <= m_geholtBis
        && (stufe > 0 || m_geholtFaktor == panelFaktor()))
        return;
    // Half a range either side: a pan by half a window finds its points already there.
    const qint32 hv = qMax(m_testErster, von - spanne / 2), hb = qMin(m_testLetzter, bis + spanne / 2);
    const int faktor = panelFaktor();
    const int nr = m_abrufNr;
    if (!m_holDb)
        m_holDb = std::make_shared<FbDatabase>();
    struct Ergebnis {
        TVersuchskopfDaten kopf;
        TChartDaten cd;
        TChartHuelle h;
        bool ok = false;
        QString fehler;
    };
    auto e = std::make_shared<Ergebnis>();
    // The thread works on a copy of the header, not on m_kopf.
    e->kopf = *m_kopf;
    const FbConnectionParams p = m_dm->VerbindungsParameter();
    std::shared_ptr<FbDatabase> db = m_holDb;
    m_holer = QThread::create([e, db, p, stufe, hv, hb, faktor] {
        if (!db->isConnected() && !db->connect(p)) {
            e->fehler = db->lastError();
            return;
        }
        e->ok = stufe > 0 ? ChartdatenAusPyramide(*db, e->kopf, stufe, hv, hb, e->cd, e->h, &e->fehler)
                          : ChartdatenBereichLesen(*db, e->kopf, faktor, hv, hb, e->cd, &e->fehler);
        // After a failure with a dead connection, it is dropped so that the next fetch connects
        // again.
        if (!e->ok && !db->ping())
            db->disconnect(); // attached anew next time
    });
    connect(m_holer, &QThread::finished, this, [this, e, nr, stufe, hv, hb, faktor] {
        m_holer->deleteLater();
        m_holer = nullptr;
        // Results of an older test (changed m_abrufNr) or from outside overview mode are dropped.
        if (nr == m_abrufNr && m_uebersicht) {
            if (e->ok) {
                m_geholtFaktor = faktor;
                bereichUebernehmen(e->cd, e->h, hv, hb, stufe);
                for (int k = 1; k <= 6; ++k)
                    if (m_charts[size_t(k)]->isVisible())
                        m_charts[size_t(k)]->replot();
            } else {
                WriteProgramLog(4, QStringLiteral("Chartdaten: ") + e->fehler);
            }
        }
        // Starts the fetch that was requested while this one ran, unless its timer is still
        // pending.
        if (m_abrufGeplant && !m_abrufTimer->isActive())
            abrufStarten();
    });
    m_holer->start();
}

void TWerteverlauf::bereichUebernehmen(const TChartDaten &cd, const TChartHuelle &h, qint32 von, qint32 bis, int stufe)
{
    // The loaded flag survives the replacement of the record.
    const bool geladen = m_cd.Geladen;
    m_cd = cd;
    m_huelle = h;
    m_huelle.stufe = stufe;
    // The page's record speaks of the whole test; its arrays of the fetched range.
    m_cd.ErsterZyklus = m_testErster;
    m_cd.LetzterZyklus = m_testLetzter;
    m_cd.AnzahlZyklen = m_testZeilen;
    m_cd.Geladen = geladen;
    ChartGrenzlinienSetzen(*m_kopf, m_testErster, m_testLetzter, m_cd);
    m_geholtVon = von;
    m_geholtBis = bis;
    m_geholtStufe = stufe;
    // Raw rows remember their factor so that bereichAnfordern can tell whether a refetch is
    // needed.
    if (stufe == 0)
        m_geholtFaktor = panelFaktor();
    seriendatenFuettern();
}

void TWerteverlauf::seriendatenFuettern()
{
    SerienErzeugen();
    grenzlinienFuettern(m_cd);
    const TChartDaten &cd = m_cd;
    for (Serie &s : m_serien) {
        if (s.bauteil > 0) {
            const TKanaldaten &k = cd.Kanal[size_t(s.bauteil)];
            FeedSeries(s.kurve, k.Anzahl, k[KD::Zyklus], k[s.index]);
        } else if (s.strang > 0) {
            const TStrangDaten &st = cd.Strang[size_t(s.strang)];
            FeedSeries(s.kurve, st.Anzahl, st[SD::Zyklus], st[s.index]);
        } else {
            FeedSeries(s.kurve, cd.Kuehlsystem.Anzahl, cd.Kuehlsystem[KS::Zyklus], cd.Kuehlsystem[s.index]);
        }
    }
    huellenFuettern();
}

// m_huellen runs parallel to m_serien by index and only grows. Bands have data only in overview
// mode at a pyramid level above 0; otherwise they are emptied.
void TWerteverlauf::huellenFuettern()
{
    if (m_huellen.size() < m_serien.size())
        m_huellen.resize(m_serien.size());
    const bool zeigen = m_uebersicht && m_huelle.stufe > 0;
    for (int i = 0; i < m_serien.size(); ++i) {
        const Serie &s = m_serien[i];
        QwtPlotIntervalCurve *&band = m_huellen[i];
        if (!zeigen) {
            if (band)
                band->setSamples(QVector<QwtIntervalSample>());
            continue;
        }
        const TChartValues *x = nullptr, *lo = nullptr, *hi = nullptr;
        int n = 0;
        if (s.bauteil > 0) {
            x = &m_cd.Kanal[size_t(s.bauteil)][KD::Zyklus];
            lo = &m_huelle.kanalUnten[size_t(s.bauteil)][size_t(s.index)];
            hi = &m_huelle.kanalOben[size_t(s.bauteil)][size_t(s.index)];
            n = m_cd.Kanal[size_t(s.bauteil)].Anzahl;
        } else if (s.strang > 0) {
            x = &m_cd.Strang[size_t(s.strang)][SD::Zyklus];
            lo = &m_huelle.strangUnten[size_t(s.strang)][size_t(s.index)];
            hi = &m_huelle.strangOben[size_t(s.strang)][size_t(s.index)];
            n = m_cd.Strang[size_t(s.strang)].Anzahl;
        } else {
            x = &m_cd.Kuehlsystem[KS::Zyklus];
            lo = &m_huelle.kuehlUnten[size_t(s.index)];
            hi = &m_huelle.kuehlOben[size_t(s.index)];
            n = m_cd.Kuehlsystem.Anzahl;
        }
        // Only points with a value on both band edges are used.
        n = qMin(n, qMin(lo->size(), hi->size()));
        QVector<QwtIntervalSample> proben;
        proben.reserve(n);
        for (int j = 0; j < n; ++j) {
            const double a = lo->at(j), b = hi->at(j);
            // Both edges at 0 means the block had no measured value, so no band is drawn there.
            if (a == 0.0 && b == 0.0)
                continue; // no measured value in the block
            proben.append(QwtIntervalSample(x->at(j), a, b));
        }
        if (!band) {
            band = new QwtPlotIntervalCurve(s.kurve->title());
            band->setItemAttribute(QwtPlotItem::Legend, false);
            // The band is drawn just below its curve, without an outline, on the same value axis.
            band->setZ(s.kurve->z() - 1);
            band->setYAxis(s.kurve->yAxis());
            band->setPen(QPen(Qt::NoPen));
            band->attach(m_charts[size_t(s.chart)]);
        }
        band->setSamples(proben);
    }
    huellenSichtbarkeit();
}

void TWerteverlauf::huellenSichtbarkeit()
{
    for (int i = 0; i < m_huellen.size() && i < m_serien.size(); ++i) {
        QwtPlotIntervalCurve *band = m_huellen[i];
        if (!band)
            continue;
        const TChartKurve *k = m_serien[i].kurve;
        QColor farbe = k->pen().color();
        // The band takes its curve's colour at alpha 70, so the curve stays readable through it.
        farbe.setAlpha(70);
        band->setBrush(farbe);
        // A band shows only with its curve, in overview mode at a pyramid level above 0, and only
        // when it has samples.
        band->setVisible(m_uebersicht && m_huelle.stufe > 0 && k->isVisible() && band->dataSize() > 0);
    }
}

// The band of the series with this title, or null when it is hidden or missing.
QwtPlotIntervalCurve *TWerteverlauf::huelle(const QString &titel) const
{
    for (int i = 0; i < m_huellen.size() && i < m_serien.size(); ++i)
        if (m_serien[i].kurve->title().text() == titel)
            return m_huellen[i] && m_huellen[i]->isVisible() ? m_huellen[i] : nullptr;
    return nullptr;
}
