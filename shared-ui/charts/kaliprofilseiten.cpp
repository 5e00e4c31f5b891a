/*
 * Builds the calibration and profile page contents into two existing page widgets and redraws them
 * from the test record and file lines that setDaten hands over. The calibration chart keeps one
 * lazily created curve per device and series in m_kurven. kalibrierungZeigen refreshes them,
 * either when called directly or when the 40 ms single-shot timer armed by kalibrierungAnfordern
 * fires. The import buttons run the import functions with the callbacks built by dialoge, redraw
 * their page on success and emit importiert. Until setDaten gives a record, the redraws show empty
 * charts and tables and the imports do nothing.
 */
#include "kaliprofilseiten.h"

#include "screenlayout.h"
#include "warndialog.h"

#include "charteinstellungen.h"
#include "fosetupax.h"

#include "korvlib_ini.h"
#include "korvlib_str.h"
#include "operatorprompt.h"

#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <qwt_legend.h>
#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_grid.h>
#include <qwt_symbol.h>

namespace {

// Returns the page's existing box layout, so that insertWidget(0, …) puts the content in front of
// whatever the page already holds; a page without a box layout gets a new margin-free vertical
// one.
QBoxLayout *seitenLayout(QWidget *seite)
{
    // The page's own layout keeps its stretch at the end: the content goes in front of it.
    if (auto *l = qobject_cast<QBoxLayout *>(seite->layout()))
        return l;
    auto *l = new QVBoxLayout(seite);
    l->setContentsMargins(0, 0, 0, 0);
    return l;
}

// Creates a read-only table with no rows, one column per title, no row header and the last column
// stretched; the redraw methods add the rows later.
QTableWidget *tabelle(const char *name, const QStringList &titel, QWidget *parent)
{
    auto *t = new QTableWidget(0, titel.size(), parent);
    t->setObjectName(QString::fromLatin1(name));
    t->setHorizontalHeaderLabels(titel);
    t->verticalHeader()->hide();
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->horizontalHeader()->setStretchLastSection(true);
    t->setMaximumWidth(330);
    return t;
}

} // namespace

