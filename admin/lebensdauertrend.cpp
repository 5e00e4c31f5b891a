/*
 * Evaluates component wear for the loaded test and displays it. NeuLaden reads all stored rows,
 * keeps those with EREIGNIS 4 per component number, and auswerten feeds each component's values in
 * cycle order into a kept LebensendeVerfolgung; LiveNachladen later appends only rows after
 * m_position to the same trackers. tabelleFuellen writes one row per component, holding both the
 * shown text and, in UserRole, the text for the CSV export; selecting a row calls zeigen, which
 * draws the trend chart and the S strip below it and lines up their axes. Loading needs m_dm and
 * m_kopf with a positive AUFTRAGKEY, and waits until the page is visible.
 */
#include "lebensdauertrend.h"

#include "chartdaten.h"
#include "messdatenleser.h"
#include "processenv.h"
#include "speicherdialog.h"
#include "tdmvelka.h"
#include "versuchskopf.h"
#include "zahlformat.h"
#include "zahlskala.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>
#include <qwt_legend.h>
#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_marker.h>
#include <qwt_plot_textlabel.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_widget.h>
#include <qwt_plot_zoneitem.h>
#include <qwt_symbol.h>
#include <qwt_text.h>

#include <algorithm>
#include <cmath>

// findChild searches all descendants by object name, so the first caller creates the page and
// every later caller gets the same tab widget to add its part to.
QTabWidget *LebensdauerTeile(QTabWidget *pageControl)
{
    if (auto *teile = pageControl->findChild<QTabWidget *>(QStringLiteral("LebensdauerTeile")))
        return teile;
    auto *seite = new QWidget;
    seite->setObjectName(QStringLiteral("Tab_Lebensdauer"));
    auto *l = new QVBoxLayout(seite);
    l->setContentsMargins(0, 0, 0, 0);
    auto *teile = new QTabWidget(seite);
    teile->setObjectName(QStringLiteral("LebensdauerTeile"));
    l->addWidget(teile);
    pageControl->addTab(seite, QStringLiteral("Lebensdauer"));
    return teile;
}

namespace {

// Thirteen columns; the order must match the zellen and datei lists in tabelleFuellen, and the CSV
// header is built from this list.
const QStringList kSpalten { QStringLiteral("Bauteil"), QStringLiteral("Zustand"),
    QStringLiteral("Verschleiß ab Zyklus"), QStringLiteral("Prognose"), QStringLiteral("Prognose u90"),
    QStringLiteral("Prognose o90"), QStringLiteral("Grenze erreicht"), QStringLiteral("zuvor unter Grenze"),
    QStringLiteral("Sprünge"), QStringLiteral("Referenz"), QStringLiteral("Referenz aus"),
    QStringLiteral("Grenzwert %"), QStringLiteral("Streuung %") };

// An absent value gives an empty cell. With datei the second argument of ZyklenText is false,
// which is the form stored for the file.
QString zyklusText(const std::optional<double> &z, bool datei = false)
{
    return z ? ZyklenText(*z, !datei) : QString();
}

QString zustandText(const auswertung::LebensendeErgebnis &e)
{
    // An error text takes precedence over the state.
    if (!e.fehler.empty())
        return QString::fromStdString(e.fehler);
    switch (e.zustand) {
    case auswertung::LebensendeZustand::ZuWenigDaten:
        return QStringLiteral("zu wenig Daten (noch %1 Werte)").arg(e.fehlendeWerte);
    case auswertung::LebensendeZustand::Gesund:
        return e.spruenge.empty() ? QStringLiteral("gesund") : QStringLiteral("gesund, Sprung");
    case auswertung::LebensendeZustand::Verschleiss:
        return QStringLiteral("Verschleiß");
    case auswertung::LebensendeZustand::Ende:
        return QStringLiteral("Lebensende");
    }
    // Reached only for a state outside the listed cases.
    return {};
}

QColor zustandFarbe(const auswertung::LebensendeErgebnis &e)
{
    // Errors and too few data share the same gray.
    if (!e.fehler.empty())
        return QColor(Qt::lightGray);
    switch (e.zustand) {
    case auswertung::LebensendeZustand::ZuWenigDaten:
        return QColor(Qt::lightGray);
    case auswertung::LebensendeZustand::Gesund:
        return QColor(170, 230, 170);
    case auswertung::LebensendeZustand::Verschleiss:
        return QColor(255, 200, 90);
    case auswertung::LebensendeZustand::Ende:
        return QColor(240, 110, 110);
    }
    return {};
}

QString zahlText(double w, int stellen, bool datei = false)
{
    return FestText(w, stellen, !datei);
}

} // namespace

