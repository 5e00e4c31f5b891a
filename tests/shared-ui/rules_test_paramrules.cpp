// Plain rules of the parameter editor, checked against tables of cases.
#include "kelmstatus.h"
#include "paramrules.h"

#include <gtest/gtest.h>

// The cases show how LastdauerNormalisieren works. A negative input becomes 0 and 0 stays 0. Any
// other value is rounded up to the next 5 ms step and then raised to the minimum if it falls below
// it. For example 0.2013 s rounds up to 0.205 s and 12.3456 s to 12.35 s. With a minimum of 0.3 s,
// 0.201 s becomes 0.3 s. 0.004 s is lifted to 0.2 s rather than rounded to 0.005 s.
TEST(ParamRules, LoadTimeNormalisationRaisesToFiveMsStepsAndMinimum)
{
    struct Case {
        // Times are in seconds, so one 5 ms step is 0.005.
        double in, minimum, out;
    };
    const Case cases[] = {
        { 0.2013, 0.2, 0.205 },
        { 0.1, 0.2, 0.2 },
        { 0.0, 0.2, 0.0 },
        { 0.6, 0.2, 0.6 },
        { 0.2041, 0.2, 0.205 },
        { 1.0, 0.2, 1.0 },
        { 0.201, 0.3, 0.3 },
        { 12.3456, 0.2, 12.35 },
        { 0.004, 0.2, 0.2 },
        { -1, 0.2, 0 },
    };
    // The tolerance absorbs binary rounding, since values such as 0.205 have no exact double form.
    for (const Case &c : cases)
        EXPECT_NEAR(LastdauerNormalisieren(c.in, c.minimum), c.out, 1e-9) << c.in << " min " << c.minimum;
    // For these two inputs MindestLastdauer returns the larger of its argument and 0.2 s.
    EXPECT_DOUBLE_EQ(MindestLastdauer(0.1), 0.2);
    EXPECT_DOUBLE_EQ(MindestLastdauer(0.5), 0.5);
}

// The cases fit LoadRuleHolds as "at least two of the three strings have a load time of 1 s or
// more". 1/1/0 and 0.99/1/1 hold. 1.5/0.5/0 fails although its sum is 2 s, so the rule counts
// strings instead of adding their times.
TEST(ParamRules, LoadRuleAndLoadTimeValidation)
{
    struct Case {
        // s1 to s3 are the load times of strings 1 to 3 in seconds.
        double s1, s2, s3;
        bool holds;
    };
    // 0.99/0.99/5 fails because only one string reaches 1 s, however long that string is.
    const Case cases[] = { { 1, 1, 0, true }, { 1, 0, 1, true }, { 0, 1, 1, true }, { 1.5, 0.5, 0, false },
        { 0.99, 1, 1, true }, { 0.99, 0.99, 5, false }, { 0, 0, 0, false } };
    for (const Case &c : cases)
        EXPECT_EQ(LoadRuleHolds(c.s1, c.s2, c.s3), c.holds) << c.s1 << "/" << c.s2 << "/" << c.s3;

    // 1.5 / 0.5 / 0 s with V geth checked: lowering string 1 to 0.8 s is refused.
    const std::array<double, 3> t { { 1.5, 0.5, 0 } };
    // String 1 going from 1.5 s to 0.8 s leaves 0.8/0.5/0, with no string at 1 s. With the last
    // flag set, the check returns the V geth message text.
    EXPECT_EQ(LastdauerPruefen(1, 0.8, t, true), QString::fromUtf8(TextLastdauerVgeth));
    // With the flag cleared, the same change gives an empty text, so the refusal depends on that
    // flag.
    EXPECT_TRUE(LastdauerPruefen(1, 0.8, t, false).isEmpty());
    // Raising string 1 to 1.2 s passes even though 1.2/0.5/0 still breaks the load rule. In these
    // cases only a new value under 1 s is refused.
    EXPECT_TRUE(LastdauerPruefen(1, 1.2, t, true).isEmpty());
    // A value below 1 s is fine while two other strings keep the rule.
    const std::array<double, 3> t2 { { 1.5, 1.5, 1.5 } };
    // Setting string 3 to 0.5 s leaves strings 1 and 2 at 1.5 s, which keeps the rule, so nothing
    // is reported.
    EXPECT_TRUE(LastdauerPruefen(3, 0.5, t2, true).isEmpty());
}

// OrderPair swaps the two values when the first is larger and returns true. When either of the two
// flags is set, it leaves both values as they are and returns false. Equal values count as ordered
// and give false.
TEST(ParamRules, OrderPairExchangesOnlyWithoutFocus)
{
    double lo = 13000, hi = 12000;
    EXPECT_TRUE(OrderPair(lo, hi));
    EXPECT_EQ(lo, 12000);
    EXPECT_EQ(hi, 13000);
    lo = 13000;
    hi = 12000;
    // The flags are passed one at a time to show that each one alone blocks the exchange.
    EXPECT_FALSE(OrderPair(lo, hi, true, false));
    EXPECT_FALSE(OrderPair(lo, hi, false, true));
    // Checks that the blocked calls did not write lo.
    EXPECT_EQ(lo, 13000);
    lo = 5;
    hi = 5;
    EXPECT_FALSE(OrderPair(lo, hi));
}

