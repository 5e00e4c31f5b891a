// Codes, texts, mail switches, ignore list, status and mode changes, error label.
#include "anlagenstatus.h"
#include "fixtures_bench.h"
#include "korvlib_ini.h"
#include "versuchskopf.h"

#include <gtest/gtest.h>

namespace {

// Reads back what the link wrote to the Errors_and_Events section; "?" marks a missing key.
class Codes : public BenchFixture
{
protected:
    AnlagenStatus &a() { return link->anlage; }
    QString ini(const QString &key)
    {
        return ReadIniString(QStringLiteral("Errors_and_Events"), key, QStringLiteral("?"));
    }
};

} // namespace

// Empty entries become 0 and "0," entries are appended up to at least the given length. An entry
// counts as on only when it is exactly 1, so positions past the list, like 500, and non-numeric
// entries are off.
TEST(Schalterliste, PaddingAndTheFirstDoubleComma)
{
    const QString s = SchalterlisteNormalisieren(QStringLiteral("1,,1,"), 198);
    EXPECT_TRUE(s.startsWith(QStringLiteral("1,0,1,0,0,")));
    EXPECT_GE(s.size(), 198);
    EXPECT_TRUE(SchalterlisteEintrag(s, 1));
    EXPECT_FALSE(SchalterlisteEintrag(s, 2));
    EXPECT_TRUE(SchalterlisteEintrag(s, 3));
    // Without the final comma the padding joins the last entry: 1 becomes 10 (off).
    const QString t = SchalterlisteNormalisieren(QStringLiteral("1,,1"), 198);
    EXPECT_TRUE(t.startsWith(QStringLiteral("1,0,10,0,")));
    EXPECT_FALSE(SchalterlisteEintrag(t, 3));
    EXPECT_FALSE(SchalterlisteEintrag(t, 500));
    EXPECT_FALSE(SchalterlisteEintrag(QStringLiteral("x,1"), 1));
}

// The fixture's einstellungenLesen has already run, so these keys hold the defaults the link wrote
// into the fresh settings file.
TEST_F(Codes, DefaultsAreWrittenBackAndGiveTheTexts)
{
    EXPECT_EQ(ini(QStringLiteral("Fehlertext_05")), QStringLiteral("Fehler beim Lesen"));
    EXPECT_EQ(ini(QStringLiteral("Ereignistext_04")), QStringLiteral("DZyklus"));
    EXPECT_TRUE(ini(QStringLiteral("Ignore_Errors")).startsWith(QStringLiteral("0,0,0,0,0,0,1,0,")));
    EXPECT_GE(ini(QStringLiteral("Mail_On_Errors")).size(), 198);

    // Codes 1xx are errors and 2xx are warnings, prefixed with "Fehler" or "Warnung" and followed
    // by the text for the last two digits, so 105 uses Fehlertext_05; event codes carry no prefix.
    EXPECT_EQ(a().CodeText(105, false), QStringLiteral("Fehler Fehler beim Lesen"));
    EXPECT_EQ(a().CodeText(224, false), QStringLiteral("Warnung Kühlsystem"));
    EXPECT_EQ(a().CodeText(1, false), QStringLiteral("Vorlauf Start"));
    EXPECT_EQ(a().CodeTextBare(224), QStringLiteral("Kühlsystem"));
    // Codes without a text, including 0, 21 and round hundreds, give an empty string and, as the
    // next check shows, queue no mail even with mailing requested.
    for (int code : { 0, 21, 100, 200, 300, -5 })
        EXPECT_TRUE(a().CodeText(code, true).isEmpty()) << code;
    EXPECT_TRUE(mails.isEmpty());
    // Entry 7 of Ignore_Errors is 1 and suppresses both 107 and 207, so the ignore list is indexed
    // by the last two digits.
    EXPECT_TRUE(a().IsIgnored(107));
    EXPECT_TRUE(a().IsIgnored(207));
    EXPECT_FALSE(a().IsIgnored(105));
    EXPECT_FALSE(a().IsIgnored(7)); // events are never ignored
}

TEST_F(Codes, MailSwitchesDecideWhatIsQueued)
{
    WriteIniString(
        QStringLiteral("Errors_and_Events"), QStringLiteral("Mail_On_Events"), QStringLiteral("1,"));
    WriteIniString(
        QStringLiteral("Errors_and_Events"), QStringLiteral("Mail_On_Warnings"), QStringLiteral("0,"));
    // Without this re-read the switches written above have no effect.
    link->einstellungenLesen();
    a().CodeText(1, true);
    // Error 105 is mailed through the default Mail_On_Errors list, so its entry 5 is on.
    a().CodeText(105, true);
    a().CodeText(205, true); // warnings switched off
    a().CodeText(2, true); // event 2 off
    ASSERT_EQ(mails.size(), 2);
    EXPECT_EQ(mails.at(0), qMakePair(QStringLiteral("Ereignis an Velka"), QStringLiteral("Vorlauf Start")));
    EXPECT_EQ(mails.at(1),
        qMakePair(QStringLiteral("Fehler an Velka"), QStringLiteral("Fehler Fehler beim Lesen")));
}

