#pragma once
// Qt's own texts in German: the standard buttons, the file and overwrite dialogs, the context
// menus of text fields ("Abbrechen", "Speichern", "existiert bereits"). Loaded once at the start,
// before the first window, from Qt's translations (qtbase_de).
#include <QString>

// Installs the German translation of Qt's texts on the application; false (with *fehler) when it
// is not found: the program goes on with Qt's English texts.
bool QtTexteDeutschLaden(QString *fehler = nullptr);
// Removes it again (Qt's English texts from then on).
void QtTexteDeutschEntfernen();
