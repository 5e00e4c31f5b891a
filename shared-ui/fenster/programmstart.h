#pragma once
// The start sequence and the orderly end that both programs share: library start-up, start-up
// screen, main window, data module, further forms, show-and-raise socket, activation, event loop,
// and the reverse on the way out. Each program adds its own steps through the hooks.
#include <QString>
#include <functional>

class TVelkaHauptfenster;
class TDMVelka;

struct ProgrammAblauf {
    QString produktname; // "Velka CLIENT" / "Velka ADMIN"
    std::function<TVelkaHauptfenster *()>
        fensterErzeugen; // creates the main window (owned by the caller afterwards)
    std::function<void(TVelkaHauptfenster *)> fensterGesetzt; // global reference set (nullptr at the end)
    // After the data module opened the database: a non-empty text ends the program with that
    // message (as a failed database start does).
    std::function<QString(TDMVelka &)> nachDatenmodul;
    std::function<void(TVelkaHauptfenster &)> nachFormen; // after the forms, before showing
    std::function<void(TVelkaHauptfenster &)> nachAktivierung; // after the first activation
    std::function<void(TVelkaHauptfenster &)> vorAbbau; // after the event loop, before the data module goes
};

// Runs the whole program; returns the process exit code. A QApplication must exist.
int VelkaProgrammAusfuehren(const ProgrammAblauf &ablauf);