// In these cases LaststromPruefen treats 0 as switched off and lifts a nonzero value below the
// minimum up to it. The result is refused with a message only when both values had to be lifted,
// as with 10 and 5 against a minimum of 20.
TEST(ParamRules, LoadCurrentValidation)
{
    struct Case {
        double i, zth, min;
        double iOut, zthOut;
        bool accepted;
    };
    // In the fifth row, 25 is kept and the Zth value 5 is lifted to 20, yet the result is
    // accepted. In the last row, 19.9 is lifted to 20 though it is only 0.1 short.
    const Case cases[] = {
        { 0, 0, 20, 0, 0, true },
        { 25, 0, 20, 25, 0, true },
        { 10, 0, 20, 20, 0, true },
        { 10, 5, 20, 20, 20, false },
        { 25, 5, 20, 25, 20, true },
        { 0, 30, 20, 0, 30, true },
        { 20, 19.9, 20, 20, 20, true },
    };
    for (const Case &c : cases) {
        const TLaststromPruefung r = LaststromPruefen(c.i, c.zth, c.min);
        EXPECT_DOUBLE_EQ(r.laststrom, c.iOut) << c.i;
        EXPECT_DOUBLE_EQ(r.zthLaststrom, c.zthOut) << c.i;
        EXPECT_EQ(r.angenommen, c.accepted) << c.i;
        // In every row the message is empty exactly when the result is accepted.
        EXPECT_EQ(r.meldung.isEmpty(), c.accepted);
    }
    // The refused row returns this exact message text.
    EXPECT_EQ(LaststromPruefen(10, 5, 20).meldung, QStringLiteral("Mininamlwert beachten"));
}

// With a diode, modes B to E are replaced by A and the flag is raised, while A, F, G and H pass
// unchanged. Without a diode no mode is changed.
TEST(ParamRules, DiodeRuleAndModes)
{
    const char *modes = "ABCDEFGH";
    for (int i = 0; i < 8; ++i) {
        const QChar m(modes[i]);
        bool corrected = false;
        const QChar out = DiodenRegel(true, m, &corrected);
        const bool wrong = QByteArray("BCDE").contains(modes[i]);
        EXPECT_EQ(corrected, wrong) << modes[i];
        EXPECT_EQ(out, wrong ? QChar('A') : m) << modes[i];
        // The flag may still be true from the call above. Expecting false here shows that
        // DiodenRegel clears it when it corrects nothing, rather than leaving it untouched.
        EXPECT_EQ(DiodenRegel(false, m, &corrected), m);
        EXPECT_FALSE(corrected);
        // Letters A to H map to indexes 0 to 7 and back.
        EXPECT_EQ(ModusIndex(m), i);
        EXPECT_EQ(ModusBuchstabe(i), m);
    }
    // '0' also maps to index 0, the same as 'A'.
    EXPECT_EQ(ModusIndex(QChar('0')), 0);
    // A device type of "1" counts as a diode, and so does an empty value; "2" to "5" do not.
    EXPECT_TRUE(IstDiode(QStringLiteral("1")));
    EXPECT_TRUE(IstDiode(QString()));
    for (const char *v : { "2", "3", "4", "5" })
        EXPECT_FALSE(IstDiode(QString::fromLatin1(v)));

    // Without the option only the six modes A to F are offered, each entry written as letter, " -
    // " and name.
    const QStringList six = ModusEintraege(false);
    ASSERT_EQ(six.size(), 6);
    EXPECT_EQ(six.first(), QStringLiteral("A - Konstante Parameter"));
    EXPECT_EQ(six.last(), QStringLiteral("F - Strom/Temp-Profil"));
    // With the option all eight are offered. Names are matched by position, so the empty first
    // string lets "eigener Name" reach mode B.
    const QStringList eight = ModusEintraege(true, { QString(), QStringLiteral("eigener Name") });
    ASSERT_EQ(eight.size(), 8);
    EXPECT_EQ(eight.at(1), QStringLiteral("B - eigener Name"));
    EXPECT_EQ(eight.last(), QStringLiteral("H - \"G\" + tVM Reg. Vorlauf"));
}

TEST(ParamRules, DeviceTypePicker)
{
    // The default options offer three device kinds; the second entry carries the value "3".
    const TProgrammOptionen defaults;
    auto list = BauteilartenListe(defaults.BT_Angeboten);
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list.at(0).caption, QStringLiteral("Diode"));
    EXPECT_EQ(list.at(1).wert, QStringLiteral("3"));
    EXPECT_EQ(list.at(2).caption, QStringLiteral("Mosfet"));
    // Switching on flag 2 adds a fourth entry at list position 1 as "Thyristor". As these counts
    // show, the list follows the order of the flags and leaves out those switched off.
    auto on = defaults.BT_Angeboten;
    on[2] = true;
    // Empty captions keep the built-in names. Only slot 3 is renamed, and that entry appears at
    // list position 2.
    std::array<QString, 6> captions;
    captions[3] = QStringLiteral("IGBT-Modul");
    list = BauteilartenListe(on, captions);
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list.at(1).caption, QStringLiteral("Thyristor"));
    EXPECT_EQ(list.at(2).caption, QStringLiteral("IGBT-Modul"));
}

