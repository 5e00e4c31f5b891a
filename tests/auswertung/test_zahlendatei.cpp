/*
 * Tests the number-file reader on accepted and refused text forms, on directories, row and
 * line-length limits, and streaming. LiesZahlenzeilen is fed in-memory streams and returns either
 * rows of doubles or a fehler text, never both: a refused input leaves zeilen empty. Zahlenleser
 * is pulled row by row with Naechste() until it returns false. Only then does fehler() tell an
 * error apart from the normal end, while felder(), zeile(), kopf() and dezimalkomma() describe the
 * current row and the file.
 */
#include "zahlendatei.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

using auswertung::LiesZahlendatei;
using auswertung::LiesZahlenzeilen;
using auswertung::Zahlenleser;

namespace {
// Widens each ASCII byte to two bytes, putting the zero byte after it for little-endian or before
// it for big-endian. Example: "1;" with le gives "1\0;\0". The mark, when requested, comes first
// as FF FE or FE FF. Non-ASCII input is not widened correctly.
std::string utf16(const std::string &ascii, bool le, bool bom)
{
    std::string s;
    if (bom)
        s += le ? "\xFF\xFE" : "\xFE\xFF";
    for (char c : ascii) {
        if (le) {
            s += c;
            s += '\0';
        } else {
            s += '\0';
            s += c;
        }
    }
    return s;
}
} // namespace

TEST(Zahlendatei, ReadsWhatOurProgramsWriteAndRefusesWhatItCannotRead)
{
    struct Fall {
        std::string text;
        int mindest;
        std::vector<std::vector<double>> erwartet;
        const char *fehler; // part of the message, nullptr: read
    };
    const std::string bom = "\xEF\xBB\xBF";
    const Fall faelle[] = {
        { "t;T\n1e-6;125.5\n2e-6 ; 125.25\n", 2, { { 1e-6, 125.5 }, { 2e-6, 125.25 } }, nullptr },
        // our exports: ';' and decimal commas
        { "Zeit;Wert\n1,5;2,25\n-0,5;1e3\n", 2, { { 1.5, 2.25 }, { -0.5, 1000 } }, nullptr },
        { "1,5\t2\n3\t4,75\n", 2, { { 1.5, 2 }, { 3, 4.75 } }, nullptr },
        { "1,5 2,5\n3 4\n", 2, { { 1.5, 2.5 }, { 3, 4 } }, nullptr },
        // commas separate where no decimal comma can be meant
        { "1,5,2\n", 2, { { 1, 5, 2 } }, nullptr },
        { "1,5\n", 2, { { 1, 5 } }, nullptr },
        { "2e-6 , 125.25\n", 2, { { 2e-6, 125.25 } }, nullptr },
        { "# Kopf\n\n0.5\t7\n", 2, { { 0.5, 7 } }, nullptr },
        { "0.5 7\n  1 2 3\n", 2, { { 0.5, 7 }, { 1, 2, 3 } }, nullptr },
        { "+1;-2.5e3\r\n", 2, { { 1, -2500 } }, nullptr },
        // a byte-order mark changes nothing: the first data row is kept
        { bom + "1;2\n3;4\n", 2, { { 1, 2 }, { 3, 4 } }, nullptr },
        { bom + "Zyklen;Ausfall\n1;2\n", 2, { { 1, 2 } }, nullptr },
        // quotes around fields
        { "\"t\";\"T\"\n\"1,5\";\"2\"\n", 2, { { 1.5, 2 } }, nullptr },
        { "\"1,5\",\"2,5\"\n", 2, { { 1.5, 2.5 } }, nullptr },
        { "1;2;\n3;4;;\n", 2, { { 1, 2 }, { 3, 4 } }, nullptr },
        // ';' separates in the line where it stands (a one-field line before does not decide)
        { "3\n4;2,5\n", 1, { { 3 }, { 4, 2.5 } }, nullptr },
        // UTF-16 with its mark is read, without it named
        { utf16("t;T\r\n1,5;2\r\n", true, true), 2, { { 1.5, 2 } }, nullptr },
        { utf16("1.5\t2\n", false, true), 2, { { 1.5, 2 } }, nullptr },
        { utf16("1;2\n3;4\n", true, false), 2, {}, "UTF-16" },
        // every line that cannot be read is refused with its file line and content
        { "t;T\n1;2\nnan;3\n", 2, {}, "Zeile 3: kein endlicher Wert in Feld 1: \"nan;3\"" },
        { "nan;1\n2;3\n", 2, {}, "Zeile 1: kein endlicher Wert" },
        { "1;inf\n", 2, {}, "Zeile 1: kein endlicher Wert in Feld 2" },
        { "t;T\n\n1;2\n\nx;y\n", 2, {}, "Zeile 5: kein Zahlenfeld in Feld 1: \"x;y\"" },
        { "1;2\n3\n", 2, {}, "Zeile 2: 2 Zahlen erwartet, 1 gefunden" },
        { "1;2x\n", 2, {}, "Zeile 1: kein Zahlenfeld" },
        { "1;;2\n", 2, {}, "Zeile 1: leeres Feld in Feld 2" },
        { "1.234,5;2\n", 2, {}, "Dezimalpunkt und Dezimalkomma" },
        { "1;1e999\n", 2, {}, "außerhalb des Zahlenbereichs" },
        { "\"1;2\n", 2, {}, "Anführungszeichen" },
        { std::string("1;2\n\x7f\x45LF\0\0\x01", 11), 2, {}, "Binärdatei (Nullbytes in Zeile 2)" },
        { "Zeit;Wert\n", 2, {}, nullptr },
    };
    for (const auto &f : faelle) {
        std::istringstream ein(f.text);
        const auto erg = LiesZahlenzeilen(ein, f.mindest);
        if (f.fehler) {
            EXPECT_NE(erg.fehler.find(f.fehler), std::string::npos) << f.text << " → " << erg.fehler;
            // A refused file must not hand out the rows read before the bad line.
            EXPECT_TRUE(erg.zeilen.empty()) << f.text;
        } else {
            EXPECT_EQ(erg.fehler, "") << f.text;
            EXPECT_EQ(erg.zeilen, f.erwartet) << f.text;
        }
    }
}

