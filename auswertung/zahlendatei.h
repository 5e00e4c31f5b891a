#pragma once
// Reading the plain number files of the command line and of our own exports, streamed row by row so
// that a file of any size is read in bounded memory.
//
// Form: one record a line. The first line may be a header (its first field is no number); every
// further line holds numbers or is empty (a line starting with '#' is a comment). In a line with
// ';' or a tab those separate the fields and ',' is a decimal comma (our exports write
// "1,5;2,25"); without them blanks separate the fields, and ',' separates too unless the first
// such line with a comma has every field reading as a number with a decimal comma and enough of
// them ("1,5 2,5"); that choice then holds for the file. A UTF-8
// byte-order mark is skipped, UTF-16 with a byte-order mark is read, quotes around a field are
// removed. A line that cannot be read (no number, "nan", "inf", too few fields) is refused with its
// file line number and content, never skipped; a directory, a binary file and UTF-16 without a
// byte-order mark are named as such.

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

namespace auswertung {

class Zahlenleser
{
public:
    // Reads from a stream the caller keeps alive; `mindestFelder` numbers at least per line.
    Zahlenleser(std::istream &ein, int mindestFelder);
    // Opens a file (a directory or a file that cannot be opened gives fehler() at once).
    Zahlenleser(const std::string &pfad, int mindestFelder);
    ~Zahlenleser();
    Zahlenleser(const Zahlenleser &) = delete;
    Zahlenleser &operator=(const Zahlenleser &) = delete;

    // The next data line into felder(); false at the end of the file or on an error (then
    // fehler() is not empty and no further line is read).
    bool Naechste();
    const std::vector<double> &felder() const { return m_felder; }
    long zeile() const { return m_zeile; } // file line number of felder() (from 1)
    const std::string &fehler() const { return m_fehler; }
    const std::string &kopf() const { return m_kopf; } // the header line, if there was one
    bool dezimalkomma() const { return m_dezimalkomma; } // a ',' was read as a decimal comma

    static constexpr size_t kHoechstZeilenlaenge = 1 << 16; // bytes a line, longer is refused

    // One field of a line (internal): its text, and whether it stood in quotes (then a ','
    // inside it is a decimal comma whatever separates the fields).
    struct Teil {
        const char *a, *e;
        bool zitiert;
    };

private:
    bool holeZeile(std::string &zeile); // one line as UTF-8 (false at the end or on an error)
    bool holeByte(unsigned char &c);
    bool fuelle();
    bool zerlege(const std::string &zeile);
    void fehlerZeile(const std::string &grund, const std::string &zeile);

    std::unique_ptr<std::istream> m_eigen;
    std::istream *m_ein = nullptr;
    int m_mindest = 1;
    std::vector<double> m_felder;
    std::vector<Teil> m_teile;
    std::string m_fehler, m_kopf, m_zeilentext;
    long m_zeile = 0;
    bool m_anfang = true; // before the first byte (byte-order mark)
    bool m_ersteZeile = true; // the header may only stand here
    int m_kommaBlank = -1; // lines without ';' or tab: ',' separates (0) or is a decimal comma (1)
    bool m_dezimalkomma = false;
    enum class Kodierung { Utf8, Utf16LE, Utf16BE } m_kodierung = Kodierung::Utf8;
    std::vector<char> m_puffer;
    size_t m_pos = 0, m_fuell = 0;
    bool m_dateiende = false;
};

// The whole file at once, for small files (a time base, a list of devices): at most
// `hoechstZeilen` rows (0: no limit), else an error naming the limit.
struct Zahlenzeilen {
    std::vector<std::vector<double>> zeilen; // each with at least the asked-for number of fields
    std::vector<long> dateizeilen; // file line number of each row
    std::string fehler; // empty when the file was read
};
Zahlenzeilen LiesZahlenzeilen(std::istream &ein, int mindestFelder, size_t hoechstZeilen = 0);
Zahlenzeilen LiesZahlendatei(const std::string &pfad, int mindestFelder, size_t hoechstZeilen = 0);

} // namespace auswertung
