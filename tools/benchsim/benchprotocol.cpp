/*
 * Turns the bench's byte stream into commands and builds its answers. CommandSplitter collects raw
 * socket bytes and hands out trimmed commands cut at ";". parseCommand splits each one into a name
 * and comma-separated fields, which toInt and parseDateTime read strictly. Outgoing records are
 * built field by field with RecordBuilder, which uses scaled() to turn physical values into the
 * wire's fixed-point integers, and are closed with "#".
 */
#include "benchprotocol.h"

#include <cmath>

namespace benchsim {
namespace protocol {

void CommandSplitter::feed(const QByteArray &chunk)
{
    m_buffer.append(chunk);
    // The buffer is only discarded when it is over the limit and holds no ";" at all, and then it
    // is cleared as a whole. Once a command end is present, everything is kept for next() to take,
    // even past the limit.
    if (m_buffer.size() > m_max && !m_buffer.contains(CommandEnd)) {
        m_dropped += m_buffer.size();
        m_buffer.clear();
    }
}

bool CommandSplitter::next(QByteArray &command)
{
    // The loop quietly consumes empty commands such as ";;" or a line break before ";". For
    // example, the buffer " ;D;" yields "D" on the first call and leaves the buffer empty.
    while (true) {
        const int end = m_buffer.indexOf(CommandEnd);
        if (end < 0)
            return false;
        command = m_buffer.left(end).trimmed();
        m_buffer.remove(0, end + 1);
        if (!command.isEmpty())
            return true;
    }
}

Command parseCommand(const QByteArray &raw)
{
    Command c;
    c.raw = raw;
    if (raw.isEmpty())
        return c;
    int nameLength = 1;
    // Only these three prefixes give two-letter names. "PS1,2" becomes name "PS" with fields "1"
    // and "2", while "P5,3" becomes name "P" with fields "5" and "3".
    if (raw.startsWith("EA") || raw.startsWith("PS") || raw.startsWith("PN"))
        nameLength = 2;
    c.name = raw.left(nameLength);
    const QByteArray rest = raw.mid(nameLength);
    // An empty tail leaves the field list empty, so polls such as "D" have zero fields; "D," would
    // give two empty fields.
    if (!rest.isEmpty())
        c.fields = rest.split(',');
    return c;
}

bool toInt(const QByteArray &field, qint64 &value)
{
    // The 19-character cap includes the sign. toLongLong still reports overflow for 19-digit
    // values beyond the qint64 range.
    if (field.isEmpty() || field.size() > 19)
        return false;
    int i = 0;
    if (field.at(0) == '-' || field.at(0) == '+')
        i = 1;
    if (i == field.size())
        return false;
    for (int k = i; k < field.size(); ++k) {
        if (field.at(k) < '0' || field.at(k) > '9')
            return false;
    }
    bool ok = false;
    value = field.toLongLong(&ok);
    return ok;
}

qint64 scaled(double value, double factor)
{
    // For example, 12.25 * 10 = 122.5 rounds to 122, and 12.35 * 10 rounds to whatever the binary
    // product lies nearest to.
    const double v = std::nearbyint(value * factor); // default rounding mode: halves to even
    if (!std::isfinite(v))
        return 0;
    return qint64(v);
}

QByteArray dateTimeField(const QDateTime &t)
{
    return t.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1();
}

QDateTime parseDateTime(const QByteArray &field)
{
    QByteArray f = field;
    // The 12-digit short form gets the century "20" prepended to make the 14-digit form. Any other
    // length is rejected.
    if (f.size() == 12)
        f.prepend("20");
    if (f.size() != 14)
        return {};
    for (char ch : f) {
        if (ch < '0' || ch > '9')
            return {};
    }
    // fromString still returns an invalid QDateTime for digit strings that name no real time, such
    // as month 13.
    return QDateTime::fromString(QString::fromLatin1(f), QStringLiteral("yyyyMMddHHmmss"));
}

RecordBuilder &RecordBuilder::add(qint64 v)
{
    return add(QByteArray::number(v));
}

RecordBuilder &RecordBuilder::add(const QByteArray &text)
{
    // The letter is not counted as a field, so "D" plus add(5) and add(7) gives "D5,7".
    if (m_fields > 0)
        m_text.append(',');
    m_text.append(text);
    ++m_fields;
    return *this;
}

QByteArray RecordBuilder::finish(char followUp)
{
    QByteArray out = m_text;
    if (followUp)
        out.append(followUp);
    out.append(Terminator);
    return out;
}

QByteArray errorAnswer(char letter, int code)
{
    QByteArray a;
    a.append(letter);
    a.append('E');
    a.append(QByteArray::number(code));
    a.append(Terminator);
    return a;
}

QByteArray unknownAnswer(char letter)
{
    QByteArray a;
    a.append(letter);
    a.append('?');
    a.append(Terminator);
    return a;
}

} // namespace protocol
} // namespace benchsim