TLebensdauerTrend::TLebensdauerTrend(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("LebensdauerTrend"));
    auto *v = new QVBoxLayout(this);
    auto *oben = new QHBoxLayout;
    oben->addWidget(new QLabel(QStringLiteral("Größe:"), this));
    m_groesse = new QComboBox(this);
    m_groesse->setObjectName(QStringLiteral("CB_LebensdauerGroesse"));
    for (const auto &g : LebensendeGroessen())
        m_groesse->addItem(g.name);
    oben->addWidget(m_groesse);
    m_laden = new QPushButton(QStringLiteral("Neu &laden"), this);
    m_laden->setObjectName(QStringLiteral("BtnLebensdauerLaden"));
    oben->addWidget(m_laden);
    m_export = new QPushButton(QStringLiteral("CSV-&Export"), this);
    m_export->setObjectName(QStringLiteral("BtnLebensdauerExport"));
    oben->addWidget(m_export);
    m_info = new QLabel(this);
    m_info->setObjectName(QStringLiteral("Lab_LebensdauerInfo"));
    oben->addWidget(m_info, 1);
    v->addLayout(oben);

    auto *teiler = new QSplitter(Qt::Vertical, this);
    auto *charts = new QWidget(teiler);
    auto *cv = new QVBoxLayout(charts);
    cv->setContentsMargins(0, 0, 0, 0);
    cv->setSpacing(0);
    m_trend = new QwtPlot(charts);
    m_trend->setObjectName(QStringLiteral("ChartLebensdauerTrend"));
    m_trend->setAxisTitle(QwtPlot::yLeft, QStringLiteral("Anstieg über Referenz [%]"));
    m_trend->insertLegend(new QwtLegend, QwtPlot::BottomLegend);
    m_cusum = new QwtPlot(charts);
    m_cusum->setObjectName(QStringLiteral("ChartLebensdauerCusum"));
    // a short title that stays on one line in the strip, so that both value axes have the same
    // width and the cycle axes line up
    m_cusum->setAxisTitle(QwtPlot::yLeft, QStringLiteral("S [%]"));
    m_cusum->setToolTip(QStringLiteral("S: Anstieg über dem frühen Trend des Bauteils; Verschleiß, wenn S über h steigt"));
    m_cusum->setAxisTitle(QwtPlot::xBottom, QStringLiteral("Zyklus"));
    m_cusum->setMinimumHeight(120);
    m_cusum->setMaximumHeight(170);
    // a strip: few labels on its value axis, so that they stand apart
    m_cusum->setAxisMaxMajor(QwtPlot::yLeft, 3);
    m_cusum->setAxisMaxMinor(QwtPlot::yLeft, 2);
    cv->addWidget(m_trend, 3);
    cv->addWidget(m_cusum, 1);
    // Both plots get the same background, number scales and dotted grid.
    for (QwtPlot *p : { m_trend, m_cusum }) {
        p->setCanvasBackground(Qt::white);
        ZahlskalenSetzen(p);
        auto *gitter = new QwtPlotGrid;
        gitter->setMajorPen(QColor(220, 220, 220), 0, Qt::DotLine);
        gitter->attach(p);
    }

    // A vertical zone spans an x interval, here the cycles between the lower and upper 90 %
    // forecast.
    m_band = new QwtPlotZoneItem;
    m_band->setTitle(QStringLiteral("90 %-Bereich der Prognose"));
    m_band->setOrientation(Qt::Vertical);
    m_band->setBrush(QColor(255, 160, 60, 60));
    m_band->setItemAttribute(QwtPlotItem::Legend, true);
    m_band->attach(m_trend);
    m_roh = new QwtPlotCurve(QStringLiteral("Messwerte"));
    m_roh->setStyle(QwtPlotCurve::Dots);
    m_roh->setPen(QColor(120, 140, 200), 2);
    m_roh->attach(m_trend);
    m_mediane = new QwtPlotCurve(QStringLiteral("Blockmediane"));
    m_mediane->setPen(QColor(0, 0, 160), 2);
    m_mediane->attach(m_trend);
    m_fit = new QwtPlotCurve(QStringLiteral("Prognose"));
    m_fit->setPen(QColor(220, 100, 0), 2, Qt::DashLine);
    m_fit->attach(m_trend);
    m_grenze = new QwtPlotMarker(QStringLiteral("Grenzwert"));
    m_grenze->setLineStyle(QwtPlotMarker::HLine);
    m_grenze->setLinePen(QColor(200, 0, 0), 2);
    m_grenze->setLabelAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_grenze->attach(m_trend);
    // markenFarben here and marken and markenText in zeigen each have three entries, indexed by
    // the same i as m_marken.
    const QColor markenFarben[] = { QColor(230, 150, 0), QColor(200, 60, 0), QColor(160, 0, 0) };
    for (size_t i = 0; i < m_marken.size(); ++i) {
        m_marken[i] = new QwtPlotMarker;
        m_marken[i]->setLineStyle(QwtPlotMarker::VLine);
        m_marken[i]->setLinePen(markenFarben[i], 1, Qt::DashLine);
        m_marken[i]->setLabelAlignment(Qt::AlignRight | Qt::AlignTop);
        m_marken[i]->setLabelOrientation(Qt::Vertical);
        m_marken[i]->attach(m_trend);
    }
    m_s = new QwtPlotCurve(QStringLiteral("Anstieg über frühem Trend"));
    m_s->setPen(QColor(0, 120, 0), 2);
    m_s->attach(m_cusum);
    m_h = new QwtPlotMarker(QStringLiteral("h"));
    m_h->setLineStyle(QwtPlotMarker::HLine);
    m_h->setLinePen(QColor(200, 0, 0), 1, Qt::DashLine);
    m_h->setLabelAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_h->attach(m_cusum);
    m_cusumHinweis = new QwtPlotTextLabel;
    m_cusumHinweis->attach(m_cusum);

    m_tabelle = new QTableWidget(0, kSpalten.size(), teiler);
    m_tabelle->setObjectName(QStringLiteral("Tab_LebensdauerBauteile"));
    m_tabelle->setHorizontalHeaderLabels(kSpalten);
    m_tabelle->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tabelle->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tabelle->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tabelle->verticalHeader()->hide();
    m_tabelle->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    teiler->addWidget(charts);
    teiler->addWidget(m_tabelle);
    teiler->setStretchFactor(0, 3);
    teiler->setStretchFactor(1, 2);
    m_tabelle->setMinimumHeight(120);
    v->addWidget(teiler, 1);

    connect(m_laden, &QPushButton::clicked, this, &TLebensdauerTrend::NeuLaden);
    connect(m_export, &QPushButton::clicked, this, &TLebensdauerTrend::exportieren);
    // Before the first load a change needs no read, because showing the page loads with the
    // current quantity.
    connect(m_groesse, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int) {
        if (m_geladen)
            NeuLaden();
    });
    // Table rows are written in m_geraete order, so the row index selects the component; -1 on
    // clearing is excluded.
    connect(m_tabelle, &QTableWidget::currentCellChanged, this, [this](int zeile, int, int, int) {
        if (zeile >= 0 && zeile < int(m_geraete.size()))
            zeigen(m_geraete[size_t(zeile)].bauteil);
    });
    // Enabled by tabelleFuellen as soon as the table has rows.
    m_export->setEnabled(false);
}

