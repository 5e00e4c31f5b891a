/*
 * Two dialogs for chart axes and a placement helper. TFoSetupAx edits one TAchsenEinstellung.
 * zeigen loads the controls under the m_fuellen guard and runs the dialog modally. Each user
 * change goes through geaendert, which restarts a 500 ms single-shot timer; the timer or the back
 * button then calls anwenden, which writes the controls into the axis and runs the caller's
 * callback. Value and position each have a range slider kept in step with two number fields, and
 * m_fuellen stops either side from echoing the other. TChartEditor edits a QwtPlot: curve
 * visibility and pen, axis ranges (through supplied settings or on the plot itself) and, on
 * closing, the title.
 */
#include "fosetupax.h"

#include "bereichsregler.h"
#include "chartdaten.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_scale_div.h>
#include <qwt_scale_engine.h>

namespace {
void farbknopf(QPushButton *b, const QColor &c)
{
    // Shows the chosen colour on the button as a style-sheet background, using the colour's
    // #rrggbb name.
    b->setStyleSheet(QStringLiteral("background-color: %1").arg(c.name()));
}
} // namespace

QPoint AchsenDialogPosition(
    const QPoint &klick, bool rechts, const QSize &dialog, const QRect &arbeitsbereich)
{
    // Example: a click at (500,300) on a right axis with a 200×400 dialog gives x = 500 − 10 − 200
    // = 290. On a left axis x would be 520.
    QPoint p
        = rechts ? QPoint(klick.x() - 10 - dialog.width(), klick.y()) : QPoint(klick.x() + 20, klick.y());
    const int unten = arbeitsbereich.bottom() - 20;
    // Continuing the example: with a work-area bottom of 699, unten is 679. Since 300 + 400 > 679,
    // y becomes 279. A dialog taller than the work area is pinned to the area's top instead.
    if (p.y() + dialog.height() > unten)
        p.setY(qMax(arbeitsbereich.top(), unten - dialog.height()));
    return p;
}

