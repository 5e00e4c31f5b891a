/*
 * TCaptionPanel stacks a 20-pixel caption label in white bold on a blue bar above a content widget
 * that takes all the remaining space, within 1-pixel margins; callers fill inhalt(). TLed paints a
 * circle in a steady colour, or while blinking switches between two colours on a 500 ms timer.
 */
#include "captionpanel.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariant>

TCaptionPanel::TCaptionPanel(const QString &caption, QWidget *parent)
    : QFrame(parent)
{
    setFrameShape(QFrame::StyledPanel);
    // A dynamic property that style sheets can select on.
    setProperty("titled", true);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(1, 1, 1, 1);
    lay->setSpacing(0);
    m_caption = new QLabel(caption, this);
    m_caption->setAutoFillBackground(true);
    QPalette p = m_caption->palette();
    p.setColor(QPalette::Window, QColor(0x3a, 0x5f, 0x8f));
    p.setColor(QPalette::WindowText, Qt::white);
    m_caption->setPalette(p);
    QFont f = m_caption->font();
    f.setBold(true);
    m_caption->setFont(f);
    m_caption->setFixedHeight(20);
    m_caption->setContentsMargins(6, 0, 0, 0);
    lay->addWidget(m_caption);
    m_inhalt = new QWidget(this);
    lay->addWidget(m_inhalt, 1);
}

QString TCaptionPanel::caption() const
{
    return m_caption->text();
}
void TCaptionPanel::setCaption(const QString &c)
{
    m_caption->setText(c);
}
int TCaptionPanel::captionHeight() const
{
    // Before the label has any height it reports 20; after that it reports the maximum height,
    // which setFixedHeight also sets.
    return m_caption->height() > 0 ? m_caption->maximumHeight() : 20;
}
void TCaptionPanel::setCaptionHeight(int h)
{
    m_caption->setFixedHeight(qMax(0, h));
}

TLed::TLed(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(16, 16);
}

void TLed::setFarbe(const QColor &c)
{
    // A steady colour ends any blinking first.
    setBlinken(false);
    m_farbe = c;
    update();
}

void TLed::setBlinken(bool on, const QColor &a, const QColor &b)
{
    // The colours are stored even when the blink state does not change; they show at the next
    // paint.
    m_a = a;
    m_b = b;
    // Calling again with the same state starts no second timer.
    if (on == m_blinkt)
        return;
    m_blinkt = on;
    if (on)
        m_timer = startTimer(500);
    else if (m_timer) {
        killTimer(m_timer);
        m_timer = 0;
    }
    update();
}

void TLed::setCaption(const QString &c)
{
    m_caption = c;
    setToolTip(c);
}

void TLed::timerEvent(QTimerEvent *)
{
    m_phase = !m_phase;
    update();
}

void TLed::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = m_blinkt ? (m_phase ? m_b : m_a) : m_farbe;
    p.setBrush(c);
    p.setPen(QPen(Qt::darkGray, 1));
    // The diameter is the smaller side minus 2, drawn at offset 1 so the 1-pixel pen stays inside
    // the widget.
    const int d = qMin(width(), height()) - 2;
    p.drawEllipse(1, 1, d, d);
}
