#include "lebensdauerstatistik.h"

#include "platform/sicheredatei.h"
#include <QFileInfo>

#include "fbdatabase.h"
#include "korvlib_ini.h"
#include "processenv.h"
#include "speicherdialog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTextStream>
#include <QVBoxLayout>

#include <qwt_legend.h>
#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_grid.h>
#include <qwt_scale_div.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_engine.h>
#include <qwt_symbol.h>

#include <algorithm>
#include <cmath>

using namespace auswertung;

namespace {

const QString kSektion = QStringLiteral("Lebensdauer");

QString zahl(double v, int stellen = 6)
{
    if (!std::isfinite(v))
        return QStringLiteral("–");
    QString s = QString::number(v, 'g', stellen);
    return s.replace(QLatin1Char('.'), DecimalSeparator());
}

double zahlLesen(const QString &text, bool *ok)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    return t.toDouble(ok);
}

// The probability axis of Weibull paper: y = ln(−ln(1 − F)), labelled with F in percent.
class WahrscheinlichkeitsSkala : public QwtScaleDraw
{
public:
    QwtText label(double y) const override
    {
        const double f = 100 * (1 - std::exp(-std::exp(y)));
        return QwtText(zahl(std::round(f * 10) / 10, 4) + QStringLiteral(" %"));
    }
};

double weibullY(double f)
{
    return std::log(-std::log(1 - f));
}

QwtPlot *plotAnlegen(const QString &name, const QString &titel, QWidget *parent)
{
    auto *p = new QwtPlot(parent);
    p->setObjectName(name);
    p->setTitle(titel);
    p->setCanvasBackground(Qt::white);
    p->setAxisScaleEngine(QwtPlot::xBottom, new QwtLogScaleEngine);
    auto *grid = new QwtPlotGrid;
    grid->setMajorPen(QColor(220, 220, 220), 0, Qt::DotLine);
    grid->attach(p);
    p->insertLegend(new QwtLegend, QwtPlot::BottomLegend);
    p->setMinimumSize(360, 260);
    return p;
}

QwtPlotCurve *punkte(const QString &titel, const QVector<QPointF> &pkte, QwtSymbol::Style stil,
    const QColor &farbe, bool gefuellt)
{
    auto *c = new QwtPlotCurve(titel);
    c->setStyle(QwtPlotCurve::NoCurve);
    c->setSymbol(
        new QwtSymbol(stil, gefuellt ? QBrush(farbe) : QBrush(Qt::NoBrush), QPen(farbe, 1.5), QSize(8, 8)));
    c->setSamples(pkte);
    c->setRenderHint(QwtPlotItem::RenderAntialiased);
    return c;
}

QwtPlotCurve *linie(
    const QString &titel, const QVector<QPointF> &pkte, const QColor &farbe, Qt::PenStyle stil)
{
    auto *c = new QwtPlotCurve(titel);
    c->setPen(QPen(farbe, 1.5, stil));
    c->setSamples(pkte);
    c->setRenderHint(QwtPlotItem::RenderAntialiased);
    return c;
}

void plotLeeren(QwtPlot *p)
{
    const auto items = p->itemList(QwtPlotItem::Rtti_PlotCurve);
    for (QwtPlotItem *i : items) {
        i->detach();
        delete i;
    }
}

} // namespace

