#pragma once
// Number formats of the edit fields and the item lists of the settings file: pure text rules that
// the number edit, the screen layout pass and the parameter rules share.
#include <QString>
#include <QStringList>

// Key base of an edit field: upper-cased name with its first "_WARN" removed.
QString EingabeSchluessel(const QString &objectName);
// Unit of a display format: everything up to and including its last blank removed.
QString EinheitAusFormat(const QString &format);
// ",0" or ",0.00" etc., one blank, then the unit ("150 A").
QString AnzeigeFormat(int nachkomma, const QString &einheit);
// The number with that many decimals and the process decimal separator.
QString FeldZahl(double v, int nachkomma);
// "<min><unit> - <max><unit>" with the decimals and the process decimal separator; the unit
// with one leading blank.
QString HinweisText(double min, double max, int nachkomma, const QString &einheit);
// Decimals and the text after the number of a display format (first ";" section).
int FormatNachkomma(const QString &format);
QString FormatSuffix(const QString &format);
// Number text with the process decimal separator, no trailing zeros ("0,2", "300").
QString KurzZahl(double v);

// Item list of "Listen": trim; with a leading double quote, blanks next to quotes are dropped,
// quotes toggle the quoted state and "," outside quotes separates; otherwise every "," separates.
QStringList ListeAusText(const QString &text);
QString ListeZuText(const QStringList &items); // items in double quotes joined by ","
