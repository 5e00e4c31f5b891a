#pragma once
// Colour box: the standard colours with a swatch each and "Andere..." for any other colour
// (colour dialog). A colour not in the list is shown as an extra entry above "Andere...".
#include <QColor>
#include <QComboBox>
#include <functional>

class TFarbBox : public QComboBox
{
    Q_OBJECT
public:
    explicit TFarbBox(QWidget *parent = nullptr);
    void setFarbe(const QColor &c); // no signal
    QColor farbe() const { return m_farbe; }
    // The colour dialog behind "Andere..."; the default is QColorDialog (tests answer it).
    std::function<QColor(const QColor &alt)> andereFarbe;

signals:
    void farbeGewaehlt(const QColor &c);

private:
    void gewaehlt(int index);
    int andereIndex() const { return count() - 1; }
    QColor m_farbe = Qt::black;
    bool m_setzen = false;
};