TLebensdauerStatistik::TLebensdauerStatistik(std::function<FbDatabase *()> datenbank, QWidget *parent)
    : QWidget(parent)
    , m_datenbank(std::move(datenbank))
{
    setObjectName(QStringLiteral("LebensdauerStatistik"));
    auto *haupt = new QHBoxLayout(this);

    // Left: the tests, the model and the buttons
    auto *links = new QVBoxLayout;
    auto *lab = new QLabel(QStringLiteral("Versuche (ΔTj):"), this);
    links->addWidget(lab);
    m_liste = new QListWidget(this);
    m_liste->setObjectName(QStringLiteral("LW_Versuche"));
    m_liste->setMinimumWidth(260);
    lab->setBuddy(m_liste);
    links->addWidget(m_liste, 1);

    auto *form = new QGridLayout;
    auto *labModell = new QLabel(QStringLiteral("&Modell:"), this);
    m_modellWahl = new QComboBox(this);
    m_modellWahl->setObjectName(QStringLiteral("CB_Modell"));
    m_modellWahl->addItems({ QStringLiteral("Coffin-Manson"), QStringLiteral("mit Tj (Mittelwert)"),
        QStringLiteral("mit Tj (Minimum)"), QStringLiteral("mit Tj und t_on") });
    labModell->setBuddy(m_modellWahl);
    form->addWidget(labModell, 0, 0);
    form->addWidget(m_modellWahl, 0, 1);
    // Values held for the terms the data cannot identify: settings, shown and editable
    auto *labQ = new QLabel(QStringLiteral("Q fest (K):"), this);
    m_festQ = new QLineEdit(zahl(ReadIniFloat(kSektion, QStringLiteral("Fest_Q"), 0, 0)), this);
    m_festQ->setObjectName(QStringLiteral("Ed_FestQ"));
    m_festQ->setToolTip(QStringLiteral("Koeffizient von 1/Tj, wenn die Versuche ihn nicht bestimmen"));
    labQ->setBuddy(m_festQ);
    auto *labP = new QLabel(QStringLiteral("p fest (t_on):"), this);
    m_festP = new QLineEdit(zahl(ReadIniFloat(kSektion, QStringLiteral("Fest_p"), 0, 0)), this);
    m_festP->setObjectName(QStringLiteral("Ed_FestP"));
    m_festP->setToolTip(QStringLiteral("Exponent von t_on, wenn die Versuche ihn nicht bestimmen"));
    labP->setBuddy(m_festP);
    form->addWidget(labQ, 1, 0);
    form->addWidget(m_festQ, 1, 1);
    form->addWidget(labP, 2, 0);
    form->addWidget(m_festP, 2, 1);
    links->addLayout(form);

    m_neuLaden = new QPushButton(QStringLiteral("&Neu laden"), this);
    m_neuLaden->setObjectName(QStringLiteral("Btn_NeuLaden"));
    m_csv = new QPushButton(QStringLiteral("&CSV-Export…"), this);
    m_csv->setObjectName(QStringLiteral("Btn_CsvExport"));
    m_bild = new QPushButton(QStringLiteral("&Bild speichern…"), this);
    m_bild->setObjectName(QStringLiteral("Btn_Bild"));
    links->addWidget(m_neuLaden);
    links->addWidget(m_csv);
    links->addWidget(m_bild);
    haupt->addLayout(links);

    // Right: message, table, plots
    auto *rechts = new QVBoxLayout;
    m_meldung = new QLabel(this);
    m_meldung->setObjectName(QStringLiteral("Lab_Meldung"));
    m_meldung->setWordWrap(true);
    rechts->addWidget(m_meldung);
    auto *tabellen = new QHBoxLayout;
    m_tabelle = new QTableWidget(0, 4, this);
    m_tabelle->setObjectName(QStringLiteral("Tab_Weibull"));
    m_tabelle->setHorizontalHeaderLabels({ QStringLiteral("Größe"), QStringLiteral("Wert"),
        QStringLiteral("90 % Fisher"), QStringLiteral("90 % LR") });
    m_tabelle->verticalHeader()->hide();
    m_tabelle->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tabelle->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_modellTabelle = new QTableWidget(0, 4, this);
    m_modellTabelle->setObjectName(QStringLiteral("Tab_Modell"));
    m_modellTabelle->setHorizontalHeaderLabels({ QStringLiteral("Koeffizient"), QStringLiteral("Wert"),
        QStringLiteral("Std.-Fehler"), QStringLiteral("90 % Fisher") });
    m_modellTabelle->verticalHeader()->hide();
    m_modellTabelle->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_modellTabelle->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    for (QTableWidget *t : { m_tabelle, m_modellTabelle })
        t->setMinimumHeight(t->horizontalHeader()->sizeHint().height()
            + 8 * t->verticalHeader()->defaultSectionSize() + 2 * t->frameWidth());
    tabellen->addWidget(m_tabelle);
    tabellen->addWidget(m_modellTabelle);
    rechts->addLayout(tabellen);

    m_plots = new QWidget(this);
    m_plots->setObjectName(QStringLiteral("Panel_LebensdauerPlots"));
    auto *pl = new QHBoxLayout(m_plots);
    pl->setContentsMargins(0, 0, 0, 0);
    m_weibullPlot = plotAnlegen(
        QStringLiteral("Plot_Weibull"), QStringLiteral("Weibull-Wahrscheinlichkeitsnetz"), m_plots);
    m_weibullPlot->setAxisScaleDraw(QwtPlot::yLeft, new WahrscheinlichkeitsSkala);
    m_weibullPlot->setAxisTitle(QwtPlot::xBottom, QStringLiteral("Zyklen"));
    m_weibullPlot->setAxisTitle(QwtPlot::yLeft, QStringLiteral("Ausfallwahrscheinlichkeit"));
    m_lebensPlot
        = plotAnlegen(QStringLiteral("Plot_Lebensdauer"), QStringLiteral("Lebensdauer über ΔTj"), m_plots);
    m_lebensPlot->setAxisScaleEngine(QwtPlot::yLeft, new QwtLogScaleEngine);
    m_lebensPlot->setAxisTitle(QwtPlot::xBottom, QStringLiteral("ΔTj (K)"));
    m_lebensPlot->setAxisTitle(QwtPlot::yLeft, QStringLiteral("Zyklen"));
    pl->addWidget(m_weibullPlot, 1);
    pl->addWidget(m_lebensPlot, 1);
    rechts->addWidget(m_plots, 1);
    haupt->addLayout(rechts, 1);

    connect(m_liste, &QListWidget::itemChanged, this, [this] {
        if (!m_fuellen)
            Auswerten();
    });
    connect(m_modellWahl, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] { Auswerten(); });
    auto festGeaendert = [this](QLineEdit *ed, const QString &schluessel) {
        bool ok = false;
        const double v = zahlLesen(ed->text(), &ok);
        if (!ok) {
            m_meldung->setText(QStringLiteral("Kein gültiger Zahlenwert: ") + ed->text());
            return;
        }
        WriteIniFloat(kSektion, schluessel, 6, v);
        Auswerten();
    };
    connect(m_festQ, &QLineEdit::editingFinished, this,
        [this, festGeaendert] { festGeaendert(m_festQ, QStringLiteral("Fest_Q")); });
    connect(m_festP, &QLineEdit::editingFinished, this,
        [this, festGeaendert] { festGeaendert(m_festP, QStringLiteral("Fest_p")); });
    connect(m_neuLaden, &QPushButton::clicked, this, &TLebensdauerStatistik::VersucheLaden);
    connect(m_csv, &QPushButton::clicked, this, &TLebensdauerStatistik::csvExportClicked);
    connect(m_bild, &QPushButton::clicked, this, &TLebensdauerStatistik::bildClicked);
    m_csv->setEnabled(false);
    m_bild->setEnabled(false);
}

