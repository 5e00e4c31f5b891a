#pragma once
// Wiring every main window gets: the "show and raise" socket and two switches of the environment
// for unattended runs (demo, tests):
//   VELKA_SCREENSHOT=<file.png>  saves a picture of the main window once it is shown, then ends
//   VELKA_SCREENSHOT_DELAY_MS=<ms>  how long after the start that picture is taken (default 1500)
//   VELKA_AUTOQUIT_MS=<ms>       closes the main window after that many milliseconds
class QWidget;
class ShowRaiseServer;

// Listens for "1026" under the program name and shows and raises the window when it arrives.
// The server belongs to the window.
ShowRaiseServer *AttachShowRaise(QWidget *mainWindow);
void InstallProgramHooks(QWidget *mainWindow);
