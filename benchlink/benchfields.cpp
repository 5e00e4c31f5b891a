/*
 * Turns the text of one bench record into values. BenchFields::assign cuts a body at every comma
 * into pointer-and-length spans that point into the caller's text. Each accessor maps a 1-based
 * index to its span, or to a null, zero-length span when out of range, and hands it to the
 * benchwire parsers. Those parsers answer 0, 31.12.2099 or 00:00:00 rather than failing. dateTime
 * keeps one cached conversion per thread, keyed by the field text.
 */
#include "benchfields.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace benchwire {

// Traced examples: "-2147483648" reaches 2147483648 in the loop, which is still allowed, and fits
// after negation. "2147483648" passes the loop but fails the range check below. A lone "-", or
// "12a", gives 0.
qint32 ParseInt(const char *p, int n)
{
    if (!p || n <= 0)
        return 0;
    int i = 0;
    bool neg = false;
    if (p[0] == '-' || p[0] == '+') {
        neg = p[0] == '-';
        i = 1;
        if (n == 1)
            return 0;
    }
    long long v = 0;
    for (; i < n; ++i) {
        const char c = p[i];
        if (c < '0' || c > '9')
            return 0;
        v = v * 10 + (c - '0');
        // The bound is one above the 32-bit maximum so that the most negative value can still be
        // built. It also stops v from overflowing on long digit strings.
        if (v > 2147483648LL)
            return 0;
    }
    if (neg)
        v = -v;
    if (v > std::numeric_limits<qint32>::max() || v < std::numeric_limits<qint32>::min())
        return 0;
    return qint32(v);
}

static bool digitsOnly(const char *p, int n)
{
    for (int i = 0; i < n; ++i)
        if (p[i] < '0' || p[i] > '9')
            return false;
    return true;
}

static int digitsValue(const char *p, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i)
        v = v * 10 + (p[i] - '0');
    return v;
}

static const QDate kNoDate(2099, 12, 31);

QDate ParseDate(const char *p, int n)
{
    if ((n != 8 && n != 6) || !digitsOnly(p, n))
        return kNoDate;
    int y, m, d;
    if (n == 8) {
        y = digitsValue(p, 4);
        m = digitsValue(p + 4, 2);
        d = digitsValue(p + 6, 2);
    } else {
        // Six digits are read as a year in 2000..2099: "240229" gives 29.02.2024.
        y = 2000 + digitsValue(p, 2);
        m = digitsValue(p + 2, 2);
        d = digitsValue(p + 4, 2);
    }
    // A year of 0 from eight digits ("00000101") is refused here, as are impossible days such as
    // 31.04.
    if (y < 1 || !QDate::isValid(y, m, d))
        return kNoDate;
    return QDate(y, m, d);
}

QTime ParseTime(const char *p, int n)
{
    if (n != 6 || !digitsOnly(p, n))
        return QTime(0, 0, 0);
    const int h = digitsValue(p, 2), mi = digitsValue(p + 2, 2), s = digitsValue(p + 4, 2);
    if (!QTime::isValid(h, mi, s))
        return QTime(0, 0, 0);
    return QTime(h, mi, s);
}

QDateTime ParseDateTime(const char *p, int n)
{
    if (!p || n < 0)
        n = 0;
    // The last six characters are the time and everything before them is the date. Fourteen
    // characters split 8 + 6 and twelve split 6 + 6. Six or fewer give a date of length 0, hence
    // 31.12.2099, and the whole text is tried as the time.
    const int dateLen = n > 6 ? n - 6 : 0;
    const int timeOff = n > 6 ? n - 6 : 0;
    return QDateTime(ParseDate(p, dateLen), ParseTime(p + timeOff, n - timeOff));
}

long long Scale(double value, double factor)
{
    const double v = std::nearbyint(value * factor); // default rounding: halves to even
    if (!std::isfinite(v))
        return 0;
    // 9.2e18 lies just under the long long maximum, so results at or beyond it are clamped before
    // the cast. A NaN or infinite product gives 0 above. Examples: 2.5 rounds to 2, 3.5 to 4.
    if (v >= 9.2e18)
        return std::numeric_limits<long long>::max();
    if (v <= -9.2e18)
        return std::numeric_limits<long long>::min();
    return (long long)v;
}

QString ClockText(const QDateTime &t)
{
    return t.toString(QStringLiteral("yyMMddHHmmss"));
}

} // namespace benchwire

// n commas give n + 1 fields, so an empty body still yields one empty field and "1,,3" yields
// three with the middle one empty. No text is copied, so the spans die with the caller's buffer.
void BenchFields::assign(const char *body, int len)
{
    m_fields.clear();
    if (!body || len < 0) {
        body = "";
        len = 0;
    }
    const char *p = body;
    const char *end = body + len;
    for (;;) {
        const void *hit = std::memchr(p, ',', size_t(end - p));
        const char *stop = hit ? static_cast<const char *>(hit) : end;
        m_fields.push_back({ p, int(stop - p) });
        if (!hit)
            break;
        p = stop + 1;
    }
}

QByteArray BenchFields::raw(int i) const
{
    const Span s = span(i);
    return s.p ? QByteArray(s.p, s.n) : QByteArray();
}

bool BenchFields::isEmpty(int i) const
{
    return span(i).n == 0;
}

qint32 BenchFields::toInt(int i) const
{
    const Span s = span(i);
    return benchwire::ParseInt(s.p, s.n);
}

// A cache hit needs the same length and the same bytes. The validity test stops the empty starting
// cache from matching a missing field before the first conversion. After that, a missing field
// converts once to 31.12.2099 00:00:00 and is then served from the cache.
QDateTime BenchFields::dateTime(int i) const
{
    // The records of one poll carry the same bench clock; building a local date-time asks the
    // C library for the time zone, so the last conversion is kept.
    thread_local QByteArray lastText;
    thread_local QDateTime lastValue;
    const Span s = span(i);
    const int n = s.p ? s.n : 0;
    if (n == lastText.size() && (n == 0 || std::memcmp(s.p, lastText.constData(), size_t(n)) == 0)
        && lastValue.isValid())
        return lastValue;
    lastValue = benchwire::ParseDateTime(s.p, n);
    // A null pointer is stored as empty text, so the memcmp above only ever reads valid memory.
    lastText = QByteArray(s.p ? s.p : "", n);
    return lastValue;
}