TEST(ParamRules, RecordEncodingsOfCoolingCurvesAndZth)
{
    struct Case {
        int value, index, freq;
        bool freqOn;
    };
    // The stored record value holds both the choice and the frequency. 0 and 1 are choices 0 and
    // 1, while 2 and 7 both mean choice 2 with that value as the frequency.
    const Case cases[] = { { 0, 0, 0, false }, { 1, 1, 0, false }, { 2, 2, 2, true }, { 7, 2, 7, true } };
    for (const Case &c : cases) {
        const auto a = DatenaufzeichnungAnzeigen(c.value);
        EXPECT_EQ(a.index, c.index);
        EXPECT_EQ(a.frequenz, c.freq);
        EXPECT_EQ(a.frequenzAktiv, c.freqOn);
        // Writing back the index and frequency that were shown must give the stored value again.
        // The frequency text counts only for choice 2, so choice 1 stores 1 even with "7" in the
        // field.
        EXPECT_EQ(DatenaufzeichnungWert(a.index, QString::number(a.frequenz)), c.value);
    }
    // Stored 7, switched to "Alles": 1.
    EXPECT_EQ(DatenaufzeichnungWert(1, QStringLiteral("7")), 1);
    // Unreadable frequency text such as "x7" clears ok.
    bool ok = true;
    DatenaufzeichnungWert(2, QStringLiteral("x7"), &ok);
    EXPECT_FALSE(ok);

    // A Zth value of 0 means off, while 30 is shown as active with frequency 30.
    EXPECT_FALSE(ZthAnzeigen(0).aktiv);
    EXPECT_TRUE(ZthAnzeigen(30).aktiv);
    EXPECT_EQ(ZthAnzeigen(30).frequenz, 30);
    // Storing rounds to a whole number, so 29.6 becomes 30; 0 is stored when Zth is off.
    EXPECT_EQ(ZthWert(true, 29.6), 30);
    EXPECT_EQ(ZthWert(false, 29.6), 0);

    // Entries may carry spaces after the comma.
    EXPECT_EQ(KuehlsystemWerte(QStringLiteral("3, 7"), 2), (QVector<int> { 3, 7 }));
    // An unreadable or missing entry takes its position number, so "3,x" for three strings gives
    // 3, 1, 2. The defaults for two strings are likewise 0 and 1.
    EXPECT_EQ(KuehlsystemWerte(QStringLiteral("3,x"), 3), (QVector<int> { 3, 1, 2 }));
    EXPECT_EQ(KuehlsystemWerteStandard(2), QStringLiteral("0,1"));
}

TEST(ParamRules, EditFieldKeysFormatsAndHints)
{
    // A warning field and its limit field share one key: the "Warn_" part is dropped and the name
    // is written in capitals. Both ED_Warn_VfEnde_UT and ED_VFEnde_UT give ED_VFENDE_UT, and a
    // lower-case "ed_" prefix works too.
    EXPECT_EQ(EingabeSchluessel(QStringLiteral("ED_Warn_VfEnde_UT")), QStringLiteral("ED_VFENDE_UT"));
    EXPECT_EQ(EingabeSchluessel(QStringLiteral("ED_VFEnde_UT")), QStringLiteral("ED_VFENDE_UT"));
    EXPECT_EQ(EingabeSchluessel(QStringLiteral("ed_Warn_Vgeth_UT")), QStringLiteral("ED_VGETH_UT"));
    EXPECT_EQ(EingabeSchluessel(QStringLiteral("ED_Warn_Vgate_OT")), QStringLiteral("ED_VGATE_OT"));
    // The unit is the text after the number pattern.
    EXPECT_EQ(EinheitAusFormat(QStringLiteral(",0 °C")), QStringLiteral("°C"));
    EXPECT_EQ(EinheitAusFormat(QStringLiteral(",0.0 l/min")), QStringLiteral("l/min"));
    EXPECT_EQ(AnzeigeFormat(2, QStringLiteral("A")), QStringLiteral(",0.00 A"));
    // Spaces around the unit are trimmed, and 0 decimals gives a pattern without a point.
    EXPECT_EQ(AnzeigeFormat(0, QStringLiteral(" mV ")), QStringLiteral(",0 mV"));
    // Hint texts show both ends of the range with the given decimals and a decimal comma.
    EXPECT_EQ(HinweisText(0, 500, 2, QStringLiteral("A")), QStringLiteral("0,00 A - 500,00 A"));
    // Decimals are counted after the point. The suffix keeps its leading space but drops the
    // trailing ";".
    EXPECT_EQ(FormatNachkomma(QStringLiteral(",0.000 s;")), 3);
    EXPECT_EQ(FormatSuffix(QStringLiteral(",0.000 s;")), QStringLiteral(" s"));
    EXPECT_EQ(FormatNachkomma(QStringLiteral("0.0 %")), 1);
    // Short numbers drop trailing zeros and use a comma.
    EXPECT_EQ(KurzZahl(0.2), QStringLiteral("0,2"));
    EXPECT_EQ(KurzZahl(300), QStringLiteral("300"));
}

