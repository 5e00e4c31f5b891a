/*
 * Shows the cooling curves of the active devices on a chart with a logarithmic time axis, next to
 * a panel of device and curve-kind check boxes, and exports them as CSV files. The curves reach
 * m_sets either one at a time through kurveEmpfangen (client, last cycle only) or all at once
 * through LoadCoolingCurves from m_dm (admin). They are stored by kind index and device number.
 * ShowCoolingCurves and FeedCoolingCurves copy them into the QwtPlotCurve objects in m_serien,
 * which are keyed by TAkkArt::titel, and SetCoolingCurveVisibility applies the check boxes. Every
 * curve is plotted against the shared time base m_zeit, so setZeitbasis must run before data can
 * appear. Axis ranges, colours and pen styles live in the shared settings m_e.
 */
#include "abkuehlkurven.h"

#include "achsenplot.h"
#include "chartreihe.h"
#include "chartwerkzeug.h"
#include "korvlib_ini.h"
#include "korvlib_str.h"
#include "operatorprompt.h"
#include "processenv.h"
#include "speicherdialog.h"
#include "tdmvelka.h"

#include "fosetupax.h"
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>
#include <qwt_plot_curve.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_zoomer.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_engine.h>
#include <qwt_scale_widget.h>

namespace {

// Tick values of the time axis in milliseconds with their texts. ZeitachseBeschriften walks the
// table in order, so it must stay ascending.
const std::pair<double, const char *> Zeitlabels[] = { { 0.005, "5 µs" }, { 0.01, "10 µs" },
    { 0.02, "20 µs" }, { 0.05, "50 µs" }, { 0.1, "100 µs" }, { 0.2, "200 µs" }, { 0.5, "500 µs" },
    { 1, "1,0 ms" }, { 2, "2,0 ms" }, { 5, "5,0 ms" }, { 10, "10 ms" }, { 20, "20 ms" }, { 50, "50 ms" },
    { 100, "100 ms" }, { 200, "200 ms" }, { 500, "500 ms" }, { 1000, "1,0 s" }, { 2000, "2,0 s" },
    { 5000, "5,0 s" }, { 10000, "10 s" }, { 20000, "20 s" }, { 50000, "50 s" }, { 100000, "100 s" },
    { 200000, "200 s" }, { 500000, "500 s" } };

// Labels of the time axis: the texts of the table at their values, other values in the format.
class TZeitSkala : public QwtScaleDraw
{
public:
    // Exact texts by tick value, refilled by LabelTimeAxis on each relabel.
    QMap<double, QString> texte;
    // A number pattern such as "0.00"; only the count of characters after the '.' is used.
    QString format;
    // Table texts win over the format; the relative tolerance of 1e-9 lets a tick value that
    // differs from a key only by floating-point rounding still find its text.
    QwtText label(double v) const override
    {
        for (auto it = texte.cbegin(); it != texte.cend(); ++it)
            if (qAbs(it.key() - v) <= 1e-9 * qMax(1.0, qAbs(v)))
                return it.value();
        // The decimals are the characters after the point: "0.00" gives 2, so 3.5 shows as "3.50",
        // and "0" (no point) gives 0.
        const int nachkomma
            = format.contains(QLatin1Char('.')) ? format.size() - format.indexOf(QLatin1Char('.')) - 1 : 0;
        return QString::number(v, 'f', nachkomma);
    }
};

} // namespace

// Picks the labels above start up to the first one beyond ende, and pulls the axis end to just
// below that label. Example: start 0.005, ende 1000 appends 0.01 to 1000, then 2000, sets ende to
// 1999.9 and stops. LabelTimeAxis later drops the 2000 label because it lies beyond the new end.
TZeitachse ZeitachseBeschriften(double start, double ende)
{
    TZeitachse a;
    a.start = start;
    a.ende = ende;
    // A label equal to start is skipped, so the first tick always lies strictly inside the range.
    for (const auto &l : Zeitlabels) {
        if (l.first <= start)
            continue;
        a.labels.append({ l.first, QString::fromUtf8(l.second) });
        // If ende exceeds every table value, the loop runs out without a break and ende is kept.
        if (l.first > ende) {
            a.ende = l.first - 0.1;
            break;
        }
    }
    // Guards the case where the next label lies less than 0.1 above start, e.g. start 19.95 gives
    // ende 19.9; the axis then gets a 0.001 wide range instead of a reversed one.
    if (a.ende < a.start)
        a.ende = a.start + 0.001;
    return a;
}

// Decimals for a zoomed time axis, from a twentieth of the visible width: 0..1 ms gives w 0.05 and
// "0.00", and 0..300 ms gives w 15 and "0".
QString ZoomFormat(double min, double max)
{
    const double w = (max - min) / 20.0;
    if (w < 0.01)
        return QStringLiteral("0.000");
    if (w < 0.1)
        return QStringLiteral("0.00");
    if (w >= 10)
        return QStringLiteral("0");
    return QStringLiteral("0.0");
}

// Builds the curve name that keys m_serien, so each kind must give a distinct text. Example: last,
// diode, Zth, extrapolated gives "Last_tD_Zth_EX" followed by the device text.
QString TAkkArt::titel(int nr) const
{
    QString t = letzte ? QStringLiteral("Last_") : QStringLiteral("First_");
    t += diode ? QStringLiteral("tD_") : QStringLiteral("tVm_");
    // The Zth part carries its own extrapolated suffix; otherwise extrapolated curves get "EX_".
    if (zth)
        t += extrapoliert ? QStringLiteral("Zth_EX") : QStringLiteral("Zth_");
    else if (extrapoliert)
        t += QStringLiteral("EX_");
    return t + BauteilText(nr);
}

// ---------------------------------------------------------------------------------------------