void TLebensdauerStatistik::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (!m_geladen)
        VersucheLaden();
}

void TLebensdauerStatistik::VersucheLaden()
{
    FbDatabase *db = m_datenbank ? m_datenbank() : nullptr;
    if (!db || !db->isConnected()) {
        m_meldung->setText(QStringLiteral("Keine Datenbankverbindung"));
        return;
    }
    QVector<qint32> gewaehlt;
    for (int i = 0; i < m_liste->count(); ++i)
        if (m_liste->item(i)->checkState() == Qt::Checked)
            gewaehlt << m_liste->item(i)->data(Qt::UserRole).toInt();
    m_fuellen = true;
    m_liste->clear();
    m_daten.clear();
    QVector<QPair<qint32, QString>> versuche;
    {
        FbQuery q(
            *db, QStringLiteral("select AUFTRAGKEY, VERSUCHSNR from AUFTRAEGE order by upper(VERSUCHSNR)"));
        if (!q.exec()) {
            m_meldung->setText(QStringLiteral("Versuchsliste: ") + q.lastError());
            m_fuellen = false;
            return;
        }
        while (q.next())
            versuche.push_back({ q.value(0).toInt(), q.value(1).toString() });
    }
    for (const auto &[key, nr] : versuche) {
        const LebensdauerDaten d = LebensdauerdatenLaden(*db, { key });
        QString text = nr;
        if (!d.fehler.isEmpty()) {
            text += QStringLiteral("  (Fehler: ") + d.fehler + QLatin1Char(')');
        } else if (d.versuche.isEmpty() || d.versuche.first().geraete == 0) {
            text += QStringLiteral("  (keine Messdaten)");
        } else {
            const auto &v = d.versuche.first();
            text += QStringLiteral("  (ΔTj %1 K, %2 Geräte, %3 Ausfälle)")
                        .arg(zahl(v.deltaTj, 4))
                        .arg(v.geraete)
                        .arg(v.ausfaelle);
        }
        auto *item = new QListWidgetItem(text, m_liste);
        item->setData(Qt::UserRole, key);
        const bool nutzbar = d.fehler.isEmpty() && !d.versuche.isEmpty() && d.versuche.first().geraete > 0;
        item->setFlags(nutzbar ? (Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable)
                               : Qt::ItemIsSelectable);
        item->setCheckState(nutzbar && gewaehlt.contains(key) ? Qt::Checked : Qt::Unchecked);
        m_daten.insert(key, d);
    }
    m_fuellen = false;
    m_geladen = true;
    Auswerten();
}

