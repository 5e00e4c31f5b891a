/*
 * Text, number and date conversions that use fixed patterns instead of the machine locale. Numbers
 * are read and written through the C locale, with the process DecimalSeparator() and
 * ListSeparator() swapped in. Dates and times are assembled from zero-padded two-digit pieces.
 * Most readers return a fallback instead of failing: 0 for numbers, 31.12.2099 for dates, midnight
 * for times and an empty string for a missing field; TextToNumber alone reports failure with
 * nullopt. The yes/no word lists and the string-constant table are function-local statics, built
 * on first use.
 */
#include "korvlib_str.h"

#include "processenv.h"

#include <QLocale>
#include <cmath>
#include <limits>

namespace {

const QStringList &trueWords()
{
    // Input is trimmed and compared case-insensitively, so " ok " matches "OK", and "-1" counts as
    // true.
    static const QStringList words = { QStringLiteral("yes"), QStringLiteral("true"), QStringLiteral("ja"),
        QStringLiteral("on"), QStringLiteral("pass"), QStringLiteral("1"), QStringLiteral("-1"),
        QStringLiteral("ein"), QStringLiteral("wahr"), QStringLiteral("active"), QStringLiteral("aktiv"),
        QStringLiteral("IO"), QStringLiteral("I.O."), QStringLiteral("OK") };
    return words;
}

const QStringList &falseWords()
{
    static const QStringList words = { QStringLiteral("no"), QStringLiteral("false"), QStringLiteral("nein"),
        QStringLiteral("off"), QStringLiteral("fail"), QStringLiteral("0"), QStringLiteral("aus"),
        QStringLiteral("falsch"), QStringLiteral("inactive"), QStringLiteral("inaktiv"),
        QStringLiteral("NIO"), QStringLiteral("N.I.O."), QStringLiteral("NOK") };
    return words;
}

// Only the input is trimmed; the list words are taken as they stand, in a linear scan.
bool inWordList(const QStringList &list, const QString &s)
{
    const QString t = s.trimmed();
    for (const QString &w : list)
        if (t.compare(w, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Pads to at least two digits but never shortens, so 7 gives "07" and 123 stays "123".
QString two(int v)
{
    return QString::number(v).rightJustified(2, QLatin1Char('0'));
}

// Signs and both separators are accepted at any position; callers check only the character set,
// not the form of the number.
bool isNumberChar(QChar c)
{
    return c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char(',') || c == QLatin1Char('-')
        || c == QLatin1Char('.');
}

// Characters that survive the log/text filter although they lie above code 128.
bool isKeptSpecial(QChar c)
{
    switch (c.unicode()) {
    case 0x00B5: // µ
    case 0x00C4: // Ä
    case 0x00D6: // Ö
    case 0x00DC: // Ü
    case 0x00DF: // ß
    case 0x00E4: // ä
    case 0x00F6: // ö
    case 0x00FC: // ü
    case 0x20AC: // € (code 128 in the file's code page)
        return true;
    default:
        return false;
    }
}

} // namespace

// One shared, mutable instance; it holds the struct's defaults until something assigns new values.
TStringConstants &StringConstants()
{
    static TStringConstants constants;
    return constants;
}

// Milliseconds get three digits and a colon rather than a dot, e.g. 9:05:03.007 gives
// "09:05:03:007".
QString TimeOfDayText(const QDateTime &t)
{
    const QTime tm = t.time();
    return two(tm.hour()) + QLatin1Char(':') + two(tm.minute()) + QLatin1Char(':') + two(tm.second())
        + QLatin1Char(':') + QString::number(tm.msec()).rightJustified(3, QLatin1Char('0'));
}

QString DateText8(const QDate &d)
{
    return two(d.day()) + two(d.month()) + QString::number(d.year()).rightJustified(4, QLatin1Char('0'));
}

// Uses the year modulo 100, so the stamp carries only two year digits and no separators.
QString StampText12(const QDateTime &t)
{
    const QDate d = t.date();
    const QTime tm = t.time();
    return two(d.year() % 100) + two(d.month()) + two(d.day()) + two(tm.hour()) + two(tm.minute())
        + two(tm.second());
}

QString FixText(int decimals, double value)
{
    return FixTextSep(decimals, DecimalSeparator(), value);
}

// Decimals are clamped to 0..18. Example: decimals 2, sep ',', 3.14159 gives "3.14" from
// QString::number and then "3,14". NaN and infinities become fixed words instead of digits.
QString FixTextSep(int decimals, QChar sep, double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // QString::number always formats with the C locale.
    QString s = QString::number(value, 'f', qBound(0, decimals, 18)).trimmed();
    const int dot = s.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        s[dot] = sep;
    return s;
}

QString ZeroPad(long long value, int width)
{
    QString s = QString::number(value);
    if (s.size() < width)
        return s.rightJustified(width, QLatin1Char('0'));
    return s.left(width);
}

// With truncation on, the result always has exactly width characters, as PadLeft does by hand.
QString PadRight(const QString &s, int width)
{
    return s.leftJustified(width, QLatin1Char(' '), true);
}

QString PadLeft(const QString &s, int width)
{
    if (s.size() >= width)
        return s.left(width);
    return s.rightJustified(width, QLatin1Char(' '));
}

// Position 0 of the text is bit 0, so 0x0005 gives "1010000000000000".
QString BitText16(quint16 w)
{
    QString s;
    s.reserve(16);
    for (int i = 0; i < 16; ++i)
        s += (w & (1u << i)) ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

// Env().localizedBoolean is read on every call, so a change takes effect at once; the localized
// pair is wahr/falsch, whose defaults are "ja"/"nein".
QString BoolText(bool b)
{
    const TStringConstants &c = StringConstants();
    if (Env().localizedBoolean)
        return b ? c.wahr : c.falsch;
    return b ? c.trueText : c.falseText;
}

QChar BoolDigit(bool b)
{
    return b ? QLatin1Char('1') : QLatin1Char('0');
}
// Returns b when flag is true and a otherwise, so the arguments are in the order (false case, true
// case).
QString PickText(bool flag, const QString &a, const QString &b)
{
    return flag ? b : a;
}
int PickInt(bool flag, int a, int b)
{
    return flag ? b : a;
}
bool IsTrueText(const QString &s)
{
    return inWordList(trueWords(), s);
}
bool IsFalseText(const QString &s)
{
    return inWordList(falseWords(), s);
}

// pos1 is 1-based; zero, a negative value or a position past the end gives false.
bool IsYesChar(const QString &s, int pos1)
{
    if (pos1 < 1 || pos1 > s.size())
        return false;
    return QStringLiteral("1JTYjty").contains(s.at(pos1 - 1));
}

// Only the characters are checked, so "+-,." and "1-2" count as numeric; empty or blank text does
// not.
bool IsNumericText(const QString &s)
{
    const QString t = s.trimmed();
    if (t.isEmpty())
        return false;
    for (const QChar c : t)
        if (!isNumberChar(c))
            return false;
    return true;
}

// Takes the longest leading run of number characters and reads it as a whole integer. "42abc"
// gives 42, but "12.5" gives 0, because the run "12.5" is not an integer for the C locale.
long long LeadingInt(const QString &s)
{
    const QString t = s.trimmed();
    int n = 0;
    while (n < t.size() && isNumberChar(t.at(n)))
        ++n;
    bool ok = false;
    const long long v = QLocale::c().toLongLong(t.left(n), &ok);
    return ok ? v : 0;
}

// The special words are checked first, and blank text gives 0.0 rather than nullopt. Letters, '+',
// blanks and non-ASCII digits are dropped silently, so "12 mm" gives 12 and "+5" gives 5, while
// "abc" leaves nothing and gives nullopt.
std::optional<double> TextToNumber(const QString &s)
{
    const QString t = s.trimmed();
    if (t.compare(QLatin1String("Inf"), Qt::CaseInsensitive) == 0)
        return std::numeric_limits<double>::infinity();
    if (t.compare(QLatin1String("-Inf"), Qt::CaseInsensitive) == 0)
        return -std::numeric_limits<double>::infinity();
    if (t.compare(QLatin1String("NaN"), Qt::CaseInsensitive) == 0)
        return std::numeric_limits<double>::quiet_NaN();
    if (t.isEmpty())
        return 0.0;
    // Keep digits, minus signs and one kind of separator; the C locale then reads the result.
    QString clean;
    clean.reserve(t.size());
    int separators = 0;
    for (const QChar c : t) {
        if (c.isDigit() && c.unicode() < 128) {
            clean += c;
        } else if (c == QLatin1Char('-')) {
            clean += c;
        } else if (c == QLatin1Char('.') || c == QLatin1Char(',') || c == DecimalSeparator()) {
            clean += QLatin1Char('.');
            ++separators;
        }
    }
    if (separators > 1 || clean.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double v = QLocale::c().toDouble(clean, &ok);
    if (!ok)
        return std::nullopt;
    return v;
}

// index1 is 1-based. Empty parts are kept, so in "a,,b" field 2 is empty, and an empty part cannot
// be told apart from an index past the end.
QString FieldOf(QChar sep, int index1, const QString &s)
{
    if (index1 < 1)
        return QString();
    const QStringList parts = s.split(sep);
    return index1 <= parts.size() ? parts.at(index1 - 1) : QString();
}

QString CommaField(int index1, const QString &s)
{
    return FieldOf(QLatin1Char(','), index1, s);
}

// The trimmed field must be a whole integer, or the result is 0. Unlike CsvInt, trailing text is
// not tolerated.
int CommaInt(int index1, const QString &s)
{
    bool ok = false;
    const int v = QLocale::c().toInt(CommaField(index1, s).trimmed(), &ok);
    return ok ? v : 0;
}

QString CsvField(const QString &s, int index1)
{
    return FieldOf(ListSeparator(), index1, s);
}
// Goes through LeadingInt, so "12 pcs" in the field still gives 12.
long long CsvInt(const QString &s, int index1)
{
    return LeadingInt(CsvField(s, index1));
}
double CsvNumber(const QString &s, int index1)
{
    return TextToNumber(CsvField(s, index1)).value_or(0.0);
}

// Each line is wrapped in quotes and joined with commas: ["a","b"] gives "a","b". The quotes
// inside a line are left as they are, and an empty list gives an empty string.
QString ListToQuoted(const QStringList &lines)
{
    QString out;
    for (const QString &l : lines)
        out += QLatin1Char('"') + l + QLatin1String("\",");
    if (!out.isEmpty())
        out.chop(1);
    return out;
}

// Blank input gives an empty list, not one empty element. Unquoted input is split at every comma
// without trimming. For ` "a b" , "c"` the trace gives ["a b","c"]: the blank after the comma is
// dropped when the next quote opens.
QStringList QuotedToList(const QString &s)
{
    const QString t = s.trimmed();
    QStringList out;
    if (t.isEmpty())
        return out;
    if (!t.startsWith(QLatin1Char('"')))
        return t.split(QLatin1Char(','));
    // Blanks next to a quote are dropped, quotes toggle the quoted state, "," outside quotes splits.
    QString cur;
    bool quoted = false;
    for (int i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (c == QLatin1Char('"')) {
            while (cur.endsWith(QLatin1Char(' ')))
                cur.chop(1);
            quoted = !quoted;
            while (i + 1 < t.size() && t.at(i + 1) == QLatin1Char(' '))
                ++i;
        } else if (c == QLatin1Char(',') && !quoted) {
            out << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    out << cur;
    return out;
}

// The search ignores case, and only the first match is replaced; an empty search text leaves s
// unchanged.
QString ReplaceFirst(const QString &s, const QString &oldText, const QString &newText)
{
    if (oldText.isEmpty())
        return s;
    const int i = s.indexOf(oldText, 0, Qt::CaseInsensitive);
    if (i < 0)
        return s;
    QString out = s;
    out.replace(i, oldText.size(), newText);
    return out;
}

QString ReplaceAll(const QString &s, const QString &oldText, const QString &newText)
{
    if (oldText.isEmpty())
        return s;
    QString out = s;
    out.replace(oldText, newText, Qt::CaseInsensitive);
    // Repeat for occurrences formed by the replacement itself; a replacement that contains the
    // searched text would never finish, so it gets the single pass only.
    if (newText.contains(oldText, Qt::CaseInsensitive))
        return out;
    // Example: replacing "ab" by "b" in "aaab" gives "aab" on the first pass, then "ab", then "b".
    // The guard stops after at most 1000 further passes.
    for (int guard = 0; guard < 1000 && out.contains(oldText, Qt::CaseInsensitive); ++guard)
        out.replace(oldText, newText, Qt::CaseInsensitive);
    return out;
}

// Six digits are taken as "yymmdd" in the 2000s. A non-digit, a non-ASCII digit or an impossible
// day or month, such as month 13, gives the 2099 fallback.
QDate DateFromText(const QString &s)
{
    static const QDate never(2099, 12, 31);
    QString t = s.trimmed();
    if (t.size() == 6)
        t.prepend(QLatin1String("20"));
    if (t.size() != 8)
        return never;
    for (const QChar c : t)
        if (!c.isDigit() || c.unicode() > 127)
            return never;
    const QDate d(t.left(4).toInt(), t.mid(4, 2).toInt(), t.mid(6, 2).toInt());
    return d.isValid() ? d : never;
}

// Only exactly six ASCII digits are read. "250000" has hour 25 and falls back to midnight, which
// cannot be told apart from a real "000000".
QTime TimeFromText(const QString &s)
{
    const QString t = s.trimmed();
    if (t.size() != 6)
        return QTime(0, 0, 0);
    for (const QChar c : t)
        if (!c.isDigit() || c.unicode() > 127)
            return QTime(0, 0, 0);
    const QTime tm(t.left(2).toInt(), t.mid(2, 2).toInt(), t.mid(4, 2).toInt());
    return tm.isValid() ? tm : QTime(0, 0, 0);
}

// Everything from '<' to the next '>' is dropped, and an unclosed '<' drops the rest of the text.
// Letters and digits are upper-cased, umlauts are spelled out and any other character vanishes.
// Example: `a-b<x>ä_1` gives "ABAE_1".
QString IdentText(const QString &s)
{
    QString out;
    bool inTag = false;
    for (const QChar c : s) {
        if (inTag) {
            if (c == QLatin1Char('>'))
                inTag = false;
            continue;
        }
        const ushort u = c.unicode();
        if (c == QLatin1Char('<'))
            inTag = true;
        else if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9'))
            out += c.toUpper();
        else if (c == QLatin1Char('_') || c == QLatin1Char('"'))
            out += QLatin1Char('_');
        else if (u == 0xC4 || u == 0xE4)
            out += QLatin1String("AE");
        else if (u == 0xD6 || u == 0xF6)
            out += QLatin1String("OE");
        else if (u == 0xDC || u == 0xFC)
            out += QLatin1String("UE");
        else if (u == 0xDF)
            out += QLatin1String("SS");
    }
    return out;
}

// Keeps the length: control characters such as tab and newline, and characters above 127 that are
// not kept specials, each become one space.
QString CleanText(const QString &s)
{
    QString out = s;
    for (QChar &c : out) {
        const ushort u = c.unicode();
        if (u < 32 || (u > 127 && !isKeptSpecial(c)))
            c = QLatin1Char(' ');
    }
    return out;
}

// Only one trailing separator is removed. The search starts at index 1, so a leading double
// separator survives. "/\" pairs are not merged, and "C:\a\\b\" gives "C:\a\b".
QString TrimPath(const QString &s)
{
    QString out = s;
    if (out.endsWith(QLatin1Char('/')) || out.endsWith(QLatin1Char('\\')))
        out.chop(1);
    // Doubled separators collapse, except at the very start (network paths).
    for (const QChar sep : { QChar(QLatin1Char('/')), QChar(QLatin1Char('\\')) }) {
        const QString doubled(2, sep);
        int i;
        while ((i = out.indexOf(doubled, 1)) > 0)
            out.remove(i, 1);
    }
    return out;
}

// Either kind of separator counts. Without one the result is empty, and "/x" also gives an empty
// string, because the separator sits at index 0.
QString DirOf(const QString &path)
{
    const int i = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return i < 0 ? QString() : path.left(i);
}

QString FormatDate(const QDate &d)
{
    if (!d.isValid())
        return QString();
    return two(d.day()) + QLatin1Char('.') + two(d.month()) + QLatin1Char('.')
        + QString::number(d.year()).rightJustified(4, QLatin1Char('0'));
}

QString FormatTime(const QTime &t)
{
    if (!t.isValid())
        return QString();
    return two(t.hour()) + QLatin1Char(':') + two(t.minute()) + QLatin1Char(':') + two(t.second());
}

// An invalid date or time adds an empty part, so two invalid parts give a single blank.
QString FormatDateTime(const QDateTime &t)
{
    return FormatDate(t.date()) + QLatin1Char(' ') + FormatTime(t.time());
}