TFoSetupAx::TFoSetupAx(QWidget *parent)
    : QDialog(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("FoSetupAx"));
    auto *v = new QVBoxLayout(this);
    auto *f = new QFormLayout;
    v->addLayout(f);
    m_titel = new QLineEdit(this);
    m_titel->setObjectName(QStringLiteral("EdTitle"));
    f->addRow(QStringLiteral("Titel"), m_titel);
    m_form = new QLineEdit(this);
    m_form->setObjectName(QStringLiteral("EdForm"));
    f->addRow(QStringLiteral("Format"), m_form);
    m_farbe = new QPushButton(this);
    m_farbe->setObjectName(QStringLiteral("EDColor"));
    f->addRow(QStringLiteral("Farbe"), m_farbe);
    m_auto = new QCheckBox(QStringLiteral("automatisch"), this);
    m_auto->setObjectName(QStringLiteral("Checkauto"));
    f->addRow(m_auto);
    auto zahl = [this](const char *name, double min, double max) {
        auto *s = new QDoubleSpinBox(this);
        s->setObjectName(QString::fromLatin1(name));
        s->setRange(min, max);
        s->setDecimals(2);
        // Keyboard tracking is on, so each keystroke emits valueChanged. Typing therefore keeps
        // restarting the apply timer instead of waiting for Enter.
        s->setKeyboardTracking(true);
        return s;
    };
    // Two range sliders, each with its two number fields: the upper field beside the top of the
    // slider, the lower one beside its bottom.
    auto regler = [&](const char *name, const QString &titel, QDoubleSpinBox *oben, QDoubleSpinBox *unten) {
        auto *r = new TBereichsRegler(this);
        r->setObjectName(QString::fromLatin1(name));
        auto *spalte = new QVBoxLayout;
        auto *l = new QLabel(titel, this);
        l->setBuddy(r);
        spalte->addWidget(l);
        auto *h = new QHBoxLayout;
        h->addWidget(r);
        auto *felder = new QVBoxLayout;
        felder->addWidget(oben);
        felder->addStretch(1);
        felder->addWidget(unten);
        h->addLayout(felder);
        spalte->addLayout(h, 1);
        // The caller keeps the slider pointer and places the column of label, slider and fields.
        return std::make_pair(r, spalte);
    };
    // The value fields accept ±1e9. The start-position field is limited to 0–10 and the end field
    // to 90–100, and these bounds are what hold the position handles in place.
    m_high = zahl("EdHigh", -1e9, 1e9);
    m_null = zahl("EdNull", -1e9, 1e9);
    m_posO = zahl("EDPosO", 0, 10);
    m_posU = zahl("EDPosU", 90, 100);
    auto *regelzeile = new QHBoxLayout;
    auto werte = regler("EDSkalenwerte", QStringLiteral("Skalenwert"), m_high, m_null);
    m_werteRegler = werte.first;
    regelzeile->addLayout(werte.second);
    auto pos = regler("EDSkalenPos", QStringLiteral("Skalenposition"), m_posO, m_posU);
    m_posRegler = pos.first;
    // The position slider works in percent of the chart height. The value slider's range is set
    // per axis in zeigen.
    m_posRegler->setBereich(0, 100);
    regelzeile->addLayout(pos.second);
    v->addLayout(regelzeile, 1);
    auto *zurueck = new QPushButton(QStringLiteral("   zurück"), this);
    zurueck->setObjectName(QStringLiteral("CloseBtn"));
    v->addWidget(zurueck);
    // Tab order follows the visual order: check box, value slider and its fields, position slider
    // and its fields, then the back button.
    setTabOrder(m_auto, m_werteRegler);
    setTabOrder(m_werteRegler, m_high);
    setTabOrder(m_high, m_null);
    setTabOrder(m_null, m_posRegler);
    setTabOrder(m_posRegler, m_posO);
    setTabOrder(m_posO, m_posU);
    setTabOrder(m_posU, zurueck);
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("changeTimer"));
    // Single-shot: each geaendert restarts the timer, so a burst of edits is applied once, 500 ms
    // after input pauses.
    m_timer->setSingleShot(true);
    m_timer->setInterval(500);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // An expiry while m_ersterAblauf is still set is swallowed and clears the flag. geaendert
        // clears the flag itself before starting the timer.
        if (m_ersterAblauf) {
            m_ersterAblauf = false;
            return;
        }
        anwenden();
    });
    // textEdited, not textChanged, so the setText calls in zeigen do not count as changes.
    connect(m_titel, &QLineEdit::textEdited, this, &TFoSetupAx::geaendert);
    connect(m_form, &QLineEdit::textEdited, this, &TFoSetupAx::geaendert);
    connect(m_auto, &QCheckBox::toggled, this, &TFoSetupAx::geaendert);
    // Value range: the slider and the two fields follow each other; either makes the range fixed.
    connect(m_werteRegler, &TBereichsRegler::bewegt, this, [this](double unten, double oben) {
        // Ignores slider moves made while code fills the controls. While set, the flag also keeps
        // the fields' own handlers and geaendert from reacting to the values written here.
        if (m_fuellen)
            return;
        m_fuellen = true;
        // Dragging the range fixes it. The check box's toggled→geaendert is swallowed by
        // m_fuellen, and geaendert runs once below.
        m_auto->setChecked(false);
        m_null->setValue(unten);
        m_high->setValue(oben);
        m_fuellen = false;
        geaendert();
    });
    for (QDoubleSpinBox *s : { m_high, m_null })
        connect(s, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, [this] {
            if (m_fuellen)
                return;
            m_fuellen = true;
            m_auto->setChecked(false); // a typed range is a fixed range
            // werteReglerSetzen widens the slider when needed, so a typed value outside its range
            // still shows.
            werteReglerSetzen(m_null->value(), m_high->value());
            m_fuellen = false;
            geaendert();
        });
    // Position: the slider shows the axis as it stands in the chart (start at the top).
    connect(m_posRegler, &TBereichsRegler::bewegt, this, [this](double unten, double oben) {
        if (m_fuellen)
            return;
        m_fuellen = true;
        // The slider counts up from the bottom, while positions count down from the top of the
        // chart, hence 100 minus. Example: handles at 10 and 98 give an end of 90 and a start of
        // 2.
        m_posU->setValue(100 - unten);
        m_posO->setValue(100 - oben);
        // The fields keep start and end within their bounds; the handles follow them.
        m_posRegler->setWerte(100 - m_posU->value(), 100 - m_posO->value());
        m_fuellen = false;
        geaendert();
    });
    for (QDoubleSpinBox *s : { m_posO, m_posU })
        connect(s, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, [this] {
            if (m_fuellen)
                return;
            // Mirrors typed positions onto the handles with the same 100-minus mapping.
            m_posRegler->setWerte(100 - m_posU->value(), 100 - m_posO->value());
            geaendert();
        });
    connect(m_farbe, &QPushButton::clicked, this, [this] {
        // Cancelling the colour dialog yields an invalid colour, which leaves the stored colour
        // and the button unchanged.
        const QColor c = QColorDialog::getColor(m_farbwert, this, QStringLiteral("Farbe"));
        if (c.isValid()) {
            m_farbwert = c;
            farbknopf(m_farbe, c);
            geaendert();
        }
    });
    // Applies at once instead of waiting for the timer, then accept ends exec() in zeigen.
    connect(zurueck, &QPushButton::clicked, this, [this] {
        anwenden();
        accept();
    });
}

