#pragma once
// Cuts the bench controller's byte stream into records. Every record begins with its letter and
// ends with "#"; only a record whose letter is the awaited one (the letter of the last command
// sent, or the upper-case form of a follow-up marker "a".."z" at the end of the previous record)
// is taken. Incomplete text stays in the buffer until more data arrives. The class does no I/O:
// it is fed byte chunks and hands each record to a handler, so it can be tested and fuzzed alone.
#include <QByteArray>

#include <atomic>

class BenchFramer
{
public:
    // Text beyond this size that holds no complete awaited record is dropped from the front.
    static constexpr int kMaxBuffer = 1 << 20;
    // What is kept of an overlong buffer: its newest part, enough for any partial record.
    static constexpr int kKeepAfterOverflow = 64 * 1024;

    class Handler
    {
    public:
        virtual ~Handler() = default;
        // One record: its letter and the text between the letter and the terminator (a follow-up
        // marker stays at its end). Returns true when the pass must end at once (an error answer
        // to a data, calibration, curve or status poll); the rest waits for the next data event.
        virtual bool evaluateRecord(char letter, const char *body, int len) = 0;
        // The record as received, terminator included (for the program log).
        virtual void recordTaken(const char *text, int len) { }
        virtual void followUp(char marker) { }
        virtual void overflowDropped(int count) { }
    };

    // 0 = no answer pending, else "A".."Z".
    char awaited() const { return m_awaited; }
    // Anything but "A".."Z" clears the awaited letter.
    void setAwaited(char c) { m_awaited = (c >= 'A' && c <= 'Z') ? c : 0; }
    void clearAwaited() { m_awaited = 0; }
    bool answerPending() const { return m_awaited != 0; }

    // Bounds of the buffer (the fuzzer uses small ones to reach them quickly).
    void setBufferLimits(int maxBuffer, int keepAfterOverflow)
    {
        m_maxBuffer = qMax(16, maxBuffer);
        m_keep = qBound(1, keepAfterOverflow, m_maxBuffer);
    }
    int maxBuffer() const { return m_maxBuffer; }

    // Data that arrives while a record is being evaluated (a dialog let the event loop run) is
    // queued and taken after that record.
    void append(const char *data, int len);
    void append(const QByteArray &chunk) { append(chunk.constData(), chunk.size()); }
    // Cuts and evaluates every complete awaited record. Never loops on data it cannot take.
    void process(Handler &handler);

    int bufferedSize() const { return m_buf.size() - m_pos; }
    QByteArray buffered() const { return m_buf.mid(m_pos); }
    void clearBuffer();
    // A connection ended or began: nothing received so far may be joined to what comes next, and
    // no answer is awaited any more. Safe during an evaluation (a dialog let the event loop run):
    // the record being evaluated stays valid until its handler returns, then the rest is dropped.
    void reset();

private:
    void pass(Handler &handler);
    int find(char c, int from) const;
    void compact();
    void bound(Handler &handler);

    QByteArray m_buf;
    int m_pos = 0; // start of the unconsumed text in m_buf
    int m_noHashBefore = 0; // no terminator lies in [m_pos, m_noHashBefore)
    // Read by the program log from any thread (the letter in each log line's category).
    std::atomic<char> m_awaited { 0 };
    int m_maxBuffer = kMaxBuffer;
    int m_keep = kKeepAfterOverflow;
    bool m_processing = false;
    bool m_discard = false; // reset during an evaluation: drop the buffer when the handler returns
    QByteArray m_incoming; // chunks received during an evaluation
};
