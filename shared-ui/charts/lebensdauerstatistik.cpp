/*
 * Shows Weibull and lifetime-model statistics for the tests ticked in a list, read from the
 * database that the constructor's callback returns. VersucheLaden fills the list with one item per
 * test and keeps each test's LebensdauerDaten in m_daten under its key. Ticking an item, choosing
 * a model or editing a held value runs Auswerten. Auswerten collects the ticked devices into
 * m_gewaehlt and fits the single-group Weibull into m_weibull. When the devices span at least two
 * tests and two swings it also fits the lifetime model into m_modell, then refills both tables and
 * both plots from these members. The CSV and image exports write the same members through a file
 * that is completed only after a successful write.
 */
#include "lebensdauerstatistik.h"

#include "platform/sicheredatei.h"
#include <QFileInfo>

#include "fbdatabase.h"
#include "korvlib_ini.h"
#include "processenv.h"
#include "speicherdialog.h"
#include "weibullnetz.h"
#include "zahlformat.h"
#include "zahlskala.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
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

// Settings section of the two held values Fest_Q and Fest_p.
const QString kSektion = QStringLiteral("Lebensdauer");

// Accepts a decimal comma as well as a point, so "1,5" and "1.5" both give 1.5; text that does not
// convert, or converts to infinity or NaN, sets *ok to false.
double zahlLesen(const QString &text, bool *ok)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    const double v = t.toDouble(ok);
    if (*ok && !std::isfinite(v))
        *ok = false;
    return v;
}

// zahl formats for display and datei for files; both take the kind of quantity, so each column
// uses its own number format.
QString zahl(double v, Zahlart art = Zahlart::Allgemein) { return ZahlText(v, art); }
QString datei(double v, Zahlart art = Zahlart::Allgemein) { return ZahlTextDatei(v, art); }

// Every plot gets a logarithmic x axis, a dotted grid and a legend below; the lifetime plot adds a
// logarithmic y axis afterwards.
QwtPlot *plotAnlegen(const QString &name, const QString &titel, QWidget *parent)
{
    auto *p = new QwtPlot(parent);
    p->setObjectName(name);
    p->setTitle(titel);
    p->setCanvasBackground(Qt::white);
    p->setAxisScaleEngine(QwtPlot::xBottom, new QwtLogScaleEngine);
    ZahlskalenSetzen(p);
    auto *grid = new QwtPlotGrid;
    grid->setMajorPen(QColor(220, 220, 220), 0, Qt::DotLine);
    grid->attach(p);
    p->insertLegend(new QwtLegend, QwtPlot::BottomLegend);
    p->setMinimumSize(360, 260);
    // titles in the text size: the axes keep the room for their labels
    QFont f = p->font();
    for (int achse : { QwtPlot::xBottom, QwtPlot::yLeft }) {
        QwtText t = p->axisTitle(achse);
        t.setFont(f);
        p->setAxisTitle(achse, t);
    }
    return p;
}

// A markers-only curve (NoCurve) with 8-pixel symbols, filled or hollow; the caller attaches it,
// and plotLeeren removes it again.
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