// Drops everything of the previous test; the read starts now only when the page can be seen,
// otherwise when it is next shown.
void TLebensdauerTrend::VersuchGeladen()
{
    m_geladen = false;
    m_geraete.clear();
    m_gezeigt = 0;
    tabelleFuellen();
    zeigen(0);
    if (isVisible())
        SeiteGezeigt();
}

void TLebensdauerTrend::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // Loaded after the page is on the screen, so that the reading shows its progress.
    QTimer::singleShot(0, this, [this] {
        if (!isVisible())
            return;
        SeiteGezeigt();
        // Set by LiveNachladen when the shown component got values while the page was hidden.
        if (m_trendVeraltet)
            zeigen(m_gezeigt);
    });
}

void TLebensdauerTrend::SeiteGezeigt()
{
    if (!m_geladen)
        NeuLaden();
}

void TLebensdauerTrend::NeuLaden()
{
    // Reading runs the event loop, so a second call, including the one a changed quantity
    // triggers, returns here.
    if (m_laedt)
        return;
    m_geraete.clear();
    if (!m_dm || !m_kopf || m_kopf->AUFTRAGKEY <= 0) {
        m_info->setText(QStringLiteral("Kein Versuch geladen"));
        tabelleFuellen();
        zeigen(0);
        return;
    }
    m_laedt = true;
    m_laden->setEnabled(false);
    m_einst = LebensendeEinstellungenLesen();
    // currentIndex is -1 for an empty combo box; it is clamped to 0.
    const int groesse = std::max(0, m_groesse->currentIndex());
    const int spalte = LebensendeGroessen().value(groesse).chartWert;
    // Indexed by component number 1 to MaxBauteilNr; slot 0 stays empty.
    std::array<Geraet, MaxBauteilNr + 1> je {};
    TMessdatenLeser leser(m_dm->Db());
    QString fehler;
    long zeilen = 0;
    // The position is reset and then advanced for every row read, filtered or not, so that
    // LiveNachladen continues after the last row read here.
    m_position.zuruecksetzen();
    if (!leser.oeffnen(m_kopf->AUFTRAGKEY)) {
        fehler = leser.fehler();
    } else {
        TChartZeile z;
        while (leser.naechste(z)) {
            // Every 20 000 rows (20 000, 40 000, …) the count is shown and pending events run
            // without user input; on program termination the read stops.
            if (++zeilen % 20000 == 0) {
                m_info->setText(QStringLiteral("%1 Zeilen gelesen …").arg(zeilen));
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                if (Terminating())
                    break;
            }
            m_position.neu(z);
            if (z.EREIGNIS != 4 || z.BAUTEILNR < 1 || z.BAUTEILNR > MaxBauteilNr)
                continue;
            auto &g = je[size_t(z.BAUTEILNR)];
            g.zyklen.push_back(z.ZYKLUSNR);
            g.werte.push_back(z.Geraet[size_t(spalte)]);
        }
        fehler = leser.fehler();
        leser.schliessen();
    }
    // Collecting in ascending number order leaves m_geraete sorted by bauteil, which lower_bound
    // in LiveNachladen relies on.
    for (int n = 1; n <= MaxBauteilNr; ++n)
        if (!je[size_t(n)].zyklen.empty()) {
            je[size_t(n)].bauteil = n;
            m_geraete.push_back(std::move(je[size_t(n)]));
        }
    // Also runs after a read error, so whatever was read is shown.
    auswerten(groesse);
    m_zeilen = zeilen;
    if (fehler.isEmpty())
        infoZeigen();
    else
        m_info->setText(QStringLiteral("Fehler beim Lesen: ") + fehler);
    // After an error or termination the test counts as not loaded, so the next showing reads
    // again.
    m_geladen = fehler.isEmpty() && !Terminating();
    m_laedt = false;
    m_laden->setEnabled(true);
    // Another quantity picked while the rows were read: read again for it.
    if (m_groesse->currentIndex() != groesse)
        QTimer::singleShot(0, this, &TLebensdauerTrend::NeuLaden);
}

