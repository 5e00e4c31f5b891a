// velka_auswertung <command> [options]: the evaluation of stored cooling curves, trends and
// lifetimes, and the test report, for scripts and checks. `velka_auswertung --help` lists them.

#include "befehle.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace auswertung_tool {

namespace {
std::map<std::string, Befehl> &register_()
{
    static std::map<std::string, Befehl> r;
    return r;
}
} // namespace

bool Anmelden(const Befehl &befehl)
{
    register_()[befehl.name] = befehl;
    return true;
}

QString Option(const QStringList &argumente, const QString &name, const QString &vorgabe)
{
    const int i = argumente.indexOf(name);
    if (i < 0 || i + 1 >= argumente.size())
        return vorgabe;
    return argumente.at(i + 1);
}

QStringList Optionen(const QStringList &argumente, const QString &name)
{
    QStringList werte;
    for (int i = 0; i + 1 < argumente.size(); ++i)
        if (argumente.at(i) == name)
            werte << argumente.at(i + 1);
    return werte;
}

bool HatSchalter(const QStringList &argumente, const QString &name) { return argumente.contains(name); }

} // namespace auswertung_tool

namespace {
void hilfe(FILE *aus)
{
    std::fprintf(aus, "velka_auswertung <Befehl> [Optionen]\n\n");
    for (const auto &[name, b] : auswertung_tool::register_())
        std::fprintf(aus, "%s\n", b.hilfe);
}
} // namespace

int main(int argc, char **argv)
{
    const auto &befehle = auswertung_tool::register_();
    if (argc < 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h") {
        hilfe(argc < 2 ? stderr : stdout);
        return argc < 2 ? 1 : 0;
    }
    const auto it = befehle.find(argv[1]);
    if (it == befehle.end()) {
        std::fprintf(stderr, "velka_auswertung: unbekannter Befehl \"%s\"\n", argv[1]);
        hilfe(stderr);
        return 1;
    }
    std::unique_ptr<QCoreApplication> app;
    if (it->second.brauchtWidgets) {
        if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
            && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QStringList argumente = QCoreApplication::arguments().mid(2);
    return it->second.ausfuehren(argumente);
}
