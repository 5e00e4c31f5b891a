/*
 * Both functions give a null pixmap instead of failing: when there is no primary screen, or when
 * no window is passed.
 */
#include "screencopy.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

QPixmap CopyScreenArea(const QRect &area)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QPixmap();
    return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
}

QPixmap CopyWindow(QWidget *window)
{
    return window ? window->grab() : QPixmap();
}
