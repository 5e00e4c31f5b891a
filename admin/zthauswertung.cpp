/*
 * Shows the thermal-impedance evaluation of one test in its own window with three tabs. On the
 * first tab a chosen device, curve (first, last or a given cycle) and kind are read, fitted by
 * auswertung::ZthAuswerten and drawn as cooling curve, Zth with a residual strip, time-constant
 * spectrum and cumulative and differential structure functions. The device's first and last curves
 * are overlaid, and a result table shows the same rows that the CSV export writes. The second tab
 * fits every stored curve of the checked devices and plots Rth with its 90 % interval against the
 * cycle; the third holds TAusfallartSeite. The time base is read once and shared by every read,
 * and m_meldung carries the last error to the button handlers.
 */
#include "zthauswertung.h"

#include "ausfallartseite.h"
#include "platform/sicheredatei.h"

#include "operatorprompt.h"
#include "processenv.h"
#include "speicherdialog.h"
#include "zahlformat.h"
#include "zahlskala.h"
#include "tdmvelka.h"
#include "versuchskopf.h"
#include "zeitbasis.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QProgressDialog>
#include <QScrollArea>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextStream>
#include <QVBoxLayout>
#include <cmath>
#include <qwt_interval_symbol.h>
#include <qwt_legend.h>
#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_intervalcurve.h>
#include <qwt_plot_marker.h>
#include <qwt_scale_engine.h>
#include <qwt_scale_widget.h>
#include <qwt_symbol.h>

