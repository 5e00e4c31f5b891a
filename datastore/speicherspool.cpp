/*
 * Keeps rows as lines of an append-only text file. Each line holds a kind followed by
 * tab-separated typed values, which encodeValue writes and decodeValue parses back. Writing
 * appends one line and syncs it to disk. Reading skips as many leading non-empty lines as the
 * "<pfad>.erledigt" counter holds, so marking rows done never rewrites the spool itself. Rows the
 * database refused go with their reason to a second file, "<pfad>.abgelehnt", which can be read
 * back or replaced whole through QSaveFile.
 */
#include "speicherspool.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>
#include <QUrl>
#include <cstring>
#include <unistd.h>

namespace {

QString encodeValue(const QVariant &v)
{
    // Null values that are not strings become "n". A null QString is not caught here: it goes to
    // the "s:" case and is written with an empty body.
    if (!v.isValid() || (v.isNull() && v.userType() != QMetaType::QString))
        return QStringLiteral("n");
    switch (int(v.userType())) {
    case QMetaType::Bool:
        // Bools share the integer form, so they read back as qlonglong 1 or 0, not as bool.
        return QStringLiteral("i:") + (v.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
        // Every listed integer type widens to qlonglong and reads back as qlonglong.
        return QStringLiteral("i:") + QString::number(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        // The 8 bytes of the double are written as hex, so the exact value, NaN and -0.0 included,
        // survives the round trip. A Float is widened to double first.
        const double d = v.toDouble();
        quint64 bits;
        std::memcpy(&bits, &d, 8);
        return QStringLiteral("d:") + QString::number(bits, 16);
    }
    case QMetaType::QDateTime:
        // Millisecond text without a time zone; decodeValue parses it with the same format.
        return QStringLiteral("t:") + v.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    default:
        // Any other type is stored as its string form, percent-encoded from UTF-8, so tabs,
        // newlines and "#" never appear raw in a line.
        return QStringLiteral("s:") + QString::fromLatin1(v.toString().toUtf8().toPercentEncoding());
    }
}

bool decodeValue(const QString &s, QVariant *out)
{
    if (s == QLatin1String("n")) {
        *out = QVariant();
        return true;
    }
    // Anything other than "n" needs a one-letter type and a colon, for example "i:42" or "s:abc".
    if (s.size() < 2 || s.at(1) != QLatin1Char(':'))
        return false;
    const QString body = s.mid(2);
    bool ok = true;
    switch (s.at(0).toLatin1()) {
    case 'i':
        *out = body.toLongLong(&ok);
        break;
    case 'd': {
        const quint64 bits = body.toULongLong(&ok, 16);
        double d;
        std::memcpy(&d, &bits, 8);
        *out = d;
        break;
    }
    case 't': {
        const QDateTime dt = QDateTime::fromString(body, QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
        ok = dt.isValid();
        *out = dt;
        break;
    }
    case 's':
        *out = QString::fromUtf8(QByteArray::fromPercentEncoding(body.toLatin1()));
        break;
    default:
        return false;
    }
    return ok;
}

bool appendLine(const QString &path, const QString &line)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    // One row per line. Encoded values hold no raw newline, so lines and rows stay one to one.
    const QByteArray bytes = line.toUtf8() + '\n';
    const bool ok = f.write(bytes) == bytes.size() && f.flush();
    // The row must survive a power cut as well as a committed one would.
    ::fsync(f.handle());
    f.close();
    return ok;
}

} // namespace

TSpeicherSpool::TSpeicherSpool(const QString &pfad)
    : m_pfad(pfad)
{ }

// The kind comes first, then one field per value in order. For example, kind "EV" with the values
// 7 and null gives "EV", "i:7" and "n" joined by tabs.
QString TSpeicherSpool::zeileText(const TSpoolZeile &zeile)
{
    QStringList parts;
    parts << zeile.art;
    for (const QVariant &v : zeile.werte)
        parts << encodeValue(v);
    return parts.join(QLatin1Char('\t'));
}

bool TSpeicherSpool::zeileLesen(const QString &text, TSpoolZeile *zeile)
{
    const QStringList parts = text.split(QLatin1Char('\t'));
    // An empty text, or a line that starts with a tab, has no kind and is rejected.
    if (parts.isEmpty() || parts.first().isEmpty())
        return false;
    zeile->art = parts.first();
    zeile->werte.clear();
    for (int i = 1; i < parts.size(); ++i) {
        QVariant v;
        if (!decodeValue(parts.at(i), &v))
            return false;
        zeile->werte << v;
    }
    return true;
}

bool TSpeicherSpool::anhaengen(const TSpoolZeile &zeile)
{
    return appendLine(m_pfad, zeileText(zeile));
}

int TSpeicherSpool::erledigtAnzahl() const
{
    QFile f(m_pfad + QStringLiteral(".erledigt"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // A missing counter file means nothing is done yet, and unreadable content also gives 0.
    return QString::fromLatin1(f.readAll()).trimmed().toInt();
}

QVector<TSpoolZeile> TSpeicherSpool::offeneZeilen() const
{
    QVector<TSpoolZeile> out;
    QFile f(m_pfad);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    // Blank lines are skipped before the counter is applied, so the counter counts rows, not raw
    // lines.
    int skip = erledigtAnzahl();
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.isEmpty())
            continue;
        if (skip > 0) {
            --skip;
            continue;
        }
        TSpoolZeile z;
        if (zeileLesen(line, &z))
            out.append(z);
        else
            out.append({ QStringLiteral("?"), { line } }); // unreadable: handed out to be set aside
    }
    return out;
}

int TSpeicherSpool::anzahlOffen() const
{
    // Reads and parses the whole file on each call.
    return offeneZeilen().size();
}

bool TSpeicherSpool::leer() const
{
    // Tests only whether the file exists; rows marked done do not make a still-present spool
    // empty.
    return !QFileInfo::exists(m_pfad);
}

void TSpeicherSpool::erledigt(int n, bool alle)
{
    if (alle) {
        // The counter first: a counter left without its spool would skip rows of a later one.
        QFile::remove(m_pfad + QStringLiteral(".erledigt"));
        QFile::remove(m_pfad);
        return;
    }
    // An n of 0 or below changes nothing.
    if (n <= 0)
        return;
    // The new total is the old counter plus n, for example 40 plus 10 gives 50. QSaveFile replaces
    // the counter file as a whole on commit, so the file never holds half a number.
    QSaveFile s(m_pfad + QStringLiteral(".erledigt"));
    if (s.open(QIODevice::WriteOnly)) {
        s.write(QByteArray::number(erledigtAnzahl() + n));
        s.commit();
    }
}

void TSpeicherSpool::ablehnen(const TSpoolZeile &zeile, const QString &grund)
{
    // Newlines in the reason become spaces, so the entry stays on one line.
    appendLine(abgelehntPfad(),
        zeileText(zeile) + QStringLiteral("\t# ")
            + QString(grund).replace(QLatin1Char('\n'), QLatin1Char(' ')));
}

QVector<TSpoolZeile> TSpeicherSpool::abgelehnteZeilen(const QString &pfad)
{
    QVector<TSpoolZeile> out;
    QFile f(pfad);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    while (!f.atEnd()) {
        QString line = QString::fromUtf8(f.readLine());
        // Both CR and LF are stripped, so files edited on Windows read the same.
        while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // The values never hold a tab or "#" (both are percent-encoded): the note begins at "\t# ".
        const int grund = line.indexOf(QLatin1String("\t# "));
        if (grund >= 0)
            line.truncate(grund);
        TSpoolZeile z;
        // Empty lines and lines that do not parse are dropped.
        if (!line.isEmpty() && zeileLesen(line, &z))
            out.append(z);
    }
    return out;
}

void TSpeicherSpool::abgelehnteErsetzen(const QStringList &zeilen)
{
    // An empty list deletes the file instead of leaving an empty one.
    if (zeilen.isEmpty()) {
        QFile::remove(abgelehntPfad());
        return;
    }
    QSaveFile s(abgelehntPfad());
    if (!s.open(QIODevice::WriteOnly))
        return;
    // Lines are joined with newlines and end with one, the same layout that appendLine produces.
    s.write((zeilen.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    s.commit();
}
