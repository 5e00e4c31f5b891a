// The settings image: typed reads with write-back, writes, byte-stable round trips, bad files,
// the variable store, UPDATE.INI and coded texts.
#include "core_fixtures.h"
#include "korvlib_ini.h"
#include "korvlib_str.h"
#include "operatorprompt.h"
#include "processenv.h"
#include "variablen.h"

#include <QDir>
#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Test fixture that gives each test its own temporary Config directory holding BRENMAR.INI. It
// fixes the environment the INI layer reads: comma as decimal separator, localized booleans,
// default string constants, a scripted operator prompt and no COM logging. It resets the image and
// the variable store before and after each test, so no state leaks between tests.
class IniTest : public ::testing::Test
{
protected:
    QTemporaryDir tmp;
    QString configDir, ini;
    // Captures the error and info prompts that the INI code raises, so tests can check the texts
    // instead of blocking on a dialog.
    ScriptedPrompt prompt;

    // FreeIni and ClearVars run before SetIniPath, so the first read in a test loads the fresh
    // path rather than an image left by an earlier test.
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        configDir = tmp.path() + "/Config";
        QDir().mkpath(configDir);
        ini = configDir + "/BRENMAR.INI";
        Env().comLogging = false;
        Env().localizedBoolean = true;
        SetDecimalSeparator(QLatin1Char(','));
        StringConstants() = TStringConstants();
        SetOperatorPrompt(&prompt);
        FreeIni();
        ClearVars();
        SetIniPath(ini);
    }
    // Restores the defaults changed in SetUp and detaches the prompt, which is a member and is
    // destroyed with the fixture.
    void TearDown() override
    {
        FreeIni();
        ClearVars();
        SetIniPath(QString());
        SetOperatorPrompt(nullptr);
        Env().comLogging = true;
        StringConstants() = TStringConstants();
    }
    void put(const QByteArray &bytes) { ASSERT_TRUE(WriteBytes(ini, bytes)); }
    // The file as the other program sees it once this one has flushed (defaults written back for
    // missing keys wait for the next flush).
    QByteArray file() const
    {
        // CloseIni flushes pending changes, including defaults written back by reads, so the bytes
        // returned match what a second program would load.
        CloseIni();
        return ReadBytes(ini);
    }
    // Reads the file afresh, as the next program start would.
    void reload() { FreeIni(); }
};

