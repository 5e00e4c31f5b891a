/*
 * Fills the box with the standard colours, each item's data holding its QColor, followed by one
 * last "Andere..." entry, so andereIndex is always the last row. setFarbe selects the matching
 * entry, or keeps a single extra entry for a non-standard colour between the standard colours and
 * "Andere...". Only a user choice reaches gewaehlt, which emits farbeGewaehlt; m_setzen makes
 * gewaehlt ignore anything that arrives while setFarbe is running.
 */
#include "farbbox.h"

#include <QColorDialog>
#include <QPainter>
#include <QPixmap>
#include <iterator>

namespace {

struct StandardFarbe {
    const char *name;
    QRgb wert;
};
const StandardFarbe StandardFarben[] = {
    { "Schwarz", 0x000000 },
    { "Kastanienbraun", 0x800000 },
    { "Grün", 0x008000 },
    { "Olivgrün", 0x808000 },
    { "Marineblau", 0x000080 },
    { "Violett", 0x800080 },
    { "Blaugrün", 0x008080 },
    { "Grau", 0x808080 },
    { "Silber", 0xC0C0C0 },
    { "Rot", 0xFF0000 },
    { "Hellgrün", 0x00FF00 },
    { "Gelb", 0xFFFF00 },
    { "Blau", 0x0000FF },
    { "Fuchsia", 0xFF00FF },
    { "Aqua", 0x00FFFF },
    { "Weiß", 0xFFFFFF },
    { "Cremefarben", 0xF0FBFF },
    { "Hellgrau", 0xF0F0F0 },
};

QIcon muster(const QColor &c)
{
    QPixmap p(16, 12);
    p.fill(c);
    QPainter m(&p);
    m.setPen(Qt::darkGray);
    m.drawRect(0, 0, 15, 11);
    return QIcon(p);
}

} // namespace

TFarbBox::TFarbBox(QWidget *parent)
    : QComboBox(parent)
{
    for (const StandardFarbe &f : StandardFarben) {
        const QColor c = QColor::fromRgb(f.wert);
        addItem(muster(c), QString::fromUtf8(f.name), c);
    }
    addItem(QStringLiteral("Andere..."));
    setCurrentIndex(0);
    // The default opens QColorDialog; a replacement must return an invalid colour to mean cancel.
    andereFarbe = [this](const QColor &alt) { return QColorDialog::getColor(alt, this); };
    connect(this, QOverload<int>::of(&QComboBox::activated), this, &TFarbBox::gewaehlt);
}

void TFarbBox::setFarbe(const QColor &c)
{
    m_farbe = c;
    m_setzen = true;
    int i = -1;
    // Matching compares rgb() and ignores alpha. The search covers the extra entry but not
    // "Andere...", and the last match wins.
    for (int k = 0; k < andereIndex(); ++k)
        if (itemData(k).value<QColor>().rgb() == c.rgb())
            i = k;
    if (i < 0) {
        // One entry for the colour that is no standard colour, just above "Andere...".
        const int frei = int(std::size(StandardFarben));
        // More rows than the standard colours plus "Andere..." means an extra entry already sits
        // at frei; it is replaced, so there is never more than one.
        if (count() > frei + 1)
            removeItem(frei);
        // The extra entry is labelled with QColor::name(), the "#rrggbb" text.
        insertItem(frei, muster(c), c.name(), c);
        i = frei;
    }
    setCurrentIndex(i);
    m_setzen = false;
}

void TFarbBox::gewaehlt(int index)
{
    if (m_setzen)
        return;
    QColor c;
    if (index == andereIndex()) {
        // With no andereFarbe set the colour is invalid, and that is handled like a cancel.
        c = andereFarbe ? andereFarbe(m_farbe) : QColor();
        if (!c.isValid()) { // cancelled: the box shows the colour it had
            // The box already shows "Andere...", so the previous colour is selected again.
            setFarbe(m_farbe);
            return;
        }
    } else {
        c = itemData(index).value<QColor>();
    }
    setFarbe(c);
    emit farbeGewaehlt(c);
}