TKaliProfilSeiten::TKaliProfilSeiten(QWidget *kaliSeite, QWidget *profilSeite, bool admin, QObject *parent)
    : QObject(parent)
    , m_admin(admin)
{
    // Calibration page: controls of the program and import on the left, chart, lines on the right.
    auto *kali = new QWidget(kaliSeite);
    kali->setObjectName(QStringLiteral("Panel_Kalibrierdaten"));
    auto *kh = new QHBoxLayout(kali);
    auto *links = new QVBoxLayout;
    // m_platz is an empty layout above the import button, handed out by kaliPanelPlatz, so a
    // program's own controls appear left of the chart and before the button.
    m_platz = new QVBoxLayout;
    links->addLayout(m_platz);
    m_importKali = new QPushButton(
        admin ? QStringLiteral("Import Kalibrierdaten (CSV)") : QStringLiteral("Import Kalibrierdaten"), kali);
    m_importKali->setObjectName(QStringLiteral("Btn_ImportKalibrierdaten"));
    KnopfBeschriftungAnwenden(m_importKali);
    links->addWidget(m_importKali);
    links->addStretch(1);
    kh->addLayout(links);
    m_chartTK = new QwtPlot(kali);
    m_chartTK->setObjectName(QStringLiteral("ChartTK"));
    m_chartTK->setCanvasBackground(Qt::white);
    m_chartTK->setAxisTitle(QwtPlot::xBottom, QStringLiteral("Spannung [mV]"));
    m_chartTK->setAxisTitle(QwtPlot::yLeft, QStringLiteral("Temperatur [°C]"));
    m_chartTK->insertLegend(new QwtLegend, QwtPlot::RightLegend);
    auto *gitter = new QwtPlotGrid;
    gitter->setMajorPen(QColor(220, 220, 220), 0, Qt::DotLine);
    gitter->attach(m_chartTK);
    kh->addWidget(m_chartTK, 1);
    m_kaliGrid = tabelle("Grid_Kalibrierdaten",
        { QStringLiteral("Art"), QStringLiteral("Bauteil"), QStringLiteral("Temperatur [°C]"),
            QStringLiteral("Spannung [mV]") },
        kali);
    kh->addWidget(m_kaliGrid);
    // Inserting at index 0 keeps any trailing stretch of the page below the content; the stretch
    // factor 1 lets the content take the free height.
    seitenLayout(kaliSeite)->insertWidget(0, kali, 1);
    // Two slots per device, both null until kurve creates the curve: slot 2 * nr holds tVm and 2 *
    // nr + 1 holds tD, so device 7's tD curve is slot 15.
    m_kurven.fill(nullptr, 2 * 30);

    // Profile page.
    auto *profil = new QWidget(profilSeite);
    profil->setObjectName(QStringLiteral("Panel_Profil"));
    auto *ph = new QHBoxLayout(profil);
    auto *pl = new QVBoxLayout;
    m_importProfil = new QPushButton(QStringLiteral("Import T/I-Profil (CSV)"), profil);
    m_importProfil->setObjectName(QStringLiteral("Btn_ImportProfil"));
    KnopfBeschriftungAnwenden(m_importProfil);
    pl->addWidget(m_importProfil);
    pl->addStretch(1);
    ph->addLayout(pl);
    m_chartProfil = new QwtPlot(profil);
    m_chartProfil->setObjectName(QStringLiteral("ChartTI"));
    // The filter sits on the canvas rather than the plot, so only double clicks on the drawing
    // area reach eventFilter.
    m_chartProfil->canvas()->installEventFilter(this);
    m_chartProfil->setCanvasBackground(Qt::white);
    m_chartProfil->enableAxis(QwtPlot::yRight);
    m_chartProfil->setAxisTitle(QwtPlot::xBottom, QStringLiteral("Zeit [min]"));
    m_chartProfil->setAxisTitle(QwtPlot::yLeft, QStringLiteral("Solltemperatur [°C]"));
    m_chartProfil->setAxisTitle(QwtPlot::yRight, QStringLiteral("Strom [A]"));
    m_chartProfil->insertLegend(new QwtLegend, QwtPlot::BottomLegend);
    m_profilT = new QwtPlotCurve(QStringLiteral("Solltemperatur"));
    m_profilT->setPen(QColor(200, 0, 0), 2);
    // Step style draws each set value as held until the next profile point.
    m_profilT->setStyle(QwtPlotCurve::Steps);
    m_profilT->attach(m_chartProfil);
    m_profilI = new QwtPlotCurve(QStringLiteral("Strom"));
    m_profilI->setPen(QColor(0, 0, 200), 2);
    m_profilI->setStyle(QwtPlotCurve::Steps);
    // The current curve uses the right axis so amperes and degrees keep separate scales.
    m_profilI->setYAxis(QwtPlot::yRight);
    m_profilI->attach(m_chartProfil);
    ph->addWidget(m_chartProfil, 1);
    m_profilGrid = tabelle("Grid_Profil",
        { QStringLiteral("Zeit [min]"), QStringLiteral("Temperatur [°C]"), QStringLiteral("Strom [A]") },
        profil);
    ph->addWidget(m_profilGrid);
    seitenLayout(profilSeite)->insertWidget(0, profil, 1);

    // With a single shot of 40 ms, every request made while the timer runs is served by the same
    // redraw.
    m_neuZeichnen.setSingleShot(true);
    m_neuZeichnen.setInterval(40);
    connect(&m_neuZeichnen, &QTimer::timeout, this, &TKaliProfilSeiten::kalibrierungZeigen);
    connect(m_importKali, &QPushButton::clicked, this, &TKaliProfilSeiten::KalibrierdatenImportierenClick);
    connect(m_importProfil, &QPushButton::clicked, this, &TKaliProfilSeiten::ProfilImportierenClick);
}

void TKaliProfilSeiten::setDaten(TVersuchskopfDaten *rec, TKalibrierdaten *daten)
{
    m_rec = rec;
    m_daten = daten;
}

bool TKaliProfilSeiten::eventFilter(QObject *o, QEvent *e)
{
    // The double click is consumed after the modal editor closes, so the canvas never handles it
    // itself.
    if (o == m_chartProfil->canvas() && e->type() == QEvent::MouseButtonDblClick) {
        TChartEditor ed(m_chartProfil, m_chartProfil->window());
        ed.exec();
        return true;
    }
    return QObject::eventFilter(o, e);
}