// Detaches and deletes every curve of the plot and leaves the grid and other item types in place,
// so modellZeichnen can rebuild its curves from scratch at each evaluation.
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
    // the choice keeps its width; the results take the rest (or the explanation, without a choice)
    auto *linksFeld = new QWidget(this);
    linksFeld->setObjectName(QStringLiteral("Panel_StatistikWahl"));
    linksFeld->setMaximumWidth(500);
    auto *links = new QVBoxLayout(linksFeld);
    links->setContentsMargins(0, 0, 0, 0);
    auto *lab = new QLabel(QStringLiteral("Versuche (ΔTj):"), this);
    links->addWidget(lab);
    m_liste = new QListWidget(this);
    m_liste->setObjectName(QStringLiteral("LW_Versuche"));
    m_liste->setMinimumWidth(260);
    m_liste->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_liste->setTextElideMode(Qt::ElideNone);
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
    // The held values start from the settings, 0 when absent, and are shown with six significant
    // digits.
    m_festQ = new QLineEdit(SignifikantText(ReadIniFloat(kSektion, QStringLiteral("Fest_Q"), 0, 0), 6, false), this);
    m_festQ->setObjectName(QStringLiteral("Ed_FestQ"));
    m_festQ->setToolTip(QStringLiteral("Koeffizient von 1/Tj, wenn die Versuche ihn nicht bestimmen"));
    labQ->setBuddy(m_festQ);
    auto *labP = new QLabel(QStringLiteral("p fest (t_on):"), this);
    m_festP = new QLineEdit(SignifikantText(ReadIniFloat(kSektion, QStringLiteral("Fest_p"), 0, 0), 6, false), this);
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
    haupt->addWidget(linksFeld);

    // Right: message, table, plots
    auto *rechts = new QVBoxLayout;
    m_meldung = new QLabel(this);
    m_meldung->setObjectName(QStringLiteral("Lab_Meldung"));
    m_meldung->setWordWrap(true);
    m_meldung->setAlignment(Qt::AlignLeft | Qt::AlignTop);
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
    // Each table is at least as tall as its header plus eight default rows and its frame, enough
    // for the seven rows of the Weibull table without scrolling.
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
    WeibullNetzEinrichten(m_weibullPlot);
    m_lebensPlot
        = plotAnlegen(QStringLiteral("Plot_Lebensdauer"), QStringLiteral("Lebensdauer über ΔTj"), m_plots);
    m_lebensPlot->setAxisScaleEngine(QwtPlot::yLeft, new QwtLogScaleEngine);
    m_lebensPlot->setAxisTitle(QwtPlot::xBottom, QStringLiteral("ΔTj (K)"));
    m_lebensPlot->setAxisTitle(QwtPlot::yLeft, QStringLiteral("Zyklen"));
    pl->addWidget(m_weibullPlot, 1);
    pl->addWidget(m_lebensPlot, 1);
    rechts->addWidget(m_plots, 1);
    rechts->addStretch(0);
    haupt->addLayout(rechts, 1);

    // While VersucheLaden rebuilds the list, m_fuellen blocks the itemChanged signals of every
    // added and checked item; the rebuild evaluates once at its end instead.
    connect(m_liste, &QListWidget::itemChanged, this, [this] {
        if (!m_fuellen)
            Auswerten();
    });
    connect(m_modellWahl, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] { Auswerten(); });
    // A value is stored in the settings only if it parses, but the evaluation runs either way, so
    // an invalid entry shows its message at once.
    auto festGeaendert = [this](QLineEdit *ed, const QString &schluessel) {
        bool ok = false;
        const double v = zahlLesen(ed->text(), &ok);
        // a text that is not a number is not stored; the evaluation says why the model is missing
        if (ok)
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
    // Both exports stay disabled until Auswerten has devices to export.
    m_csv->setEnabled(false);
    m_bild->setEnabled(false);
}

void TLebensdauerStatistik::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // The list is loaded on the first show only; later shows keep it until "Neu laden".
    if (!m_geladen)
        VersucheLaden();
}

