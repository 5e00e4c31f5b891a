#pragma once
// Measurement export: the columns of the measurement table (which also define what the export
// writes), the text forms of header, data lines and parameter block, and the export of a test's
// MESSDATEN rows into delimited text files. Files are Windows-1252 text; each is written under a
// temporary name and takes its final name only when complete.
#include "versuchskopf.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>

class FbDatabase;

enum class TMessspaltenArt { Text, Zeit, Zahl, Haken };

struct TMessspalte {
    QString feld; // MESSDATEN column
    QString caption; // the field name when the table has no caption of its own
    TMessspaltenArt art = TMessspaltenArt::Text;
    int nachkomma = 0; // number columns: decimals
    QString format; // number columns: display format, its trailing text is the unit ("0.0 °C")
    bool sichtbar = false; // visible at start
};

// The columns of the measurement table in their designed order.
const QVector<TMessspalte> &Messspalten();
int MessspalteIndex(const QString &feld); // -1 when unknown

// "0.0 °C" -> "°C": leading "+,-.0123456789" removed, then trimmed.
QString FormatEinheit(const QString &format);
// "0.0 °C" -> " °C": leading sign, digit, point and comma characters removed.
QString FormatRest(const QString &format);

struct TExportFormat {
    QChar trenner = QLatin1Char(';'); // field separator
    QChar komma = QLatin1Char(','); // decimal separator
    bool einheitImKopf = true; // "Export_Einheit_in_Header"
    bool einheitInDaten = false; // "Export_Einheit_in_Daten"
};

// Header line of the given columns (each caption followed by the separator).
QString ExportKopfzeile(const QVector<TMessspalte> &spalten, const TExportFormat &f);
// One field of a data line (without separator). Null values give an empty field.
QString ExportFeld(const TMessspalte &s, const QVariant &wert, const TExportFormat &f, bool trimmen);

// The parameter block. messexport: the form the measurement export writes (line 13 with one more
// separator at its start, an empty line 13 without root-t points); otherwise "Export V-Parameter".
// modusName: the name of the test's control mode.
QString Parameterblock(
    const TVersuchskopfDaten &rec, const TExportFormat &f, const QString &modusName, bool messexport);

// Writes a text as a file in Windows-1252, under a temporary name renamed when complete.
// false: *fehler says why; no file of that name is left behind.
bool ExportDateiSchreiben(const QString &pfad, const QString &text, QString *fehler);

struct TMessexportAuftrag {
    qint32 auftragKey = 0;
    QVector<TMessspalte> spalten; // visible columns in table order
    TExportFormat format;
    QString parameterblock; // empty: none
    bool alleSaetze = true; // "Daten und Ereignisse"; off: only EREIGNIS 4
    bool dateiProBauteil = true; // "Jedes Bauteil eine Datei"
    QVector<int> bauteile; // active device numbers, ascending
    QString verzeichnis; // directory of the files
    QString basisname; // file base name without extension
    QString erweiterung = QStringLiteral("csv");
    qint64 anzahl = 0; // rows of the test, for the progress display
    // Progress: text, rows done, row count. Returns false to cancel.
    std::function<bool(const QString &text, qint64 n, qint64 anzahl)> fortschritt;
};

struct TMessexportErgebnis {
    bool ok = false;
    bool abgebrochen = false;
    qint64 zeilen = 0; // data lines written
    QStringList dateien; // files written
    QString fehler;
};

// Every file is written under a temporary name and takes its name only when complete. A cancelled
// export leaves no file of what it was writing (device files finished before stay); an error
// leaves none of the failing file.
TMessexportErgebnis MessdatenExportieren(FbDatabase &db, const TMessexportAuftrag &a);

// The outside export tool: its column list (visible columns in table order; a caption that is not
// the field name becomes an alias with umlauts spelled out, blanks as "_" and other characters
// dropped), its arguments and the command line as the log shows it (password masked).
QString ExternSpaltenliste(const QVector<TMessspalte> &spalten);
struct TExternAufruf {
    QString programm;
    QStringList argumente;
    QString logzeile; // the whole command line, the password replaced by "****"
};
TExternAufruf ExternAufruf(const QString &tool, const QString &datenbank, const QString &passwort,
    const QString &ausgabedatei, const QString &trenner, const QString &spaltenliste, qint32 auftragKey);
