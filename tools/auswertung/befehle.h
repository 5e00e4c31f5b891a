#pragma once
// The commands of velka_auswertung. A command file registers itself with a line such as
//   static const bool angemeldet = auswertung_tool::Anmelden({"zth", "…hilfe…", false, &zthBefehl});
// and returns the program's exit code: 0 done, 1 bad input or a failed evaluation (with a clear
// message on stderr).

#include <QStringList>

namespace auswertung_tool {

struct Befehl {
    const char *name;
    const char *hilfe;       // one usage line or more, shown by --help
    bool brauchtWidgets;     // true: runs under a QApplication (offscreen without a display)
    int (*ausfuehren)(const QStringList &argumente); // the arguments after the command name
};

bool Anmelden(const Befehl &befehl);

// Options of the form "--name value": the value after the first "--name", or `vorgabe`.
QString Option(const QStringList &argumente, const QString &name, const QString &vorgabe = {});
// Every value of a repeated option ("--versuch A --versuch B").
QStringList Optionen(const QStringList &argumente, const QString &name);
bool HatSchalter(const QStringList &argumente, const QString &name);

// Refuses what a command does not know: an option not in `mitWert` or `schalter`, an option of
// `mitWert` without its value, or a stray argument. false with the reason in *fehler.
bool OptionenPruefen(const QStringList &argumente, const QStringList &mitWert, const QStringList &schalter,
    QString *fehler);

// A number option within [min, max]: absent leaves *ziel as it is; given but no number or out of
// range is refused naming the allowed range (`einheit` for the message, e.g. "s").
bool ZahlOption(const QStringList &argumente, const QString &name, double min, double max, double *ziel,
    QString *fehler, const QString &einheit = {});
// A whole number within [min, max], or `ausnahme` (e.g. 0 for "none") when it is not in the range.
bool GanzzahlOption(const QStringList &argumente, const QString &name, long long min, long long max,
    int *ziel, QString *fehler, const long long *ausnahme = nullptr);

} // namespace auswertung_tool
