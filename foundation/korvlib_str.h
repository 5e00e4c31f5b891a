#pragma once
// Text, number and date helpers with the process formats: decimal separator from
// DecimalSeparator(), dates "dd.MM.yyyy", times "HH:mm:ss". Nothing here depends on the
// machine's locale.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

QString TimeOfDayText(const QDateTime &t);        // "hh:mm:ss:zzz"
QString DateText8(const QDate &d);                // "ddmmyyyy"
QString StampText12(const QDateTime &t);          // "yymmddhhnnss"
QString FixText(int decimals, double value);      // fixed point, process decimal separator
QString FixTextSep(int decimals, QChar sep, double value);
QString ZeroPad(long long value, int width);      // 7,3 -> "007"; 1234,3 -> "123"
QString PadRight(const QString &s, int width);
QString PadLeft(const QString &s, int width);
QString BitText16(quint16 w);                     // lowest bit first
QString BoolText(bool b);                         // "ja"/"nein" or "true"/"false" (Localized_Boolean)
QChar BoolDigit(bool b);
QString PickText(bool flag, const QString &a, const QString &b);
int PickInt(bool flag, int a, int b);
bool IsTrueText(const QString &s);                // the 14 true words
bool IsFalseText(const QString &s);               // the 13 false words
bool IsYesChar(const QString &s, int pos1);       // 1-based position; one of 1 J T Y j t y
bool IsNumericText(const QString &s);
long long LeadingInt(const QString &s);
std::optional<double> TextToNumber(const QString &s);
QString FieldOf(QChar sep, int index1, const QString &s);
QString CommaField(int index1, const QString &s);
int CommaInt(int index1, const QString &s);
QString CsvField(const QString &s, int index1);
long long CsvInt(const QString &s, int index1);
double CsvNumber(const QString &s, int index1);    // 0 when not a number
QString ListToQuoted(const QStringList &lines);
QStringList QuotedToList(const QString &s);
QString ReplaceFirst(const QString &s, const QString &oldText, const QString &newText);
QString ReplaceAll(const QString &s, const QString &oldText, const QString &newText);
QDate DateFromText(const QString &s);             // "yyyymmdd" / "yymmdd"; invalid -> 31.12.2099
QTime TimeFromText(const QString &s);             // "hhmmss"; invalid -> 00:00:00
QString IdentText(const QString &s);
QString CleanText(const QString &s);
QString TrimPath(const QString &s);
QString DirOf(const QString &path);

// Process formats for display and files.
QString FormatDate(const QDate &d);               // "dd.MM.yyyy"
QString FormatTime(const QTime &t);               // "HH:mm:ss"
QString FormatDateTime(const QDateTime &t);       // "dd.MM.yyyy HH:mm:ss"

// The five false/true text pairs of section "String_Constants" (fail/pass, inaktiv/aktiv,
// false/true, nein/ja, aus/ein). BoolText uses nein/ja or false/true; ReadStringConstants()
// (korvlib_ini.h) fills them from the settings file.
struct TStringConstants {
    QString fail = QStringLiteral("fail"), pass = QStringLiteral("pass");
    QString inaktiv = QStringLiteral("inaktiv"), aktiv = QStringLiteral("aktiv");
    QString falseText = QStringLiteral("false"), trueText = QStringLiteral("true");
    QString falsch = QStringLiteral("nein"), wahr = QStringLiteral("ja");
    QString aus = QStringLiteral("aus"), ein = QStringLiteral("ein");
};
TStringConstants &StringConstants();
