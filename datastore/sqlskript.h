#pragma once
// SQL scripts: splitting into statements. The terminator is ";" and can be changed with
// "SET TERM <new> <old>"; terminators inside quotes and comments do not count.
#include <QString>
#include <QStringList>

struct TSqlAnweisung {
    QString text; // without its terminator, trimmed
    int zeile = 0; // line of the script where the statement starts (1-based)
};

QVector<TSqlAnweisung> SqlSkriptZerlegen(const QString &skript);
// Client directives of interactive SQL tools that a script may carry and that need no database
// work here (COMMIT, SET NAMES, SET SQL DIALECT, SET AUTODDL, ...): true for such a statement.
bool IstClientAnweisung(const QString &anweisung);