// The slider range only ever grows, and the step is a hundredth of the range, at least 0.01.
// Example: range 0–100 with low −10 and high 150 becomes −10–150 with a step of 1.6.
void TFoSetupAx::werteReglerSetzen(double low, double high)
{
    // A value outside the slider widens it.
    const double min = qMin(m_werteRegler->minimum(), qMin(low, high));
    const double max = qMax(m_werteRegler->maximum(), qMax(low, high));
    m_werteRegler->setBereich(min, max);
    m_werteRegler->setSchritt(qMax(0.01, (max - min) / 100.0));
    m_werteRegler->setWerte(low, high);
}

void TFoSetupAx::geaendert()
{
    // Changes made by code while filling are ignored. Otherwise the timer restarts, so only the
    // last of several quick changes leads to an apply.
    if (m_fuellen)
        return;
    m_ersterAblauf = false;
    m_timer->start();
}

void TFoSetupAx::zeigen(TAchsenEinstellung *achse, std::function<void()> rueckruf, const QPoint &linksOben,
    const QwtInterval &gezeichnet)
{
    m_achse = achse;
    m_rueckruf = std::move(rueckruf);
    m_fuellen = true;
    double low = achse->low, high = achse->high;
    // An automatic axis opens with its drawn range when that interval is valid and not empty.
    // Otherwise the stored low and high are used.
    if (achse->autom && gezeichnet.isValid() && gezeichnet.width() > 0) {
        low = gezeichnet.minValue();
        high = gezeichnet.maxValue();
    }
    m_null->setValue(low);
    m_high->setValue(high);
    m_form->setText(achse->form);
    m_titel->setText(achse->titel);
    m_farbwert = achse->farbe;
    farbknopf(m_farbe, m_farbwert);
    m_posO->setValue(achse->iStart);
    m_posU->setValue(achse->iEnde);
    // Handles use the bottom-up slider scale: a stored start of 2 and end of 90 give handles at 10
    // and 98.
    m_posRegler->setWerte(100 - achse->iEnde, 100 - achse->iStart);
    // Resets the value slider to 0 … twice the upper value before widening, so each opening starts
    // from a range scaled to this axis. Example: low 10 and high 50 give 0–100 with a step of 1.
    m_werteRegler->setBereich(0, 2 * high);
    werteReglerSetzen(low, high);
    // Set inside the guard, so its toggled signal does not count as a change.
    m_auto->setChecked(achse->autom);
    m_fuellen = false;
    m_ersterAblauf = true;
    setWindowTitle(achse->titel);
    move(linksOben);
    // Blocks until the back button accepts or the dialog is closed. Timer expiries may apply
    // changes during this time.
    exec();
    // Drops a pending expiry after the dialog has closed.
    m_timer->stop();
}