void TLebensdauerStatistik::VersucheLaden()
{
    FbDatabase *db = m_datenbank ? m_datenbank() : nullptr;
    // Without a connection only the message changes; the current list, data and results stay.
    if (!db || !db->isConnected()) {
        m_meldung->setText(QStringLiteral("Keine Datenbankverbindung"));
        return;
    }
    // The keys of the ticked tests are kept so the rebuilt list ticks them again, as long as they
    // are still usable.
    QVector<qint32> gewaehlt;
    for (int i = 0; i < m_liste->count(); ++i)
        if (m_liste->item(i)->checkState() == Qt::Checked)
            gewaehlt << m_liste->item(i)->data(Qt::UserRole).toInt();
    m_fuellen = true;
    m_liste->clear();
    m_daten.clear();
    QVector<QPair<qint32, QString>> versuche;
    {
        // Keys and test numbers come from one query; each test's data is then loaded on its own,
        // so a failing test only marks its own item.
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
                        .arg(zahl(v.deltaTj, Zahlart::Temperatur))
                        .arg(v.geraete)
                        .arg(v.ausfaelle);
        }
        auto *item = new QListWidgetItem(text, m_liste);
        item->setToolTip(text);
        item->setData(Qt::UserRole, key);
        // A test can be ticked only with no load error and at least one device; other tests stay
        // listed with their reason but disabled.
        const bool nutzbar = d.fehler.isEmpty() && !d.versuche.isEmpty() && d.versuche.first().geraete > 0;
        item->setFlags(nutzbar ? (Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable)
                               : Qt::ItemIsSelectable);
        item->setCheckState(nutzbar && gewaehlt.contains(key) ? Qt::Checked : Qt::Unchecked);
        m_daten.insert(key, d);
    }
    m_fuellen = false;
    m_geladen = true;
    // the list is as wide as its longest entry (up to a third of the screen); beyond, it scrolls
    const int breite = m_liste->sizeHintForColumn(0) + 2 * m_liste->frameWidth()
        + m_liste->verticalScrollBar()->sizeHint().width() + 8;
    m_liste->setMinimumWidth(std::clamp(breite, 260, 480));
    Auswerten();
}

QVector<LebensdauerGeraet> TLebensdauerStatistik::gewaehlteGeraete() const
{
    QVector<LebensdauerGeraet> g;
    // Devices are appended test by test in list order, which is the order of m_gewaehlt, the plots
    // and the CSV rows.
    for (int i = 0; i < m_liste->count(); ++i)
        if (m_liste->item(i)->checkState() == Qt::Checked)
            g += m_daten.value(m_liste->item(i)->data(Qt::UserRole).toInt()).geraete;
    return g;
}

