// Screen layout from the settings file, the settings steps, the limits form and the group display.
#include "einstellungsumzug.h"
#include "captionpanel.h"
#include "fogrenzwerte.h"
#include "bauteilbilder.h"
#include "groupanzeige.h"
#include "kelmstatus.h"
#include "numedit.h"
#include "widget_fixtures.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QTableWidget>

// Builds the parameter panel twice on the same settings file: the first pass starts from no stored
// keys, captures every number field's geometry, limits and display format and writes the keys; the
// second pass reads those keys back and must reproduce each captured value, field by field.
TEST_F(PanelTest, FirstStartWritesEveryLayoutKeyAndReproducesTheDesignedPanel)
{
    TProgrammOptionen o;
    // Keyed by object name, so the second panel's fields are matched by name; a field absent from
    // the first pass would be default-inserted by operator[] and compared with an empty rect, zero
    // limits and an empty format.
    std::map<QString, std::tuple<QRect, double, double, QString>> erster;
    {
        // The inner scope ends the first panel before the settings text is read and before the
        // second panel is built.
        TParamPanel p(false);
        konfigurieren(p, o);
        for (TNumEdit *e : p.findChildren<TNumEdit *>())
            erster[e->objectName()] = { e->geometry(), e->minimum(), e->maximum(), e->displayFormat() };
        // One blank between number and unit, in the field as in its hint.
        EXPECT_EQ(p.num(QStringLiteral("Ed_Laststrom"))->displayFormat(), QStringLiteral(",0 A"));
        EXPECT_EQ(p.num(QStringLiteral("Ed_Laststrom"))->text(), QStringLiteral("20 A"));
        EXPECT_EQ(
            p.num(QStringLiteral("Ed_Lastdauer_Strang1"))->displayFormat(), QStringLiteral(",0.000 s;"));
        // The format uses a period, but the text shows a decimal comma, so values render with
        // comma decimals.
        EXPECT_EQ(p.num(QStringLiteral("Ed_Lastdauer_Strang1"))->text(), QStringLiteral("0,600 s"));
        EXPECT_EQ(p.num(QStringLiteral("Ed_Messstrom"))->text(), QStringLiteral("10 mA"));
        // The hint lists the field's minimum and maximum, each with the unit after one blank.
        EXPECT_EQ(p.num(QStringLiteral("Ed_Messstrom"))->toolTip(), QStringLiteral("10 mA - 200 mA"));
    }
    // Keys are matched case-insensitively because the file writes upper-case names such as
    // ED_LASTSTROM for the mixed-case field Ed_Laststrom.
    const QString text = iniText();
    for (const char *key : { "[EINGABEN]", "ED_VGATE_OT_Max=", "ED_VGATE_OT_Min=", "ED_VGATE_OT_Default=",
             "ED_VGATE_OT_NkStellen=", "ED_VGATE_OT_Einheit=mV", "ED_LASTSTROM_Max=",
             "CH_ZUHEIZEN_Caption=Zuheizen aktiv", "[LABELS]", "GROUPBOX_STEUERUNG_Caption=Steuerung",
             "PANEL_VPARAMETER_Caption=Versuchsparameter", "LAB_LASTDAUER_Caption=Lastdauer", "[LISTEN]",
             "ED_DATENAUFZEICHNUNG=\"Inaktiv\",\"Alles\",\"Jeder x. Zyklus\"", "[SCREENPOS_ADMIN]",
             "ED_LASTSTROM_left=", "ED_LASTSTROM_top=", "GROUPBOX_STEUERUNG_Height=",
             "ED_GESAMTZYKLUSZAHL_Max=99999999", "[REGULIERUNGSMODUS]", "Modus_A=Konstante Parameter",
             "BT_Caption_DIOD=Diode", "ED_Kuehlsystem_SPSValues=0,1" })
        EXPECT_TRUE(text.contains(QString::fromUtf8(key), Qt::CaseInsensitive)) << key;
    // The warning field gets no limit keys of its own; the next test shows it follows
    // ED_VGATE_OT's limits.
    EXPECT_FALSE(text.contains(QStringLiteral("ED_WARN_VGATE_OT_Max"), Qt::CaseInsensitive));
    // Symbol captions outside the file's code page are not routed through it.
    EXPECT_FALSE(text.contains(QStringLiteral("ED_DELTAI_AKTIV_Caption"), Qt::CaseInsensitive));
    // Position keys are still written for the symbol field, though its caption is not.
    EXPECT_TRUE(text.contains(QStringLiteral("ED_DELTAI_AKTIV_left"), Qt::CaseInsensitive));

    // The written file gives the same window.
    TParamPanel p(false);
    konfigurieren(p, o);
    // With no stored caption, both symbol captions come from the design.
    EXPECT_EQ(p.check(QStringLiteral("ed_deltaI_aktiv"))->text(), QStringLiteral("\u0394I"));
    EXPECT_EQ(p.check(QStringLiteral("Ch_WurzelTaktiv"))->text(), QStringLiteral("\u221At"));
    for (TNumEdit *e : p.findChildren<TNumEdit *>()) {
        const auto &soll = erster[e->objectName()];
        EXPECT_EQ(e->geometry(), std::get<0>(soll)) << qPrintable(e->objectName());
        EXPECT_EQ(e->minimum(), std::get<1>(soll)) << qPrintable(e->objectName());
        EXPECT_EQ(e->maximum(), std::get<2>(soll)) << qPrintable(e->objectName());
        EXPECT_EQ(e->displayFormat(), std::get<3>(soll)) << qPrintable(e->objectName());
    }
}

