/*
 * Starts child programs with a clean signal state. The QProcess subclass runs
 * KindSignaleZuruecksetzen in the child before exec. startDetached forks an intermediate child,
 * which starts a new session and uses posix_spawnp with an empty mask and default actions. It
 * writes the new pid and the spawn result into a close-on-exec pipe and exits; the parent reads
 * that report and reaps it.
 */
#include "kindprozess.h"

#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

void KindSignaleZuruecksetzen()
{
    sigset_t leer;
    sigemptyset(&leer);
    // SIG_SETMASK replaces the whole mask, so every blocked signal is unblocked, not only the four
    // reset below.
    pthread_sigmask(SIG_SETMASK, &leer, nullptr);
    struct sigaction sa = {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    // SIGPIPE is reset to its default action along with the three signals the programs block.
    for (int sig : { SIGTERM, SIGINT, SIGHUP, SIGPIPE })
        ::sigaction(sig, &sa, nullptr);
}

KindProzess::KindProzess(QObject *parent)
    : QProcess(parent)
{ }

void KindProzess::setupChildProcess()
{
    KindSignaleZuruecksetzen();
}

bool KindProzess::startDetached(
    const QString &program, const QStringList &arguments, const QString &workingDirectory, qint64 *pid)
{
    // posix_spawn sets the mask and the actions itself, whatever way the C library creates the
    // child. The intermediate child ends at once, so the program is handed to the system's reaper
    // and never stays a zombie of ours; it runs in a session of its own.
    if (program.isEmpty())
        return false;
    const QByteArray prog = QFile::encodeName(program);
    QList<QByteArray> args { prog };
    for (const QString &a : arguments)
        args << a.toLocal8Bit();
    // argv points into the buffers of args, so args must stay alive until posix_spawnp has used
    // them.
    std::vector<char *> argv;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const QByteArray dir = QFile::encodeName(workingDirectory);

    int meldung[2];
    // With close-on-exec the spawned program never holds the write end. The parent's read
    // therefore ends as soon as the intermediate child has written or exited.
    if (::pipe2(meldung, O_CLOEXEC) != 0)
        return false;
    const pid_t zwischen = ::fork();
    if (zwischen < 0) {
        ::close(meldung[0]);
        ::close(meldung[1]);
        return false;
    }
    if (zwischen == 0) {
        // Intermediate child: only async-signal-safe calls and posix_spawn.
        ::close(meldung[0]);
        ::setsid();
        posix_spawnattr_t attr;
        posix_spawn_file_actions_t aktionen;
        posix_spawnattr_init(&attr);
        posix_spawn_file_actions_init(&aktionen);
        sigset_t leer, standard;
        sigemptyset(&leer);
        sigemptyset(&standard);
        for (int sig : { SIGTERM, SIGINT, SIGHUP, SIGPIPE })
            sigaddset(&standard, sig);
        posix_spawnattr_setsigmask(&attr, &leer);
        posix_spawnattr_setsigdefault(&attr, &standard);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        if (!dir.isEmpty())
            posix_spawn_file_actions_addchdir_np(&aktionen, dir.constData());
        pid_t kind = 0;
        const int rc = ::posix_spawnp(&kind, prog.constData(), &aktionen, &attr, argv.data(), environ);
        // The report holds the pid, or -1 when posix_spawnp failed, and the posix_spawn error
        // code.
        const qint64 antwort[2] = { rc == 0 ? qint64(kind) : -1, rc };
        [[maybe_unused]] const ssize_t n = ::write(meldung[1], antwort, sizeof(antwort));
        ::_exit(0);
    }
    ::close(meldung[1]);
    qint64 antwort[2] = { -1, 0 };
    ssize_t gelesen;
    do
        gelesen = ::read(meldung[0], antwort, sizeof(antwort));
    while (gelesen < 0 && errno == EINTR);
    ::close(meldung[0]);
    int status = 0;
    // Reaping the intermediate child keeps it from remaining a zombie of this process.
    while (::waitpid(zwischen, &status, 0) < 0 && errno == EINTR) { }
    // A short read (the intermediate child died before writing) or a pid of -1 counts as not
    // started.
    if (gelesen != ssize_t(sizeof(antwort)) || antwort[0] <= 0)
        return false;
    if (pid)
        *pid = antwort[0];
    return true;
}