TAbkuehlkurven::TAbkuehlkurven(bool admin, TChartEinstellungen &einst, QWidget *parent)
    : QWidget(parent)
    , m_admin(admin)
    , m_e(einst)
{
    // The object name and the child names below are what check() and findChild look up.
    setObjectName(QStringLiteral("Abkuehlkurven"));
    // The layout must exist before panelAufbauen, which adds the panel's scroll area to it as the
    // first item.
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    // The panel comes first so the chart becomes item 1, which the setStretch call below widens.
    panelAufbauen();
    m_chart = new TAchsenPlot(this);
    m_chart->setObjectName(QStringLiteral("ChartAK"));
    // With automatic replot off, every change below must end in an explicit replot.
    m_chart->setAutoReplot(false);
    // A logarithmic time axis needs positive bounds, which is why LabelTimeAxis never starts below
    // 0.005 ms.
    m_chart->setAxisScaleEngine(QwtPlot::xBottom, new QwtLogScaleEngine);
    m_chart->setAxisScaleDraw(QwtPlot::xBottom, new TZeitSkala);
    m_chart->setAxisTitle(QwtPlot::xBottom, QStringLiteral("[ms]"));
    auto *grid = new QwtPlotGrid;
    grid->setMajorPen(QPen(Qt::gray, 0, Qt::DotLine));
    grid->attach(m_chart);
    // Zooming is done on the canvas; the zoomer's base is reset in ShowCoolingCurves after each
    // redraw.
    m_zoomer = new TChartZoomer(m_chart->canvas());
    // Dragging moves the curves up and down; the chart counts as zoomed from then on.
    auto *panner = VertikalPanner(m_chart);
    connect(panner, &QwtPlotPanner::panned, this, [this] {
        m_gezoomt = true;
        LabelTimeAxis();
        m_chart->replot();
    });
    // Zoom index 0 is the unzoomed base: the axis goes back to the settings format; any deeper
    // level picks decimals from the zoomed width.
    connect(m_zoomer, &QwtPlotZoomer::zoomed, this, [this](const QRectF &r) {
        auto *skala = static_cast<TZeitSkala *>(m_chart->axisScaleDraw(QwtPlot::xBottom));
        if (m_zoomer->zoomRectIndex() == 0) {
            m_gezoomt = false;
            skala->format = m_e.akkUnten.form;
        } else {
            m_gezoomt = true;
            skala->format = ZoomFormat(r.left(), r.right());
        }
        LabelTimeAxis();
        m_chart->replot();
    });
    // The filters turn a click on an axis into its dialog and a double-click on the canvas into
    // the chart editor; see eventFilter.
    m_chart->axisWidget(QwtPlot::yLeft)->installEventFilter(this);
    m_chart->axisWidget(QwtPlot::xBottom)->installEventFilter(this);
    m_chart->canvas()->installEventFilter(this);
    layout()->addWidget(m_chart);
    static_cast<QHBoxLayout *>(layout())->setStretch(1, 1);

    // Only the client gets the fit-result legend, so fitErgebnis and legendePlatzieren must
    // tolerate a null m_legende.
    if (!m_admin) {
        // Legend of the fit results on the chart, right-aligned.
        const bool beide = ProgrammOptionen().Use_TempVmandDiode;
        // One row per active device; three columns (number, Tj difference, max error), or five
        // when diode temperatures are also used.
        m_legende = new QTableWidget(AktiveBauteile().size(), beide ? 5 : 3, m_chart);
        m_legende->setObjectName(QStringLiteral("WT_Grid"));
        QStringList koepfe { QStringLiteral("Nr"),
            ReadIniString(
                QStringLiteral("Velka"), QStringLiteral("Header_Diff_TJ"), QStringLiteral("Diff Tj (°C)")),
            ReadIniString(QStringLiteral("Velka"), QStringLiteral("Header_Max_Fehler"),
                QStringLiteral("Max Fehler (mV)")) };
        if (beide)
            koepfe << ReadIniString(
                QStringLiteral("Velka"), QStringLiteral("Header_Diff_tD"), QStringLiteral("Diff tD (°C)"))
                   << ReadIniString(QStringLiteral("Velka"), QStringLiteral("Header_Max_Fehler_td"),
                          QStringLiteral("Max Fehler (mV)"));
        m_legende->setHorizontalHeaderLabels(koepfe);
        m_legende->verticalHeader()->hide();
        m_legende->setEditTriggers(QAbstractItemView::NoEditTriggers);
        const QString wurzel = QStringLiteral("max.|f(√t)-y| zwischen P1 u. P2   ");
        for (int r = 0; r < AktiveBauteile().size(); ++r) {
            m_legende->setItem(r, 0, new QTableWidgetItem(BauteilText(AktiveBauteile().at(r))));
            for (int c = 1; c < m_legende->columnCount(); ++c) {
                auto *it = new QTableWidgetItem;
                // Columns 1 and 3 hold the extrapolated-minus-measured differences; columns 2 and
                // 4 hold the maximum fit error.
                it->setToolTip(c == 1 ? QStringLiteral("tVm,extrapoliert(t=0)-tVm(t=Mp)   ")
                        : c == 3      ? QStringLiteral("tD,extrapoliert(t=0)-tD(t=Mp)   ")
                                      : wurzel);
                m_legende->setItem(r, c, it);
            }
        }
        m_legende->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_legende->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_legende->resizeColumnsToContents();
        // The fixed size fits all columns and rows exactly, since both scroll bars are off; the
        // extra 2 px cover the frame.
        int breite = 2;
        for (int c = 0; c < m_legende->columnCount(); ++c)
            breite += m_legende->columnWidth(c);
        m_legende->setFixedSize(breite,
            m_legende->verticalHeader()->defaultSectionSize() * AktiveBauteile().size()
                + m_legende->horizontalHeader()->sizeHint().height() + 2);
    }
    // Starts empty: it hides the curves, clears the stored curve data and, for the client, resets
    // the time end and value ranges.
    ClearCoolingCurves(true);
}

namespace {
// The client spells some of the boxes differently.
QString clientName(const QString &name)
{
    // Names not in the table are returned unchanged, so the admin names serve as keys on both
    // sides.
    static const QHash<QString, QString> namen { { QStringLiteral("Ch_Togglemode"),
                                                     QStringLiteral("CH_togglemode") },
        { QStringLiteral("Ch_Tempzeigen"), QStringLiteral("CH_Tempzeigen") },
        { QStringLiteral("Ch_AnzeigeDiskret"), QStringLiteral("CH_anzeigediskret") },
        { QStringLiteral("Ch_AnzeigeWurzelt"), QStringLiteral("CH_AnzeigeWurzelt") } };
    return namen.value(name, name);
}
} // namespace

// Callers always pass the admin spelling. The result is null for a box the role does not create,
// e.g. Ch_First or Ch_alleausDB on the client.
QCheckBox *TAbkuehlkurven::check(const QString &name) const
{
    return findChild<QCheckBox *>(m_admin ? name : clientName(name));
}

// Null when no curve of that title was created.
QwtPlotCurve *TAbkuehlkurven::serie(const QString &titel) const
{
    return m_serien.value(titel);
}