void TLebensdauerTrend::infoZeigen()
{
    m_info->setText(QStringLiteral("%1 Zeilen, %2 Bauteile; r = %3 % je Zyklus, h = %4 σ")
                        .arg(m_zeilen)
                        .arg(m_geraete.size())
                        .arg(SignifikantText(m_einst.r, 3),
                            zahlText(m_einst.h, 2)));
}

void TLebensdauerTrend::auswerten(int groesse)
{
    // The name labels the charts and the CSV; the index is kept for LiveNachladen, which must use
    // the quantity the trackers were built for.
    m_gelesen = LebensendeGroessen().value(groesse).name;
    m_gelesenIndex = groesse;
    // The detector is fed in cycle order (the order the rows are read in; stable for equal cycles)
    // and kept, so that a running test's further values are added to it.
    for (auto &g : m_geraete) {
        g.verfolgung
            = auswertung::LebensendeVerfolgung(LebensendeOptionenFuer(*m_kopf, groesse, g.bauteil, m_einst));
        // An identity order is sorted only when the cycles are out of order, and stably: cycles
        // {5, 3, 3} give the order {1, 2, 0}, keeping the two 3s as read.
        std::vector<size_t> ordnung(g.zyklen.size());
        for (size_t i = 0; i < ordnung.size(); ++i)
            ordnung[i] = i;
        if (!std::is_sorted(g.zyklen.begin(), g.zyklen.end()))
            std::stable_sort(ordnung.begin(), ordnung.end(),
                [&g](size_t a, size_t b) { return g.zyklen[a] < g.zyklen[b]; });
        for (size_t i : ordnung)
            g.verfolgung.Hinzufuegen(g.zyklen[i], g.werte[i]);
        g.ergebnis = g.verfolgung.Ergebnis();
    }
    const int vorher = m_gezeigt;
    tabelleFuellen();
    // The previously shown component keeps its selection when it is still present; otherwise the
    // first row is taken.
    int zeile = 0;
    for (size_t i = 0; i < m_geraete.size(); ++i)
        if (m_geraete[i].bauteil == vorher)
            zeile = int(i);
    if (!m_geraete.empty())
        m_tabelle->setCurrentCell(zeile, 0);
    // Called directly as well, because setCurrentCell emits no change when the current cell stays
    // the same.
    zeigen(m_geraete.empty() ? 0 : m_geraete[size_t(zeile)].bauteil);
}

