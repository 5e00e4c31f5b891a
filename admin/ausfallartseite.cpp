/*
 * Builds a page that evaluates, for each active device of one test, how its heat path changed, and
 * shows the results in a table and three Qwt plots. alleBewerten reads each device's stored
 * cooling curves through kurvenLesen and runs auswertung::BewerteAusfallart with the layer table
 * of the device type chosen in the combo box. It keeps the results in m_erg, keyed by device
 * number. Selecting a row calls bauteilZeigen, which redraws the structure and ΔR plots from m_erg
 * at once and computes ΔR of the changed layer over all cycles on a QThread, where the counter
 * m_auftrag discards superseded results. The time basis is read once and reused, and exportieren
 * writes m_erg plus the shown device's ΔR grid to CSV.
 */
#include "ausfallartseite.h"

#include "operatorprompt.h"
#include "processenv.h"
#include "speicherdialog.h"
#include "tdmvelka.h"
#include "versuchskopf.h"
#include "zeitbasis.h"
#include "zthkurven.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTextStream>
#include <QThread>
#include <QVBoxLayout>
#include <cmath>
#include <memory>
#include <qwt_legend.h>
#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_marker.h>
#include <qwt_plot_zoneitem.h>
#include <qwt_scale_engine.h>
#include <qwt_symbol.h>
#include <qwt_text.h>

namespace {

// Creates a plot with a white canvas, axis titles and a dotted grey grid, optionally with a
// logarithmic x axis. The grid and the scale engine are handed to the plot.
QwtPlot *plot(
    const char *name, const QString &titel, const QString &x, const QString &y, bool logX, QWidget *parent)
{
    auto *p = new QwtPlot(parent);
    p->setObjectName(QString::fromLatin1(name));
    p->setTitle(titel);
    p->setAxisTitle(QwtPlot::xBottom, x);
    p->setAxisTitle(QwtPlot::yLeft, y);
    if (logX)
        p->setAxisScaleEngine(QwtPlot::xBottom, new QwtLogScaleEngine);
    p->setCanvasBackground(Qt::white);
    auto *g = new QwtPlotGrid;
    g->setPen(QColor(220, 220, 220), 0, Qt::DotLine);
    g->attach(p);
    p->setMinimumSize(300, 180);
    return p;
}

// Attaches a curve with the given points to the plot and returns it. From then on the plot holds
// it, so detachItems with its default flag removes and deletes it.
QwtPlotCurve *linie(QwtPlot *p, const QString &titel, const QColor &farbe, const QVector<QPointF> &punkte,
    Qt::PenStyle stil = Qt::SolidLine, bool punkteZeigen = false)
{
    auto *c = new QwtPlotCurve(titel);
    c->setPen(farbe, 1.5, stil);
    c->setRenderHint(QwtPlotItem::RenderAntialiased);
    if (punkteZeigen)
        c->setSymbol(new QwtSymbol(QwtSymbol::Ellipse, QBrush(farbe), QPen(farbe), QSize(4, 4)));
    c->setSamples(punkte);
    c->attach(p);
    return c;
}

// Formats a value with a fixed number of decimals and DecimalSeparator() in place of the point.
// NaN and infinities become a dash, so missing results show as "–" in both the table and the CSV.
QString zahl(double v, int stellen)
{
    if (!std::isfinite(v))
        return QStringLiteral("–");
    return QString::number(v, 'f', stellen).replace(QLatin1Char('.'), DecimalSeparator());
}

// Column indices of the result table. SpAnzahl equals the column count (7) and must stay last.
enum Spalte {
    SpPruefling,
    SpAusfallart,
    SpSchicht,
    SpDeltaR,
    SpProzentSchicht,
    SpProzentPfad,
    SpZyklen,
    SpAnzahl
};

} // namespace

