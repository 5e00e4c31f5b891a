#pragma once
// A vertical slider with two handles that bound a range (smallest value at the bottom). The mouse
// drags the nearer handle; the keyboard moves the active handle (Up/Down one step, Page Up/Page
// Down ten steps) and Left/Right choose the lower or the upper handle.
#include <QWidget>

class TBereichsRegler : public QWidget
{
    Q_OBJECT
public:
    explicit TBereichsRegler(QWidget *parent = nullptr);

    void setBereich(double min, double max);
    double minimum() const { return m_min; }
    double maximum() const { return m_max; }
    // Places both handles (no signal); values outside the range are clamped.
    void setWerte(double unten, double oben);
    double unten() const { return m_unten; }
    double oben() const { return m_oben; }
    void setSchritt(double s) { m_schritt = s; }
    // The handle the keyboard moves: 0 the lower, 1 the upper one.
    int aktiverGriff() const { return m_aktiv; }

    QSize sizeHint() const override { return QSize(28, 160); }
    QSize minimumSizeHint() const override { return QSize(24, 60); }

signals:
    // A handle was moved by the user.
    void bewegt(double unten, double oben);

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    int pixel(double wert) const;
    double wert(int y) const;
    void griffSetzen(int griff, double wert);

    double m_min = 0, m_max = 100, m_unten = 0, m_oben = 100, m_schritt = 1;
    int m_aktiv = 1;
    bool m_ziehen = false;
};