// Each case: file before, one read, its result, file after.
TEST_F(IniTest, ReadProtocolTable)
{
    // One row of the read protocol: the file content, a read call, the text of its result, and the
    // exact file content after flushing.
    struct Case {
        const char *name;
        QByteArray before;
        std::function<QString()> read;
        QString result;
        QByteArray after;
    };
    // Integers and colours overwrite unparsable text with the default, but floats and bools leave
    // it in place. Lookups match section and key names in any case, and missing defaults are
    // written in the process formats (decimal comma, ja/nein, clName or $00BBGGRR).
    const Case cases[] = {
        { "missing integer is written back", "[PROGRAMM]\r\nA=1\r\n",
            [] { return QString::number(ReadIniInteger("Programm", "Wert", 100)); }, "100",
            "[PROGRAMM]\r\nA=1\r\nWert=100\r\n" },
        { "bad integer text is overwritten", "[PROGRAMM]\r\nWert=abc\r\n",
            [] { return QString::number(ReadIniInteger("Programm", "Wert", 100)); }, "100",
            "[PROGRAMM]\r\nWert=100\r\n" },
        { "stored integer stays", "[PROGRAMM]\r\nWert= 0042 \r\n",
            [] { return QString::number(ReadIniInteger("programm", "WERT", 100)); }, "42",
            "[PROGRAMM]\r\nWert= 0042 \r\n" },
        { "bad float text is kept", "[X]\r\nF=1,2,3\r\n",
            [] { return QString::number(ReadIniFloat("X", "F", 0, 2.5)); }, "2.5", "[X]\r\nF=1,2,3\r\n" },
        { "missing float in process format", "",
            [] { return QString::number(ReadIniFloat("X", "F", 0, 2.5)); }, "2.5", "[X]\r\nF=2,5\r\n" },
        { "float with unit and point", "[X]\r\nF=12.5 V\r\n",
            [] { return QString::number(ReadIniFloat("X", "F", 0, 1)); }, "12.5", "[X]\r\nF=12.5 V\r\n" },
        { "I.O. is true", "[X]\r\nB=I.O.\r\n", [] { return QString::number(ReadIniBool("X", "B", false)); },
            "1", "[X]\r\nB=I.O.\r\n" },
        { "unknown word is false", "[X]\r\nB=jawohl\r\n",
            [] { return QString::number(ReadIniBool("X", "B", true)); }, "0", "[X]\r\nB=jawohl\r\n" },
        { "missing bool localized", "", [] { return QString::number(ReadIniBool("X", "B", true)); }, "1",
            "[X]\r\nB=ja\r\n" },
        { "bad colour is overwritten", "[X]\r\nC=lila\r\n",
            [] { return ReadIniColor("X", "C", Qt::red).name(); }, "#ff0000", "[X]\r\nC=clRed\r\n" },
        { "hex colour in BGR order", "[X]\r\nC=$00FF0000\r\n",
            [] { return ReadIniColor("X", "C", Qt::red).name(); }, "#0000ff", "[X]\r\nC=$00FF0000\r\n" },
        { "decimal colour", "[X]\r\nC=255\r\n", [] { return ReadIniColor("X", "C", Qt::black).name(); },
            "#ff0000", "[X]\r\nC=255\r\n" },
        { "odd colour written as hex", "", [] { return ReadIniColor("X", "C", QColor(1, 2, 3)).name(); },
            "#010203", "[X]\r\nC=$00030201\r\n" },
        { "empty string default is never written", "[X]\r\n",
            [] { return ReadIniString("X", "S", QString()); }, "", "[X]\r\n" },
        { "string default ignoring case is no change", "[X]\r\nS=ABC\r\n",
            [] { return ReadIniString("X", "S", "abc"); }, "ABC", "[X]\r\nS=ABC\r\n" },
        { "rect missing", "",
            [] {
                // The 5s show which outputs ReadIniRect overwrites. A missing key sets all four to
                // 0 and writes "0,0,0,0".
                int l = 5, t = 5, r = 5, b = 5;
                ReadIniRect("X", "R", l, t, r, b);
                return QStringLiteral("%1 %2 %3 %4").arg(l).arg(t).arg(r).arg(b);
            },
            "0 0 0 0", "[X]\r\nR=0,0,0,0\r\n" },
        { "rect keeps values from the bad one on", "[X]\r\nR=1,2,x,4\r\n",
            [] {
                // Parsing stops at the first bad field: "1,2,x,4" sets l=1 and t=2 and leaves r
                // and b at their prior 5. The bad text is not rewritten.
                int l = 5, t = 5, r = 5, b = 5;
                ReadIniRect("X", "R", l, t, r, b);
                return QStringLiteral("%1 %2 %3 %4").arg(l).arg(t).arg(r).arg(b);
            },
            "1 2 5 5", "[X]\r\nR=1,2,x,4\r\n" },
    };
    for (const Case &c : cases) {
        // The image is released before the new bytes go in, so each row's read loads its own file
        // rather than the previous row's image.
        reload();
        put(c.before);
        EXPECT_EQ(c.read(), c.result) << c.name;
        // Calling file() also flushes, so the next row's reload starts from a clean,
        // already-written state.
        EXPECT_EQ(file(), c.after) << c.name;
    }
}

