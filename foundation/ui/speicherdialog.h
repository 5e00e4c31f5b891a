#pragma once
// The program's own save dialog (not the desktop's: it looks the same on every installation and
// can be typed into on any platform): the file chosen, or an empty text when cancelled.
#include <QString>

class QWidget;

// titel: the window title; objektName: the dialog's object name; filter: name filters, several
// separated by ";;"; endung: appended to a name typed without one; vorschlag: the file name offered.
QString SpeicherdateiWaehlen(QWidget *eltern, const QString &titel, const QString &objektName,
    const QString &verzeichnis, const QString &filter, const QString &endung, const QString &vorschlag = QString());