TEST_F(Codes, StatusAndModeChangesMailOncePerChange)
{
    // Each setter returns true and queues one mail only when the value changes; a repeated 1 or an
    // out-of-range 4 leaves both state and mails alone.
    EXPECT_TRUE(a().SetPlantStatus(1));
    EXPECT_FALSE(a().SetPlantStatus(1));
    EXPECT_FALSE(a().SetPlantStatus(4)); // outside 0..3: ignored
    EXPECT_FALSE(a().SetOperatingMode(4));
    EXPECT_TRUE(a().SetOperatingMode(3));
    ASSERT_EQ(mails.size(), 2);
    EXPECT_EQ(mails.at(0),
        qMakePair(QStringLiteral("Anlagenstatus geändert"), QStringLiteral("Anlagenstatus: in Betrieb")));
    EXPECT_EQ(mails.at(1),
        qMakePair(QStringLiteral("Betriebsart geändert"), QStringLiteral("Betriebsart: Dauerversuch")));
    EXPECT_EQ(a().status(), 1);
    EXPECT_EQ(a().modus(), 3);
}

TEST_F(Codes, ErrorLabelShowsTextAndDeviceOfThePosition)
{
    // With 8 devices per group the table pins down BauteilNrAusPosition: positions 10 and 112 both
    // give device 12, 203 gives 3, 50 gives 0, and position 0 appends no number.
    BauteileSetzen(8, 8, 0);
    struct Case {
        int code, pos;
        QString text;
        TAnzeigeFarbe farbe;
    } cases[] = {
        { 105, 3, QStringLiteral("Fehler beim Lesen 3"), TAnzeigeFarbe::Red },
        { 105, 10, QStringLiteral("Fehler beim Lesen 12"), TAnzeigeFarbe::Red },
        { 105, 112, QStringLiteral("Fehler beim Lesen 12"), TAnzeigeFarbe::Red },
        { 105, 0, QStringLiteral("Fehler beim Lesen"), TAnzeigeFarbe::Red },
        { 105, 50, QStringLiteral("Fehler beim Lesen 0"), TAnzeigeFarbe::Red },
        { 224, 203, QStringLiteral("Kühlsystem 3"), TAnzeigeFarbe::Yellow },
        { 1, 0, QStringLiteral("Vorlauf Start"), TAnzeigeFarbe::ButtonFace },
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(a().SetBenchCode(c.code, c.pos));
        a().RedrawErrorLabel(true, BauteilNrAusPosition);
        EXPECT_EQ(a().fehlerlabel().text, c.text) << c.code << "/" << c.pos;
        EXPECT_EQ(a().fehlerlabel().hintergrund, c.farbe) << c.code << "/" << c.pos;
    }
    // Same code and position as the last case, so nothing changes and false is returned.
    EXPECT_FALSE(a().SetBenchCode(1, 0));
    // An ignored code leaves the label as it was.
    a().SetBenchCode(207, 1);
    a().RedrawErrorLabel(true, BauteilNrAusPosition);
    EXPECT_EQ(a().fehlerlabel().text, QStringLiteral("Vorlauf Start"));
}

TEST_F(Codes, SupervisionInactiveLabelBlinksOnlyInTheEnduranceTest)
{
    a().SetOperatingMode(2);
    a().RedrawErrorLabel(false, BauteilNrAusPosition);
    EXPECT_EQ(a().fehlerlabel().text, QStringLiteral("Versuchsüberwachung inaktiv!"));
    EXPECT_FALSE(a().fehlerlabel().blinken);
    a().SetOperatingMode(3);
    a().RedrawErrorLabel(false, BauteilNrAusPosition);
    EXPECT_TRUE(a().fehlerlabel().blinken);
    EXPECT_EQ(a().fehlerlabel().schrift, TAnzeigeFarbe::White);
    // Each tick flips one colour: the first turns the white text red, the next turns the
    // background from ButtonFace to red.
    a().BlinkTick();
    EXPECT_EQ(a().fehlerlabel().schrift, TAnzeigeFarbe::Red);
    EXPECT_EQ(a().fehlerlabel().hintergrund, TAnzeigeFarbe::ButtonFace);
    a().BlinkTick();
    EXPECT_EQ(a().fehlerlabel().hintergrund, TAnzeigeFarbe::Red);
    a().RedrawErrorLabel(true, BauteilNrAusPosition);
    EXPECT_TRUE(a().fehlerlabel().text.isEmpty());
    EXPECT_FALSE(a().fehlerlabel().blinken);
}

TEST_F(Codes, StatusLabelsAndTestPanel)
{
    // Offline wins whenever the first flag is false, and the clock label is then inactive.
    auto l = a().StatusLabels(false, false);
    EXPECT_EQ(l.statusText, QStringLiteral("Offline"));
    EXPECT_FALSE(l.uhrzeitAktiv);
    a().SetPlantStatus(3);
    // Status 3 shows "HV Test" without a status colour or mode text; status 1 in mode 3 shows lime
    // and locks the groups.
    l = a().StatusLabels(true, false);
    EXPECT_EQ(l.statusText, QStringLiteral("HV Test"));
    EXPECT_FALSE(l.statusFarbeGesetzt);
    EXPECT_TRUE(l.modusText.isEmpty());
    a().SetPlantStatus(1);
    a().SetOperatingMode(3);
    l = a().StatusLabels(true, false);
    EXPECT_EQ(l.statusFarbe, TAnzeigeFarbe::Lime);
    EXPECT_TRUE(l.gruppenGesperrt);
    EXPECT_EQ(a().TestPanel(true, 5).farbe, TAnzeigeFarbe::Lime);
    // Status 2 keeps the panel but marks the parameter button red; with the first flag false the
    // panel hides at 0 and stays ButtonFace at 5.
    a().SetPlantStatus(2);
    EXPECT_TRUE(a().TestPanel(true, 5).paramButtonRot);
    EXPECT_FALSE(a().TestPanel(false, 0).sichtbar);
    EXPECT_EQ(a().TestPanel(false, 5).farbe, TAnzeigeFarbe::ButtonFace);
}
