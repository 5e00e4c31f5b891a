// Cost of the program log per line, written through against queued (the flush of earlier builds
// wrote once a minute), and of a failure line (made durable with fdatasync), in the terms of the
// client's poll cycle: one tick (default 100 ms, "Programm"/"Connection_timer") writes about
// three lines (the command, the received record, a storage line for a data record).
//   logwrite [--lines N] [--dir DIR]   (DIR: where the log goes, default a temporary directory)
// Wall-clock time (the disk is part of the cost). Last line:
// RESULT logwrite through_us_per_line=... queued_us_per_line=... error_line_us=... poll_cycle_share_percent=...
#include "korvlib_logging.h"
#include "processenv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

namespace {

double mikrosProZeile(int n, const QString &praefix, const QString &kategorie)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < n; ++i)
        LibLog(kategorie, praefix + QString::number(i)); // distinct texts: nothing is coalesced
    return double(t.nsecsElapsed()) / 1000.0 / n;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int zeilen = 20000;
    QString dir;
    const QStringList a = app.arguments();
    for (int i = 1; i + 1 < a.size(); ++i) {
        if (a[i] == QLatin1String("--lines"))
            zeilen = qMax(100, a[i + 1].toInt());
        if (a[i] == QLatin1String("--dir"))
            dir = a[i + 1];
    }
    QTemporaryDir tmp(dir.isEmpty() ? QString() : dir + QStringLiteral("/logwrite-XXXXXX"));
    if (!tmp.isValid()) {
        std::fprintf(stderr, "no temporary directory\n");
        return 1;
    }
    Env().comLogging = true;
    Env().programName = QStringLiteral("VELKA_LOGBENCH");
    Env().commonAppDir = tmp.path();
    LibLog(QStringLiteral("S"), QStringLiteral("Start"));
    FlushLog(); // the day's file is open from here on
    const QString satz = QStringLiteral("D0001,20261214,120000,17,1,1,3,250,12500,4711,815,42,1,2,3,4,5,6,7,8,9,10,11,12,13,14 #");

    SetLogWriteThrough(true);
    const double durch = mikrosProZeile(zeilen, satz + QStringLiteral(" a"), QStringLiteral("I (D)"));
    SetLogWriteThrough(false);
    QElapsedTimer t;
    t.start();
    const double warteschlange = mikrosProZeile(zeilen, satz + QStringLiteral(" b"), QStringLiteral("I (D)"));
    const double nurEinreihen = warteschlange;
    FlushLog(); // the minute's flush, spread over its lines
    const double mitFlush = double(t.nsecsElapsed()) / 1000.0 / zeilen;
    SetLogWriteThrough(true);
    const int fehler = qMax(20, zeilen / 200);
    const double fehlerZeile = mikrosProZeile(fehler, QStringLiteral("Fehler beim Speichern (Messdaten) "), QStringLiteral("DB"));
    ShutdownLog();

    constexpr double kZyklusMs = 100.0, kZeilenProZyklus = 3.0;
    const double anteil = (durch - nurEinreihen) * kZeilenProZyklus / (kZyklusMs * 1000.0) * 100.0;
    std::printf("lines %d: written through %.2f us/line, queued %.2f us/line (with the flush %.2f), failure line with fdatasync %.1f us\n",
        zeilen, durch, nurEinreihen, mitFlush, fehlerZeile);
    std::printf("poll cycle %.0f ms with %.0f lines: write-through adds %.4f %% of the cycle\n", kZyklusMs,
        kZeilenProZyklus, anteil);
    std::printf("RESULT logwrite through_us_per_line=%.2f queued_us_per_line=%.2f queued_with_flush_us_per_line=%.2f error_line_us=%.1f poll_cycle_share_percent=%.4f\n",
        durch, nurEinreihen, mitFlush, fehlerZeile, anteil);
    return 0;
}
