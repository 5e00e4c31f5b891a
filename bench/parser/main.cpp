// Parser throughput of the bench link.
//   parser [--records N]
// "D": framing and conversion of measurement records (storage excluded; it has its own
// benchmark). "Z": framing and the complete evaluation of status records as one poll brings
// them (24 devices chained with "z"), live values, plant values and chart points included.
// The floor is a plain scan of the same bytes for the terminator. Rates are records per second
// of CPU time of the main thread (one core), so other load on the machine does not lower them.
// Last line: RESULT parser d_records_per_s=... z_records_per_s=... z_logged_records_per_s=...
#include "benchframer.h"
#include "benchlink.h"
#include "korvlib_logging.h"
#include "processenv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// CPU time of this thread, ns.
class CpuTimer
{
public:
    void start() { m_start = now(); }
    void restart() { start(); }
    qint64 nsecsElapsed() const { return now() - m_start; }

private:
    static qint64 now()
    {
        timespec ts {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }
    qint64 m_start = 0;
};

QByteArray statusRecord(int device, int second, bool last)
{
    QByteArray s = "Z20261213140";
    s += QByteArray::number(100 + second % 60).right(2); // vary the second of the bench clock
    s += ",1,3,0,2,17,0,0," + QByteArray::number(device / 10 + 1) + "," + QByteArray::number(device)
        + ",0,0,TAIL,CAN0000001CAN0000002CAN0000003CAN0000004CAN005,10010010010,A0110,5,41,0,0,"
        + QByteArray::number(device);
    for (int i = 22; i <= 87; ++i)
        s += "," + QByteArray::number(1000 + i * 7 + device);
    s += last ? "#" : "z#";
    return s;
}

QByteArray dataRecord(int i)
{
    // One sweep over the devices shares a second of the bench clock.
    QByteArray s = "D17,20261213140" + QByteArray::number(100 + (i / 24) % 60).right(2) + ","
        + QByteArray::number(i) + "," + QByteArray::number(i) + ",4," + QByteArray::number(1 + i % 24) + ",1";
    for (int f = 8; f <= 58; ++f)
        s += "," + QByteArray::number(1000 + f * 13 + i % 100);
    return s + "#";
}

struct DHandler : BenchFramer::Handler {
    TMessdatensatz md;
    TVersuchskopfDaten kopf;
    long long taken = 0;
    bool evaluateRecord(char, const char *body, int len) override
    {
        BenchFields f(body, len);
        DatensatzLesen(f, false, md, kopf, [](int) { return QStringLiteral("DZyklus"); });
        ++taken;
        return false;
    }
};

long peakMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &l : f.readAll().split('\n'))
        if (l.startsWith("VmHWM:"))
            return l.mid(6).trimmed().split(' ').first().toLong() / 1024;
    return 0;
}

// Z records through the whole link; returns records per second.
double zRun(int records, long long *evaluated)
{
    BenchLink link;
    link.kopf().AUFTRAGKEY = 17;
    long long count = 0;
    QObject::connect(&link, &BenchLink::timeWindowAdvance, [&count](const QDateTime &) { ++count; });
    const int devices = AktiveBauteile().size();
    QVector<QByteArray> polls;
    for (int p = 0; p < 60; ++p) {
        QByteArray chunk;
        for (int d = 0; d < devices; ++d)
            chunk += statusRecord(AktiveBauteile().at(d), p, d == devices - 1);
        polls << chunk;
    }
    CpuTimer t;
    t.start();
    int sent = 0;
    for (int p = 0; sent < records; ++p) {
        link.setAwaitedLetter('Z');
        link.datenEmpfangen(polls.at(p % polls.size()));
        sent += devices;
    }
    const double s = t.nsecsElapsed() / 1e9;
    *evaluated = count;
    return count / s;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int records = 240000;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--records") == 0)
            records = qMax(1000, std::atoi(argv[i + 1]));
    QTemporaryDir tmp;
    Env().commonAppDir = tmp.path();
    SetLogDirectory(tmp.path());

    // Floor: one memchr scan per record over the same "D" bytes.
    QByteArray dStream;
    for (int i = 0; i < 1000; ++i)
        dStream += dataRecord(i);
    CpuTimer t;
    long long floorCount = 0;
    t.start();
    for (int r = 0; r < records / 1000; ++r) {
        const char *p = dStream.constData(), *end = p + dStream.size();
        while (const void *h = std::memchr(p, '#', size_t(end - p))) {
            ++floorCount;
            p = static_cast<const char *>(h) + 1;
        }
    }
    const double floorPerS = floorCount / (t.nsecsElapsed() / 1e9);

    // "D": framing and conversion, fed in chunks of 4 KiB as a socket delivers them.
    SetLogEnabled(false);
    DHandler dh;
    BenchFramer framer;
    t.restart();
    for (int r = 0; r < records / 1000; ++r) {
        for (int off = 0; off < dStream.size(); off += 4096) {
            framer.append(dStream.constData() + off, qMin(4096, dStream.size() - off));
            for (;;) {
                framer.setAwaited('D');
                const long long before = dh.taken;
                framer.process(dh);
                if (dh.taken == before)
                    break;
            }
        }
    }
    const double dPerS = dh.taken / (t.nsecsElapsed() / 1e9);

    long long zCount = 0, zLoggedCount = 0;
    const double zPerS = zRun(records, &zCount);
    SetLogEnabled(true);
    const double zLoggedPerS = zRun(records / 4, &zLoggedCount);
    FlushLog();

    std::printf("D records: %lld in framing+conversion, %.0f /s (floor: terminator scan %.0f /s)\n", dh.taken,
        dPerS, floorPerS);
    std::printf("Z records: %lld fully evaluated, %.0f /s with the program log off, %.0f /s with it on\n",
        zCount, zPerS, zLoggedPerS);
    std::printf(
        "RESULT parser d_records_per_s=%.0f z_records_per_s=%.0f z_logged_records_per_s=%.0f records=%d "
        "floor_records_per_s=%.0f ratio=%.3f peak_mb=%ld\n",
        dPerS, zPerS, zLoggedPerS, records, floorPerS, dPerS / floorPerS, peakMb());
    return (dh.taken > 0 && zCount > 0) ? 0 : 1;
}