void TFoSetupAx::anwenden()
{
    // Does nothing unless the dialog is shown and an axis is set, so a late timer expiry after
    // closing has no effect.
    if (!isVisible() || !m_achse)
        return;
    TAchsenEinstellung &a = *m_achse;
    a.autom = m_auto->isChecked();
    // An automatic axis keeps its stored low and high untouched.
    if (!a.autom) {
        a.low = m_null->value();
        a.high = m_high->value();
    }
    a.form = m_form->text();
    a.titel = m_titel->text();
    a.iStart = m_posO->value();
    a.iEnde = m_posU->value();
    a.farbe = m_farbwert;
    if (m_rueckruf)
        m_rueckruf();
}

// ---------------------------------------------------------------------------------------------

TChartEditor::TChartEditor(QwtPlot *chart, QWidget *parent,
    std::function<TAchsenEinstellung *(int achse)> einstellung, std::function<void()> anwenden)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ChartEditor"));
    // The window title names the plot by its object name.
    setWindowTitle(QStringLiteral("Chart bearbeiten: ") + chart->objectName());
    auto *v = new QVBoxLayout(this);
    auto *titel = new QLineEdit(chart->title().text(), this);
    titel->setObjectName(QStringLiteral("Ed_Titel"));
    auto *f = new QFormLayout;
    f->addRow(QStringLiteral("Titel"), titel);
    v->addLayout(f);
    auto *liste = new QListWidget(this);
    liste->setObjectName(QStringLiteral("Serien"));
    QVector<QwtPlotCurve *> kurven;
    // Only curves with data are listed. kurven keeps the same order as the list rows, so a row
    // number indexes the curve.
    for (QwtPlotItem *it : chart->itemList(QwtPlotItem::Rtti_PlotCurve)) {
        auto *c = static_cast<QwtPlotCurve *>(it);
        if (c->dataSize() == 0)
            continue;
        auto *e = new QListWidgetItem(c->title().text(), liste);
        e->setFlags(e->flags() | Qt::ItemIsUserCheckable);
        e->setCheckState(c->isVisible() ? Qt::Checked : Qt::Unchecked);
        kurven.append(c);
    }
    v->addWidget(liste, 1);
    auto *h = new QHBoxLayout;
    auto *farbe = new QPushButton(QStringLiteral("Farbe"), this);
    auto *breite = new QSpinBox(this);
    breite->setRange(0, 10);
    auto *stil = new QComboBox(this);
    stil->addItems(
        { QStringLiteral("durchgezogen"), QStringLiteral("gestrichelt"), QStringLiteral("gepunktet") });
    h->addWidget(farbe);
    h->addWidget(new QLabel(QStringLiteral("Breite"), this));
    h->addWidget(breite);
    h->addWidget(stil);
    v->addLayout(h);
    // Returns the curve of the current row, or null when no row is selected.
    auto aktuell = [liste, kurven]() -> QwtPlotCurve * {
        const int r = liste->currentRow();
        return r >= 0 && r < kurven.size() ? kurven.at(r) : nullptr;
    };
    connect(liste, &QListWidget::currentRowChanged, this, [=] {
        if (QwtPlotCurve *c = aktuell()) {
            breite->setValue(c->pen().width());
            // Combo index i stands for Qt::PenStyle i + 1 (solid, dash, dot). Other styles are
            // clamped into range: NoPen shows as solid and DashDotLine as dotted.
            stil->setCurrentIndex(qBound(0, int(c->pen().style()) - 1, 2));
        }
    });
    // Fires for check-state changes too. Ticking or unticking a row shows or hides its curve and
    // replots.
    connect(liste, &QListWidget::itemChanged, this, [=](QListWidgetItem *e) {
        const int r = liste->row(e);
        if (r >= 0 && r < kurven.size()) {
            kurven.at(r)->setVisible(e->checkState() == Qt::Checked);
            chart->replot();
        }
    });
    // Applies one pen change to the current curve, writes the pen back and replots. Without a
    // selection it does nothing.
    auto stift = [=](std::function<void(QPen &)> f) {
        if (QwtPlotCurve *c = aktuell()) {
            QPen p = c->pen();
            f(p);
            c->setPen(p);
            chart->replot();
        }
    };
    connect(farbe, &QPushButton::clicked, this, [=] {
        if (QwtPlotCurve *c = aktuell()) {
            const QColor neu = QColorDialog::getColor(c->pen().color(), this);
            if (neu.isValid())
                stift([neu](QPen &p) { p.setColor(neu); });
        }
    });
    connect(breite, QOverload<int>::of(&QSpinBox::valueChanged), this,
        [=](int b) { stift([b](QPen &p) { p.setWidth(b); }); });
    // activated fires only for a user choice, so setting the index when the row changes does not
    // restyle the curve.
    connect(stil, QOverload<int>::of(&QComboBox::activated), this,
        [=](int s) { stift([s](QPen &p) { p.setStyle(Qt::PenStyle(s + 1)); }); });
    // Axis ranges: one row per shown axis.
    auto *achsen = new QGroupBox(QStringLiteral("Achsen"), this);
    achsen->setObjectName(QStringLiteral("Achsen"));
    auto *g = new QGridLayout(achsen);
    g->addWidget(new QLabel(QStringLiteral("Minimum"), achsen), 0, 2);
    g->addWidget(new QLabel(QStringLiteral("Maximum"), achsen), 0, 3);
    int zeile = 1;
    const char *const namen[] = { "Links", "Rechts", "Unten", "Oben" };
    // Only the left, right and bottom axes are offered, and only those enabled on the plot. nr
    // picks the matching entry of namen.
    for (int a : { int(QwtPlot::yLeft), int(QwtPlot::yRight), int(QwtPlot::xBottom) }) {
        if (!chart->axisEnabled(a))
            continue;
        const int nr = a == QwtPlot::yLeft ? 0 : a == QwtPlot::yRight ? 1 : 2;
        // With settings, the row edits the axis's TAchsenEinstellung. A null pointer means the row
        // sets the plot's scale directly.
        TAchsenEinstellung *x = einstellung ? einstellung(a) : nullptr;
        const QString titel = chart->axisTitle(a).text();
        auto *name = new QLabel(
            QString::fromLatin1(namen[nr]) + (titel.isEmpty() ? QString() : QStringLiteral(" ") + titel),
            achsen);
        auto *autom = new QCheckBox(QStringLiteral("automatisch"), achsen);
        autom->setObjectName(QStringLiteral("Auto_") + QString::fromLatin1(namen[nr]));
        // A range field: a number, or date and time on an axis of day counts.
        struct Feld {
            QWidget *w = nullptr;
            std::function<double()> wert;
            std::function<void(double)> setzen;
            std::function<void(std::function<void()>)> geaendert;
        };
        // Only the bottom axis can be a time axis, and only when the plot's ZeitachsenEigenschaft
        // property is true.
        const bool zeit = a == QwtPlot::xBottom && chart->property(ZeitachsenEigenschaft).toBool();
        auto feld = [&](const QString &n) {
            Feld fe;
            if (zeit) {
                auto *d = new QDateTimeEdit(achsen);
                d->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
                // Keyboard tracking is off, so a typed value takes effect on Enter or focus loss.
                // Half-typed values never rescale the axis.
                d->setKeyboardTracking(false);
                fe.w = d;
                fe.wert = [d] { return DatumZahl(d->dateTime()); };
                fe.setzen = [d](double v) { d->setDateTime(DatumAusZahl(v)); };
                fe.geaendert = [this, d](std::function<void()> f) {
                    connect(d, &QDateTimeEdit::dateTimeChanged, this, f);
                };
            } else {
                auto *s = new QDoubleSpinBox(achsen);
                s->setRange(-1e12, 1e12);
                // Enough decimals for a thousandth of the shown range.
                const QwtScaleDiv &d = chart->axisScaleDiv(a);
                const double breite = std::abs(d.upperBound() - d.lowerBound());
                // Example: a range of 0.5 gives 0.0005, and −log10 of that is about 3.3, so 4
                // decimals. A range of 1000 or more gives 2 decimals, and the count never exceeds
                // 8.
                s->setDecimals(breite > 0 ? qBound(2, int(std::ceil(-std::log10(breite / 1000.0))), 8) : 2);
                s->setKeyboardTracking(false);
                fe.w = s;
                fe.wert = [s] { return s->value(); };
                fe.setzen = [s](double v) { s->setValue(v); };
                fe.geaendert = [this, s](std::function<void()> f) {
                    connect(s, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, f);
                };
            }
            // Gives names such as Min_Links or Max_Unten.
            fe.w->setObjectName(n + QString::fromLatin1(namen[nr]));
            return fe;
        };
        const Feld min = feld(QStringLiteral("Min_")), max = feld(QStringLiteral("Max_"));
        const QwtScaleDiv &div = chart->axisScaleDiv(a);
        // A fixed range in the settings wins over the scale currently drawn. Without settings, the
        // plot's own auto-scale flag and scale are shown.
        autom->setChecked(x ? x->autom : chart->axisAutoScale(a));
        // The fields are filled before their change handlers are connected, so filling triggers
        // nothing.
        min.setzen(x && !x->autom ? x->low : div.lowerBound());
        max.setzen(x && !x->autom ? x->high : div.upperBound());
        g->addWidget(name, zeile, 0);
        g->addWidget(autom, zeile, 1);
        g->addWidget(min.w, zeile, 2);
        g->addWidget(max.w, zeile, 3);
        ++zeile;
        // With settings, stores the auto flag and, if fixed, the range, then calls anwenden to
        // redraw. Without settings, sets auto-scale or the fixed scale on the plot itself. Replots
        // either way.
        auto setzen = [=] {
            if (x) {
                x->autom = autom->isChecked();
                if (!x->autom) {
                    x->low = min.wert();
                    x->high = max.wert();
                }
                if (anwenden)
                    anwenden();
            } else {
                if (autom->isChecked())
                    chart->setAxisAutoScale(a, true);
                else
                    chart->setAxisScale(a, min.wert(), max.wert());
            }
            chart->replot();
        };
        connect(autom, &QCheckBox::toggled, this, setzen);
        // A typed range is a fixed range.
        for (const Feld *fe : { &min, &max })
            fe->geaendert([=] {
                if (max.wert() <= min.wert())
                    return; // not a range (yet)
                // Blocking the check box stops its toggled signal from running setzen a second
                // time; setzen runs once below.
                const QSignalBlocker b(autom);
                autom->setChecked(false);
                setzen();
            });
    }
    v->addWidget(achsen);
    auto *knoepfe = new QDialogButtonBox(QDialogButtonBox::Close, this);
    knoepfe->button(QDialogButtonBox::Close)->setText(QStringLiteral("Schließen"));
    v->addWidget(knoepfe);
    // Only the Schließen button writes the title field to the plot before rejecting, so closing
    // the dialog any other way leaves the title unchanged.
    connect(knoepfe, &QDialogButtonBox::rejected, this, [=] {
        chart->setTitle(titel->text());
        chart->replot();
        reject();
    });
    resize(420, 480);
}