// Each bad or odd entry in the file is tested on both the admin panel (false) and the client panel
// (true): valid overrides apply, unreadable or crossed values fall back to the design.
TEST_F(PanelTest, EingabenOverrideLimitsTheFieldAndItsWarningFieldInBothPrograms)
{
    // The unit " V " carries blanks on both sides; the panel shows it as ",0.00 V", so it is
    // trimmed and set after one blank.
    schreibeIni("[EINGABEN]\r\nED_VGATE_OT_Max=20\r\nED_VGATE_OT_NkStellen=2\r\nED_VGATE_OT_Einheit= V \r\n"
                "ED_MESSSTROM_Max=abc\r\nED_LASTSTROM_Min=500\r\nED_LASTSTROM_Max=100\r\n"
                "[LISTEN]\r\nED_KUEHLUNG_AKTIV=\r\nED_MESSMODUS=\"zyklisch\" , \"permanent\"\r\n"
                "[SCREENPOS_ADMIN]\r\nED_MESSSTROM_left=-999999\r\n");
    TProgrammOptionen o;
    for (bool client : { false, true }) {
        TParamPanel p(client);
        konfigurieren(p, o);
        SCOPED_TRACE(client ? "client" : "admin");
        // The warning field takes the same maximum, decimals and unit as its main field.
        for (const char *name : { "ED_VGate_OT", "ED_Warn_Vgate_OT" }) {
            TNumEdit *e = p.num(QString::fromLatin1(name));
            ASSERT_TRUE(e);
            EXPECT_EQ(e->maximum(), 20) << name;
            // A default above the new maximum is pulled down to it.
            EXPECT_LE(e->value(), 20) << name;
            EXPECT_EQ(e->displayFormat(), QStringLiteral(",0.00 V")) << name;
            // The minimum 10 is untouched; both ends now show two decimals, from NkStellen=2.
            EXPECT_EQ(e->toolTip(), QStringLiteral("10,00 V - 20,00 V")) << name;
        }
        // Unreadable numbers, crossed limits, an empty list and an absurd position keep the design.
        EXPECT_EQ(p.num(QStringLiteral("Ed_Messstrom"))->maximum(), 200);
        // The left position -999999 is rejected, so the designed x of 120 stays.
        EXPECT_EQ(p.num(QStringLiteral("Ed_Messstrom"))->x(), 120);
        // Min 500 above max 100 is refused as a pair, leaving the designed minimum 20.
        EXPECT_EQ(p.mindestLaststrom(), 20);
        EXPECT_EQ(p.pick(QStringLiteral("Ed_Kuehlung_aktiv"))->count(), 3);
        // An empty list leaves the three designed items in place.
        EXPECT_EQ(p.pick(QStringLiteral("Ed_Kuehlung_aktiv"))->itemText(2), QStringLiteral("antizyklisch"));
        QComboBox *mm = p.pick(QStringLiteral("Ed_Messmodus"));
        // Blanks around the separating comma are dropped from the items.
        ASSERT_EQ(mm->count(), 2);
        EXPECT_EQ(mm->itemText(0), QStringLiteral("zyklisch"));
        EXPECT_EQ(mm->itemText(1), QStringLiteral("permanent"));
    }
}

