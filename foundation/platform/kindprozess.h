#pragma once
// Every program this system starts goes through here. The programs keep SIGTERM, SIGINT and SIGHUP
// blocked in all their threads (one thread takes them); a started program must not inherit that
// mask, or it could never be ended by them. The child gets an empty signal mask and the default
// action for the three signals before it runs the program.
#include <QProcess>

class KindProzess : public QProcess
{
    Q_OBJECT
public:
    explicit KindProzess(QObject *parent = nullptr);

    // Starts a program detached from this process (it outlives it), in workingDirectory;
    // true when it started. pid receives its process id when given.
    static bool startDetached(const QString &program, const QStringList &arguments,
        const QString &workingDirectory = QString(), qint64 *pid = nullptr);

protected:
    void setupChildProcess() override;
};

// The signal mask and actions a started program begins with: called in the child between fork
// and exec (only async-signal-safe calls).
void KindSignaleZuruecksetzen();
