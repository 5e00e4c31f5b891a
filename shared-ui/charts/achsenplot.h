#pragma once
// A chart whose axes may occupy only part of the plot area: a vertical axis from its start to its
// end position in % of the height (from the top), the bottom axis in % of the width (from the
// left). The curves of an axis are drawn into the same part, so the axis scale and its curves agree.
#include <array>
#include <qwt_plot.h>

class TAchsenPlot : public QwtPlot
{
    Q_OBJECT
public:
    explicit TAchsenPlot(QWidget *parent = nullptr);
    // start, ende in % (0 … 100); 0 and 100 is the whole plot area.
    void setAchsenPosition(int achse, double start, double ende);
    double achsenStart(int achse) const { return m_pos[size_t(achse)].start; }
    double achsenEnde(int achse) const { return m_pos[size_t(achse)].ende; }

    QwtScaleMap canvasMap(int achse) const override;
    void updateLayout() override;
    void replot() override;

private:
    struct Position {
        double start = 0, ende = 100;
        // The scale draw's place as the axis widget laid it out, and as we then set it.
        QPointF posBreit, posGesetzt;
        double laengeBreit = -1, laengeGesetzt = -1;
    };
    bool ganz(int achse) const;
    void skalenAnpassen();
    std::array<Position, QwtPlot::axisCnt> m_pos;
};