// Item lists are comma separated and items may be quoted. Quotes keep commas inside an item,
// spaces outside quotes are dropped, and a trailing comma adds an empty last item.
TEST(ParamRules, ItemListsOfTheSettingsFile)
{
    struct Case {
        const char *text;
        QStringList items;
    };
    const Case cases[] = {
        { "\"Inaktiv\" , \"Alles\"", { "Inaktiv", "Alles" } },
        { "  \"a\",\"b\"  ", { "a", "b" } },
        { "\"x,y\",\"z\"", { "x,y", "z" } },
        { "Absolut,Prozentual,", { "Absolut", "Prozentual", "" } },
        { "\"Absolut\",\"Prozentual\",\"\"", { "Absolut", "Prozentual", "" } },
        { "\"Wasser kühlung\",\"Luft\"", { "Wasser kühlung", "Luft" } },
    };
    // Texts are read as UTF-8 so that "kühlung" survives.
    for (const Case &c : cases)
        EXPECT_EQ(ListeAusText(QString::fromUtf8(c.text)), c.items) << c.text;
    const QStringList designed { QStringLiteral("Inaktiv"), QStringLiteral("Alles"),
        QStringLiteral("Jeder x. Zyklus") };
    // Written lists quote every item and put no spaces between items.
    EXPECT_EQ(ListeZuText(designed), QStringLiteral("\"Inaktiv\",\"Alles\",\"Jeder x. Zyklus\""));
    // Reading a written list gives the same items back.
    EXPECT_EQ(ListeAusText(ListeZuText(designed)), designed);
}

// With the first flag set, the Vf field works in percent. The second flag picks the upper side,
// 101 to 999 with the hint "> 100%", or the lower side, 0 to 99 with "< 100%".
TEST(ParamRules, LimitFieldFormatsSwitchBetweenAbsoluteAndPercent)
{
    const TAbsBereich vf { 50, 20000 };
    auto f = LimitFeldFormat(LimitArt::VfMv, true, true, vf);
    EXPECT_EQ(f.format, QStringLiteral("0.0 %"));
    EXPECT_EQ(f.min, 101);
    EXPECT_EQ(f.max, 999);
    EXPECT_EQ(f.hinweis, QStringLiteral("> 100%"));
    f = LimitFeldFormat(LimitArt::VfMv, true, false, vf);
    EXPECT_EQ(f.min, 0);
    EXPECT_EQ(f.max, 99);
    EXPECT_EQ(f.hinweis, QStringLiteral("< 100%"));
    // With the first flag cleared, the field uses the absolute range passed in, here 50 to 20000
    // mV, and writes it into the hint.
    f = LimitFeldFormat(LimitArt::VfMv, false, false, vf);
    EXPECT_EQ(f.format, QStringLiteral("0 mV"));
    EXPECT_EQ(f.min, 50);
    EXPECT_EQ(f.hinweis, QStringLiteral("50 - 20000 mV"));
    // Temperature differences get one decimal and Rth two, and the hints show those decimals with
    // a comma.
    f = LimitFeldFormat(LimitArt::DeltaTemp, false, true, { 1, 100 });
    EXPECT_EQ(f.format, QStringLiteral("0.0 °C"));
    EXPECT_EQ(f.hinweis, QStringLiteral("1,0 - 100,0 °C"));
    f = LimitFeldFormat(LimitArt::Rth, false, true, { 0.1, 50 });
    EXPECT_EQ(f.format, QStringLiteral("0.00 K/W"));
    EXPECT_EQ(f.nachkomma, 2);
    EXPECT_EQ(f.hinweis, QStringLiteral("0,10 - 50,00 K/W"));
}

