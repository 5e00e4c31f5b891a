/*
 * Locates and reads the cooling-curve time table. The path lookup takes an existing file in the
 * application directory first, then one next to the executable. Otherwise it returns the
 * application-directory path, so that a failed read names that location. Reading turns each
 * non-blank line into a number and accepts a decimal comma.
 */
#include "zeitbasis.h"

#include "korvlib_logging.h"
#include "processenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace {
const QString DateiName = QStringLiteral("Abkuehlkurve_T.csv");
constexpr int LogApp = 7;
} // namespace

QString AbkuehlkurveZeitbasisPfad()
{
    // Built before the emptiness check because it is also the fallback return value when neither
    // file exists.
    const QString imAnwendungsverzeichnis = QDir(Env().appDir).filePath(DateiName);
    if (!Env().appDir.isEmpty() && QFileInfo::exists(imAnwendungsverzeichnis))
        return imAnwendungsverzeichnis;
    if (!Env().executablePath.isEmpty()) {
        const QString beimProgramm = QFileInfo(Env().executablePath).absoluteDir().filePath(DateiName);
        if (QFileInfo::exists(beimProgramm))
            return beimProgramm;
    }
    return imAnwendungsverzeichnis;
}

QVector<double> AbkuehlkurveZeitbasisLesen(const QString &pfad, QString *fehler)
{
    QVector<double> zeiten;
    QFile f(pfad);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        if (fehler)
            *fehler
                = QStringLiteral("Datei %1 kann nicht gelesen werden").arg(QDir::toNativeSeparators(pfad));
        return zeiten;
    }
    QTextStream in(&f);
    while (!in.atEnd()) {
        QString zeile = in.readLine().trimmed();
        if (zeile.isEmpty())
            continue;
        zeile.replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        const double t = zeile.toDouble(&ok);
        if (!ok) {
            WriteProgramLog(LogApp,
                QStringLiteral("%1: Zeile \"%2\" ist keine Zahl, Tabelle endet dort").arg(DateiName, zeile));
            // The values read so far are kept, so a table with a text line in the middle returns
            // only its first part. *fehler is set only when nothing at all was read.
            break;
        }
        zeiten.append(t);
    }
    if (zeiten.isEmpty() && fehler)
        *fehler = QStringLiteral("Datei %1 enthält keine Zeiten").arg(QDir::toNativeSeparators(pfad));
    return zeiten;
}