// Returns 0 when not loaded, busy or nothing new, -1 when reading failed, else the count of new
// rows: three new rows read without error give 3.
int TLebensdauerTrend::LiveNachladen(QString *fehler)
{
    if (!m_geladen || m_laedt || !m_dm || !m_kopf || m_kopf->AUFTRAGKEY <= 0)
        return 0;
    const int spalte = LebensendeGroessen().value(m_gelesenIndex).chartWert;
    std::vector<int> geaendert; // devices whose state may have changed
    bool gezeigtNeu = false;
    long neu = 0;
    const bool ok = NeueZeilenLesen(
        m_dm->Db(), m_kopf->AUFTRAGKEY, m_position,
        [&](const TChartZeile &z) {
            ++neu;
            if (z.EREIGNIS != 4 || z.BAUTEILNR < 1 || z.BAUTEILNR > MaxBauteilNr)
                return;
            // m_geraete is sorted by component number, so lower_bound finds the component or the
            // place where inserting a new one keeps the order.
            auto it = std::lower_bound(m_geraete.begin(), m_geraete.end(), z.BAUTEILNR,
                [](const Geraet &g, int nr) { return g.bauteil < nr; });
            bool zustand = false;
            if (it == m_geraete.end() || it->bauteil != z.BAUTEILNR) {
                Geraet g;
                g.bauteil = z.BAUTEILNR;
                g.verfolgung = auswertung::LebensendeVerfolgung(
                    LebensendeOptionenFuer(*m_kopf, m_gelesenIndex, g.bauteil, m_einst));
                it = m_geraete.insert(it, std::move(g));
                zustand = true;
            }
            const double wert = z.Geraet[size_t(spalte)];
            it->zyklen.push_back(z.ZYKLUSNR);
            it->werte.push_back(wert);
            // A state changes only when a block closes (or with a device's first values).
            zustand = it->verfolgung.Hinzufuegen(z.ZYKLUSNR, wert) || zustand || !it->ergebnis.fehler.empty();
            // Each component is listed once, however many of its rows arrive.
            if (zustand && std::find(geaendert.begin(), geaendert.end(), it->bauteil) == geaendert.end())
                geaendert.push_back(it->bauteil);
            gezeigtNeu = gezeigtNeu || it->bauteil == m_gezeigt;
        },
        fehler);
    if (neu == 0)
        return ok ? 0 : -1;
    m_zeilen += neu;
    // Only the listed components get a new result; the rest keep theirs.
    for (auto &g : m_geraete)
        if (std::find(geaendert.begin(), geaendert.end(), g.bauteil) != geaendert.end())
            g.ergebnis = g.verfolgung.Ergebnis();
    if (!geaendert.empty())
        tabelleFuellen();
    // With nothing shown yet, selecting the first row shows it through currentCellChanged.
    if (m_gezeigt == 0 && !m_geraete.empty()) {
        m_tabelle->setCurrentCell(0, 0);
    } else if (gezeigtNeu) {
        // The trend of the shown device is drawn again when it can be seen (now or when the part
        // is shown next): a hidden part costs nothing per refresh.
        m_trendVeraltet = true;
        if (isVisible())
            zeigen(m_gezeigt);
    }
    infoZeigen();
    return ok ? int(neu) : -1;
}

