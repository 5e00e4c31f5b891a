/*
 * Builds the fixed column table of the measurement data and turns MESSDATEN rows into delimited
 * Windows-1252 text: the header line, each field, the parameter block and whole export files.
 * Messspalten builds the table once; ExportKopfzeile and ExportFeld read each column's kind,
 * decimals and format, and the text after the format's leading number pattern is the unit.
 * MessdatenExportieren selects the chosen columns plus two filter columns and walks the rows
 * either once per device or once for the whole test. It writes through ExportDatei, which buffers
 * lines and commits its QSaveFile only after the last row. ExternSpaltenliste and ExternAufruf
 * instead build the column list and the arguments for an outside export tool.
 */
#include "export.h"

#include "fbdatabase.h"
#include "korvlib_str.h"

#include <QDir>
#include <QSaveFile>

namespace {

// A null caption falls back to the field name, so ExternSpaltenliste later lists such a column
// without an alias. Field names are read as Latin-1; captions and formats are read as UTF-8
// because they carry characters such as the degree sign.
TMessspalte spalte(const char *feld, const char *caption, TMessspaltenArt art, int nk = 0,
    const char *format = "", bool sichtbar = false)
{
    TMessspalte s;
    s.feld = QString::fromLatin1(feld);
    s.caption = caption ? QString::fromUtf8(caption) : s.feld;
    s.art = art;
    s.nachkomma = nk;
    s.format = QString::fromUtf8(format);
    s.sichtbar = sichtbar;
    return s;
}

// MessdatenExportieren takes column i of its column list from select position i, so the caller's
// list in this order fixes both the SELECT and the file layout. Only time, cycle, string, device
// and event text have sichtbar set.
QVector<TMessspalte> spaltenAufbauen()
{
    using A = TMessspaltenArt;
    const A T = A::Text, Z = A::Zahl;
    return {
        spalte("AUFTRAGKEY", nullptr, T),
        spalte("ZEITPUNKT", "Zeit", A::Zeit, 0, "", true),
        spalte("ZYKLUSNR", "Zyklus", T, 0, "", true),
        spalte("STRANG", "Strang", T, 0, "", true),
        spalte("BAUTEILNR", "Dut", T, 0, "", true),
        spalte("EREIGNIS", nullptr, T),
        spalte("EREIGNISTEXT", "Ereignis", T, 0, "", true),
        spalte("VF_ENDE", "Vf Ende", Z, 0, "0 mV"),
        spalte("VF_ANFANG", "Vf Anf", Z, 0, "0 mV"),
        spalte("VM_ANFANG", "Vm Anf", Z, 1, "0.0 mV"),
        spalte("VM_ENDE", "Vm Ende", Z, 1, "0.0 mV"),
        spalte("VM_0", nullptr, Z, 1, "0.0 mV"),
        spalte("TVM_ANFANG", "tVm ANf", Z, 1, "0.0 °C"),
        spalte("TVM_ENDE", "tVm Ende", Z, 1, "0.0 °C"),
        spalte("TVM_0", "tVm 0", Z, 1, "0.00 °C"),
        spalte("DELTA_TVM", "Delta tVm", Z, 1, "0.0 °C"),
        spalte("PV", nullptr, Z, 1, "0.0 W"),
        spalte("IG", nullptr, Z, 0, "0 µA"),
        spalte("VG", nullptr, Z, 0, "0 mV"),
        spalte("VGETH", nullptr, Z, 0, "0 mV"),
        spalte("FUNKTION", "Fu", T),
        spalte("DURCHFLUSS_BAUTEIL", "DF Dut", Z, 1, "0.0 l/min"),
        spalte("TEMP_MAX_A", "T max A", Z, 1, "0.0 °C"),
        spalte("TEMP_MIN_A", "T min A", Z, 1, "0.0 °C"),
        spalte("TEMP_MAX_B", "T max B", Z, 1, "0.0 °C"),
        spalte("TEMP_MIN_B", "T min B", Z, 1, "0.0 °C"),
        spalte("TEMP_MAX_C", "T max C", Z, 1, "0.0 °C"),
        spalte("TEMP_MAX_D", "T max D", Z, 1, "0.0 °C"),
        spalte("TEMP_MIN_C", "T min C", Z, 1, "0.0 °C"),
        spalte("TEMP_MIN_D", "T min D", Z, 1, "0.0 °C"),
        spalte("TEMP_MAX_KK", "T max KK", Z, 1, "0.0 °C"),
        spalte("TEMP_MIN_KK", "T min KK", Z, 1, "0.0 °C"),
        spalte("SUMMENSTROM", "I", Z, 1, "0.0 A"),
        spalte("SPANNUNG", nullptr, Z, 2, "0.0 V"),
        spalte("TEMP_KUEHLWASSER", "T System", Z, 1, "0.0 °C"),
        spalte("TEMP_STRANG", "T Rücklauf", Z, 1, "0.0 °C"),
        spalte("TEMP_VORLAUF", "T Vorlauf", Z, 1, "0.0 °C"),
        spalte("DURCHFLUSS_STRANG", "DF STrang", Z, 1, "0.0 l/min"),
        spalte("DRUCK_STRANG", nullptr, Z, 2, ",0.0 bar"),
        spalte("RTH_A", "Rth A", Z, 1, "0.0 K/W"),
        spalte("RTH_B", "Rth B", Z, 1, "0.0 K/W"),
        spalte("RTH_C", "Rth C", Z, 1, "0.0 K/W"),
        spalte("RTH_D", "Rth D", Z, 1, "0.0 K/W"),
        spalte("WT", nullptr, T),
        spalte("EXPOL_STEIGUNG", nullptr, Z, 0, ",0.00"),
        spalte("KLIMA_AKTIV", "Klimasteuerung", A::Haken),
        spalte("KLIMA_TEMPERATUR", "T Klimaschrank", Z, 1, "0.0 °C"),
        spalte("KLIMA_FEUCHTE", "Sigma ", Z, 2, "0.0 %"),
        spalte("TVD_0", nullptr, Z, 1, "0.0 °C"),
        spalte("VD_ANFANG", nullptr, Z, 0, "0 mV"),
        spalte("VD_ENDE", nullptr, Z, 0, "0 mV"),
        spalte("VD_0", nullptr, Z, 0, "0 mV"),
        spalte("TVD_ANFANG", nullptr, Z, 1, "0.0 °C"),
        spalte("TVD_ENDE", nullptr, Z, 1, "0.0 °C"),
        spalte("DELTA_TVD", nullptr, Z, 1, "0.0 °C"),
    };
}

// Counts the leading pattern characters of a format. For example, "0.0 °C" gives 3 ("0", ".", "0")
// and ",0.00" gives 5. A format that starts with its unit, or is empty, gives 0 and is kept whole.
int fuehrendeZeichen(const QString &format)
{
    int i = 0;
    while (i < format.size() && QStringLiteral("+,-.0123456789").contains(format.at(i)))
        ++i;
    return i;
}

// The digits come from the column's decimals and the export's decimal separator; the format's own
// pattern is not used for them, only its trailing unit.
QString zahl(double v, int nk, QChar komma)
{
    return FixTextSep(nk, komma, v);
}

// "dd.MM.yyyy HH:mm:ss" without the general date formatter (one call per exported row).
QString zeitText(const QDateTime &t)
{
    // An invalid time gives an empty field, the same as a null value.
    if (!t.isValid())
        return QString();
    const QDate d = t.date();
    const QTime z = t.time();
    // The text always has 19 characters: day at 0-1, month at 3-4, the year as two two-digit
    // halves at 6-9, and the time at 11-18. zwei keeps only the last two decimal digits of its
    // value, so a year of 1234 is written as "12" and then "34".
    QChar b[19];
    auto zwei = [&b](int pos, int v) {
        b[pos] = QLatin1Char(char('0' + v / 10 % 10));
        b[pos + 1] = QLatin1Char(char('0' + v % 10));
    };
    zwei(0, d.day());
    b[2] = QLatin1Char('.');
    zwei(3, d.month());
    b[5] = QLatin1Char('.');
    zwei(6, d.year() / 100);
    zwei(8, d.year() % 100);
    b[10] = QLatin1Char(' ');
    zwei(11, z.hour());
    b[13] = QLatin1Char(':');
    zwei(14, z.minute());
    b[16] = QLatin1Char(':');
    zwei(17, z.second());
    return QString(b, 19);
}

} // namespace