TEST(ParamRules, LayoutPassDecisionsByModeTypeAndWindow)
{
    struct Case {
        char mode;
        bool diode, useVce, admin, applyMaster;
        char modeOut;
        bool bce, gh, regelung, master, epsPv, dtvmSoll, profile, vgMinMax, masterInGrids, vgColumn;
    };
    // With a diode, modes D and B fall back to A while F and H stay. In every row the regulation
    // group is shown exactly when the BCE or GH panel is.
    const Case cases[] = {
        // mode dio  vce   admin  apply  out  BCE    GH     Reg    Master epsPv  dtvm   prof   vgMM  mGrid
        // vgCol
        { 'A', false, false, true, false, 'A', false, false, false, false, false, false, false, false, true,
            false },
        { 'B', false, false, true, false, 'B', true, false, true, true, false, false, false, true, false,
            false },
        { 'C', false, false, false, true, 'C', true, false, true, true, false, false, false, true, false,
            false },
        { 'D', false, false, true, false, 'D', false, false, false, false, false, false, false, false, false,
            true },
        { 'E', false, false, true, false, 'E', true, false, true, false, true, true, false, true, true,
            false },
        { 'E', false, false, false, true, 'E', true, false, true, false, true, true, false, true, false,
            false },
        { 'F', false, false, true, false, 'F', false, false, false, false, false, false, true, false, false,
            false },
        { 'G', false, true, true, false, 'G', false, true, true, false, false, false, false, false, true,
            false },
        { 'H', false, true, false, true, 'H', false, true, true, false, false, true, false, false, true,
            false },
        { 'H', false, true, false, false, 'H', false, true, true, false, false, true, false, false, false,
            false },
        { 'D', true, false, true, false, 'A', false, false, false, false, false, false, false, false, true,
            false },
        { 'B', true, false, false, true, 'A', false, false, false, false, false, false, false, false, true,
            false },
        { 'F', true, false, true, false, 'F', false, false, false, false, false, false, true, false, false,
            false },
        { 'H', true, true, true, false, 'H', false, true, true, false, false, false, false, false, true,
            false },
    };
    for (const Case &c : cases) {
        // Fields not set below keep their defaults, so the rows differ only in these five inputs.
        TLayoutEingabe in;
        in.modus = QChar(c.mode);
        in.diode = c.diode;
        in.optionen.Use_Vce = c.useVce;
        in.admin = c.admin;
        in.applyMaster = c.applyMaster;
        const TLayoutErgebnis r = ParamLayoutEntscheiden(in);
        const QString tag
            = QStringLiteral("%1 diode=%2 admin=%3").arg(QChar(c.mode)).arg(c.diode).arg(c.admin);
        EXPECT_EQ(r.modus, QChar(c.modeOut)) << qPrintable(tag);
        // The diode message is expected exactly when the mode had to change.
        EXPECT_EQ(r.diodenMeldung, c.mode != c.modeOut) << qPrintable(tag);
        EXPECT_EQ(r.sichtbar.value(QStringLiteral("Panel_BCE")), c.bce) << qPrintable(tag);
        EXPECT_EQ(r.sichtbar.value(QStringLiteral("Panel_GH")), c.gh) << qPrintable(tag);
        EXPECT_EQ(r.sichtbar.value(QStringLiteral("GroupBox_Regelung")), c.regelung) << qPrintable(tag);
        EXPECT_EQ(r.aktiv.value(QStringLiteral("Ed_Masterbauteil")), c.master) << qPrintable(tag);
        EXPECT_EQ(r.aktiv.value(QStringLiteral("ED_EpsilonPv")), c.epsPv) << qPrintable(tag);
        EXPECT_EQ(r.aktiv.value(QStringLiteral("Ed_DeltatVM_Soll")), c.dtvmSoll) << qPrintable(tag);
        EXPECT_EQ(r.sichtbar.value(QStringLiteral("groupbox_Profile")), c.profile) << qPrintable(tag);
        EXPECT_EQ(r.aktiv.value(QStringLiteral("Ed_GateSpannung_Min")), c.vgMinMax) << qPrintable(tag);
        EXPECT_EQ(r.masterInGrids, c.masterInGrids) << qPrintable(tag);
        EXPECT_EQ(r.vgSpalteEditierbar, c.vgColumn) << qPrintable(tag);
        // The master device's gate voltage field is active in every row without a diode and in
        // none with one.
        EXPECT_EQ(r.aktiv.value(QStringLiteral("Ed_Gatespannung_Master")), !c.diode) << qPrintable(tag);
        // The regulation group gets a height of 102 when either panel is shown and 0 otherwise.
        EXPECT_EQ(r.regelungHoehe, (c.bce || c.gh) ? 102 : 0) << qPrintable(tag);
    }
}

// Cooling choice 1 with a shared cooling system leaves only string 1's coolant temperature
// editable and shows the main circuit pressure.
TEST(ParamRules, LayoutPassCoolingEditabilityAndGrids)
{
    TLayoutEingabe in;
    in.kuehlungIndex = 1;
    in.gemeinsamesKuehlsystem = true;
    // Strings 1 and 2 have eight devices and string 3 has none; the load times are 0.6, 0 and 0.6
    // s.
    in.bauteile = { 8, 8, 0 };
    in.lastdauer = { 0.6, 0, 0.6 };
    in.zuheizen = true;
    TLayoutErgebnis r = ParamLayoutEntscheiden(in);
    EXPECT_TRUE(r.aktiv.value(QStringLiteral("Ed_Kuehltemp_S1")));
    EXPECT_FALSE(r.aktiv.value(QStringLiteral("Ed_Kuehltemp_S2")));
    EXPECT_TRUE(r.sichtbar.value(QStringLiteral("Ed_Druckhauptkreis")));
    // Heating is active for string 2 although its load time is 0, but not for string 3, which has
    // no devices.
    EXPECT_TRUE(r.aktiv.value(QStringLiteral("ed_Zuheizen_s2")));
    EXPECT_FALSE(r.aktiv.value(QStringLiteral("ed_Zuheizen_s3")));
    // Only string 1 has both devices and a load time, and only its grid is active.
    EXPECT_EQ(r.gridAktiv, (std::array<bool, 3> { { true, false, false } }));

    // Cooling choice 0 disables the temperature field and the cooling system choice, and it hides
    // the pressure.
    in.gemeinsamesKuehlsystem = false;
    in.kuehlungIndex = 0;
    r = ParamLayoutEntscheiden(in);
    EXPECT_FALSE(r.aktiv.value(QStringLiteral("Ed_Kuehltemp_S1")));
    EXPECT_FALSE(r.aktiv.value(QStringLiteral("ed_KuehlSystem")));
    EXPECT_FALSE(r.sichtbar.value(QStringLiteral("Ed_Druckhauptkreis")));

    // Admin: a test with cycles cannot be edited, the comment can.
    in.editierbar = false;
    // With the test not editable, the control and limit groups are disabled while the comment
    // field stays editable.
    r = ParamLayoutEntscheiden(in);
    EXPECT_FALSE(r.aktiv.value(QStringLiteral("GroupBox_Steuerung")));
    EXPECT_FALSE(r.aktiv.value(QStringLiteral("Groupbox_Limits")));
    EXPECT_TRUE(r.aktiv.value(QStringLiteral("ED_Kommentar")));
    in.admin = false;
    r = ParamLayoutEntscheiden(in);
    // Without admin, the result holds no entry for the control group at all, rather than one set
    // to false.
    EXPECT_FALSE(r.aktiv.contains(QStringLiteral("GroupBox_Steuerung")));

    // Recording choice 2 enables the frequency field, since 2 is the choice that carries a
    // frequency in the encoding test.
    in.datenaufzeichnungIndex = 2;
    in.wurzelT = true;
    in.zth = false;
    // Square-root time enables Ed_Exp2. With Zth off, the Zth load current field is disabled.
    r = ParamLayoutEntscheiden(in);
    EXPECT_TRUE(r.aktiv.value(QStringLiteral("ED_Datenfrequenz")));
    EXPECT_TRUE(r.aktiv.value(QStringLiteral("Ed_Exp2")));
    EXPECT_FALSE(r.aktiv.value(QStringLiteral("ed_ZTH_Laststrom")));
}

