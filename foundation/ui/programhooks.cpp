#include "programhooks.h"

#include "korvlib_logging.h"
#include "platform/showraiseserver.h"
#include "processenv.h"
#include "screencopy.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace {

// The window's contents under a strip with its caption, as a title bar would show it (a virtual
// display has no window manager to draw one).
QImage WindowPictureWithCaption(QWidget *w)
{
    const QPixmap body = CopyWindow(w);
    const int strip = 30;
    QImage img(body.width(), body.height() + strip, QImage::Format_RGB32);
    img.fill(QColor(40, 60, 90));
    QPainter p(&img);
    p.drawPixmap(0, strip, body);
    p.setPen(Qt::white);
    p.setFont(QFont(QStringLiteral("Arial"), 11, QFont::Bold));
    p.drawText(QRect(10, 0, img.width() - 20, strip), Qt::AlignVCenter | Qt::AlignLeft, w->windowTitle());
    return img;
}

} // namespace

ShowRaiseServer *AttachShowRaise(QWidget *mainWindow)
{
    auto *server = new ShowRaiseServer(mainWindow);
    QPointer<QWidget> w(mainWindow);
    server->setCaptionProvider([w]() { return w ? w->windowTitle() : QString(); });
    QObject::connect(server, &ShowRaiseServer::showRaiseRequested, mainWindow, [w]() {
        // A program that is closing stays closed.
        if (!w || Terminating() || QCoreApplication::closingDown())
            return;
        if (w->isMinimized())
            w->showNormal();
        else
            w->show();
        w->raise();
        w->activateWindow();
    });
    if (!server->listen(Env().programName))
        LibLog(QStringLiteral("APP"), QStringLiteral("Show-Socket nicht verfügbar: ") + server->socketPath());
    return server;
}

void InstallProgramHooks(QWidget *mainWindow)
{
    QPointer<QWidget> w(mainWindow);
    const QString shot = qEnvironmentVariable("VELKA_SCREENSHOT");
    if (!shot.isEmpty()) {
        // Give the window manager time to map and paint the window before it is copied
        // (VELKA_SCREENSHOT_DELAY_MS: longer, so that a connected bench has shown its values).
        bool delayOk = false;
        const int delayMs = qEnvironmentVariableIntValue("VELKA_SCREENSHOT_DELAY_MS", &delayOk);
        QTimer::singleShot(delayOk && delayMs > 0 ? delayMs : 1500, mainWindow, [w, shot]() {
            if (!w)
                return;
            const bool saved = WindowPictureWithCaption(w).save(shot, "PNG");
            std::fprintf(stderr, "screenshot %s: %s (window \"%s\")\n", saved ? "saved" : "FAILED",
                qPrintable(shot), w->windowTitle().toUtf8().constData());
            if (w->close())
                QCoreApplication::quit();
        });
    }
    bool ok = false;
    const int quitMs = qEnvironmentVariableIntValue("VELKA_AUTOQUIT_MS", &ok);
    if (ok && quitMs > 0)
        QTimer::singleShot(quitMs, mainWindow, [w]() {
            if (w && w->close())
                QCoreApplication::quit();
        });
}
