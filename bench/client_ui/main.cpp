// CPU time of Velka_Client while it runs the demonstration test on the simulated bench (24
// configured devices, loopback only) with the page "Werteverlauf" shown, so that the live charts
// take every status record. The client runs offscreen in a temporary application directory.
//   client_ui [--seconds S]   (default 30 measured seconds after 15 s of start-up)
// Last line: RESULT client_ui devices=24 seconds=S cpu_percent=<CPU time of the client ÷ wall time
// × 100, one core = 100>
// Long mode (S ≥ 120, for example --seconds 600): the simulator runs 80 times as fast as real time
// with its clock on simulated time (13 hours of bench time in 10 minutes), and the line also carries the CPU
// of the first and of the last minute, their ratio (last ÷ first; a flat cost per record gives about 1), the
// points the live charts hold at the end and the bench hours between their first and last point.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QVector>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// User plus system CPU time of a process in seconds (from /proc).
double cpuSekunden(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray s = f.readAll();
    const QList<QByteArray> felder = s.mid(s.lastIndexOf(')') + 2).split(' ');
    if (felder.size() < 15)
        return -1;
    return (felder.at(11).toDouble() + felder.at(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

void warten(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int sekunden = 30;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--seconds") == 0)
            sekunden = std::max(5, std::atoi(argv[i + 1]));
    QTemporaryDir tmp;
    if (!tmp.isValid())
        return 1;
    const QString appDir = tmp.filePath(QStringLiteral("app"));
    QDir().mkpath(appDir + QStringLiteral("/Config"));
    QDir().mkpath(tmp.filePath(QStringLiteral("locks")));
    QFile::copy(QStringLiteral(CLIENT_EXE), appDir + QStringLiteral("/Velka_Client"));
    QFile::copy(QStringLiteral(ZEITBASIS_DATEI), appDir + QStringLiteral("/Abkuehlkurve_T.csv"));
    QFile(appDir + QStringLiteral("/Velka_Client"))
        .setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // The simulated bench on a free loopback port, three strings of eight devices.
    const bool lang = sekunden >= 120;
    QProcess sim;
    // Long mode: the plant 80 times as fast as real time and its clock with it, so that ten minutes
    // bring more than the 12 hours the live charts hold (without a pace the plant's clock would race
    // through the charts' time window many times in the run).
    QStringList simArgs { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--acceleration"),
        lang ? QStringLiteral("80") : QStringLiteral("5"), QStringLiteral("--record-every"),
        QStringLiteral("10") };
    if (lang)
        simArgs << QStringLiteral("--sim-clock");
    sim.start(QStringLiteral(BENCHSIM_EXE), simArgs);
    if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000)) {
        std::fprintf(stderr, "client_ui: simulator did not start\n");
        return 1;
    }
    const QRegularExpressionMatch m
        = QRegularExpression(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"))
              .match(QString::fromLatin1(sim.readLine()));
    if (!m.hasMatch()) {
        std::fprintf(stderr, "client_ui: simulator printed no loopback port\n");
        return 1;
    }
    QFile ini(appDir + QStringLiteral("/Config/BRENMAR.INI"));
    ini.open(QIODevice::WriteOnly);
    ini.write(QStringLiteral(
        "[Velka]\r\nIPAdresse=127.0.0.1\r\nPort=%1\r\n[Programm]\r\nFullscreen=0\r\nAnzahl_straenge=3\r\n"
        "Anzahl_DUT_Strang1=8\r\nAnzahl_DUT_Strang2=8\r\nAnzahl_DUT_Strang3=8\r\n")
                  .arg(m.captured(1))
                  .toLatin1());
    ini.close();
    QProcess seed;
    seed.setWorkingDirectory(appDir);
    seed.start(QStringLiteral(DEMOSEED_EXE), QStringList());
    if (!seed.waitForFinished(60000) || seed.exitCode() != 0) {
        std::fprintf(stderr, "client_ui: demo test not stored: %s\n", seed.readAll().constData());
        return 1;
    }

    QProcess client;
    client.setWorkingDirectory(appDir);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Offscreen by default; VELKA_BENCH_XCB=1 keeps the caller's display (for example a virtual
    // one), where the window is painted as on a bench PC.
    if (qEnvironmentVariableIntValue("VELKA_BENCH_XCB") == 1)
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    else
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VELKA_NONINTERACTIVE"), QStringLiteral("1"));
    env.insert(QStringLiteral("VELKA_LOCK_DIR"), tmp.filePath(QStringLiteral("locks")));
    env.insert(QStringLiteral("VELKA_DEMO_AUTOSTART"), QStringLiteral("DEMO-1"));
    env.insert(QStringLiteral("VELKA_DEMO_SEITE"), QStringLiteral("Werteverlauf"));
    env.insert(QStringLiteral("VELKA_DEMO_SEITE_MS"), QStringLiteral("8000"));
    env.insert(QStringLiteral("VELKA_CHART_STATISTIK_MS"), QStringLiteral("10000"));
    client.setProcessEnvironment(env);
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(appDir + QStringLiteral("/Velka_Client"), QStringList());
    if (!client.waitForStarted(10000)) {
        std::fprintf(stderr, "client_ui: client did not start\n");
        return 1;
    }
    std::printf(
        "client_ui: simulator on loopback port %s, client started (pid %lld); %d s of start-up, then %d s "
        "measured\n",
        qPrintable(m.captured(1)), static_cast<long long>(client.processId()), 15, sekunden);
    std::fflush(stdout);
    warten(15000);
    const double c0 = cpuSekunden(client.processId());
    QElapsedTimer t;
    t.start();
    // CPU time at every whole minute (long mode), for the first and the last minute.
    QVector<double> minuten { c0 };
    for (int s = 60; lang && s <= sekunden; s += 60) {
        warten(int(s * 1000 - t.elapsed()));
        minuten << cpuSekunden(client.processId());
        std::printf("client_ui: minute %d: %.1f %% of a core\n", s / 60,
            (minuten.last() - minuten.at(minuten.size() - 2)) / 60.0 * 100.0);
        std::fflush(stdout);
    }
    warten(int(sekunden * 1000 - t.elapsed()));
    const double c1 = cpuSekunden(client.processId());
    const double wand = t.elapsed() / 1000.0;
    const bool laeuft = client.state() == QProcess::Running;
    client.terminate(); // SIGTERM: the client closes in order
    if (!client.waitForFinished(20000)) {
        client.kill();
        client.waitForFinished(5000);
    }
    sim.terminate();
    sim.waitForFinished(5000);
    const QString log = QString::fromLocal8Bit(client.readAll());
    for (const QString &z : log.split(QLatin1Char('\n')))
        if (z.startsWith(QLatin1String("VELKA_CHARTS")))
            std::printf("client_ui: %s\n", qPrintable(z.trimmed()));
    if (!laeuft || c0 < 0 || c1 < 0) {
        std::fprintf(stderr, "client_ui: client ended early:\n%s\n", qPrintable(log.right(2000)));
        return 1;
    }
    // The measurement counts only when the test really ran: the client's log shows the pre-run start.
    bool vorlauf = false;
    const QDir logs(tmp.filePath(QStringLiteral("Gemeinsame Dateien/VELKA_CLIENT")));
    for (const QString &name : logs.entryList({ QStringLiteral("*.Log") })) {
        QFile f(logs.filePath(name));
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains("Vorlauf Starten (V)"))
            vorlauf = true;
    }
    if (!vorlauf) {
        std::fprintf(stderr, "client_ui: the client did not start the pre-run of DEMO-1 (logs: %s; %s)\n",
            qPrintable(logs.entryList().join(QLatin1Char(' '))), qPrintable(log.right(1500)));
        return 1;
    }
    const double prozent = (c1 - c0) / wand * 100.0;
    std::printf("client CPU: %.2f s in %.1f s\n", c1 - c0, wand);
    // The client's last report of its charts.
    QString punkte = QStringLiteral("?"), voll = QStringLiteral("?"), zeichnungen = QStringLiteral("?"),
            stunden = QStringLiteral("?");
    const QRegularExpression stat(QStringLiteral(
        "VELKA_CHARTS punkte=(\\d+) stunden=([0-9.]+) zeichnungen=(\\d+) vollbilder=(\\d+)"));
    for (auto it = stat.globalMatch(log); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        punkte = m.captured(1);
        stunden = m.captured(2);
        zeichnungen = m.captured(3);
        voll = m.captured(4);
    }
    if (lang && minuten.size() >= 3) {
        const double erste = (minuten.at(1) - minuten.at(0)) / 60.0 * 100.0;
        const double letzte = (minuten.last() - minuten.at(minuten.size() - 2)) / 60.0 * 100.0;
        std::printf("RESULT client_ui devices=24 seconds=%d cpu_percent=%.1f first_min_percent=%.1f "
                    "last_min_percent=%.1f points=%s bench_hours=%s redraws=%s full_redraws=%s ratio=%.2f\n",
            sekunden, prozent, erste, letzte, qPrintable(punkte), qPrintable(stunden), qPrintable(zeichnungen),
            qPrintable(voll),
            erste > 0 ? letzte / erste : 0.0);
    } else {
        std::printf("RESULT client_ui devices=24 seconds=%d cpu_percent=%.1f points=%s\n", sekunden, prozent,
            qPrintable(punkte));
    }
    return 0;
}
