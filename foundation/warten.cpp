/*
 * Waits for a given time while pumping the Qt event loop whenever an application object exists, so
 * the interface keeps responding. WaitMs converts to microseconds and hands over to WaitMicro.
 */
#include "warten.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

void WaitMicro(long long micros)
{
    if (micros <= 0)
        return;
    QElapsedTimer t;
    t.start();
    const long long ns = micros * 1000;
    while (t.nsecsElapsed() < ns) {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        // With more than 2 ms left it sleeps 1 ms, and with more than 0.2 ms left it sleeps 0.1
        // ms.
        const long long left = ns - t.nsecsElapsed();
        // Short naps keep the processor free; the last stretch is spun for accuracy.
        if (left > 2000000)
            QThread::usleep(1000);
        else if (left > 200000)
            QThread::usleep(100);
    }
}

void WaitMs(long long ms)
{
    if (ms <= 0)
        return;
    WaitMicro(ms * 1000);
}
