// benchsim: simulated bench controller for demos, operator training and end-to-end tests.
#include "benchconfig.h"
#include "benchserver.h"

#include <QCoreApplication>
#include <QDateTime>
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
    // The first line on stdout names the port, so scripts can use --port 0.
    std::printf("benchsim listening on %s:%u with %d devices\n", qPrintable(config.address),
        unsigned(server.port()), config.deviceCount());
    std::fflush(stdout);
    return app.exec();
}
