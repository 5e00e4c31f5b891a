#pragma once
// Waits until `done` holds or `ms` milliseconds have passed, letting the event loop run.
#include <QCoreApplication>
#include <QElapsedTimer>

template <typename F> bool waitFor(F done, int ms, int stepMs = 5)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, stepMs);
    return done();
}