QVector<LebensdauerGeraet> TLebensdauerStatistik::gewaehlteGeraete() const
{
    QVector<LebensdauerGeraet> g;
    for (int i = 0; i < m_liste->count(); ++i)
        if (m_liste->item(i)->checkState() == Qt::Checked)
            g += m_daten.value(m_liste->item(i)->data(Qt::UserRole).toInt()).geraete;
    return g;
}

void TLebensdauerStatistik::Auswerten()
{
    m_gewaehlt = gewaehlteGeraete();
    m_weibull = {};
    m_modell = {};
    QStringList meldungen;
    if (m_gewaehlt.isEmpty()) {
        meldungen << QStringLiteral("Bitte einen oder mehrere Versuche wählen.");
    } else {
        std::vector<double> zyklen;
        std::vector<bool> ausfall;
        WeibullOptionen wo; // an end of life counts as a failure between two looks
        for (const auto &g : m_gewaehlt) {
            zyklen.push_back(g.entscheidung.zyklen);
            ausfall.push_back(g.entscheidung.ausfall);
            wo.intervallUnten.push_back(g.entscheidung.von);
        }
        m_weibull = WeibullEinzelgruppe(zyklen, ausfall, wo);
        if (!m_weibull.ok())
            meldungen << QStringLiteral("Weibull: ") + QString::fromStdString(m_weibull.fit.fehler);

        // The lifetime model once the chosen devices ran at more than one swing
        QVector<qint32> versuche;
        for (const auto &g : m_gewaehlt)
            if (!versuche.contains(g.key))
                versuche << g.key;
        if (versuche.size() > 1) {
            LebensmodellOptionen opt;
            const int art = m_modellWahl->currentIndex();
            opt.mitTemperatur = art >= 1;
            opt.mitPulsdauer = art == 3;
            bool ok = false;
            opt.festTemperatur = zahlLesen(m_festQ->text(), &ok);
            opt.festPulsdauer = zahlLesen(m_festP->text(), &ok);
            std::vector<LebensdauerEinheit> einheiten;
            for (const auto &g : m_gewaehlt)
                einheiten.push_back(g.einheit(art == 2));
            m_modell = LebensmodellAnpassen(einheiten, opt);
            if (!m_modell.ok)
                meldungen << QStringLiteral("Lebensdauermodell: ") + QString::fromStdString(m_modell.fehler);
            meldungen << QStringLiteral("Weibull-Netz und Tabelle fassen alle gewählten Geräte zusammen; "
                                        "über die Temperaturhübe gilt das Lebensdauermodell.");
        }
    }
    m_meldung->setText(meldungen.join(QLatin1Char('\n')));
    tabelleFuellen();
    weibullZeichnen(m_gewaehlt);
    modellZeichnen(m_gewaehlt);
    m_csv->setEnabled(!m_gewaehlt.isEmpty());
    m_bild->setEnabled(!m_gewaehlt.isEmpty());
}