// Builds the left panel and connects its controls. Check-box clicks re-feed or re-filter the
// curves, and device clicks go through kanalGeklickt.
void TAbkuehlkurven::panelAufbauen()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel_AKK"));
    panel->setFixedWidth(170);
    auto *v = new QVBoxLayout(panel);
    v->setContentsMargins(4, 4, 4, 4);
    v->addWidget(new QLabel(QStringLiteral("Auswahl Prüfling"), panel));
    m_kanaele = new QListWidget(panel);
    m_kanaele->setObjectName(QStringLiteral("CL_Kanaele"));
    // The device number rides in Qt::UserRole; it is the index into bauteilFlag, bauteilFarbe and
    // each curve set.
    for (int nr : AktiveBauteile()) {
        auto *it = new QListWidgetItem(BauteilText(nr), m_kanaele);
        it->setData(Qt::UserRole, nr);
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(Qt::Checked);
    }
    // Height for every device row, so the list itself never scrolls; the panel's scroll area
    // handles overflow.
    m_kanaele->setFixedHeight(m_kanaele->sizeHintForRow(0) * AktiveBauteile().size() + (m_admin ? 6 : 8));
    v->addWidget(m_kanaele);
    // Code that sets check states itself blocks this signal with a QSignalBlocker, so
    // kanalGeklickt only sees user clicks.
    connect(m_kanaele, &QListWidget::itemChanged, this, [this] { kanalGeklickt(); });
    v->addSpacing(10);
    // Creates a check box under the role's spelling, so that check() finds it again.
    auto box = [&](const char *name, const char *text, bool an) {
        auto *c = new QCheckBox(QString::fromUtf8(text), panel);
        c->setObjectName(m_admin ? QString::fromLatin1(name) : clientName(QString::fromLatin1(name)));
        c->setChecked(an);
        v->addWidget(c);
        return c;
    };
    const TProgrammOptionen &o = ProgrammOptionen();
    box("Ch_Togglemode", "toggle", false);
    // The unit choice is remembered per role in the ini file and saved again on each click.
    QCheckBox *temp = box("Ch_Tempzeigen", "°C",
        ReadIniBool(QStringLiteral("Programm"),
            m_admin ? QStringLiteral("AKK_Tempzeigen_Admin") : QStringLiteral("AKK_Tempzeigen_Client"),
            false));
    if (m_admin) {
        box("Ch_First", "Erste", true);
        box("Ch_Last", "Letzte", true);
    }
    auto *alle = new QPushButton(QStringLiteral("Alle &ein"), panel);
    alle->setObjectName(QStringLiteral("Btn_AKKAlle"));
    auto *keine = new QPushButton(QStringLiteral("Alle &aus"), panel);
    keine->setObjectName(QStringLiteral("Btn_AKKKeine"));
    v->addWidget(alle);
    v->addWidget(keine);
    v->addWidget(new QLabel(QStringLiteral("Kurven- anfang"), panel));
    box("Ch_AnzeigeDiskret", "gemessen", true);
    box("Ch_AnzeigeWurzelt", "extrapoliert", true);
    // Hidden boxes keep their checked state, and sichtbar still reads it: with Zth off, "Velka"
    // stays checked and the non-Zth curves pass the filter.
    box("Ch_Velka", "Velka", true)->setVisible(o.Use_ZTH);
    box("Ch_zth", "Zth", false)->setVisible(o.Use_ZTH);
    box("Ch_Tvm", "tVm", true)->setVisible(o.Use_TempVmandDiode);
    box("ch_tDiode", "tDiode", false)->setVisible(o.Use_TempVmandDiode);
    auto *exp = new QPushButton(QStringLiteral("Export"), panel);
    exp->setObjectName(QStringLiteral("Btn_ExportAKK"));
    exp->setToolTip(QStringLiteral("CSV Export"));
    // The admin's export starts disabled and is enabled by LoadCoolingCurves once last-cycle data
    // exists.
    exp->setEnabled(!m_admin);
    v->addWidget(exp);
    if (m_admin)
        box("Ch_alleausDB", " Alle Akk   aus DB", true);
    if (m_admin) {
        // The thermal evaluation of the current device's curves (the admin opens its window).
        auto *zth = new QPushButton(QStringLiteral("Zth-Auswertung"), panel);
        zth->setObjectName(QStringLiteral("Btn_ZthAuswertung"));
        zth->setToolTip(QStringLiteral("Zth, Zeitkonstantenspektrum und Strukturfunktion des gewählten Prüflings"));
        v->addWidget(zth);
        // Emits the device for the Zth evaluation: the current list item, else the first checked
        // one, else 0.
        connect(zth, &QPushButton::clicked, this, [this] {
            QListWidgetItem *it = m_kanaele->currentItem();
            for (int k = 0; !it && k < m_kanaele->count(); ++k)
                if (m_kanaele->item(k)->checkState() == Qt::Checked)
                    it = m_kanaele->item(k);
            // The kind shown alone decides; else the Zth curves when the device has any.
            const QCheckBox *zthKurven = check(QStringLiteral("Ch_zth")), *velka = check(QStringLiteral("Ch_Velka"));
            const bool mitZth = zthKurven && !zthKurven->isHidden() && zthKurven->isChecked();
            const bool mitVelka = velka && !velka->isHidden() && velka->isChecked();
            const QCheckBox *erste = check(QStringLiteral("Ch_First")), *letzte = check(QStringLiteral("Ch_Last"));
            // The second argument is true only when First is checked and Last is not. The third is
            // 1 for Zth alone, 0 for the other kind alone, and -1 when both or neither are shown;
            // hidden boxes count as unchecked here.
            emit zthAuswertungGewuenscht(it ? it->data(Qt::UserRole).toInt() : 0,
                erste && erste->isChecked() && !(letzte && letzte->isChecked()),
                mitZth == mitVelka ? -1 : (mitZth ? 1 : 0));
        });
    }
    v->addStretch(1);
    // Many devices on a small screen: the panel scrolls instead of squeezing its controls.
    auto *rollen = new QScrollArea(this);
    rollen->setObjectName(QStringLiteral("Panel_AKK_Rollbereich"));
    rollen->setWidget(panel);
    rollen->setWidgetResizable(true);
    rollen->setFrameShape(QFrame::NoFrame);
    rollen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rollen->setFixedWidth(panel->width() + 18);
    static_cast<QHBoxLayout *>(layout())->addWidget(rollen);

    // Only the boxes that change which curves are fed or shown are connected; boxes the role lacks
    // return null and are skipped.
    for (const char *n : { "Ch_First", "Ch_Last", "Ch_AnzeigeDiskret", "Ch_AnzeigeWurzelt", "Ch_Velka",
             "Ch_zth", "Ch_Tvm", "ch_tDiode" }) {
        if (QCheckBox *c = check(QString::fromLatin1(n)))
            connect(c, &QCheckBox::clicked, this, [this] {
                ShowCoolingCurves();
                SetCoolingCurveVisibility();
            });
    }
    // Changing the unit needs a full refeed, because the curves swap between the temperature and
    // millivolt value arrays.
    connect(temp, &QCheckBox::clicked, this, [this](bool an) {
        ShowCoolingCurves();
        WriteIniBool(QStringLiteral("Programm"),
            m_admin ? QStringLiteral("AKK_Tempzeigen_Admin") : QStringLiteral("AKK_Tempzeigen_Client"), an);
        CloseIni();
    });
    // Sets all devices at once. Signals are blocked so kanalGeklickt does not run per item, where
    // toggle mode would undo the change.
    auto alleSetzen = [this](bool an) {
        {
            const QSignalBlocker b(m_kanaele);
            for (int i = 0; i < m_kanaele->count(); ++i)
                m_kanaele->item(i)->setCheckState(an ? Qt::Checked : Qt::Unchecked);
        }
        for (int i = 0; i < m_kanaele->count(); ++i)
            m_e.bauteilFlag[size_t(m_kanaele->item(i)->data(Qt::UserRole).toInt())] = an;
        SetCoolingCurveVisibility();
    };
    connect(alle, &QPushButton::clicked, this, [alleSetzen] { alleSetzen(true); });
    connect(keine, &QPushButton::clicked, this, [alleSetzen] { alleSetzen(false); });
    connect(exp, &QPushButton::clicked, this, &TAbkuehlkurven::ExportCoolingCurves);
}

// Finds the item whose check state differs from its flag, i.e. the one just clicked (the last one
// if several differ). In toggle mode every other item gets the opposite state. Example: three
// devices all on, and the user unchecks #2: #1 and #3 stay on, #2 goes off. Checking #2 while all
// are off leaves only #2 on. Finally all flags are copied from the list.
void TAbkuehlkurven::kanalGeklickt()
{
    QListWidgetItem *geaendert = nullptr;
    for (int i = 0; i < m_kanaele->count(); ++i) {
        QListWidgetItem *it = m_kanaele->item(i);
        const bool an = it->checkState() == Qt::Checked;
        if (an != m_e.bauteilFlag[size_t(it->data(Qt::UserRole).toInt())])
            geaendert = it;
    }
    // Without a changed item, e.g. after an externally synchronised list, toggle mode does
    // nothing.
    if (geaendert && check(QStringLiteral("Ch_Togglemode"))->isChecked()) {
        const QSignalBlocker b(m_kanaele);
        const Qt::CheckState andere = geaendert->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked;
        for (int i = 0; i < m_kanaele->count(); ++i)
            if (m_kanaele->item(i) != geaendert)
                m_kanaele->item(i)->setCheckState(andere);
    }
    for (int i = 0; i < m_kanaele->count(); ++i)
        m_e.bauteilFlag[size_t(m_kanaele->item(i)->data(Qt::UserRole).toInt())]
            = m_kanaele->item(i)->checkState() == Qt::Checked;
    SetCoolingCurveVisibility();
}

// Stores the shared time base in milliseconds, e.g. 0.00005 s becomes 0.05 ms. Curves index it
// point by point, and the axis tables are in ms.
void TAbkuehlkurven::setZeitbasis(const QVector<double> &sekunden)
{
    m_zeit.resize(sekunden.size());
    for (int i = 0; i < sekunden.size(); ++i)
        m_zeit[i] = sekunden.at(i) * 1000.0;
}

// Lists the curve kinds this role and the program options allow, in the order last, diode, Zth,
// extrapolated. The extrapolated variant always directly follows its measured partner. The admin
// with both options gets 16 kinds; the client without options gets 2.
QVector<TAkkArt> TAbkuehlkurven::arten() const
{
    const TProgrammOptionen &o = ProgrammOptionen();
    QVector<TAkkArt> a;
    for (bool letzte : { false, true }) {
        if (!letzte && !m_admin)
            continue;
        for (bool diode : { false, true }) {
            if (diode && !o.Use_TempVmandDiode)
                continue;
            for (bool zth : { false, true }) {
                if (zth && !o.Use_ZTH)
                    continue;
                for (bool ex : { false, true })
                    a.append(TAkkArt { letzte, diode, zth, ex });
            }
        }
    }
    return a;
}