void TLebensdauerTrend::tabelleFuellen()
{
    m_tabelle->setRowCount(int(m_geraete.size()));
    for (size_t i = 0; i < m_geraete.size(); ++i) {
        const auto &g = m_geraete[i];
        // The export list differs from the shown cells only in number formatting; it is stored in
        // UserRole so the CSV does not depend on display formatting.
        const auto &e = g.ergebnis;
        // the file keeps the digits without grouping
        const QStringList datei {
            QStringLiteral("%1").arg(g.bauteil, 2, 10, QLatin1Char('0')),
            zustandText(e),
            zyklusText(e.beginn, true),
            zyklusText(e.prognose, true),
            zyklusText(e.prognoseU90, true),
            zyklusText(e.prognoseO90, true),
            zyklusText(e.grenzeErreicht, true),
            zyklusText(e.letzterUnter, true),
            QString::fromStdString(auswertung::LebensendeSprungText(e)),
            e.fehler.empty() && e.referenz > 0 ? SignifikantText(e.referenz, 6, false) : QString(),
            e.fehler.empty() && e.referenz > 0
                ? (e.referenzAusEinlauf ? QStringLiteral("Einlauf") : QStringLiteral("Versuch"))
                : QString(),
            zahlText(e.grenzeProzent, 1, true),
            zahlText(e.rauschenProzent, 3, true),
        };
        const QStringList zellen {
            QStringLiteral("%1").arg(g.bauteil, 2, 10, QLatin1Char('0')),
            zustandText(e),
            zyklusText(e.beginn),
            zyklusText(e.prognose),
            zyklusText(e.prognoseU90),
            zyklusText(e.prognoseO90),
            zyklusText(e.grenzeErreicht),
            zyklusText(e.letzterUnter),
            QString::fromStdString(auswertung::LebensendeSprungText(e)),
            e.fehler.empty() && e.referenz > 0 ? SignifikantText(e.referenz, 6) : QString(),
            e.fehler.empty() && e.referenz > 0
                ? (e.referenzAusEinlauf ? QStringLiteral("Einlauf") : QStringLiteral("Versuch"))
                : QString(),
            zahlText(e.grenzeProzent, 1),
            zahlText(e.rauschenProzent, 3),
        };
        for (int s = 0; s < zellen.size(); ++s) {
            auto *item = new QTableWidgetItem(zellen.at(s));
            item->setData(Qt::UserRole, datei.at(s));
            // Only the state cell is coloured, and its tooltip gives the full result text.
            if (s == 1) {
                item->setBackground(zustandFarbe(e));
                item->setToolTip(QString::fromStdString(auswertung::LebensendeText(e)));
            }
            m_tabelle->setItem(int(i), s, item);
        }
    }
    // The export button follows whether there is any row to write.
    m_export->setEnabled(!m_geraete.empty());
}

