// Parameter and limits panels on real widgets: record round trip, layout pass, validation, change
// tracking, limit formats.
#include "captionpanel.h"
#include "numedit.h"
#include "widget_fixtures.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

namespace {

TProgrammOptionen alleOptionen()
{
    TProgrammOptionen o;
    o.Use_VGOff = o.Use_ZTH = o.Use_zuheizen = o.Use_KuehlsystemAuswahl = o.Use_NTC_Messung = true;
    o.Use_Messmodus = o.Use_Klima = o.Use_Vgeth = o.Use_Durchfluss_BT = o.Use_ZF_Tempgeraet = true;
    o.Use_ChiptempAuswahl = o.Use_TempVmandDiode = o.Use_TempDiodenStromvorgabe = o.Use_Tempsens_Zuordnung
        = true;
    o.Use_Vce = true;
    o.Use_Gemeinsames_Kuehlsystem = false;
    return o;
}

// A test header with a distinct value in every field the panel shows.
TVersuchskopfDaten fixture()
{
    TVersuchskopfDaten r;
    r.VERSUCHSNR = QStringLiteral("V-2026-17");
    r.BAUTEILTYP = QStringLiteral("FF600R12");
    r.BEDIENER = QStringLiteral("Jörg");
    r.KOMMENTAR = QStringLiteral("Zeile 1\nZeile 2");
    r.GESAMTZYKLUSANZAHL = 250000;
    r.BAUTEILART = 3;
    r.REGELUNG = QLatin1Char('B');
    r.MASTER_BT = 12;
    // Device numbers come in three blocks of eight (1–8, 11–18, 21–28). Grid 1 shows the first
    // block and grid 2 the second, so grid row r is the block start plus r; for example, grid 2
    // row 3 is device 14.
    for (int nr :
        { 1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 16, 17, 18, 21, 22, 23, 24, 25, 26, 27, 28 }) {
        // Every third number is left unfitted: 3, 6, 12, 15, 18, 21, 24 and 27 are false and the
        // rest true, so each grid holds both states. Device 1 and 2 are fitted and device 3 is
        // not, which the layout and discard tests rely on.
        r.BELEGUNG_AKTUELL[nr] = nr % 3 != 0;
        // Per-device values carry the device number, so a value shown in the wrong row is caught.
        // Device 14 has gate voltage 15014 and device 12 has Vce setpoint 3012.
        r.TEMPZUORDNUNG[nr] = nr + 1;
        r.GATESPANNUNGEN_BT[nr] = 15000 + nr;
        r.VCE_SOLL_BT[nr] = 3000 + nr;
    }
    r.CHIP_TEMP = 2;
    r.MESSMODUS = 1;
    r.KUEHLUNG = 2;
    r.KUEHLSYSTEM = 1;
    r.KUEHLTEMPERATUR_STRANG1 = 40;
    r.KUEHLTEMPERATUR_STRANG2 = 41;
    r.KUEHLTEMPERATUR_STRANG3 = 42;
    r.DURCHFLUSS_STRANG1 = 5.5;
    r.DURCHFLUSS_STRANG2 = 6.5;
    r.DURCHFLUSS_STRANG3 = 7.5;
    r.DRUCK_STRANG1 = 1.5;
    r.DRUCK_STRANG2 = 2.5;
    r.DRUCK_STRANG3 = 3.5;
    r.DRUCKHAUPTKREIS = 4.5;
    r.ZUHEIZEN = true;
    r.ZUHEIZEN_STRANG1 = 10;
    r.ZUHEIZEN_STRANG2 = 20;
    r.ZUHEIZEN_STRANG3 = 30;
    r.LASTSTROM = 150;
    r.MESSSTROM = 100;
    r.DIODENMESSSTROM = 500;
    r.MESSPUNKT_MANFANG = 120;
    r.MESSPUNKT_LANFANG = 250;
    r.VCE_ARBEITSPUNKT = 2500;
    r.LASTDAUER_STRANG1 = 1.5;
    r.LASTDAUER_STRANG2 = 2.25;
    r.LASTDAUER_STRANG3 = 3.005;
    r.DELTA_TVM_EPSILON = 3;
    r.PV_EPSILON = 4;
    r.DELTA_TVM_SOLL = 90;
    r.USE_WURZELT = true;
    r.WURZELT_P1 = 150;
    r.WURZELT_P2 = 2000;
    r.GATESPANNUNG = 15000;
    r.GATESPANNUNG_MAX = 16000;
    r.GATESPANNUNG_MIN = 9000;
    r.GATESPANNUNGREGELGROESSE = 60;
    r.GATESPANNUNG_OFF = 5000;
    r.VCE_SOLL = 3100;
    r.VCE_MAX = 3500;
    r.VCE_MIN = 2500;
    r.P_VCE_KORR = 70;
    r.AUTO_START = true;
    r.WARTEN_TEMP = true;
    r.T_PROFIL_AKTIV = true;
    r.I_PROFIL_AKTIV = false;
    r.DATENAUFZEICHNUNG = 7;
    r.ZTH_LASTSTROM = 120;
    r.ZTH_LASTDAUER_STRANG1 = 5;
    r.ZTH_LASTDAUER_STRANG2 = 6;
    r.ZTH_LASTDAUER_STRANG3 = 7;
    r.ZTH_KUEHLTEMP_STRANG1 = 31;
    r.ZTH_KUEHLTEMP_STRANG2 = 32;
    r.ZTH_KUEHLTEMP_STRANG3 = 33;
    r.ZTH_EINSCHWINGDAUER = 40;
    r.ZTH_MESSFREQ = 77;
    r.NTC_TN = 25;
    r.NTC_B = 3380;
    r.NTC_RN = 10000;
    r.KLIMA_TEMPERATUR = 85;
    r.KLIMA_FEUCHTE = 60;
    r.KLIMA_RAMPE = 2;
    r.KLIMASTEUERUNG_AKTIV = true;
    r.LIMITS_AKTIV = true;
    r.WARN_AKTIV = true;
    // The absolute/percent selectors must be set before the limit loop below, because the loop
    // reads them to choose values inside each row's range.
    r.VF_ANF_ABS_PROZ = 1;
    r.VF_ENDE_ABS_PROZ = 0;
    r.RTH_ABS_PROZ = 1;
    r.DELTA_TVM_ABS_PROZ = 0;
    r.DELTA_TD_ABSPROZ = 1;
    r.VGETH_ABS_PROZ = 0;
    // v grows by one per limit row before it is used, so the first row uses 2 and the second 3,
    // which gives every row distinct values.
    double v = 1;
    for (const TLimitZeile &z : LimitZeilen()) {
        // Rows without activity flags have a null recLimitAktiv. recWarnAktiv is written whenever
        // recLimitAktiv is present.
        if (z.recLimitAktiv) {
            r.*z.recLimitAktiv = true;
            r.*z.recWarnAktiv = true;
        }
        v += 1;
        // Values inside every field's range (absolute or percent).
        const bool prozent = z.recAbsProz && r.*z.recAbsProz == 1;
        // Example for v = 3: a percent row gets 83/113 and an absolute row 23/33. The row kinds
        // below override these defaults.
        double ut = prozent ? 80 + v : 20 + v, ot = prozent ? 110 + v : 30 + v;
        // Absolute VfMv rows need larger numbers (v = 3 gives 603/903); percent VfMv rows keep the
        // percent defaults.
        if (z.art == LimitArt::VfMv && !prozent) {
            ut = 600 + v;
            ot = 900 + v;
        }
        // Flow rows ignore the percent choice: v = 3 gives 5.3 and 29.7.
        if (z.art == LimitArt::Durchfluss) {
            ut = 5 + v / 10;
            ot = 30 - v / 10;
        }
        // Voltage rows get fixed 11000/15000, whatever v is.
        if (z.art == LimitArt::Spannung) {
            ut = 11000;
            ot = 15000;
        }
        // Warning bounds sit one unit inside the limit bounds (UT + 1, OT − 1). Null member
        // pointers mark a row without that bound and are skipped.
        if (z.recUT) {
            r.*z.recUT = ut;
            r.*z.recWarnUT = ut + 1;
        }
        if (z.recOT) {
            r.*z.recOT = ot;
            r.*z.recWarnOT = ot - 1;
        }
    }
    r.LIMIT_DELTA_I_AKTIV = false; // one unchecked pair
    r.WARN_TC_AKTIV = false;
    r.UEBERWACHUNG_GATETEST_AKTIV = false; // gate test and V geth exclude each other
    r.WARN_GATETEST_AKTIV = false;
    return r;
}

// Compares one field of two records and streams the field's name (#f) into the failure message, so
// a failed round trip names the field.
#define EXPECT_FELD(a, b, f) EXPECT_EQ((a).f, (b).f) << #f

// The panel as the operator meets it: a shown, active window that takes keyboard focus.
void zeigen(QWidget &w)
{
    // The keyboard-driven tests rely on an active window, so that setFocus gives real focus and
    // key clicks reach the focused field.
    w.resize(1800, 1000);
    w.show();
    QApplication::setActiveWindow(&w);
    // ASSERT_TRUE in a void helper ends only the helper on failure; the calling test carries on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

// Typing into a field as a person does: focus it, select its number, type, finish with a key.
void tippen(QWidget *w, const QString &text, Qt::Key ende)
{
    // A disabled field takes no keys. Asserting first reports the field's object name instead of a
    // later, less telling value mismatch.
    ASSERT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    w->setFocus(Qt::TabFocusReason);
    // Ctrl+A selects the whole current text, so the typed characters replace it rather than being
    // inserted into it.
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(w, text);
    // The closing key ends the entry: Return finishes in place and Tab also moves the focus on.
    // Both make the field check and format its value.
    QTest::keyClick(w, ende);
}

} // namespace

TEST_F(PanelTest, RecToAnzThenAnzToRecGivesAnEqualRecord)
{
    // Every optional section is on. The cooling index is -1, unlike the value 1 the cooling test
    // uses to make strand 2 follow strand 1, so the fixture's three different strand temperatures
    // are expected back unchanged.
    TProgrammOptionen o = alleOptionen();
    o.Nur_1Temp_fuer_Kuehlsystemindex = -1;
    ProgrammOptionenSetzen(o);
    // false builds the admin window and true the client window, as the trace text below records;
    // both must round-trip.
    for (bool client : { false, true }) {
        TParamPanel p(client);
        konfigurieren(p, o);
        const TVersuchskopfDaten soll = fixture();
        // record() returns the panel's working record by reference, so assigning loads it.
        // VersuchAngezeigt then copies it into the widgets and runs the layout pass.
        p.record() = soll;
        p.VersuchAngezeigt();
        // The layout pass must not change a consistent record.
        TVersuchskopfDaten &ist = p.record();
        p.AnzToRec();
        const char *w = client ? "client" : "admin";
        SCOPED_TRACE(w);
        EXPECT_FELD(ist, soll, VERSUCHSNR);
        EXPECT_FELD(ist, soll, BAUTEILTYP);
        EXPECT_FELD(ist, soll, BEDIENER);
        EXPECT_FELD(ist, soll, KOMMENTAR);
        EXPECT_FELD(ist, soll, GESAMTZYKLUSANZAHL);
        EXPECT_FELD(ist, soll, BAUTEILART);
        EXPECT_FELD(ist, soll, REGELUNG);
        EXPECT_FELD(ist, soll, MASTER_BT);
        EXPECT_FELD(ist, soll, BELEGUNG_AKTUELL);
        EXPECT_FELD(ist, soll, TEMPZUORDNUNG);
        EXPECT_FELD(ist, soll, GATESPANNUNGEN_BT);
        EXPECT_FELD(ist, soll, VCE_SOLL_BT);
        EXPECT_FELD(ist, soll, CHIP_TEMP);
        EXPECT_FELD(ist, soll, MESSMODUS);
        EXPECT_FELD(ist, soll, KUEHLUNG);
        EXPECT_FELD(ist, soll, KUEHLSYSTEM);
        EXPECT_FELD(ist, soll, KUEHLTEMPERATUR_STRANG1);
        EXPECT_FELD(ist, soll, KUEHLTEMPERATUR_STRANG2);
        EXPECT_FELD(ist, soll, KUEHLTEMPERATUR_STRANG3);
        EXPECT_FELD(ist, soll, DURCHFLUSS_STRANG2);
        EXPECT_FELD(ist, soll, DRUCK_STRANG3);
        EXPECT_FELD(ist, soll, DRUCKHAUPTKREIS);
        EXPECT_FELD(ist, soll, ZUHEIZEN);
        EXPECT_FELD(ist, soll, ZUHEIZEN_STRANG3);
        EXPECT_FELD(ist, soll, LASTSTROM);
        EXPECT_FELD(ist, soll, MESSSTROM);
        EXPECT_FELD(ist, soll, DIODENMESSSTROM);
        EXPECT_FELD(ist, soll, MESSPUNKT_MANFANG);
        EXPECT_FELD(ist, soll, MESSPUNKT_LANFANG);
        EXPECT_FELD(ist, soll, VCE_ARBEITSPUNKT);
        EXPECT_FELD(ist, soll, LASTDAUER_STRANG1);
        EXPECT_FELD(ist, soll, LASTDAUER_STRANG2);
        EXPECT_FELD(ist, soll, LASTDAUER_STRANG3);
        EXPECT_FELD(ist, soll, DELTA_TVM_EPSILON);
        EXPECT_FELD(ist, soll, PV_EPSILON);
        EXPECT_FELD(ist, soll, DELTA_TVM_SOLL);
        EXPECT_FELD(ist, soll, USE_WURZELT);
        EXPECT_FELD(ist, soll, WURZELT_P1);
        EXPECT_FELD(ist, soll, WURZELT_P2);
        EXPECT_FELD(ist, soll, GATESPANNUNG);
        EXPECT_FELD(ist, soll, GATESPANNUNG_MAX);
        EXPECT_FELD(ist, soll, GATESPANNUNG_MIN);
        EXPECT_FELD(ist, soll, GATESPANNUNGREGELGROESSE);
        EXPECT_FELD(ist, soll, GATESPANNUNG_OFF);
        EXPECT_FELD(ist, soll, VCE_SOLL);
        EXPECT_FELD(ist, soll, VCE_MAX);
        EXPECT_FELD(ist, soll, VCE_MIN);
        EXPECT_FELD(ist, soll, P_VCE_KORR);
        EXPECT_FELD(ist, soll, AUTO_START);
        EXPECT_FELD(ist, soll, WARTEN_TEMP);
        EXPECT_FELD(ist, soll, T_PROFIL_AKTIV);
        EXPECT_FELD(ist, soll, I_PROFIL_AKTIV);
        EXPECT_FELD(ist, soll, DATENAUFZEICHNUNG);
        EXPECT_FELD(ist, soll, ZTH_LASTSTROM);
        EXPECT_FELD(ist, soll, ZTH_LASTDAUER_STRANG3);
        EXPECT_FELD(ist, soll, ZTH_KUEHLTEMP_STRANG2);
        EXPECT_FELD(ist, soll, ZTH_EINSCHWINGDAUER);
        EXPECT_FELD(ist, soll, ZTH_MESSFREQ);
        EXPECT_FELD(ist, soll, NTC_TN);
        EXPECT_FELD(ist, soll, NTC_B);
        EXPECT_FELD(ist, soll, NTC_RN);
        EXPECT_FELD(ist, soll, KLIMA_TEMPERATUR);
        EXPECT_FELD(ist, soll, KLIMA_FEUCHTE);
        EXPECT_FELD(ist, soll, KLIMA_RAMPE);
        EXPECT_FELD(ist, soll, KLIMASTEUERUNG_AKTIV);
        EXPECT_FELD(ist, soll, LIMITS_AKTIV);
        EXPECT_FELD(ist, soll, WARN_AKTIV);
        EXPECT_FELD(ist, soll, VF_ANF_ABS_PROZ);
        EXPECT_FELD(ist, soll, RTH_ABS_PROZ);
        EXPECT_FELD(ist, soll, DELTA_TD_ABSPROZ);
        // Limit rows are checked through the row table's member pointers. Absent flags or bounds
        // are null and skipped, so each row is compared only on the fields it has.
        for (const TLimitZeile &z : LimitZeilen()) {
            SCOPED_TRACE(z.key);
            if (z.recLimitAktiv) {
                EXPECT_EQ(ist.*z.recLimitAktiv, soll.*z.recLimitAktiv);
                EXPECT_EQ(ist.*z.recWarnAktiv, soll.*z.recWarnAktiv);
            }
            for (auto m : { z.recUT, z.recOT, z.recWarnUT, z.recWarnOT })
                if (m)
                    EXPECT_DOUBLE_EQ(ist.*m, soll.*m);
        }
        // Only the client's read-only mode line is checked here; it must show the name for the
        // fixture's mode B.
        if (client)
            EXPECT_EQ(qobject_cast<QLineEdit *>(p.feld(QStringLiteral("Anz_Regelmodus")))->text(),
                QStringLiteral("B - tVM Regelung Vorlauf"));
    }
}

TEST_F(PanelTest, StoredValuesThePickListsDoNotOfferSurviveASave)
{
    TProgrammOptionen o; // modes A..F only
    TParamPanel p(false);
    konfigurieren(p, o);
    TVersuchskopfDaten r = fixture();
    // Both values lie outside what the default options offer: H is not among A–F, and cooling 7
    // has no item in its picker.
    r.REGELUNG = QLatin1Char('H');
    r.KUEHLUNG = 7;
    p.record() = r;
    p.VersuchAngezeigt();
    // The stored mode is shown by its name although the installation does not offer it.
    EXPECT_EQ(
        p.pick(QStringLiteral("Ed_Regelung"))->currentText(), QStringLiteral("H - \"G\" + tVM Reg. Vorlauf"));
    // The cooling picker shows no selection (index -1) rather than some other item.
    EXPECT_EQ(p.pick(QStringLiteral("Ed_Kuehlung_aktiv"))->currentIndex(), -1);
    // Reading the controls back must not replace the unoffered values with the pickers' state.
    p.AnzToRec();
    EXPECT_EQ(p.record().REGELUNG, QChar('H'));
    EXPECT_EQ(p.record().KUEHLUNG, 7);
}

TEST_F(PanelTest, CoolingCurveEncodingSharedCoolingAndVlSoll)
{
    TProgrammOptionen o;
    o.Use_KuehlsystemAuswahl = true;
    o.Nur_1Temp_fuer_Kuehlsystemindex = 1; // item 1 ("Luftkühlung") has value 1
    ProgrammOptionenSetzen(o);
    TParamPanel p(false);
    konfigurieren(p, o);
    TVersuchskopfDaten r = fixture();
    // KUEHLSYSTEM 1 matches the configured index, which brings on the shared-cooling behaviour
    // checked below.
    r.KUEHLSYSTEM = 1;
    p.record() = r;
    p.VersuchAngezeigt();
    // The fixture's DATENAUFZEICHNUNG 7 appears as the every-x-th-cycle choice, with 7 in the
    // enabled frequency field.
    EXPECT_EQ(
        p.pick(QStringLiteral("ED_Datenaufzeichnung"))->currentText(), QStringLiteral("Jeder x. Zyklus"));
    auto *freq = qobject_cast<QLineEdit *>(p.feld(QStringLiteral("ED_Datenfrequenz")));
    EXPECT_EQ(freq->text(), QStringLiteral("7"));
    EXPECT_TRUE(freq->isEnabled());
    // Choosing item 1 disables the frequency field, and after AnzToRec the record holds 1.
    p.pick(QStringLiteral("ED_Datenaufzeichnung"))->setCurrentIndex(1);
    EXPECT_FALSE(freq->isEnabled());

    // Shared cooling system: strand 2 follows strand 1, an edit of strand 2 has no effect.
    EXPECT_EQ(p.num(QStringLiteral("Ed_Kuehltemp_S2"))->value(), 40);
    // The edit to 55 goes nowhere: the field is disabled, and AnzToRec below writes strand 1's 40
    // to strands 2 and 3.
    p.num(QStringLiteral("Ed_Kuehltemp_S2"))->setValue(55);
    EXPECT_FALSE(p.num(QStringLiteral("Ed_Kuehltemp_S2"))->isEnabled());

    // VL Soll changed: every configured device takes the new value; unchanged: untouched.
    p.AnzToRec();
    EXPECT_EQ(p.record().DATENAUFZEICHNUNG, 1);
    EXPECT_EQ(p.record().KUEHLTEMPERATUR_STRANG2, 40);
    EXPECT_EQ(p.record().KUEHLTEMPERATUR_STRANG3, 40);
    // VCE_SOLL is still the fixture's 3100, so per-device setpoints keep their own values; device
    // 12 keeps 3012.
    EXPECT_EQ(p.record().VCE_SOLL_BT[12], 3012);
    // A new setpoint of 3200 is copied on the next AnzToRec to every device that AktiveBauteile
    // lists.
    p.num(QStringLiteral("ED_vcesoll"))->setValue(3200);
    p.AnzToRec();
    EXPECT_EQ(p.record().VCE_SOLL, 3200);
    for (int nr : AktiveBauteile())
        EXPECT_EQ(p.record().VCE_SOLL_BT[nr], 3200) << nr;
}

TEST_F(PanelTest, LayoutPassOnTheWidgets)
{
    TProgrammOptionen o;
    o.Use_Vce = true;
    ProgrammOptionenSetzen(o);
    TParamPanel admin(false);
    konfigurieren(admin, o);
    TVersuchskopfDaten r = fixture();
    r.BAUTEILART = 1; // diode
    r.REGELUNG = QLatin1Char('D');
    admin.record() = r;
    admin.VersuchAngezeigt();
    // Mode D is refused for a diode: the picker falls back to index 0, and exactly one info prompt
    // gives the reason.
    EXPECT_EQ(admin.pick(QStringLiteral("Ed_Regelung"))->currentIndex(), 0);
    EXPECT_EQ(prompt.texts(QStringLiteral("info")),
        QStringList { QStringLiteral("Für Dioden nur Modus A oder F möglich") });
    // In that fallback the master gate voltage field is disabled.
    EXPECT_FALSE(admin.num(QStringLiteral("Ed_Gatespannung_Master"))->isEnabled());

    // Mode E in the admin overwrites every per-device gate voltage with the master value.
    r.BAUTEILART = 3;
    r.REGELUNG = QLatin1Char('E');
    admin.record() = r;
    admin.VersuchAngezeigt();
    // Grid 2 row 3 is device 14; its fixture value 15014 is replaced by the master value 15000.
    EXPECT_EQ(admin.grid(2)->item(3, 3)->text(), QStringLiteral("15000"));
    // Mode E shows Panel_BCE, enables the Pv epsilon and disables the master-device picker.
    EXPECT_TRUE(admin.findChild<QWidget *>(QStringLiteral("Panel_BCE"))->isVisibleTo(&admin));
    EXPECT_TRUE(admin.num(QStringLiteral("ED_EpsilonPv"))->isEnabled());
    EXPECT_FALSE(admin.pick(QStringLiteral("Ed_Masterbauteil"))->isEnabled());

    // The client loads the same mode-E record but keeps per-device values. After activation an
    // ordinary edit does not apply the master, so device 14 still shows 15014.
    TParamPanel client(true);
    konfigurieren(client, o);
    client.record() = r;
    client.VersuchAngezeigt();
    client.setAktiviert(true);
    client.num(QStringLiteral("Ed_Laststrom"))->setValue(160); // an ordinary edit: applyMaster false
    EXPECT_EQ(client.grid(2)->item(3, 3)->text(), QString::number(r.GATESPANNUNGEN_BT[14]));

    // Mode D: the "Vg (mV)" column is editable for checked rows only.
    r.REGELUNG = QLatin1Char('D');
    admin.record() = r;
    admin.VersuchAngezeigt();
    // Row 0 is device 1 (1 % 3 != 0, fitted) and row 2 is device 3 (3 % 3 == 0, not fitted).
    // Editability of column 3 follows the fitted state.
    EXPECT_TRUE(admin.grid(1)->item(0, 3)->flags() & Qt::ItemIsEditable); // device 1 checked
    EXPECT_FALSE(admin.grid(1)->item(2, 3)->flags() & Qt::ItemIsEditable); // device 3 not
    // GroupBox_Regelung is hidden in mode D.
    EXPECT_FALSE(admin.findChild<QWidget *>(QStringLiteral("GroupBox_Regelung"))->isVisibleTo(&admin));

    // Vg min above Vg max: exchanged when neither has the focus.
    admin.num(QStringLiteral("Ed_GateSpannung_Min"))->setValue(13000);
    admin.num(QStringLiteral("Ed_Gatespannung_max"))->setValue(12000);
    EXPECT_EQ(admin.num(QStringLiteral("Ed_GateSpannung_Min"))->value(), 12000);
    EXPECT_EQ(admin.num(QStringLiteral("Ed_Gatespannung_max"))->value(), 13000);

    // Load times go to 5 ms steps and to the minimum (without V geth, whose rule would refuse them).
    admin.check(QStringLiteral("ed_vgeth_aktiv"))->setChecked(false);
    // 0.2013 s becomes 0.205 s, the next 5 ms step upward. 0.1 s on strand 2 is raised to that
    // strand's minimum of 0.2 s.
    admin.num(QStringLiteral("Ed_Lastdauer_Strang1"))->setValue(0.2013);
    EXPECT_NEAR(admin.num(QStringLiteral("Ed_Lastdauer_Strang1"))->value(), 0.205, 1e-9);
    admin.num(QStringLiteral("Ed_Lastdauer_Strang2"))->setValue(0.1);
    EXPECT_NEAR(admin.num(QStringLiteral("Ed_Lastdauer_Strang2"))->value(), 0.2, 1e-9);
    // A load time of 0 is kept, not raised, and grid 3 is disabled along with it.
    admin.num(QStringLiteral("Ed_Lastdauer_Strang3"))->setValue(0);
    EXPECT_EQ(admin.num(QStringLiteral("Ed_Lastdauer_Strang3"))->value(), 0);
    EXPECT_FALSE(admin.grid(3)->isEnabled());

    // A test with cycles: only the comment can be edited.
    r.ANZAHLZYKLENBISHER = 10;
    admin.record() = r;
    admin.VersuchAngezeigt();
    // Once cycles have run, the control group is disabled and only the comment stays editable.
    EXPECT_FALSE(admin.findChild<QWidget *>(QStringLiteral("GroupBox_Steuerung"))->isEnabled());
    EXPECT_TRUE(admin.kommentar()->isEnabled());
}

TEST_F(PanelTest, ValidationAndMutualExclusionOfGatetestAndVgeth)
{
    TProgrammOptionen o;
    o.Use_Vgeth = true;
    ProgrammOptionenSetzen(o);
    TParamPanel p(false);
    konfigurieren(p, o);
    TVersuchskopfDaten r = fixture();
    // Only strand 1 reaches 1 s (1.5, 0.5, 0), so the V geth rule of two strands at >= 1 s is not
    // met.
    r.LASTDAUER_STRANG1 = 1.5;
    r.LASTDAUER_STRANG2 = 0.5;
    r.LASTDAUER_STRANG3 = 0;
    p.record() = r;
    p.VersuchAngezeigt();
    // V geth cannot be checked while fewer than two strings run >= 1 s.
    QCheckBox *vg = p.check(QStringLiteral("ed_vgeth_aktiv"));
    // The click is undone, and the box stays unchecked.
    vg->click();
    EXPECT_FALSE(vg->isChecked());
    // With strand 2 at 1.2 s, two strands reach 1 s, so the box can now be checked.
    p.num(QStringLiteral("Ed_Lastdauer_Strang2"))->setValue(1.2);
    vg->click();
    EXPECT_TRUE(vg->isChecked());
    p.check(QStringLiteral("ed_Warn_Vgeth_aktiv"))->click();
    EXPECT_TRUE(p.check(QStringLiteral("ed_Warn_Vgeth_aktiv"))->isChecked());
    // Checking Gatetest clears V geth in both columns.
    p.check(QStringLiteral("ed_gatetest_aktiv"))->click();
    EXPECT_FALSE(vg->isChecked());
    EXPECT_FALSE(p.check(QStringLiteral("ed_Warn_Vgeth_aktiv"))->isChecked());
    // The V geth box's tooltip states the two-strand rule.
    EXPECT_EQ(vg->toolTip(), QStringLiteral("die Lastdauer an wenigstens 2 Strängen muss >= 1 s sein"));

    // Load time below 1 s refused while V geth is checked and the rule would break.
    vg->click();
    ASSERT_TRUE(vg->isChecked());
    TNumEdit *s1 = p.num(QStringLiteral("Ed_Lastdauer_Strang1"));
    // 0.8 s on strand 1 would leave only strand 2 at >= 1 s. Emitting editingFinished runs the
    // entry-end check without keyboard input; the check restores 1.5 and raises an error prompt.
    s1->setValue(0.8);
    emit s1->editingFinished();
    EXPECT_DOUBLE_EQ(s1->value(), 1.5);
    EXPECT_TRUE(
        prompt.texts(QStringLiteral("error"))
            .contains(QStringLiteral("Wenn VGeth-Überwachung aktiv ist, muss die Lastdauer an wenigsten 2 "
                                     "Strängen >= 1 s sein")));

    // Load current between 0 and the minimum becomes the minimum; its hint names the minimum.
    TNumEdit *ls = p.num(QStringLiteral("Ed_Laststrom"));
    // The tooltip gives both allowed forms: 0, or 20 to 300 A.
    EXPECT_EQ(ls->toolTip(), QStringLiteral("0A oder 20A - 300A"));
    // 10 A lies between 0 and 20 and is raised to 20; 0 itself is accepted unchanged.
    ls->setValue(10);
    emit ls->editingFinished();
    EXPECT_EQ(ls->value(), 20);
    ls->setValue(0);
    emit ls->editingFinished();
    EXPECT_EQ(ls->value(), 0);
}

TEST_F(PanelTest, ChangeTrackingOfBothWindows)
{
    TProgrammOptionen o;
    TParamPanel admin(false);
    konfigurieren(admin, o);
    admin.record() = fixture();
    admin.VersuchAngezeigt();
    // Right after loading, nothing differs from the stored state, so save is disabled.
    EXPECT_FALSE(admin.btnSpeichern()->isEnabled());
    admin.num(QStringLiteral("Ed_Laststrom"))->setValue(99);
    EXPECT_TRUE(admin.btnSpeichern()->isEnabled());
    EXPECT_TRUE(admin.btnVerwerfen()->isEnabled());
    // Discard reloads the stored values: 99 returns to the fixture's 150, and save is disabled
    // again.
    admin.btnVerwerfen()->click();
    EXPECT_EQ(admin.num(QStringLiteral("Ed_Laststrom"))->value(), 150);
    EXPECT_FALSE(admin.btnSpeichern()->isEnabled());
    // An edit of the comment box counts as a change too.
    admin.kommentar()->setPlainText(QStringLiteral("neu"));
    EXPECT_TRUE(admin.btnSpeichern()->isEnabled());

    TParamPanel client(true);
    konfigurieren(client, o);
    client.record() = fixture();
    client.VersuchAngezeigt();
    int geaendert = 0;
    QObject::connect(&client, &TParamPanel::parameterGeaendert, [&] { ++geaendert; });
    // A setValue before setAktiviert neither notifies nor starts the save timer.
    client.num(QStringLiteral("Ed_Laststrom"))->setValue(99); // before activation: ignored
    EXPECT_EQ(geaendert, 0);
    EXPECT_FALSE(client.savetimer()->isActive());
    client.setAktiviert(true);
    // After activation, one edit gives exactly one notification and starts a 5000 ms save timer.
    // The test-number lookup stays disabled while that save is pending.
    client.num(QStringLiteral("Ed_Laststrom"))->setValue(98);
    EXPECT_EQ(geaendert, 1);
    EXPECT_TRUE(client.savetimer()->isActive());
    EXPECT_EQ(client.savetimer()->interval(), 5000);
    EXPECT_FALSE(client.lookupVersuchsnr()->isEnabled());
    int speichern = 0;
    QObject::connect(&client, &TParamPanel::speichernAngefordert, [&] { ++speichern; });
    // Emits the timer's timeout by name instead of waiting 5 s. The panel must then request
    // exactly one save and enable the lookup again.
    QMetaObject::invokeMethod(client.savetimer(), "timeout");
    EXPECT_EQ(speichern, 1);
    EXPECT_TRUE(client.lookupVersuchsnr()->isEnabled());
    // A grid edit reaches the working record at once.
    client.grid(1)->item(1, 1)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(client.record().BELEGUNG_AKTUELL[2]);
}

TEST_F(PanelTest, LimitFieldsSwitchBetweenAbsoluteAndPercent)
{
    TProgrammOptionen o;
    TParamPanel p(false);
    konfigurieren(p, o);
    TVersuchskopfDaten r = fixture();
    // 0 starts the VfEnde row in absolute mode, the selector's item 0.
    r.VF_ENDE_ABS_PROZ = 0;
    p.record() = r;
    p.VersuchAngezeigt();
    QComboBox *abs = p.pick(QStringLiteral("ED_VFEnde_AbsProz"));
    EXPECT_EQ(abs->itemText(0), QStringLiteral("Absolut"));
    EXPECT_EQ(abs->itemText(1), QStringLiteral("Prozentual"));
    // The selector has three items; only the first two are checked by text.
    EXPECT_EQ(abs->count(), 3);
    TNumEdit *ot = p.num(QStringLiteral("Ed_VfEnde_OT"));
    TNumEdit *ut = p.num(QStringLiteral("ED_Warn_VfEnde_UT"));
    // Absolute mode: mV format, the limit OT up to 20000 and the warning UT from 50, matching the
    // tooltip range.
    EXPECT_EQ(ot->displayFormat(), QStringLiteral("0 mV"));
    EXPECT_EQ(ot->maximum(), 20000);
    EXPECT_EQ(ut->minimum(), 50);
    EXPECT_EQ(ot->toolTip(), QStringLiteral("50 - 20000 mV"));
    // Switching to percent reformats the fields and narrows their ranges: the upper limit to
    // 101–999 and the lower warning to 0–99, each with a hint relative to 100%.
    abs->setCurrentIndex(1);
    EXPECT_EQ(ot->displayFormat(), QStringLiteral("0.0 %"));
    EXPECT_EQ(ot->minimum(), 101);
    EXPECT_EQ(ot->maximum(), 999);
    EXPECT_EQ(ot->toolTip(), QStringLiteral("> 100%"));
    EXPECT_EQ(ut->minimum(), 0);
    EXPECT_EQ(ut->maximum(), 99);
    EXPECT_EQ(ut->toolTip(), QStringLiteral("< 100%"));
    // After the switch, the shown text is the value's formatted number followed by a blank and the
    // percent sign.
    EXPECT_EQ(ot->text(), ot->textFromValue(ot->value()) + QStringLiteral(" %"));
    // Switching back restores the mV format and range.
    abs->setCurrentIndex(0);
    EXPECT_EQ(ot->displayFormat(), QStringLiteral("0 mV"));
    EXPECT_EQ(ot->minimum(), 50);
    EXPECT_EQ(ot->maximum(), 20000);
    // The Rth row in absolute mode uses K/W with two decimals; its tooltip writes the decimals
    // with a comma.
    p.pick(QStringLiteral("Ed_Rth_AbsProz"))->setCurrentIndex(0);
    EXPECT_EQ(p.num(QStringLiteral("ED_Rth_OT"))->displayFormat(), QStringLiteral("0.00 K/W"));
    EXPECT_EQ(p.num(QStringLiteral("ED_Rth_OT"))->toolTip(), QStringLiteral("0,10 - 50,00 K/W"));
}

TEST_F(PanelTest, TypedNumbersAreStoredAsTypedAndFormattedWhenTheEntryEnds)
{
    TProgrammOptionen o;
    TParamPanel p(false);
    konfigurieren(p, o);
    TVersuchskopfDaten r = fixture();
    // Sets the row modes the typed values must fit: Rth and delta tVM absolute, VfAnfang percent.
    r.RTH_ABS_PROZ = 0;
    r.RTH_ANSTIEG_OT = 2;
    r.VF_ANF_ABS_PROZ = 1;
    r.DELTA_TVM_ABS_PROZ = 0;
    r.DELTA_TVM_UT = 20;
    r.DELTA_TVM_OT = 40;
    r.LIMIT_VGETH_AKTIV = false; // no load-time rule here
    p.record() = r;
    p.VersuchAngezeigt();
    // The cases below type with real key events, which need the shown, active window.
    zeigen(p);

    struct Fall {
        const char *feld;
        const char *getippt;
        Qt::Key ende;
        double wert; // value in the field and, after AnzToRec, in the record
        const char *zahl; // the number as the field shows it (before its unit)
        // Member pointer to the record field that AnzToRec must fill with wert.
        double TVersuchskopfDaten::*rec;
    };
    // Numbers are typed with a decimal comma. Load times show three decimals once the entry ends,
    // so 2,5 becomes 2,500 and 0,15 is raised to 0,200.
    const Fall faelle[] = {
        { "ed_deltatVM_UT", "12,5", Qt::Key_Return, 12.5, "12,5", &TVersuchskopfDaten::DELTA_TVM_UT },
        { "ED_Rth_OT", "1,25", Qt::Key_Tab, 1.25, "1,25", &TVersuchskopfDaten::RTH_ANSTIEG_OT },
        { "ED_VFAnfang_UT", "85,5", Qt::Key_Tab, 85.5, "85,5", &TVersuchskopfDaten::VF_ANF_UT },
        // Load times go to 5 ms steps and not below the string's minimum when the entry ends.
        { "Ed_Lastdauer_Strang1", "0,15", Qt::Key_Return, 0.2, "0,200",
            &TVersuchskopfDaten::LASTDAUER_STRANG1 },
        { "Ed_Lastdauer_Strang2", "0,2013", Qt::Key_Tab, 0.205, "0,205",
            &TVersuchskopfDaten::LASTDAUER_STRANG2 },
        { "Ed_Lastdauer_Strang3", "2,5", Qt::Key_Tab, 2.5, "2,500", &TVersuchskopfDaten::LASTDAUER_STRANG3 },
    };
    // Right after its closing key, and before any AnzToRec, each field must hold wert and show
    // zahl followed by its unit suffix.
    for (const Fall &f : faelle) {
        TNumEdit *e = p.num(QString::fromLatin1(f.feld));
        tippen(e, QString::fromUtf8(f.getippt), f.ende);
        EXPECT_DOUBLE_EQ(e->value(), f.wert) << f.feld;
        EXPECT_EQ(e->text(), QString::fromUtf8(f.zahl) + e->suffix()) << f.feld;
    }
    // Only AnzToRec copies the values into the record; the typed edits have also enabled save.
    p.AnzToRec();
    for (const Fall &f : faelle)
        EXPECT_DOUBLE_EQ(p.record().*f.rec, f.wert) << f.feld;
    EXPECT_TRUE(p.btnSpeichern()->isEnabled());
    // What the operator reads after typing: one blank before the unit.
    tippen(p.num(QStringLiteral("Ed_Laststrom")), QStringLiteral("150"), Qt::Key_Return);
    EXPECT_EQ(p.num(QStringLiteral("Ed_Laststrom"))->text(), QStringLiteral("150 A"));
}

TEST_F(PanelTest, RefusedEntriesReturnToThePreviousTextAndValue)
{
    TProgrammOptionen o;
    o.Use_ZTH = true;
    o.Use_Vgeth = true;
    ProgrammOptionenSetzen(o);
    TParamPanel p(true);
    konfigurieren(p, o);
    // The panel is activated before loading, so the edits below are tracked as changes.
    p.setAktiviert(true);
    TVersuchskopfDaten r = fixture();
    r.LASTSTROM = 150;
    r.ZTH_LASTSTROM = 10; // below the minimum load current of 20 A
    r.LASTDAUER_STRANG1 = 1.5;
    r.LASTDAUER_STRANG2 = 1.2;
    r.LASTDAUER_STRANG3 = 0;
    r.LIMIT_VGETH_AKTIV = true;
    r.UEBERWACHUNG_GATETEST_AKTIV = false;
    r.WARN_GATETEST_AKTIV = false;
    p.record() = r;
    p.VersuchAngezeigt();
    zeigen(p);

    // A load current below the minimum while the Zth load current is below it too: refused, the
    // Zth load current is raised to the minimum.
    TNumEdit *ls = p.num(QStringLiteral("Ed_Laststrom"));
    // The previous text is kept so the test can check that a refused entry restores the text
    // exactly, not only the value.
    const QString lsVorher = ls->text();
    // 5 A lies between 0 and the 20 A minimum while the Zth load current (10) is below it too. The
    // entry is refused, the field returns to 150, the Zth current goes up to 20, and an error
    // prompt appears.
    tippen(ls, QStringLiteral("5"), Qt::Key_Return);
    EXPECT_EQ(ls->value(), 150);
    EXPECT_EQ(ls->text(), lsVorher);
    EXPECT_EQ(p.num(QStringLiteral("ed_ZTH_Laststrom"))->value(), 20);
    EXPECT_TRUE(prompt.texts(QStringLiteral("error")).contains(QStringLiteral("Mininamlwert beachten")));

    // A load time that would break the V geth rule: refused, the box stays checked and is stored.
    QCheckBox *vg = p.check(QStringLiteral("ed_vgeth_aktiv"));
    ASSERT_TRUE(vg->isChecked());
    TNumEdit *s1 = p.num(QStringLiteral("Ed_Lastdauer_Strang1"));
    // 0,1 s would leave only strand 2 (1.2 s) at >= 1 s, so the entry is refused: value 1.5 and
    // text 1,500 return, and the box stays checked.
    tippen(s1, QStringLiteral("0,1"), Qt::Key_Tab);
    EXPECT_DOUBLE_EQ(s1->value(), 1.5);
    EXPECT_EQ(s1->text(), QStringLiteral("1,500") + s1->suffix());
    EXPECT_TRUE(vg->isChecked());
    // The refusal must hold through AnzToRec: flag, load time and load current are all stored as
    // before.
    p.AnzToRec();
    EXPECT_TRUE(p.record().LIMIT_VGETH_AKTIV);
    EXPECT_DOUBLE_EQ(p.record().LASTDAUER_STRANG1, 1.5);
    EXPECT_EQ(p.record().LASTSTROM, 150);

    // An accepted load current between 0 and the minimum becomes the minimum.
    p.num(QStringLiteral("ed_ZTH_Laststrom"))->setWert(0);
    tippen(ls, QStringLiteral("7"), Qt::Key_Tab);
    EXPECT_EQ(ls->value(), 20);
}

TEST_F(PanelTest, AnEntryStillBeingTypedIsFinishedBeforeTheControlsAreRead)
{
    // A run or save button pressed by its key while the cursor is still in a field.
    TProgrammOptionen o;
    TParamPanel p(false);
    konfigurieren(p, o);
    p.record() = fixture();
    p.VersuchAngezeigt();
    zeigen(p);
    // Keys are typed but the entry is never closed, so the field keeps the focus.
    TNumEdit *strom = p.num(QStringLiteral("Ed_Laststrom"));
    strom->setFocus(Qt::TabFocusReason);
    QTest::keyClick(strom, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(strom, QStringLiteral("99"));
    ASSERT_TRUE(strom->hasFocus());
    // AnzToRec must finish the open entry before it reads, so 99 reaches the record and save is
    // enabled.
    p.AnzToRec();
    EXPECT_EQ(p.record().LASTSTROM, 99);
    EXPECT_TRUE(p.btnSpeichern()->isEnabled());
}

TEST_F(PanelTest, TheTestSelectorNeverRenamesTheDisplayedTest)
{
    TProgrammOptionen o;
    TParamPanel p(false);
    konfigurieren(p, o);
    p.record() = fixture();
    p.VersuchAngezeigt();
    // The lookup combo is moved to another number; reading the controls must still keep the
    // fixture's number in the record.
    p.lookupVersuchsnr()->addItem(QStringLiteral("ANDERER-1"));
    p.lookupVersuchsnr()->setCurrentText(QStringLiteral("ANDERER-1"));
    p.AnzToRec();
    EXPECT_EQ(p.record().VERSUCHSNR, QStringLiteral("V-2026-17"));
}

TEST_F(PanelTest, DiscardReturnsToTheLoadedOrSavedRecordGridEditsIncluded)
{
    TProgrammOptionen o;
    TParamPanel p(false);
    konfigurieren(p, o);
    p.record() = fixture();
    p.VersuchAngezeigt();
    zeigen(p);
    TNumEdit *strom = p.num(QStringLiteral("Ed_Laststrom"));
    QTableWidget *grid = p.grid(1);
    ASSERT_EQ(grid->item(1, 1)->checkState(), Qt::Checked); // device 2 fitted

    // A typed load current, then a grid check box toggled with the keyboard (the grid edit copies
    // the controls into the working record).
    tippen(strom, QStringLiteral("99"), Qt::Key_Tab);
    grid->setFocus();
    grid->setCurrentCell(1, 1);
    QTest::keyClick(grid->viewport(), Qt::Key_Space);
    ASSERT_EQ(grid->item(1, 1)->checkState(), Qt::Unchecked);
    // The grid edit has already copied 99 into the working record, so discard must undo the record
    // and the widgets together.
    ASSERT_EQ(p.record().LASTSTROM, 99);
    // After discard, the field, the grid and the record are back at the loaded values, and discard
    // is disabled.
    QTest::mouseClick(p.btnVerwerfen(), Qt::LeftButton);
    EXPECT_EQ(strom->value(), 150);
    EXPECT_EQ(grid->item(1, 1)->checkState(), Qt::Checked);
    EXPECT_EQ(p.record().LASTSTROM, 150);
    EXPECT_TRUE(p.record().BELEGUNG_AKTUELL[2]);
    EXPECT_FALSE(p.btnVerwerfen()->isEnabled());

    // After a save the saved state is what "Verwerfen" returns to.
    tippen(strom, QStringLiteral("120"), Qt::Key_Tab);
    // AnzToRec plus StandMerken makes 120 the new baseline, so the 77 typed afterwards is
    // discarded back to 120.
    p.AnzToRec();
    p.StandMerken(); // what the window does once the record is stored
    tippen(strom, QStringLiteral("77"), Qt::Key_Tab);
    QTest::mouseClick(p.btnVerwerfen(), Qt::LeftButton);
    EXPECT_EQ(strom->value(), 120);
    EXPECT_EQ(p.record().LASTSTROM, 120);
}

TEST_F(PanelTest, AStoredModeTheInstallationDoesNotOfferIsShownLaidOutAndKept)
{
    TProgrammOptionen o; // without "Use_Vce": modes A-F are offered
    ProgrammOptionenSetzen(o);
    TParamPanel p(true);
    konfigurieren(p, o);
    p.setAktiviert(true);
    TVersuchskopfDaten r = fixture();
    // H lies outside A–F, as in the save test, but here it is checked on a shown client with
    // keyboard input.
    r.REGELUNG = QLatin1Char('H');
    p.record() = r;
    p.VersuchAngezeigt();
    zeigen(p);
    QComboBox *modus = p.pick(QStringLiteral("Ed_Regelung"));
    EXPECT_EQ(modus->currentText(), QStringLiteral("H - \"G\" + tVM Reg. Vorlauf"));
    // The client's mode line mirrors the picker's text.
    EXPECT_EQ(p.feld(QStringLiteral("Anz_Regelmodus"))->property("text").toString(), modus->currentText());
    // Laid out for H: the G/H panel with its enabled fields, not the mode-A panel.
    EXPECT_TRUE(p.findChild<QWidget *>(QStringLiteral("GroupBox_Regelung"))->isVisibleTo(&p));
    EXPECT_TRUE(p.findChild<QWidget *>(QStringLiteral("Panel_GH"))->isVisibleTo(&p));
    EXPECT_TRUE(p.num(QStringLiteral("Ed_Vcemax"))->isEnabled());
    EXPECT_TRUE(p.num(QStringLiteral("Ed_DeltatVM_Soll"))->isEnabled());
    // A typed edit elsewhere keeps H in the record that is saved and sent.
    tippen(p.num(QStringLiteral("Ed_Laststrom")), QStringLiteral("160"), Qt::Key_Tab);
    p.AnzToRec();
    EXPECT_EQ(p.record().REGELUNG, QLatin1Char('H'));

    // New choices are the installation's modes; the stored one stays selectable while its test is
    // shown and is gone with the next test.
    EXPECT_EQ(modus->count(), 7);
    modus->setFocus();
    // Home goes to the first entry and Down to the next, B. The layout follows the new mode and
    // hides Panel_GH.
    QTest::keyClick(modus, Qt::Key_Home);
    QTest::keyClick(modus, Qt::Key_Down); // B
    p.AnzToRec();
    EXPECT_EQ(p.record().REGELUNG, QLatin1Char('B'));
    EXPECT_FALSE(p.findChild<QWidget *>(QStringLiteral("Panel_GH"))->isVisibleTo(&p));
    // Loading a record with an offered mode drops H, leaving six entries with C at index 2.
    r.REGELUNG = QLatin1Char('C');
    p.record() = r;
    p.VersuchAngezeigt();
    EXPECT_EQ(modus->count(), 6);
    EXPECT_EQ(modus->currentIndex(), 2);
}

TEST_F(PanelTest, TypedValuesOutsideTheRangeAreRefusedWithTheRange)
{
    TProgrammOptionen o;
    TParamPanel p(false);
    konfigurieren(p, o);
    TVersuchskopfDaten r = fixture();
    r.LASTSTROM = 150;
    r.GATESPANNUNG = 15000;
    p.record() = r;
    p.VersuchAngezeigt();
    zeigen(p);

    struct Fall {
        const char *feld;
        const char *getippt;
        Qt::Key ende; // Key_unknown: a save reads the controls while the cursor is in the field
        double vorher;
        // The range text expected after the fixed error prefix.
        const char *bereich;
    };
    // The cases cover values above the upper bound, below zero, and one refused through the save
    // path while the entry is still open.
    const Fall faelle[] = {
        { "Ed_Laststrom", "400", Qt::Key_Return, 150, "0A oder 20A - 300A" },
        { "Ed_Laststrom", "-5", Qt::Key_Tab, 150, "0A oder 20A - 300A" },
        { "Ed_Gatespannung_Master", "30000", Qt::Key_Tab, 15000, "100 mV - 20000 mV" },
        { "Ed_Gatespannung_Master", "25000", Qt::Key_unknown, 15000, "100 mV - 20000 mV" },
    };
    for (const Fall &f : faelle) {
        // Prompts are cleared for each case so that each case must raise exactly one error.
        prompt.clear();
        TNumEdit *e = p.num(QString::fromLatin1(f.feld));
        const QString text = e->text();
        // Save path: the typed text is still open when AnzToRec reads the controls, and the range
        // check must refuse it there too.
        if (f.ende == Qt::Key_unknown) {
            e->setFocus(Qt::TabFocusReason);
            QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(e, QString::fromLatin1(f.getippt));
            p.AnzToRec();
        } else {
            tippen(e, QString::fromLatin1(f.getippt), f.ende);
        }
        // A refused entry restores both the previous value and the previous text.
        EXPECT_DOUBLE_EQ(e->value(), f.vorher) << f.feld << " " << f.getippt;
        EXPECT_EQ(e->text(), text) << f.feld << " " << f.getippt;
        const QStringList fehler = prompt.texts(QStringLiteral("error"));
        ASSERT_EQ(fehler.size(), 1) << f.feld << " " << f.getippt;
        // The message is a fixed sentence, a carriage return and the field's range.
        EXPECT_EQ(fehler.first(),
            QStringLiteral("Wert außerhalb des zulässigen Bereichs\r") + QString::fromUtf8(f.bereich));
    }
    // No refused value reached the record.
    p.AnzToRec();
    EXPECT_EQ(p.record().LASTSTROM, 150);
    EXPECT_EQ(p.record().GATESPANNUNG, 15000);
    // A value inside the range is still taken.
    prompt.clear();
    // 300, the upper bound itself, is accepted without a prompt.
    tippen(p.num(QStringLiteral("Ed_Laststrom")), QStringLiteral("300"), Qt::Key_Return);
    EXPECT_EQ(p.num(QStringLiteral("Ed_Laststrom"))->value(), 300);
    EXPECT_TRUE(prompt.texts(QStringLiteral("error")).isEmpty());
}

TEST_F(PanelTest, TheWheelChangesOnlyTheFieldThatHasTheFocus)
{
    TProgrammOptionen o;
    TParamPanel p(false);
    konfigurieren(p, o);
    TVersuchskopfDaten r = fixture();
    r.LASTSTROM = 150;
    // KUEHLUNG 1 selects item 1 in the cooling picker, so a step by the wheel would show as
    // another index.
    r.KUEHLUNG = 1;
    r.GESAMTZYKLUSANZAHL = 250000;
    p.record() = r;
    p.VersuchAngezeigt();
    zeigen(p);
    TNumEdit *strom = p.num(QStringLiteral("Ed_Laststrom"));
    QComboBox *kuehlung = p.pick(QStringLiteral("Ed_Kuehlung_aktiv"));
    // The cycle count is a plain QSpinBox, so the wheel rule is checked for it as well as for
    // TNumEdit and QComboBox.
    auto *zyklen = qobject_cast<QSpinBox *>(p.feld(QStringLiteral("Ed_Gesamtzykluszahl")));
    ASSERT_TRUE(strom && kuehlung && zyklen);
    // The cursor rests in another field; the wheel is turned over these three.
    p.num(QStringLiteral("Ed_Messstrom"))->setFocus(Qt::TabFocusReason);
    // Sends one wheel notch downward (angle delta -120) at the widget's centre, straight to the
    // widget and without moving the focus.
    auto drehen = [](QWidget *w) {
        const QPointF mitte(w->width() / 2.0, w->height() / 2.0);
        QWheelEvent rad(mitte, w->mapToGlobal(mitte.toPoint()), QPoint(), QPoint(0, -120), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &rad);
    };
    for (QWidget *w :
        { static_cast<QWidget *>(strom), static_cast<QWidget *>(kuehlung), static_cast<QWidget *>(zyklen) }) {
        // A wheel turn does not take the focus either (as a real turn would with wheel focus).
        EXPECT_EQ(w->focusPolicy(), Qt::StrongFocus) << w->objectName().toStdString();
        drehen(w);
    }
    // None of the three fields changed, the text kept its format, and with nothing changed save
    // stays disabled.
    EXPECT_EQ(strom->value(), 150);
    EXPECT_EQ(strom->text(), QStringLiteral("150 A"));
    EXPECT_EQ(kuehlung->currentIndex(), 1);
    EXPECT_EQ(zyklen->value(), 250000);
    p.AnzToRec();
    EXPECT_EQ(p.record().LASTSTROM, 150);
    EXPECT_FALSE(p.btnSpeichern()->isEnabled());

    // Once the operator has clicked into a field, the wheel steps it.
    strom->setFocus(Qt::MouseFocusReason);
    // Mouse focus is what the operator gets by clicking into a field; with it, the same notch
    // changes the value and the index.
    drehen(strom);
    EXPECT_NE(strom->value(), 150);
    kuehlung->setFocus(Qt::MouseFocusReason);
    drehen(kuehlung);
    EXPECT_NE(kuehlung->currentIndex(), 1);
}