// A stored list does not merge with the designed items; it replaces all of them.
TEST_F(PanelTest, AStoredItemListReplacesTheDesignedItemsWholly)
{
    schreibeIni("[LISTEN]\r\nED_KUEHLUNG_AKTIV=\"aus\",\"ein\"\r\n");
    TProgrammOptionen o;
    TParamPanel p(false);
    konfigurieren(p, o);
    QComboBox *k = p.pick(QStringLiteral("Ed_Kuehlung_aktiv"));
    ASSERT_EQ(k->count(), 2);
    EXPECT_EQ(k->itemText(1), QStringLiteral("ein"));
    // A test stored with the third designed item: shown as no choice, kept when saved.
    TVersuchskopfDaten r;
    VersuchskopfLeeren(r);
    // Index 2 lies beyond the two stored items.
    r.KUEHLUNG = 2;
    p.record() = r;
    p.VersuchAngezeigt();
    // An index outside the list shows no selection rather than clamping to the last item.
    EXPECT_EQ(k->currentIndex(), -1);
    p.AnzToRec();
    // Writing the display back keeps the stored index instead of writing -1 for the empty choice.
    EXPECT_EQ(p.record().KUEHLUNG, 2);
}

// Option rows hidden by default options pull the tagged limit rows below them up by one row each
// (25 px); turning the options on leaves the designed places.
TEST_F(PanelTest, TaggedLimitRowsMoveUpWithoutTheirOptionRows)
{
    TProgrammOptionen o;
    int yDesigned = 0, yTag2Designed = 0;
    {
        // This panel is not configured, so it reports the designed positions.
        TParamPanel p(false);
        yDesigned = p.check(QStringLiteral("ed_deltatj_aktiv"))->y();
        yTag2Designed = p.num(QStringLiteral("ED_DurchflussStrang_UT"))->y();
    }
    schreibeIni("[SCREENPOS_ADMIN]\r\nED_DELTATVM_OT_top=333\r\n");
    TParamPanel p(false);
    konfigurieren(p, o);
    // One hidden option row above: up 25.
    EXPECT_EQ(p.check(QStringLiteral("ed_deltatj_aktiv"))->y(), yDesigned - 25);
    // Two hidden option rows above: up 50.
    EXPECT_EQ(p.num(QStringLiteral("ED_DurchflussStrang_UT"))->y(), yTag2Designed - 50);
    EXPECT_EQ(p.num(QStringLiteral("Ed_DeltatVM_OT"))->y(), 333); // a stored position wins

    // The settings file is dropped so the stored top of 333 no longer applies to the next panel.
    FreeIni();
    QFile::remove(ini);
    o.Use_Vgeth = true;
    o.Use_TempVmandDiode = true;
    TParamPanel q(false);
    konfigurieren(q, o);
    EXPECT_EQ(q.check(QStringLiteral("ed_deltatj_aktiv"))->y(), yDesigned);
    EXPECT_EQ(q.num(QStringLiteral("ED_DurchflussStrang_UT"))->y(), yTag2Designed);
}

