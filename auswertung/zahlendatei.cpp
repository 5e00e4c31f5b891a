/*
 * Reads number files through a 64 KiB buffer. On the first fill, holeZeile detects a byte-order
 * mark, then cuts out one line at a time and turns UTF-16 into UTF-8. Naechste skips blank lines,
 * comments and a header, and zerlege splits the line into fields and parses each one as a finite
 * double. For lines without ';' or tab, whether ',' is a decimal comma is decided once, on the
 * first such line, and kept in m_kommaBlank. Once m_fehler is set, reading stops for good, and
 * LiesZahlenzeilen returns either all rows or none.
 */
#include "zahlendatei.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace auswertung {

namespace {

// Bytes per read of the stream: 65536.
constexpr size_t kPuffer = 1 << 16;

bool leer(char c)
{
    // '\n' is absent because holeZeile already split at it. A trailing '\r' from CRLF files is
    // trimmed as a blank.
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

// The line as it may be shown in a message: printable, at most 120 characters.
std::string zeigbar(const std::string &zeile)
{
    std::string s;
    for (unsigned char c : zeile) {
        // The length check comes before appending, so at most 120 bytes (not characters) are kept
        // before the ellipsis. Control bytes become '?', while bytes from 0x80 upward pass so
        // UTF-8 text stays readable.
        if (s.size() >= 120) {
            s += "…";
            break;
        }
        s += (c < 0x20 || c == 0x7f) ? '?' : char(c);
    }
    return s;
}

// Used only for header detection. Only the start of [p, e) is checked, so "nan" or "INF" (|0x20
// lowercases ASCII letters) counts as number-like, and such a line is parsed as data and refused
// instead of being taken as a header.
bool zahlenartig(const char *p, const char *e)
{
    if (p == e)
        return false;
    const char c = *p;
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == ',')
        return true;
    auto ist = [&](const char *wort) {
        const size_t n = std::strlen(wort);
        if (size_t(e - p) < n)
            return false;
        for (size_t i = 0; i < n; ++i)
            if ((p[i] | 0x20) != wort[i])
                return false;
        return true;
    };
    return ist("nan") || ist("inf");
}

// One field [p, e) (blanks and quotes already removed) as a finite number; `komma`: a ',' is the
// decimal separator. Returns an empty text on success, else the reason.
const char *zahl(const char *p, const char *e, bool komma, double &wert)
{
    // The leading '+' is skipped because std::from_chars does not accept it. With komma set, "1,5"
    // is copied (into kurz, or into lang when 80 bytes or longer, since the line itself is const)
    // and becomes "1.5", giving 1.5. "1.234,5" is refused for mixing separators, and "1,2,3" for
    // having two commas.
    if (p == e)
        return "leeres Feld";
    if (*p == '+')
        ++p;
    char kurz[80];
    std::string lang;
    const size_t n = size_t(e - p);
    const char *q = p;
    if (komma && std::memchr(p, ',', n)) {
        if (std::memchr(p, '.', n))
            return "Dezimalpunkt und Dezimalkomma in einem Feld";
        char *z = kurz;
        if (n >= sizeof kurz) {
            lang.assign(p, n);
            z = lang.data();
        } else {
            std::memcpy(kurz, p, n);
        }
        int kommas = 0;
        for (size_t i = 0; i < n; ++i)
            if (z[i] == ',') {
                z[i] = '.';
                ++kommas;
            }
        if (kommas > 1)
            return "kein Zahlenfeld";
        q = z;
    }
    double v = 0;
    // from_chars ignores the locale. Requiring rest == q + n refuses trailing text such as "1.5x".
    // It also reads "inf" and "nan", which isfinite then rejects.
    const auto [rest, ec] = std::from_chars(q, q + n, v);
    if (ec == std::errc::result_out_of_range)
        return "Zahl außerhalb des Zahlenbereichs";
    if (ec != std::errc() || rest != q + n)
        return "kein Zahlenfeld";
    if (!std::isfinite(v))
        return "kein endlicher Wert";
    wert = v;
    return nullptr;
}

// The fields of a line between the separators; quotes around a field are dropped and a separator
// inside quotes does not separate.
using Feld = Zahlenleser::Teil;
// Returns false only for an unclosed quote. Each Feld points into zeile, so it stays valid only
// while that string is unchanged. In semicolon mode every ';' or tab ends a field, so "1;;2"
// yields an empty middle field, which zahl refuses as "leeres Feld".
bool felderTeilen(const std::string &zeile, bool semikolon, bool kommaTrennt, std::vector<Feld> &felder)
{
    felder.clear();
    const char *p = zeile.data(), *ende = p + zeile.size();
    auto trennt = [&](char c) {
        if (semikolon)
            return c == ';' || c == '\t';
        return leer(c) || (kommaTrennt && c == ',');
    };
    // In semicolon mode a leading tab is kept, so it yields an empty first field rather than
    // vanishing.
    while (p < ende && leer(*p) && !(semikolon && *p == '\t'))
        ++p;
    while (ende > p && leer(ende[-1]))
        --ende;
    for (;;) {
        const char *a = p;
        bool zitat = false;
        // Inside quotes separators do not end the field, so "\"1;5\"" stays one field.
        while (p < ende && (zitat || !trennt(*p))) {
            if (*p == '"')
                zitat = !zitat;
            ++p;
        }
        if (zitat)
            return false;
        const char *e = p;
        while (a < e && leer(*a))
            ++a;
        while (e > a && leer(e[-1]))
            --e;
        // Quotes are stripped only when they open and close the trimmed field. A quote elsewhere
        // stays in the text and makes zahl fail.
        const bool zitiert = e - a >= 2 && *a == '"' && e[-1] == '"';
        if (zitiert) {
            ++a;
            --e;
            while (a < e && leer(*a))
                ++a;
            while (e > a && leer(e[-1]))
                --e;
        }
        felder.push_back({ a, e, zitiert });
        if (p == ende)
            break;
        if (semikolon) {
            ++p;
            continue;
        }
        // blanks, or a comma with blanks around it, are one separator
        while (p < ende && leer(*p))
            ++p;
        // Only one comma is absorbed, so "1 , 2" gives two fields, while "1,,2" gives an empty
        // field between them.
        if (kommaTrennt && p < ende && *p == ',') {
            ++p;
            while (p < ende && leer(*p))
                ++p;
        }
    }
    // Empty fields after the last number ("1;2;", what spreadsheets write) are dropped.
    while (felder.size() > 1 && felder.back().a == felder.back().e)
        felder.pop_back();
    // Trailing empty fields are dropped, but at least one field is kept, so "1;2;" yields 1 and 2.
    return true;
}

} // namespace

