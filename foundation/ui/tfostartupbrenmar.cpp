/*
 * Builds the borderless start-up window and drives it through StartupScreen. StartupScreen creates
 * the window lazily, shows the program name and build, updates the step text and tears the window
 * down. The screen stays off unless the setting enables it or show(true) forces it. The busy
 * cursor is still set by show and activity when the screen is off, and close() restores it. Each
 * update processes events at once, so the change is drawn before the call returns.
 */
#include "tfostartupbrenmar.h"

#include "korvlib_ini.h"
#include "processenv.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScreen>
#include <QUrl>
#include <cmath>

namespace {
// Web site of the maker, opened by a click on the start-up screen.
const char *const kFirmUrl = "https://www.brenmar-elektronik.example/";
} // namespace

TLinkLabel::TLinkLabel(const QColor &normal, QWidget *parent)
    : QLabel(parent)
    , m_normal(normal)
{
    // The given colour is kept so that leaveEvent can restore it after the hover highlight.
    setTextColor(normal);
    setCursor(Qt::PointingHandCursor);
}

void TLinkLabel::setTextColor(const QColor &c)
{
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, c);
    setPalette(pal);
}

void TLinkLabel::enterEvent(QEvent *)
{
    setTextColor(palette().color(QPalette::Highlight));
}
void TLinkLabel::leaveEvent(QEvent *)
{
    setTextColor(m_normal);
}
void TLinkLabel::mouseReleaseEvent(QMouseEvent *)
{
    // Opens the fixed web address with the desktop's default handler when a mouse button is
    // released over the label.
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(kFirmUrl)));
}

TFoStartupBrenmar::TFoStartupBrenmar(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FoStartupBrenmar"));
    // Only the main window decides when the program ends.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(334, 206);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192)); // silver
    setPalette(pal);

    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("Image1"));
    m_picture->setGeometry(10, 10, 312, 69);
    m_picture->setPixmap(logo(QSize(312, 69)));

    QFont big(QStringLiteral("Arial Rounded MT Bold"), 16);
    big.setBold(true);
    m_program = new TLinkLabel(Qt::black, this);
    m_program->setObjectName(QStringLiteral("Programmlabel"));
    m_program->setGeometry(10, 85, 312, 51);
    m_program->setFont(big);
    m_program->setAlignment(Qt::AlignCenter);
    m_program->setWordWrap(true);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    m_progress->setGeometry(10, 140, 312, 16);
    m_progress->setRange(0, 100);
    m_progress->setTextVisible(false);
    m_progress->hide();

    QFont small(QStringLiteral("Arial Rounded MT Bold"), 14);
    m_activity = new TLinkLabel(Qt::gray, this);
    m_activity->setObjectName(QStringLiteral("ActivityLabel"));
    m_activity->setGeometry(10, 165, 312, 30);
    m_activity->setFont(small);
    m_activity->setAlignment(Qt::AlignCenter);
}

QPixmap TFoStartupBrenmar::logo(const QSize &size)
{
    // Drawn, not loaded: a dark band with the name and a load-cycle trace.
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, size.width(), 0);
    g.setColorAt(0, QColor(20, 40, 90));
    g.setColorAt(1, QColor(40, 110, 170));
    p.setBrush(g);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(0, 0, size.width(), size.height()), 8, 8);
    // Rectangular current pulses with exponential cooling in between.
    QPainterPath trace;
    // For a 312 x 69 logo: base 53.8, top 15.2, start x 162.2 and period 34.3. The four pulses
    // therefore end at about 299.5, inside the width.
    const double base = size.height() * 0.78, top = size.height() * 0.22;
    double x = size.width() * 0.52;
    trace.moveTo(x, base);
    const double period = (size.width() * 0.44) / 4;
    for (int i = 0; i < 4; ++i) {
        trace.lineTo(x, top);
        trace.lineTo(x + period * 0.35, top);
        // Each pulse rises straight to the top and stays flat for 35% of the period. It then falls
        // along 13 points of 1 - e^(-4t) and gets about 98% of the way back to the base.
        for (int k = 0; k <= 12; ++k) {
            const double t = k / 12.0;
            trace.lineTo(x + period * (0.35 + 0.65 * t), top + (base - top) * (1 - std::exp(-4 * t)));
        }
        x += period;
    }
    p.setPen(QPen(QColor(255, 200, 60), 2.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(trace);
    QFont f(QStringLiteral("Arial"), 26, QFont::Bold);
    p.setFont(f);
    p.setPen(Qt::white);
    // The name is kept to the left half, clear of the trace, which starts at 52% of the width.
    p.drawText(QRect(12, 0, int(size.width() * 0.5), size.height()), Qt::AlignVCenter | Qt::AlignLeft,
        QStringLiteral("VELKA"));
    return pm;
}

void StartupScreen::readSettings()
{
    // The screen is off unless the key reads true; a missing key keeps it off.
    m_disabled = !ReadIniBool(QStringLiteral("Programm"), QStringLiteral("Showbootlogo"), false);
}

void StartupScreen::setBusyCursor()
{
    // The cursor is set only once and only with a widget application; m_cursorSet pairs it with
    // the single restore in close().
    if (!m_cursorSet && qobject_cast<QApplication *>(QCoreApplication::instance())) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_cursorSet = true;
    }
}

void StartupScreen::show(bool force)
{
    // Forcing clears the disabled flag for good, so later activity() calls also show the window.
    if (force)
        m_disabled = false;
    setBusyCursor();
    if (m_disabled)
        return;
    if (!m_form)
        m_form = new TFoStartupBrenmar();
    m_activity.clear();
    m_form->activityLabel()->clear();
    const ProcessEnv &env = Env();
    // The project name takes precedence over the product name, and the build info goes on the
    // second line.
    const QString head = env.project.isEmpty() ? env.productName : env.project;
    m_form->programLabel()->setText(head + QStringLiteral("\r\n") + env.buildInfo);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        m_form->move(screen->geometry().center() - m_form->rect().center());
    m_form->show();
    // The window is painted immediately and events are processed, so it is visible before the
    // caller's next start-up step.
    m_form->repaint();
    m_form->raise();
    QCoreApplication::processEvents();
}

void StartupScreen::activity(const QString &text)
{
    if (m_disabled)
        return;
    setBusyCursor();
    if (!m_form) {
        // With no form yet, show(false) creates one; the disabled check above means show does not
        // return early.
        show(false);
    } else if (m_form->progressBar()->isVisible()) {
        m_form->progressBar()->setRange(0, 100);
        m_form->progressBar()->setValue(0);
        m_form->raise();
    }
    m_activity = text;
    if (m_form)
        m_form->activityLabel()->setText(text);
    QCoreApplication::processEvents();
}

void StartupScreen::close()
{
    if (m_cursorSet) {
        QApplication::restoreOverrideCursor();
        m_cursorSet = false;
    }
    if (!m_disabled && m_form) {
        m_form->close();
        // Deleting the form sets the QPointer to null, so a later show() builds a fresh window.
        delete m_form;
    }
}
