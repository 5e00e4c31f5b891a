#include "termination.h"

#include "korvlib_logging.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

int g_pipe[2] = { -1, -1 };
std::function<void()> g_action;
bool g_waiter = false; // a thread takes the signals with sigwait
std::atomic<int> g_boundMs { 10000 };
constexpr int kLogWaitMs = 1000; // longest wait for the log when the main thread holds it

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

// The last resort: the log queue goes to disk (as far as the hung thread lets it), then the
// process ends without running anything else of the program.
[[noreturn]] void endNow(int sig, const QString &why)
{
    const QByteArray text = why.toLocal8Bit() + '\n';
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, text.constData(), size_t(text.size()));
    LogAtForcedEnd(QStringLiteral("S"), why, kLogWaitMs);
    ::_exit(128 + sig);
}

// The waiting thread: hands the first signal to the main thread, then watches the close.
void waitForSignals(sigset_t set)
{
    int first = 0;
    auto since = std::chrono::steady_clock::now();
    for (;;) {
        if (first == 0) {
            int sig = 0;
            if (sigwait(&set, &sig) != 0)
                continue;
            first = sig;
            since = std::chrono::steady_clock::now();
            wake();
            continue;
        }
        const auto elapsed
            = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since)
                  .count();
        const long long rest = g_boundMs.load() - elapsed;
        if (rest <= 0)
            endNow(first,
                QStringLiteral("Kein geordnetes Ende %1 ms nach Signal %2: Programm wird sofort beendet")
                    .arg(g_boundMs.load())
                    .arg(first));
        timespec ts;
        ts.tv_sec = time_t(rest / 1000);
        ts.tv_nsec = long(rest % 1000) * 1000000L;
        siginfo_t info;
        const int sig = sigtimedwait(&set, &info, &ts);
        if (sig > 0)
            endNow(
                sig, QStringLiteral("Signal %1 während des Beendens: Programm wird sofort beendet").arg(sig));
    }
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
    std::thread(waitForSignals, set).detach();
    g_waiter = true;
}

void SetTerminationBound(int ms)
{
    g_boundMs = qMax(1, ms);
}

int TerminationBound()
{
    return g_boundMs.load();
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
