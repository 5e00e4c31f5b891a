#pragma once
// The warning dialog of both windows: caption "Achtung", a warning sign, the text; either with OK
// alone (a hint that stops an action) or with OK and "Abbrechen" (a question before something
// that cannot be taken back, "Abbrechen" the default). Question and answer go to the program log.
#include <QString>

class QWidget;

void WarnungZeigen(QWidget *parent, const QString &text);
// true: OK.
bool WarnungOkAbbrechen(QWidget *parent, const QString &text);