// Creates the curves once: one per active device and kind, hidden, keyed by title. Devices that
// become active later get no curve.
void TAbkuehlkurven::SerienErzeugen()
{
    if (m_erzeugt)
        return;
    m_erzeugt = true;
    for (int nr : AktiveBauteile()) {
        for (const TAkkArt &a : arten()) {
            auto *c = new QwtPlotCurve(a.titel(nr));
            c->setData(new TChartReihe);
            // A width of 1 or less becomes a 0-width cosmetic pen, drawn one pixel wide.
            QPen pen(m_e.bauteilFarbe[size_t(nr)], m_e.akkLiniendicke <= 1 ? 0 : m_e.akkLiniendicke);
            // Settings styles count from 0 for a solid line, so 1 is added to reach Qt::PenStyle;
            // the bound to 0..5 keeps it among the line styles (0 is NoPen, 5 DashDotDotLine).
            pen.setStyle(Qt::PenStyle(qBound(0, (a.extrapoliert ? m_e.akkStilWt : m_e.akkStil) + 1, 5)));
            c->setPen(pen);
            c->setVisible(false);
            c->attach(m_chart);
            m_serien.insert(a.titel(nr), c);
        }
    }
}

// A curve is shown when its device is on, its cycle (admin only), its Velka/Zth kind and its
// tVm/diode kind are all checked, and, for extrapolated curves, "extrapoliert" is checked. The
// "gemessen" box does not hide anything; it only changes where the measured curve starts.
bool TAbkuehlkurven::sichtbar(int nr, const TAkkArt &a) const
{
    auto an = [this](const char *n) {
        QCheckBox *c = check(QString::fromLatin1(n));
        return c && c->isChecked();
    };
    if (!m_e.bauteilFlag[size_t(nr)])
        return false;
    if (m_admin && !(a.letzte ? an("Ch_Last") : an("Ch_First")))
        return false;
    if (!(a.zth ? an("Ch_zth") : an("Ch_Velka")))
        return false;
    if (!(a.diode ? an("ch_tDiode") : an("Ch_Tvm")))
        return false;
    return !a.extrapoliert || an("Ch_AnzeigeWurzelt");
}

// Also hides curves without data, so an enabled but empty curve never shows in the chart.
void TAbkuehlkurven::SetCoolingCurveVisibility()
{
    for (int nr : AktiveBauteile())
        for (const TAkkArt &a : arten())
            if (QwtPlotCurve *c = m_serien.value(a.titel(nr)))
                c->setVisible(sichtbar(nr, a) && c->dataSize() > 0);
    m_chart->replot();
}

// Shows the measured part of a curve. start is the extrapolated point count; unless "gemessen" is
// checked, the measured curve begins at the last extrapolated point. Example: 10 extrapolated and
// 100 measured points give n 91 from index 9, so both curves share the time at index 9. Counts are
// clamped to the time base and the value array.
void TAbkuehlkurven::feedMeasuredCurve(QwtPlotCurve *c, int start, const TChartValues &y, int anzahl)
{
    anzahl = qMin(anzahl, qMin(m_zeit.size(), y.size()));
    if (anzahl <= 0) {
        c->setData(new TChartReihe);
        c->setVisible(false);
        return;
    }
    // "gemessen" shows the whole measured curve from its first point, overlapping the
    // extrapolation.
    if (check(QStringLiteral("Ch_AnzeigeDiskret"))->isChecked())
        start = 0;
    if (start <= 0) {
        c->setData(new TChartReihe(m_zeit, y, anzahl));
    } else if (start - 1 < anzahl) {
        // The measured curve begins at the time of the last extrapolated point, so both join.
        const int n = anzahl - start + 1;
        c->setData(new TChartReihe(m_zeit.mid(start - 1, n), y.mid(start - 1, n), n));
    } else {
        // The extrapolation covers the whole measured curve.
        c->setData(new TChartReihe);
    }
}

// Feeds one device's curves from m_sets for every enabled non-extrapolated kind, together with its
// extrapolated partner, then sets their visibility. The First/Last filter is not applied here;
// sichtbar hides the other cycle.
void TAbkuehlkurven::FeedCoolingCurves(int nr)
{
    SerienErzeugen();
    const bool temp = check(QStringLiteral("Ch_Tempzeigen"))->isChecked();
    const bool ex = check(QStringLiteral("Ch_AnzeigeWurzelt"))->isChecked();
    auto an = [this](const char *n) {
        QCheckBox *c = check(QString::fromLatin1(n));
        return c && c->isChecked();
    };
    for (const TAkkArt &a : arten()) {
        if (a.extrapoliert)
            continue;
        // Kinds whose check boxes are off keep their old data, but sichtbar hides them.
        if (!(a.zth ? an("Ch_zth") : an("Ch_Velka")) || !(a.diode ? an("ch_tDiode") : an("Ch_Tvm")))
            continue;
        TAkkArt ea = a;
        ea.extrapoliert = true;
        // Each TAKKurven is indexed by device number.
        const TAbkuehlkurve &g = m_sets[size_t(a.index())][nr];
        const TAbkuehlkurve &e = m_sets[size_t(ea.index())][nr];
        QwtPlotCurve *cg = m_serien.value(a.titel(nr));
        QwtPlotCurve *ce = m_serien.value(ea.titel(nr));
        if (!cg || !ce)
            continue;
        // With "extrapoliert" off, the extrapolated curve keeps its previous data; the measured
        // curve still starts where it ends (see feedMeasuredCurve).
        if (ex) {
            const TChartValues &y = temp ? e.WERTE_TEMP : e.WERTE_MV;
            const int n = qMin(e.ANZAHLWERTE, qMin(m_zeit.size(), y.size()));
            ce->setData(n > 0 ? new TChartReihe(m_zeit, y, n) : new TChartReihe);
        }
        feedMeasuredCurve(cg, e.ANZAHLWERTE, temp ? g.WERTE_TEMP : g.WERTE_MV, g.ANZAHLWERTE);
    }
    for (const TAkkArt &a : arten())
        if (QwtPlotCurve *c = m_serien.value(a.titel(nr)))
            c->setVisible(sichtbar(nr, a) && c->dataSize() > 0);
}

// The range is taken in order of priority: the zoomed or panned view, then a fixed range from the
// settings, then 0.005 ms up to the data end. The data end is m_zeitMax, else the last time-base
// value, else 1000 ms. Table labels inside the range become the only major ticks. Example: a data
// end of 1000 ms gives an axis to 1999.9 with ticks from 0.01 to 1000.
void TAbkuehlkurven::LabelTimeAxis()
{
    double start = 0.005, ende = m_zeitMax > 0 ? m_zeitMax : (m_zeit.isEmpty() ? 1000 : m_zeit.last());
    const TAchsenEinstellung &u = m_e.akkUnten;
    // A fixed range counts only when it is positive and ascending, as the log axis needs.
    if (!u.autom && u.low > 0 && u.high > u.low) {
        // A range fixed in the settings or the axis dialog.
        start = u.low;
        ende = u.high;
    }
    if (m_gezoomt) {
        const QwtInterval i = m_chart->axisScaleDiv(QwtPlot::xBottom).interval();
        start = i.minValue();
        ende = i.maxValue();
    }
    const TZeitachse a = ZeitachseBeschriften(start, ende);
    auto *skala = static_cast<TZeitSkala *>(m_chart->axisScaleDraw(QwtPlot::xBottom));
    skala->texte.clear();
    QList<double> major;
    for (const auto &l : a.labels) {
        if (l.first <= a.ende) {
            skala->texte.insert(l.first, l.second);
            major << l.first;
        }
    }
    // Only major ticks are filled, so the axis draws no minor or medium ticks.
    QList<double> ticks[QwtScaleDiv::NTickTypes];
    ticks[QwtScaleDiv::MajorTick] = major;
    m_chart->setAxisScaleDiv(QwtPlot::xBottom, QwtScaleDiv(a.start, a.ende, ticks));
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(11);
    m_chart->setAxisFont(QwtPlot::xBottom, f);
    zeitachseDarstellen();
}

