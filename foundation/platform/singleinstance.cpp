/*
 * Wraps a QLockFile that exists only while the lock is held. acquire drops any earlier lock first,
 * and a failed attempt discards the QLockFile, so held() is false afterwards.
 */
#include "singleinstance.h"

#include <QDir>
#include <QLockFile>

SingleInstanceLock::SingleInstanceLock() = default;

SingleInstanceLock::~SingleInstanceLock()
{
    release();
}

SingleInstanceLock::State SingleInstanceLock::acquire(const QString &directory, const QString &programName)
{
    release();
    if (programName.isEmpty() || !QDir().mkpath(directory))
        return State::Error;
    m_path = directory + QLatin1Char('/') + programName + QStringLiteral(".lock");
    m_lock = std::make_unique<QLockFile>(m_path);
    // Age alone never makes a lock stale: a bench program runs for weeks.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0))
        return State::Acquired;
    const QLockFile::LockError err = m_lock->error();
    m_lock.reset();
    // Only LockFailedError means another process holds the lock; every other error is reported as
    // Error.
    return err == QLockFile::LockFailedError ? State::HeldByOther : State::Error;
}

void SingleInstanceLock::release()
{
    if (m_lock && m_lock->isLocked())
        m_lock->unlock();
    m_lock.reset();
}

bool SingleInstanceLock::held() const
{
    return m_lock && m_lock->isLocked();
}