void TLebensdauerTrend::zeigen(int bauteil)
{
    m_gezeigt = bauteil;
    m_trendVeraltet = false;
    const Geraet *g = nullptr;
    // The component is looked up by number; with none found, or an error result, the charts are
    // emptied.
    for (const auto &x : m_geraete)
        if (x.bauteil == bauteil)
            g = &x;
    const QString &groesse = m_gelesen;
    if (!g || !g->ergebnis.fehler.empty()) {
        for (QwtPlotCurve *c : { m_roh, m_mediane, m_fit, m_s })
            c->setSamples(QVector<QPointF>());
        m_band->setVisible(false);
        for (auto *m : m_marken)
            m->setVisible(false);
        // the limit of the table's row, or none: never the line of an earlier quantity
        const bool grenze = g && g->ergebnis.grenzeProzent > 0;
        m_grenze->setVisible(grenze);
        if (grenze) {
            m_grenze->setYValue(g->ergebnis.grenzeProzent);
            m_grenze->setLabel(QwtText(QStringLiteral("Grenzwert ") + ProzentText(g->ergebnis.grenzeProzent, true)));
        }
        m_h->setVisible(false);
        m_cusumHinweis->setText(QwtText());
        m_trend->setTitle(g ? QStringLiteral("Bauteil %1 – %2: %3")
                                  .arg(bauteil, 2, 10, QLatin1Char('0'))
                                  .arg(groesse, QString::fromStdString(g->ergebnis.fehler))
                            : QString());
        m_trend->replot();
        m_cusum->replot();
        return;
    }
    const auto &e = g->ergebnis;
    m_trend->setTitle(QStringLiteral("Bauteil %1 – %2: %3")
                          .arg(bauteil, 2, 10, QLatin1Char('0'))
                          .arg(groesse, QString::fromStdString(auswertung::LebensendeText(e))));
    // Raw values: at most about 20 000 points drawn, every k-th.
    QVector<QPointF> roh;
    // schritt is the count divided by 20 000, at least 1: 50 000 values give schritt 2 and 25 000
    // points, 15 000 values give every value.
    const size_t schritt = std::max<size_t>(1, g->zyklen.size() / 20000);
    for (size_t i = 0; i < g->zyklen.size(); i += schritt) {
        const double w = g->werte[i];
        // Values are shown as percent over the reference: 1.05 with reference 1.0 gives 5 %; zero,
        // non-finite values and a non-positive reference are skipped.
        if (w != 0 && std::isfinite(w) && e.referenz > 0)
            roh.append(QPointF(g->zyklen[i], (w / e.referenz - 1.0) * 100.0));
    }
    m_roh->setSamples(roh);
    QVector<QPointF> med, s;
    // Each block gives one point on the median curve and one on the S strip at the block's cycle.
    for (const auto &b : e.bloecke) {
        med.append(QPointF(b.zyklus, b.median));
        s.append(QPointF(b.zyklus, b.cusum));
    }
    m_mediane->setSamples(med);
    m_s->setSamples(s);
    m_grenze->setVisible(true);
    m_grenze->setYValue(e.grenzeProzent);
    m_grenze->setLabel(QwtText(QStringLiteral("Grenzwert ") + ProzentText(e.grenzeProzent, true)));
    // The h line is meaningless before the first evaluation, so it is hidden while there are too
    // few data.
    m_h->setVisible(e.zustand != auswertung::LebensendeZustand::ZuWenigDaten);
    m_h->setYValue(e.hProzent);
    m_h->setLabel(QwtText(QStringLiteral("h = %1 (Streuung %2 je Wert)")
                              .arg(ProzentText(e.hProzent), ProzentText(e.rauschenProzent))));
    // during the run-in the strip is empty: it says why
    QwtText hinweis;
    if (e.zustand == auswertung::LebensendeZustand::ZuWenigDaten) {
        hinweis.setText(QStringLiteral("Einlauf: noch %1 Werte bis zur ersten Bewertung – der Anstieg über dem "
                                       "frühen Trend erscheint danach")
                            .arg(e.fehlendeWerte));
        hinweis.setColor(QColor(90, 90, 90));
    }
    m_cusumHinweis->setText(hinweis);

    const std::optional<double> marken[] = { e.beginn, e.alarm, e.grenzeErreicht };
    // (the forecast band and curve are drawn in "Verschleiß" only: an ended device has its end)
    const QString markenText[]
        = { QStringLiteral("Verschleiß ab"), QStringLiteral("Alarm"), QStringLiteral("Grenze erreicht") };
    for (size_t i = 0; i < m_marken.size(); ++i) {
        // Each marker shows only when its cycle is set.
        m_marken[i]->setVisible(bool(marken[i]));
        if (marken[i]) {
            m_marken[i]->setXValue(*marken[i]);
            m_marken[i]->setLabel(QwtText(markenText[i] + QStringLiteral(" ") + zyklusText(marken[i])));
        }
    }
    QVector<QPointF> fit;
    double xMax = g->zyklen.empty() ? 0 : g->zyklen.back();
    // The forecast curve runs from the fit's start to bis, the largest of the last cycle and the
    // upper 90 % forecast, or, lacking that, the forecast plus 10 %: last cycle 1000 and forecast
    // 2000 without an upper bound give bis 2200.
    if (e.fit && e.zustand == auswertung::LebensendeZustand::Verschleiss) {
        const double bis = std::max(xMax, e.prognoseO90.value_or(e.prognose.value_or(xMax) * 1.1));
        for (int i = 0; i <= 200; ++i) {
            const double x = e.fit->x0 + (bis - e.fit->x0) * i / 200.0;
            // 201 points; the fit value is shifted by its offset to the plotted scale.
            fit.append(QPointF(x, e.fit->wert(x) + e.fit->versatz));
        }
        xMax = bis;
    }
    m_fit->setSamples(fit);
    // The band needs a lower bound; without an upper one it ends at the right edge of the axis.
    const bool band = e.zustand == auswertung::LebensendeZustand::Verschleiss && e.prognoseU90;
    m_band->setVisible(band);
    if (band)
        m_band->setInterval(*e.prognoseU90, e.prognoseO90.value_or(xMax));
    m_trend->setAxisAutoScale(QwtPlot::xBottom);
    // Both plots share the cycle range from the first stored cycle to xMax, widened for the
    // forecast.
    m_cusum->setAxisScale(QwtPlot::xBottom, g->zyklen.empty() ? 0 : g->zyklen.front(), xMax);
    m_trend->setAxisScale(QwtPlot::xBottom, g->zyklen.empty() ? 0 : g->zyklen.front(), xMax);
    m_trend->updateAxes();
    achsenAngleichen();
}

