#pragma once
// The settings file: one process-wide in-memory image of BRENMAR.INI, typed reads that write a
// missing key back with its default (every value read is also kept in the variable store of
// variablen.h), writes that flush at once, and the maintenance file UPDATE.INI. Section names are upper-cased; lookups ignore letter case.
#include <QColor>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

// Where the image lives; set by the start-up (tests point it at a temporary file).
void SetIniPath(const QString &iniPath);
QString IniPath();

QString ReadIniString(const QString &section, const QString &key, const QString &def, int tag = 0);
QString ReadIniText(const QString &section, const QString &key, const QString &def, int tag = 0);
QString ReadIniPath(const QString &section, const QString &key, const QString &def, int tag = 0,
                    bool create = false);
int ReadIniInteger(const QString &section, const QString &key, int def, int tag = 0);
double ReadIniFloat(const QString &section, const QString &key, int tag, double def);
bool ReadIniBool(const QString &section, const QString &key, bool def, int tag = 0);
QColor ReadIniColor(const QString &section, const QString &key, const QColor &def, int tag = 0);
// left, top, right, bottom; values from a failing one on keep what was passed in.
void ReadIniRect(const QString &section, const QString &key, int &left, int &top, int &right, int &bottom);
QString ReadIniCoded(const QString &section, const QString &key, const QString &def);

void WriteIniString(const QString &section, const QString &key, const QString &value);
void WriteIniInteger(const QString &section, const QString &key, int value);
void WriteIniBool(const QString &section, const QString &key, bool value);
void WriteIniColor(const QString &section, const QString &key, const QColor &value);
void WriteIniFloat(const QString &section, const QString &key, int decimals, double value);
void WriteIniRect(const QString &section, const QString &key, int left, int top, int right, int bottom);
void WriteIniCoded(const QString &section, const QString &key, const QString &text);
void DeleteIniKey(const QString &section, const QString &key);
bool IniSectionExists(const QString &section);
QStringList IniSectionKeys(const QString &section);        // keys as stored
QStringList IniSectionLines(const QString &section);       // "key=value" lines
void IniEraseSection(const QString &section);
// Flush the image to disk and release it; the next access reloads. false when the flush failed
// (the "Fehler beim Schliessen von" message has then been shown and the image stays loaded).
bool CloseIni();
// Free the image without writing (process end).
void FreeIni();
QStringList IniAllLines();                                  // the whole image as file lines
// The settings file as it would be written now (the image when loaded, else the file on disk);
// used for the log's daily settings snapshot. Does not load or release the image.
QByteArray IniSnapshotBytes();
// Reads the text constants of section "String_Constants" into StringConstants() (korvlib_str.h).
void ReadStringConstants();

// Colour texts: "clRed" style names or "$00BBGGRR" (Delphi TColor order).
QString ColorToIniText(const QColor &c);
std::optional<QColor> ColorFromIniText(const QString &s);

// UPDATE.INI in the settings directory; called before every settings access.
void ApplyUpdateIni();
