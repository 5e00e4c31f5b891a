#pragma once
// Copies of the screen or of a window, for hardcopies and screenshots.
#include <QPixmap>
#include <QRect>

class QWidget;

// The given area of the primary screen as it is shown (global coordinates).
QPixmap CopyScreenArea(const QRect &area);
// The window as it is drawn; works on every platform, also without a visible screen.
QPixmap CopyWindow(QWidget *window);
