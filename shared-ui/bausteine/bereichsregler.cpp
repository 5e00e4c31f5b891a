/*
 * Maps values to vertical pixel positions and back, keeping Rand pixels free above and below the
 * groove for half a handle, with m_min at the bottom. setBereich and setWerte clamp quietly and
 * emit nothing. griffSetzen, reached only from mouse and key events, clamps the moved handle
 * against the other one and emits bewegt. m_aktiv names the handle that drags and keys move;
 * m_ziehen holds from press to release.
 */
#include "bereichsregler.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <cmath>

namespace {
constexpr int Rand = 8; // room for half a handle above and below the groove
constexpr int GriffHoehe = 10;
} // namespace

TBereichsRegler::TBereichsRegler(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

void TBereichsRegler::setBereich(double min, double max)
{
    if (max < min)
        std::swap(min, max);
    m_min = min;
    m_max = max;
    // The current handles are clamped again into the new range.
    setWerte(m_unten, m_oben);
}

void TBereichsRegler::setWerte(double unten, double oben)
{
    if (oben < unten)
        std::swap(unten, oben);
    // The values were put in order first and clamping keeps that order, so m_unten never exceeds
    // m_oben.
    m_unten = qBound(m_min, unten, m_max);
    m_oben = qBound(m_min, oben, m_max);
    update();
}

int TBereichsRegler::pixel(double w) const
{
    const int h = height() - 2 * Rand;
    // For an empty range or a widget too short for a groove, every value sits on the bottom line.
    if (m_max <= m_min || h <= 0)
        return height() - Rand;
    // Example: with height 116 the groove is 100 pixels high; in range 0..100 the value 25 lands
    // at 116-8-25 = 83.
    return height() - Rand - int(std::lround((w - m_min) / (m_max - m_min) * h));
}

double TBereichsRegler::wert(int y) const
{
    const int h = height() - 2 * Rand;
    if (h <= 0)
        return m_min;
    // The inverse of pixel(): y 83 at height 116 gives (116-8-83)/100·100 = 25. A click in the
    // margins is clamped to the range ends.
    return qBound(m_min, m_min + double(height() - Rand - y) / h * (m_max - m_min), m_max);
}

void TBereichsRegler::griffSetzen(int griff, double w)
{
    // A handle stops at the other one.
    if (griff == 0)
        m_unten = qBound(m_min, w, m_oben);
    else
        m_oben = qBound(m_unten, w, m_max);
    update();
    emit bewegt(m_unten, m_oben);
}

void TBereichsRegler::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const int mitte = width() / 2;
    const QPalette &pal = palette();
    p.setPen(QPen(pal.color(QPalette::Mid), 1));
    p.setBrush(pal.color(QPalette::Base));
    p.drawRect(QRect(mitte - 2, Rand, 4, height() - 2 * Rand));
    const int yo = pixel(m_oben), yu = pixel(m_unten);
    p.fillRect(QRect(mitte - 2, yo, 5, yu - yo), pal.color(QPalette::Highlight));
    for (int g = 0; g < 2; ++g) {
        const int y = g == 0 ? yu : yo;
        QRect r(2, y - GriffHoehe / 2, width() - 4, GriffHoehe);
        // The active handle is marked only while the widget has the focus.
        const bool aktiv = hasFocus() && g == m_aktiv;
        p.setPen(QPen(aktiv ? pal.color(QPalette::Highlight) : pal.color(QPalette::Dark), aktiv ? 2 : 1));
        p.setBrush(pal.color(QPalette::Button));
        p.drawRect(r);
    }
}

void TBereichsRegler::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(e);
    const int y = e->pos().y();
    // The nearer handle; between equal distances the one on the side of the click.
    const int du = std::abs(y - pixel(m_unten)), dov = std::abs(y - pixel(m_oben));
    // When both handles sit at the same spot, a click below it (greater y) takes the lower handle
    // and any other click takes the upper one.
    m_aktiv = du < dov ? 0 : du > dov ? 1 : (y > pixel(m_unten) ? 0 : 1);
    m_ziehen = true;
    // The press itself already moves the chosen handle to the clicked value.
    griffSetzen(m_aktiv, wert(y));
}

void TBereichsRegler::mouseMoveEvent(QMouseEvent *e)
{
    if (m_ziehen)
        griffSetzen(m_aktiv, wert(e->pos().y()));
}

void TBereichsRegler::mouseReleaseEvent(QMouseEvent *e)
{
    m_ziehen = false;
    QWidget::mouseReleaseEvent(e);
}

void TBereichsRegler::keyPressEvent(QKeyEvent *e)
{
    // Steps start from the active handle's value; griffSetzen stops a step at the range end or at
    // the other handle.
    const double alt = m_aktiv == 0 ? m_unten : m_oben;
    switch (e->key()) {
    case Qt::Key_Up:
        griffSetzen(m_aktiv, alt + m_schritt);
        break;
    case Qt::Key_Down:
        griffSetzen(m_aktiv, alt - m_schritt);
        break;
    case Qt::Key_PageUp:
        griffSetzen(m_aktiv, alt + 10 * m_schritt);
        break;
    case Qt::Key_PageDown:
        griffSetzen(m_aktiv, alt - 10 * m_schritt);
        break;
    // Left and Right only switch the active handle and repaint; they emit nothing.
    case Qt::Key_Left:
        m_aktiv = 0;
        update();
        break;
    case Qt::Key_Right:
        m_aktiv = 1;
        update();
        break;
    default:
        QWidget::keyPressEvent(e);
    }
}
