// velka_auswertung weibull / lebensmodell run as a program: the RESULT line carries R's numbers
// (weibull_referenz.txt, groups B and C), bad input ends with a message and exit code 1.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Outcome of one run of the program. code stays -1 when popen fails or the child did not end with
// a normal exit, so a test that expects 0 or 1 fails in those cases.
struct Lauf {
    int code = -1;
    std::string aus, err;
};

// Without VELKA_BINARY_DIR the path is relative to the current directory, so the tests must then
// be started from the build directory.
std::string programm()
{
    const char *dir = std::getenv("VELKA_BINARY_DIR");
    return std::string(dir ? dir : ".") + "/tools/auswertung/velka_auswertung";
}

std::string tempDatei(const std::string &name, const std::string &inhalt)
{
    // The process id in the name keeps test processes running in parallel from writing to the same
    // file. Within one process, the same name is overwritten by the next call.
    const std::string pfad = ::testing::TempDir() + "h23_" + std::to_string(getpid()) + "_" + name;
    // The ofstream is a temporary, so it is flushed and closed at the end of this statement. The
    // file is complete before the path is handed to the program.
    std::ofstream(pfad) << inhalt;
    return pfad;
}

// The whole argument string goes through the shell as typed. Standard error is redirected into a
// file because popen gives only one stream.
Lauf starte(const std::string &argumente)
{
    const std::string errDatei = tempDatei("stderr.txt", "");
    Lauf l;
    // The redirect comes after the arguments, so it applies to the program and not to part of
    // them.
    FILE *p = popen((programm() + " " + argumente + " 2>" + errDatei).c_str(), "r");
    if (!p)
        return l;
    char buf[4096];
    size_t n;
    // Standard output is read to the end before pclose. pclose then waits for the child and
    // returns its status.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        l.aus.append(buf, n);
    const int status = pclose(p);
    // A child ended by a signal is not WIFEXITED and is recorded as -1.
    l.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The stderr file is read only after pclose, when the child can no longer write to it.
    std::ifstream e(errDatei);
    l.err.assign(std::istreambuf_iterator<char>(e), {});
    return l;
}

// key=value pairs of the last line, which must start with "RESULT <name>"
std::map<std::string, double> result(const std::string &aus, const std::string &name)
{
    // Returns the key/value pairs of the last non-empty output line, after checking that it starts
    // with "RESULT" and the given name.
    std::map<std::string, double> m;
    // find_last_not_of skips trailing newlines. rfind from there finds the newline before the last
    // line. Example: for "x\nRESULT a n=8\n", ende is the index of '8', anfang is 1, and the line
    // is read from index 2. Single-line output gives npos, and reading starts at 0.
    const auto ende = aus.find_last_not_of('\n');
    const auto anfang = aus.rfind('\n', ende);
    std::istringstream zeile(aus.substr(anfang == std::string::npos ? 0 : anfang + 1));
    std::string wort;
    zeile >> wort;
    EXPECT_EQ(wort, "RESULT");
    zeile >> wort;
    EXPECT_EQ(wort, name);
    // Each remaining word is split at its first '='. stod throws, and so ends the test, when the
    // value is not a number.
    while (zeile >> wort) {
        const auto gl = wort.find('=');
        m[wort.substr(0, gl)] = std::stod(wort.substr(gl + 1));
    }
    return m;
}

// ASSERT_TRUE in a void helper returns only from the helper. The missing key is still reported as
// a failure.
void nahe(const std::map<std::string, double> &m, const char *key, double r)
{
    ASSERT_TRUE(m.count(key)) << key;
    // The tolerance is relative: 5e-8 times |r|. For form 3.667 that allows about 1.8e-7. A
    // reference of 0 would demand exact equality.
    EXPECT_NEAR(m.at(key), r, 5e-8 * std::abs(r)) << key;
}

} // namespace