QwtPlotCurve *TKaliProfilSeiten::kurve(int nr, bool tD)
{
    // A reference into m_kurven, so the curve created below is stored in its slot.
    QwtPlotCurve *&k = m_kurven[2 * nr + (tD ? 1 : 0)];
    if (!k) {
        // "tVm  mV/°C_07", "tD  mV/°C_07": two blanks before the unit.
        k = new QwtPlotCurve(
            (tD ? QStringLiteral("tD  mV/°C_") : QStringLiteral("tVm  mV/°C_")) + BauteilText(nr));
        k->setStyle(QwtPlotCurve::Lines);
        k->attach(m_chartTK);
    }
    // The device's colour as the window has it now, markers of 2 x 2 pixels at every point.
    const QColor farbe = geraetFarbe ? geraetFarbe(nr) : StandardBauteilFarbe(nr);
    if (k->pen().color() != farbe || !k->symbol()) {
        k->setPen(QPen(farbe, 1, tD ? Qt::DashLine : Qt::SolidLine));
        k->setSymbol(new QwtSymbol(QwtSymbol::Rect, QBrush(farbe), QPen(farbe), QSize(2, 2)));
    }
    return k;
}

void TKaliProfilSeiten::kalibrierungAnfordern()
{
    // Starting only when idle keeps the first request's deadline: requests at 0, 10 and 30 ms give
    // one redraw at 40 ms instead of pushing it back each time.
    if (!m_neuZeichnen.isActive())
        m_neuZeichnen.start();
}

void TKaliProfilSeiten::kalibrierungZeigen()
{
    // Stopping the timer lets a direct call serve any pending request, so no second redraw
    // follows.
    m_neuZeichnen.stop();
    // Existing curves are emptied, not deleted, so they stay attached with their legend entries;
    // only the series handled below get points again.
    for (QwtPlotCurve *k : qAsConst(m_kurven))
        if (k)
            k->setSamples(QVector<QPointF>());
    m_kaliGrid->setRowCount(0);
    if (!m_rec) {
        m_chartTK->replot();
        return;
    }
    for (int nr : AktiveBauteile()) {
        for (bool tD : { false, true }) {
            if (!KalibrierserieSichtbar(m_rec->CHIP_TEMP, tD))
                continue;
            const TKalibrierkurve &c = tD ? m_rec->KALI_TD[size_t(nr)] : m_rec->KALI_TVM[size_t(nr)];
            // A series without points gets no new curve; one that already exists still goes
            // through below, so its colour and visibility are updated.
            if (c.Anzahl <= 0 && !m_kurven[2 * nr + (tD ? 1 : 0)])
                continue;
            QVector<QPointF> p;
            // Points are stored from index 1, and at most MaxKaliPunkte are drawn even if Anzahl
            // says more; x is the voltage, y the temperature.
            for (int i = 1; i <= c.Anzahl && i <= MaxKaliPunkte; ++i)
                p << QPointF(c.Spannung[size_t(i)], c.Temperatur[size_t(i)]);
            QwtPlotCurve *k = kurve(nr, tD);
            k->setSamples(p);
            // When geraetGezeigt is unset every device is shown.
            k->setVisible(!geraetGezeigt || geraetGezeigt(nr));
        }
    }
    if (m_daten) {
        // Each file line is split at ';' and needs at least three fields; the first three,
        // trimmed, fill Bauteil, Temperatur and Spannung, with the series name in the first
        // column, so "3; 25; 512" from the tVm lines gives the row tVm, 3, 25, 512. Shorter lines
        // are skipped.
        auto zeilen = [this](const QStringList &l, const QString &art) {
            for (const QString &z : l) {
                const QStringList f = z.split(QLatin1Char(';'));
                if (f.size() < 3)
                    continue;
                const int r = m_kaliGrid->rowCount();
                m_kaliGrid->insertRow(r);
                m_kaliGrid->setItem(r, 0, new QTableWidgetItem(art));
                for (int i = 0; i < 3; ++i)
                    m_kaliGrid->setItem(r, i + 1, new QTableWidgetItem(f.at(i).trimmed()));
            }
        };
        zeilen(m_daten->ZeilenTvm, QStringLiteral("tVm"));
        zeilen(m_daten->ZeilenTd, QStringLiteral("tD"));
    }
    m_chartTK->replot();
}

