#include "zthauswertung.h"

#include "ausfallartseite.h"
#include "platform/sicheredatei.h"

#include "operatorprompt.h"
#include "processenv.h"
#include "speicherdialog.h"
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
#include <qwt_symbol.h>

namespace {

const QColor Farben[] = { Qt::darkBlue, Qt::darkRed, Qt::darkGreen, QColor(200, 120, 0), Qt::darkMagenta,
    Qt::darkCyan, Qt::black, Qt::gray };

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
    auto *g = new QwtPlotGrid;
    g->setPen(QColor(220, 220, 220), 0, Qt::DotLine);
    g->attach(p);
    p->setMinimumSize(280, 180);
    return p;
}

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

void leeren(QwtPlot *p)
{
    p->detachItems(QwtPlotItem::Rtti_PlotCurve);
    p->detachItems(QwtPlotItem::Rtti_PlotMarker);
    p->detachItems(QwtPlotItem::Rtti_PlotIntervalCurve);
}

QString zahl(double v, int stellen)
{
    if (!std::isfinite(v))
        return QStringLiteral("–");
    QString t = QString::number(v, 'f', stellen);
    return t.replace(QLatin1Char('.'), DecimalSeparator());
}

QString zahlG(double v)
{
    QString t = QString::number(v, 'g', 8);
    return t.replace(QLatin1Char('.'), DecimalSeparator());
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
    setAttribute(Qt::WA_DeleteOnClose);
    aufbauen();
    resize(1100, 800);
}

