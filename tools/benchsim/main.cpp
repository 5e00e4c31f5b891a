// benchsim: simulated bench controller for demos, operator training and end-to-end tests.
#include "benchconfig.h"
#include "benchserver.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("benchsim"));

    benchsim::BenchConfig config;
    QString error, help;
    bool helpRequested = false;
    if (!benchsim::parseBenchArguments(app.arguments(), config, error, helpRequested, help)) {
        std::fprintf(stderr, "benchsim: %s\n%s", qPrintable(error), qPrintable(help));
        return 2;
    }
    if (helpRequested) {
        std::fputs(qPrintable(help), stdout);
        return 0;
    }
    benchsim::BenchServer server(config);
    QObject::connect(&server, &benchsim::BenchServer::logLine, [](const QString &line) {
        std::fprintf(stderr, "%s %s\n",
            qPrintable(QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz"))),
            qPrintable(line));
    });
    if (!server.start(&error)) {
        std::fprintf(stderr, "benchsim: cannot listen on %s:%d: %s\n", qPrintable(config.address),
            config.port, qPrintable(error));
        return 1;
    }
    // The truth of every device's failure mode: to the log, and to --failure-table for tests and
    // benchmarks.
    const QString truth = server.simulation().failureModeTable();
    std::fprintf(stderr, "benchsim: Bauform %s, Ausfallarten:\n%s",
        benchsim::deviceTypeName(config.deviceType), qPrintable(truth));
    if (!config.failureTable.isEmpty()) {
        QFile f(config.failureTable);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(truth.toUtf8()) < 0) {
            std::fprintf(stderr, "benchsim: cannot write %s\n", qPrintable(config.failureTable));
            return 1;
        }
    }
    // The first line on stdout names the port, so scripts can use --port 0.
    std::printf("benchsim listening on %s:%u with %d devices\n", qPrintable(config.address),
        unsigned(server.port()), config.deviceCount());
    std::fflush(stdout);
    return app.exec();
}
