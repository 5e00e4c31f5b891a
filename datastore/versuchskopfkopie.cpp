/*
 * Turns one AUFTRAEGE row (column name to QVariant) into a checksummed text copy and back, and
 * loads that copy into a test header record. VersuchskopfKopieText writes the marker line, then
 * AUFTRAGKEY, then the other columns sorted by name, then a CRC-32 line over everything before it.
 * VersuchskopfKopieLesen checks the marker, the final newline and the checksum before it parses
 * any column, so a copy that is cut short or changed anywhere is refused as a whole.
 * VersuchskopfKopieLaden fills a freshly reset record through SpaltenInVersuchskopf and copies it
 * to the caller only when every column converted.
 */
#include "versuchskopfkopie.h"

#include "platform/sicheredatei.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <algorithm>
#include <zlib.h>

namespace {

// The file must start with exactly this text and a newline; otherwise Lesen rejects it as
// incomplete.
const char *const kKennung = "VELKA-VERSUCHSKOPF 1";
// Lesen takes the last occurrence after a newline, so a column that happens to be named CRC32
// cannot stand in for the real checksum line.
const char *const kPruefsumme = "CRC32\t";

// Works on the UTF-8 bytes. Raw tabs and newlines would break the field and line structure, so
// they are escaped; for example a, tab, b becomes the four bytes a, backslash, t, b. Bytes of
// multi-byte characters are all at or above 0x80 and pass unchanged.
QByteArray maskieren(const QString &s)
{
    QByteArray out;
    const QByteArray u = s.toUtf8();
    out.reserve(u.size());
    for (char c : u) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Reverses maskieren. A lone trailing backslash or an unknown escape returns false, and *out is
// not touched; Lesen then reports the line or column as unreadable.
bool demaskieren(const QByteArray &b, QString *out)
{
    QByteArray u;
    u.reserve(b.size());
    for (int i = 0; i < b.size(); ++i) {
        if (b.at(i) != '\\') {
            u += b.at(i);
            continue;
        }
        if (++i >= b.size())
            return false;
        switch (b.at(i)) {
        case '\\':
            u += '\\';
            break;
        case 't':
            u += '\t';
            break;
        case 'n':
            u += '\n';
            break;
        case 'r':
            u += '\r';
            break;
        default:
            return false;
        }
    }
    *out = QString::fromUtf8(u);
    return true;
}

// zlib CRC-32 seeded with crc32(0, NULL, 0). Text writes it as lowercase hex without leading
// zeros, and Lesen reads it back with base 16.
quint32 crc(const QByteArray &b)
{
    return quint32(::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(b.constData()), uInt(b.size())));
}

// Returns the kind tag and value without a newline. Bool is stored as 0/1 under "i", so it reads
// back as an integer. A QDate gets the time 00:00. Seventeen significant digits reproduce any
// double exactly. Every other type is stored as escaped text through toString.
QByteArray wertText(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return QByteArrayLiteral("n\t");
    switch (v.userType()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Bool:
        return "i\t" + QByteArray::number(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return "d\t" + QByteArray::number(v.toDouble(), 'g', 17);
    case QMetaType::QDateTime:
        return "t\t" + v.toDateTime().toString(Qt::ISODateWithMs).toLatin1();
    case QMetaType::QDate:
        return "t\t" + QDateTime(v.toDate(), QTime(0, 0)).toString(Qt::ISODateWithMs).toLatin1();
    default:
        return "s\t" + maskieren(v.toString());
    }
}

} // namespace

QString VersuchskopfKopiePfad(const QString &journalPfad)
{
    // For example "mess.journal" gives "mess.journal.versuch".
    return journalPfad + QStringLiteral(".versuch");
}

QByteArray VersuchskopfKopieText(qint32 auftragKey, const TSpaltenWerte &zeile)
{
    // The key comes from the parameter, and the row's own AUFTRAGKEY entry is skipped below, so
    // the key appears exactly once and always on the second line.
    QByteArray text = QByteArray(kKennung) + '\n';
    text += "AUFTRAGKEY\ti\t" + QByteArray::number(auftragKey) + '\n';
    QList<QString> spalten = zeile.keys();
    // Sorting makes the text depend only on the row's content, not on the order keys() returns.
    std::sort(spalten.begin(), spalten.end());
    for (const QString &s : spalten) {
        // Empty names are dropped because Lesen refuses a line with an empty name.
        if (s == QLatin1String("AUFTRAGKEY") || s.isEmpty())
            continue;
        text += maskieren(s) + '\t' + wertText(zeile.value(s)) + '\n';
    }
    // The checksum covers the marker and every column line, including their newlines.
    return text + kPruefsumme + QByteArray::number(crc(text), 16) + '\n';
}

bool VersuchskopfKopieLesen(const QByteArray &text, TSpaltenWerte &zeile, QString *fehler)
{
    zeile.clear();
    auto scheitern = [&](const QString &grund) {
        zeile.clear();
        if (fehler)
            *fehler = grund;
        return false;
    };
    // The search pattern includes the newline, so inhalt ends with the last column line's newline
    // and is exactly the text that crc covered in VersuchskopfKopieText.
    const int letzte = text.lastIndexOf(QByteArray("\n") + kPruefsumme);
    if (!text.startsWith(QByteArray(kKennung) + '\n') || letzte < 0 || !text.endsWith('\n'))
        return scheitern(QStringLiteral("unvollständig"));
    const QByteArray inhalt = text.left(letzte + 1);
    bool ok = false;
    const QByteArray summe = text.mid(letzte + 1 + int(qstrlen(kPruefsumme))).trimmed();
    // ok is checked as well because toUInt returns 0 on failure, and 0 could also be a real
    // checksum.
    if (summe.toUInt(&ok, 16) != crc(inhalt) || !ok)
        return scheitern(QStringLiteral("Prüfsumme falsch"));
    const QList<QByteArray> zeilen = inhalt.split('\n');
    for (int i = 1; i < zeilen.size(); ++i) {
        const QByteArray &z = zeilen.at(i);
        if (z.isEmpty())
            continue;
        const QList<QByteArray> teile = z.split('\t');
        if (teile.size() != 3)
            return scheitern(QStringLiteral("Zeile %1 nicht lesbar").arg(i + 1));
        QString name, s;
        if (!demaskieren(teile.at(0), &name) || name.isEmpty())
            return scheitern(QStringLiteral("Zeile %1 nicht lesbar").arg(i + 1));
        const QByteArray &art = teile.at(1), &w = teile.at(2);
        QVariant v;
        if (art == "n") {
            v = QVariant();
        } else if (art == "i") {
            v = w.toLongLong(&ok);
        } else if (art == "d") {
            v = w.toDouble(&ok);
        } else if (art == "t") {
            const QDateTime t = QDateTime::fromString(QString::fromLatin1(w), Qt::ISODateWithMs);
            ok = t.isValid();
            v = t;
        } else if (art == "s") {
            ok = demaskieren(w, &s);
            v = s;
        } else {
            ok = false;
        }
        if (art != "n" && !ok)
            return scheitern(QStringLiteral("Spalte %1 nicht lesbar").arg(name));
        zeile.insert(name, v);
    }
    // A missing or null AUFTRAGKEY converts to 0, so such a copy is refused.
    if (zeile.value(QStringLiteral("AUFTRAGKEY")).toLongLong() <= 0)
        return scheitern(QStringLiteral("ohne Versuchsschlüssel"));
    return true;
}

bool VersuchskopfKopieSchreiben(const QString &pfad, qint32 auftragKey, const TSpaltenWerte &zeile, QString *fehler)
{
    return DateiSicherSchreiben(pfad, VersuchskopfKopieText(auftragKey, zeile), fehler);
}

bool VersuchskopfKopieLaden(const QString &pfad, TVersuchskopfDaten &rec, QString *fehler)
{
    QFile f(pfad);
    if (!f.exists()) {
        if (fehler)
            *fehler = QStringLiteral("Datei fehlt");
        return false;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        if (fehler)
            *fehler = f.errorString();
        return false;
    }
    TSpaltenWerte zeile;
    if (!VersuchskopfKopieLesen(f.readAll(), zeile, fehler))
        return false;
    // neu starts from the member defaults plus VersuchskopfLeeren, so columns absent from the copy
    // take those values and not the caller's old ones.
    TVersuchskopfDaten neu;
    VersuchskopfLeeren(neu);
    QString spalte;
    if (!SpaltenInVersuchskopf(zeile, neu, AktiveBauteile(), &spalte)) {
        if (fehler)
            *fehler = QStringLiteral("Spalte %1 nicht lesbar").arg(spalte);
        return false;
    }
    rec = neu;
    return true;
}
