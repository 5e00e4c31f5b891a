// libFuzzer target of the bench record parser. The input is read as a sequence of steps; each
// step either sets the awaited letter (as a sent command does) or delivers a chunk of bytes.
// Every taken record is split into fields and read completely; status records are evaluated
// field by field. Checked after every step: the buffer stays bounded and the awaited letter is
// 0 or "A".."Z". Crashes, hangs and memory errors are found by the fuzzer and the sanitizer.
#include "benchfields.h"
#include "benchframer.h"
#include "statussatz.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

struct Handler : BenchFramer::Handler {
    bool evaluateRecord(char letter, const char *body, int len) override
    {
        if (len <= 0 || !body)
            std::abort();
        BenchFields f(body, len);
        long long sum = 0;
        for (int i = 0; i <= f.count() + 1; ++i) {
            sum += f.toInt(i) + f.toInt16(i);
            sum += f.dateTime(i).isValid() ? 1 : 0;
            sum += f.text(i).size();
        }
        if (letter == 'Z') {
            TStatussatz z;
            StatussatzLesen(f, (sum & 1) != 0, (sum & 2) != 0, z);
            TLivewerte l;
            LivewerteUebernehmen(z, l);
            sum += z.UhrzeitText.size() + z.CanStatus.size();
        }
        sink += sum;
        // Error answers to data, curve and status polls end the pass, as in the client.
        return (body[0] == 'E' || body[0] == 'F' || body[0] == '?')
            && (letter == 'D' || letter == 'H' || letter == 'I' || letter == 'N' || letter == 'Z');
    }
    long long sink = 0;
};

void check(const BenchFramer &framer)
{
    const char a = framer.awaited();
    if (!(a == 0 || (a >= 'A' && a <= 'Z'))) {
        std::fprintf(stderr, "awaited letter out of range: %d\n", int(a));
        std::abort();
    }
    if (framer.bufferedSize() > framer.maxBuffer()) {
        std::fprintf(stderr, "buffer above its bound: %d\n", framer.bufferedSize());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    BenchFramer framer;
    // Small bounds so that short inputs reach them; the logic is the same as with 1 MiB.
    framer.setBufferLimits(4096, 1024);
    Handler handler;
    size_t i = 0;
    while (i < size) {
        const uint8_t op = data[i++];
        if (op < 0x20) {
            // A command was sent: its first letter becomes the awaited one (any byte is offered).
            framer.setAwaited(char(i < size ? data[i++] : 'Z'));
        } else if (op == 0x20) {
            // A flood chunk to exercise the buffer bound.
            const int n = 512 + (i < size ? data[i++] : 0) * 16;
            QByteArray flood(n, i < size ? char(data[i]) : 'x');
            framer.append(flood);
            framer.process(handler);
        } else {
            const size_t n = qMin<size_t>(op - 0x20, size - i);
            framer.append(reinterpret_cast<const char *>(data + i), int(n));
            i += n;
            framer.process(handler);
        }
        check(framer);
    }
    framer.process(handler);
    check(framer);
    return 0;
}