// The list is built on the first call and kept for the rest of the process; a function-local
// static is initialised once, even when threads race to the first call.
const QVector<TMessspalte> &Messspalten()
{
    static const QVector<TMessspalte> s = spaltenAufbauen();
    return s;
}

// Searches linearly and ignores case. The result indexes Messspalten, not a caller's subset of it.
int MessspalteIndex(const QString &feld)
{
    const QVector<TMessspalte> &s = Messspalten();
    for (int i = 0; i < s.size(); ++i)
        if (s.at(i).feld.compare(feld, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// A format with no unit, such as ",0.00", gives an empty unit, so the header shows "[]" after such
// a number column.
QString FormatEinheit(const QString &format)
{
    return format.mid(fuehrendeZeichen(format)).trimmed();
}

// Unlike FormatEinheit, the leading blank is kept, so a data field reads as the number, a blank
// and the unit.
QString FormatRest(const QString &format)
{
    return format.mid(fuehrendeZeichen(format));
}

// Every caption, the last one included, is followed by the separator, just as every data line ends
// in one. Only number columns get a unit in brackets, and only when einheitImKopf is set.
QString ExportKopfzeile(const QVector<TMessspalte> &spalten, const TExportFormat &f)
{
    QString z;
    for (const TMessspalte &s : spalten) {
        z += s.caption;
        if (s.art == TMessspaltenArt::Zahl && f.einheitImKopf)
            z += QStringLiteral(" [") + FormatEinheit(s.format) + QLatin1Char(']');
        z += f.trenner;
    }
    return z;
}

QString ExportFeld(const TMessspalte &s, const QVariant &wert, const TExportFormat &f, bool trimmen)
{
    // Invalid and null values give an empty field before the column kind is looked at.
    if (!wert.isValid() || wert.isNull())
        return QString();
    switch (s.art) {
    case TMessspaltenArt::Zahl: {
        QString t = zahl(wert.toDouble(), s.nachkomma, f.komma);
        if (f.einheitInDaten)
            t += FormatRest(s.format);
        return t;
    }
    case TMessspaltenArt::Zeit:
        return zeitText(wert.toDateTime());
    case TMessspaltenArt::Haken:
    case TMessspaltenArt::Text:
        break;
    }
    const QString t = wert.toString();
    return trimmen ? t.trimmed() : t;
}

// Each entry of z becomes one line ending in a plain "\n", unlike the "\r\n" of
// ExportDatei::zeile. Values with decimals go through zahl and so use the export's decimal
// separator; integer values go through QString::number.
QString Parameterblock(
    const TVersuchskopfDaten &r, const TExportFormat &f, const QString &modusName, bool messexport)
{
    const QString S(f.trenner);
    const QChar k = f.komma;
    QStringList z;
    z << QStringLiteral("Versuch:") + S + r.VERSUCHSNR + S;
    z << QStringLiteral("Bauteilart:") + S + BauteilartKurzname(r.BAUTEILART) + S + r.BAUTEILTYP;
    z << QStringLiteral("Laststrom:") + S + zahl(r.LASTSTROM, 2, k) + QStringLiteral(" A");
    z << QStringLiteral("Lastdauer:") + S + zahl(r.LASTDAUER_STRANG1, 2, k) + QStringLiteral(" s") + S
            + zahl(r.LASTDAUER_STRANG2, 2, k) + QStringLiteral(" s") + S + zahl(r.LASTDAUER_STRANG3, 2, k)
            + QStringLiteral(" s");
    z << QStringLiteral("VGate:") + S + QString::number(r.GATESPANNUNG) + QStringLiteral(" mV");
    z << QStringLiteral("VGate/off:") + S + QString::number(r.GATESPANNUNG_OFF) + QStringLiteral(" mV");
    z << QStringLiteral("Steuerung:") + S + QString(r.REGELUNG) + QStringLiteral(" - ") + modusName;
    // A KUEHLUNG value outside 0..2 gives an empty text rather than an index into the array.
    static const char *const kuehlung[] = { "aus", "immer ", "antizyklisch" };
    const QString kt
        = r.KUEHLUNG >= 0 && r.KUEHLUNG <= 2 ? QString::fromLatin1(kuehlung[r.KUEHLUNG]) : QString();
    z << QStringLiteral("Temp.Regelung:") + S + QStringLiteral("Kühlung: ") + S + kt + S
            + QStringLiteral("Kühltemperaturen:") + S + zahl(r.KUEHLTEMPERATUR_STRANG1, 1, k)
            + QStringLiteral(" °C") + S + zahl(r.KUEHLTEMPERATUR_STRANG2, 1, k) + QStringLiteral(" °C") + S
            + zahl(r.KUEHLTEMPERATUR_STRANG3, 1, k) + QStringLiteral(" °C");
    // The heating line exists only when ZUHEIZEN is set, so every later line moves down by one
    // when it is present.
    if (r.ZUHEIZEN)
        z << S + S + S + QStringLiteral("zuheizen ") + S + zahl(r.ZUHEIZEN_STRANG1, 1, k)
                + QStringLiteral(" % ") + S + zahl(r.ZUHEIZEN_STRANG2, 1, k) + QStringLiteral(" % ") + S
                + zahl(r.ZUHEIZEN_STRANG3, 1, k) + QStringLiteral(" %");
    z << QStringLiteral("Messpunkte") + S + QStringLiteral("Last Anf.:") + S
            + QString::number(r.MESSPUNKT_LANFANG) + QStringLiteral(" ms");
    z << S + QStringLiteral("Mess Anf.:") + S + QString::number(r.MESSPUNKT_MANFANG) + QStringLiteral(" µs");
    z << QStringLiteral("Messstrom:") + S + zahl(r.MESSSTROM, 0, k) + QStringLiteral(" mA");
    const QString wurzel = QStringLiteral("Wurzel(t)") + S + QStringLiteral("P1:") + S
        + zahl(r.WURZELT_P1, 0, k) + QStringLiteral(" µs") + S + QStringLiteral("P2:") + S
        + zahl(r.WURZELT_P2, 0, k) + QStringLiteral(" µs");
    // In the measurement export a line is always added here, empty when root-t is off. Otherwise
    // the root-t line appears only when root-t is on, and without the extra separator.
    if (messexport)
        z << (r.USE_WURZELT ? S + wurzel : QString());
    else if (r.USE_WURZELT)
        z << wurzel;
    QString t;
    for (const QString &l : qAsConst(z))
        t += l + QLatin1Char('\n');
    return t;
}

// QSaveFile writes to a temporary file. commit renames it into place and cancelWriting drops it,
// so a failure never leaves a partial file under pfad. Characters that Windows-1252 lacks are
// written as '?'.
bool ExportDateiSchreiben(const QString &pfad, const QString &text, QString *fehler)
{
    QSaveFile f(pfad);
    if (!f.open(QIODevice::WriteOnly)) {
        if (fehler)
            *fehler = f.errorString();
        return false;
    }
    const QByteArray b = FbToWin1252(text);
    // A short write is handled the same way as a failed commit.
    if (f.write(b) != b.size() || !f.commit()) {
        if (fehler)
            *fehler = f.errorString();
        f.cancelWriting();
        return false;
    }
    return true;
}

namespace {

// One export file: lines collected and written in batches, committed under its name at the end.
class ExportDatei
{
public:
    // Nothing is opened here; oeffnen must come before any text or zeile.
    explicit ExportDatei(const QString &pfad)
        : m_f(pfad)
    { }
    bool oeffnen(QString *fehler)
    {
        if (m_f.open(QIODevice::WriteOnly))
            return true;
        *fehler = m_f.fileName() + QStringLiteral(": ") + m_f.errorString();
        return false;
    }
    void text(const QString &t) { m_puffer += t; }
    // Lines end in CRLF. Every 1000 lines the buffer is converted and written, which bounds the
    // memory used for a long test.
    void zeile(const QString &z)
    {
        m_puffer += z;
        m_puffer += QLatin1String("\r\n");
        if (++m_zeilen >= 1000)
            leeren();
    }
    // Once a write comes up short, m_ok stays false: later batches are neither written nor
    // counted, their buffers are still cleared, and abschliessen reports the failure.
    bool leeren()
    {
        if (!m_puffer.isEmpty()) {
            const QByteArray b = FbToWin1252(m_puffer);
            m_ok = m_ok && m_f.write(b) == b.size();
        }
        m_puffer.clear();
        m_zeilen = 0;
        return m_ok;
    }
    // Writes what is left in the buffer, then commits. If either step fails, the temporary file is
    // discarded, so nothing appears under the file's name.
    bool abschliessen(QString *fehler)
    {
        if (leeren() && m_f.commit())
            return true;
        *fehler = m_f.fileName() + QStringLiteral(": ") + m_f.errorString();
        m_f.cancelWriting();
        return false;
    }
    // The final name is neither created nor replaced.
    void verwerfen() { m_f.cancelWriting(); }

private:
    QSaveFile m_f;
    QString m_puffer;
    // Lines added since the last write; it triggers the next batch at 1000.
    int m_zeilen = 0;
    // False after the first short write, and it never turns true again.
    bool m_ok = true;
};

} // namespace

TMessexportErgebnis MessdatenExportieren(FbDatabase &db, const TMessexportAuftrag &a)
{
    TMessexportErgebnis e;
    // mkpath also succeeds when the directory already exists.
    if (!QDir().mkpath(a.verzeichnis)) {
        e.fehler = QStringLiteral("Exportverzeichnis kann nicht angelegt werden: ") + a.verzeichnis;
        return e;
    }
    // The visible columns, and EREIGNIS and BAUTEILNR for the row filter unless among them.
    QStringList felder;
    for (const TMessspalte &s : a.spalten)
        felder << s.feld;
    // iEreignis and iBauteil are select positions. When they are appended, they lie after the
    // exported columns, so they are read but never written.
    int iEreignis = felder.indexOf(QStringLiteral("EREIGNIS"));
    if (iEreignis < 0) {
        iEreignis = felder.size();
        felder << QStringLiteral("EREIGNIS");
    }
    int iBauteil = felder.indexOf(QStringLiteral("BAUTEILNR"));
    if (iBauteil < 0) {
        iBauteil = felder.size();
        felder << QStringLiteral("BAUTEILNR");
    }
    // Only AUFTRAGKEY is bound; the field names come from the column table, not from outside text.
    const QString select = QStringLiteral("select ") + felder.join(QStringLiteral(", "))
        + QStringLiteral(" from MESSDATEN where AUFTRAGKEY = ?");
    const QString kopf = ExportKopfzeile(a.spalten, a.format);
    // A leading dot is dropped so that the file name gets exactly one dot before the extension.
    const QString ext = a.erweiterung.startsWith(QLatin1Char('.')) ? a.erweiterung.mid(1) : a.erweiterung;
    // Lookup of allowed device numbers for the single-file filter; numbers outside 0..MaxBauteilNr
    // are ignored.
    QVector<bool> aktiv(MaxBauteilNr + 1, false);
    for (int nr : a.bauteile)
        if (nr >= 0 && nr <= MaxBauteilNr)
            aktiv[nr] = true;
    // Device 0 is always allowed, so rows with BAUTEILNR 0 pass the filter whether or not device 0
    // was chosen.
    aktiv[0] = true;

    // Counts every row read, filtered or not, across all files, for the progress report; e.zeilen
    // counts only the lines written.
    qint64 n = 0;
    // Reads q to its end and writes each selected row. With proBauteil the query already limits
    // the rows to one device and fields are trimmed; otherwise the device filter is applied here.
    auto exportieren = [&](FbQuery &q, ExportDatei &datei, bool proBauteil) {
        const int spalten = a.spalten.size();
        QString zeile;
        while (q.next()) {
            if (!proBauteil) {
                const int bt = q.value(iBauteil).toInt();
                if (bt < 0 || bt > MaxBauteilNr || !aktiv[bt])
                    continue;
            }
            // Without alleSaetze only rows with EREIGNIS 4 are written, but rows that are skipped
            // still count toward n.
            if (a.alleSaetze || q.value(iEreignis).toInt() == 4) {
                zeile.clear();
                for (int i = 0; i < spalten; ++i) {
                    zeile += ExportFeld(a.spalten.at(i), q.value(i), a.format, proBauteil);
                    zeile += a.format.trenner;
                }
                datei.zeile(zeile);
                ++e.zeilen;
            }
            // Progress is reported every 1000 rows read: n going from 999 to 1000 calls
            // fortschritt once. A false return sets abgebrochen and leaves the lambda without
            // setting e.fehler.
            if (++n % 1000 == 0 && a.fortschritt) {
                const QString text = QStringLiteral("Messdaten werden exportiert ") + QString::number(n)
                    + (proBauteil ? QLatin1Char('/') + QString::number(a.anzahl) : QString());
                if (!a.fortschritt(text, n, a.anzahl)) {
                    e.abgebrochen = true;
                    return;
                }
            }
        }
        // The rows ended with an error, not at the last row: the file would be cut short.
        e.fehler = q.lastError();
    };

    // One statement is prepared and run again for each device number; a device without rows gets
    // no file.
    if (a.dateiProBauteil) {
        FbQuery q(db, select + QStringLiteral(" and BAUTEILNR = ? order by AUFTRAGKEY, ZEITPUNKT"));
        for (int nr : a.bauteile) {
            if (!q.exec({ a.auftragKey, nr })) {
                e.fehler = q.lastError();
                return e;
            }
            // One row is read before the file is opened, so that a device without rows creates no
            // file.
            if (!q.next()) {
                q.close();
                // next also returns false on a read error; only the error text tells that apart
                // from an empty result.
                if (!q.lastError().isEmpty()) {
                    e.fehler = q.lastError();
                    return e;
                }
                continue; // no rows: no file
            }
            const QString pfad = a.verzeichnis + QLatin1Char('/') + a.basisname + QLatin1Char('_')
                + ZeroPad(nr, 2) + QLatin1Char('.') + ext;
            ExportDatei datei(pfad);
            if (!datei.oeffnen(&e.fehler)) {
                q.close();
                return e;
            }
            datei.text(a.parameterblock);
            datei.zeile(QString());
            datei.zeile(kopf);
            // The first row has been read already: export it, then the rest.
            if (a.alleSaetze || q.value(iEreignis).toInt() == 4) {
                QString zeile;
                for (int i = 0; i < a.spalten.size(); ++i)
                    zeile += ExportFeld(a.spalten.at(i), q.value(i), a.format, true) + a.format.trenner;
                datei.zeile(zeile);
                ++e.zeilen;
            }
            // The pre-read row counts toward n like every other row, so the progress count stays
            // per row.
            ++n;
            exportieren(q, datei, true);
            q.close();
            if (!e.fehler.isEmpty()) {
                // Like a cancel: the incomplete file of this device is not written.
                datei.verwerfen();
                return e;
            }
            // A cancel also skips the devices not yet exported. Files finished before stay and are
            // listed in e.dateien.
            if (e.abgebrochen) {
                // The file of the device being written would be incomplete: it is not written.
                datei.verwerfen();
                break;
            }
            // A failed commit returns at once; the files written before it are kept.
            if (!datei.abschliessen(&e.fehler))
                return e;
            e.dateien << pfad;
        }
    } else {
        const QString pfad = a.verzeichnis + QLatin1Char('/') + a.basisname + QLatin1Char('.') + ext;
        ExportDatei datei(pfad);
        if (!datei.oeffnen(&e.fehler))
            return e;
        // Ordered by cycle, then time, then device, so within each cycle the rows of all devices
        // interleave in time.
        FbQuery q(db, select + QStringLiteral(" order by AUFTRAGKEY, ZYKLUSNR, ZEITPUNKT, BAUTEILNR"));
        if (!q.exec({ a.auftragKey })) {
            e.fehler = q.lastError();
            datei.verwerfen();
            return e;
        }
        // The parameter block is written as it is, followed by an empty line and the header line.
        datei.text(a.parameterblock);
        datei.zeile(QString());
        datei.zeile(kopf);
        exportieren(q, datei, false);
        q.close();
        if (!e.fehler.isEmpty()) {
            datei.verwerfen();
            return e;
        }
        // A cancel is not an error: ok is still set below, but no file is listed.
        if (e.abgebrochen) {
            datei.verwerfen();
        } else {
            if (!datei.abschliessen(&e.fehler))
                return e;
            e.dateien << pfad;
        }
    }
    // Also reached after a cancel; callers tell the two apart by abgebrochen.
    e.ok = true;
    return e;
}

// At most the first 61 columns are listed, and each entry is cut to 80 characters.
QString ExternSpaltenliste(const QVector<TMessspalte> &spalten)
{
    QStringList teile;
    for (int i = 0; i < spalten.size() && i < 61; ++i) {
        const TMessspalte &s = spalten.at(i);
        QString eintrag;
        // A caption that equals the field name apart from case needs no alias.
        if (s.caption.compare(s.feld, Qt::CaseInsensitive) == 0) {
            eintrag = s.feld;
        } else {
            QString alias;
            // Any character other than an ASCII letter, a digit, a blank, an underscore or one of
            // the listed umlauts is dropped. For example, "T max A" gives the alias T_max_A and "T
            // Rücklauf" gives T_Ruecklauf.
            for (const QChar c : s.caption) {
                const ushort u = c.unicode();
                if (u == 0xFC)
                    alias += QLatin1String("ue");
                else if (u == 0xE4)
                    alias += QLatin1String("ae");
                else if (u == 0xF6)
                    alias += QLatin1String("oe");
                else if (u == 0xDF)
                    alias += QLatin1String("ss");
                else if (c == QLatin1Char(' ') || c == QLatin1Char('_'))
                    alias += QLatin1Char('_');
                else if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9'))
                    alias += c;
            }
            eintrag = s.feld + QStringLiteral(" as ") + alias;
        }
        teile << eintrag.left(80);
    }
    return teile.join(QStringLiteral(", "));
}

// The query is passed as a single argument, so its blanks need no quoting. Only the log line puts
// quotes around the database, the output file and the query, and it shows "****" where the
// password goes.
TExternAufruf ExternAufruf(const QString &tool, const QString &datenbank, const QString &passwort,
    const QString &ausgabedatei, const QString &trenner, const QString &spaltenliste, qint32 auftragKey)
{
    TExternAufruf a;
    a.programm = tool;
    const QString query = QStringLiteral("select ") + spaltenliste
        + QStringLiteral(" from Messdaten where Auftragkey = ") + QString::number(auftragKey);
    a.argumente = QStringList { QStringLiteral("-Sc"), QStringLiteral("-D"), datenbank, QStringLiteral("-P"),
        passwort, QStringLiteral("-F"), ausgabedatei, QStringLiteral("-B"), trenner, QStringLiteral("-Q"),
        query };
    const QChar q = QLatin1Char('"');
    a.logzeile = tool + QStringLiteral(" -Sc -D ") + q + datenbank + q + QStringLiteral("  -P ****")
        + QStringLiteral(" -F ") + q + ausgabedatei + q + QStringLiteral(" -B ") + trenner
        + QStringLiteral(" -Q ") + q + query + q;
    return a;
}