void TLebensdauerStatistik::Auswerten()
{
    m_gewaehlt = gewaehlteGeraete();
    // Results are reset before fitting, so a failed or skipped fit leaves them empty and the
    // tables and plots show nothing for it.
    m_weibull = {};
    m_modell = {};
    m_modellGrund.clear();
    QStringList meldungen;
    if (m_gewaehlt.isEmpty()) {
        meldungen << QStringLiteral(
            "Kein Versuch gewählt. Links einen oder mehrere Versuche ankreuzen: das Weibull-Netz, die "
            "Kennwerte (β, η, B10 mit 90 %-Intervallen) und ab zwei Temperaturhüben das Lebensdauermodell "
            "erscheinen hier.");
    } else {
        std::vector<double> zyklen;
        std::vector<bool> ausfall;
        WeibullOptionen wo; // an end of life counts as a failure between two looks
        // Each device adds its cycles, its failure flag and the lower bound von of its interval,
        // all at the same index.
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
        QVector<double> huebe;
        for (const auto &g : m_gewaehlt) {
            if (!versuche.contains(g.key))
                versuche << g.key;
            // Swings less than 0.5 K apart count as one: 80.2 and 80.6 K are one swing, 80 and 81
            // K two.
            if (!std::any_of(huebe.begin(), huebe.end(), [&](double h) { return std::abs(h - g.deltaTj) < 0.5; }))
                huebe << g.deltaTj;
        }
        // Index 0 is Coffin-Manson, 1 and 2 add Tj and 3 adds Tj and t_on; only index 2 asks each
        // device for its unit with the flag set.
        const int art = m_modellWahl->currentIndex();
        bool okQ = false, okP = false;
        const double q = zahlLesen(m_festQ->text(), &okQ);
        const double pd = zahlLesen(m_festP->text(), &okP);
        // With one test, or several at the same swing, no model is fitted; the reason goes only
        // into m_modellGrund and shows in the model table, not in the message.
        if (versuche.size() < 2 || huebe.size() < 2) {
            m_modellGrund = versuche.size() < 2
                ? QStringLiteral("Das Lebensdauermodell braucht Versuche bei mindestens zwei Temperaturhüben "
                                 "ΔTj; gewählt ist ein Versuch.")
                : QStringLiteral("Das Lebensdauermodell braucht mindestens zwei verschiedene Temperaturhübe "
                                 "ΔTj; die gewählten Versuche liefen beim selben Hub.");
        } else if (!okQ || !okP) {
            // a held value that is not a number never enters the model as 0
            const QString feld = !okQ ? QStringLiteral("Q fest") : QStringLiteral("p fest");
            const QString text = !okQ ? m_festQ->text() : m_festP->text();
            m_modellGrund = QStringLiteral("Kein gültiger Zahlenwert in „%1“: %2 – Lebensdauermodell nicht berechnet.")
                                .arg(feld, text);
            meldungen << m_modellGrund;
        } else {
            // The held values are passed to the fit for the terms the data cannot determine.
            LebensmodellOptionen opt;
            opt.mitTemperatur = art >= 1;
            opt.mitPulsdauer = art == 3;
            opt.festTemperatur = q;
            opt.festPulsdauer = pd;
            std::vector<LebensdauerEinheit> einheiten;
            for (const auto &g : m_gewaehlt)
                einheiten.push_back(g.einheit(art == 2));
            m_modell = LebensmodellAnpassen(einheiten, opt);
            if (!m_modell.ok) {
                m_modellGrund = QStringLiteral("Lebensdauermodell: ") + QString::fromStdString(m_modell.fehler);
                meldungen << m_modellGrund;
            }
            meldungen << QStringLiteral("Weibull-Netz und Tabelle fassen alle gewählten Geräte zusammen; "
                                        "über die Temperaturhübe gilt das Lebensdauermodell.");
        }
    }
    m_meldung->setText(meldungen.join(QLatin1Char('\n')));
    // Tables, plots and exports are shown or enabled exactly when at least one device is ticked.
    const bool daten = !m_gewaehlt.isEmpty();
    // without a choice there is nothing to plot: the explanation stands alone
    m_plots->setVisible(daten);
    m_tabelle->setVisible(daten);
    m_modellTabelle->setVisible(daten);
    tabelleFuellen();
    weibullZeichnen(m_gewaehlt);
    modellZeichnen(m_gewaehlt);
    m_csv->setEnabled(daten);
    m_bild->setEnabled(daten);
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
    auto ib = [](const Intervall &i, Zahlart art) { return IntervallText(i.unten, i.oben, art); };
    // Ausgesetzt is n minus failures: 12 devices with 9 failures show 3.
    int ausfaelle = 0;
    for (const auto &g : m_gewaehlt)
        ausfaelle += g.entscheidung.ausfall ? 1 : 0;
    zeile(QStringLiteral("n"), QString::number(m_gewaehlt.size()));
    zeile(QStringLiteral("Ausfälle"), QString::number(ausfaelle));
    zeile(QStringLiteral("Ausgesetzt"), QString::number(m_gewaehlt.size() - ausfaelle));
    if (m_weibull.ok()) {
        zeile(QStringLiteral("Form β"), zahl(m_weibull.form.wert, Zahlart::Form), ib(m_weibull.form, Zahlart::Form),
            ib(m_weibull.formLR, Zahlart::Form));
        zeile(QStringLiteral("Skala η [Zyklen]"), zahl(m_weibull.skala.wert, Zahlart::Zyklen),
            ib(m_weibull.skala, Zahlart::Zyklen), ib(m_weibull.skalaLR, Zahlart::Zyklen));
        zeile(QStringLiteral("B10 [Zyklen]"), zahl(m_weibull.b10.wert, Zahlart::Zyklen),
            ib(m_weibull.b10, Zahlart::Zyklen), ib(m_weibull.b10LR, Zahlart::Zyklen));
        zeile(QStringLiteral("log-Likelihood"), zahl(m_weibull.fit.loglik, Zahlart::Likelihood));
    }
    // Spans are cleared first because an earlier reason row spans all four columns.
    m_modellTabelle->clearSpans();
    m_modellTabelle->setRowCount(0);
    if (m_modell.ok) {
        for (const auto &k : m_modell.koeffizienten) {
            const int r = m_modellTabelle->rowCount();
            m_modellTabelle->insertRow(r);
            // A held coefficient shows "fest" in place of the standard error and leaves its
            // interval empty.
            const QString texte[] = { QString::fromStdString(k.name), zahl(k.wert),
                k.fest ? QStringLiteral("fest") : zahl(k.se),
                k.fest ? QString() : IntervallText(k.unten, k.oben, Zahlart::Allgemein) };
            for (int c = 0; c < 4; ++c)
                m_modellTabelle->setItem(r, c, new QTableWidgetItem(texte[c]));
        }
        // Form and log-likelihood follow the coefficients in rows of their own, with only the
        // value column filled.
        const int r = m_modellTabelle->rowCount();
        m_modellTabelle->insertRow(r);
        m_modellTabelle->setItem(r, 0, new QTableWidgetItem(QStringLiteral("Form β")));
        m_modellTabelle->setItem(r, 1, new QTableWidgetItem(zahl(m_modell.form, Zahlart::Form)));
        m_modellTabelle->insertRow(r + 1);
        m_modellTabelle->setItem(r + 1, 0, new QTableWidgetItem(QStringLiteral("log-Likelihood")));
        m_modellTabelle->setItem(r + 1, 1, new QTableWidgetItem(zahl(m_modell.fit.loglik, Zahlart::Likelihood)));
    } else if (!m_modellGrund.isEmpty()) {
        // the empty model says why, in the table itself
        m_modellTabelle->insertRow(0);
        auto *item = new QTableWidgetItem(m_modellGrund);
        item->setToolTip(m_modellGrund);
        m_modellTabelle->setItem(0, 0, item);
        m_modellTabelle->setSpan(0, 0, 1, 4);
        m_modellTabelle->setWordWrap(true);
        m_modellTabelle->resizeRowToContents(0);
    }
    // Each cell's full text becomes its tooltip, for texts cut short by the stretched columns.
    for (QTableWidget *t : { m_tabelle, m_modellTabelle })
        for (int r = 0; r < t->rowCount(); ++r)
            for (int c = 0; c < t->columnCount(); ++c)
                if (QTableWidgetItem *i = t->item(r, c))
                    i->setToolTip(i->text());
}

