#include "termination.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <pthread.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

int g_pipe[2] = { -1, -1 };
std::function<void()> g_action;
bool g_waiter = false; // a thread takes the signals with sigwait

sigset_t terminationSet()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

bool openPipe()
{
    return g_pipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) == 0;
}

void wake()
{
    const char b = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &b, 1);
}

extern "C" void onSignal(int)
{
    // Only async-signal-safe work here: wake the event loop.
    wake();
}

extern "C" void unblockInChild()
{
    // Programs we start get the default signal handling back.
    const sigset_t set = terminationSet();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

} // namespace

void PrepareTerminationSignals()
{
    if (g_waiter || !openPipe())
        return;
    const sigset_t set = terminationSet();
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0)
        return;
    // A disposition of "ignore" (inherited from a shell's background job) would discard the
    // signals before the waiting thread sees them: the handler stands in, though it never runs
    // while the signals stay blocked.
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : { SIGTERM, SIGINT, SIGHUP })
        ::sigaction(sig, &sa, nullptr);
    pthread_atfork(nullptr, nullptr, &unblockInChild);
    std::thread([set]() {
        for (;;) {
            int sig = 0;
            if (sigwait(&set, &sig) == 0)
                wake();
        }
    }).detach();
    g_waiter = true;
}

void InstallTerminationHandler(std::function<void()> action)
{
    g_action = std::move(action);
    static bool notifierInstalled = false;
    if (notifierInstalled || !openPipe())
        return;
    notifierInstalled = true;
    auto *notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, []() {
        char b;
        [[maybe_unused]] const ssize_t n = ::read(g_pipe[0], &b, 1);
        if (g_action)
            g_action();
    });
    if (g_waiter)
        return;
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGHUP, &sa, nullptr);
}
