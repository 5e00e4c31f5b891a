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

} // namespace auswertung_tool