namespace {

// Eight colours for the Rth-over-cycles curves; with more than eight devices they are used again
// in turn.
const QColor Farben[] = { Qt::darkBlue, Qt::darkRed, Qt::darkGreen, QColor(200, 120, 0), Qt::darkMagenta,
    Qt::darkCyan, Qt::black, Qt::gray };

// Creates a plot with white canvas and dotted grid, optionally with logarithmic axes; a
// logarithmic axis needs positive values, which is why zeigen keeps only positive Zth and dC/dR
// points.
QwtPlot *plotAnlegen(const char *name, const QString &titel, const QString &x, const QString &y, bool logX,
    bool logY, QWidget *parent)
{
    auto *p = new QwtPlot(parent);
    p->setObjectName(QString::fromLatin1(name));
    p->setTitle(titel);
    p->setAxisTitle(QwtPlot::xBottom, x);
    p->setAxisTitle(QwtPlot::yLeft, y);
    if (logX)
        p->setAxisScaleEngine(QwtPlot::xBottom, new QwtLogScaleEngine);
    if (logY)
        p->setAxisScaleEngine(QwtPlot::yLeft, new QwtLogScaleEngine);
    p->setCanvasBackground(Qt::white);
    ZahlskalenSetzen(p);
    auto *g = new QwtPlotGrid;
    g->setPen(QColor(220, 220, 220), 0, Qt::DotLine);
    g->attach(p);
    p->setMinimumSize(280, 180);
    return p;
}

// nurPunkte draws the samples as 3-pixel dots without joining lines, for measured values;
// otherwise they are joined by a 1.5-wide line in the given style.
QwtPlotCurve *kurveAnlegen(QwtPlot *p, const QString &titel, const QColor &farbe,
    const QVector<QPointF> &punkte, bool nurPunkte = false, Qt::PenStyle stil = Qt::SolidLine)
{
    auto *c = new QwtPlotCurve(titel);
    c->setPen(farbe, nurPunkte ? 0 : 1.5, stil);
    if (nurPunkte) {
        c->setStyle(QwtPlotCurve::NoCurve);
        c->setSymbol(new QwtSymbol(QwtSymbol::Ellipse, QBrush(farbe), QPen(farbe), QSize(3, 3)));
    }
    c->setRenderHint(QwtPlotItem::RenderAntialiased);
    c->setSamples(punkte);
    c->attach(p);
    return c;
}

// Removes curves, markers and interval curves but leaves the grid that plotAnlegen attached, so
// the plot can be filled again.
void leeren(QwtPlot *p)
{
    p->detachItems(QwtPlotItem::Rtti_PlotCurve);
    p->detachItems(QwtPlotItem::Rtti_PlotMarker);
    p->detachItems(QwtPlotItem::Rtti_PlotIntervalCurve);
}

QString zahl(double v, Zahlart art) { return ZahlText(v, art); }

// The devices of the test: occupied at its creation or now (all active ones when it cannot be read).
QVector<int> bauteileDesVersuchs(TDMVelka *dm, qint32 key)
{
    TVersuchskopfDaten r;
    VersuchskopfLeeren(r);
    QVector<int> nr;
    // A key of 0 or less, no data module, a failed load or a test with none of the active devices
    // occupied all fall back to every active device.
    if (dm && key > 0 && dm->VersuchLaden(key, r))
        for (int n : AktiveBauteile())
            if (r.BELEGUNG[size_t(n)] || r.BELEGUNG_AKTUELL[size_t(n)])
                nr << n;
    return nr.isEmpty() ? AktiveBauteile() : nr;
}

// One CSV field: quoted when it holds the separator, a quote or a line break.
QString csvFeld(const QString &text, QChar trenner)
{
    // Embedded quotes are doubled before the text is wrapped in quotes, e.g. a"b becomes "a""b".
    if (!text.contains(trenner) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')))
        return text;
    QString t = text;
    t.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + t + QLatin1Char('"');
}

} // namespace

TZthAuswertung::TZthAuswertung(TDMVelka *dm, qint32 auftragKey, const QString &versuchsnr, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_dm(dm)
    , m_key(auftragKey)
    , m_versuchsnr(versuchsnr)
{
    setObjectName(QStringLiteral("FoZthAuswertung"));
    setWindowTitle(QStringLiteral("Zth-Auswertung – Versuch ") + versuchsnr);
    // The window deletes itself when it is closed, so no caller may use its pointer after that.
    setAttribute(Qt::WA_DeleteOnClose);
    aufbauen();
    resize(1100, 800);
}

QVector<double> TZthAuswertung::zeitbasis()
{
    // Read on the first call and kept; a failed read leaves the list empty with its reason in
    // m_meldung, so the next call tries the file again.
    if (m_zeitbasis.isEmpty())
        m_zeitbasis = AbkuehlkurveZeitbasisLesen(AbkuehlkurveZeitbasisPfad(), &m_meldung);
    return m_zeitbasis;
}

void TZthAuswertung::aufbauen()
{
    auto *v = new QVBoxLayout(this);
    auto *kopf = new QHBoxLayout;
    kopf->addWidget(new QLabel(QStringLiteral("Prüfling"), this));
    m_bauteil = new QComboBox(this);
    m_bauteil->setObjectName(QStringLiteral("Cb_ZthBauteil"));
    // The device list is fixed at construction and fills both this combo box and the check list of
    // the second tab.
    m_testBauteile = bauteileDesVersuchs(m_dm, m_key);
    for (int nr : qAsConst(m_testBauteile))
        m_bauteil->addItem(BauteilText(nr), nr);
    kopf->addWidget(m_bauteil);
    kopf->addWidget(new QLabel(QStringLiteral("Kurve"), this));
    m_kurvenwahl = new QComboBox(this);
    m_kurvenwahl->setObjectName(QStringLiteral("Cb_ZthKurve"));
    // The combo's data is the cycle selector passed to the curve read: one of the two named
    // constants, or 0 for "Zyklus", where auswerten takes the spin box value instead.
    m_kurvenwahl->addItem(QStringLiteral("Erste"), int(ZthErsterZyklus));
    m_kurvenwahl->addItem(QStringLiteral("Letzte"), int(ZthLetzterZyklus));
    m_kurvenwahl->addItem(QStringLiteral("Zyklus"), 0);
    // Starts on the last curve.
    m_kurvenwahl->setCurrentIndex(1);
    kopf->addWidget(m_kurvenwahl);
    m_zyklus = new QSpinBox(this);
    m_zyklus->setObjectName(QStringLiteral("Sb_ZthZyklus"));
    m_zyklus->setRange(0, 2000000000);
    m_zyklus->setEnabled(false);
    kopf->addWidget(m_zyklus);
    // The spin box can be edited only while "Zyklus" is chosen.
    connect(m_kurvenwahl, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
        [this](int i) { m_zyklus->setEnabled(i == 2); });
    kopf->addWidget(new QLabel(QStringLiteral("Art"), this));
    m_art = new QComboBox(this);
    m_art->setObjectName(QStringLiteral("Cb_ZthArt"));
    // The kind's data (-1, 1 or 0) is handed unchanged to the curve reads and the curve count.
    m_art->addItem(QStringLiteral("automatisch"), -1);
    m_art->addItem(QStringLiteral("Zth"), 1);
    m_art->addItem(QStringLiteral("Velka"), 0);
    kopf->addWidget(m_art);
    auto *los = new QPushButton(QStringLiteral("&Auswerten"), this);
    los->setObjectName(QStringLiteral("Btn_ZthAuswerten"));
    kopf->addWidget(los);
    kopf->addStretch(1);
    auto *exp = new QPushButton(QStringLiteral("CSV-&Export"), this);
    exp->setObjectName(QStringLiteral("Btn_ZthExport"));
    kopf->addWidget(exp);
    auto *bild = new QPushButton(QStringLiteral("&Bild"), this);
    bild->setObjectName(QStringLiteral("Btn_ZthBild"));
    kopf->addWidget(bild);
    v->addLayout(kopf);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("Tabs_Zth"));
    v->addWidget(m_tabs, 1);

    // Page 1: four plots and the table.
    m_seite = new QWidget(m_tabs);
    m_seite->setObjectName(QStringLiteral("Tab_ZthAuswertung"));
    auto *g = new QGridLayout(m_seite);
    m_temp = plotAnlegen("Plot_ZthTemperatur", QStringLiteral("Abkühlkurve"), QStringLiteral("t [s]"),
        QStringLiteral("T [°C]"), true, false, m_seite);
    auto *zthSpalte = new QVBoxLayout;
    m_zth = plotAnlegen(
        "Plot_Zth", QStringLiteral("Zth"), QString(), QStringLiteral("Zth [K/W]"), true, true, m_seite);
    m_rest = plotAnlegen(
        "Plot_ZthRest", QString(), QStringLiteral("t [s]"), QStringLiteral("Rest [K]"), true, false, m_seite);
    m_rest->setMinimumHeight(110);
    m_rest->setMaximumHeight(150);
    // a short strip: few labels, so that they stand apart
    m_rest->setAxisMaxMajor(QwtPlot::yLeft, 3);
    m_rest->setAxisMaxMinor(QwtPlot::yLeft, 2);
    zthSpalte->addWidget(m_zth, 1);
    zthSpalte->addWidget(m_rest);
    m_spektrum = plotAnlegen("Plot_ZthSpektrum", QStringLiteral("Zeitkonstantenspektrum"),
        QStringLiteral("τ [s]"), QStringLiteral("R [K/W]"), true, false, m_seite);
    m_struktur = plotAnlegen("Plot_ZthStruktur", QStringLiteral("Kumulative Strukturfunktion"),
        QStringLiteral("ΣR [K/W]"), QStringLiteral("ΣC [Ws/K]"), false, true, m_seite);
    m_struktur->insertLegend(new QwtLegend, QwtPlot::BottomLegend);
    m_diff = plotAnlegen("Plot_ZthDifferentiell", QStringLiteral("Differentielle Strukturfunktion"),
        QStringLiteral("ΣR [K/W]"), QStringLiteral("dC/dR [Ws/K²]"), false, true, m_seite);
    m_diff->insertLegend(new QwtLegend, QwtPlot::BottomLegend);
    m_temp->insertLegend(new QwtLegend, QwtPlot::BottomLegend);
    m_tabelle = new QTableWidget(0, 2, m_seite);
    m_tabelle->setObjectName(QStringLiteral("Tab_ZthErgebnis"));
    m_tabelle->setHorizontalHeaderLabels({ QStringLiteral("Größe"), QStringLiteral("Wert") });
    // values are never cut: the columns take their contents' width and the table scrolls
    m_tabelle->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_tabelle->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_tabelle->setWordWrap(false);
    m_tabelle->setTextElideMode(Qt::ElideNone);
    m_tabelle->verticalHeader()->hide();
    m_tabelle->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tabelle->setMinimumWidth(300);
    g->addWidget(m_temp, 0, 0);
    g->addLayout(zthSpalte, 0, 1);
    g->addWidget(m_tabelle, 0, 2);
    g->addWidget(m_spektrum, 1, 0);
    g->addWidget(m_struktur, 1, 1);
    g->addWidget(m_diff, 1, 2);
    g->setColumnStretch(0, 1);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(2, 1);
    // on a small screen the page scrolls instead of squeezing the plots
    auto *rollen = new QScrollArea(m_tabs);
    rollen->setObjectName(QStringLiteral("Scroll_ZthAuswertung"));
    rollen->setWidgetResizable(true);
    rollen->setFrameShape(QFrame::NoFrame);
    m_seite->setMinimumSize(1000, 620);
    rollen->setWidget(m_seite);
    m_tabs->addTab(rollen, QStringLiteral("Auswertung"));

    // Page 2: Rth über Zyklen.
    auto *rs = new QWidget(m_tabs);
    rs->setObjectName(QStringLiteral("Tab_RthZyklen"));
    auto *h = new QHBoxLayout(rs);
    auto *links = new QVBoxLayout;
    links->addWidget(new QLabel(QStringLiteral("Prüflinge"), rs));
    m_bauteile = new QListWidget(rs);
    m_bauteile->setObjectName(QStringLiteral("CL_ZthBauteile"));
    for (int nr : qAsConst(m_testBauteile)) {
        auto *it = new QListWidgetItem(BauteilText(nr), m_bauteile);
        it->setData(Qt::UserRole, nr);
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(Qt::Unchecked);
    }
    m_bauteile->setMaximumWidth(120);
    links->addWidget(m_bauteile, 1);
    auto *start = new QPushButton(QStringLiteral("&Start"), rs);
    start->setObjectName(QStringLiteral("Btn_RthZyklen"));
    links->addWidget(start);
    h->addLayout(links);
    auto *rechts = new QVBoxLayout;
    m_rthHinweis = new QLabel(rs);
    m_rthHinweis->setObjectName(QStringLiteral("Lab_RthHinweis"));
    m_rthHinweis->setWordWrap(true);
    m_rthHinweis->setStyleSheet(QStringLiteral("QLabel { background: #fff3c4; padding: 4px; }"));
    m_rthHinweis->hide();
    rechts->addWidget(m_rthHinweis);
    m_rthPlot = plotAnlegen("Plot_RthZyklen", QStringLiteral("Rth über Zyklen"), QStringLiteral("Zyklus"),
        QStringLiteral("Rth_gesamt [K/W]"), false, false, rs);
    m_rthPlot->insertLegend(new QwtLegend, QwtPlot::RightLegend);
    rechts->addWidget(m_rthPlot, 1);
    h->addLayout(rechts, 1);
    m_tabs->addTab(rs, QStringLiteral("Rth über Zyklen"));

    // Page 3: which layer failed, for every device.
    m_tabs->addTab(new TAusfallartSeite(m_dm, m_key, m_versuchsnr, m_tabs), QStringLiteral("Ausfallart"));

    connect(los, &QPushButton::clicked, this, [this] {
        if (!auswerten())
            ShowError(m_meldung);
    });
    connect(exp, &QPushButton::clicked, this, [this] {
        // nothing evaluated: said before a file is asked for
        if (!m_erg.ok) {
            ShowError(QStringLiteral("Keine Auswertung zum Exportieren: erst eine Kurve mit „Auswerten“ auswerten."));
            return;
        }
        // The suggested name joins the test number with the device of the curve last read
        // successfully.
        const QString pfad = SpeicherdateiWaehlen(this, QStringLiteral("Zth-Auswertung exportieren"),
            QStringLiteral("ZthExportDialog"), QString(), QStringLiteral("CSV (*.csv)"), QStringLiteral("csv"),
            QStringLiteral("Zth_%1_%2.csv").arg(m_versuchsnr, BauteilText(m_kurve.bauteil)));
        if (!pfad.isEmpty() && !exportieren(pfad))
            ShowError(m_meldung);
    });
    connect(bild, &QPushButton::clicked, this, [this] {
        const QString pfad = SpeicherdateiWaehlen(this, QStringLiteral("Bild speichern"),
            QStringLiteral("ZthBildDialog"), QString(), QStringLiteral("PNG (*.png)"), QStringLiteral("png"),
            QStringLiteral("Zth_%1_%2.png").arg(m_versuchsnr, BauteilText(m_kurve.bauteil)));
        if (!pfad.isEmpty() && !bildSpeichern(pfad))
            ShowError(m_meldung);
    });
    connect(start, &QPushButton::clicked, this, [this] {
        // A cancelled run is reported in the yellow label of the second tab instead of a dialog,
        // and a failure without a message shows nothing.
        if (!rthUeberZyklen() && !m_abgebrochen && !m_meldung.isEmpty())
            ShowError(m_meldung);
    });
}

// Presets device, curve and kind, checks the device on the second tab and evaluates at once; a
// kind not found among the combo's data falls back to "automatisch" at index 0.
void TZthAuswertung::auswahlSetzen(int bauteil, int zyklus, int zth)
{
    const int i = m_bauteil->findData(bauteil);
    if (i >= 0)
        m_bauteil->setCurrentIndex(i);
    // The two named constants select their combo entries; any other value is a cycle number for
    // the spin box.
    if (zyklus == ZthErsterZyklus)
        m_kurvenwahl->setCurrentIndex(0);
    else if (zyklus == ZthLetzterZyklus)
        m_kurvenwahl->setCurrentIndex(1);
    else {
        m_kurvenwahl->setCurrentIndex(2);
        m_zyklus->setValue(zyklus);
    }
    m_art->setCurrentIndex(qMax(0, m_art->findData(zth)));
    for (int k = 0; k < m_bauteile->count(); ++k)
        if (m_bauteile->item(k)->data(Qt::UserRole).toInt() == bauteil)
            m_bauteile->item(k)->setCheckState(Qt::Checked);
    auswerten();
}

// The curve's leistung, wurzelP1, wurzelP2 and puls become the fit options; the fit result
// replaces e entirely, and its ok flag is the return value.
bool TZthAuswertung::kurveAuswerten(const ZthKurve &k, auswertung::ZthErgebnis &e) const
{
    auswertung::ZthOptionen o;
    o.leistung = k.leistung;
    o.wurzelP1 = k.wurzelP1;
    o.wurzelP2 = k.wurzelP2;
    o.puls = k.puls;
    e = auswertung::ZthAuswerten(k.t, k.temp, o);
    return e.ok;
}

bool TZthAuswertung::auswerten()
{
    // Every result and both overlay flags are reset first, so a failed evaluation shows no value
    // of an earlier one.
    m_erg = auswertung::ZthErgebnis();
    m_ersteOk = m_letzteOk = false;
    m_meldung.clear();
    const int bauteil = m_bauteil->currentData().toInt();
    const int art = m_art->currentData().toInt();
    int zyklus = m_kurvenwahl->currentData().toInt();
    // The entry "Zyklus" carries 0 as data; the cycle number then comes from the spin box.
    if (m_kurvenwahl->currentIndex() == 2)
        zyklus = m_zyklus->value();
    bool ok = false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Without a time base or data module nothing is read; a failed time-base read already left its
    // reason in m_meldung, otherwise "Keine Datenbank." is set.
    if (!zeitbasis().isEmpty() && m_dm) {
        ZthKurve k;
        ok = ZthKurveLesen(m_dm->Db(), m_key, bauteil, zyklus, art, m_zeitbasis, k, &m_meldung);
        if (ok) {
            m_kurve = k;
            ok = kurveAuswerten(k, m_erg);
            // A read that succeeds but cannot be fitted reports device and cycle of the curve
            // actually read before the fit's own message.
            if (!ok)
                m_meldung = QStringLiteral("Prüfling %1, Zyklus %2: ").arg(BauteilText(bauteil)).arg(k.zyklus)
                    + QString::fromStdString(m_erg.fehler);
        }
        // The device's first and last curve of the same kind, for the overlay and the change.
        ZthKurve f;
        // The overlay reads pass no message pointer: a missing or unfit first or last curve only
        // drops its overlay and never replaces the main message.
        if (ZthKurveLesen(m_dm->Db(), m_key, bauteil, ZthErsterZyklus, art, m_zeitbasis, f, nullptr))
            m_ersteOk = kurveAuswerten(f, m_erste);
        if (ZthKurveLesen(m_dm->Db(), m_key, bauteil, ZthLetzterZyklus, art, m_zeitbasis, f, nullptr))
            m_letzteOk = kurveAuswerten(f, m_letzte);
    } else if (m_meldung.isEmpty()) {
        m_meldung = QStringLiteral("Keine Datenbank.");
    }
    QApplication::restoreOverrideCursor();
    // Any failure, read or fit, clears m_kurve, so the title and the suggested file names never
    // name a curve whose result is not shown.
    if (!ok)
        m_kurve = ZthKurve();
    zeigen();
    return ok;
}

void TZthAuswertung::zeigen()
{
    // Every plot is emptied first, so after a failed evaluation the plots stay empty apart from
    // the structure overlays of the first and last curves.
    for (QwtPlot *p : { m_temp, m_zth, m_rest, m_spektrum, m_struktur, m_diff })
        leeren(p);
    const auto &e = m_erg;
    // The temperature axis goes back to autoscale; a successful result sets a fixed range below.
    m_temp->setAxisAutoScale(QwtPlot::yLeft);
    if (!e.ok) {
        // no curve: no title of an earlier one stays
        const int bauteil = m_bauteil->currentData().toInt();
        m_temp->setTitle(bauteil > 0 ? QStringLiteral("Prüfling %1: keine auswertbare Kurve").arg(BauteilText(bauteil))
                                     : QStringLiteral("Abkühlkurve"));
    }
    if (e.ok) {
        QVector<QPointF> mess, fit, zth, zfit, rest, spektrum;
        // Measured values, fit and residual share the time points; Zth points of 0 or less are
        // left out because the Zth plot is logarithmic on both axes.
        for (size_t i = 0; i < e.t.size(); ++i) {
            mess << QPointF(e.t[i], e.temp[i]);
            fit << QPointF(e.t[i], e.tempFit[i]);
            rest << QPointF(e.t[i], e.temp[i] - e.tempFit[i]);
            if (e.zth[i] > 0)
                zth << QPointF(e.t[i], e.zth[i]);
            if (e.zthFit[i] > 0)
                zfit << QPointF(e.t[i], e.zthFit[i]);
        }
        kurveAnlegen(m_temp, QStringLiteral("gemessen"), Qt::darkBlue, mess, true);
        kurveAnlegen(m_temp, QStringLiteral("Fit"), Qt::red, fit);
        auto marke = [&](double y, const QColor &farbe, Qt::PenStyle stil, const QString &text,
                         Qt::Alignment ausrichtung) {
            // A non-finite T(0) gets no marker and does not widen the range below.
            if (!std::isfinite(y))
                return;
            auto *m = new QwtPlotMarker(text);
            m->setLineStyle(QwtPlotMarker::HLine);
            m->setLinePen(farbe, 1, stil);
            m->setYValue(y);
            m->setLabel(text);
            m->setLabelAlignment(ausrichtung);
            m->attach(m_temp);
        };
        // the labels stand below their lines, one at each end, inside the canvas
        marke(e.tj0, Qt::red, Qt::SolidLine,
            QStringLiteral("T(0) Modell ") + zahl(e.tj0, Zahlart::Temperatur) + QStringLiteral(" °C"),
            Qt::AlignRight | Qt::AlignBottom);
        marke(e.tj0Wurzel, Qt::darkGreen, Qt::DashLine,
            QStringLiteral("T(0) √t ") + zahl(e.tj0Wurzel, Zahlart::Temperatur) + QStringLiteral(" °C"),
            Qt::AlignLeft | Qt::AlignBottom);
        // room above the highest line for nothing to be cut
        double oben = -1e300, unten = 1e300;
        for (const QPointF &p : qAsConst(mess)) {
            oben = std::max(oben, p.y());
            unten = std::min(unten, p.y());
        }
        for (double y : { e.tj0, e.tj0Wurzel })
            if (std::isfinite(y)) {
                oben = std::max(oben, y);
                unten = std::min(unten, y);
            }
        // With no points, or all values equal, oben is not above unten and the autoscale stays.
        // E.g. points from 40 to 90 °C give a range from 37.5 to 96 °C: 5 % of the span below and
        // 12 % above for the labels.
        if (oben > unten)
            m_temp->setAxisScale(QwtPlot::yLeft, unten - 0.05 * (oben - unten), oben + 0.12 * (oben - unten));
        kurveAnlegen(m_zth, QStringLiteral("Zth"), Qt::darkBlue, zth, true);
        kurveAnlegen(m_zth, QStringLiteral("Fit"), Qt::red, zfit);
        kurveAnlegen(m_rest, QStringLiteral("Rest"), Qt::darkGray, rest, true);
        for (size_t j = 0; j < e.tau.size(); ++j)
            spektrum << QPointF(e.tau[j], e.a[j]);
        QwtPlotCurve *s = kurveAnlegen(m_spektrum, QStringLiteral("Spektrum"), Qt::darkBlue, spektrum);
        // The spectrum is drawn as 3-pixel sticks rising from 0 at each time constant.
        s->setStyle(QwtPlotCurve::Sticks);
        s->setPen(Qt::darkBlue, 3);
        s->setBaseline(0);
        // The title names the curve actually read, so for the first or last curve it shows that
        // curve's own cycle, not the spin box value.
        m_temp->setTitle(QStringLiteral("Prüfling %1, Zyklus %2%3")
                             .arg(BauteilText(m_kurve.bauteil))
                             .arg(m_kurve.zyklus)
                             .arg(e.naeherungsweise ? QStringLiteral(" (näherungsweise)") : QString()));
    }
    // Draws ΣC over ΣR as steps; a result whose fit or Cauer network failed draws nothing.
    auto struktur = [&](const auswertung::ZthErgebnis &r, const QString &titel, const QColor &farbe,
                        Qt::PenStyle stil) {
        if (!r.ok || !r.cauer.ok)
            return;
        QVector<QPointF> p { QPointF(0, r.struktur.summeC.empty() ? 1 : r.struktur.summeC.front()) };
        for (size_t k = 0; k < r.struktur.summeR.size(); ++k)
            p << QPointF(r.struktur.summeR[k], r.struktur.summeC[k]);
        p.removeFirst();
        QwtPlotCurve *c = kurveAnlegen(m_struktur, titel, farbe, p, false, stil);
        c->setStyle(QwtPlotCurve::Steps);
    };
    struktur(e, QStringLiteral("gewählte Kurve"), Qt::darkBlue, Qt::SolidLine);
    // The first and last curves of the device are overlaid dashed and dotted, each only when its
    // own fit succeeded.
    if (m_ersteOk)
        struktur(m_erste, QStringLiteral("erste Kurve"), Qt::darkGreen, Qt::DashLine);
    if (m_letzteOk)
        struktur(m_letzte, QStringLiteral("letzte Kurve"), Qt::red, Qt::DotLine);
    // the differential structure function dC/dR over ΣR (at the middle of each step)
    auto differentiell = [&](const auswertung::ZthErgebnis &r, const QString &titel, const QColor &farbe,
                             Qt::PenStyle stil) {
        if (!r.ok || !r.cauer.ok)
            return;
        QVector<QPointF> p;
        const auto &st = r.struktur;
        // The loop stops at the shorter of the two arrays, and only positive finite values are
        // kept for the logarithmic y axis.
        for (size_t k = 0; k < st.mitteR.size() && k < st.differentiell.size(); ++k)
            if (st.differentiell[k] > 0 && std::isfinite(st.differentiell[k]))
                p << QPointF(st.mitteR[k], st.differentiell[k]);
        if (!p.isEmpty())
            kurveAnlegen(m_diff, titel, farbe, p, false, stil);
    };
    differentiell(e, QStringLiteral("gewählte Kurve"), Qt::darkBlue, Qt::SolidLine);
    if (m_ersteOk)
        differentiell(m_erste, QStringLiteral("erste Kurve"), Qt::darkGreen, Qt::DashLine);
    if (m_letzteOk)
        differentiell(m_letzte, QStringLiteral("letzte Kurve"), Qt::red, Qt::DotLine);
    for (QwtPlot *p : { m_temp, m_zth, m_rest, m_spektrum, m_struktur, m_diff })
        p->replot();
    // the Zth plot and its residual strip share one left edge
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    int breite = 0;
    for (QwtPlot *p : { m_zth, m_rest }) {
        QwtScaleDraw *d = p->axisScaleDraw(QwtPlot::yLeft);
        d->setMinimumExtent(0);
        breite = std::max(breite, int(d->extent(p->axisWidget(QwtPlot::yLeft)->font())));
    }
    for (QwtPlot *p : { m_zth, m_rest }) {
        p->axisScaleDraw(QwtPlot::yLeft)->setMinimumExtent(breite);
        p->updateAxes();
        p->replot();
    }
    tabelleFuellen();
}

// Each row is a label followed by its values; datei picks ZahlTextDatei for the CSV and ZahlText
// for the screen. Most rows have two cells, the Foster and Cauer rows three.
QVector<QStringList> TZthAuswertung::ergebnisZeilen(bool datei) const
{
    const auto &e = m_erg;
    const auto z = [datei](double v, Zahlart art) { return datei ? ZahlTextDatei(v, art) : ZahlText(v, art); };
    QVector<QStringList> t;
    // A failed evaluation gives a single row carrying m_meldung.
    if (!e.ok) {
        t << QStringList { QStringLiteral("Fehler"), m_meldung };
        return t;
    }
    const QString bis = QStringLiteral(" … ");
    // When rthBestimmt is false, the fitted value appears only in brackets and the 90 % row gives
    // just its lower end.
    if (e.rthBestimmt) {
        t << QStringList { QStringLiteral("Rth_gesamt [K/W]"),
            z(e.rthGesamt, Zahlart::Rth) + (e.naeherungsweise ? QStringLiteral(" (näherungsweise)") : QString()) };
        t << QStringList { QStringLiteral("Rth 90 % [K/W]"), z(e.rthU90, Zahlart::Rth) + bis + z(e.rthO90, Zahlart::Rth) };
    } else {
        // the record is too short for the slowest stage: only a lower bound
        t << QStringList { QStringLiteral("Rth_gesamt [K/W]"),
            QStringLiteral("nicht bestimmt (Anpassung %1)").arg(z(e.rthGesamt, Zahlart::Rth)) };
        t << QStringList { QStringLiteral("Rth 90 % [K/W]"), QStringLiteral("≥ ") + z(e.rthU90, Zahlart::Rth) };
    }
    t << QStringList { QStringLiteral("T(0) Modell [°C]"), z(e.tj0, Zahlart::Temperatur) };
    t << QStringList { QStringLiteral("T(0) 90 % [°C]"), z(e.tj0U90, Zahlart::Temperatur) + bis + z(e.tj0O90, Zahlart::Temperatur) };
    t << QStringList { QStringLiteral("T(0) √t [°C]"), z(e.tj0Wurzel, Zahlart::Temperatur) };
    t << QStringList { QStringLiteral("Rth √t [K/W]"), z(e.rthWurzel, Zahlart::Rth) };
    t << QStringList { QStringLiteral("Zth(Ende) [K/W]"), z(e.zthEnde, Zahlart::Rth) };
    t << QStringList { QStringLiteral("Rest RMS [K]"), z(e.restRms, Zahlart::Temperatur) };
    t << QStringList { QStringLiteral("Terme"), QString::number(e.terme) };
    // extrapoliertAnteil is a fraction, e.g. 0.125 is shown as 12.5 %.
    t << QStringList { QStringLiteral("extrapoliert [%]"), z(100 * e.extrapoliertAnteil, Zahlart::Prozent) };
    t << QStringList { QStringLiteral("Pv [W]"), z(m_kurve.leistung, Zahlart::Leistung) };
    // The change needs both overlay fits. It is flagged when the wider of their two 90 % intervals
    // exceeds its size, e.g. first 1.20 and last 1.25 K/W give 0.05 K/W, flagged for an interval
    // width of 0.08 K/W.
    if (m_ersteOk && m_letzteOk) {
        const double d = m_letzte.rthGesamt - m_erste.rthGesamt;
        const double breite = std::max(m_erste.rthO90 - m_erste.rthU90, m_letzte.rthO90 - m_letzte.rthU90);
        t << QStringList { QStringLiteral("Änderung erste → letzte [K/W]"),
            z(d, Zahlart::Rth)
                + (breite > std::abs(d) ? QStringLiteral(" (Intervall breiter als die Änderung)") : QString()) };
    }
    for (const auto &w : e.warnungen)
        t << QStringList { QStringLiteral("Hinweis"), QString::fromStdString(w) };
    // the networks: one quantity per cell
    for (size_t k = 0; k < e.foster.size(); ++k)
        t << QStringList { QStringLiteral("Foster %1").arg(k + 1), z(e.foster[k].r, Zahlart::Rth) + QStringLiteral(" K/W"),
            z(e.foster[k].tau, Zahlart::Zeit) + QStringLiteral(" s") };
    if (e.cauer.ok) {
        for (size_t k = 0; k < e.cauer.glieder.size(); ++k)
            t << QStringList { QStringLiteral("Cauer %1").arg(k + 1),
                z(e.cauer.glieder[k].r, Zahlart::Rth) + QStringLiteral(" K/W"),
                z(e.cauer.glieder[k].c, Zahlart::Kapazitaet) + QStringLiteral(" Ws/K") };
    } else {
        // A failed Cauer conversion gives one row with its message in place of the network.
        t << QStringList { QStringLiteral("Cauer"), QString::fromStdString(e.cauer.meldung) };
    }
    return t;
}

void TZthAuswertung::tabelleFuellen()
{
    const QVector<QStringList> z = ergebnisZeilen(false);
    // The column count is that of the longest row, at least 2; header cells after "Größe" and
    // "Wert" stay blank.
    int spalten = 2;
    for (const QStringList &zeile : z)
        spalten = std::max(spalten, int(zeile.size()));
    // clear() drops the header labels along with the cells, so they are set again below.
    m_tabelle->clear();
    m_tabelle->setColumnCount(spalten);
    QStringList kopf { QStringLiteral("Größe"), QStringLiteral("Wert") };
    while (kopf.size() < spalten)
        kopf << QString();
    m_tabelle->setHorizontalHeaderLabels(kopf);
    m_tabelle->setRowCount(z.size());
    for (int i = 0; i < z.size(); ++i)
        for (int c = 0; c < z[i].size(); ++c) {
            auto *item = new QTableWidgetItem(z[i][c]);
            // Each cell's text is also its tooltip, so a long value can be read in full.
            item->setToolTip(z[i][c]);
            m_tabelle->setItem(i, c, item);
        }
    m_tabelle->resizeColumnsToContents();
}

bool TZthAuswertung::exportieren(const QString &pfad)
{
    const auto &e = m_erg;
    if (!e.ok) {
        m_meldung = QStringLiteral("Keine Auswertung zum Exportieren.");
        return false;
    }
    // written beside the target and renamed when complete: a failed export leaves no half file
    TSichereDatei f(pfad);
    QString fehler;
    if (!f.Oeffnen(&fehler)) {
        m_meldung = fehler;
        return false;
    }
    // Every line has the same number of fields (a spreadsheet keeps its columns); a text that holds
    // the separator is quoted.
    const QChar trenner = ListSeparator();
    QVector<QStringList> zeilen;
    zeilen << QStringList { QStringLiteral("Versuch"), m_versuchsnr };
    zeilen << QStringList { QStringLiteral("Prüfling"), BauteilText(m_kurve.bauteil) };
    zeilen << QStringList { QStringLiteral("Zyklus"), QString::number(m_kurve.zyklus) };
    // The same result rows as on screen, with numbers formatted for a file.
    zeilen += ergebnisZeilen(true);
    // An empty list becomes a blank line between blocks, padded with empty fields like every other
    // line.
    zeilen << QStringList();
    zeilen << QStringList { QStringLiteral("t [s]"), QStringLiteral("T [°C]"), QStringLiteral("T Fit [°C]"),
        QStringLiteral("Zth [K/W]"), QStringLiteral("Zth Fit [K/W]") };
    // the curve keeps more digits than the screen: it is data, not a reading
    const auto g = [](double v) { return SignifikantText(v, 8, false); };
    for (size_t i = 0; i < e.t.size(); ++i)
        zeilen << QStringList { g(e.t[i]), g(e.temp[i]), g(e.tempFit[i]), g(e.zth[i]), g(e.zthFit[i]) };
    zeilen << QStringList();
    zeilen << QStringList { QStringLiteral("τ [s]"), QStringLiteral("R [K/W]") };
    for (size_t j = 0; j < e.tau.size(); ++j)
        zeilen << QStringList { g(e.tau[j]), g(e.a[j]) };
    if (e.cauer.ok) {
        zeilen << QStringList();
        zeilen << QStringList { QStringLiteral("ΣR [K/W]"), QStringLiteral("ΣC [Ws/K]"), QStringLiteral("R Mitte [K/W]"),
            QStringLiteral("dC/dR [Ws/K²]") };
        const auto &st = e.struktur;
        for (size_t k = 0; k < st.summeR.size(); ++k)
            zeilen << QStringList { g(st.summeR[k]), g(st.summeC[k]), g(st.mitteR[k]), g(st.differentiell[k]) };
    }
    // felder is the length of the longest line, at least 1; shorter lines are padded with empty
    // fields through value(i).
    int felder = 1;
    for (const QStringList &z : qAsConst(zeilen))
        felder = std::max(felder, int(z.size()));
    QTextStream o(f.Geraet());
    // UTF-8 keeps units and symbols such as °, Σ and τ intact.
    o.setCodec("UTF-8");
    for (const QStringList &z : qAsConst(zeilen)) {
        QStringList zellen;
        for (int i = 0; i < felder; ++i)
            zellen << csvFeld(z.value(i), trenner);
        o << zellen.join(trenner) << "\n";
    }
    o.flush();
    // Without a message from TSichereDatei, e.g. after a stream error, a generic one naming the
    // target path is set.
    if (o.status() != QTextStream::Ok || !f.Abschliessen(&fehler)) {
        m_meldung = fehler.isEmpty() ? QStringLiteral("Datei %1 kann nicht geschrieben werden.").arg(pfad) : fehler;
        return false;
    }
    return true;
}

bool TZthAuswertung::bildSpeichern(const QString &pfad)
{
    QWidget *w = m_tabs->currentWidget();
    if (auto *rollen = qobject_cast<QScrollArea *>(w))
        w = rollen->widget(); // the whole page, not the part in view
    TSichereDatei f(pfad);
    QString fehler;
    // Opening, PNG encoding and finishing are chained, so the first failure stops the rest; an
    // encoding failure brings no message and falls back to the generic one.
    if (!f.Oeffnen(&fehler) || !w->grab().save(f.Geraet(), "PNG") || !f.Abschliessen(&fehler)) {
        m_meldung = fehler.isEmpty() ? QStringLiteral("Bild %1 kann nicht gespeichert werden.").arg(pfad) : fehler;
        return false;
    }
    return true;
}

bool TZthAuswertung::rthUeberZyklen()
{
    // State is reset and the plot emptied before any check, so an early return leaves an empty
    // plot without note.
    m_meldung.clear();
    m_abgebrochen = false;
    m_verlauf.clear();
    leeren(m_rthPlot);
    m_rthHinweis->hide();
    QVector<int> bauteile;
    for (int k = 0; k < m_bauteile->count(); ++k)
        if (m_bauteile->item(k)->checkState() == Qt::Checked)
            bauteile << m_bauteile->item(k)->data(Qt::UserRole).toInt();
    if (bauteile.isEmpty()) {
        m_meldung = QStringLiteral("Kein Prüfling gewählt.");
        return false;
    }
    // Fails without a time base or data module; m_meldung is set only when the time-base read gave
    // a reason.
    if (zeitbasis().isEmpty() || !m_dm)
        return false;
    const int art = m_art->currentData().toInt();
    // The curve count over the checked devices sets the progress range, at least 1 so that a count
    // of 0 still gives a valid range.
    const int anzahl = ZthKurvenAnzahl(m_dm->Db(), m_key, bauteile, art);
    QProgressDialog fortschritt(
        QStringLiteral("Rth über Zyklen"), QStringLiteral("Abbrechen"), 0, qMax(1, anzahl), this);
    fortschritt.setObjectName(QStringLiteral("RthZyklenFortschritt"));
    fortschritt.setWindowModality(Qt::WindowModal);
    fortschritt.setMinimumDuration(300);
    int n = 0, fehlgeschlagen = 0;
    // The reference lets the callback and the start handler share the cancel state through the
    // member.
    bool &abgebrochen = m_abgebrochen;
    abgebrochen = false;
    for (int b : bauteile) {
        QString f;
        // operator[] creates the device's entry even when none of its curves can be fitted, so
        // that device is still drawn, without points.
        QVector<RthPunkt> &punkte = m_verlauf[b];
        const bool ok = ZthKurvenDurchlaufen(
            m_dm->Db(), m_key, b, art, m_zeitbasis,
            [&](const ZthKurve &k) {
                auswertung::ZthErgebnis e;
                if (kurveAuswerten(k, e))
                    // a curve too short for its slowest stage has no upper limit: its bar ends at the fit
                    punkte << RthPunkt { k.zyklus, e.rthGesamt, e.rthU90,
                        e.rthBestimmt ? e.rthO90 : e.rthGesamt };
                else
                    ++fehlgeschlagen;
                // Capped at the maximum in case more curves arrive than were counted.
                fortschritt.setValue(qMin(++n, fortschritt.maximum()));
                fortschritt.setLabelText(QStringLiteral("Rth über Zyklen: Prüfling %1, Zyklus %2 (%3 von %4)")
                                             .arg(BauteilText(b))
                                             .arg(k.zyklus)
                                             .arg(n)
                                             .arg(anzahl));
                // Lets the dialog repaint and register a click on "Abbrechen" while the loop runs.
                QCoreApplication::processEvents();
                abgebrochen = fortschritt.wasCanceled();
                return !abgebrochen;
            },
            &f);
        // A read error ends the whole run with its message; the points gathered so far are still
        // drawn.
        if (!ok) {
            m_meldung = f;
            break;
        }
        if (abgebrochen)
            break;
    }
    fortschritt.reset();
    // Each device: Rth against the cycle, with its 90 % interval as bars.
    int farbe = 0;
    // Devices are drawn in the container's order with colours cycling every eight: the ninth
    // device uses the first colour again.
    for (auto it = m_verlauf.cbegin(); it != m_verlauf.cend(); ++it, ++farbe) {
        const QColor c = Farben[farbe % 8];
        QVector<QPointF> p;
        QVector<QwtIntervalSample> iv;
        for (const RthPunkt &r : it.value()) {
            p << QPointF(r.zyklus, r.rth);
            iv << QwtIntervalSample(r.zyklus, r.u90, r.o90);
        }
        QwtPlotCurve *k = kurveAnlegen(m_rthPlot, QStringLiteral("Prüfling ") + BauteilText(it.key()), c, p);
        k->setSymbol(new QwtSymbol(QwtSymbol::Ellipse, QBrush(c), QPen(c), QSize(5, 5)));
        auto *ic = new QwtPlotIntervalCurve(QStringLiteral("90 % ") + BauteilText(it.key()));
        ic->setStyle(QwtPlotIntervalCurve::NoCurve);
        auto *sym = new QwtIntervalSymbol(QwtIntervalSymbol::Bar);
        sym->setWidth(5);
        sym->setPen(QPen(c, 1));
        ic->setSymbol(sym);
        ic->setSamples(iv);
        // The interval curves stay out of the legend, so it has one entry per device.
        ic->setItemAttribute(QwtPlotItem::Legend, false);
        ic->attach(m_rthPlot);
    }
    m_rthPlot->setTitle(abgebrochen ? QStringLiteral("Rth über Zyklen (abgebrochen, unvollständig)")
                                    : QStringLiteral("Rth über Zyklen"));
    m_rthPlot->replot();
    m_tabs->setCurrentIndex(1);
    if (abgebrochen) {
        m_meldung = QStringLiteral("Rth über Zyklen abgebrochen nach %1 von %2 Kurven: die Verläufe sind "
                                   "unvollständig (die späteren Zyklen fehlen).")
                        .arg(n)
                        .arg(anzahl);
        m_rthHinweis->setText(m_meldung);
    } else if (fehlgeschlagen > 0 && m_meldung.isEmpty())
        m_meldung = QStringLiteral("%1 Kurven nicht auswertbar.").arg(fehlgeschlagen);
    m_rthHinweis->setVisible(abgebrochen);
    // A run with unfit curves returns false, so the start handler shows their count.
    return !abgebrochen && m_meldung.isEmpty();
}