// m_mindest is at least 1, so a line with no fields never passes zerlege.
Zahlenleser::Zahlenleser(std::istream &ein, int mindestFelder)
    : m_ein(&ein)
    , m_mindest(std::max(1, mindestFelder))
    , m_puffer(kPuffer)
{ }

// On failure m_ein stays null, so Naechste returns false with fehler() already set.
Zahlenleser::Zahlenleser(const std::string &pfad, int mindestFelder)
    : m_mindest(std::max(1, mindestFelder))
    , m_puffer(kPuffer)
{
    std::error_code ec;
    if (std::filesystem::is_directory(pfad, ec)) {
        m_fehler = "\"" + pfad + "\" ist ein Verzeichnis, keine Zahlendatei";
        return;
    }
    auto f = std::make_unique<std::ifstream>(pfad, std::ios::binary);
    if (!*f) {
        m_fehler = "Datei \"" + pfad + "\" kann nicht gelesen werden";
        return;
    }
    m_eigen = std::move(f);
    m_ein = m_eigen.get();
}

Zahlenleser::~Zahlenleser() = default;

// read may deliver fewer bytes than asked, and only zero bytes means the end. m_dateiende keeps it
// that way. bad() separates a failed read from a normal end, which sets only eof and fail.
bool Zahlenleser::fuelle()
{
    if (m_dateiende || !m_ein)
        return false;
    m_ein->read(m_puffer.data(), std::streamsize(m_puffer.size()));
    m_fuell = size_t(m_ein->gcount());
    m_pos = 0;
    if (m_fuell == 0) {
        m_dateiende = true;
        if (m_ein->bad())
            m_fehler = "Lesefehler nach Zeile " + std::to_string(m_zeile);
        return false;
    }
    return true;
}

