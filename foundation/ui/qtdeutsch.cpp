/*
 * Keeps at most one German Qt translator in the file-local pointer. QtTexteDeutschLaden creates
 * and installs it, and QtTexteDeutschEntfernen uninstalls and deletes it. Because both calls check
 * the pointer first, repeating either one does nothing.
 */
#include "qtdeutsch.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace {
QTranslator *geladen = nullptr;
} // namespace

void QtTexteDeutschEntfernen()
{
    if (!geladen)
        return;
    QCoreApplication::removeTranslator(geladen);
    delete geladen;
    geladen = nullptr;
}

bool QtTexteDeutschLaden(QString *fehler)
{
    if (geladen)
        return true;
    // The translator is parented to the application object. When neither location loads, it is
    // deleted directly, so a failed call leaves nothing installed.
    auto *t = new QTranslator(QCoreApplication::instance());
    // Qt's own folder first, then one beside the program (an installation that brings its own)
    const QStringList orte { QLibraryInfo::location(QLibraryInfo::TranslationsPath),
        QCoreApplication::applicationDirPath() + QStringLiteral("/translations") };
    for (const QString &ort : orte)
        if (t->load(QStringLiteral("qtbase_de"), ort) && QCoreApplication::installTranslator(t)) {
            geladen = t;
            return true;
        }
    delete t;
    if (fehler)
        *fehler = QStringLiteral("Qt-Übersetzung qtbase_de nicht gefunden in ") + orte.join(QStringLiteral(", "));
    return false;
}
