/*
 * Keeps one process-wide table of named values, keyed by the upper-cased name so that every lookup
 * ignores case, while each entry also keeps the name as it was last given. SetVar replaces any
 * entry under the same name, and GetVar and GetVarObject read it back. ResolveVars walks the table
 * in key order and replaces each "$Name" token in a text with the value of a variable whose key
 * contains "PATH.Name".
 */
#include "variablen.h"

#include "korvlib_logging.h"

#include <QMap>
#include <QPair>

namespace {

// A function-local static is built on its first call, so the table exists before any caller uses
// it, even during static initialisation.
QMap<QString, QPair<QString, TVarObject>> &vars() // upper-case name -> (name as given, entry)
{
    static QMap<QString, QPair<QString, TVarObject>> v;
    return v;
}

} // namespace

void SetVar(const QString &fullName, const QVariant &value, quint8 fromSettings, qint16 tag)
{
    TVarObject o;
    o.value = value;
    o.fromSettings = fromSettings;
    o.tag = tag;
    // insert overwrites an existing key, so setting "path.Log" after "PATH.LOG" leaves one entry,
    // shown under the newer spelling.
    vars().insert(fullName.toUpper(), { fullName, o });
}

QVariant GetVar(const QString &fullName, const QVariant &def)
{
    const auto &vs = vars();
    const auto it = vs.constFind(fullName.toUpper());
    return it == vs.constEnd() ? def : it->second.value;
}

bool GetVarObject(const QString &fullName, TVarObject &out)
{
    const auto &vs = vars();
    const auto it = vs.constFind(fullName.toUpper());
    if (it == vs.constEnd())
        return false;
    out = it->second;
    return true;
}

QStringList VarNames()
{
    QStringList names;
    // QMap iterates in key order, so the names come out sorted by their upper-cased form, not in
    // the order they were set.
    for (const auto &e : vars())
        names << e.first;
    return names;
}

void ClearVars()
{
    vars().clear();
}

QString ResolveVars(const QString &text, bool *changed)
{
    if (changed)
        *changed = false;
    // A text without "$" cannot hold a token and is returned unchanged.
    if (!text.contains(QLatin1Char('$')))
        return text;
    QString out = text; // literal parts keep their case: file names are case-sensitive here
    const auto &vs = vars();
    for (auto it = vs.constBegin(); it != vs.constEnd(); ++it) {
        // The token is whatever follows the first "PATH." in the key: the key "PATH.DATEN" gives
        // "$DATEN". Keys without "PATH." are skipped.
        const int p = it.key().indexOf(QLatin1String("PATH."));
        if (p < 0)
            continue;
        const QString token = QLatin1Char('$') + it.key().mid(p + 5);
        // A key ending in "PATH." would give the bare "$", which the size check skips.
        if (token.size() < 2 || !out.contains(token, Qt::CaseInsensitive))
            continue;
        const QString value = it->second.value.toString();
        if (value.contains(token, Qt::CaseInsensitive)) {
            // A value holding its own token can never be resolved: the token stays as it is.
            LibLog(QStringLiteral("INI"),
                QStringLiteral("Variable ") + it->first
                    + QStringLiteral(" enthält sich selbst, nicht ersetzt"));
            continue;
        }
        // Repeats while the token still occurs, for at most 100 passes.
        for (int guard = 0; guard < 100 && out.contains(token, Qt::CaseInsensitive); ++guard)
            out.replace(token, value, Qt::CaseInsensitive);
        // Once no "$" is left, no later variable can match, so the walk stops early.
        if (!out.contains(QLatin1Char('$')))
            break;
    }
    if (changed)
        *changed = (out != text);
    return out;
}
