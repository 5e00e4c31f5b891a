/*
 * Shows errors, notices and a system notice in one reusable non-modal window: a gradient header, a
 * drawn sign and a plain-text message. Each show call positions the window, stops the hide timer
 * and fills the controls through present(). For timed messages it then restarts the single-shot
 * timer, and onHideTimer hides the window and brings back a pending system notice. Closing and
 * clicking only hide the window, and the show and hide calls do nothing once Terminating() reports
 * true.
 */
#include "tfomsg.h"

#include "korvlib_ini.h"
#include "korvlib_logging.h"
#include "processenv.h"
#include "tfoeingabe.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>

TGradientPanel::TGradientPanel(QWidget *parent)
    : QWidget(parent)
{ }

void TGradientPanel::setGradient(const QColor &from, const QColor &to)
{
    m_from = from;
    m_to = to;
    update();
}

void TGradientPanel::setText(const QString &text)
{
    m_text = text;
    update();
}

void TGradientPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The gradient runs left to right across the full width. The caption is inset 6 px on both
    // sides and centred vertically.
    QLinearGradient g(rect().topLeft(), rect().topRight());
    g.setColorAt(0, m_from);
    g.setColorAt(1, m_to);
    p.fillRect(rect(), g);
    p.setPen(Qt::black);
    p.setFont(font());
    p.drawText(rect().adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft, m_text);
}

TFoMsg::TFoMsg(const TFoMsgSettings &settings, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowTitleHint)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("FoMsg"));
    setWindowTitle(QStringLiteral("Meldung"));
    // Only the main window decides when the program ends.
    setAttribute(Qt::WA_QuitOnClose, false);
    // The size is fixed, so place() can centre the window from width() and height() before it has
    // ever been shown.
    setFixedSize(735, 167);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    m_header = new TGradientPanel(this);
    m_header->setObjectName(QStringLiteral("Cappanel"));
    m_header->setGeometry(0, 0, 735, 26);
    m_header->setFont(QFont(QStringLiteral("Arial"), 14));

    m_bild = new QLabel(this);
    m_bild->setObjectName(QStringLiteral("Bild"));
    m_bild->setGeometry(12, 40, 96, 96);
    m_bild->setAlignment(Qt::AlignCenter);

    m_msgLabel = new QLabel(this);
    m_msgLabel->setObjectName(QStringLiteral("MsgLabel"));
    m_msgLabel->setGeometry(120, 32, 603, 128);
    m_msgLabel->setFont(QFont(QStringLiteral("Arial"), 16));
    m_msgLabel->setWordWrap(true);
    m_msgLabel->setTextFormat(Qt::PlainText);
    m_msgLabel->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    // Clicks anywhere hide the window, the label included.
    m_msgLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_bild->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_header->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_hideTimer.setSingleShot(true);
    connect(&m_hideTimer, &QTimer::timeout, this, &TFoMsg::onHideTimer);
    place(0);
}

TFoMsgSettings TFoMsg::readSettings()
{
    const QString s = QStringLiteral("programm");
    TFoMsgSettings t;
    // Defaults are 2000 ms for the hide time and 0 for every position, which place() reads as not
    // fixed.
    t.fehlermeldezeit = ReadIniInteger(s, QStringLiteral("Fehlermeldezeit"), 2000);
    t.x = ReadIniInteger(s, QStringLiteral("FehlerAnzeige_X"), 0);
    t.y = ReadIniInteger(s, QStringLiteral("FehlerAnzeige_Y"), 0);
    t.x1 = ReadIniInteger(s, QStringLiteral("FehlerAnzeige_X1"), 0);
    t.x2 = ReadIniInteger(s, QStringLiteral("FehlerAnzeige_X2"), 0);
    return t;
}

void TFoMsg::place(int placement)
{
    QPoint pos = this->pos();
    switch (placement) {
    case 0:
        // Only a non-zero coordinate is used. With x = 100 and y = 0, the window moves to x 100
        // and keeps its current top.
        if (m_settings.x != 0 || m_settings.y != 0) {
            if (m_settings.x != 0)
                pos.setX(m_settings.x);
            if (m_settings.y != 0)
                pos.setY(m_settings.y);
        } else if (QScreen *screen = QGuiApplication::primaryScreen()) {
            const QRect g = screen->geometry();
            // Centred on the primary screen. On a 1920 x 1080 screen at the origin this gives 960
            // - 367 = 593 and 540 - 83 = 457.
            pos = QPoint(g.x() + g.width() / 2 - width() / 2, g.y() + g.height() / 2 - height() / 2);
        }
        break;
    case 1:
        // Types 1 and 2 set only the left edge; any other type leaves the position unchanged.
        pos.setX(m_settings.x1);
        break;
    case 2:
        pos.setX(m_settings.x2);
        break;
    default:
        break;
    }
    move(pos);
}