TEST(WeibullProgramm, DateiMitGruppeB)
{
    // separators ';', ',', tab and blanks; a header and a comment line are skipped
    const auto datei = tempDatei("b.txt",
        "Zyklen;Ausfall\n# Gruppe B\n18500;1\n23100,1\n27400\t1\n31900 1\n"
        "36800;1\n44200;1\n40000;0\n40000;0\n");
    // The file has 8 data rows after the header and the comment line. Six carry mark 1, so n=8 and
    // ausfaelle=6 are expected below.
    const Lauf l = starte("weibull --datei " + datei);
    ASSERT_EQ(l.code, 0) << l.err;
    const auto m = result(l.aus, "weibull");
    // The double from the map is compared exactly with an integer. at() throws if the key is
    // missing.
    EXPECT_EQ(m.at("n"), 8);
    EXPECT_EQ(m.at("ausfaelle"), 6);
    nahe(m, "form", 3.66737348049861);
    nahe(m, "form_u90", 2.07026006752774);
    nahe(m, "form_o90", 6.49658874091398);
    nahe(m, "skala", 38178.2965643812);
    nahe(m, "skala_u90", 31790.3378067534);
    nahe(m, "skala_o90", 45849.8534182987);
    nahe(m, "b10", 20669.2883334675);
    nahe(m, "b10_u90", 13905.026172699);
    nahe(m, "b10_o90", 30724.1047162365);
    nahe(m, "b10_lr_u90", 11351.9183078882);
    nahe(m, "b10_lr_o90", 27786.2279389899);
    nahe(m, "loglik", -65.8474401581106);
}

TEST(WeibullProgramm, LebensmodellCoffinManson)
{
    std::string text = "dTj;Zyklen;Ausfall\n";
    // Rows 0–7 are written with dTj 80 and rows 8–15 with dTj 120. Their marks give 5 + 7 = 12
    // failures among 16 devices.
    const double t[] = { 52000, 61000, 70500, 78000, 90500, 100000, 100000, 100000, 14500, 17200, 19800,
        22600, 25900, 29800, 33100, 35000 };
    const int d[] = { 1, 1, 1, 1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 0 };
    // int(t[i]) prints the cycles as whole numbers. std::to_string of a double would append six
    // decimals.
    for (int i = 0; i < 16; ++i)
        text += std::string(i < 8 ? "80" : "120") + ";" + std::to_string(int(t[i])) + ";"
            + std::to_string(d[i]) + "\n";
    const Lauf l = starte("lebensmodell --datei " + tempDatei("c.txt", text));
    ASSERT_EQ(l.code, 0) << l.err;
    const auto m = result(l.aus, "lebensmodell");
    EXPECT_EQ(m.at("n"), 16);
    EXPECT_EQ(m.at("ausfaelle"), 12);
    nahe(m, "exponent", 3.08895452816119);
    nahe(m, "exponent_u90", 2.40310553202315);
    nahe(m, "exponent_o90", 3.77480352429922);
    nahe(m, "form", 3.53057877617361);
    nahe(m, "loglik", -134.435390057963);
}

TEST(WeibullProgramm, FehlerEndenMitMeldungUndCode1)
{
    struct Fall {
        std::string argumente;
        const char *meldung;
    };
    // Each case must end with code 1, a non-empty stderr that contains the message, and no RESULT
    // line. The empty message for the missing file always matches, so that case checks only the
    // code and that stderr is not empty.
    const Fall faelle[] = {
        { "weibull --datei " + tempDatei("leer.txt", "1000;0\n2000;0\n"), "Weniger als zwei Ausfälle (0)" },
        { "weibull --datei " + tempDatei("marke.txt", "1000;1\n2000;2\n"), "Ausfallmarke muss 1" },
        { "weibull --datei " + tempDatei("kurz.txt", "1000;1\n2000\n"), "Zeile" },
        { "weibull --datei /nicht/vorhanden.txt", "" },
        { "weibull", "--datei DATEI, --intervalle DATEI oder --db" },
        { "weibull --db /nicht/vorhanden.fdb --versuch 1", "nicht gefunden" },
        { "weibull --db /nicht/vorhanden.fdb", "--versuch" },
        { "lebensmodell --datei " + tempDatei("eins.txt", "80;1000;1\n80;2000;1\n80;3000;0\n"),
            "Zu wenige verschiedene Prüfbedingungen (1)" },
        { "lebensmodell --datei " + tempDatei("gleich.txt", "80;1000;1\n120;1000;1\n100;900;0\n"),
            "derselben Zyklenzahl" },
    };
    for (const auto &f : faelle) {
        const Lauf l = starte(f.argumente);
        EXPECT_EQ(l.code, 1) << f.argumente;
        EXPECT_FALSE(l.err.empty()) << f.argumente;
        EXPECT_NE(l.err.find(f.meldung), std::string::npos) << f.argumente << "\n" << l.err;
        EXPECT_EQ(l.aus.find("RESULT"), std::string::npos) << f.argumente;
    }
}

