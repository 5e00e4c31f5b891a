#pragma once
// The single-instance lock of a program: a lock file named after the program name in the
// runtime directory. A lock left behind by a crashed process (its PID no longer runs) is taken
// over; a lock of a running process is never broken, however old it is.
#include <QString>
#include <memory>

class QLockFile;

class SingleInstanceLock
{
public:
    enum class State { Acquired, HeldByOther, Error };

    SingleInstanceLock();
    ~SingleInstanceLock(); // releases the lock

    // Tries to take "<directory>/<programName>.lock" without waiting.
    State acquire(const QString &directory, const QString &programName);
    void release();
    bool held() const;
    QString path() const { return m_path; }

private:
    std::unique_ptr<QLockFile> m_lock;
    QString m_path;
};