bool Zahlenleser::holeByte(unsigned char &c)
{
    if (m_pos == m_fuell && !fuelle())
        return false;
    c = static_cast<unsigned char>(m_puffer[m_pos++]);
    return true;
}

bool Zahlenleser::holeZeile(std::string &zeile)
{
    zeile.clear();
    // The byte-order mark is looked for only in the first fill. A UTF-8 mark is skipped and the
    // encoding stays Utf8.
    if (m_anfang) {
        m_anfang = false;
        if (!fuelle())
            return false;
        const auto *b = reinterpret_cast<const unsigned char *>(m_puffer.data());
        if (m_fuell >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
            m_pos = 3;
        } else if (m_fuell >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
            m_kodierung = Kodierung::Utf16LE;
            m_pos = 2;
        } else if (m_fuell >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
            m_kodierung = Kodierung::Utf16BE;
            m_pos = 2;
        }
    }
    // m_zeile counts only lines already returned, so messages for the line in progress use m_zeile
    // + 1.
    const long nr = m_zeile + 1;
    auto zuLang = [&] {
        m_fehler = "Zeile " + std::to_string(nr) + ": länger als " + std::to_string(kHoechstZeilenlaenge)
            + " Zeichen: keine Zahlendatei";
        return false;
    };
    if (m_kodierung == Kodierung::Utf8) {
        bool etwas = false;
        for (;;) {
            if (m_pos == m_fuell && !fuelle())
                break;
            etwas = true;
            const char *a = m_puffer.data() + m_pos;
            const size_t n = m_fuell - m_pos;
            const void *nl = std::memchr(a, '\n', n);
            const size_t k = nl ? size_t(static_cast<const char *>(nl) - a) : n;
            // Checked before appending, so the stored line (newline excluded) never exceeds
            // kHoechstZeilenlaenge bytes.
            if (zeile.size() + k > kHoechstZeilenlaenge)
                return zuLang();
            zeile.append(a, k);
            m_pos += k;
            if (nl) {
                ++m_pos;
                break;
            }
        }
        // A last line without '\n' is still returned. A file ending in '\n' produces no extra
        // empty line, because the next call finds no byte at all.
        if (!etwas)
            return false;
        // Null bytes decide between the two messages. ASCII text saved as UTF-16LE puts a zero at
        // every odd index: "1\0;\0" has 4 bytes and 2 such zeros, and 2·2 + 2 ≥ 4 names it UTF-16
        // without a byte-order mark.
        if (std::memchr(zeile.data(), '\0', zeile.size())) {
            size_t nullen = 0;
            for (size_t i = 1; i < zeile.size(); i += 2)
                nullen += zeile[i] == '\0';
            if (zeile.size() >= 4 && nullen * 2 + 2 >= zeile.size())
                m_fehler = "UTF-16-Datei ohne Byte-Order-Mark: bitte als UTF-8 oder mit Kennung speichern";
            else
                m_fehler = "Binärdatei (Nullbytes in Zeile " + std::to_string(nr) + "), keine Zahlendatei";
            return false;
        }
        ++m_zeile;
        return true;
    }
    // UTF-16 to UTF-8
    bool etwas = false;
    for (;;) {
        unsigned char b0 = 0, b1 = 0;
        if (!holeByte(b0))
            break;
        if (!holeByte(b1)) {
            m_fehler = "UTF-16-Datei mit ungerader Länge";
            return false;
        }
        etwas = true;
        // Two bytes form one code unit in the file's byte order. A '\r' unit stays in the line and
        // is trimmed later as a blank.
        unsigned u = m_kodierung == Kodierung::Utf16LE ? (b0 | b1 << 8) : (b1 | b0 << 8);
        if (u == '\n')
            break;
        // A surrogate pair combines into one code point. For example, D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600. An unpaired surrogate becomes U+FFFD.
        if (u >= 0xD800 && u <= 0xDBFF) {
            unsigned char c0 = 0, c1 = 0;
            if (!holeByte(c0) || !holeByte(c1)) {
                m_fehler = "UTF-16-Datei endet mitten in einem Zeichen";
                return false;
            }
            const unsigned v = m_kodierung == Kodierung::Utf16LE ? (c0 | c1 << 8) : (c1 | c0 << 8);
            u = (v >= 0xDC00 && v <= 0xDFFF) ? 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00) : 0xFFFD;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            u = 0xFFFD;
        }
        if (u == 0) {
            m_fehler = "Binärdaten (Nullzeichen in Zeile " + std::to_string(nr) + "), keine Zahlendatei";
            return false;
        }
        // Standard UTF-8 encoding. For example, U+00E4 gives 0xC0|0x03 = 0xC3 and 0x80|0x24 =
        // 0xA4.
        if (u < 0x80) {
            zeile += char(u);
        } else if (u < 0x800) {
            zeile += char(0xC0 | u >> 6);
            zeile += char(0x80 | (u & 0x3F));
        } else if (u < 0x10000) {
            zeile += char(0xE0 | u >> 12);
            zeile += char(0x80 | ((u >> 6) & 0x3F));
            zeile += char(0x80 | (u & 0x3F));
        } else {
            zeile += char(0xF0 | u >> 18);
            zeile += char(0x80 | ((u >> 12) & 0x3F));
            zeile += char(0x80 | ((u >> 6) & 0x3F));
            zeile += char(0x80 | (u & 0x3F));
        }
        // Checked after each character, so the line is refused as soon as its UTF-8 form passes
        // the limit.
        if (zeile.size() > kHoechstZeilenlaenge)
            return zuLang();
    }
    if (!etwas)
        return false;
    ++m_zeile;
    return true;
}