TEST(WeibullProgramm, ExportFormenGebenDasselbeWieEineEinfacheDatei)
{
    const std::string b = "18500;1\n23100;1\n27400;1\n31900;1\n36800;1\n44200;1\n40000;0\n40000;0\n";
    const Lauf ref = starte("weibull --datei " + tempDatei("ref.txt", b));
    ASSERT_EQ(ref.code, 0) << ref.err;
    // The reference RESULT line is kept as text. Each format below must reproduce it character for
    // character, formatting included.
    const std::string resultZeile = ref.aus.substr(ref.aus.rfind("RESULT"));
    // Each ASCII byte is followed by a zero byte after the FF FE mark, which gives little-endian
    // UTF-16 with CRLF line ends.
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("Zyklen\tAusfall\r\n") + "18500\t1\r\n23100\t1\r\n27400\t1\r\n31900\t1\r\n"
             + "36800\t1\r\n44200\t1\r\n40000\t0\r\n40000\t0\r\n") {
        utf16 += c;
        utf16 += '\0';
    }
    const std::pair<const char *, std::string> formen[] = {
        // a byte-order mark before the first device: all 8 devices, shape 3.67 (not 7 devices)
        { "bom.txt", "\xEF\xBB\xBF" + b },
        { "kopf.txt", "\xEF\xBB\xBFZyklen;Ausfall\n" + b },
        { "komma.txt", "\"Zyklen\";\"Ausfall\"\n\"18500,0\";\"1\"\n23100,0;1\n27400;1\n31900;1\n36800;1\n44200;1\n"
                       "40000;0\n40000;0\n" },
        { "utf16.txt", utf16 },
    };
    for (const auto &[name, inhalt] : formen) {
        const Lauf l = starte("weibull --datei " + tempDatei(name, inhalt));
        EXPECT_EQ(l.code, 0) << name << l.err;
        EXPECT_EQ(l.aus.substr(l.aus.rfind("RESULT")), resultZeile) << name;
    }
}

// Ties: all five failures share one time, and all suspensions come later.
TEST(WeibullProgramm, BindungenMitSpaeterenAussetzernWieR)
{
    // five failures at 50 000, three suspended at 80 000: R finds shape 2.9953, scale 75 616
    const Lauf l = starte("weibull --datei "
        + tempDatei("g.txt", "50000;1\n50000;1\n50000;1\n50000;1\n50000;1\n80000;0\n80000;0\n80000;0\n"));
    ASSERT_EQ(l.code, 0) << l.err;
    const auto m = result(l.aus, "weibull");
    nahe(m, "form", 2.9952985126293);
    nahe(m, "skala", 75616.3696312914);
    nahe(m, "b10_lr_u90", 16445.009569324);
    nahe(m, "loglik", -59.80869484873);
}