// Reads device counts, feature switches, device types and mode entries from one settings file,
// then runs the settings move and checks the client panel built from the results.
TEST_F(PanelTest, FeatureSwitchesDeviceCountsAndSettingsSteps)
{
    schreibeIni("[PROGRAMM]\r\nAnzahl_DUT_Strang2=12\r\nAnzahl_DUT_Strang3=0\r\n"
                "[PROGRAMM.OPTIONEN]\r\nBT_THY=ja\r\nBT_Caption_IGBT=IGBT-Modul\r\n"
                "[LISTEN]\r\nKuehlsystem_SPSValues=4,9\r\n");
    const auto n = GeraeteEinstellungenLesen();
    // The count 12 for string 2 comes back as 8, and string 3 keeps its 0.
    EXPECT_EQ(n, (std::array<int, 3> { { 8, 8, 0 } }));
    ProgrammOptionenLesen();
    TProgrammOptionen o = ProgrammOptionen();
    EXPECT_TRUE(o.BT_Angeboten[2]);
    const auto arten = BauteilartenLesen(o);
    ASSERT_EQ(arten.size(), 4);
    EXPECT_EQ(arten.at(2).caption, QStringLiteral("IGBT-Modul"));
    // Without the flag there are six mode entries; with it, eight.
    EXPECT_EQ(ModusEintraegeLesen(false).size(), 6);
    const QStringList acht = ModusEintraegeLesen(true);
    ASSERT_EQ(acht.size(), 8);
    EXPECT_EQ(acht.last(), QStringLiteral("H - \"G\" + tVM Reg. Vorlauf"));
    // The old key reaches the panel once the start has moved it (the start-up's settings step).
    EinstellungenUmziehen();
    EXPECT_EQ(KuehlsystemWerteLesen(2), (QVector<int> { 4, 9 }));
    const QString text = iniText();
    // The leading newline is needed because the new key ED_Kuehlsystem_SPSValues contains the old
    // name and would match without it.
    EXPECT_FALSE(text.contains(QStringLiteral("\nKuehlsystem_SPSValues"), Qt::CaseInsensitive));
    EXPECT_TRUE(text.contains(QStringLiteral("ED_Kuehlsystem_SPSValues=4,9")));

    // With no flow or pressure rows, the heating row sits 24 px and its field 25 px below the
    // cooling temperature.
    o.Use_zuheizen = true; // without flow/pressure rows the heating row moves up
    TParamPanel p(true);
    konfigurieren(p, o, n);
    const int kuehlTop = p.num(QStringLiteral("Ed_Kuehltemp_S1"))->y();
    EXPECT_EQ(p.check(QStringLiteral("Ch_zuheizen"))->y(), kuehlTop + 24);
    EXPECT_EQ(p.num(QStringLiteral("ed_Zuheizen_s1"))->y(), kuehlTop + 25);
    EXPECT_TRUE(p.check(QStringLiteral("Ch_zuheizen"))->isVisibleTo(&p));
    // With a shared cooling system, only string 1 shows a heating field.
    EXPECT_FALSE(p.num(QStringLiteral("ed_Zuheizen_s2"))->isVisibleTo(&p)); // shared cooling system
    // String 3 has no devices, so its grid and its load time field are hidden.
    EXPECT_FALSE(p.grid(3)->isVisibleTo(&p));
    EXPECT_FALSE(p.num(QStringLiteral("Ed_Lastdauer_Strang3"))->isVisibleTo(&p));
    // Grid 2 gets one row per device, using the count of 8 after the limit.
    EXPECT_EQ(p.grid(2)->rowCount(), 8);
    EXPECT_EQ(p.pick(QStringLiteral("Ed_Masterbauteil"))->count(), 16);
    EXPECT_EQ(p.pick(QStringLiteral("Ed_Bauteilart"))->count(), 4);
    EXPECT_FALSE(p.findChild<QWidget *>(QStringLiteral("Groupbox_Zth"))->isVisibleTo(&p));
    EXPECT_FALSE(p.feld(QStringLiteral("chk03"))->isVisibleTo(&p));
    EXPECT_TRUE(p.grid(1)->isColumnHidden(2));
}