TEST(Zahlendatei, NamesDirectoriesAndStopsAtTheStatedLimit)
{
    const auto tmp = std::filesystem::temp_directory_path();
    EXPECT_NE(LiesZahlendatei(tmp.string(), 2).fehler.find("ist ein Verzeichnis"), std::string::npos);
    // A reader built from a path reports the directory on the first Naechste(), not in its
    // constructor.
    Zahlenleser l(tmp.string(), 2);
    EXPECT_FALSE(l.Naechste());
    EXPECT_NE(l.fehler().find("ist ein Verzeichnis"), std::string::npos);

    std::istringstream ein("1;2\n3;4\n5;6\n");
    // The third argument caps the data rows at 2. The third row is refused and named with its file
    // line.
    const auto erg = LiesZahlenzeilen(ein, 2, 2);
    EXPECT_NE(erg.fehler.find("Mehr als 2 Zeilen (Zeile 3)"), std::string::npos) << erg.fehler;

    // a line beyond the bound (a binary file without line ends) is refused, not held
    std::istringstream lang(std::string(Zahlenleser::kHoechstZeilenlaenge + 10, '1'));
    Zahlenleser l2(lang, 1);
    EXPECT_FALSE(l2.Naechste());
    EXPECT_NE(l2.fehler().find("länger als"), std::string::npos);
}

TEST(Zahlendatei, StreamsRowByRowWithFileLineNumbers)
{
    std::string text = "Zyklus;Wert\n";
    // The second field is written as e.g. "3,5", a decimal comma. Its value is i % 7 + 0.5.
    for (int i = 0; i < 200000; ++i)
        text += std::to_string(i) + ";" + std::to_string(i % 7) + ",5\n";
    std::istringstream ein(text);
    Zahlenleser l(ein, 2);
    long n = 0;
    while (l.Naechste()) {
        // ASSERT ends the test at the first wrong row, not after up to 200000 failures.
        ASSERT_EQ(l.felder()[0], double(n));
        ASSERT_EQ(l.felder()[1], double(n % 7) + 0.5);
        ASSERT_EQ(l.zeile(), n + 2);
        ++n;
    }
    EXPECT_EQ(l.fehler(), "");
    EXPECT_EQ(n, 200000);
    EXPECT_EQ(l.kopf(), "Zyklus;Wert");
    EXPECT_TRUE(l.dezimalkomma());
}
