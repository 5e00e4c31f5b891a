// velka_auswertung <command> [options]: the evaluation of stored cooling curves, trends and
// lifetimes, and the test report, for scripts and checks. `velka_auswertung --help` lists them.

#include "befehle.h"

#include <QApplication>
#include <QCoreApplication>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace auswertung_tool {

namespace {
// A function-local static, so commands registering from static initializers of other files find
// the map constructed whatever their order of initialization. Keyed by name, so --help lists the
// commands sorted by name.
std::map<std::string, Befehl> &register_()
{
    static std::map<std::string, Befehl> r;
    return r;
}
} // namespace

bool Anmelden(const Befehl &befehl)
{
    // A second registration under the same name replaces the first. The constant true lets a
    // command file keep the call's result in a static bool.
    register_()[befehl.name] = befehl;
    return true;
}

QString Option(const QStringList &argumente, const QString &name, const QString &vorgabe)
{
    // Only the first occurrence counts. A name that is the last argument has no value and yields
    // `vorgabe`: {"--db"} gives the default.
    const int i = argumente.indexOf(name);
    if (i < 0 || i + 1 >= argumente.size())
        return vorgabe;
    return argumente.at(i + 1);
}

QStringList Optionen(const QStringList &argumente, const QString &name)
{
    QStringList werte;
    // Stops one before the end, so a trailing name without a value adds nothing: {"--versuch",
    // "A", "--versuch"} gives {"A"}.
    for (int i = 0; i + 1 < argumente.size(); ++i)
        if (argumente.at(i) == name)
            werte << argumente.at(i + 1);
    return werte;
}

bool HatSchalter(const QStringList &argumente, const QString &name) { return argumente.contains(name); }

bool OptionenPruefen(const QStringList &argumente, const QStringList &mitWert, const QStringList &schalter,
    QString *fehler)
{
    for (int i = 0; i < argumente.size(); ++i) {
        const QString &a = argumente.at(i);
        // Options with a value are checked first and their value is skipped, so a value starting
        // with '-' (say "-3") is not taken for an unknown option.
        if (mitWert.contains(a)) {
            if (i + 1 >= argumente.size()) {
                *fehler = QStringLiteral("%1 braucht einen Wert").arg(a);
                return false;
            }
            ++i;
        } else if (schalter.contains(a)) {
            continue;
        } else if (a.startsWith(QLatin1Char('-'))) {
            *fehler = QStringLiteral("unbekannte Option \"%1\" (--help zeigt die Optionen)").arg(a);
            return false;
        } else {
            *fehler = QStringLiteral("unerwartetes Argument \"%1\" (--help zeigt die Optionen)").arg(a);
            return false;
        }
    }
    return true;
}

namespace {
QString grenze(double v) { return QString::number(v, 'g', 10); }
} // namespace

bool ZahlOption(const QStringList &argumente, const QString &name, double min, double max, double *ziel,
    QString *fehler, const QString &einheit)
{
    // An absent option is accepted and leaves *ziel as it was. A present one without a following
    // value gets an empty text, which fails the number check below.
    if (!argumente.contains(name))
        return true;
    const QString text = Option(argumente, name);
    bool ok = false;
    const double v = text.toDouble(&ok);
    // The finiteness check refuses infinite or NaN results, so the target only ever gets a finite
    // number within the bounds.
    if (!ok || !std::isfinite(v) || v < min || v > max) {
        *fehler = QStringLiteral("%1: eine Zahl von %2 bis %3%4 erwartet, nicht \"%5\"")
                      .arg(name, grenze(min), grenze(max), einheit.isEmpty() ? QString() : QStringLiteral(" ") + einheit, text);
        return false;
    }
    *ziel = v;
    return true;
}

bool GanzzahlOption(const QStringList &argumente, const QString &name, long long min, long long max,
    int *ziel, QString *fehler, const long long *ausnahme)
{
    if (!argumente.contains(name))
        return true;
    const QString text = Option(argumente, name);
    bool ok = false;
    const long long v = text.toLongLong(&ok);
    // With min 1, max 100 and an exception of 0: "0" is accepted, "101" and "-1" are refused with
    // "von 1 bis 100 (oder 0)", and "x" fails the conversion.
    if (!ok || ((v < min || v > max) && !(ausnahme && v == *ausnahme))) {
        *fehler = QStringLiteral("%1: eine ganze Zahl von %2 bis %3%4 erwartet, nicht \"%5\"")
                      .arg(name, QString::number(min), QString::number(max),
                          ausnahme ? QStringLiteral(" (oder %1)").arg(*ausnahme) : QString(), text);
        return false;
    }
    *ziel = int(v);
    return true;
}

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
    // No command at all counts as an error (help on stderr, exit 1); an explicit --help prints to
    // stdout and exits 0.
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
    // A --help anywhere after the command shows only that command's usage and stops before any
    // application object is made.
    for (int i = 2; i < argc; ++i)
        if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
            std::printf("velka_auswertung %s\n", it->second.hilfe);
            return 0;
        }
    std::unique_ptr<QCoreApplication> app;
    if (it->second.brauchtWidgets) {
        // Falls back to the offscreen platform only when no display and no platform has been
        // chosen, so widget commands also run on a machine without a screen.
        if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
            && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    // mid(2) drops the program path and the command name, so commands see only their own
    // arguments.
    QStringList argumente = QCoreApplication::arguments().mid(2);
    return it->second.ausfuehren(argumente);
}