// The status file is written only when the computed code differs from the last one; aktualisieren
// returns whether it wrote.
TEST_F(PanelTest, PlantStatusFileIsRewrittenOnlyOnChange)
{
    // The file lies in a kelm subdirectory of the temporary directory; the read after the first
    // update shows that the write creates it.
    schreibeIni(QByteArray("[PROGRAMM]\r\nKelm_Filename=") + tmp.path().toUtf8() + "/kelm/status.txt\r\n");
    TKelmStatusDatei k;
    k.einstellungenLesen(tmp.path());
    TKelmLage l;
    // A default link state, not connected, gives "NC".
    EXPECT_TRUE(k.aktualisieren(l));
    QFile f(tmp.path() + QStringLiteral("/kelm/status.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().trimmed(), QByteArray("NC"));
    f.close();
    EXPECT_FALSE(k.aktualisieren(l)); // same code: no write
    l.verbunden = true;
    l.pruefstandVersuch = 3;
    l.anlagenstatus = 1;
    l.betriebsart = 3;
    // Connected, with bench test 3, plant status 1 and mode 3, the code is "PR".
    EXPECT_TRUE(k.aktualisieren(l));
    EXPECT_EQ(k.letzterCode(), QStringLiteral("PR"));
    l.betriebsart = 2; // Vorlauf: also "PR", no rewrite
    EXPECT_FALSE(k.aktualisieren(l));
    // The current code is also stored in the settings under Working_Kalibrierung.
    EXPECT_TRUE(iniText().contains(QStringLiteral("Working_Kalibrierung=PR")));
}

// Builds the limits table from one test head: two header rows, then one row per listed device,
// with limits computed from the references as percentages or taken as absolute values.
TEST_F(PanelTest, LimitsFormTable)
{
    TVersuchskopfDaten r;
    VersuchskopfLeeren(r);
    r.RTH_ANSTIEG_OT = 120;
    r.RTH_ABS_PROZ = 1;
    r.VF_ANF_ABS_PROZ = 1;
    r.VF_ANF_UT = 90;
    r.VF_ANF_OT = 110;
    r.VF_ENDE_ABS_PROZ = 0;
    r.VF_ENDE_UT = 800;
    r.VF_ENDE_OT = 1200;
    r.DELTA_TVM_UT = 50;
    r.DELTA_TVM_OT = 100;
    r.REF_RTH_A[1] = 0.25;
    r.REF_VF_ANFANG[1] = 1000;
    r.REF_VF_ENDE[1] = 1010;
    r.REF_DELTA_TVM[1] = 80.25;
    const QVector<int> bt { 1, 2 };
    // Two header rows plus one row each for devices 1 and 2.
    const auto rows = GrenzwerteTabelle(r, bt);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0][1], QStringLiteral("Rth* 100"));
    EXPECT_EQ(rows[0][18], QStringLiteral("Dtd OT"));
    // VF_ANF_ABS_PROZ=1 makes Vf start a percent limit, shown as 90 % and 110 % in the second
    // header row; VF_ENDE_ABS_PROZ=0 is absolute, so its cell there stays empty.
    EXPECT_EQ(rows[1][4], QStringLiteral("90 %"));
    EXPECT_EQ(rows[1][6], QStringLiteral("110 %"));
    EXPECT_TRUE(rows[1][8].isEmpty());
    EXPECT_EQ(rows[2][0], QStringLiteral("1"));
    EXPECT_EQ(rows[2][1], QStringLiteral("0,2500 K/W"));
    // RTH_ANSTIEG_OT=120 means 120 % of the reference: 0.25 × 120 / 100 = 0.30, shown with four
    // decimals.
    EXPECT_EQ(rows[2][2], QStringLiteral("0,3000 K/W"));
    // From the reference of 1000 mV: 90 % gives 900 and 110 % gives 1100.
    EXPECT_EQ(rows[2][4], QStringLiteral("900 mV"));
    EXPECT_EQ(rows[2][5], QStringLiteral("1000 mV"));
    EXPECT_EQ(rows[2][6], QStringLiteral("1100 mV"));
    // Absolute Vf end limits are listed as given, 800 below and 1200 above.
    EXPECT_EQ(rows[2][8], QStringLiteral("800 mV"));
    // The reference 80.25 °C is shown with one decimal as 80,3; the absolute lower limit 50 is
    // shown as 50,0.
    EXPECT_EQ(rows[2][13], QStringLiteral("80,3 °C"));
    EXPECT_EQ(rows[2][12], QStringLiteral("50,0 °C"));
    // A device without reference values: empty reference and percent cells, absolute limits listed.
    EXPECT_TRUE(rows[3][1].isEmpty());
    EXPECT_TRUE(rows[3][2].isEmpty());
    EXPECT_TRUE(rows[3][4].isEmpty());
    EXPECT_TRUE(rows[3][5].isEmpty());
    EXPECT_EQ(rows[3][8], QStringLiteral("800 mV"));
    EXPECT_EQ(rows[3][10], QStringLiteral("1200 mV"));

    // One stored header label overrides its designed text; the other headers keep theirs.
    schreibeIni("[LABELS]\r\nGrenzwerte_Header_02=Rth* Grenze\r\n");
    TFoGrenzwerte form;
    form.KoepfeLesen();
    form.Fuellen(r, AktiveBauteile());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Grenzwerte"));
    EXPECT_EQ(form.grid()->objectName(), QStringLiteral("Grenzwerte"));
    EXPECT_EQ(form.grid()->columnCount(), 19);
    // The first two rows are headers; the rest follow AktiveBauteile(), whose last row is labelled
    // 28.
    EXPECT_EQ(form.grid()->rowCount(), 26);
    EXPECT_EQ(form.grid()->item(0, 2)->text(), QStringLiteral("Rth* Grenze"));
    EXPECT_EQ(form.grid()->item(25, 0)->text(), QStringLiteral("28"));
    // Header labels without stored values are written to the file with their designed text.
    EXPECT_TRUE(iniText().contains(QStringLiteral("Grenzwerte_Header_10=Vf Ende OT")));
    form.show();
    // The form's only action hides it.
    ASSERT_EQ(form.actions().size(), 1);
    EXPECT_EQ(form.actions().first()->text(), QStringLiteral("Grenzwerte verbergen"));
    form.actions().first()->trigger();
    EXPECT_FALSE(form.isVisible());
    form.show();
    form.grab().save(screenshotDir() + QStringLiteral("/limits-form.png"));
}