void TLebensdauerTrend::achsenAngleichen()
{
    // The strip below lines up with the trend: one left edge, the same cycle ticks.
    m_cusum->setAxisScaleDiv(QwtPlot::xBottom, m_trend->axisScaleDiv(QwtPlot::xBottom));
    for (QwtPlot *p : { m_trend, m_cusum }) {
        // The minimum extent is cleared first so that each axis reports its natural width.
        p->axisScaleDraw(QwtPlot::yLeft)->setMinimumExtent(0);
        p->updateAxes();
    }
    int breite = 0;
    for (QwtPlot *p : { m_trend, m_cusum })
        breite = std::max(
            breite, int(p->axisScaleDraw(QwtPlot::yLeft)->extent(p->axisWidget(QwtPlot::yLeft)->font())));
    // Both value axes take the wider width, so both canvases start at the same left edge: 42 and
    // 30 pixels give 42 for both.
    for (QwtPlot *p : { m_trend, m_cusum }) {
        p->axisScaleDraw(QwtPlot::yLeft)->setMinimumExtent(breite);
        p->updateAxes();
        p->replot();
    }
}

bool TLebensdauerTrend::CsvSchreiben(const QString &datei, QString *fehler) const
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // export leaves an existing file as it was.
    QSaveFile f(datei);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text)) {
        if (fehler)
            *fehler = f.errorString();
        return false;
    }
    QTextStream aus(&f);
    aus.setCodec("UTF-8");
    // The separator comes from ListSeparator; the first column repeats the quantity name on every
    // row.
    const QString trenner = QString(ListSeparator());
    aus << QStringLiteral("Größe") << trenner << kSpalten.join(trenner) << '\n';
    for (int z = 0; z < m_tabelle->rowCount(); ++z) {
        QStringList zellen { m_gelesen };
        for (int s = 0; s < m_tabelle->columnCount(); ++s)
            zellen << (m_tabelle->item(z, s) ? m_tabelle->item(z, s)->data(Qt::UserRole).toString() : QString());
        aus << zellen.join(trenner) << '\n';
    }
    aus.flush();
    // Write errors surface at commit, so its failure is also reported through fehler when given.
    if (!f.commit()) {
        if (fehler)
            *fehler = f.errorString();
        return false;
    }
    return true;
}

void TLebensdauerTrend::exportieren()
{
    const QString datei = SpeicherdateiWaehlen(this, QStringLiteral("Lebensdauer exportieren"),
        QStringLiteral("SaveDialog"), Env().exportDir, QStringLiteral("*.csv"), QStringLiteral("csv"),
        QStringLiteral("Lebensdauer"));
    // An empty name means the operator cancelled the dialog.
    if (datei.isEmpty())
        return;
    QString fehler;
    if (!CsvSchreiben(datei, &fehler))
        QMessageBox::warning(this, QStringLiteral("Lebensdauer exportieren"),
            QStringLiteral("Die Datei wurde nicht geschrieben: ") + fehler);
}