// For each option, the listed controls must be hidden when the option is off and shown when it is
// on.
TEST(ParamRules, FeatureSwitchVisibility)
{
    struct Case {
        const char *option;
        QStringList shown;
    };
    const Case cases[] = {
        { "Use_ZTH", { "Groupbox_Zth" } },
        { "Use_NTC_Messung", { "GroupBox_NTC" } },
        { "Use_Klima", { "Groupbox_Klima" } },
        { "Use_Messmodus", { "Ed_Messmodus", "Lab_Messmodus" } },
        { "Use_ChiptempAuswahl", { "Ed_Chiptemp", "Lab_Chiptemp" } },
        { "Use_Vgeth", { "Ed_Vce_Arbeitspunkt", "ed_vgeth_aktiv", "ed_Warn_Vgeth_OT", "ed_vgeth_absproz" } },
        { "Use_ZF_Tempgeraet", { "ed_Durchfluss_s1", "ed_Druck_s3", "Lab_Maxdruck" } },
        { "Use_KuehlsystemAuswahl", { "ed_KuehlSystem", "Lab_Kuehlsys" } },
        { "Use_TempVmandDiode", { "ed_deltatd_aktiv", "ed_deltaTD_OT" } },
        { "Use_Durchfluss_BT", { "Ed_DurchflussBauteil_UT", "ED_Warn_DurchflussBauteil_OT" } },
        { "Use_VGOff", { "lab_vgateoff", "ED_Gatespannung_Off" } },
    };
    // All strings have eight devices, so no hiding based on strings touches the checked names.
    const std::array<int, 3> n { { 8, 8, 8 } };
    for (const Case &c : cases) {
        TProgrammOptionen off;
        TProgrammOptionen on;
        const QString opt = QString::fromLatin1(c.option);
        // flags and names are kept in the same order, so the name that matches the row switches on
        // exactly one option in on.
        bool *flags[] = { &on.Use_ZTH, &on.Use_NTC_Messung, &on.Use_Klima, &on.Use_Messmodus,
            &on.Use_ChiptempAuswahl, &on.Use_Vgeth, &on.Use_ZF_Tempgeraet, &on.Use_KuehlsystemAuswahl,
            &on.Use_TempVmandDiode, &on.Use_Durchfluss_BT, &on.Use_VGOff };
        const char *names[] = { "Use_ZTH", "Use_NTC_Messung", "Use_Klima", "Use_Messmodus",
            "Use_ChiptempAuswahl", "Use_Vgeth", "Use_ZF_Tempgeraet", "Use_KuehlsystemAuswahl",
            "Use_TempVmandDiode", "Use_Durchfluss_BT", "Use_VGOff" };
        for (size_t i = 0; i < std::size(names); ++i)
            if (opt == QLatin1String(names[i]))
                *flags[i] = true;
        // The last argument true gives the admin names; the client call further down passes false.
        const auto visOff = FeatureSichtbarkeit(off, n, true);
        const auto visOn = FeatureSichtbarkeit(on, n, true);
        for (const QString &name : c.shown) {
            // The default true makes a missing name fail this check, so the off map must list each
            // name explicitly as hidden.
            EXPECT_FALSE(visOff.value(name, true)) << c.option << " " << qPrintable(name);
            // Here a missing name would pass, so only the off check proves that the name is in the
            // map.
            EXPECT_TRUE(visOn.value(name, true)) << c.option << " " << qPrintable(name);
        }
    }
    // The client's ΔtDiode controls carry their own names.
    TProgrammOptionen o;
    // The client map uses its own spelling ed_deltaTD_AKtiv, and chk03 must be present and hidden.
    const auto client = FeatureSichtbarkeit(o, n, false);
    EXPECT_TRUE(client.contains(QStringLiteral("ed_deltaTD_AKtiv")));
    EXPECT_FALSE(client.value(QStringLiteral("chk03"), true));

    // Shared cooling system and a string without devices.
    const auto shared = FeatureSichtbarkeit(o, { { 8, 8, 0 } }, true);
    // With string 3 empty, its device and load time fields are hidden, and string 2's coolant
    // temperature is hidden as well. String 2's device field must be explicitly visible, because
    // the default false makes a missing entry fail.
    EXPECT_FALSE(shared.value(QStringLiteral("Ed_Kuehltemp_S2"), true));
    EXPECT_FALSE(shared.value(QStringLiteral("EDBT_S3"), true));
    EXPECT_FALSE(shared.value(QStringLiteral("Ed_Lastdauer_Strang3"), true));
    EXPECT_TRUE(shared.value(QStringLiteral("EDBT_S2"), false));
}