// Builds the head row, then the table and three plots in a 2×2 grid with the finding label below,
// and connects the buttons and the row selection. No evaluation runs until alleBewerten is called.
TAusfallartSeite::TAusfallartSeite(
    TDMVelka *dm, qint32 auftragKey, const QString &versuchsnr, QWidget *parent)
    : QWidget(parent)
    , m_dm(dm)
    , m_key(auftragKey)
    , m_versuchsnr(versuchsnr)
{
    setObjectName(QStringLiteral("Tab_Ausfallart"));
    auto *v = new QVBoxLayout(this);
    auto *kopf = new QHBoxLayout;
    kopf->addWidget(new QLabel(QStringLiteral("Bauform"), this));
    m_bauform = new QComboBox(this);
    m_bauform->setObjectName(QStringLiteral("Cb_AusfallartBauform"));
    // Each entry stores its Bauform as int data, which schichten() converts back.
    for (auswertung::Bauform b :
        { auswertung::Bauform::IgbtModul, auswertung::Bauform::To247, auswertung::Bauform::PressPack })
        m_bauform->addItem(QString::fromStdString(auswertung::BauformName(b)), int(b));
    kopf->addWidget(m_bauform);
    auto *los = new QPushButton(QStringLiteral("Alle Prüflinge &bewerten"), this);
    los->setObjectName(QStringLiteral("Btn_AusfallartBewerten"));
    kopf->addWidget(los);
    kopf->addStretch(1);
    auto *csv = new QPushButton(QStringLiteral("CS&V"), this);
    csv->setObjectName(QStringLiteral("Btn_AusfallartCsv"));
    kopf->addWidget(csv);
    v->addLayout(kopf);

    auto *g = new QGridLayout;
    m_tabelle = new QTableWidget(0, SpAnzahl, this);
    m_tabelle->setObjectName(QStringLiteral("Tab_AusfallartTabelle"));
    m_tabelle->setHorizontalHeaderLabels({ QStringLiteral("Prüfling"), QStringLiteral("Ausfallart"),
        QStringLiteral("Schicht"), QStringLiteral("ΔR [K/W]"), QStringLiteral("% der Schicht"),
        QStringLiteral("% des Pfads"), QStringLiteral("Zyklen") });
    m_tabelle->verticalHeader()->hide();
    m_tabelle->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tabelle->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tabelle->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tabelle->horizontalHeader()->setStretchLastSection(true);
    // Both capacitance plots use a logarithmic x axis, while the cycle plot is linear.
    m_struktur = plot("Plot_AusfallartStruktur", QStringLiteral("Kumulative Strukturfunktionen"),
        QStringLiteral("ΣC [Ws/K]"), QStringLiteral("ΣR [K/W]"), true, this);
    m_struktur->insertLegend(new QwtLegend, QwtPlot::BottomLegend);
    m_deltaR = plot("Plot_AusfallartDeltaR", QStringLiteral("ΔR(C) = R_aktuell − R_Referenz"),
        QStringLiteral("ΣC [Ws/K]"), QStringLiteral("ΔR [K/W]"), true, this);
    m_zyklen = plot("Plot_AusfallartZyklen", QStringLiteral("ΔR der Schicht über Zyklen"),
        QStringLiteral("Zyklus"), QStringLiteral("ΔR [K/W]"), false, this);
    m_befund = new QLabel(this);
    m_befund->setObjectName(QStringLiteral("Lab_AusfallartBefund"));
    m_befund->setWordWrap(true);
    g->addWidget(m_tabelle, 0, 0);
    g->addWidget(m_struktur, 0, 1);
    g->addWidget(m_zyklen, 1, 0);
    g->addWidget(m_deltaR, 1, 1);
    g->setColumnStretch(0, 1);
    g->setColumnStretch(1, 1);
    v->addLayout(g, 1);
    v->addWidget(m_befund);

    connect(los, &QPushButton::clicked, this, [this] {
        if (!alleBewerten())
            ShowError(m_meldung);
    });
    // With single selection the first selected row is the only one. Its device number is read from
    // the UserRole of the Prüfling cell.
    connect(m_tabelle, &QTableWidget::itemSelectionChanged, this, [this] {
        const auto zeilen = m_tabelle->selectionModel()->selectedRows();
        if (!zeilen.isEmpty())
            bauteilZeigen(m_tabelle->item(zeilen.first().row(), SpPruefling)->data(Qt::UserRole).toInt());
    });
    // Cancelling the save dialog gives an empty path and nothing is written; a failed write shows
    // m_meldung.
    connect(csv, &QPushButton::clicked, this, [this] {
        const QString pfad = SpeicherdateiWaehlen(this, QStringLiteral("Ausfallart exportieren"),
            QStringLiteral("AusfallartExportDialog"), QString(), QStringLiteral("CSV (*.csv)"), QStringLiteral("csv"),
            QStringLiteral("Ausfallart_%1.csv").arg(m_versuchsnr));
        if (!pfad.isEmpty() && !exportieren(pfad))
            ShowError(m_meldung);
    });
}