void TLebensdauerStatistik::tabelleFuellen()
{
    m_tabelle->setRowCount(0);
    auto zeile = [this](const QString &name, const QString &wert, const QString &fisher = {},
                     const QString &lr = {}) {
        const int r = m_tabelle->rowCount();
        m_tabelle->insertRow(r);
        const QString texte[] = { name, wert, fisher, lr };
        for (int c = 0; c < 4; ++c)
            m_tabelle->setItem(r, c, new QTableWidgetItem(texte[c]));
    };
    auto ib = [](const Intervall &i) { return zahl(i.unten) + QStringLiteral(" … ") + zahl(i.oben); };
    int ausfaelle = 0;
    for (const auto &g : m_gewaehlt)
        ausfaelle += g.entscheidung.ausfall ? 1 : 0;
    zeile(QStringLiteral("n"), QString::number(m_gewaehlt.size()));
    zeile(QStringLiteral("Ausfälle"), QString::number(ausfaelle));
    zeile(QStringLiteral("Ausgesetzt"), QString::number(m_gewaehlt.size() - ausfaelle));
    if (m_weibull.ok()) {
        zeile(QStringLiteral("Form β"), zahl(m_weibull.form.wert), ib(m_weibull.form), ib(m_weibull.formLR));
        zeile(QStringLiteral("Skala η"), zahl(m_weibull.skala.wert), ib(m_weibull.skala),
            ib(m_weibull.skalaLR));
        zeile(QStringLiteral("B10"), zahl(m_weibull.b10.wert), ib(m_weibull.b10), ib(m_weibull.b10LR));
        zeile(QStringLiteral("log-Likelihood"), zahl(m_weibull.fit.loglik, 8));
    }
    m_modellTabelle->setRowCount(0);
    if (m_modell.ok) {
        for (const auto &k : m_modell.koeffizienten) {
            const int r = m_modellTabelle->rowCount();
            m_modellTabelle->insertRow(r);
            const QString texte[] = { QString::fromStdString(k.name), zahl(k.wert),
                k.fest ? QStringLiteral("fest") : zahl(k.se),
                k.fest ? QString() : zahl(k.unten) + QStringLiteral(" … ") + zahl(k.oben) };
            for (int c = 0; c < 4; ++c)
                m_modellTabelle->setItem(r, c, new QTableWidgetItem(texte[c]));
        }
        const int r = m_modellTabelle->rowCount();
        m_modellTabelle->insertRow(r);
        m_modellTabelle->setItem(r, 0, new QTableWidgetItem(QStringLiteral("Form β")));
        m_modellTabelle->setItem(r, 1, new QTableWidgetItem(zahl(m_modell.form)));
        m_modellTabelle->insertRow(r + 1);
        m_modellTabelle->setItem(r + 1, 0, new QTableWidgetItem(QStringLiteral("log-Likelihood")));
        m_modellTabelle->setItem(r + 1, 1, new QTableWidgetItem(zahl(m_modell.fit.loglik, 8)));
    }
}

