/*
 * Pure string helpers shared by the number fields and the settings lists. AnzeigeFormat builds
 * display formats such as ",0.00 A". FormatNachkomma, FormatSuffix and EinheitAusFormat take them
 * apart again: the number part is the leading run of ",0#." characters, and the rest is the
 * suffix. ListeAusText and ListeZuText convert between a comma-separated text and an item list.
 */
#include "feldformate.h"

#include "korvlib_str.h"
#include "processenv.h"

QString EingabeSchluessel(const QString &objectName)
{
    QString k = objectName.toUpper();
    // The name is already upper-cased, so "Strom_Warn" matches too and gives "STROM".
    const int p = k.indexOf(QStringLiteral("_WARN"));
    if (p >= 0)
        k.remove(p, 5);
    return k;
}

QString EinheitAusFormat(const QString &format)
{
    const int p = format.lastIndexOf(QLatin1Char(' '));
    // A format without a blank has an empty unit.
    return p < 0 ? QString() : format.mid(p + 1);
}

QString AnzeigeFormat(int nachkomma, const QString &einheit)
{
    QString f = QStringLiteral(",0");
    // For zero or negative decimals the format has no decimal point.
    if (nachkomma > 0)
        f += QLatin1Char('.') + QString(nachkomma, QLatin1Char('0'));
    return f + QLatin1Char(' ') + einheit.trimmed();
}

QString FeldZahl(double v, int nachkomma)
{
    return FixTextSep(qMax(0, nachkomma), DecimalSeparator(), v);
}

QString HinweisText(double min, double max, int nachkomma, const QString &einheit)
{
    const QString u = QLatin1Char(' ') + einheit.trimmed();
    return FeldZahl(min, nachkomma) + u + QStringLiteral(" - ") + FeldZahl(max, nachkomma) + u;
}

static QString ersterAbschnitt(const QString &format)
{
    const int p = format.indexOf(QLatin1Char(';'));
    // Only the part before the first ";" is read.
    return p < 0 ? format : format.left(p);
}

static int zahlEnde(const QString &f)
{
    int i = 0;
    // For ",0.00 A" the run stops at the blank, so zahlEnde is 5.
    while (i < f.size() && QStringLiteral(",0#.").contains(f.at(i)))
        ++i;
    return i;
}

int FormatNachkomma(const QString &format)
{
    const QString f = ersterAbschnitt(format);
    const QString num = f.left(zahlEnde(f));
    const int p = num.indexOf(QLatin1Char('.'));
    // ",0.00" has its point at 2 and a length of 5, so 2 decimals; the suffix is " A", blank
    // included.
    return p < 0 ? 0 : num.size() - p - 1;
}

QString FormatSuffix(const QString &format)
{
    const QString f = ersterAbschnitt(format);
    return f.mid(zahlEnde(f));
}

QString KurzZahl(double v)
{
    QString s = QString::number(v, 'f', 6);
    // 0.2 prints "0.200000" and is trimmed to "0.2". For 300 only the zeros after the point and
    // the point itself are removed, so it stays "300". Digits beyond 6 decimals are lost.
    while (s.contains(QLatin1Char('.')) && (s.endsWith(QLatin1Char('0')) || s.endsWith(QLatin1Char('.'))))
        s.chop(1);
    s.replace(QLatin1Char('.'), DecimalSeparator());
    return s;
}

QStringList ListeAusText(const QString &text)
{
    const QString s = text.trimmed();
    QStringList out;
    if (!s.startsWith(QLatin1Char('"'))) {
        // Without a leading quote every comma splits; an empty text gives one empty item.
        for (const QString &p : s.split(QLatin1Char(',')))
            out << p;
        return out;
    }
    // Blanks directly before or after a double quote are dropped first.
    QString t;
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == QLatin1Char(' ')) {
            int j = i;
            while (j < s.size() && s.at(j) == QLatin1Char(' '))
                ++j;
            const bool beforeQuote = j < s.size() && s.at(j) == QLatin1Char('"');
            const bool afterQuote = i > 0 && s.at(i - 1) == QLatin1Char('"');
            if (beforeQuote || afterQuote) {
                // The whole run of blanks is skipped. So `"a" , "b"` becomes `"a","b"`, and the
                // blanks just inside `" x "` go too.
                i = j - 1;
                continue;
            }
        }
        t += c;
    }
    bool quoted = false;
    QString cur;
    for (const QChar c : t) {
        // The quotes themselves are dropped, and a comma between them stays part of the item.
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (c == QLatin1Char(',') && !quoted) {
            out << cur;
            cur.clear();
        } else
            cur += c;
    }
    // The last item is always added, so a trailing comma gives an empty last item.
    out << cur;
    return out;
}

QString ListeZuText(const QStringList &items)
{
    QStringList q;
    for (const QString &i : items)
        q << QLatin1Char('"') + i + QLatin1Char('"');
    return q.join(QLatin1Char(','));
}
