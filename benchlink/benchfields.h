#pragma once
// Field access for one bench record. A record body is the text after the record letter and
// before the terminator; its fields are separated by "," and numbered from 1. Numbers on the
// wire are plain decimal integers; scaled values are divided by a fixed factor here. A field
// that is missing, empty, not an integer or outside the 32-bit range reads as 0.
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <vector>

class BenchFields
{
public:
    BenchFields() = default;
    BenchFields(const char *body, int len) { assign(body, len); }
    // Splits the body; the text must stay alive while the fields are read.
    void assign(const char *body, int len);

    int count() const { return int(m_fields.size()); }
    // Raw text of field i (1-based); empty for a field that does not exist.
    QByteArray raw(int i) const;
    // The text of field i without copying: pointer and length (nullptr, 0 when it does not exist).
    const char *data(int i, int *len) const
    {
        const Span s = span(i);
        *len = s.n;
        return s.p;
    }
    QString text(int i) const { return QString::fromLatin1(raw(i)); }
    bool isEmpty(int i) const;

    qint32 toInt(int i) const; // 0 for empty, non-integer or out of range
    qint16 toInt16(int i) const { return qint16(quint16(quint32(toInt(i)) & 0xFFFFu)); }
    double scaled(int i, double divisor) const { return double(toInt(i)) / divisor; }
    bool positive(int i) const { return toInt(i) > 0; }
    // "yyyymmddhhnnss" or "yymmddhhnnss"; an unusable date gives 31.12.2099, an unusable time 00:00:00.
    QDateTime dateTime(int i) const;

private:
    struct Span {
        const char *p;
        int n;
    };
    Span span(int i) const
    {
        if (i < 1 || i > int(m_fields.size()))
            return { nullptr, 0 };
        return m_fields[size_t(i - 1)];
    }
    std::vector<Span> m_fields;
};

// Pure conversions shared with the command encoders and tests.
namespace benchwire {
// Strict decimal integer: optional sign, digits only, within 32 bits; otherwise 0.
qint32 ParseInt(const char *p, int n);
QDate ParseDate(const char *p, int n); // "yyyymmdd" / "yymmdd"; else 31.12.2099
QTime ParseTime(const char *p, int n); // "hhnnss"; else 00:00:00
QDateTime ParseDateTime(const char *p, int n);
// value × factor, rounded to the nearest integer with halves to the even neighbour.
long long Scale(double value, double factor);
inline long long Round(double value)
{
    return Scale(value, 1.0);
}
// The PC clock as sent with "T": "yymmddhhnnss".
QString ClockText(const QDateTime &t);
} // namespace benchwire
