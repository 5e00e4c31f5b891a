#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QVector>

namespace benchsim {

// The bench side of the wire format: commands arrive as letters, fields separated by "," and a
// closing ";"; records leave as a letter, fields separated by ",", an optional follow-up marker
// (lower-case letter) and the terminator "#". Numbers are decimal integers, scaled by fixed factors.
namespace protocol {

constexpr char Terminator = '#';
constexpr char CommandEnd = ';';

// Collects received bytes and cuts complete commands at ";". Bytes without a ";" beyond maxPending
// are dropped from the front, so a peer that sends endless garbage cannot grow the buffer.
class CommandSplitter
{
public:
    explicit CommandSplitter(int maxPending = 64 * 1024)
        : m_max(maxPending)
    { }
    void feed(const QByteArray &chunk);
    // Takes the next complete command (without ";", surrounding blanks and line breaks trimmed).
    bool next(QByteArray &command);
    int droppedBytes() const { return m_dropped; }
    void clear() { m_buffer.clear(); }

private:
    QByteArray m_buffer;
    int m_max;
    int m_dropped = 0;
};

struct Command {
    QByteArray name; // "Z", "D", ..., or the two-letter names "EA", "PS", "PN"
    QList<QByteArray> fields; // fields after the name; empty for the polls
    QByteArray raw;
    char letter() const { return name.isEmpty() ? '\0' : name.at(0); }
};

// Splits a command into name and fields. The name is "EA", "PS" or "PN" when the text starts with
// them, otherwise the first character.
Command parseCommand(const QByteArray &raw);

// Strict integer field: optional sign and digits only.
bool toInt(const QByteArray &field, qint64 &value);

// Rounds value * factor to the nearest integer, halves to the even neighbour.
qint64 scaled(double value, double factor);

// Bench clock as "yyyymmddhhnnss".
QByteArray dateTimeField(const QDateTime &t);
// Parses "yymmddhhnnss" (century 20) or "yyyymmddhhnnss"; invalid gives an invalid QDateTime.
QDateTime parseDateTime(const QByteArray &field);

// Builds one record: the letter, then the fields.
class RecordBuilder
{
public:
    explicit RecordBuilder(char letter) { m_text.append(letter); }
    RecordBuilder &add(qint64 v);
    RecordBuilder &add(const QByteArray &text);
    RecordBuilder &addScaled(double v, double factor) { return add(scaled(v, factor)); }
    // Closes the record with an optional follow-up marker (0 for none) and "#".
    QByteArray finish(char followUp = 0);
    int fieldCount() const { return m_fields; }

private:
    QByteArray m_text;
    int m_fields = 0;
};

// Error answer: letter, "E" and the code, e.g. "DE107#".
QByteArray errorAnswer(char letter, int code);
// Answer to an unknown command: letter and "?".
QByteArray unknownAnswer(char letter);

} // namespace protocol
} // namespace benchsim