TEST(ParamRules, LimitEnabling)
{
    TLayoutEingabe in;
    in.checks = { { QStringLiteral("Ch_Limits_Aktiv"), true }, { QStringLiteral("CH_Warn_Aktiv"), true },
        { QStringLiteral("ed_vfende_aktiv"), true }, { QStringLiteral("ed_vgate_aktiv"), true },
        { QStringLiteral("ED_warn_igate_aktiv"), true }, { QStringLiteral("ed_Warn_Vgeth_aktiv"), true },
        { QStringLiteral("ed_deltatd_aktiv"), true } };
    in.lastdauer = { 1.5, 1.5, 0 };
    QMap<QString, bool> a;
    // Results go into the map passed in, so it is cleared before each later call to drop entries
    // left from the previous one.
    LimitFreigabeEntscheiden(in, a);
    EXPECT_TRUE(a.value(QStringLiteral("ED_VFEnde_UT")));
    EXPECT_TRUE(a.value(QStringLiteral("ED_VFEnde_AbsProz")));
    // The warning field for Vf end stays off although the warning master box is on; no warning box
    // for Vf end is among the checks.
    EXPECT_FALSE(a.value(QStringLiteral("ED_Warn_VfEnde_UT")));
    EXPECT_TRUE(a.value(QStringLiteral("ED_VGate_OT")));
    EXPECT_TRUE(a.value(QStringLiteral("ED_Warn_Igate_OT")));
    // The Vgeth percent field is enabled with loads of 1.5/1.5/0, which keep the load rule.
    EXPECT_TRUE(a.value(QStringLiteral("ed_vgeth_absproz")));
    EXPECT_FALSE(a.value(QStringLiteral("ed_deltaTD_OT"))); // needs "Use_TempVmandDiode"

    // A diode test disables V gate and I gate although their boxes are checked.
    in.diode = true;
    // This step both sets a diode and breaks the load rule with 1.5/0.5/0, and the Vgeth field
    // goes off with it.
    in.lastdauer = { 1.5, 0.5, 0 };
    a.clear();
    LimitFreigabeEntscheiden(in, a);
    EXPECT_FALSE(a.value(QStringLiteral("ED_VGate_OT")));
    EXPECT_FALSE(a.value(QStringLiteral("ED_Warn_Igate_OT")));
    EXPECT_FALSE(a.value(QStringLiteral("ed_vgeth_absproz")));

    // The master switch governs its whole column.
    in.checks[QStringLiteral("Ch_Limits_Aktiv")] = false;
    a.clear();
    // Only the limits master box is cleared, yet Vf end is disabled although its own box is still
    // checked.
    LimitFreigabeEntscheiden(in, a);
    EXPECT_FALSE(a.value(QStringLiteral("ED_VFEnde_UT")));
}

// The rows show the order in which the status key is chosen. Offline comes first when not
// connected, then keine_Versuch when the test number is 0, then the plant state decides. State 0
// gives a standby key chosen by ended and data. State 1 gives a working key by operating mode, and
// mode 0 falls back to standby_idle. State 2 gives Fail, state 3 gives HVTEST in HV mode and Fail
// otherwise, and state 9 gives an empty key.
TEST(ParamRules, PlantStatusCodes)
{
    struct Case {
        bool conn;
        int test, state, mode;
        bool ended, data, hv;
        // prev is the key from before; every row with state 3 or 9 passes "Fail".
        const char *prev;
        const char *key;
    };
    const Case cases[] = {
        { false, 5, 1, 3, false, false, false, "xx", "Offline" },
        { true, 0, 1, 3, false, false, false, "xx", "keine_Versuch" },
        { true, 5, 0, 0, true, true, false, "xx", "standby_beendet" },
        { true, 5, 0, 0, false, true, false, "xx", "standby_stopped" },
        { true, 5, 0, 0, false, false, false, "xx", "standby_idle" },
        { true, 5, 1, 1, false, false, false, "xx", "Working_Kalibrierung" },
        { true, 5, 1, 2, false, false, false, "xx", "Working_Vorlauf" },
        { true, 5, 1, 3, false, false, false, "xx", "Working_aufzeichnung" },
        { true, 5, 1, 0, false, false, false, "xx", "standby_idle" },
        { true, 5, 2, 3, false, false, false, "xx", "Fail" },
        { true, 5, 3, 0, false, false, true, "Fail", "HVTEST" },
        { true, 5, 3, 0, false, false, false, "Fail", "Fail" },
        { true, 5, 9, 0, false, false, false, "Fail", "" },
    };
    for (const Case &c : cases) {
        TKelmLage l;
        l.verbunden = c.conn;
        l.pruefstandVersuch = c.test;
        l.anlagenstatus = c.state;
        l.betriebsart = c.mode;
        l.versuchBeendet = c.ended;
        l.versuchHatDaten = c.data;
        l.hvModus = c.hv;
        EXPECT_EQ(KelmCodeSchluessel(l, QString::fromLatin1(c.prev)), QString::fromLatin1(c.key)) << c.key;
    }
    // Keys map to short standard codes, such as NC for Offline and UD for standby_stopped.
    EXPECT_EQ(KelmStandardcode(QStringLiteral("Offline")), QStringLiteral("NC"));
    EXPECT_EQ(KelmStandardcode(QStringLiteral("standby_stopped")), QStringLiteral("UD"));
    EXPECT_EQ(KelmSchluessel().size(), 11);
}