// Without stored settings, every field of every group display is hidden and disabled; stored
// section keys then switch fields on, move them and set their decimals.
TEST_F(PanelTest, GroupDisplay)
{
    // Reset so the display spec is read again from the current settings file.
    GroupanzeigeSpecZuruecksetzen();
    {
        TPruefstandwerte seite;
        seite.anpassen({ { 8, 8, 8 } });
        ASSERT_EQ(seite.alle().size(), 27);
        for (TGroupanzeige_Std *g : seite.alle()) {
            for (const QString &f : TGroupanzeige_Std::feldnamen())
                EXPECT_FALSE(g->anzeige(f)->isVisibleTo(g)) << qPrintable(f);
            // With no visible fields, each display shrinks to 5 px plus its frame on both sides.
            EXPECT_EQ(g->height(), 5 + 2 * g->frameWidth());
            EXPECT_FALSE(g->isEnabled());
        }
        EXPECT_EQ(seite.anzeige(29)->Caption(), QStringLiteral("T 29"));
    }
    EXPECT_TRUE(iniText().contains(QStringLiteral("[PRUEFSTANDANZEIGE.TMAXA]")));

    GroupanzeigeSpecZuruecksetzen();
    // Hoehe=-4 is invalid; Left/Top move rtha, and Nachkomma=3 sets its decimals.
    schreibeIni(
        "[PRUEFSTANDANZEIGE.TMAXA]\r\naktiv=ja\r\n[PRUEFSTANDANZEIGE.RTHA]\r\naktiv=ja\r\nNachkomma=3\r\n"
        "Hoehe=-4\r\nLeft=230\r\nTop=81\r\n[PROGRAMM]\r\nAnzahl_DUT_Strang2=3\r\n");
    TPruefstandwerte seite;
    seite.anpassen({ { 8, 3, 8 } });
    for (TGroupanzeige_Std *g : seite.alle()) {
        EXPECT_TRUE(g->anzeige(QStringLiteral("tmaxa"))->isVisibleTo(g));
        // At the designed place, or where the settings file of an installation puts it.
        EXPECT_EQ(g->anzeige(QStringLiteral("tmaxa"))->geometry().topLeft(), QPoint(50, 21));
        EXPECT_EQ(g->anzeige(QStringLiteral("rtha"))->geometry().topLeft(), QPoint(230, 81));
        // The negative height is rejected, and the height stays 20.
        EXPECT_EQ(g->anzeige(QStringLiteral("rtha"))->height(), 20);
        EXPECT_FALSE(g->anzeige(QStringLiteral("tmina"))->isVisibleTo(g));
    }
    EXPECT_FALSE(seite.anzeige(14)->isVisibleTo(&seite));
    EXPECT_TRUE(seite.anzeige(13)->isVisibleTo(&seite));

    TGroupanzeige_Std *g = seite.anzeige(1);
    std::array<double, 33> w {};
    w[31] = 123.45; // tmaxa
    w[21] = 0.12345; // rtha
    // Device type 3 shows the picture at index 2; state 1 lights the lamp green.
    g->setvalues(false, 1, 3, w);
    EXPECT_TRUE(g->aktiv());
    EXPECT_EQ(g->bild()->pixmap(Qt::ReturnByValue).toImage(), BauteilartBilder().at(2).toImage());
    // tmaxa keeps one decimal (123.45 → "123,5"); rtha uses the stored three (0.12345 → "0,123").
    EXPECT_EQ(g->anzeige(QStringLiteral("tmaxa"))->wertText(), QStringLiteral("123,5"));
    EXPECT_EQ(g->anzeige(QStringLiteral("rtha"))->wertText(), QStringLiteral("0,123"));
    EXPECT_EQ(g->lampe()->farbe(), QColor(Qt::green));
    g->setvalues(false, 0, 3, w);
    // State 0 turns the lamp red; the leading true makes it blink.
    EXPECT_EQ(g->lampe()->farbe(), QColor(Qt::red));
    g->setvalues(true, 0, 3, w);
    EXPECT_TRUE(g->lampe()->blinkt());
    // Device type 0 blanks the display although values were given.
    g->setvalues(false, 1, 0, w);
    EXPECT_FALSE(g->aktiv());
    EXPECT_TRUE(g->anzeige(QStringLiteral("tmaxa"))->wertText().isEmpty());
    g->setCaption(QStringLiteral("T 1"));
    EXPECT_EQ(g->Caption(), QStringLiteral("T 1"));
}

// Grabs both panels, admin and client, at two bench sizes with an emptied test head, and checks
// that each picture has exactly the size the panel was resized to.
TEST_F(PanelTest, PanelScreenshotsAtBenchSizes)
{
    TProgrammOptionen o;
    ProgrammOptionenSetzen(o);
    for (bool client : { false, true }) {
        TParamPanel p(client);
        konfigurieren(p, o);
        p.record() = TVersuchskopfDaten();
        // The head is emptied before display so the pictures show the emptied values.
        VersuchskopfLeeren(p.record());
        p.VersuchAngezeigt();
        for (QSize s : { QSize(1280, 760), QSize(1900, 1000) }) {
            p.resize(s);
            p.show();
            const QImage img = p.grab().toImage();
            EXPECT_EQ(img.size(), s);
            img.save(screenshotDir()
                + QStringLiteral("/parampanel-%1-%2.png")
                      .arg(client ? QStringLiteral("client") : QStringLiteral("admin"))
                      .arg(s.width()));
        }
    }
}
