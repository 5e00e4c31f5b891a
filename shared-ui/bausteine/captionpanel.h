#pragma once
// A panel with a caption bar on top ("titled panel") and a content area below it. The caption
// bar height can be changed by the screen layout ("_CaptionHeight").
#include <QFrame>

class QLabel;

class TCaptionPanel : public QFrame
{
    Q_OBJECT
public:
    explicit TCaptionPanel(const QString &caption, QWidget *parent = nullptr);
    QString caption() const;
    void setCaption(const QString &c);
    int captionHeight() const;
    void setCaptionHeight(int h);
    QWidget *inhalt() const { return m_inhalt; }
    QLabel *captionLabel() const { return m_caption; }

private:
    QLabel *m_caption;
    QWidget *m_inhalt;
};

// Round status lamp: steady colour or blinking between two colours.
class TLed : public QWidget
{
    Q_OBJECT
public:
    explicit TLed(QWidget *parent = nullptr);
    void setFarbe(const QColor &c);
    QColor farbe() const { return m_farbe; }
    void setBlinken(bool on, const QColor &a = Qt::black, const QColor &b = Qt::yellow);
    bool blinkt() const { return m_blinkt; }
    QString caption() const { return m_caption; }
    void setCaption(const QString &c);
    QSize sizeHint() const override { return { 16, 16 }; }

protected:
    void paintEvent(QPaintEvent *) override;
    void timerEvent(QTimerEvent *) override;

private:
    QColor m_farbe = Qt::gray, m_a, m_b;
    bool m_blinkt = false, m_phase = false;
    int m_timer = 0;
    QString m_caption;
};