// Waits for a running ΔR worker before deleting it, because a QThread must not be destroyed while
// its thread still runs.
TAusfallartSeite::~TAusfallartSeite()
{
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

// Returns the layer table of the device type currently chosen in the combo box. A change of choice
// takes effect at the next evaluation or display.
auswertung::Schichttabelle TAusfallartSeite::schichten() const
{
    return auswertung::StandardSchichten(auswertung::Bauform(m_bauform->currentData().toInt()));
}

// Reads all stored curves of one device as Abkuehlkurve values, in the order ZthKurvenDurchlaufen
// delivers them. It returns an empty vector with *fehler set when there is no data module or no
// time basis.
QVector<auswertung::Abkuehlkurve> TAusfallartSeite::kurvenLesen(int bauteil, QString *fehler)
{
    QVector<auswertung::Abkuehlkurve> kurven;
    if (!m_dm) {
        *fehler = QStringLiteral("Keine Datenbank.");
        return kurven;
    }
    // The time basis is read from file only while it is empty. After a failed read it stays empty,
    // so the next call tries again.
    if (m_zeitbasis.isEmpty())
        m_zeitbasis = AbkuehlkurveZeitbasisLesen(AbkuehlkurveZeitbasisPfad(), fehler);
    if (m_zeitbasis.isEmpty())
        return kurven;
    ZthKurvenDurchlaufen(
        m_dm->Db(), m_key, bauteil, -1, m_zeitbasis,
        [&](const ZthKurve &k) {
            // The cycle number is stored as a double. Power, time and temperature are taken over
            // from the curve.
            kurven.push_back({ double(k.zyklus), k.leistung, k.t, k.temp });
            return true;
        },
        fehler);
    return kurven;
}

// Clears earlier results and rows, then evaluates every active device one after the other on the
// GUI thread.
bool TAusfallartSeite::alleBewerten()
{
    m_meldung.clear();
    m_erg.clear();
    m_tabelle->setRowCount(0);
    const auswertung::Schichttabelle tab = schichten();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    int gelesen = 0;
    for (int nr : AktiveBauteile()) {
        QString f;
        const QVector<auswertung::Abkuehlkurve> kurven = kurvenLesen(nr, &f);
        // Devices without curves are skipped. Only the first read error is kept, so m_meldung
        // names the first failing device.
        if (kurven.isEmpty()) {
            if (!f.isEmpty() && m_meldung.isEmpty())
                m_meldung = f;
            continue;
        }
        ++gelesen;
        auswertung::AusfallartOptionen o;
        // The power of the device's first curve is used in the options for all of its curves.
        o.zth.leistung = kurven.front().leistung;
        const auswertung::Ausfallart a = auswertung::BewerteAusfallart(
            std::vector<auswertung::Abkuehlkurve>(kurven.begin(), kurven.end()), tab, o);
        m_erg[nr] = a;
        const int z = m_tabelle->rowCount();
        m_tabelle->insertRow(z);
        auto *p = new QTableWidgetItem(BauteilText(nr));
        p->setData(Qt::UserRole, nr);
        m_tabelle->setItem(z, SpPruefling, p);
        m_tabelle->setItem(z, SpAusfallart,
            new QTableWidgetItem(QString::fromStdString(auswertung::VerdiktText(a.verdikt))));
        // Without a named layer, the layer, ΔR and both percentage cells show a dash instead of
        // numbers.
        const bool schicht = !a.schicht.empty();
        m_tabelle->setItem(z, SpSchicht,
            new QTableWidgetItem(schicht ? QString::fromStdString(a.schicht) : QStringLiteral("–")));
        m_tabelle->setItem(
            z, SpDeltaR, new QTableWidgetItem(schicht ? zahl(a.deltaR, 5) : QStringLiteral("–")));
        m_tabelle->setItem(z, SpProzentSchicht,
            new QTableWidgetItem(schicht ? zahl(a.deltaRProzentSchicht, 1) : QStringLiteral("–")));
        m_tabelle->setItem(z, SpProzentPfad,
            new QTableWidgetItem(schicht ? zahl(a.deltaRProzentPfad, 2) : QStringLiteral("–")));
        // The text reads "reference from…to gegen current from…to", for example "1…50 gegen
        // 951…1000". It appears only when the current window holds curves.
        m_tabelle->setItem(z, SpZyklen,
            new QTableWidgetItem(a.kurvenAktuell > 0 ? QStringLiteral("%1…%2 gegen %3…%4")
                                                           .arg(a.zyklusVon)
                                                           .arg(a.referenzBis)
                                                           .arg(a.aktuellVon)
                                                           .arg(a.zyklusBis)
                                                     : QStringLiteral("–")));
        // Lets the table repaint between devices while excluding user input, so no clicks reach
        // the page during the loop.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    m_tabelle->resizeColumnsToContents();
    QApplication::restoreOverrideCursor();
    // When no device could be read, the message is the first read error or, when reading reported
    // none, the no-curves text.
    if (gelesen == 0) {
        if (m_meldung.isEmpty())
            m_meldung = QStringLiteral("Keine gespeicherten Abkühlkurven im Versuch %1.").arg(m_versuchsnr);
        return false;
    }
    // Selecting the first row fires itemSelectionChanged, which shows that device.
    m_tabelle->selectRow(0);
    return true;
}

// Shows one evaluated device: the plots come from m_erg at once, and ΔR over the cycles comes
// later from a worker. Devices not in m_erg are ignored.
void TAusfallartSeite::bauteilZeigen(int bauteil)
{
    if (!m_erg.contains(bauteil))
        return;
    m_gezeigt = bauteil;
    plotsFuellen(bauteil);
    const auswertung::Ausfallart &a = m_erg[bauteil];
    // The previous cycle curve and m_verlauf are cleared first, so a device without a named layer
    // leaves the cycle plot empty.
    m_verlauf.clear();
    m_zyklen->detachItems(QwtPlotItem::Rtti_PlotCurve);
    m_zyklen->replot();
    if (a.schichtIndex < 0)
        return;
    // ΔR of the named layer for every curve: read here, evaluated on a worker thread.
    QString f;
    // The curves are read again here on the GUI thread; only the evaluation runs on the worker.
    const QVector<auswertung::Abkuehlkurve> kurven = kurvenLesen(bauteil, &f);
    const auto tab = schichten();
    auswertung::AusfallartOptionen o;
    // With no curves the power is 0.
    o.zth.leistung = kurven.isEmpty() ? 0 : kurven.front().leistung;
    const int schicht = a.schichtIndex;
    // The result vector is shared between the worker and the finished handler. The worker lambda
    // captures curves, layer table, index and options by value and touches no member of the page.
    auto ergebnis = std::make_shared<std::vector<std::pair<double, double>>>();
    // Each start gets a new number. Any previous worker is waited for and deleted before the next
    // one is created.
    const int auftrag = ++m_auftrag;
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
    m_thread = QThread::create([ergebnis, kurven, tab, schicht, o] {
        *ergebnis = auswertung::DeltaRUeberZyklen(
            std::vector<auswertung::Abkuehlkurve>(kurven.begin(), kurven.end()), tab, schicht, o);
    });
    // Runs on the page's thread once the worker ends. It schedules the QThread for deletion and
    // resets m_thread, so verlaufLaeuft() turns false.
    connect(m_thread, &QThread::finished, this, [this, ergebnis, auftrag, bauteil] {
        if (m_thread) {
            m_thread->deleteLater();
            m_thread = nullptr;
        }
        // A result from an older start, or for a device that is no longer shown, is dropped.
        if (auftrag != m_auftrag || bauteil != m_gezeigt)
            return;
        m_verlauf = *ergebnis;
        QVector<QPointF> p;
        for (const auto &[z, d] : m_verlauf)
            p << QPointF(z, d);
        m_zyklen->detachItems(QwtPlotItem::Rtti_PlotCurve);
        // The curve is named after the layer and shows its points as symbols on the line.
        linie(m_zyklen, QString::fromStdString(m_erg[bauteil].schicht), Qt::darkRed, p, Qt::SolidLine, true);
        m_zyklen->replot();
    });
    m_thread->start();
}

// Redraws the structure-function and ΔR plots for a device from its stored result. The curves,
// markers and zones of both plots are removed and deleted first.
void TAusfallartSeite::plotsFuellen(int bauteil)
{
    const auswertung::Ausfallart &a = m_erg[bauteil];
    const auto tab = schichten();
    for (QwtPlot *p : { m_struktur, m_deltaR }) {
        p->detachItems(QwtPlotItem::Rtti_PlotCurve);
        p->detachItems(QwtPlotItem::Rtti_PlotMarker);
        p->detachItems(QwtPlotItem::Rtti_PlotZone);
    }
    // The layers as zones on the capacitance axis, labelled at the top.
    double von = a.refC.empty() ? 1e-3 : a.refC.front() / 2;
    // Zones start at half the first reference capacitance, or at 1e-3 without reference points.
    // Each layer then spans from the previous layer's cBis to its own.
    for (size_t k = 0; k < tab.schichten.size(); ++k) {
        const double bis = tab.schichten[k].cBis;
        for (QwtPlot *p : { m_struktur, m_deltaR }) {
            auto *z = new QwtPlotZoneItem;
            z->setOrientation(Qt::Vertical);
            // The lower bound is kept at 1e-6 or above, because a logarithmic axis cannot show
            // zero or negative values.
            z->setInterval(std::max(von, 1e-6), bis);
            // The changed layer is shaded red, and the other layers alternate between two light
            // colours by index.
            const bool geaendert = int(k) == a.schichtIndex;
            z->setBrush(geaendert ? QColor(255, 200, 200, 110)
                    : k % 2       ? QColor(220, 230, 245, 90)
                                  : QColor(245, 245, 225, 90));
            z->attach(p);
        }
        auto *m = new QwtPlotMarker;
        // The label sits at the geometric mean of the zone, which is its middle on the log axis.
        // For example, a zone from 0.01 to 1 puts it at sqrt(0.01·1) = 0.1.
        m->setValue(std::sqrt(std::max(von, 1e-6) * bis), 0);
        m->setLabel(QwtText(QString::fromStdString(tab.schichten[k].name)));
        m->setLabelAlignment(Qt::AlignTop | Qt::AlignHCenter);
        m->setLabelOrientation(Qt::Vertical);
        m->attach(m_struktur);
        von = bis;
    }
    QVector<QPointF> ref, akt, dr, bo, bu;
    for (size_t i = 0; i < a.refC.size(); ++i)
        ref << QPointF(a.refC[i], a.refR[i]);
    for (size_t i = 0; i < a.aktC.size(); ++i)
        akt << QPointF(a.aktC[i], a.aktR[i]);
    // The noise band is drawn symmetrically, as +band and −band around zero.
    for (size_t i = 0; i < a.gitterC.size(); ++i) {
        dr << QPointF(a.gitterC[i], a.deltaRKurve[i]);
        bo << QPointF(a.gitterC[i], a.band[i]);
        bu << QPointF(a.gitterC[i], -a.band[i]);
    }
    linie(m_struktur, QStringLiteral("Referenz (Zyklen %1…%2)").arg(a.zyklusVon).arg(a.referenzBis),
        Qt::darkBlue, ref);
    linie(m_struktur, QStringLiteral("aktuell (Zyklen %1…%2)").arg(a.aktuellVon).arg(a.zyklusBis),
        Qt::darkRed, akt);
    linie(m_deltaR, QStringLiteral("ΔR"), Qt::black, dr);
    linie(m_deltaR, QStringLiteral("Rauschband"), Qt::gray, bo, Qt::DashLine);
    // The lower band curve has an empty title.
    linie(m_deltaR, QString(), Qt::gray, bu, Qt::DashLine);
    // The divergence line is drawn only for a positive capacitance.
    if (a.divergenzC > 0) {
        auto *m = new QwtPlotMarker;
        m->setLineStyle(QwtPlotMarker::VLine);
        m->setLinePen(QColor(200, 0, 0), 1.5, Qt::DashLine);
        m->setXValue(a.divergenzC);
        m->setLabel(QwtText(QStringLiteral("Divergenz")));
        m->setLabelAlignment(Qt::AlignTop | Qt::AlignRight);
        m->attach(m_deltaR);
    }
    // The capacitance axis over the layers (the ladder's last elements lie far beyond the cooler).
    const double links
        = std::max(1e-6, std::min(a.refC.empty() ? 1.0 : a.refC.front(), tab.schichten.front().cBis) / 2);
    // For example, a first reference C of 0.02 and a first cBis of 0.05 give a left end of 0.01,
    // and a last cBis of 100 gives a right end of 1000.
    const double rechts = tab.schichten.back().cBis * 10;
    for (QwtPlot *p : { m_struktur, m_deltaR }) {
        p->setAxisScale(QwtPlot::xBottom, links, rechts);
        p->replot();
    }
    // Shows the device and its verdict, adds the layer figures only when a layer is named, and
    // appends the evaluation's own message when there is one.
    QString text = QStringLiteral("Prüfling %1: %2")
                       .arg(BauteilText(bauteil), QString::fromStdString(auswertung::VerdiktText(a.verdikt)));
    if (!a.schicht.empty())
        text
            += QStringLiteral(
                ", Schicht %1, ΔR %2 K/W (%3 % der Schicht, %4 % des Pfads), Divergenz ab C = %5 Ws/K")
                   .arg(QString::fromStdString(a.schicht), zahl(a.deltaR, 5), zahl(a.deltaRProzentSchicht, 1),
                       zahl(a.deltaRProzentPfad, 2), QString::number(a.divergenzC, 'g', 3));
    if (!a.meldung.empty())
        text += QStringLiteral(". ") + QString::fromStdString(a.meldung);
    m_befund->setText(text);
}

// Writes a semicolon-separated UTF-8 file, replacing any existing content. It holds one line per
// evaluated device in ascending device number, then the ΔR grid of the shown device. Returns false
// with m_meldung set when the file cannot be opened or a write fails.
bool TAusfallartSeite::exportieren(const QString &pfad)
{
    QFile f(pfad);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_meldung = QStringLiteral("\"%1\" kann nicht geschrieben werden.").arg(pfad);
        return false;
    }
    QTextStream s(&f);
    s.setCodec("UTF-8");
    const QString t = QStringLiteral(";");
    s << QStringLiteral("Prüfling;Ausfallart;Schicht;ΔR [K/W];% der Schicht;% des Pfads;Divergenz C [Ws/K];"
                        "Zyklen von;Referenz bis;aktuell von;Zyklen bis\n");
    for (auto it = m_erg.cbegin(); it != m_erg.cend(); ++it) {
        const auto &a = it.value();
        s << BauteilText(it.key()) << t << QString::fromStdString(auswertung::VerdiktText(a.verdikt)) << t
          << QString::fromStdString(a.schicht) << t << zahl(a.deltaR, 6) << t
          << zahl(a.deltaRProzentSchicht, 2) << t << zahl(a.deltaRProzentPfad, 3) << t
          << zahl(a.divergenzC, 6) << t << a.zyklusVon << t << a.referenzBis << t << a.aktuellVon << t
          << a.zyklusBis << '\n';
    }
    // The grid block is written only when the shown device has a result, with 8 decimals per
    // value.
    if (m_erg.contains(m_gezeigt)) {
        const auto &a = m_erg[m_gezeigt];
        s << QStringLiteral("\nPrüfling ") << BauteilText(m_gezeigt)
          << QStringLiteral("\nC [Ws/K];ΔR [K/W];Band [K/W]\n");
        for (size_t i = 0; i < a.gitterC.size(); ++i)
            s << zahl(a.gitterC[i], 8) << t << zahl(a.deltaRKurve[i], 8) << t << zahl(a.band[i], 8) << '\n';
    }
    // The stream is flushed before the file's error is checked, so a failure while writing the
    // last buffered data is caught too.
    s.flush();
    if (f.error() != QFile::NoError) {
        m_meldung = QStringLiteral("\"%1\": %2").arg(pfad, f.errorString());
        return false;
    }
    return true;
}