TEST_F(IniTest, CaseAndLayoutOfWrites)
{
    // LF line ends, a leading comment and a blank line between sections must all survive the
    // writes below unchanged.
    put("; Kopf\n[Programm]\nDebugModus=false\n\n[Velka]\nTimeout=5\n");
    EXPECT_EQ(ReadIniString("PROGRAMM", "debugmodus", "x"), "false");
    WriteIniInteger("velka", "Timeout", 7); // existing key keeps its spelling
    WriteIniString("programm", "NeuerKey", "a=b"); // new key after the section's last key
    // The embedded line break must not split the value into a new line that begins a section.
    // IniSectionExists("X") checks that, and the next write restores the plain value.
    WriteIniString("programm", "NeuerKey", "a=b\n[X]"); // a line break cannot start a section
    EXPECT_FALSE(IniSectionExists("X"));
    WriteIniString("programm", "NeuerKey", "a=b");
    // The expected bytes show that a new section header is written in upper case, after a blank
    // line, and that the key keeps the caller's spelling.
    WriteIniString("Neu.Sektion", "MixedCase", "1");
    EXPECT_EQ(file(),
        "; Kopf\n[Programm]\nDebugModus=false\nNeuerKey=a=b\n\n[Velka]\nTimeout=7\n"
        "\n[NEU.SEKTION]\nMixedCase=1\n");
    EXPECT_EQ(IniSectionKeys("neu.sektion"), QStringList { "MixedCase" });
    EXPECT_TRUE(IniSectionExists("NEU.sektion"));
    DeleteIniKey("PROGRAMM", "neuerkey");
    IniEraseSection("velka");
    EXPECT_EQ(file(), "; Kopf\n[Programm]\nDebugModus=false\n\n[NEU.SEKTION]\nMixedCase=1\n");
    EXPECT_EQ(IniSectionLines("Neu.Sektion"), QStringList { "MixedCase=1" });

    // Three decimals of 2/3 give "0,667" with the comma separator set in SetUp. A pure blue QColor
    // is stored by name as clBlue.
    WriteIniFloat("X", "F", 3, 2.0 / 3);
    WriteIniRect("X", "R", 1, 2, 3, 4);
    WriteIniBool("X", "B", false);
    WriteIniColor("X", "C", QColor(0, 0, 255));
    reload();
    // Read after reload, so the four values come from the flushed file, not the in-memory image.
    EXPECT_EQ(IniSectionLines("X"), QStringList({ "F=0,667", "R=1,2,3,4", "B=nein", "C=clBlue" }));
}

TEST_F(IniTest, ReadOnlyRunIsByteStable)
{
    // Comments, blank lines, odd lines, a duplicate section and key, Latin-1 text, LF line ends and
    // no line end at the very end.
    const QByteArray before = "\xef\xbb"
                              "garbage without equals\n"
                              "[PATH]\n"
                              "  Datapath = /daten \n"
                              "// not a comment for the reader\n"
                              "; comment\n"
                              "\n"
                              "[Velka]\n"
                              "Name=Pr\xfc"
                              "fstand \xb5"
                              "A\n"
                              "Name=zweiter\n"
                              "line without equals sign\n"
                              "[VELKA]\n"
                              "Name=dritter\n"
                              "Weitere=1";
    // The damaged first bytes, the duplicate section, the duplicate key and the missing final line
    // end are all meant to come back byte for byte after a read-only run.
    put(before);
    EXPECT_EQ(ReadIniString("Path", "DATAPATH", "/x"), "/daten");
    EXPECT_EQ(ReadIniString("velka", "name", ""), QStringLiteral("Prüfstand µA"));
    // Weitere exists only in the second [VELKA] header. The flushed file gains no Weitere line, so
    // the lookup found the key in the duplicate section.
    EXPECT_EQ(ReadIniInteger("VELKA", "Weitere", 1), 1);
    // A run that only reads existing keys produces no change, so closing writes nothing and still
    // reports success.
    EXPECT_TRUE(CloseIni());
    EXPECT_EQ(file(), before);

    // A new key goes after the section's last key and changes nothing else.
    EXPECT_EQ(ReadIniInteger("Velka", "Neu", 3), 3);
    // Neu lands after "Name=zweiter", the last key line of the first Velka section. The following
    // line without "=" is not a key and stays after it.
    EXPECT_EQ(file(),
        QByteArray("\xef\xbb"
                   "garbage without equals\n[PATH]\n  Datapath = /daten \n"
                   "// not a comment for the reader\n; comment\n\n[Velka]\nName=Pr\xfc"
                   "fstand \xb5"
                   "A\n"
                   "Name=zweiter\nNeu=3\nline without equals sign\n[VELKA]\nName=dritter\nWeitere=1"));
    // Text written by the program is Windows-1252.
    WriteIniString("Velka", "Ort", QStringLiteral("Größe ÄÖÜ µ €"));
    // Windows-1252 bytes for ö, ß, Ä, Ö, Ü, µ and €, the last of which Latin-1 cannot encode.
    // Reading back after reload must restore the same text.
    EXPECT_TRUE(file().contains(QByteArray("Ort=Gr\xf6\xdf"
                                           "e \xc4\xd6\xdc \xb5 \x80\n")));
    reload();
    EXPECT_EQ(ReadIniString("VELKA", "Ort", ""), QStringLiteral("Größe ÄÖÜ µ €"));
}