QPixmap TFoMsg::picture(int index)
{
    // Drawn signs: a red disc with a cross for errors, a blue disc with an "i" for notices.
    QPixmap pm(72, 72);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(index == 0 ? QColor(200, 0, 0) : QColor(0, 90, 200));
    p.drawEllipse(2, 2, 68, 68);
    p.setPen(QPen(Qt::white, 8, Qt::SolidLine, Qt::RoundCap));
    if (index == 0) {
        p.drawLine(22, 22, 50, 50);
        p.drawLine(50, 22, 22, 50);
    } else {
        p.drawPoint(36, 20);
        p.drawLine(36, 33, 36, 54);
    }
    return pm;
}

void TFoMsg::present(int image, const QString &header, const QColor &from, const QColor &to,
    const QString &text, const QColor &textColor)
{
    m_image = image;
    m_bild->setPixmap(picture(image));
    m_header->setText(header);
    m_header->setGradient(from, to);
    QString t = text;
    // The label shows plain text, so "<BR>" in any letter case becomes a real line break instead
    // of markup.
    t.replace(QRegularExpression(QStringLiteral("<BR>"), QRegularExpression::CaseInsensitiveOption),
        QStringLiteral("\n"));
    m_msgLabel->setText(t);
    QPalette pal = m_msgLabel->palette();
    pal.setColor(QPalette::WindowText, textColor);
    m_msgLabel->setPalette(pal);
    show();
    raise();
    // An open question stays in front of the message.
    if (TFoEingabe *dlg = TFoEingabe::current())
        dlg->raise();
}

void TFoMsg::showError(const QString &text, int placement, bool keep)
{
    if (Terminating())
        return;
    place(placement);
    // Stopping the timer first keeps a timer left over from an earlier message from hiding this
    // one early. With keep true, the error stays until it is clicked or closed.
    m_hideTimer.stop();
    present(0, QStringLiteral(" F e h l e r "), QColor(255, 128, 128), QColor(255, 0, 0), text,
        QColor(255, 0, 0));
    if (!keep)
        m_hideTimer.start(m_settings.fehlermeldezeit);
}

void TFoMsg::showInfo(const QString &text, bool stayOnTop, int placement)
{
    if (Terminating())
        return;
    place(placement);
    m_hideTimer.stop();
    // In Qt, changing window flags hides a visible window; present() shows it again right after.
    // The flag is never cleared in this class, so later notices also stay on top.
    if (stayOnTop && !(windowFlags() & Qt::WindowStaysOnTopHint))
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
    present(1, QStringLiteral(" H i n w e i s "), QColor(0, 255, 128), QColor(0, 255, 0), text, Qt::black);
    if (!stayOnTop)
        m_hideTimer.start(m_settings.fehlermeldezeit);
}

void TFoMsg::showSysInfo(const QString &text)
{
    if (Terminating())
        return;
    // The text is remembered and no timer is started, so the system notice stays until it is
    // hidden. Each later timed hide then shows it again.
    m_pendingSysInfo = text;
    present(1, QStringLiteral(" S Y S T E M - H i n w e i s "), QColor(255, 255, 255), QColor(0, 255, 255),
        text, Qt::black);
}

void TFoMsg::hideMsg()
{
    if (Terminating())
        return;
    m_hideTimer.stop();
    hide();
}

void TFoMsg::onHideTimer()
{
    m_hideTimer.stop();
    // During shutdown, close() only hides the window, because closeEvent ignores the close.
    if (Terminating()) {
        close();
        return;
    }
    hide();
    if (!m_pendingSysInfo.isEmpty()) {
        // The pending system text is logged and shown again each time a timed message ends;
        // nothing in this class clears it.
        LibLog(QStringLiteral("SysInfo"), m_pendingSysInfo);
        showSysInfo(m_pendingSysInfo);
    }
}

void TFoMsg::mousePressEvent(QMouseEvent *)
{
    // The child controls ignore the mouse, so a click anywhere in the window lands here. It hides
    // the window but keeps the pending system notice.
    m_hideTimer.stop();
    hide();
}

void TFoMsg::closeEvent(QCloseEvent *e)
{
    m_hideTimer.stop();
    hide();
    e->ignore(); // the window lives as long as the process; closing only hides it
}

QString TFoMsg::headerText() const
{
    return m_header->text();
}
QString TFoMsg::messageText() const
{
    return m_msgLabel->text();
}
QColor TFoMsg::messageColor() const
{
    return m_msgLabel->palette().color(QPalette::WindowText);
}
