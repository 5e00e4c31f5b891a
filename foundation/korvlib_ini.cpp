/*
 * Keeps the program's settings file as an in-memory image of its lines in one shared IniState. The
 * image is loaded on first use and written back so that untouched lines keep their bytes. Every
 * public read and write first calls prepare, which applies a waiting UPDATE.INI and loads the
 * image. Reads use the stored value or the default, write the default back when the key lacks it,
 * and publish the result through SetVar. Each change is applied to the image and also recorded as
 * an operation, so flushImage can replay it on the file's current content after another writer
 * changed the file.
 */
#include "korvlib_ini.h"

#include "korvlib_fil.h"
#include "korvlib_logging.h"
#include "korvlib_str.h"
#include "operatorprompt.h"
#include "processenv.h"
#include "variablen.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMap>
#include <QRandomGenerator>
#include <QTextCodec>
#include <QVector>
#include <cmath>
#include <limits>

namespace {

// ---------------------------------------------------------------------------------------------
// The image: every line of the file as it was read, so that an unchanged line is written back
// byte for byte (comments, odd lines, line ends and code page all survive a flush).

struct IniLine {
    // Section lines start with "[" after trimming, and key lines have a non-empty name before the
    // first "=". Lines starting with ";" and everything else are Other.
    enum Kind { Other, Section, Key };
    QByteArray raw; // bytes as read, without the line end; used while the line is unchanged
    QByteArray eol; // line end as read ("\r\n", "\n"; empty for a last line without one)
    QString text; // decoded text
    // Once set, serialize encodes text instead of copying raw, so only edited or new lines can
    // change their bytes on disk.
    bool modified = false;
    Kind kind = Other;
    QString name; // section: upper-case name; key: trimmed key as written
    // Index into the untrimmed text, so the value is everything after it.
    int eq = -1; // key: index of the first "=" in text
};

struct IniOp {
    // Set writes one key, Delete removes every matching key line of the section, and Erase removes
    // every occurrence of a section.
    enum Kind { Set, Delete, Erase };
    Kind kind;
    QString section, key, value;
};

struct IniImage {
    bool loaded = false;
    bool writable = true; // false when the file exists but could not be read
    bool utf8 = false; // file is UTF-8 with a byte-order mark
    bool dirty = false; // changes not yet on disk
    QByteArray eol = "\r\n"; // line end for new lines
    // Compared in flushImage with the file's current bytes; a difference means the file was
    // written by someone else in between.
    QByteArray baseline; // the file's bytes at load or at the last flush
    bool baselineValid = false;
    QVector<IniLine> lines;
    QVector<IniOp> pending; // changes since the baseline, replayed when the file changed meanwhile
};

struct IniState {
    QString path;
    IniImage image;
    // Set while ApplyUpdateIni runs; a call that reaches ApplyUpdateIni again meanwhile returns at
    // once.
    bool applyingUpdate = false;
    QByteArray
        lastUpdateHash; // UPDATE.INI content applied last (guards against a file that cannot be removed)
    QString unreadableUpdate; // time stamp and size of an UPDATE.INI that could not be read
};

IniState &S()
{
    // One function-local state, created on first use and shared by every function of this file.
    static IniState s;
    return s;
}

QTextCodec *cp1252()
{
    // Looked up once and may be null; decode, encode and the coded values then fall back to
    // Latin-1.
    static QTextCodec *c = QTextCodec::codecForName("Windows-1252");
    return c;
}

QString decode(const QByteArray &b, bool utf8)
{
    if (utf8)
        return QString::fromUtf8(b);
    return cp1252() ? cp1252()->toUnicode(b) : QString::fromLatin1(b);
}

QByteArray encode(const QString &s, bool utf8)
{
    if (utf8)
        return s.toUtf8();
    return cp1252() ? cp1252()->fromUnicode(s) : s.toLatin1();
}

void classify(IniLine &l)
{
    const QString t = l.text.trimmed();
    l.kind = IniLine::Other;
    l.name.clear();
    l.eq = -1;
    if (t.startsWith(QLatin1Char('['))) {
        const int close = t.indexOf(QLatin1Char(']'));
        l.kind = IniLine::Section;
        // A header without "]" takes the rest of the line as its name. Names are upper-cased, so
        // section comparisons ignore letter case wherever callers upper-case their section too.
        l.name = (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed().toUpper();
        return;
    }
    if (t.startsWith(QLatin1Char(';')))
        return;
    // Searched in the untrimmed text so that eq indexes l.text directly.
    const int eq = l.text.indexOf(QLatin1Char('='));
    if (eq < 0)
        return;
    const QString key = l.text.left(eq).trimmed();
    if (key.isEmpty())
        return;
    l.kind = IniLine::Key;
    l.name = key;
    l.eq = eq;
}

QString lineValue(const IniLine &l)
{
    return l.text.mid(l.eq + 1).trimmed();
}

void parseInto(IniImage &img, const QByteArray &bytes)
{
    img.lines.clear();
    img.utf8 = false;
    img.eol = "\r\n";
    QByteArray data = bytes;
    // UTF-8 byte-order mark: the file counts as UTF-8 only when everything after it decodes
    // without invalid characters. Otherwise the mark stays in the data and the file is read as
    // Windows-1252.
    if (data.startsWith("\xEF\xBB\xBF")) {
        QTextCodec::ConverterState st;
        QTextCodec::codecForName("UTF-8")->toUnicode(data.constData() + 3, data.size() - 3, &st);
        if (st.invalidChars == 0) {
            img.utf8 = true;
            data = data.mid(3);
        }
    }
    bool eolFound = false;
    int pos = 0;
    while (pos < data.size()) {
        int nl = data.indexOf('\n', pos);
        IniLine l;
        if (nl < 0) {
            l.raw = data.mid(pos);
            pos = data.size();
        } else {
            int end = nl;
            // Only a "\r" directly before "\n" belongs to the line end; a lone "\r" elsewhere
            // stays in the line. For example, "a=1\r\n" gives raw "a=1" and eol "\r\n".
            if (end > pos && data.at(end - 1) == '\r')
                --end;
            l.raw = data.mid(pos, end - pos);
            l.eol = data.mid(end, nl + 1 - end);
            // The first line end found is used for new lines, so a file with "\n" endings keeps
            // them.
            if (!eolFound) {
                img.eol = l.eol;
                eolFound = true;
            }
            pos = nl + 1;
        }
        l.text = decode(l.raw, img.utf8);
        classify(l);
        img.lines.append(l);
    }
}

QByteArray serialize(const IniImage &img)
{
    QByteArray out;
    // The mark is written back only for a file that was read as UTF-8.
    if (img.utf8)
        out += "\xEF\xBB\xBF";
    for (const IniLine &l : img.lines) {
        out += l.modified ? encode(l.text, img.utf8) : l.raw;
        out += l.eol;
    }
    return out;
}

enum class ReadResult { Ok, Missing, Failed };

ReadResult readFile(const QString &path, QByteArray &bytes)
{
    bytes.clear();
    const QFileInfo fi(path);
    if (!fi.exists())
        return ReadResult::Missing;
    QFile f(path);
    // A directory or a file that cannot be opened counts as Failed, not Missing.
    if (!fi.isFile() || !f.open(QIODevice::ReadOnly))
        return ReadResult::Failed;
    bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return ReadResult::Failed;
    return ReadResult::Ok;
}

void loadImage(IniImage &img, const QString &path)
{
    img = IniImage();
    img.loaded = true;
    QByteArray bytes;
    // An empty path is treated like an unreadable file: the image stays empty and is never
    // written.
    const ReadResult r = path.isEmpty() ? ReadResult::Failed : readFile(path, bytes);
    // A file that exists but cannot be read is never overwritten: it may hold everything.
    img.writable = (r != ReadResult::Failed);
    // A missing file is a valid, empty baseline, so the first flush creates the file without a
    // replay.
    img.baselineValid = (r != ReadResult::Failed);
    img.baseline = bytes;
    if (r == ReadResult::Ok)
        parseInto(img, bytes);
}

// Index range [begin, end) of every occurrence of a section (duplicates included).
QVector<QPair<int, int>> sectionRanges(const IniImage &img, const QString &sectionUpper)
{
    QVector<QPair<int, int>> ranges;
    // start holds the header index of a matching section while it is open, and the next header of
    // any name closes it. For example, headers A at 0, B at 3 and A at 5 in 8 lines give [0,3) and
    // [5,8) for A.
    int start = -1;
    for (int i = 0; i < img.lines.size(); ++i) {
        const IniLine &l = img.lines.at(i);
        if (l.kind != IniLine::Section)
            continue;
        if (start >= 0) {
            ranges.append({ start, i });
            start = -1;
        }
        if (l.name == sectionUpper)
            start = i;
    }
    if (start >= 0)
        ranges.append({ start, img.lines.size() });
    return ranges;
}

int findKey(const IniImage &img, const QString &sectionUpper, const QString &key)
{
    const QString k = key.trimmed();
    for (const auto &r : sectionRanges(img, sectionUpper))
        for (int i = r.first + 1; i < r.second; ++i) {
            const IniLine &l = img.lines.at(i);
            if (l.kind == IniLine::Key && l.name.compare(k, Qt::CaseInsensitive) == 0)
                return i;
        }
    return -1;
}

// Marked modified so that serialize encodes it; its line end is set by insertLine.
IniLine makeLine(const QString &text)
{
    IniLine l;
    l.text = text;
    l.modified = true;
    classify(l);
    return l;
}

void insertLine(IniImage &img, int at, IniLine l)
{
    if (at > 0 && img.lines.at(at - 1).eol.isEmpty()) {
        // The line before was the last one, without a line end: it gets one, the new line takes
        // over the missing end so the file keeps its form.
        img.lines[at - 1].eol = img.eol;
        l.eol = (at == img.lines.size()) ? QByteArray() : img.eol;
    } else {
        l.eol = img.eol;
    }
    img.lines.insert(at, l);
}

// Sets key=value in the image; true when the image changed.
bool setKey(IniImage &img, const QString &sectionUpper, const QString &key, const QString &valueIn)
{
    // A line break inside a value would turn the rest into lines of their own.
    QString value = valueIn;
    value.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const int i = findKey(img, sectionUpper, key);
    if (i >= 0) {
        IniLine &l = img.lines[i];
        // No change when the stored value is identical, or when the trimmed stored value equals a
        // value without outer blanks, so "a = 5" is left alone when 5 is written. Returning false
        // keeps the operation out of pending and avoids a flush.
        if (l.text.mid(l.eq + 1) == value || (value == value.trimmed() && lineValue(l) == value))
            return false;
        // The text up to and including "=" is kept, so the key's spelling and spacing survive.
        l.text = l.text.left(l.eq + 1) + value;
        l.modified = true;
        return true;
    }
    const auto ranges = sectionRanges(img, sectionUpper);
    if (!ranges.isEmpty()) {
        // After the last key of the section's first occurrence (blank lines and comments that
        // follow it stay between the sections).
        int at = ranges.first().first + 1;
        // If the section has no keys, the new line goes directly after its header.
        for (int j = ranges.first().first + 1; j < ranges.first().second; ++j)
            if (img.lines.at(j).kind == IniLine::Key)
                at = j + 1;
        insertLine(img, at, makeLine(key + QLatin1Char('=') + value));
        return true;
    }
    // A new section is separated from earlier content by one blank line, unless the file already
    // ends with a blank line.
    if (!img.lines.isEmpty() && !img.lines.last().text.trimmed().isEmpty())
        insertLine(img, img.lines.size(), makeLine(QString()));
    insertLine(img, img.lines.size(), makeLine(QLatin1Char('[') + sectionUpper + QLatin1Char(']')));
    insertLine(img, img.lines.size(), makeLine(key + QLatin1Char('=') + value));
    return true;
}

bool deleteKey(IniImage &img, const QString &sectionUpper, const QString &key)
{
    bool changed = false;
    int i;
    // The loop repeats until nothing matches, so duplicates of the key in every occurrence of the
    // section are all removed.
    while ((i = findKey(img, sectionUpper, key)) >= 0) {
        // When the removed line was the last one and had no line end, the line before gives up its
        // own end, so the file keeps its form.
        if (img.lines.at(i).eol.isEmpty() && i > 0)
            img.lines[i - 1].eol.clear();
        img.lines.remove(i);
        changed = true;
    }
    return changed;
}

bool eraseSection(IniImage &img, const QString &sectionUpper)
{
    const auto ranges = sectionRanges(img, sectionUpper);
    // Ranges are removed from last to first so that earlier indices stay valid.
    for (int r = ranges.size() - 1; r >= 0; --r) {
        const int from = ranges.at(r).first, to = ranges.at(r).second;
        // Same end-of-file rule as in deleteKey: when a removed tail had no final line end, the
        // preceding line loses its end as well.
        if (to == img.lines.size() && from > 0 && img.lines.at(to - 1).eol.isEmpty())
            img.lines[from - 1].eol.clear();
        img.lines.remove(from, to - from);
    }
    return !ranges.isEmpty();
}

bool applyOp(IniImage &img, const IniOp &op)
{
    switch (op.kind) {
    case IniOp::Set:
        return setKey(img, op.section, op.key, op.value);
    case IniOp::Delete:
        return deleteKey(img, op.section, op.key);
    case IniOp::Erase:
        return eraseSection(img, op.section);
    }
    return false;
}

// Writes the image. When the file changed on disk since our load (the other program flushed),
// our changes are replayed on its current content, so neither program's keys are lost.
bool flushImage()
{
    IniState &st = S();
    IniImage &img = st.image;
    if (!img.loaded || !img.writable || st.path.isEmpty())
        return false;
    QByteArray disk;
    const ReadResult r = readFile(st.path, disk);
    if (r == ReadResult::Failed)
        return false;
    // With an invalid baseline or changed disk content, the image is rebuilt from the disk bytes
    // (empty when the file is missing) plus every pending operation in order. An operation that no
    // longer changes anything just returns false.
    if (!img.baselineValid || disk != img.baseline) {
        IniImage merged;
        merged.loaded = true;
        if (r == ReadResult::Ok)
            parseInto(merged, disk);
        for (const IniOp &op : img.pending)
            applyOp(merged, op);
        // Pending is kept so that, if this write fails, a later flush can replay the operations
        // again.
        merged.pending = img.pending;
        img = merged;
    }
    const QByteArray bytes = serialize(img);
    if (!WriteFileAtomic(st.path, bytes)) {
        // On failure, the bytes just read become the baseline and pending still holds every
        // change. The next flush therefore writes directly when the disk is unchanged and replays
        // otherwise.
        img.dirty = true;
        img.baseline = disk;
        img.baselineValid = true;
        return false;
    }
    // Re-read what was written so that unchanged-line bookkeeping starts fresh.
    parseInto(img, bytes);
    img.baseline = bytes;
    img.baselineValid = true;
    img.dirty = false;
    // Once the operations are on disk they are done; keeping them would replay them over a later
    // writer's content.
    img.pending.clear();
    return true;
}

void ensureLoaded()
{
    IniState &st = S();
    if (!st.image.loaded)
        loadImage(st.image, st.path);
}

void prepare()
{
    // Runs before loading so that an update file reaches the disk first. Each read or write checks
    // again, so an UPDATE.INI that appears while the program runs is picked up by the next access.
    ApplyUpdateIni();
    ensureLoaded();
}

// An explicit write reaches the file at once; a default written back for a missing key waits
// for the next flush (the next explicit write, CloseIni or FreeIni), so a first start that adds
// hundreds of keys writes the file a few times instead of once per key.
void change(const IniOp &op, bool sofort = true)
{
    IniImage &img = S().image;
    // Only an operation that changed the image is recorded, marks it dirty and may trigger a
    // write.
    if (applyOp(img, op)) {
        img.pending.append(op);
        img.dirty = true;
        if (sofort)
            flushImage();
    }
}

std::optional<QString> rawValue(const QString &sectionUpper, const QString &key)
{
    const IniImage &img = S().image;
    const int i = findKey(img, sectionUpper, key);
    if (i < 0)
        return std::nullopt;
    return lineValue(img.lines.at(i));
}

// Step 4 of the read protocol: a text equal to its default is written (adds a missing key).
void writeBack(const QString &sectionUpper, const QString &key, const QString &text, const QString &defText,
    Qt::CaseSensitivity cs)
{
    // Writes only when the text in use equals the default, including a default taken because the
    // key was missing. A differing stored value or an empty default is never written.
    if (text.isEmpty() || text.compare(defText, cs) != 0)
        return;
    const std::optional<QString> stored = rawValue(sectionUpper, key);
    if (stored && *stored == text)
        return; // already there: nothing to rewrite
    change({ IniOp::Set, sectionUpper, key, text }, false);
}

std::optional<int> parseInt(const QString &s)
{
    const QString t = s.trimmed();
    bool ok = false;
    int v = 0;
    // "$" and "0x" prefixes mean hexadecimal, parsed unsigned and then cast, so "$FFFFFFFF" wraps
    // to -1. Any other text is decimal in the C locale. Stray characters or overflow give nullopt.
    if (t.startsWith(QLatin1Char('$')))
        v = int(t.mid(1).toUInt(&ok, 16));
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = int(t.mid(2).toUInt(&ok, 16));
    else
        v = QLocale::c().toInt(t, &ok);
    if (!ok)
        return std::nullopt;
    return v;
}

QString floatText(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NAN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // Uses 15 significant digits, with the point replaced by DecimalSeparator(); for example, 0.5
    // becomes "0,5" when that separator is a comma.
    QString s = QString::number(v, 'g', 15);
    s.replace(QLatin1Char('.'), DecimalSeparator());
    return s;
}

std::optional<double> parseFloat(const QString &text)
{
    return TextToNumber(text);
}

struct NamedColor {
    const char *name;
    quint32 bgr; // Delphi TColor order $00BBGGRR
};

// Standard colour names first (their order decides the name written), then the system colours
// with the usual desktop values (read only).
const NamedColor kColors[] = {
    { "clBlack", 0x000000 },
    { "clMaroon", 0x000080 },
    { "clGreen", 0x008000 },
    { "clOlive", 0x008080 },
    { "clNavy", 0x800000 },
    { "clPurple", 0x800080 },
    { "clTeal", 0x808000 },
    { "clGray", 0x808080 },
    { "clSilver", 0xC0C0C0 },
    { "clRed", 0x0000FF },
    { "clLime", 0x00FF00 },
    { "clYellow", 0x00FFFF },
    { "clBlue", 0xFF0000 },
    { "clFuchsia", 0xFF00FF },
    { "clAqua", 0xFFFF00 },
    { "clWhite", 0xFFFFFF },
    { "clMoneyGreen", 0xC0DCC0 },
    { "clSkyBlue", 0xF0CAA6 },
    { "clCream", 0xF0FBFF },
    { "clMedGray", 0xA4A0A0 },
};
// Number of named standard colours, the only names ColorToIniText may write.
const int kStandardColors = int(sizeof kColors / sizeof kColors[0]);
const NamedColor kSystemColors[] = {
    { "clLtGray", 0xC0C0C0 },
    { "clDkGray", 0x808080 },
    { "clBtnFace", 0xF0F0F0 },
    { "clWindow", 0xFFFFFF },
    { "clWindowText", 0x000000 },
    { "clBtnText", 0x000000 },
    { "clHighlight", 0xD77800 },
    { "clHighlightText", 0xFFFFFF },
    { "clInfoBk", 0xE1FFFF },
    { "clInfoText", 0x000000 },
    { "clGrayText", 0x6D6D6D },
    { "clBtnShadow", 0xA0A0A0 },
    { "clBtnHighlight", 0xFFFFFF },
    { "cl3DLight", 0xE3E3E3 },
    { "cl3DDkShadow", 0x696969 },
    { "clMenu", 0xF0F0F0 },
    { "clMenuText", 0x000000 },
    { "clActiveCaption", 0xD1B499 },
    { "clInactiveCaption", 0xDBCDBF },
    { "clCaptionText", 0x000000 },
    { "clAppWorkSpace", 0xABABAB },
    { "clBackground", 0x000000 },
    { "clScrollBar", 0xC8C8C8 },
    { "clWindowFrame", 0x646464 },
    { "clDefault", 0xFFFFFF },
};

QColor fromBgr(quint32 v)
{
    // The lowest byte is red, then green, then blue.
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

} // namespace

// ---------------------------------------------------------------------------------------------

void SetIniPath(const QString &iniPath)
{
    IniState &st = S();
    // Switching to another file drops the image and the update bookkeeping, so the next access
    // loads the new file.
    if (st.path != iniPath) {
        st.image = IniImage();
        st.lastUpdateHash.clear();
        st.unreadableUpdate.clear();
    }
    st.path = iniPath;
    // The log's daily settings snapshot: the image as it would be written now.
    static const bool angemeldet = [] {
        // Registered only on the first call, through the static initializer; the callback looks at
        // the current path each time it runs.
        SetLogSettingsSnapshot([] { return S().path.isEmpty() ? QByteArray() : IniSnapshotBytes(); });
        return true;
    }();
    (void)angemeldet;
}

QString IniPath()
{
    return S().path;
}

QString ColorToIniText(const QColor &c)
{
    if (!c.isValid())
        return QStringLiteral("clNone");
    // Packed with red in the lowest byte, then green, then blue, the order fromBgr unpacks.
    const quint32 v = quint32(c.red()) | (quint32(c.green()) << 8) | (quint32(c.blue()) << 16);
    for (int i = 0; i < kStandardColors; ++i)
        if (kColors[i].bgr == v)
            return QString::fromLatin1(kColors[i].name);
    // Any other colour becomes "$" plus 8 upper-case hex digits; red 1, green 2 and blue 3 give
    // "$00030201".
    return QStringLiteral("$%1").arg(v, 8, 16, QLatin1Char('0')).toUpper();
}

std::optional<QColor> ColorFromIniText(const QString &s)
{
    const QString t = s.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // A decimal text is the packed value itself, read as 64 bits and cut to 32.
    if (IsNumericText(t)) {
        bool ok = false;
        const qlonglong v = QLocale::c().toLongLong(t, &ok);
        if (!ok)
            return std::nullopt;
        return fromBgr(quint32(v));
    }
    if (t.startsWith(QLatin1Char('$'))) {
        bool ok = false;
        const quint32 v = t.mid(1).toUInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        return fromBgr(v);
    }
    // "clNone" gives an invalid QColor, the counterpart of what ColorToIniText writes for one.
    if (t.compare(QLatin1String("clNone"), Qt::CaseInsensitive) == 0)
        return QColor();
    for (const NamedColor &c : kColors)
        if (t.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
            return fromBgr(c.bgr);
    // System colour names are accepted only on reading; ColorToIniText never produces them.
    for (const NamedColor &c : kSystemColors)
        if (t.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
            return fromBgr(c.bgr);
    return std::nullopt;
}

QString ReadIniString(const QString &section, const QString &key, const QString &def, int tag)
{
    const QString sec = section.toUpper();
    prepare();
    // A missing key takes def, and writeBack then stores it in the file.
    const QString text = rawValue(sec, key).value_or(def);
    writeBack(sec, key, text, def, Qt::CaseInsensitive);
    // The value is also published as the variable "SECTION.key", with the section upper-cased.
    SetVar(sec + QLatin1Char('.') + key, text, 1, qint16(tag));
    return text;
}

QString ReadIniText(const QString &section, const QString &key, const QString &def, int tag)
{
    const QString sec = section.toUpper();
    prepare();
    // The text is expanded before it is compared with def, so a default containing "$" tokens is
    // written back only when it expands to itself.
    const QString text = ResolveVars(rawValue(sec, key).value_or(def));
    writeBack(sec, key, text, def, Qt::CaseInsensitive);
    SetVar(sec + QLatin1Char('.') + key, text, 1, qint16(tag));
    return text;
}

QString ReadIniPath(const QString &section, const QString &key, const QString &def, int tag, bool create)
{
    const QString path = ReadIniText(section, key, def, tag);
    // The directory is created only on request and only for a non-empty path.
    if (create && !path.isEmpty())
        QDir().mkpath(path);
    return path;
}

int ReadIniInteger(const QString &section, const QString &key, int def, int tag)
{
    const QString sec = section.toUpper();
    prepare();
    const QString defText = QString::number(def);
    QString text = rawValue(sec, key).value_or(defText);
    int result = def;
    if (const auto v = parseInt(text))
        result = *v;
    else
        text = defText; // the bad text is overwritten with the default
    // Compared case-sensitively as text: a stored "05" with default 5 is not rewritten.
    writeBack(sec, key, text, defText, Qt::CaseSensitive);
    SetVar(sec + QLatin1Char('.') + key, result, 1, qint16(tag));
    return result;
}

double ReadIniFloat(const QString &section, const QString &key, int tag, double def)
{
    const QString sec = section.toUpper();
    prepare();
    const QString defText = floatText(def);
    const QString text = rawValue(sec, key).value_or(defText);
    double result = def;
    if (const auto v = parseFloat(text))
        result = *v;
    // A bad number stays in the file as it is.
    writeBack(sec, key, text, defText, Qt::CaseSensitive);
    SetVar(sec + QLatin1Char('.') + key, result, 1, qint16(tag));
    return result;
}

bool ReadIniBool(const QString &section, const QString &key, bool def, int tag)
{
    const QString sec = section.toUpper();
    prepare();
    const QString defText = BoolText(def);
    const QString text = rawValue(sec, key).value_or(defText);
    // Whatever IsTrueText does not accept reads as false, not as def.
    const bool result = IsTrueText(text);
    writeBack(sec, key, text, defText, Qt::CaseSensitive);
    SetVar(sec + QLatin1Char('.') + key, result, 1, qint16(tag));
    return result;
}

QColor ReadIniColor(const QString &section, const QString &key, const QColor &def, int tag)
{
    const QString sec = section.toUpper();
    prepare();
    const QString defText = ColorToIniText(def);
    QString text = rawValue(sec, key).value_or(defText);
    QColor result = def;
    if (const auto c = ColorFromIniText(text))
        result = *c;
    else
        text = defText;
    writeBack(sec, key, text, defText, Qt::CaseSensitive);
    SetVar(sec + QLatin1Char('.') + key, result, 1, qint16(tag));
    return result;
}

void ReadIniRect(const QString &section, const QString &key, int &left, int &top, int &right, int &bottom)
{
    const QString sec = section.toUpper();
    prepare();
    const QString defText = QStringLiteral("0,0,0,0");
    const QString text = rawValue(sec, key).value_or(defText);
    const QStringList parts = text.split(QLatin1Char(','));
    // Parsed values fill left, top, right and bottom in that order.
    int *targets[4] = { &left, &top, &right, &bottom };
    for (int i = 0; i < 4; ++i) {
        const auto v = i < parts.size() ? parseInt(parts.at(i)) : std::nullopt;
        if (!v)
            break; // this and the following values keep what the caller passed in
        *targets[i] = *v;
    }
    writeBack(sec, key, text, defText, Qt::CaseSensitive);
    // Published as the text, not as numbers, and always with tag 0.
    SetVar(sec + QLatin1Char('.') + key, text, 1, 0);
}

QString ReadIniCoded(const QString &section, const QString &key, const QString &def)
{
    const QString sec = section.toUpper();
    prepare();
    const std::optional<QString> stored = rawValue(sec, key);
    if (!stored)
        return def;
    QByteArray bytes;
    const QString &s = *stored;
    // Stored in groups of three characters: a filler, then two hex digits of one byte. The filler
    // is ignored, a trailing incomplete group is dropped, and a non-hex digit counts as 0.
    for (int i = 0; i + 2 < s.size(); i += 3) {
        auto hex = [](QChar c) {
            const int d = QStringLiteral("0123456789ABCDEF").indexOf(c.toUpper());
            return d < 0 ? 0 : d;
        };
        bytes.append(char(hex(s.at(i + 1)) * 16 + hex(s.at(i + 2))));
    }
    // Decoded as Windows-1252 whatever the file's encoding, the same code page WriteIniCoded
    // encodes with.
    const QString text = cp1252() ? cp1252()->toUnicode(bytes) : QString::fromLatin1(bytes);
    // The stored form equals itself: writing it back changes nothing on disk.
    return text;
}

void WriteIniString(const QString &section, const QString &key, const QString &value)
{
    const QString sec = section.toUpper();
    prepare();
    change({ IniOp::Set, sec, key, value });
}

void WriteIniInteger(const QString &section, const QString &key, int value)
{
    WriteIniString(section, key, QString::number(value));
}

void WriteIniBool(const QString &section, const QString &key, bool value)
{
    WriteIniString(section, key, BoolText(value));
}

void WriteIniColor(const QString &section, const QString &key, const QColor &value)
{
    WriteIniString(section, key, ColorToIniText(value));
}

void WriteIniFloat(const QString &section, const QString &key, int decimals, double value)
{
    // FixText's result is trimmed before it is stored.
    WriteIniString(section, key, FixText(decimals, value).trimmed());
}

void WriteIniRect(const QString &section, const QString &key, int left, int top, int right, int bottom)
{
    WriteIniString(section, key, QStringLiteral("%1,%2,%3,%4").arg(left).arg(top).arg(right).arg(bottom));
}

void WriteIniCoded(const QString &section, const QString &key, const QString &text)
{
    const QByteArray bytes = cp1252() ? cp1252()->fromUnicode(text) : text.toLatin1();
    QString coded;
    coded.reserve(bytes.size() * 3);
    static const char hexDigits[] = "0123456789ABCDEF";
    for (const char ch : bytes) {
        const auto b = quint8(ch);
        // A printable filler, never a blank (a leading blank would be trimmed away on reading).
        coded += QChar(ushort(QRandomGenerator::global()->bounded(33, 127)));
        // For example, byte 0x4A gives the filler, then "4", then "A".
        coded += QLatin1Char(hexDigits[b >> 4]);
        coded += QLatin1Char(hexDigits[b & 0x0F]);
    }
    WriteIniString(section, key, coded);
}

void DeleteIniKey(const QString &section, const QString &key)
{
    const QString sec = section.toUpper();
    prepare();
    change({ IniOp::Delete, sec, key, QString() });
}

bool IniSectionExists(const QString &section)
{
    prepare();
    // Any occurrence of the section counts, even one without keys.
    return !sectionRanges(S().image, section.toUpper()).isEmpty();
}

QStringList IniSectionKeys(const QString &section)
{
    prepare();
    QStringList keys;
    const IniImage &img = S().image;
    for (const auto &r : sectionRanges(img, section.toUpper()))
        for (int i = r.first + 1; i < r.second; ++i)
            if (img.lines.at(i).kind == IniLine::Key)
                keys << img.lines.at(i).name;
    return keys;
}

QStringList IniSectionLines(const QString &section)
{
    prepare();
    QStringList lines;
    const IniImage &img = S().image;
    for (const auto &r : sectionRanges(img, section.toUpper()))
        for (int i = r.first + 1; i < r.second; ++i)
            if (img.lines.at(i).kind == IniLine::Key)
                lines << img.lines.at(i).name + QLatin1Char('=') + lineValue(img.lines.at(i));
    return lines;
}

void IniEraseSection(const QString &section)
{
    const QString sec = section.toUpper();
    prepare();
    change({ IniOp::Erase, sec, QString(), QString() });
}

bool CloseIni()
{
    IniState &st = S();
    if (!st.image.loaded)
        return true;
    // A clean or unwritable image is dropped without a flush; only a failed flush keeps the image
    // and returns false.
    if (st.image.dirty && st.image.writable && !flushImage()) {
        ShowError(QStringLiteral("Fehler beim Schliessen von ") + st.path);
        return false;
    }
    st.image = IniImage();
    return true;
}

void FreeIni()
{
    IniState &st = S();
    // Defaults written back since the last flush are not lost.
    if (st.image.loaded && st.image.dirty && st.image.writable)
        flushImage();
    // The image is dropped even when the flush failed; unlike CloseIni, no error is shown.
    st.image = IniImage();
}

QStringList IniAllLines()
{
    prepare();
    QStringList out;
    for (const IniLine &l : S().image.lines)
        out << l.text;
    return out;
}

QByteArray IniSnapshotBytes()
{
    IniState &st = S();
    // With the image loaded, this includes changes not yet flushed; otherwise it is the file as on
    // disk, or empty when the file cannot be read.
    if (st.image.loaded)
        return serialize(st.image);
    QByteArray bytes;
    readFile(st.path, bytes);
    return bytes;
}

void ReadStringConstants()
{
    TStringConstants &c = StringConstants();
    const QString sec = QStringLiteral("String_Constants");
    // Each string goes through ReadIniString, so a missing key is added with its default.
    c.fail = ReadIniString(sec, QStringLiteral("fail_String"), QStringLiteral("fail"));
    c.pass = ReadIniString(sec, QStringLiteral("Pass_String"), QStringLiteral("pass"));
    c.inaktiv = ReadIniString(sec, QStringLiteral("Inaktiv_String"), QStringLiteral("inaktiv"));
    c.aktiv = ReadIniString(sec, QStringLiteral("Aktiv_String"), QStringLiteral("aktiv"));
    c.falseText = ReadIniString(sec, QStringLiteral("False_String"), QStringLiteral("false"));
    c.trueText = ReadIniString(sec, QStringLiteral("True_String"), QStringLiteral("true"));
    c.falsch = ReadIniString(sec, QStringLiteral("Falsch_String"), QStringLiteral("nein"));
    c.wahr = ReadIniString(sec, QStringLiteral("Wahr_String"), QStringLiteral("ja"));
    c.aus = ReadIniString(sec, QStringLiteral("aus_String"), QStringLiteral("aus"));
    c.ein = ReadIniString(sec, QStringLiteral("ein_String"), QStringLiteral("ein"));
}

// ---------------------------------------------------------------------------------------------
// UPDATE.INI

void ApplyUpdateIni()
{
    IniState &st = S();
    if (st.applyingUpdate || st.path.isEmpty())
        return;
    const QString dir = QFileInfo(st.path).absolutePath();
    const QString updatePath = dir + QStringLiteral("/UPDATE.INI");
    if (!QFileInfo::exists(updatePath)) {
        st.lastUpdateHash.clear();
        st.unreadableUpdate.clear();
        return;
    }
    const QFileInfo updateInfo(updatePath);
    // The modification time and size identify an unreadable update, so it is reported once and
    // tried again only after it changes.
    const QString stamp = updateInfo.lastModified().toString(Qt::ISODateWithMs) + QLatin1Char('/')
        + QString::number(updateInfo.size());
    if (stamp == st.unreadableUpdate)
        return; // reported already; tried again once the file changes
    st.applyingUpdate = true;
    bool ok = true;
    QByteArray content;
    if (readFile(updatePath, content) != ReadResult::Ok) {
        ok = false;
        st.unreadableUpdate = stamp;
    } else {
        const QByteArray hash = QCryptographicHash::hash(content, QCryptographicHash::Sha1);
        if (hash == st.lastUpdateHash) {
            // Applied already and could not be removed: do not apply it over and over again.
            st.applyingUpdate = false;
            return;
        }
        // Keep a numbered copy, then remove the file.
        const QString updatesDir = dir + QStringLiteral("/UPDATES");
        QDir().mkpath(updatesDir);
        QString copy;
        // Looks for the first numbered name not yet present, for n from 1 to 999. When all are
        // taken, copy stays empty and the file is left in place.
        for (int n = 1; n < 1000; ++n) {
            const QString candidate
                = updatesDir + QStringLiteral("/Update_") + ZeroPad(n, 3) + QStringLiteral(".INI");
            if (!QFileInfo::exists(candidate)) {
                copy = candidate;
                break;
            }
        }
        if (copy.isEmpty() || !CopyFileLz(updatePath, copy) || !DeleteFileHard(updatePath)) {
            // Without its copy the file stays where it is; either way it is applied once only.
            ok = false;
            // Remembering the content lets the next call skip this same update instead of applying
            // it again.
            st.lastUpdateHash = hash;
        }

        // Fresh image from disk; the update's lines are applied in order.
        loadImage(st.image, st.path);
        const bool utf8 = content.startsWith("\xEF\xBB\xBF");
        // Only content starting with the byte-order mark is read as UTF-8; anything else is read
        // as Windows-1252.
        const QString text = utf8 ? QString::fromUtf8(content.mid(3)) : decode(content, false);
        QString current;
        bool changedAny = false;
        // Split at "\n" only; the trim below removes a "\r" left at the end of a line.
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (const QString &rawLine : lines) {
            QString line = rawLine.trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1String("//")))
                continue;
            // A "//" later in the line cuts off the rest, even inside a value.
            const int comment = line.indexOf(QLatin1String("//"));
            if (comment >= 0)
                line = line.left(comment);
            auto apply = [&](const IniOp &op) {
                if (applyOp(st.image, op)) {
                    st.image.pending.append(op);
                    changedAny = true;
                }
            };
            if (line.startsWith(QLatin1String("DEL_SECTION"), Qt::CaseInsensitive)) {
                // mid(12) skips "DEL_SECTION" and one separator, so "DEL_SECTION Farben" erases
                // [FARBEN].
                const QString sec = line.mid(12).trimmed().toUpper();
                if (!sec.isEmpty())
                    apply({ IniOp::Erase, sec, QString(), QString() });
            } else if (line.startsWith(QLatin1String("DEL_KEY"), Qt::CaseInsensitive)) {
                // After "DEL_KEY" and one separator comes "section,key", with a non-empty section
                // before the comma.
                const QString rest = line.mid(8);
                const int comma = rest.indexOf(QLatin1Char(','));
                if (comma >= 1) {
                    const QString sec = rest.left(comma).trimmed().toUpper();
                    const QString k = rest.mid(comma + 1).trimmed();
                    if (!sec.isEmpty() && !k.isEmpty())
                        apply({ IniOp::Delete, sec, k, QString() });
                }
            } else if (line.startsWith(QLatin1String("REN_KEY"), Qt::CaseInsensitive)) {
                const QString rest = line.mid(8);
                const int c1 = rest.indexOf(QLatin1Char(','));
                const int c2 = c1 < 0 ? -1 : rest.indexOf(QLatin1Char(','), c1 + 1);
                if (c1 >= 0 && c2 >= 0) {
                    const QString sec = rest.left(c1).trimmed().toUpper();
                    // The form is "REN_KEY section,old,new", and everything after the second comma
                    // is the new name.
                    const QString oldKey = rest.mid(c1 + 1, c2 - c1 - 1).trimmed();
                    const QString newKey = rest.mid(c2 + 1).trimmed();
                    const int i = findKey(st.image, sec, oldKey);
                    // Only an existing key is moved: a missing one must not blank the new key.
                    if (i >= 0 && !newKey.isEmpty()) {
                        // The untrimmed value after "=" is copied, so its spacing survives the
                        // rename. The delete removes every duplicate of the old key before the new
                        // key is set.
                        const QString value = st.image.lines.at(i).text.mid(st.image.lines.at(i).eq + 1);
                        apply({ IniOp::Delete, sec, oldKey, QString() });
                        apply({ IniOp::Set, sec, newKey, value });
                    }
                }
            } else if (line.startsWith(QLatin1Char('['))) {
                const int close = line.indexOf(QLatin1Char(']'));
                current = (close < 0 ? line.mid(1) : line.mid(1, close - 1)).trimmed().toUpper();
            } else {
                const int eq = line.indexOf(QLatin1Char('='));
                // Key lines before any section header are ignored; the value is everything after
                // the first "=", as written.
                if (eq >= 1 && !current.isEmpty())
                    apply({ IniOp::Set, current, line.left(eq), line.mid(eq + 1) });
            }
        }
        // The image loaded above is written only when some line changed it, and then through the
        // same merge as any flush.
        if (changedAny) {
            st.image.dirty = true;
            if (!flushImage())
                ok = false;
        }
    }
    st.applyingUpdate = false;
    // Shown when the update file could not be read, copied or removed, or when writing the result
    // failed.
    if (!ok)
        ShowInfo(QStringLiteral("Fehler beim Öffnen von ") + st.path);
}