void TLebensdauerStatistik::weibullZeichnen(const QVector<LebensdauerGeraet> &geraete)
{
    plotLeeren(m_weibullPlot);
    std::vector<double> zyklen;
    std::vector<bool> ausfall;
    for (const auto &g : geraete) {
        zyklen.push_back(g.entscheidung.zyklen);
        ausfall.push_back(g.entscheidung.ausfall);
    }
    const auto raenge = BernardRaenge(zyklen, ausfall);
    QVector<QPointF> fail, susp;
    double xmin = 0, xmax = 0;
    for (const auto &p : raenge) {
        if (p.zyklen <= 0)
            continue;
        xmin = xmin == 0 ? p.zyklen : std::min(xmin, p.zyklen);
        xmax = std::max(xmax, p.zyklen);
        if (p.ausfall)
            fail << QPointF(p.zyklen, weibullY(p.f));
    }
    double ymin = weibullY(0.01), ymax = weibullY(0.99);
    for (const auto &p : fail) {
        ymin = std::min(ymin, p.y() - 0.3);
        ymax = std::max(ymax, p.y() + 0.3);
    }
    // suspensions as marks on the lower edge at their cycle count
    for (const auto &p : raenge)
        if (!p.ausfall && p.zyklen > 0)
            susp << QPointF(p.zyklen, ymin + 0.15);
    if (m_weibull.ok()) {
        const double mu = m_weibull.fit.beta(0), s = std::exp(m_weibull.fit.logSigma);
        const auto &V = m_weibull.fit.kovarianz;
        QVector<QPointF> gerade, unten, oben;
        for (double y = ymin; y <= ymax + 1e-9; y += (ymax - ymin) / 60) {
            // the quantile of this probability with its 90 % Wald band (delta method on log N)
            const double u = mu + s * y;
            const double se = std::sqrt(V(0, 0) + 2 * y * s * V(0, 1) + y * y * s * s * V(1, 1));
            gerade << QPointF(std::exp(u), y);
            unten << QPointF(std::exp(u - kZ90 * se), y);
            oben << QPointF(std::exp(u + kZ90 * se), y);
        }
        linie(QStringLiteral("Weibull-Gerade"), gerade, Qt::darkBlue, Qt::SolidLine)->attach(m_weibullPlot);
        linie(QStringLiteral("90 %-Band"), unten, QColor(90, 120, 200), Qt::DashLine)->attach(m_weibullPlot);
        auto *o = linie(QStringLiteral("90 %-Band oben"), oben, QColor(90, 120, 200), Qt::DashLine);
        o->setItemAttribute(QwtPlotItem::Legend, false);
        o->attach(m_weibullPlot);
        xmin = std::min(xmin, unten.first().x());
        xmax = std::max(xmax, oben.last().x());
    }
    punkte(QStringLiteral("Ausfälle"), fail, QwtSymbol::Ellipse, Qt::red, true)->attach(m_weibullPlot);
    punkte(QStringLiteral("Ausgesetzt"), susp, QwtSymbol::UTriangle, Qt::darkGreen, false)
        ->attach(m_weibullPlot);
    if (xmin > 0 && xmax > 0) {
        m_weibullPlot->setAxisScale(QwtPlot::xBottom, xmin / 1.5, xmax * 1.5);
        // the usual probabilities of Weibull paper as ticks
        QList<double> ticks;
        for (double f :
            { 0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.3, 0.5, 0.632, 0.8, 0.9, 0.95, 0.99, 0.999 })
            if (weibullY(f) >= ymin && weibullY(f) <= ymax)
                ticks << weibullY(f);
        QwtScaleDiv div(ymin, ymax);
        div.setTicks(QwtScaleDiv::MajorTick, ticks);
        m_weibullPlot->setAxisScaleDiv(QwtPlot::yLeft, div);
    }
    m_weibullPlot->replot();
}

void TLebensdauerStatistik::modellZeichnen(const QVector<LebensdauerGeraet> &geraete)
{
    plotLeeren(m_lebensPlot);
    m_lebensPlot->setVisible(m_modell.ok);
    if (!m_modell.ok)
        return;
    QVector<QPointF> fail, susp;
    double dmin = 0, dmax = 0, tj = 0, ton = 0;
    const bool tjMin = m_modellWahl->currentIndex() == 2;
    for (const auto &g : geraete) {
        (g.entscheidung.ausfall ? fail : susp) << QPointF(g.deltaTj, g.entscheidung.zyklen);
        dmin = dmin == 0 ? g.deltaTj : std::min(dmin, g.deltaTj);
        dmax = std::max(dmax, g.deltaTj);
        const auto e = g.einheit(tjMin);
        tj += e.tjKelvin / geraete.size();
        ton += e.ton / geraete.size();
    }
    // characteristic life and B10 along the swing, the other terms at the devices' mean values
    QVector<QPointF> eta, b10;
    const double c = B10Quantil(), s = std::exp(m_modell.fit.logSigma);
    for (int i = 0; i <= 40; ++i) {
        const double d = dmin / 1.3 * std::pow(dmax * 1.3 / (dmin / 1.3), i / 40.0);
        const double b = m_modell.B10(d, tj, ton);
        b10 << QPointF(d, b);
        eta << QPointF(d, b * std::exp(-s * c));
    }
    linie(QStringLiteral("η (63,2 %)"), eta, Qt::darkBlue, Qt::SolidLine)->attach(m_lebensPlot);
    linie(QStringLiteral("B10"), b10, Qt::darkRed, Qt::DashLine)->attach(m_lebensPlot);
    punkte(QStringLiteral("Ausfälle"), fail, QwtSymbol::Ellipse, Qt::red, true)->attach(m_lebensPlot);
    punkte(QStringLiteral("Ausgesetzt"), susp, QwtSymbol::UTriangle, Qt::darkGreen, false)
        ->attach(m_lebensPlot);
    m_lebensPlot->setAxisScale(QwtPlot::xBottom, dmin / 1.3, dmax * 1.3);
    m_lebensPlot->setAxisAutoScale(QwtPlot::yLeft);
    m_lebensPlot->replot();
}