TEST_F(IniTest, Utf8FileWithBomStaysUtf8)
{
    // A file that starts with a UTF-8 byte order mark is decoded as UTF-8, and new values are
    // encoded as UTF-8 too.
    put("\xef\xbb\xbf[X]\r\nA=Gr\xc3\xb6\xc3\x9f"
        "e\r\n");
    EXPECT_EQ(ReadIniString("X", "A", ""), QStringLiteral("Größe"));
    WriteIniString("X", "B", QStringLiteral("ü"));
    EXPECT_EQ(file(),
        QByteArray("\xef\xbb\xbf[X]\r\nA=Gr\xc3\xb6\xc3\x9f"
                   "e\r\nB=\xc3\xbc\r\n"));
}

TEST_F(IniTest, BinaryGarbageFileSurvives)
{
    // Deterministic byte noise of 4096 bytes. Replacing '=' ensures no line parses as a key, so
    // the PROGRAMM read must fall back to its default.
    QByteArray garbage;
    for (int i = 0; i < 4096; ++i)
        garbage.append(char((i * 7919 + 13) % 256));
    garbage.replace('=', '#'); // no accidental keys
    put(garbage);
    EXPECT_EQ(ReadIniInteger("PROGRAMM", "Wert", 100), 100);
    EXPECT_TRUE(CloseIni());
    const QByteArray after = file();
    // The garbage is kept as a prefix and the missing section is appended after it.
    EXPECT_TRUE(after.startsWith(garbage));
    reload();
    // A default of 5 returning 100 proves that the written-back value reached the file.
    EXPECT_EQ(ReadIniInteger("PROGRAMM", "Wert", 5), 100);
}

