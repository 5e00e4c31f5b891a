#pragma once
// An orderly end on SIGTERM/SIGINT/SIGHUP (session logout, service stop, Ctrl+C): the handler
// runs on the main thread through the event loop, so the program closes its window and runs
// its normal shutdown (log flushed, lock released) instead of dying mid-write.
#include <functional>

// Called first in main, before any thread exists: the three signals are blocked in every thread
// of the process and taken by one waiting thread, so no library thread (the database engine's
// among them) is ever interrupted by them, and no library's own handler ever runs. Programs
// started later get the default handling back (see kindprozess.h).
//
// The orderly end has a bound: when the process still runs `bound` ms after the first signal
// (the main thread hangs in its close), or when a second signal comes while it closes, the waiting
// thread writes the log queue out and ends the process at once with exit code 128 + signal.
// Rows acknowledged to the bench are in the fsync'ed journal by then, so ending loses none.
void PrepareTerminationSignals();

// Default 10 000 ms.
void SetTerminationBound(int ms);
int TerminationBound();

// Installs the handler once; a later call replaces the action.
void InstallTerminationHandler(std::function<void()> action);