void Zahlenleser::fehlerZeile(const std::string &grund, const std::string &zeile)
{
    // m_zeile is already the number of the line just read, because holeZeile increments it on
    // success.
    m_fehler = "Zeile " + std::to_string(m_zeile) + ": " + grund + ": \"" + zeigbar(zeile) + "\"";
}

bool Zahlenleser::zerlege(const std::string &zeile)
{
    // ';' or a tab separate where they stand, and then ',' is a decimal comma. Without them the
    // first line with a comma decides for the file whether it separates: it is a decimal comma
    // when blanks alone give enough fields and every field reads with it ("1,5 2,5").
    const bool semikolon = zeile.find_first_of(";\t") != std::string::npos;
    // The test runs at most once per file. With m_mindest 2, "1,5 2,5" splits by blanks into two
    // fields that both read with a decimal comma, so the result is 1. "1,2" gives only one field,
    // so the result is 0 and the comma separates, yielding 1 and 2. With m_mindest 1, "1,2" would
    // read as 1.2.
    if (!semikolon && m_kommaBlank < 0 && zeile.find(',') != std::string::npos) {
        std::vector<Feld> felder;
        bool passt = felderTeilen(zeile, false, false, felder) && int(felder.size()) >= m_mindest;
        for (size_t i = 0; passt && i < felder.size(); ++i) {
            double w = 0;
            passt = zahl(felder[i].a, felder[i].e, true, w) == nullptr;
        }
        m_kommaBlank = passt ? 1 : 0;
    }
    const bool komma = semikolon || m_kommaBlank == 1;
    // Stays true once any line used a decimal comma.
    m_dezimalkomma = m_dezimalkomma || komma;
    std::vector<Feld> &teile = m_teile;
    if (!felderTeilen(zeile, semikolon, !komma, teile)) {
        fehlerZeile("Anführungszeichen nicht geschlossen", zeile);
        return false;
    }
    m_felder.clear();
    for (const Feld &f : teile) {
        double w = 0;
        // A quoted field always takes ',' as its decimal comma, even when commas separate the
        // fields.
        if (const char *grund = zahl(f.a, f.e, komma || f.zitiert, w)) {
            fehlerZeile(std::string(grund) + " in Feld " + std::to_string(m_felder.size() + 1), zeile);
            return false;
        }
        m_felder.push_back(w);
    }
    if (int(m_felder.size()) < m_mindest) {
        fehlerZeile(
            std::to_string(m_mindest) + " Zahlen erwartet, " + std::to_string(m_felder.size()) + " gefunden",
            zeile);
        return false;
    }
    return true;
}