void TLebensdauerStatistik::weibullZeichnen(const QVector<LebensdauerGeraet> &geraete)
{
    std::vector<double> zyklen;
    std::vector<bool> ausfall;
    for (const auto &g : geraete) {
        zyklen.push_back(g.entscheidung.zyklen);
        ausfall.push_back(g.entscheidung.ausfall);
    }
    // The net gets the same raw cycles and failure flags as the fit, together with m_weibull.
    WeibullNetzZeichnen(m_weibullPlot, zyklen, ausfall, m_weibull);
    m_weibullPlot->replot();
}

void TLebensdauerStatistik::modellZeichnen(const QVector<LebensdauerGeraet> &geraete)
{
    // The old curves are removed in every case, so a hidden plot keeps no stale model.
    plotLeeren(m_lebensPlot);
    m_lebensPlot->setVisible(m_modell.ok);
    if (!m_modell.ok)
        return;
    QVector<QPointF> fail, susp;
    double dmin = 0, dmax = 0, tj = 0, ton = 0;
    const bool tjMin = m_modellWahl->currentIndex() == 2;
    for (const auto &g : geraete) {
        (g.entscheidung.ausfall ? fail : susp) << QPointF(g.deltaTj, g.entscheidung.zyklen);
        // dmin starts at 0 and takes the first device's swing, then the minimum; Tj and t_on sum
        // each device's share 1/n, giving their means over all devices.
        dmin = dmin == 0 ? g.deltaTj : std::min(dmin, g.deltaTj);
        dmax = std::max(dmax, g.deltaTj);
        const auto e = g.einheit(tjMin);
        tj += e.tjKelvin / geraete.size();
        ton += e.ton / geraete.size();
    }
    // characteristic life and B10 along the swing, the other terms at the devices' mean values
    QVector<QPointF> eta, b10;
    // η is derived from B10 by dividing by exp(s·c), with s the fitted exp(logSigma) and c the
    // value of B10Quantil.
    const double c = B10Quantil(), s = std::exp(m_modell.fit.logSigma);
    for (int i = 0; i <= 40; ++i) {
        // 41 swings spaced evenly on a log scale from dmin/1.3 to dmax·1.3: for 60 and 100 K this
        // runs from about 46.2 to 130 K, and i = 20 gives about 77.5 K.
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
    // The x range matches the curve range so both lines reach the plot edges; y scales itself on
    // its log axis.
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
    // Fields are split by the separator ListSeparator returns, written as UTF-8.
    const QString s = QString(ListSeparator());
    QTextStream out(f.Geraet());
    out.setCodec("UTF-8");
    out << "Versuch" << s << "Bauteil" << s << "dTj [K]" << s << "Tj max [C]" << s << "t_on [s]" << s
        << "Zyklen" << s << "Status\n";
    for (const auto &g : m_gewaehlt)
        out << g.versuchsnr << s << QString::number(g.bauteilnr).rightJustified(2, QLatin1Char('0')) << s
            << datei(g.deltaTj, Zahlart::Temperatur) << s << datei(g.tjMax, Zahlart::Temperatur) << s
            << datei(g.ton, Zahlart::Zeit) << s << datei(g.entscheidung.zyklen, Zahlart::Zyklen) << s << AusfallquelleText(g.entscheidung.quelle) << '\n';
    // A blank line separates the blocks; the Weibull header is written even when the fit failed
    // and no rows follow.
    out << '\n'
        << "Groesse" << s << "Wert" << s << "u90 Fisher" << s << "o90 Fisher" << s << "u90 LR" << s
        << "o90 LR\n";
    if (m_weibull.ok()) {
        auto zeile = [&](const char *name, const Intervall &w, const Intervall &lr, Zahlart art) {
            out << name << s << datei(w.wert, art) << s << datei(w.unten, art) << s << datei(w.oben, art) << s
                << datei(lr.unten, art) << s << datei(lr.oben, art) << '\n';
        };
        zeile("Form", m_weibull.form, m_weibull.formLR, Zahlart::Form);
        zeile("Skala", m_weibull.skala, m_weibull.skalaLR, Zahlart::Zyklen);
        zeile("B10", m_weibull.b10, m_weibull.b10LR, Zahlart::Zyklen);
        out << "logLik" << s << datei(m_weibull.fit.loglik, Zahlart::Likelihood) << '\n';
    }
    if (m_modell.ok) {
        out << '\n' << "Koeffizient" << s << "Wert" << s << "Std.-Fehler" << s << "u90" << s << "o90\n";
        for (const auto &k : m_modell.koeffizienten)
            out << QString::fromStdString(k.name) << s << datei(k.wert) << s
                << (k.fest ? QStringLiteral("fest") : datei(k.se)) << s << datei(k.unten) << s << datei(k.oben)
                << '\n';
    }
    // Flushing and checking the stream first returns the device's error on a failed write, and the
    // target is then never completed.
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
    // The image format comes from the extension, so "bild.jpg" gives "JPG"; a name without one is
    // saved as PNG.
    const QString format = QFileInfo(pfad).suffix().isEmpty() ? QStringLiteral("PNG") : QFileInfo(pfad).suffix();
    // Grabs the plot panel as laid out now, so both plots appear side by side; any failure returns
    // false with no error text.
    return f.Oeffnen(nullptr) && m_plots->grab().save(f.Geraet(), format.toUpper().toLatin1().constData())
        && f.Abschliessen(nullptr);
}

void TLebensdauerStatistik::csvExportClicked()
{
    const QString datei = SpeicherdateiWaehlen(this, QStringLiteral("Lebensdauerstatistik exportieren"),
        QStringLiteral("LebensdauerCsvDialog"), QString(), QStringLiteral("CSV-Dateien (*.csv);;Alle Dateien (*)"),
        QStringLiteral("csv"));
    // An empty name means the dialog was cancelled, and nothing changes.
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
    // The outcome is reported in the message label, with the chosen path in both cases.
    m_meldung->setText(BildSchreiben(pfad) ? QStringLiteral("Bild gespeichert: ") + pfad
                                           : QStringLiteral("Bild konnte nicht gespeichert werden: ") + pfad);
}
