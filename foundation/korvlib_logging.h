#pragma once
// Daily log file "<CommonAppPath>/<base>_<yymmdd>.Log": every entry is appended to the open file
// in the log call itself (written through: a killed program loses at most the line being
// written; lines that tell of a failure, and the end, are made durable with fdatasync). Entries
// that cannot go through at once (file not open yet, a day change, a busy file) are queued and
// written by the next call or by the flush timer (once a minute); the day's first opening stores a
// snapshot of the settings file beside it. The clock is injectable so day changes can be tested.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>

using LogClock = std::function<QDateTime()>;

// Library log call: queue (category, text) with the current time. Nothing when "COM_Logging" is off.
void LibLog(const QString &category, const QString &text);

// Program log with the category codes 1 S, 2 I, 3 O, 4 DB, 5 WD, 6 EX, 7 APP.
void WriteProgramLog(int code, const QString &text);
QString ProgramLogCategory(int code);

// Hooks of the program log: the letter the bench link currently awaits (0 = none), and the
// on-screen list of the client (receives the bare text). Log calls come from any thread; once a
// setter has returned, no call of the hook it replaced is running or will start, so the owner of
// the old hook may go. A hook must not set hooks itself.
void SetAwaitedLetterHook(std::function<QChar()> hook);
void SetLogListHook(std::function<void(const QString &)> hook);
// The settings file's bytes for the day's snapshot beside the log (empty: no snapshot). The
// settings module registers itself here when it is given its file.
void SetLogSettingsSnapshot(std::function<QByteArray()> source);
void SetLogListShown(bool shown);
bool LogListShown();

// Control of the log object (the start-up and the tests use these).
void SetLogClock(LogClock clock);            // default: QDateTime::currentDateTime
void SetLogDirectory(const QString &dir);    // default: Env().commonAppDir
void SetLogBaseName(const QString &base);    // default: program name [+ "_" + first argument]
void SetLogEnabled(bool on);                 // "COM_Logging"
void SetLogQueueLimit(int maxEntries);       // bound of the queue; beyond it entries are dropped
void SetLogWriteThrough(bool on);            // default on; off: queued, written by the flush only
void FlushLog();                             // the timer tick, callable directly
void ShutdownLog();                          // final flush, Closed Logfile line, close
// The process ends at once from another thread than the main one (the main thread hangs): the
// line is queued, the queue written and the file closed, each step waiting at most waitMs for a
// lock the hung thread may hold. false when the log could not be reached.
bool LogAtForcedEnd(const QString &category, const QString &text, int waitMs);
QString CurrentLogFilePath();
int PendingLogEntries();