bool Zahlenleser::Naechste()
{
    // An earlier error, or a file that never opened, ends reading for good.
    if (!m_fehler.empty() || !m_ein)
        return false;
    std::string &zeile = m_zeilentext;
    while (holeZeile(zeile)) {
        size_t a = 0;
        while (a < zeile.size() && leer(zeile[a]))
            ++a;
        // '#' marks a comment only as the first non-blank character. After data it is part of a
        // field and fails parsing.
        if (a == zeile.size() || zeile[a] == '#')
            continue; // empty line or comment
        // Only the first line that is neither empty nor a comment may be a header. The flag is
        // cleared even when that line is data.
        if (m_ersteZeile) {
            m_ersteZeile = false;
            // A header: its first field (after an opening quote) is no number.
            size_t b = a;
            if (zeile[b] == '"')
                ++b;
            while (b < zeile.size() && leer(zeile[b]))
                ++b;
            // "Zeit;Temp" becomes kopf(). "-1;2" and "\"3\";4" are parsed as data.
            if (!zahlenartig(zeile.data() + b, zeile.data() + zeile.size())) {
                m_kopf = zeile;
                while (!m_kopf.empty() && leer(m_kopf.back()))
                    m_kopf.pop_back();
                continue;
            }
        }
        // A bad line sets m_fehler and ends the loop of any caller.
        return zerlege(zeile);
    }
    return false;
}

Zahlenzeilen LiesZahlenzeilen(std::istream &ein, int mindestFelder, size_t hoechstZeilen)
{
    Zahlenzeilen erg;
    Zahlenleser leser(ein, mindestFelder);
    while (leser.Naechste()) {
        // The limit is checked when a further row arrives. With hoechstZeilen 2, exactly two rows
        // succeed, and a third row gives the error naming its line.
        if (hoechstZeilen && erg.zeilen.size() == hoechstZeilen) {
            erg.fehler = "Mehr als " + std::to_string(hoechstZeilen) + " Zeilen (Zeile "
                + std::to_string(leser.zeile()) + "): höchstens " + std::to_string(hoechstZeilen)
                + " werden gelesen";
            break;
        }
        // felder() is copied because the reader reuses m_felder for the next line.
        erg.zeilen.push_back(leser.felder());
        erg.dateizeilen.push_back(leser.zeile());
    }
    // A reader error, such as a bad line, becomes the result's error unless the row limit already
    // set one.
    if (erg.fehler.empty())
        erg.fehler = leser.fehler();
    if (!erg.fehler.empty()) {
        // Rows are returned only when the whole file was read without error.
        erg.zeilen.clear();
        erg.dateizeilen.clear();
    }
    return erg;
}

Zahlenzeilen LiesZahlendatei(const std::string &pfad, int mindestFelder, size_t hoechstZeilen)
{
    std::error_code ec;
    // The error_code overload does not throw, so a missing path just gives false and the open
    // below reports it. Binary mode keeps '\r' and UTF-16 bytes unchanged for the reader.
    if (std::filesystem::is_directory(pfad, ec)) {
        Zahlenzeilen erg;
        erg.fehler = "\"" + pfad + "\" ist ein Verzeichnis, keine Zahlendatei";
        return erg;
    }
    std::ifstream f(pfad, std::ios::binary);
    if (!f) {
        Zahlenzeilen erg;
        erg.fehler = "Datei \"" + pfad + "\" kann nicht gelesen werden";
        return erg;
    }
    return LiesZahlenzeilen(f, mindestFelder, hoechstZeilen);
}

} // namespace auswertung