int TKaliProfilSeiten::kaliPunkte() const
{
    int n = 0;
    // Counts the samples set on every created curve, hidden ones included, so the result follows
    // the last redraw rather than the record.
    for (QwtPlotCurve *k : m_kurven)
        if (k)
            n += int(k->dataSize());
    return n;
}

void TKaliProfilSeiten::profilZeigen()
{
    // Without a record the table stays empty and both curves get no points, which clears the
    // previous profile.
    QVector<QPointF> t, i;
    m_profilGrid->setRowCount(0);
    if (m_rec) {
        // Profile entries are 1-based and capped at MaxProfilPunkte; each gives a temperature
        // point, a current point at the same time and a table row with the time as is and both
        // values through FixText(1, …).
        for (int n = 1; n <= m_rec->PROFIL_ANZAHL && n <= MaxProfilPunkte; ++n) {
            t << QPointF(m_rec->PROFIL_ZEIT[size_t(n)], m_rec->PROFIL_T[size_t(n)]);
            i << QPointF(m_rec->PROFIL_ZEIT[size_t(n)], m_rec->PROFIL_I[size_t(n)]);
            const int r = m_profilGrid->rowCount();
            m_profilGrid->insertRow(r);
            m_profilGrid->setItem(r, 0, new QTableWidgetItem(QString::number(m_rec->PROFIL_ZEIT[size_t(n)])));
            m_profilGrid->setItem(r, 1, new QTableWidgetItem(FixText(1, m_rec->PROFIL_T[size_t(n)])));
            m_profilGrid->setItem(r, 2, new QTableWidgetItem(FixText(1, m_rec->PROFIL_I[size_t(n)])));
        }
    }
    m_profilT->setSamples(t);
    m_profilI->setSamples(i);
    m_chartProfil->replot();
}

TImportDialoge TKaliProfilSeiten::dialoge()
{
    TImportDialoge d;
    // The admin shows the hint in its warning dialog, the client in its information window; the
    // question before overwriting is the warning dialog with OK and "Abbrechen" in both.
    QWidget *fenster = m_chartTK->window();
    if (m_admin)
        d.hinweis = [fenster](const QString &t) { WarnungZeigen(fenster, t); };
    else
        d.hinweis = [](const QString &t) { ShowInfo(t); };
    d.warnungFortfahren = [fenster](const QString &t) { return WarnungOkAbbrechen(fenster, t); };
    // An installed dateiWaehlen replaces the dialog entirely; otherwise a non-native dialog for
    // one existing CSV file opens in the given directory, and an empty string means cancelled.
    d.dateiWaehlen = [this](const QString &titel, const QString &verzeichnis) {
        if (dateiWaehlen)
            return dateiWaehlen(titel, verzeichnis);
        QFileDialog dlg(m_chartTK->window(), titel, verzeichnis, QStringLiteral("CSV-Dateien (*.csv)"));
        dlg.setObjectName(QStringLiteral("ImportDialog"));
        dlg.setFileMode(QFileDialog::ExistingFile);
        dlg.setOption(QFileDialog::DontUseNativeDialog);
        return dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty() ? dlg.selectedFiles().first()
                                                                                 : QString();
    };
    // The handler is passed on as it is; when unset, the result's callback is empty as well.
    d.parameterUebernehmen = parameterUebernehmen;
    return d;
}

void TKaliProfilSeiten::KalibrierdatenImportierenClick()
{
    // Without a record or file lines, or while gesperrt answers true, the click does nothing and
    // shows no message.
    if (!m_rec || !m_daten || (gesperrt && gesperrt()))
        return;
    // The page is redrawn and importiert emitted only when the import reports success; a refused
    // or cancelled import leaves the display unchanged.
    if (KalibrierdatenImportieren(*m_rec, *m_daten, dialoge())) {
        kalibrierungZeigen();
        emit importiert();
    }
}

void TKaliProfilSeiten::ProfilImportierenClick()
{
    if (!m_rec || !m_daten || (gesperrt && gesperrt()))
        return;
    if (ProfilImportieren(*m_rec, *m_daten, dialoge())) {
        profilZeigen();
        emit importiert();
    }
}
