#pragma once
// Reading the plain number files of the command line and of the exports: one record a line, the
// fields separated by ';', ',', tabs or blanks, decimal point '.'. Lines that do not start with a
// number (headers, comments, empty lines) are skipped.

#include <istream>
#include <string>
#include <vector>

namespace auswertung {

struct Zahlenzeilen {
    std::vector<std::vector<double>> zeilen; // each with at least the asked-for number of fields
    std::string fehler;                      // empty when the file was read
    int uebersprungen = 0;                   // lines skipped because they do not start with a number
};

// Reads every line that starts with a number; such a line must hold at least `mindestFelder`
// numbers (further fields are kept), else the whole read fails with the line number in `fehler`.
Zahlenzeilen LiesZahlenzeilen(std::istream &ein, int mindestFelder);
Zahlenzeilen LiesZahlendatei(const std::string &pfad, int mindestFelder);

} // namespace auswertung