TEST_F(IniTest, ReadOnlyFileGivesDefaultsAndKeepsFile)
{
    put("[X]\r\nA=1\r\n");
    // Read-only permissions make flushing fail while reading still works.
    QFile::setPermissions(ini, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    EXPECT_EQ(ReadIniInteger("X", "A", 9), 1);
    EXPECT_EQ(ReadIniInteger("X", "B", 9), 9);
    WriteIniString("X", "C", "neu");
    // Writes still update the in-memory image, though the file cannot take them yet.
    EXPECT_EQ(ReadIniString("X", "C", ""), "neu"); // the image holds it
    EXPECT_EQ(ReadBytes(ini), "[X]\r\nA=1\r\n");
    // Closing fails, raises exactly one error prompt naming the file, and leaves the image loaded.
    EXPECT_FALSE(CloseIni());
    EXPECT_EQ(prompt.texts("error"), QStringList { "Fehler beim Schliessen von " + ini });
    QFile::setPermissions(ini, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Once the file is writable again, a second close flushes both the written-back B=9 and the
    // written C.
    EXPECT_TRUE(CloseIni()); // the image stayed loaded and is written now
    EXPECT_EQ(file(), "[X]\r\nA=1\r\nB=9\r\nC=neu\r\n");
    // Writing must not alter the permission bits the file already had.
    EXPECT_EQ(QFile::permissions(ini) & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner); // kept
}

TEST_F(IniTest, UnreadableFileIsNeverOverwritten)
{
    // A directory in place of the file: it exists but cannot be read.
    QDir().mkpath(ini);
    // Reads from an unloadable file give defaults. The directory is never replaced by a file, and
    // closing still reports success.
    EXPECT_EQ(ReadIniInteger("X", "A", 9), 9);
    WriteIniString("X", "B", "1");
    EXPECT_TRUE(CloseIni());
    EXPECT_TRUE(QFileInfo(ini).isDir());
}

TEST_F(IniTest, TwoProgramsSeeEachOthersFlushedState)
{
    put("[X]\r\nA=1\r\n");
    EXPECT_EQ(ReadIniInteger("X", "A", 0), 1);
    // The other program flushes its image meanwhile.
    put("[X]\r\nA=2\r\nOther=1\r\n");
    // The image is not re-read while it is loaded, so the other program's A=2 stays invisible
    // here.
    EXPECT_EQ(ReadIniInteger("X", "A", 0), 1); // our image until it is released
    WriteIniString("X", "Mine", "1"); // our flush must not drop the other's keys
    // The flush merges only this image's own change into the current file, keeping the other
    // program's A=2 and Other=1 rather than writing back A=1.
    EXPECT_EQ(file(), "[X]\r\nA=2\r\nOther=1\r\nMine=1\r\n");
    EXPECT_TRUE(CloseIni());
    put(file() + "[Y]\r\nZ=3\r\n");
    // After CloseIni released the image, the next read loads the file again and sees both the
    // appended section and A=2.
    EXPECT_EQ(ReadIniInteger("Y", "Z", 0), 3); // release + reload sees the other's state
    EXPECT_EQ(ReadIniInteger("X", "A", 0), 2);
}

TEST_F(IniTest, UpdateIniIsAppliedAndArchived)
{
    // UPDATE.INI is merged into this content when the image first loads.
    put("[PROGRAMM]\r\nTestmodus=false\r\nKeep=1\r\n[VELKA]\r\nTimeout=250\r\n[ALT]\r\nX=1\r\n");
    const QString update = configDir + "/UPDATE.INI";
    ASSERT_TRUE(WriteBytes(update,
        "// Wartung\r\n"
        "[SMTP_SYSTEM]\r\n"
        "Port=25 // Standardport\r\n"
        "del_key PROGRAMM, Testmodus\r\n"
        "REN_KEY Velka,Timeout,Timeout_ms\r\n"
        "REN_KEY Velka,Fehlt,Timeout\r\n"
        "DEL_SECTION ALT\r\n"
        "DEL_KEY ,nichts\r\n"
        "; kommentar\r\n"
        "=ohne Schluessel\r\n"));
    // Loading applied UPDATE.INI: commands match in any case, "//" starts a trailing comment, and
    // the file is moved to the first free numbered archive name.
    EXPECT_EQ(ReadIniInteger("SMTP_SYSTEM", "Port", 0), 25);
    EXPECT_FALSE(QFile::exists(update));
    EXPECT_TRUE(QFile::exists(configDir + "/UPDATES/Update_001.INI"));
    // Traced result: Testmodus deleted, Timeout renamed to Timeout_ms, and the second REN_KEY left
    // alone because Fehlt is absent. ALT is gone, while the empty-section DEL_KEY and the keyless
    // line are ignored. Port keeps the space before its stripped comment.
    EXPECT_EQ(file(), "[PROGRAMM]\r\nKeep=1\r\n[VELKA]\r\nTimeout_ms=250\r\n[SMTP_SYSTEM]\r\nPort=25 \r\n");
    EXPECT_TRUE(prompt.calls.isEmpty());

    // A later update is picked up after the flush in file() released the image, and it archives
    // under the next number, 002.
    ASSERT_TRUE(WriteBytes(update, "[PROGRAMM]\nKeep=2\n"));
    EXPECT_EQ(ReadIniInteger("Programm", "Keep", 0), 2);
    EXPECT_TRUE(QFile::exists(configDir + "/UPDATES/Update_002.INI"));
}

TEST_F(IniTest, FailingUpdateLosesNoKey)
{
    const QByteArray before = "[PROGRAMM]\r\nKeep=1\r\n";
    put(before);
    // The file is read-only, so the merged update can reach the image but not the disk.
    QFile::setPermissions(ini, QFileDevice::ReadOwner);
    const QString update = configDir + "/UPDATE.INI";
    ASSERT_TRUE(WriteBytes(update, "[PROGRAMM]\r\nNeu=1\r\nDEL_SECTION PROGRAMM\r\n"));
    // Neu=1 was added, then DEL_SECTION removed the whole PROGRAMM section, so Keep reads as the
    // default 0.
    EXPECT_EQ(ReadIniInteger("Programm", "Keep", 0), 0); // the image took the update
    EXPECT_EQ(prompt.texts("info"), QStringList { QStringLiteral("Fehler beim Öffnen von ") + ini });
    EXPECT_EQ(file(), before);
    EXPECT_TRUE(QFile::exists(configDir + "/UPDATES/Update_001.INI")); // the update itself is kept

    // An update that cannot even be read (a directory in its place) is reported once, not applied.
    FreeIni();
    prompt.clear();
    QDir().mkpath(update);
    // The unreadable update leaves the file's Keep=1 in effect. Reading twice checks that the
    // failure is prompted only once.
    EXPECT_EQ(ReadIniInteger("Programm", "Keep", 0), 1);
    EXPECT_EQ(ReadIniInteger("Programm", "Keep", 0), 1);
    EXPECT_EQ(prompt.texts("info"), QStringList { QStringLiteral("Fehler beim Öffnen von ") + ini });
}

TEST_F(IniTest, VariableStoreAndResolution)
{
    SetVar("PATH.AppPath", "/opt/velka");
    SetVar("SystemPath.Windows", "/win");
    SetVar("path.Loop", "$LOOP/x");
    SetVar("Programm.Name", "kein Pfad");
    // Names keep their given case and are listed in case-insensitive alphabetical order.
    EXPECT_EQ(
        VarNames(), QStringList({ "PATH.AppPath", "path.Loop", "Programm.Name", "SystemPath.Windows" }));
    bool changed = false;
    // Literal parts keep their case (file names are case-sensitive); token names match in any case.
    EXPECT_EQ(ResolveVars("$AppPath/Export2", &changed), "/opt/velka/Export2");
    EXPECT_TRUE(changed);
    EXPECT_EQ(ResolveVars("$windows\\sys $APPPATH"), "/win\\sys /opt/velka");
    EXPECT_EQ(ResolveVars("$APPPATH/Data"), "/opt/velka/Data");
    EXPECT_EQ(ResolveVars("ohne Token", &changed), "ohne Token");
    EXPECT_FALSE(changed);
    // "$LOOP/x" would expand into text that contains $LOOP again, so the token stays as written.
    EXPECT_EQ(ResolveVars("$LOOP/a"), "$LOOP/a"); // its own token: left unresolved, no endless loop
    // Programm.Name does not serve as a token here, so $NAME stays literal.
    EXPECT_EQ(ResolveVars("$NAME"), "$NAME");

    put("[PATH]\r\nExport=$APPPATH/Export2\r\n");
    // ReadIniPath resolves tokens in the stored value and registers the result as a variable under
    // section.key, which GetVar finds in any case.
    EXPECT_EQ(ReadIniPath("Path", "Export", "", 0), "/opt/velka/Export2");
    const QString created = tmp.path() + "/neu/tief";
    // The trailing true makes ReadIniPath create the missing directory tree. The default is also
    // written back as Neu.
    EXPECT_EQ(ReadIniPath("PATH", "Neu", created, 0, true), created);
    EXPECT_TRUE(QFileInfo(created).isDir());
    EXPECT_EQ(GetVar("path.export").toString(), "/opt/velka/Export2");
    TVarObject o;
    ASSERT_TRUE(GetVarObject("PATH.NEU", o));
    // Marks the variable as coming from a settings read rather than from SetVar.
    EXPECT_EQ(o.fromSettings, 1);
    EXPECT_TRUE(file().contains("Neu=" + created.toUtf8()));
}

TEST_F(IniTest, LocalizedBooleanAndStringConstants)
{
    // With localized booleans off, the default is written as true/false. Switching back to on
    // makes new writes use ja/nein.
    Env().localizedBoolean = false;
    EXPECT_TRUE(ReadIniBool("PROGRAMM", "Fullscreen", true));
    WriteIniBool("PROGRAMM", "Aus", false);
    EXPECT_EQ(file(), "[PROGRAMM]\r\nFullscreen=true\r\nAus=false\r\n");
    Env().localizedBoolean = true;
    WriteIniBool("PROGRAMM", "An", true);
    EXPECT_TRUE(file().endsWith("An=ja\r\n"));

    // Wahr_String and Falsch_String replace the texts BoolText returns. Constants missing from the
    // section keep their defaults and are written into it.
    put("[String_Constants]\r\nWahr_String=J\r\nFalsch_String=N\r\n");
    reload();
    ReadStringConstants();
    EXPECT_EQ(BoolText(true), "J");
    EXPECT_EQ(BoolText(false), "N");
    EXPECT_EQ(StringConstants().aktiv, "aktiv");
    EXPECT_TRUE(file().contains("ein_String=ein\r\n")); // the missing constants documented themselves
}

TEST_F(IniTest, CodedTexts)
{
    // Each character is stored as three text characters: a filler above space, then two hex digits
    // of its Windows-1252 code. The 14 characters therefore give 42.
    WriteIniCoded("PATH", "DB_Password", QStringLiteral("zebrafolk Prüf"));
    const QString stored = ReadIniString("PATH", "DB_Password", "");
    // 'ü' is character 12 (0-based), so its hex pair starts at 12*3+1 = 37.
    ASSERT_EQ(stored.size(), 14 * 3);
    EXPECT_EQ(stored.mid(1, 2), "7A"); // 'z'
    EXPECT_EQ(stored.mid(37, 2), "FC"); // 'ü' as Windows-1252
    for (int i = 0; i < stored.size(); i += 3)
        EXPECT_GT(stored.at(i).unicode(), 32);
    reload();
    EXPECT_EQ(ReadIniCoded("PATH", "DB_Password", ""), QStringLiteral("zebrafolk Prüf"));

    put("[PATH]\r\nC=x41?4Gz42\r\n");
    reload();
    // Groups "x41", "?4G" and "z42" decode as 0x41, 0x40 and 0x42, because 'G' counts as 0.
    EXPECT_EQ(ReadIniCoded("path", "c", ""), "A@B"); // a non-hex digit counts as 0
    EXPECT_EQ(ReadIniCoded("PATH", "Fehlt", "def"), "def");
    // ReadIniCoded returns the default for an absent key without writing it back, unlike the other
    // typed reads.
    EXPECT_FALSE(file().contains("Fehlt")); // a missing coded key is not added
}

} // namespace
