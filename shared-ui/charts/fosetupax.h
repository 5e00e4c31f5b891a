#pragma once
// The axis dialog: title, value format, colour, automatic scaling, value range and position of one
// axis, applied 500 ms after the last change (the first expiry after opening is ignored) and once
// more by "   zurück". It edits the axis settings of the window; the callback applies them to
// the charts.
#include "charteinstellungen.h"

#include <QDialog>
#include <functional>
#include <qwt_interval.h>

class QCheckBox;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;
class QTimer;
class TBereichsRegler;

class TFoSetupAx : public QDialog
{
    Q_OBJECT
public:
    explicit TFoSetupAx(QWidget *parent = nullptr);
    // Fills the controls from the axis, places the dialog at (left, top) and shows it modally. An
    // automatic axis opens with the range it is drawn with (gezeichnet), so that the first move of
    // the value slider starts from what the operator sees.
    void zeigen(TAchsenEinstellung *achse, std::function<void()> rueckruf, const QPoint &linksOben,
        const QwtInterval &gezeichnet = QwtInterval());
    // Applies the controls to the axis (only while visible) and runs the callback.
    void anwenden();

private:
    void geaendert();
    void werteReglerSetzen(double low, double high);
    TAchsenEinstellung *m_achse = nullptr;
    std::function<void()> m_rueckruf;
    QLineEdit *m_titel, *m_form;
    QPushButton *m_farbe;
    QColor m_farbwert;
    QCheckBox *m_auto;
    QDoubleSpinBox *m_high, *m_null, *m_posO, *m_posU;
    TBereichsRegler *m_werteRegler, *m_posRegler; // EDSkalenwerte, EDSkalenPos
    QTimer *m_timer;
    bool m_fuellen = false;
    bool m_ersterAblauf = true;
};

// Position of the axis dialog beside a click: for an axis on the left 20 pixels right of the click,
// for one on the right with its right edge 10 pixels left of it; moved up until its bottom is at
// least 20 pixels above the bottom of the work area.
QPoint AchsenDialogPosition(
    const QPoint &klick, bool rechts, const QSize &dialog, const QRect &arbeitsbereich);

// Chart property: true when the chart's bottom axis counts days (bench times), so that its range is
// edited as dates and times.
constexpr const char *ZeitachsenEigenschaft = "velkaZeitachse";

// A small editor of one chart: per series visibility, colour, line width and style, the range of
// each axis (minimum, maximum or automatic), and the title. An axis that has settings
// (einstellung returns them) is edited there and shown by anwenden; any other axis is set on
// the chart itself.
class TChartEditor : public QDialog
{
    Q_OBJECT
public:
    TChartEditor(class QwtPlot *chart, QWidget *parent = nullptr,
        std::function<TAchsenEinstellung *(int achse)> einstellung = {}, std::function<void()> anwenden = {});
};