QVector<double> TZthAuswertung::zeitbasis()
{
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
    for (int nr : AktiveBauteile())
        m_bauteil->addItem(BauteilText(nr), nr);
    kopf->addWidget(m_bauteil);
    kopf->addWidget(new QLabel(QStringLiteral("Kurve"), this));
    m_kurvenwahl = new QComboBox(this);
    m_kurvenwahl->setObjectName(QStringLiteral("Cb_ZthKurve"));
    m_kurvenwahl->addItem(QStringLiteral("Erste"), int(ZthErsterZyklus));
    m_kurvenwahl->addItem(QStringLiteral("Letzte"), int(ZthLetzterZyklus));
    m_kurvenwahl->addItem(QStringLiteral("Zyklus"), 0);
    m_kurvenwahl->setCurrentIndex(1);
    kopf->addWidget(m_kurvenwahl);
    m_zyklus = new QSpinBox(this);
    m_zyklus->setObjectName(QStringLiteral("Sb_ZthZyklus"));
    m_zyklus->setRange(0, 2000000000);
    m_zyklus->setEnabled(false);
    kopf->addWidget(m_zyklus);
    connect(m_kurvenwahl, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
        [this](int i) { m_zyklus->setEnabled(i == 2); });
    kopf->addWidget(new QLabel(QStringLiteral("Art"), this));
    m_art = new QComboBox(this);
    m_art->setObjectName(QStringLiteral("Cb_ZthArt"));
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
    m_rest->setMinimumHeight(90);
    m_rest->setMaximumHeight(130);
    zthSpalte->addWidget(m_zth, 1);
    zthSpalte->addWidget(m_rest);
    m_spektrum = plotAnlegen("Plot_ZthSpektrum", QStringLiteral("Zeitkonstantenspektrum"),
        QStringLiteral("τ [s]"), QStringLiteral("R [K/W]"), true, false, m_seite);
    m_struktur = plotAnlegen("Plot_ZthStruktur", QStringLiteral("Kumulative Strukturfunktion"),
        QStringLiteral("ΣR [K/W]"), QStringLiteral("ΣC [Ws/K]"), false, true, m_seite);
    m_struktur->insertLegend(new QwtLegend, QwtPlot::BottomLegend);
    m_temp->insertLegend(new QwtLegend, QwtPlot::BottomLegend);
    m_tabelle = new QTableWidget(0, 2, m_seite);
    m_tabelle->setObjectName(QStringLiteral("Tab_ZthErgebnis"));
    m_tabelle->setHorizontalHeaderLabels({ QStringLiteral("Größe"), QStringLiteral("Wert") });
    m_tabelle->horizontalHeader()->setStretchLastSection(true);
    m_tabelle->verticalHeader()->hide();
    m_tabelle->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tabelle->setMinimumWidth(300);
    g->addWidget(m_temp, 0, 0);
    g->addLayout(zthSpalte, 0, 1);
    g->addWidget(m_spektrum, 1, 0);
    g->addWidget(m_struktur, 1, 1);
    g->addWidget(m_tabelle, 0, 2, 2, 1);
    g->setColumnStretch(0, 2);
    g->setColumnStretch(1, 2);
    g->setColumnStretch(2, 1);
    m_tabs->addTab(m_seite, QStringLiteral("Auswertung"));

    // Page 2: Rth über Zyklen.
    auto *rs = new QWidget(m_tabs);
    rs->setObjectName(QStringLiteral("Tab_RthZyklen"));
    auto *h = new QHBoxLayout(rs);
    auto *links = new QVBoxLayout;
    links->addWidget(new QLabel(QStringLiteral("Prüflinge"), rs));
    m_bauteile = new QListWidget(rs);
    m_bauteile->setObjectName(QStringLiteral("CL_ZthBauteile"));
    for (int nr : AktiveBauteile()) {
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
    m_rthPlot = plotAnlegen("Plot_RthZyklen", QStringLiteral("Rth über Zyklen"), QStringLiteral("Zyklus"),
        QStringLiteral("Rth_gesamt [K/W]"), false, false, rs);
    m_rthPlot->insertLegend(new QwtLegend, QwtPlot::RightLegend);
    h->addWidget(m_rthPlot, 1);
    m_tabs->addTab(rs, QStringLiteral("Rth über Zyklen"));

    // Page 3: which layer failed, for every device.
    m_tabs->addTab(new TAusfallartSeite(m_dm, m_key, m_versuchsnr, m_tabs), QStringLiteral("Ausfallart"));

    connect(los, &QPushButton::clicked, this, [this] {
        if (!auswerten())
            ShowError(m_meldung);
    });
    connect(exp, &QPushButton::clicked, this, [this] {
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
        if (!rthUeberZyklen() && !m_abgebrochen && !m_meldung.isEmpty())
            ShowError(m_meldung);
    });
}

void TZthAuswertung::auswahlSetzen(int bauteil, int zyklus, int zth)
{
    const int i = m_bauteil->findData(bauteil);
    if (i >= 0)
        m_bauteil->setCurrentIndex(i);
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
    m_erg = auswertung::ZthErgebnis();
    m_ersteOk = m_letzteOk = false;
    m_meldung.clear();
    const int bauteil = m_bauteil->currentData().toInt();
    const int art = m_art->currentData().toInt();
    int zyklus = m_kurvenwahl->currentData().toInt();
    if (m_kurvenwahl->currentIndex() == 2)
        zyklus = m_zyklus->value();
    bool ok = false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (!zeitbasis().isEmpty() && m_dm) {
        ZthKurve k;
        ok = ZthKurveLesen(m_dm->Db(), m_key, bauteil, zyklus, art, m_zeitbasis, k, &m_meldung);
        if (ok) {
            m_kurve = k;
            ok = kurveAuswerten(k, m_erg);
            if (!ok)
                m_meldung = QStringLiteral("Prüfling %1, Zyklus %2: ").arg(BauteilText(bauteil)).arg(k.zyklus)
                    + QString::fromStdString(m_erg.fehler);
        }
        // The device's first and last curve of the same kind, for the overlay and the change.
        ZthKurve f;
        if (ZthKurveLesen(m_dm->Db(), m_key, bauteil, ZthErsterZyklus, art, m_zeitbasis, f, nullptr))
            m_ersteOk = kurveAuswerten(f, m_erste);
        if (ZthKurveLesen(m_dm->Db(), m_key, bauteil, ZthLetzterZyklus, art, m_zeitbasis, f, nullptr))
            m_letzteOk = kurveAuswerten(f, m_letzte);
    } else if (m_meldung.isEmpty()) {
        m_meldung = QStringLiteral("Keine Datenbank.");
    }
    QApplication::restoreOverrideCursor();
    if (!ok)
        m_kurve = ZthKurve();
    zeigen();
    return ok;
}

void TZthAuswertung::zeigen()
{
    for (QwtPlot *p : { m_temp, m_zth, m_rest, m_spektrum, m_struktur })
        leeren(p);
    const auto &e = m_erg;
    if (e.ok) {
        QVector<QPointF> mess, fit, zth, zfit, rest, spektrum;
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
        auto marke = [&](double y, const QColor &farbe, Qt::PenStyle stil, const QString &text) {
            if (!std::isfinite(y))
                return;
            auto *m = new QwtPlotMarker(text);
            m->setLineStyle(QwtPlotMarker::HLine);
            m->setLinePen(farbe, 1, stil);
            m->setYValue(y);
            m->setLabel(text);
            m->setLabelAlignment(Qt::AlignRight | Qt::AlignTop);
            m->attach(m_temp);
        };
        marke(e.tj0, Qt::red, Qt::SolidLine,
            QStringLiteral("T(0) Modell ") + zahl(e.tj0, 2) + QStringLiteral(" °C"));
        marke(e.tj0Wurzel, Qt::darkGreen, Qt::DashLine,
            QStringLiteral("T(0) √t ") + zahl(e.tj0Wurzel, 2) + QStringLiteral(" °C"));
        kurveAnlegen(m_zth, QStringLiteral("Zth"), Qt::darkBlue, zth, true);
        kurveAnlegen(m_zth, QStringLiteral("Fit"), Qt::red, zfit);
        kurveAnlegen(m_rest, QStringLiteral("Rest"), Qt::darkGray, rest, true);
        for (size_t j = 0; j < e.tau.size(); ++j)
            spektrum << QPointF(e.tau[j], e.a[j]);
        QwtPlotCurve *s = kurveAnlegen(m_spektrum, QStringLiteral("Spektrum"), Qt::darkBlue, spektrum);
        s->setStyle(QwtPlotCurve::Sticks);
        s->setPen(Qt::darkBlue, 3);
        s->setBaseline(0);
        m_temp->setTitle(QStringLiteral("Prüfling %1, Zyklus %2%3")
                             .arg(BauteilText(m_kurve.bauteil))
                             .arg(m_kurve.zyklus)
                             .arg(e.naeherungsweise ? QStringLiteral(" (näherungsweise)") : QString()));
    }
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
    if (m_ersteOk)
        struktur(m_erste, QStringLiteral("erste Kurve"), Qt::darkGreen, Qt::DashLine);
    if (m_letzteOk)
        struktur(m_letzte, QStringLiteral("letzte Kurve"), Qt::red, Qt::DotLine);
    for (QwtPlot *p : { m_temp, m_zth, m_rest, m_spektrum, m_struktur })
        p->replot();
    tabelleFuellen();
}

void TZthAuswertung::tabelleFuellen()
{
    const auto &e = m_erg;
    QVector<QPair<QString, QString>> z;
    if (!e.ok) {
        z << qMakePair(QStringLiteral("Fehler"), m_meldung);
    } else {
        if (e.rthBestimmt) {
            z << qMakePair(QStringLiteral("Rth_gesamt [K/W]"),
                zahl(e.rthGesamt, 5) + (e.naeherungsweise ? QStringLiteral(" (näherungsweise)") : QString()));
            z << qMakePair(
                QStringLiteral("Rth 90 % [K/W]"), zahl(e.rthU90, 5) + QStringLiteral(" … ") + zahl(e.rthO90, 5));
        } else {
            // the record is too short for the slowest stage: only a lower bound
            z << qMakePair(QStringLiteral("Rth_gesamt [K/W]"),
                QStringLiteral("nicht bestimmt (Anpassung %1)").arg(zahl(e.rthGesamt, 5)));
            z << qMakePair(QStringLiteral("Rth 90 % [K/W]"), QStringLiteral("≥ ") + zahl(e.rthU90, 5));
        }
        z << qMakePair(QStringLiteral("T(0) Modell [°C]"), zahl(e.tj0, 3));
        z << qMakePair(
            QStringLiteral("T(0) 90 % [°C]"), zahl(e.tj0U90, 3) + QStringLiteral(" … ") + zahl(e.tj0O90, 3));
        z << qMakePair(QStringLiteral("T(0) √t [°C]"), zahl(e.tj0Wurzel, 3));
        z << qMakePair(QStringLiteral("Rth √t [K/W]"), zahl(e.rthWurzel, 5));
        z << qMakePair(QStringLiteral("Zth(Ende) [K/W]"), zahl(e.zthEnde, 5));
        z << qMakePair(QStringLiteral("Rest RMS [K]"), zahl(e.restRms, 4));
        z << qMakePair(QStringLiteral("Terme"), QString::number(e.terme));
        z << qMakePair(QStringLiteral("extrapoliert [%]"), zahl(100 * e.extrapoliertAnteil, 2));
        z << qMakePair(QStringLiteral("Pv [W]"), zahl(m_kurve.leistung, 3));
        if (m_ersteOk && m_letzteOk) {
            const double d = m_letzte.rthGesamt - m_erste.rthGesamt;
            const double breite
                = std::max(m_erste.rthO90 - m_erste.rthU90, m_letzte.rthO90 - m_letzte.rthU90);
            z << qMakePair(QStringLiteral("Änderung erste → letzte [K/W]"),
                zahl(d, 5)
                    + (breite > std::abs(d) ? QStringLiteral(" (Intervall breiter als die Änderung)")
                                            : QString()));
        }
        for (const auto &w : e.warnungen)
            z << qMakePair(QStringLiteral("Hinweis"), QString::fromStdString(w));
        for (size_t k = 0; k < e.foster.size(); ++k)
            z << qMakePair(QStringLiteral("Foster %1: R [K/W]; τ [s]").arg(k + 1),
                zahlG(e.foster[k].r) + QStringLiteral("; ") + zahlG(e.foster[k].tau));
        if (e.cauer.ok) {
            for (size_t k = 0; k < e.cauer.glieder.size(); ++k)
                z << qMakePair(QStringLiteral("Cauer %1: R [K/W]; C [Ws/K]").arg(k + 1),
                    zahlG(e.cauer.glieder[k].r) + QStringLiteral("; ") + zahlG(e.cauer.glieder[k].c));
        } else {
            z << qMakePair(QStringLiteral("Cauer"), QString::fromStdString(e.cauer.meldung));
        }
    }
    m_tabelle->setRowCount(z.size());
    for (int i = 0; i < z.size(); ++i) {
        m_tabelle->setItem(i, 0, new QTableWidgetItem(z[i].first));
        m_tabelle->setItem(i, 1, new QTableWidgetItem(z[i].second));
    }
    m_tabelle->resizeColumnToContents(0);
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
    const QString s = QString(ListSeparator());
    QTextStream o(f.Geraet());
    o.setCodec("UTF-8");
    o << QStringLiteral("Versuch") << s << m_versuchsnr << "\n";
    o << QStringLiteral("Prüfling") << s << m_kurve.bauteil << "\n"
      << QStringLiteral("Zyklus") << s << m_kurve.zyklus << "\n";
    for (int i = 0; i < m_tabelle->rowCount(); ++i)
        o << m_tabelle->item(i, 0)->text() << s << m_tabelle->item(i, 1)->text() << "\n";
    o << "\n"
      << QStringLiteral("t [s]") << s << QStringLiteral("T [°C]") << s << QStringLiteral("T Fit [°C]") << s
      << QStringLiteral("Zth [K/W]") << s << QStringLiteral("Zth Fit [K/W]") << "\n";
    for (size_t i = 0; i < e.t.size(); ++i)
        o << zahlG(e.t[i]) << s << zahlG(e.temp[i]) << s << zahlG(e.tempFit[i]) << s << zahlG(e.zth[i]) << s
          << zahlG(e.zthFit[i]) << "\n";
    o << "\n" << QStringLiteral("τ [s]") << s << QStringLiteral("R [K/W]") << "\n";
    for (size_t j = 0; j < e.tau.size(); ++j)
        o << zahlG(e.tau[j]) << s << zahlG(e.a[j]) << "\n";
    if (e.cauer.ok) {
        o << "\n"
          << QStringLiteral("ΣR [K/W]") << s << QStringLiteral("ΣC [Ws/K]") << s
          << QStringLiteral("R Mitte [K/W]") << s << QStringLiteral("dC/dR [Ws/K²]") << "\n";
        const auto &st = e.struktur;
        for (size_t k = 0; k < st.summeR.size(); ++k)
            o << zahlG(st.summeR[k]) << s << zahlG(st.summeC[k]) << s << zahlG(st.mitteR[k]) << s
              << zahlG(st.differentiell[k]) << "\n";
    }
    o.flush();
    if (o.status() != QTextStream::Ok || !f.Abschliessen(&fehler)) {
        m_meldung = fehler.isEmpty() ? QStringLiteral("Datei %1 kann nicht geschrieben werden.").arg(pfad) : fehler;
        return false;
    }
    return true;
}

bool TZthAuswertung::bildSpeichern(const QString &pfad)
{
    QWidget *w = m_tabs->currentWidget();
    TSichereDatei f(pfad);
    QString fehler;
    if (!f.Oeffnen(&fehler) || !w->grab().save(f.Geraet(), "PNG") || !f.Abschliessen(&fehler)) {
        m_meldung = fehler.isEmpty() ? QStringLiteral("Bild %1 kann nicht gespeichert werden.").arg(pfad) : fehler;
        return false;
    }
    return true;
}

bool TZthAuswertung::rthUeberZyklen()
{
    m_meldung.clear();
    m_abgebrochen = false;
    m_verlauf.clear();
    leeren(m_rthPlot);
    QVector<int> bauteile;
    for (int k = 0; k < m_bauteile->count(); ++k)
        if (m_bauteile->item(k)->checkState() == Qt::Checked)
            bauteile << m_bauteile->item(k)->data(Qt::UserRole).toInt();
    if (bauteile.isEmpty()) {
        m_meldung = QStringLiteral("Kein Prüfling gewählt.");
        return false;
    }
    if (zeitbasis().isEmpty() || !m_dm)
        return false;
    const int art = m_art->currentData().toInt();
    const int anzahl = ZthKurvenAnzahl(m_dm->Db(), m_key, bauteile, art);
    QProgressDialog fortschritt(
        QStringLiteral("Rth über Zyklen"), QStringLiteral("Abbrechen"), 0, qMax(1, anzahl), this);
    fortschritt.setObjectName(QStringLiteral("RthZyklenFortschritt"));
    fortschritt.setWindowModality(Qt::WindowModal);
    fortschritt.setMinimumDuration(300);
    int n = 0, fehlgeschlagen = 0;
    bool &abgebrochen = m_abgebrochen;
    abgebrochen = false;
    for (int b : bauteile) {
        QString f;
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
                fortschritt.setValue(qMin(++n, fortschritt.maximum()));
                fortschritt.setLabelText(QStringLiteral("Rth über Zyklen: Prüfling %1, Zyklus %2 (%3 von %4)")
                                             .arg(BauteilText(b))
                                             .arg(k.zyklus)
                                             .arg(n)
                                             .arg(anzahl));
                QCoreApplication::processEvents();
                abgebrochen = fortschritt.wasCanceled();
                return !abgebrochen;
            },
            &f);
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
        ic->setItemAttribute(QwtPlotItem::Legend, false);
        ic->attach(m_rthPlot);
    }
    m_rthPlot->replot();
    m_tabs->setCurrentIndex(1);
    if (abgebrochen)
        m_meldung = QStringLiteral("Rth über Zyklen abgebrochen.");
    else if (fehlgeschlagen > 0 && m_meldung.isEmpty())
        m_meldung = QStringLiteral("%1 Kurven nicht auswertbar.").arg(fehlgeschlagen);
    return !abgebrochen && m_meldung.isEmpty();
}
