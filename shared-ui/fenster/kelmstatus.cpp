/*
 * Maps a plant situation to a status code and keeps that code in a one-line text file.
 * KelmCodeSchluessel turns a TKelmLage into a key, and KelmStandardcode gives each key its default
 * code. einstellungenLesen must run first: it fixes the file path and loads the per-key codes,
 * which the ini may override. aktualisieren then runs repeatedly, remembering the last key and the
 * last code written so that the file is touched only on a change.
 */
#include "kelmstatus.h"

#include "korvlib_ini.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
const QString kProgramm = QStringLiteral("Programm");
} // namespace

// The checks run in order: a missing connection wins over everything, then a bench without a test,
// and only then the plant status.
QString KelmCodeSchluessel(const TKelmLage &l, const QString &vorher)
{
    if (!l.verbunden)
        return QStringLiteral("Offline");
    if (l.pruefstandVersuch <= 0)
        return QStringLiteral("keine_Versuch");
    switch (l.anlagenstatus) {
    case 0:
        if (l.versuchBeendet)
            return QStringLiteral("standby_beendet");
        if (l.versuchHatDaten)
            return QStringLiteral("standby_stopped");
        return QStringLiteral("standby_idle");
    case 1:
        // Any other operating mode, including 0, reports as idle standby.
        switch (l.betriebsart) {
        case 1:
            return QStringLiteral("Working_Kalibrierung");
        case 2:
            return QStringLiteral("Working_Vorlauf");
        case 3:
            return QStringLiteral("Working_aufzeichnung");
        default:
            return QStringLiteral("standby_idle");
        }
    case 2:
        return QStringLiteral("Fail");
    case 3:
        // Without the high-voltage mode the previous key is returned unchanged, so the code shown
        // before the HV test stays.
        return l.hvModus ? QStringLiteral("HVTEST") : vorher;
    default:
        return QString();
    }
}

QStringList KelmSchluessel()
{
    return { QStringLiteral("Offline"), QStringLiteral("keine_Versuch"), QStringLiteral("standby_idle"),
        QStringLiteral("standby_stopped"), QStringLiteral("standby_beendet"),
        QStringLiteral("Working_aufzeichnung"), QStringLiteral("Working_Vorlauf"),
        QStringLiteral("Working_Kalibrierung"), QStringLiteral("Nachlauf"), QStringLiteral("HVTEST"),
        QStringLiteral("Fail") };
}

QString KelmStandardcode(const QString &key)
{
    static const QMap<QString, QString> codes = {
        { QStringLiteral("Offline"), QStringLiteral("NC") },
        { QStringLiteral("keine_Versuch"), QStringLiteral("SB") },
        { QStringLiteral("standby_idle"), QStringLiteral("SB") },
        { QStringLiteral("standby_stopped"), QStringLiteral("UD") },
        { QStringLiteral("standby_beendet"), QStringLiteral("SB") },
        { QStringLiteral("Working_aufzeichnung"), QStringLiteral("PR") },
        { QStringLiteral("Working_Vorlauf"), QStringLiteral("PR") },
        { QStringLiteral("Working_Kalibrierung"), QStringLiteral("PR") },
        { QStringLiteral("Nachlauf"), QStringLiteral("UD") },
        { QStringLiteral("HVTEST"), QStringLiteral("PR") },
        { QStringLiteral("Fail"), QStringLiteral("SB") },
    };
    // An unknown key yields an empty code.
    return codes.value(key);
}

void TKelmStatusDatei::einstellungenLesen(const QString &appDir)
{
    const QString name = ReadIniString(kProgramm, QStringLiteral("Anlagenname"), QStringLiteral("PCT20"));
    m_datei = ReadIniText(kProgramm, QStringLiteral("Kelm_Filename"),
        appDir + QStringLiteral("/KELM/KELMSTAT_") + name + QStringLiteral(".txt"));
    // Creates the directory that holds the file, not the file itself.
    QDir().mkpath(QFileInfo(m_datei).absolutePath());
    m_codes.clear();
    for (const QString &k : KelmSchluessel())
        m_codes.insert(k, ReadIniString(QStringLiteral("KelmStatus_Texte"), k, KelmStandardcode(k)));
}

bool TKelmStatusDatei::aktualisieren(const TKelmLage &lage)
{
    const QString key = KelmCodeSchluessel(lage, m_letzterSchluessel);
    // The key is stored before the change check, so the HV case always sees the key of the
    // previous call.
    m_letzterSchluessel = key;
    const QString code = key.isEmpty() ? QString() : m_codes.value(key, KelmStandardcode(key));
    // m_letzterCode starts as "xx", so the first call writes. For example, a disconnected plant
    // writes "NC" once, and later ticks return false until the code changes.
    if (code == m_letzterCode || m_datei.isEmpty())
        return false;
    QFile f(m_datei);
    // Write errors are ignored; the next change tries again.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    f.write(code.toUtf8() + "\n");
    f.close();
    // Updated only after a successful write, so a failed write is repeated on the next call.
    m_letzterCode = code;
    return true;
}