#include "rahmen.h"

// Space is swallowed without choosing a page for both admin and client. F1 and F7 pick pages 0 and
// 6, so the page is the function key number minus one.
TEST(FrameRules, KeysOfTheMainWindows)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        bool admin;
        bool swallow;
        int page;
        char alt;
    };
    // Admin swallows F8 and F9 with page -1, while the client lets F8 through with -2, the value
    // used wherever no page is chosen. Alt+N is handled only for admin, Alt+P and Alt+K only for
    // the client, and a plain letter or Shift+F2 passes through.
    const Case cases[] = {
        { Qt::Key_Space, Qt::NoModifier, true, true, -2, 0 },
        { Qt::Key_Space, Qt::NoModifier, false, true, -2, 0 },
        { Qt::Key_F1, Qt::NoModifier, true, true, 0, 0 },
        { Qt::Key_F7, Qt::NoModifier, true, true, 6, 0 },
        { Qt::Key_F8, Qt::NoModifier, true, true, -1, 0 },
        { Qt::Key_F9, Qt::NoModifier, true, true, -1, 0 },
        { Qt::Key_F7, Qt::NoModifier, false, true, 6, 0 },
        { Qt::Key_F8, Qt::NoModifier, false, false, -2, 0 },
        { Qt::Key_N, Qt::AltModifier, true, true, -2, 'N' },
        { Qt::Key_N, Qt::AltModifier, false, false, -2, 0 },
        { Qt::Key_P, Qt::AltModifier, false, true, -2, 'P' },
        { Qt::Key_K, Qt::AltModifier, false, true, -2, 'K' },
        { Qt::Key_P, Qt::AltModifier, true, false, -2, 0 },
        { Qt::Key_A, Qt::NoModifier, false, false, -2, 0 },
        { Qt::Key_F2, Qt::ShiftModifier, true, false, -2, 0 },
    };
    for (const Case &c : cases) {
        const TTastenEntscheid t = RahmenTasteEntscheiden(c.key, c.mods, c.admin);
        EXPECT_EQ(t.schlucken, c.swallow) << c.key << " admin " << c.admin;
        EXPECT_EQ(t.seite, c.page) << c.key << " admin " << c.admin;
        // Rows without an Alt letter expect an empty QChar.
        EXPECT_EQ(t.alt, c.alt ? QChar(c.alt) : QChar()) << c.key;
    }
    EXPECT_EQ(AdminSeiten().size(), 7);
    EXPECT_EQ(ClientSeiten().size(), 8);
    // The expected page title includes its trailing space.
    EXPECT_EQ(AdminSeiten().at(1), QStringLiteral("Kalibrierdaten "));
}

namespace {

// The main windows open within the screen's free area: the designed 1940 × 1100 and the minimum
// shrink to it, frame included; on a large screen the design stays.
TEST(Fenstermasse, MainWindowsFitTheScreenTheyRunOn)
{
    struct Fall {
        // Each row gives the design and minimum sizes, the free screen area, the extra width and
        // height of the frame, and the expected window and minimum sizes.
        QSize entwurf, minimum, frei, rahmen, groesse, neuMinimum;
    };
    // In the first row, 1366 − 8 = 1358 and 728 − 34 = 694, so the window fills the free area and
    // the minimum shrinks to the same size. In the second, 1912 × 1006 is below the design, but
    // the 1616 × 916 minimum already fits and is kept. In the fourth, 2552 × 1366 would hold the
    // design, so 1940 × 1100 stays.
    const Fall faelle[] = {
        // admin on 1366 × 768 (taskbar 40 px) with a 2 × 4 px border and a 30 px title bar
        { { 1940, 1100 }, { 1660, 1062 }, { 1366, 728 }, { 8, 34 }, { 1358, 694 }, { 1358, 694 } },
        // client on 1920 × 1080 (its taskbar leaves 1040)
        { { 1940, 1100 }, { 1616, 916 }, { 1920, 1040 }, { 8, 34 }, { 1912, 1006 }, { 1616, 916 } },
        // the admin of the report: 1 920 × 1 080, no frame known yet
        { { 1940, 1100 }, { 1660, 1062 }, { 1920, 1080 }, { 0, 0 }, { 1920, 1080 }, { 1660, 1062 } },
        // a large screen keeps the design
        { { 1940, 1100 }, { 1660, 1062 }, { 2560, 1400 }, { 8, 34 }, { 1940, 1100 }, { 1660, 1062 } },
        // no screen known: as designed
        { { 1940, 1100 }, { 1660, 1062 }, {}, { 8, 34 }, { 1940, 1100 }, { 1660, 1062 } },
    };
    for (const Fall &f : faelle) {
        const TFenstermasse m = FenstermasseFuer(f.entwurf, f.minimum, f.frei, f.rahmen);
        EXPECT_EQ(m.groesse, f.groesse) << f.frei.width() << "x" << f.frei.height();
        EXPECT_EQ(m.minimum, f.neuMinimum) << f.frei.width() << "x" << f.frei.height();
        // An invalid free area gives no bound, so the fit check runs only for valid sizes.
        if (f.frei.isValid()) {
            EXPECT_LE(m.groesse.width() + f.rahmen.width(), f.frei.width());
            EXPECT_LE(m.groesse.height() + f.rahmen.height(), f.frei.height());
        }
    }
}

} // namespace