bool TLebensdauerStatistik::CsvSchreiben(const QString &pfad, QString *fehler) const
{
    // written beside the target and renamed when complete
    TSichereDatei f(pfad);
    if (!f.Oeffnen(fehler))
        return false;
    const QString s = QString(ListSeparator());
    QTextStream out(f.Geraet());
    out.setCodec("UTF-8");
    out << "Versuch" << s << "Bauteil" << s << "dTj [K]" << s << "Tj max [C]" << s << "t_on [s]" << s
        << "Zyklen" << s << "Status\n";
    for (const auto &g : m_gewaehlt)
        out << g.versuchsnr << s << QString::number(g.bauteilnr).rightJustified(2, QLatin1Char('0')) << s
            << zahl(g.deltaTj) << s << zahl(g.tjMax) << s << zahl(g.ton) << s
            << zahl(g.entscheidung.zyklen, 10) << s << AusfallquelleText(g.entscheidung.quelle) << '\n';
    out << '\n'
        << "Groesse" << s << "Wert" << s << "u90 Fisher" << s << "o90 Fisher" << s << "u90 LR" << s
        << "o90 LR\n";
    if (m_weibull.ok()) {
        auto zeile = [&](const char *name, const Intervall &w, const Intervall &lr) {
            out << name << s << zahl(w.wert, 10) << s << zahl(w.unten, 10) << s << zahl(w.oben, 10) << s
                << zahl(lr.unten, 10) << s << zahl(lr.oben, 10) << '\n';
        };
        zeile("Form", m_weibull.form, m_weibull.formLR);
        zeile("Skala", m_weibull.skala, m_weibull.skalaLR);
        zeile("B10", m_weibull.b10, m_weibull.b10LR);
        out << "logLik" << s << zahl(m_weibull.fit.loglik, 10) << '\n';
    }
    if (m_modell.ok) {
        out << '\n' << "Koeffizient" << s << "Wert" << s << "Std.-Fehler" << s << "u90" << s << "o90\n";
        for (const auto &k : m_modell.koeffizienten)
            out << QString::fromStdString(k.name) << s << zahl(k.wert, 10) << s
                << (k.fest ? QStringLiteral("fest") : zahl(k.se, 10)) << s << zahl(k.unten, 10) << s
                << zahl(k.oben, 10) << '\n';
    }
    out.flush();
    if (out.status() != QTextStream::Ok) {
        if (fehler)
            *fehler = f.Geraet()->errorString();
        return false;
    }
    return f.Abschliessen(fehler);
}

bool TLebensdauerStatistik::BildSchreiben(const QString &pfad) const
{
    TSichereDatei f(pfad);
    const QString format = QFileInfo(pfad).suffix().isEmpty() ? QStringLiteral("PNG") : QFileInfo(pfad).suffix();
    return f.Oeffnen(nullptr) && m_plots->grab().save(f.Geraet(), format.toUpper().toLatin1().constData())
        && f.Abschliessen(nullptr);
}

void TLebensdauerStatistik::csvExportClicked()
{
    const QString datei = SpeicherdateiWaehlen(this, QStringLiteral("Lebensdauerstatistik exportieren"),
        QStringLiteral("LebensdauerCsvDialog"), QString(), QStringLiteral("CSV-Dateien (*.csv);;Alle Dateien (*)"),
        QStringLiteral("csv"));
    if (datei.isEmpty())
        return;
    QString fehler;
    if (CsvSchreiben(datei, &fehler))
        m_meldung->setText(QStringLiteral("Exportiert: ") + datei);
    else
        m_meldung->setText(QStringLiteral("Export fehlgeschlagen: ") + fehler);
}

void TLebensdauerStatistik::bildClicked()
{
    const QString pfad = SpeicherdateiWaehlen(this, QStringLiteral("Bild speichern"),
        QStringLiteral("LebensdauerBildDialog"), QString(), QStringLiteral("PNG-Bilder (*.png)"), QStringLiteral("png"));
    if (pfad.isEmpty())
        return;
    m_meldung->setText(BildSchreiben(pfad) ? QStringLiteral("Bild gespeichert: ") + pfad
                                           : QStringLiteral("Bild konnte nicht gespeichert werden: ") + pfad);
}
