#pragma once
// An orderly end on SIGTERM/SIGINT/SIGHUP (session logout, service stop, Ctrl+C): the handler
// runs on the main thread through the event loop, so the program closes its window and runs
// its normal shutdown (log flushed, lock released) instead of dying mid-write.
#include <functional>

// Installs the handler once; a later call replaces the action.
void InstallTerminationHandler(std::function<void()> action);
