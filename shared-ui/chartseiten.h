#pragma once
// Places a page's content into a page of the main window's page control (by the page's object
// name), replacing what the frame put there.
#include <QString>

class QTabWidget;
class QWidget;

bool SeiteFuellen(QTabWidget *seiten, const QString &seitenName, QWidget *inhalt);
