/*
 * Applies the table of moved settings keys. For each move, it finds the old key in the old section
 * ignoring case, writes its value to the new section and key, deletes the old key and logs the
 * move. Once the old key is gone, the move is skipped on later runs.
 */
#include "einstellungsumzug.h"

#include "korvlib_ini.h"
#include "korvlib_logging.h"

#include <QStringList>

const QVector<TSchluesselUmzug> &SchluesselUmzuege()
{
    static const QVector<TSchluesselUmzug> umzuege = {
        // Controller codes of the cooling-system entries.
        { QStringLiteral("Listen"), QStringLiteral("Kuehlsystem_SPSValues"), QStringLiteral("Listen"),
            QStringLiteral("ED_Kuehlsystem_SPSValues") },
    };
    return umzuege;
}

int EinstellungenUmziehen()
{
    int anzahl = 0;
    for (const TSchluesselUmzug &u : SchluesselUmzuege()) {
        QString gespeichert; // the key as the file spells it
        for (const QString &k : IniSectionKeys(u.abschnitt)) {
            // The spelling found in the file is used for reading, deleting and the log entry
            // alike.
            if (k.compare(u.alt, Qt::CaseInsensitive) == 0) {
                gespeichert = k;
                break;
            }
        }
        if (gespeichert.isEmpty())
            continue;
        const QString wert = ReadIniString(u.abschnitt, gespeichert, QString());
        WriteIniString(u.neuAbschnitt, u.neu, wert);
        DeleteIniKey(u.abschnitt, gespeichert);
        WriteProgramLog(7,
            QStringLiteral("Einstellung %1/%2 nach %3/%4 verschoben: %5")
                .arg(u.abschnitt, gespeichert, u.neuAbschnitt, u.neu, wert));
        ++anzahl;
    }
    return anzahl;
}