TEST(WeibullProgramm, UnlesbaresUndUnbestimmtesWirdVerweigert)
{
    struct Fall {
        std::string argumente;
        const char *meldung;
    };
    // The line numbers in the messages are file lines, so the header counts. "nan" in the third
    // file line is reported as Zeile 3.
    const Fall faelle[] = {
        { "weibull --datei " + tempDatei("nan.txt", "Zyklen;Ausfall\n1000;1\nnan;1\n3000;1\n"),
            "Zeile 3: kein endlicher Wert in Feld 1: \"nan;1\"" },
        { "weibull --datei " + tempDatei("inf.txt", "1000;1\n2000;1\ninf;0\n"), "Zeile 3: kein endlicher Wert" },
        { "weibull --datei " + tempDatei("text.txt", "1000;1\n2000;1\nsiehe oben;0\n"), "Zeile 3: kein Zahlenfeld" },
        { "weibull --datei " + tempDatei("marke.txt", "Zyklen;Ausfall\n1000;1\n2000;2\n"),
            "Zeile 3: die Ausfallmarke muss 1" },
        { "weibull --datei " + ::testing::TempDir(), "ist ein Verzeichnis" },
        { "weibull --datei " + tempDatei("binaer.txt", std::string("\x7f" "ELF\x02\x01\0\0\0\0", 10)), "Binärdatei" },
        { "weibull --datei " + tempDatei("x.txt", "1000;1\n2000;1\n") + " --form 3", "unbekannte Option \"--form\"" },
        { "lebensmodell --datei " + tempDatei("einhub.txt", "80;1000;1\n80;2000;1\n80;3000;1\n120;500;0\n120;800;0\n"),
            "Exponent nicht bestimmbar: Ausfälle bei nur einem Temperaturhub" },
        { "lebensmodell --datei " + tempDatei("q.txt", "80;1000;1\n120;500;1\n") + " --fest-q 1e9",
            "--fest-q: eine Zahl von -1000000 bis 1000000 K erwartet" },
    };
    for (const auto &f : faelle) {
        const Lauf l = starte(f.argumente);
        EXPECT_EQ(l.code, 1) << f.argumente;
        EXPECT_NE(l.err.find(f.meldung), std::string::npos) << f.argumente << "\n" << l.err;
        EXPECT_EQ(l.aus.find("RESULT"), std::string::npos) << f.argumente;
    }
    // Each command's --help must exit 0 and print its usage line, which starts with
    // "velka_auswertung" and the command name, on standard output.
    for (const char *befehl : { "weibull", "lebensmodell", "lebensende", "bericht" }) {
        const Lauf h = starte(std::string(befehl) + " --help");
        EXPECT_EQ(h.code, 0) << befehl;
        EXPECT_NE(h.aus.find(std::string("velka_auswertung ") + befehl), std::string::npos) << h.aus;
    }
}

// --intervalle: "von;bis" a line (failures between two looks, exact ones, suspensions with bis
// empty, one before the first look); the RESULT line carries R's survreg(Surv(von, bis,
// type = "interval2")) numbers (weibull_intervalle_referenz.txt) to 1e-8 relative.
TEST(WeibullProgramm, IntervalleWieR)
{
    // VELKA_AUSWERTUNG_FIXTURES must be a string literal defined at build time, since it is joined
    // to "/" by literal concatenation.
    const std::string dir = std::string(VELKA_AUSWERTUNG_FIXTURES "/");
    std::map<std::string, std::map<std::string, double>> r;
    std::ifstream f(dir + "weibull_intervalle_referenz.txt");
    std::string zeile;
    // Each reference line is a set name followed by key=value pairs, stored as r[name][key].
    while (std::getline(f, zeile)) {
        std::istringstream in(zeile);
        std::string name, paar;
        in >> name;
        while (in >> paar)
            r[name][paar.substr(0, paar.find('='))] = std::stod(paar.substr(paar.find('=') + 1));
    }
    for (const auto &[satz, datei] : { std::pair<std::string, std::string> { "IA", "weibull_intervalle_a.txt" },
             { "IB", "weibull_intervalle_b.txt" } }) {
        const Lauf l = starte("weibull --intervalle " + dir + datei);
        ASSERT_EQ(l.code, 0) << l.err;
        const auto m = result(l.aus, "weibull");
        const auto &soll = r.at(satz);
        // n must match exactly. The fitted values must match within 1e-8 relative, and a reference
        // value of 0 would divide by zero.
        EXPECT_EQ(m.at("n"), soll.at("n"));
        for (const char *k : { "loglik", "form", "form_u90", "form_o90", "skala", "skala_u90", "skala_o90", "b10",
                 "b10_u90", "b10_o90" })
            EXPECT_LT(std::abs(m.at(k) - soll.at(k)) / std::abs(soll.at(k)), 1e-8) << satz << " " << k;
    }
    // bis before von: refused with the record's number
    const std::string falsch = tempDatei("intervalle_falsch.txt", "100;200\n300;250\n400;\n");
    // The second record, 300;250, has bis before von. Records are counted from 1, so the message
    // must name Datensatz 2.
    const Lauf l = starte("weibull --intervalle " + falsch);
    EXPECT_EQ(l.code, 1);
    EXPECT_NE(l.err.find("Datensatz 2"), std::string::npos) << l.err;
}