// Applies the format, title and colour of the time axis from the settings.
void TAbkuehlkurven::zeitachseDarstellen()
{
    const TAchsenEinstellung &u = m_e.akkUnten;
    auto *skala = static_cast<TZeitSkala *>(m_chart->axisScaleDraw(QwtPlot::xBottom));
    // While zoomed, the format from ZoomFormat is kept.
    if (!m_gezoomt && skala->format != u.form)
        skala->format = u.form; // the zoom sets its own format
    // An empty title clears it.
    QwtText t(u.titel.trimmed().isEmpty() ? QString() : QStringLiteral("[") + u.titel + QStringLiteral("]"));
    t.setColor(u.farbe);
    m_chart->setAxisTitle(QwtPlot::xBottom, t);
    AchsenFarbeSetzen(m_chart, QwtPlot::xBottom, u.farbe);
}

// Brings the list and pens in line with settings that may have been changed elsewhere, then
// redraws. Signals are blocked so the sync does not look like a user click.
void TAbkuehlkurven::GeraeteUebernehmen()
{
    {
        const QSignalBlocker b(m_kanaele);
        for (int i = 0; i < m_kanaele->count(); ++i) {
            QListWidgetItem *it = m_kanaele->item(i);
            const Qt::CheckState soll
                = m_e.bauteilFlag[size_t(it->data(Qt::UserRole).toInt())] ? Qt::Checked : Qt::Unchecked;
            if (it->checkState() != soll)
                it->setCheckState(soll);
        }
    }
    for (int nr : AktiveBauteile())
        for (const TAkkArt &a : arten())
            if (QwtPlotCurve *c = m_serien.value(a.titel(nr))) {
                QPen pen = c->pen();
                pen.setColor(m_e.bauteilFarbe[size_t(nr)]);
                c->setPen(pen);
            }
    ShowCoolingCurves();
    SetCoolingCurveVisibility();
}

// Sets the value axis for the unit shown: title, colour, and range from the unit's own pair of
// bounds. Example: mvLow and mvHigh both 0 (after a clear) give hi <= lo, so the axis auto-scales
// even with mvAuto false.
void TAbkuehlkurven::yAchse()
{
    const bool temp = check(QStringLiteral("Ch_Tempzeigen"))->isChecked();
    QwtText t(temp ? QStringLiteral("[°C]") : QStringLiteral("[mV]"));
    t.setColor(m_e.akkLinks.farbe);
    m_chart->setAxisTitle(QwtPlot::yLeft, t);
    AchsenFarbeSetzen(m_chart, QwtPlot::yLeft, m_e.akkLinks.farbe);
    const bool autom = temp ? m_e.tempAuto : m_e.mvAuto;
    const double lo = temp ? m_e.tempLow : m_e.mvLow, hi = temp ? m_e.tempHigh : m_e.mvHigh;
    if (autom || hi <= lo)
        m_chart->setAxisAutoScale(QwtPlot::yLeft, true);
    else
        m_chart->setAxisScale(QwtPlot::yLeft, lo, hi);
    // The start and end positions of both axes come from the settings.
    auto *p = static_cast<TAchsenPlot *>(m_chart);
    p->setAchsenPosition(QwtPlot::yLeft, m_e.akkLinks.iStart, m_e.akkLinks.iEnde);
    p->setAchsenPosition(QwtPlot::xBottom, m_e.akkUnten.iStart, m_e.akkUnten.iEnde);
}

// Full redraw: feeds every device, relabels both axes, applies colours and title, then makes the
// current scale the zoomer's base.
void TAbkuehlkurven::ShowCoolingCurves()
{
    SerienErzeugen();
    // The admin hides all curves first; FeedCoolingCurves then shows only those it may show.
    if (m_admin)
        for (QwtPlotCurve *c : qAsConst(m_serien))
            c->setVisible(false);
    for (int nr : AktiveBauteile())
        FeedCoolingCurves(nr);
    LabelTimeAxis();
    yAchse();
    ChartFarbenSetzen(m_chart, m_e.chartAKBg, m_e.chartAK);
    bool zeigen = false;
    const QString titel = ChartTitel(m_e.titleAK, m_kopf ? m_kopf->VERSUCHSNR : QString(),
        QDate::currentDate(), m_e.titelNurBeiDruck, false, &zeigen);
    m_chart->setTitle(zeigen ? titel : QString());
    m_chart->replot();
    // Resets the zoom stack to the new scale, so zoom level 0 matches what was just drawn.
    m_zoomer->setZoomBase(false);
}

// Hides all curves. With mitDaten it also empties their data and every stored curve. For the
// client it also resets the time end and value ranges, so kurveEmpfangen starts the ranges afresh.
void TAbkuehlkurven::ClearCoolingCurves(bool mitDaten)
{
    for (QwtPlotCurve *c : qAsConst(m_serien)) {
        c->setVisible(false);
        if (mitDaten)
            c->setData(new TChartReihe);
    }
    if (mitDaten) {
        for (TAKKurven &s : m_sets)
            for (TAbkuehlkurve &k : s.kurve)
                k = TAbkuehlkurve();
        if (!m_admin) {
            m_zeitMax = 0;
            m_e.tempLow = m_e.tempHigh = m_e.mvLow = m_e.mvHigh = 0;
        }
    }
    if (m_chart)
        m_chart->replot();
}

// Prepares for a new test: marks the data unloaded, clears everything, resets the ranges for both
// roles and syncs the device list. It loads at once only when visible; otherwise showEvent starts
// the load.
void TAbkuehlkurven::VersuchGeladen()
{
    m_geladen = false;
    ClearCoolingCurves(true);
    m_e.tempLow = m_e.tempHigh = m_e.mvLow = m_e.mvHigh = 0;
    m_zeitMax = 0;
    if (QPushButton *b = findChild<QPushButton *>(QStringLiteral("Btn_ExportAKK")))
        b->setEnabled(false);
    {
        const QSignalBlocker b(m_kanaele);
        for (int i = 0; i < m_kanaele->count(); ++i)
            m_kanaele->item(i)->setCheckState(
                m_e.bauteilFlag[size_t(m_kanaele->item(i)->data(Qt::UserRole).toInt())] ? Qt::Checked
                                                                                        : Qt::Unchecked);
    }
    if (isVisible())
        LoadCoolingCurves();
}

