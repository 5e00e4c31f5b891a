#include "benchframer.h"

#include <cstring>

void BenchFramer::append(const char *data, int len)
{
    if (!data || len <= 0)
        return;
    if (m_processing)
        m_incoming.append(data, len);
    else
        m_buf.append(data, len);
}

void BenchFramer::clearBuffer()
{
    m_buf.clear();
    m_incoming.clear();
    m_pos = 0;
    m_noHashBefore = 0;
}

void BenchFramer::reset()
{
    m_awaited = 0;
    if (!m_processing) {
        clearBuffer();
        return;
    }
    // The running pass still reads the record it took from m_buf: drop the text when it is done.
    m_discard = true;
    m_incoming.clear();
}

int BenchFramer::find(char c, int from) const
{
    const int size = m_buf.size();
    if (from >= size)
        return -1;
    const void *hit = std::memchr(m_buf.constData() + from, c, size_t(size - from));
    return hit ? int(static_cast<const char *>(hit) - m_buf.constData()) : -1;
}

void BenchFramer::compact()
{
    if (m_pos == 0)
        return;
    m_buf.remove(0, m_pos);
    m_noHashBefore = qMax(0, m_noHashBefore - m_pos);
    m_pos = 0;
}

void BenchFramer::bound(Handler &handler)
{
    const int size = bufferedSize();
    if (size <= m_maxBuffer)
        return;
    const int drop = size - m_keep;
    m_pos += drop;
    compact();
    handler.overflowDropped(drop);
}

void BenchFramer::process(Handler &handler)
{
    if (m_processing)
        return; // the running pass takes queued data when its record is done
    struct Guard {
        bool &flag;
        ~Guard() { flag = false; }
    } guard { m_processing };
    m_processing = true;
    for (;;) {
        pass(handler);
        if (m_discard) {
            m_discard = false;
            m_buf.clear();
            m_pos = m_noHashBefore = 0;
        }
        if (m_incoming.isEmpty())
            break;
        m_buf.append(m_incoming);
        m_incoming.clear();
    }
}

void BenchFramer::pass(Handler &handler)
{
    if (bufferedSize() <= 0) {
        compact();
        return;
    }
    // A terminator at the very front can never end an awaited record: drop one per pass.
    if (m_buf.at(m_pos) == '#')
        ++m_pos;

    for (;;) {
        if (m_awaited == 0)
            break;
        const int hashFrom = qMax(m_pos, m_noHashBefore);
        int h = find('#', hashFrom);
        if (h < 0) {
            m_noHashBefore = m_buf.size();
            break; // no complete record yet
        }
        m_noHashBefore = h;
        int p = find(m_awaited, m_pos);
        if (h == m_pos || p < 0)
            break; // nothing to take in this pass; wait for the next data event
        if (p > h) {
            // A terminator lies before the awaited letter: what precedes the letter is stale.
            m_pos = p;
            h = find('#', m_pos);
            if (h < 0) {
                // The letter has arrived but not its terminator: keep it for the next data event.
                m_noHashBefore = m_buf.size();
                break;
            }
            m_noHashBefore = h;
        }

        // Take the record [p, h].
        m_awaited = 0;
        const char *rec = m_buf.constData() + p;
        const int recLen = h - p + 1;
        m_pos = h + 1;
        handler.recordTaken(rec, recLen);

        const char letter = rec[0];
        int bodyLen = recLen - 2; // without letter and terminator
        const char *body = rec + 1;
        char marker = 0;
        if (recLen >= 2) {
            const char last = rec[recLen - 2];
            if (last >= 'a' && last <= 'z' && recLen > 2) {
                marker = last;
                handler.followUp(marker);
            }
        }
        if (bodyLen <= 0)
            break;
        // The handler may not touch the buffer; the body points into it until the pass ends.
        const bool stop = handler.evaluateRecord(letter, body, bodyLen);
        if (stop || m_discard)
            break; // after a reset the letter awaited now belongs to the new connection
        if (marker)
            m_awaited = char(marker - 'a' + 'A');
        if (m_awaited == 0)
            break;
    }
    compact();
    bound(handler);
}
