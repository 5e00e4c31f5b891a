#pragma once
// Settings keys that moved or were renamed. Every move happens here, once, in the library start-up
// (after the maintenance file UPDATE.INI, before any window, link or data module reads settings),
// so that every reader finds a key under its current name from the first session on.
#include <QString>
#include <QVector>

struct TSchluesselUmzug {
    QString abschnitt, alt; // where the key was
    QString neuAbschnitt, neu; // where it is now
};

// All moves, oldest first.
const QVector<TSchluesselUmzug> &SchluesselUmzuege();

// Moves every old key the settings file still holds: its value goes to the new key (replacing a
// value there, which can only be a default written by an earlier program), the old key is deleted.
// Section and key names match ignoring letter case. Each move is logged; returns how many were made.
int EinstellungenUmziehen();