// Admin only, once per test, and only with a data module and a header with a positive job key.
void TAbkuehlkurven::LoadCoolingCurves()
{
    if (!m_admin || m_geladen || !m_dm || !m_kopf || m_kopf->AUFTRAGKEY <= 0)
        return;
    ShowInfo(
        QStringLiteral("Abkühlkurven von ") + m_kopf->VERSUCHSNR + QStringLiteral(" werden geladen"), true);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const TProgrammOptionen &o = ProgrammOptionen();
    int maxAnzahl = 0;
    // The extremes start from the current ranges (zero after VersuchGeladen) and are widened by
    // each load.
    TDMVelka::TAkkExtreme ext;
    ext.tMin = m_e.tempLow;
    ext.tMax = m_e.tempHigh;
    ext.uMin = m_e.mvLow;
    ext.uMax = m_e.mvHigh;
    bool ok = true;
    // Loads first and last cycle, each measured and extrapolated, for each enabled tVm/diode and
    // Velka/Zth combination.
    for (bool diode : { false, true }) {
        if (diode && !o.Use_TempVmandDiode)
            continue;
        for (bool zth : { false, true }) {
            // After a failed load the remaining combinations are skipped.
            if ((zth && !o.Use_ZTH) || !ok)
                continue;
            auto set = [&](bool letzte, bool ex) -> TAKKurven & {
                return m_sets[size_t(TAkkArt { letzte, diode, zth, ex }.index())];
            };
            ok = m_dm->AbkuehlkurvenLaden(m_kopf->AUFTRAGKEY, diode, zth ? 1 : 0, set(false, false),
                set(false, true), set(true, false), set(true, true), maxAnzahl, ext);
        }
    }
    m_e.tempLow = ext.tMin;
    m_e.tempHigh = ext.tMax;
    m_e.mvLow = ext.uMin;
    m_e.mvHigh = ext.uMax;
    // A point count within the time base sets the end of the time axis to that point's time.
    if (maxAnzahl > 0 && maxAnzahl <= m_zeit.size())
        m_zeitMax = m_zeit.at(maxAnzahl - 1);
    m_geladen = true;
    // Zth curves start hidden after a load; setChecked emits no clicked signal, and
    // ShowCoolingCurves below redraws anyway.
    if (QCheckBox *z = check(QStringLiteral("Ch_zth")))
        z->setChecked(false);
    // Back to the unzoomed view before drawing the new test.
    m_zoomer->zoom(0);
    ShowCoolingCurves();
    // Export is enabled only when some device has last-cycle tVm Velka data, measured or
    // extrapolated.
    bool daten = false;
    for (int nr : AktiveBauteile())
        daten = daten || m_sets[size_t(TAkkArt { true, false, false, false }.index())][nr].ANZAHLWERTE > 0
            || m_sets[size_t(TAkkArt { true, false, false, true }.index())][nr].ANZAHLWERTE > 0;
    if (QPushButton *b = findChild<QPushButton *>(QStringLiteral("Btn_ExportAKK")))
        b->setEnabled(daten);
    QApplication::restoreOverrideCursor();
    HideMsg();
}

// Stores a received last-cycle curve, widens the automatic value ranges, extends the time end and
// redraws that device. Numbers outside 1..MaxBauteilNr are dropped.
void TAbkuehlkurven::kurveEmpfangen(const TAbkuehlkurve &k, bool extrapoliert)
{
    const int nr = k.BAUTEILNR;
    if (nr < 1 || nr > MaxBauteilNr)
        return;
    // The kind comes from the curve's own TD and ZTH flags; received curves are always the last
    // cycle.
    m_sets[size_t(TAkkArt { true, k.TD, k.ZTH, extrapoliert }.index())][nr] = k;
    // Axis ranges follow the received values while a unit's axis is automatic.
    for (int i = 0; i < k.ANZAHLWERTE && i < k.WERTE_TEMP.size() && i < k.WERTE_MV.size(); ++i) {
        // A range of 0/0 counts as empty, so the first value sets both bounds. Example: 5, 3, 8
        // give 5..5, then 3..5, then 3..8.
        if (m_e.tempAuto) {
            const bool erst = m_e.tempLow == 0 && m_e.tempHigh == 0;
            m_e.tempLow = erst ? k.WERTE_TEMP[i] : qMin(m_e.tempLow, k.WERTE_TEMP[i]);
            m_e.tempHigh = erst ? k.WERTE_TEMP[i] : qMax(m_e.tempHigh, k.WERTE_TEMP[i]);
        }
        if (m_e.mvAuto) {
            const bool erst = m_e.mvLow == 0 && m_e.mvHigh == 0;
            m_e.mvLow = erst ? k.WERTE_MV[i] : qMin(m_e.mvLow, k.WERTE_MV[i]);
            m_e.mvHigh = erst ? k.WERTE_MV[i] : qMax(m_e.mvHigh, k.WERTE_MV[i]);
        }
    }
    // Only measured curves extend the time axis; the value at the last point gives the end in ms.
    if (!extrapoliert && k.ANZAHLWERTE > 0 && k.ANZAHLWERTE <= m_zeit.size())
        m_zeitMax = qMax(m_zeitMax, m_zeit.at(k.ANZAHLWERTE - 1));
    FeedCoolingCurves(nr);
    LabelTimeAxis();
    yAchse();
    m_chart->replot();
}

// zeile is the 1-based device row and spalte a result column; column 0 holds the device number and
// is not writable. Example: zeile 2, spalte 1 sets item (1, 1).
void TAbkuehlkurven::fitErgebnis(int zeile, int spalte, const QString &text)
{
    if (!m_legende || zeile < 1 || zeile > m_legende->rowCount() || spalte < 1
        || spalte >= m_legende->columnCount())
        return;
    m_legende->item(zeile - 1, spalte)->setText(text);
}

void TAbkuehlkurven::legendePlatzieren()
{
    // 40 px from the chart's right edge and 10 px from the top, never past the left edge.
    if (m_legende)
        m_legende->move(qMax(0, m_chart->width() - m_legende->width() - 40), 10);
}

// Opens the time-axis dialog. An automatic or invalid setting is shown as automatic with the drawn
// range as its bounds. The callback copies the result into the settings, leaves the zoom and
// redraws.
void TAbkuehlkurven::achsenDialog(int achse, const QPoint &global)
{
    // The time axis: its settings as the dialog edits them; the range as drawn.
    TAchsenEinstellung &u = m_e.akkUnten;
    TFoSetupAx dlg(this);
    QRect bereich(0, 0, 1920, 1080);
    if (QScreen *s = QGuiApplication::primaryScreen())
        bereich = s->availableGeometry();
    const QwtInterval gezeichnet = m_chart->axisScaleDiv(achse).interval();
    TAchsenEinstellung a = u;
    if (a.autom || a.low <= 0 || a.high <= a.low) {
        a.autom = true;
        a.low = gezeichnet.minValue();
        a.high = gezeichnet.maxValue();
    }
    dlg.zeigen(&a, [this, &a, &u] {
        u = a;
        m_gezoomt = false;
        LabelTimeAxis();
        auto *p = static_cast<TAchsenPlot *>(m_chart);
        p->setAchsenPosition(QwtPlot::xBottom, u.iStart, u.iEnde);
        m_chart->replot();
    }, AchsenDialogPosition(global, false, dlg.sizeHint(), bereich), gezeichnet);
    // The settings are saved once zeigen has returned.
    SaveChartSettings(m_e);
}

bool TAbkuehlkurven::eventFilter(QObject *o, QEvent *e)
{
    // Consuming the press stops it from also reaching the axis widget.
    if (o == m_chart->axisWidget(QwtPlot::xBottom) && e->type() == QEvent::MouseButtonPress) {
        achsenDialog(QwtPlot::xBottom, static_cast<QMouseEvent *>(e)->globalPos());
        return true;
    }
    if (o == m_chart->axisWidget(QwtPlot::yLeft) && e->type() == QEvent::MouseButtonPress) {
        // The axis dialog edits the range kept for the unit shown.
        const bool temp = check(QStringLiteral("Ch_Tempzeigen"))->isChecked();
        // The dialog works on a copy; only the auto flag, range, colour and positions are copied
        // back. The title is set only for display.
        TAchsenEinstellung a = m_e.akkLinks;
        a.titel = temp ? QStringLiteral("°C") : QStringLiteral("mV");
        const QwtInterval i = m_chart->axisScaleDiv(QwtPlot::yLeft).interval();
        a.low = i.minValue();
        a.high = i.maxValue();
        a.autom = temp ? m_e.tempAuto : m_e.mvAuto;
        TFoSetupAx dlg(this);
        QRect bereich(0, 0, 1920, 1080);
        if (QScreen *s = QGuiApplication::primaryScreen())
            bereich = s->availableGeometry();
        dlg.zeigen(&a, nullptr,
            AchsenDialogPosition(static_cast<QMouseEvent *>(e)->globalPos(), false, dlg.sizeHint(), bereich),
            i);
        (temp ? m_e.tempAuto : m_e.mvAuto) = a.autom;
        // A range is kept only when automatic scaling is off, so the stored bounds survive
        // switching back to automatic.
        if (!a.autom) {
            (temp ? m_e.tempLow : m_e.mvLow) = a.low;
            (temp ? m_e.tempHigh : m_e.mvHigh) = a.high;
        }
        m_e.akkLinks.farbe = a.farbe;
        m_e.akkLinks.iStart = a.iStart;
        m_e.akkLinks.iEnde = a.iEnde;
        yAchse();
        m_chart->replot();
        SaveChartSettings(m_e);
        return true;
    }
    // The editor gets settings only for the value axis; nullptr leaves the time axis as drawn.
    if (o == m_chart->canvas() && e->type() == QEvent::MouseButtonDblClick) {
        // The value axis is edited in the range kept for the unit shown; the time axis on the chart.
        const bool temp = check(QStringLiteral("Ch_Tempzeigen"))->isChecked();
        TAchsenEinstellung y = m_e.akkLinks;
        const QwtInterval i = m_chart->axisScaleDiv(QwtPlot::yLeft).interval();
        y.low = i.minValue();
        y.high = i.maxValue();
        y.autom = temp ? m_e.tempAuto : m_e.mvAuto;
        TChartEditor ed(
            m_chart, this, [&y](int achse) { return achse == QwtPlot::yLeft ? &y : nullptr; },
            [this, &y, temp] {
                (temp ? m_e.tempAuto : m_e.mvAuto) = y.autom;
                if (!y.autom) {
                    (temp ? m_e.tempLow : m_e.mvLow) = y.low;
                    (temp ? m_e.tempHigh : m_e.mvHigh) = y.high;
                }
                yAchse();
            });
        ed.exec();
        // After the editor the view counts as unzoomed, so LabelTimeAxis falls back to the
        // settings range.
        m_gezoomt = false;
        SaveChartSettings(m_e);
        return true;
    }
    return QWidget::eventFilter(o, e);
}

