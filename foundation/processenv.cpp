/*
 * Holds the one ProcessEnv, built on first use by Env(), and the two separators; setting a null
 * QChar restores the default ',' or ';'.
 */
#include "processenv.h"

namespace {
QChar g_decimalSeparator = QLatin1Char(',');
QChar g_listSeparator = QLatin1Char(';');
} // namespace

ProcessEnv &Env()
{
    static ProcessEnv env;
    return env;
}

QChar DecimalSeparator() { return g_decimalSeparator; }
void SetDecimalSeparator(QChar c) { g_decimalSeparator = c.isNull() ? QLatin1Char(',') : c; }
QChar ListSeparator() { return g_listSeparator; }
void SetListSeparator(QChar c) { g_listSeparator = c.isNull() ? QLatin1Char(';') : c; }