// Each show re-syncs devices and legend position. The first show after a test change starts the
// admin load after this event returns.
void TAbkuehlkurven::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // The device flags may have changed on another page.
    GeraeteUebernehmen();
    legendePlatzieren();
    if (m_admin && !m_geladen)
        QTimer::singleShot(0, this, &TAbkuehlkurven::LoadCoolingCurves);
}

void TAbkuehlkurven::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    legendePlatzieren();
}

// ---------------------------------------------------------------------------------------------
// CSV export

QStringList TAbkuehlkurven::exportieren(const QString &ordner, const QString &muster)
{
    // Writes one CSV per device and enabled tVm/diode and Velka/Zth combination, into ordner. Each
    // file name is muster with its placeholders replaced and the device text appended. Returns the
    // files written; a cancelled database export returns those written so far.
    QStringList geschrieben;
    const bool temp = check(QStringLiteral("Ch_Tempzeigen"))->isChecked();
    const bool ex = check(QStringLiteral("Ch_AnzeigeWurzelt"))->isChecked();
    const QChar sep = ListSeparator();
    const QChar dez = DecimalSeparator();
    auto an = [this](const char *n) {
        QCheckBox *c = check(QString::fromLatin1(n));
        return c && c->isChecked();
    };
    auto zahl = [dez](int nachkomma, double v) { return FixTextSep(nachkomma, dez, v); };
    // The value of row j of a pair: the extrapolated start, then the measured curve.
    auto wert = [&](const TAbkuehlkurve &g, const TAbkuehlkurve &e, int j) -> QString {
        // With "extrapoliert" on, rows within the extrapolated count take the extrapolated value
        // and later rows the measured one; an empty text ends a column.
        const TChartValues &ye = temp ? e.WERTE_TEMP : e.WERTE_MV;
        const TChartValues &yg = temp ? g.WERTE_TEMP : g.WERTE_MV;
        if (ex && j < e.ANZAHLWERTE && j < ye.size())
            return zahl(1, ye.at(j));
        if (j < g.ANZAHLWERTE && j < yg.size())
            return zahl(1, yg.at(j));
        return QString();
    };
    for (bool diode : { false, true }) {
        for (bool zth : { false, true }) {
            if (!(diode ? an("ch_tDiode") : an("Ch_Tvm")) || !(zth ? an("Ch_zth") : an("Ch_Velka")))
                continue;
            QString name = muster;
            // The first "XXX_" and "ttt_" in any case are replaced. Example: "AKK_EX_ttt_XXX_T_"
            // with tVm and Velka becomes "AKK_EX_tVm_Velka_T_".
            const int px = name.indexOf(QStringLiteral("XXX_"), 0, Qt::CaseInsensitive);
            if (px >= 0)
                name.replace(px, 4, zth ? QStringLiteral("ZTH_") : QStringLiteral("Velka_"));
            const int pt = name.indexOf(QStringLiteral("ttt_"), 0, Qt::CaseInsensitive);
            if (pt >= 0)
                name.replace(pt, 4, diode ? QStringLiteral("tD_") : QStringLiteral("tVm_"));
            // With "Alle Akk aus DB" every cycle in the database is written instead of the shown
            // curves.
            if (m_admin && an("Ch_alleausDB")) {
                if (!alleAusDb(diode, zth, ordner, name, geschrieben))
                    return geschrieben; // cancelled: nothing more is written
                continue;
            }
            for (int nr : AktiveBauteile()) {
                // Columns: the client's last pair; the admin's first and last pair.
                QVector<QPair<const TAbkuehlkurve *, const TAbkuehlkurve *>> spalten;
                // An unchecked First or Last column stays as an empty column, so the column layout
                // does not change.
                for (bool letzte : { false, true }) {
                    if (!letzte && !m_admin)
                        continue;
                    const bool gezeigt = !m_admin || an(letzte ? "Ch_Last" : "Ch_First");
                    const TAbkuehlkurve *g
                        = &m_sets[size_t(TAkkArt { letzte, diode, zth, false }.index())][nr];
                    const TAbkuehlkurve *e
                        = &m_sets[size_t(TAkkArt { letzte, diode, zth, true }.index())][nr];
                    spalten.append(gezeigt
                            ? qMakePair(g, e)
                            : qMakePair<const TAbkuehlkurve *, const TAbkuehlkurve *>(nullptr, nullptr));
                }
                bool werte = false;
                QStringList zeilen;
                // Head rows take their values from the extrapolated curve of each pair; the row
                // titles carry their own ';'.
                auto kopf = [&](const QString &titel, auto feld) {
                    QString z = titel;
                    for (const auto &s : spalten)
                        z += (s.first ? feld(*s.second) : QString()) + sep;
                    zeilen << z;
                };
                kopf(QStringLiteral("T/Zyklus;"),
                    [](const TAbkuehlkurve &e) { return QString::number(e.ZYKLUSNR); });
                kopf(QStringLiteral("PV;"), [&](const TAbkuehlkurve &e) { return zahl(3, e.PV); });
                kopf(QStringLiteral("I;"), [&](const TAbkuehlkurve &e) { return zahl(1, e.STROM); });
                kopf(QStringLiteral("P1;"), [&](const TAbkuehlkurve &e) { return zahl(1, e.P1_MUES); });
                kopf(QStringLiteral("P2;"), [&](const TAbkuehlkurve &e) { return zahl(1, e.P2_MUES); });
                // One row per time-base entry, starting with the time in ms and ending with a
                // separator.
                for (int j = 0; j < m_zeit.size(); ++j) {
                    QString z = zahl(4, m_zeit.at(j));
                    for (const auto &s : spalten) {
                        const QString w = s.first ? wert(*s.first, *s.second, j) : QString();
                        werte = werte || !w.isEmpty();
                        z += sep + w;
                    }
                    zeilen << z + sep;
                }
                // A device without any value gets no file.
                if (!werte)
                    continue;
                const QString datei = QDir(ordner).filePath(name + BauteilText(nr) + Env().csvExtension);
                QFile f(datei);
                // A file that cannot be opened is skipped; the others are still written.
                if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
                    continue; // a locked file is skipped; the others are still written
                QTextStream out(&f);
                for (const QString &z : zeilen)
                    out << z << '\n';
                geschrieben << datei;
            }
        }
    }
    return geschrieben;
}

// Exports every cycle of one kind from the database, one column per cycle, into one file per
// device. Returns false only when the user cancels; database errors are shown and return true, so
// the caller goes on.
bool TAbkuehlkurven::alleAusDb(
    bool diode, bool zth, const QString &ordner, const QString &name, QStringList &geschrieben)
{
    if (!m_dm || !m_kopf || m_kopf->AUFTRAGKEY <= 0)
        return true;
    const bool temp = check(QStringLiteral("Ch_Tempzeigen"))->isChecked();
    const QChar sep = ListSeparator(), dez = DecimalSeparator();
    // The bound parameters must match the order of the placeholders in both queries: job key, then
    // ZTH, then TD.
    const QVariantList param { m_kopf->AUFTRAGKEY, zth ? 1 : 0, diode ? 1 : 0 };
    int anzahl = 0;
    {
        // The count only sizes the progress bar; a failed count leaves it at a maximum of 1.
        FbQuery z(m_dm->Db(),
            QStringLiteral("select count(*) from AKKURVEN where AUFTRAGKEY = ? and ZTH = ? and TD = ?"));
        if (z.exec(param) && z.next())
            anzahl = z.value(0).toInt();
    }
    QProgressDialog fortschritt(QStringLiteral("Abkühlkurven werden exportiert"), QStringLiteral("Abbrechen"),
        0, qMax(1, anzahl), this);
    fortschritt.setObjectName(QStringLiteral("AkkExportFortschritt"));
    fortschritt.setMinimumDuration(300);
    // The ordering by WURZEL_T keeps the two rows of one cycle next to each other, so a pair
    // completes on consecutive rows.
    FbQuery q(m_dm->Db(),
        QStringLiteral("select * from AKKURVEN where AUFTRAGKEY = ? and ZTH = ? and TD = ? "
                       "order by AUFTRAGKEY, BAUTEILNR, ZYKLUSNR, WURZEL_T"));
    if (!q.exec(param)) {
        ShowError(QStringLiteral("Abkühlkurven können nicht gelesen werden:\r") + q.lastError());
        return true;
    }
    // One table per device: the head rows and one row per time-base entry, a column per curve.
    QMap<int, QStringList> tabellen;
    // Creates a device's table on first use: five head rows, then one row per time-base entry,
    // each later extended by one column per curve.
    auto tabelle = [&](int nr) -> QStringList & {
        QStringList &t = tabellen[nr];
        if (t.isEmpty()) {
            t << QStringLiteral("T/Zyklus") << QStringLiteral("Pv") << QStringLiteral("I")
              << QStringLiteral("P1") << QStringLiteral("P2");
            for (double z : qAsConst(m_zeit))
                t << FixTextSep(4, dez, z);
        }
        return t;
    };
    // The latest measured and extrapolated rows, kept across iterations to detect when a cycle's
    // pair is complete.
    TAbkuehlkurve gem, ex;
    int n = 0, letztesBauteil = 0;
    while (q.next()) {
        TAbkuehlkurve a;
        QString fehler;
        if (!TDMVelka::AbkuehlkurveLesen(q, a, &fehler)) {
            q.close();
            ShowError(fehler);
            return true;
        }
        ++n;
        // The progress bar and event processing run on a device change and every 100 rows, so
        // cancelling stays possible without slowing every row.
        if (a.BAUTEILNR != letztesBauteil || n % 100 == 0) {
            letztesBauteil = a.BAUTEILNR;
            fortschritt.setValue(qMin(n, fortschritt.maximum()));
            QCoreApplication::processEvents();
            if (fortschritt.wasCanceled()) {
                q.close();
                return false;
            }
        }
        // Rows without a device number are skipped after counting.
        if (a.BAUTEILNR <= 0)
            continue;
        if (a.WURZEL_T)
            ex = a;
        else
            gem = a;
        // A pair is complete when the latest measured and extrapolated rows belong to the same
        // device and cycle.
        const bool paar = gem.BAUTEILNR == ex.BAUTEILNR && gem.ZYKLUSNR == ex.ZYKLUSNR && gem.BAUTEILNR > 0;
        // A row is written when the test does not use extrapolation and the row is measured, or
        // when it completes a pair.
        if (!((!m_kopf->USE_WURZELT && !a.WURZEL_T) || paar))
            continue;
        TChartValues werte = temp ? gem.WERTE_TEMP : gem.WERTE_MV;
        // The extrapolated values replace the start of the measured ones. Example: 10 extrapolated
        // points overwrite rows 0 to 9.
        if (m_kopf->USE_WURZELT && paar) {
            const TChartValues &e = temp ? ex.WERTE_TEMP : ex.WERTE_MV;
            for (int i = 0; i < ex.ANZAHLWERTE && i < e.size() && i < werte.size(); ++i)
                werte[i] = e.at(i);
        }
        QStringList &t = tabelle(gem.BAUTEILNR);
        t[0] += sep + QString::number(gem.ZYKLUSNR);
        t[1] += sep + FixTextSep(3, dez, gem.PV);
        t[2] += sep + FixTextSep(3, dez, gem.STROM);
        t[3] += sep + FixTextSep(1, dez, gem.P1_MUES);
        t[4] += sep + FixTextSep(1, dez, gem.P2_MUES);
        for (int j = 0; j < m_zeit.size(); ++j)
            t[5 + j] += sep
                + (j < gem.ANZAHLWERTE && j < werte.size() ? FixTextSep(1, dez, werte.at(j)) : QString());
    }
    for (auto it = tabellen.cbegin(); it != tabellen.cend(); ++it) {
        const QString datei = QDir(ordner).filePath(name + BauteilText(it.key()) + Env().csvExtension);
        QFile f(datei);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
            continue;
        QTextStream out(&f);
        for (const QString &z : it.value())
            out << z << '\n';
        geschrieben << datei;
    }
    return true;
}

// Asks for a file name in the test's folder under the export directory and remembers its parent as
// the new export directory. It then strips the extension and hands the name to exportieren as the
// pattern. The suggestion keeps the "ttt_" and "XXX_" placeholders that exportieren fills per
// kind.
void TAbkuehlkurven::ExportCoolingCurves()
{
    const bool temp = check(QStringLiteral("Ch_Tempzeigen"))->isChecked();
    const QString vnr = m_kopf ? IdentText(m_kopf->VERSUCHSNR) : QString();
    const QString ordner = QDir(Env().exportDir).filePath(vnr);
    QDir().mkpath(ordner);
    QString vorschlag = QStringLiteral("AKK_");
    if (check(QStringLiteral("Ch_AnzeigeWurzelt"))->isChecked())
        vorschlag += QStringLiteral("EX_");
    if (m_admin && check(QStringLiteral("Ch_alleausDB"))->isChecked())
        vorschlag += QStringLiteral("ALL_");
    vorschlag += QStringLiteral("ttt_XXX_") + (temp ? QStringLiteral("T_") : QStringLiteral("V_"));
    const QString datei = SpeicherdateiWaehlen(this, QStringLiteral("Daten exportieren"),
        QStringLiteral("AkkExportDialog"), ordner, QStringLiteral("CSV (*.csv)"), QStringLiteral("csv"), vorschlag);
    if (datei.isEmpty())
        return;
    // Files go into the folder chosen in the dialog, which need not be the suggested one.
    const QFileInfo fi(datei);
    // The export root is the parent of the chosen folder, because each export goes into a folder
    // per test below it.
    QDir eltern = fi.absoluteDir();
    eltern.cdUp();
    WriteIniString(QStringLiteral("path"), QStringLiteral("Exportpath"), eltern.absolutePath());
    CloseIni();
    Env().exportDir = eltern.absolutePath();
    QString muster = fi.fileName();
    // Removes the dot and "csv": "AKK_ttt_XXX_T_.csv" becomes "AKK_ttt_XXX_T_". A name starting
    // with "csv" (p 0) is left as is.
    const int p = muster.indexOf(QStringLiteral("csv"), 0, Qt::CaseInsensitive);
    if (p > 0)
        muster.remove(p - 1, 4);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    exportieren(fi.absolutePath(), muster);
    QApplication::restoreOverrideCursor();
}
