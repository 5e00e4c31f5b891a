// Calibration curves and files, the temperature/current profile and the import flows.
#include "rec_fixtures_basis.h"

#include <cmath>

namespace {

// Each pair is (temperature, voltage) and goes through KurvenpunktEinfuegen, so the curve gets the
// same ordering and limits as curves read from files.
TKalibrierkurve Kurve(std::initializer_list<std::pair<double, double>> punkte) // (°C, mV)
{
    TKalibrierkurve k;
    for (const auto &p : punkte)
        KurvenpunktEinfuegen(k, p.first, p.second);
    return k;
}

} // namespace

TEST_F(RecBasis, CurvesAreBuiltSortedWithEqualVoltagesBehind)
{
    TVersuchskopfDaten r;
    r.KALI_TVM[9].Anzahl = 4; // inactive slot stays as it is
    // The input mixes a section line, a key line, decimal commas and points, lines for slots 9 and
    // 11, and a line with a non-numeric slot. Slot 3 must end up sorted by voltage. 110 °C and 111
    // °C share 410 mV, and the later line lands behind the earlier one. With false only the
    // KALI_TVM curves are filled, so KALI_TD[3] stays empty. The line for slot 9 leaves its preset
    // count of 4 unchanged.
    KurvenAufbauen(r, false,
        { QStringLiteral("[Methode]"), QStringLiteral("EKStart=120"), QStringLiteral("3;125,0;420"),
            QStringLiteral("3;100.0;400"), QStringLiteral("3;110;410,0"), QStringLiteral("3;111;410"),
            QStringLiteral("9;1;1"), QStringLiteral("11;50;300"), QStringLiteral("x;1;1") });
    const TKalibrierkurve &k = r.KALI_TVM[3];
    ASSERT_EQ(k.Anzahl, 4);
    EXPECT_EQ((QVector<double> { k.Spannung[1], k.Spannung[2], k.Spannung[3], k.Spannung[4] }),
        (QVector<double> { 400, 410, 410, 420 }));
    EXPECT_EQ((QVector<double> { k.Temperatur[1], k.Temperatur[2], k.Temperatur[3], k.Temperatur[4] }),
        (QVector<double> { 100, 110, 111, 125 }));
    EXPECT_EQ(r.KALI_TVM[11].Anzahl, 1);
    EXPECT_EQ(r.KALI_TVM[9].Anzahl, 4);
    EXPECT_EQ(r.KALI_TD[3].Anzahl, 0);

    // Building again replaces the points.
    KurvenAufbauen(r, false, { QStringLiteral("3;1;2") });
    EXPECT_EQ(r.KALI_TVM[3].Anzahl, 1);
    EXPECT_EQ(r.KALI_TVM[11].Anzahl, 0);
}

TEST(RecKurve, EvaluationInterpolatesAndExtrapolates)
{
    // Worked numbers: at 430 mV the segment 420..440 mV maps to 120..160 °C, so 120 + 10 × 40/20 =
    // 140. At 390 mV the first segment's slope of 1 °C/mV gives 90. At 450 mV the last segment's
    // slope of 2 °C/mV gives 160 + 20 = 180.
    const TKalibrierkurve k = Kurve({ { 100, 400 }, { 120, 420 }, { 160, 440 } });
    const struct {
        double mV, grad;
    } faelle[] = {
        { 420, 120 }, // exactly point 2
        { 410, 110 }, // inside segment 1
        { 430, 140 }, // inside segment 2
        { 390, 90 }, // below: first segment
        { 450, 180 }, // above: last segment
        { 400, 100 },
        { 440, 160 },
    };
    for (const auto &f : faelle)
        EXPECT_DOUBLE_EQ(KurveAuswerten(k, f.mV), f.grad) << f.mV;

    // A segment without voltage span, or a curve with a single point, is expected to evaluate to
    // 0.0.
    EXPECT_EQ(
        KurveAuswerten(Kurve({ { 100, 400 }, { 120, 400 }, { 130, 410 } }), 400), 0.0); // equal voltages
    EXPECT_EQ(KurveAuswerten(Kurve({ { 100, 400 } }), 400), 0.0); // one point
}

TEST_F(RecBasis, CalibrationCompletenessFollowsChipTempAndOption)
{
    // Two devices in all. Device 1 is occupied and has a 2-point tVm curve but only a 1-point tD
    // curve.
    BauteileSetzen(2, 0, 0);
    TVersuchskopfDaten r;
    r.BELEGUNG_AKTUELL[1] = true;
    r.BELEGUNG_AKTUELL[2] = false; // free device needs no curve
    r.KALI_TVM[1] = Kurve({ { 100, 400 }, { 120, 420 } });
    r.KALI_TD[1] = Kurve({ { 100, 500 } });
    r.CHIP_TEMP = 0;
    EXPECT_TRUE(KalibrierungVollstaendig(r));
    EXPECT_DOUBLE_EQ(KalibrierkurveAuswerten(r, 1, false, 410), 110);
    r.CHIP_TEMP = 1;
    EXPECT_TRUE(KalibrierungVollstaendig(r)); // without the option only tVm counts
    TProgrammOptionen o;
    o.Use_TempVmandDiode = true;
    // The option stays set for the rest of the test; TearDown restores the defaults.
    ProgrammOptionenSetzen(o);
    EXPECT_FALSE(KalibrierungVollstaendig(r));
    // Once the calibration counts as incomplete, evaluation is expected to give 0.0 instead of
    // 110.
    EXPECT_EQ(KalibrierkurveAuswerten(r, 1, false, 410), 0.0);
    EXPECT_TRUE(KalibrierserieSichtbar(2, true) && KalibrierserieSichtbar(2, false));
    EXPECT_FALSE(KalibrierserieSichtbar(1, false) || KalibrierserieSichtbar(0, true));
    // A second tD point makes device 1 complete again under CHIP_TEMP 2. Occupying device 2, which
    // has no curves, breaks completeness.
    r.KALI_TD[1] = Kurve({ { 100, 500 }, { 150, 550 } });
    r.CHIP_TEMP = 2;
    EXPECT_TRUE(KalibrierungVollstaendig(r));
    r.BELEGUNG_AKTUELL[2] = true;
    EXPECT_FALSE(KalibrierungVollstaendig(r));
}

TEST_F(RecBasis, CurveAndProfileLimitsIgnoreFurtherLines)
{
    QStringList kali;
    for (int i = 1; i <= 60; ++i)
        kali << QStringLiteral("1;%1;%2").arg(i).arg(1000 - i); // descending voltages: every insert shifts
    TVersuchskopfDaten r;
    // Set explicitly so the check below proves that overflow on slot 1 did not spill into slot 2.
    r.KALI_TVM[2].Anzahl = 0;
    KurvenAufbauen(r, false, kali);
    const TKalibrierkurve &k = r.KALI_TVM[1];
    ASSERT_EQ(k.Anzahl, MaxKaliPunkte);
    EXPECT_EQ(k.Spannung[1], 950); // the first 50 lines, sorted
    EXPECT_EQ(k.Spannung[50], 999);
    EXPECT_EQ(r.KALI_TVM[2].Anzahl, 0); // the neighbouring curve is untouched
    EXPECT_TRUE(logEnthaelt(QStringLiteral("10 Zeilen ignoriert")));

    QStringList profil;
    for (int i = 0; i < 260; ++i)
        profil << QStringLiteral("%1;%2;%3").arg(i).arg(20 + i * 0.5, 0, 'f', 1).arg(100);
    ProfilAufbauen(r, profil);
    // 260 lines against a limit of 250: the entries with i = 0..249 remain. Index 250 holds time
    // 249 and 20 + 249 × 0.5 = 144.5 °C, so the profile arrays start at index 1.
    EXPECT_EQ(r.PROFIL_ANZAHL, MaxProfilPunkte);
    EXPECT_EQ(r.PROFIL_ZEIT[250], 249);
    EXPECT_DOUBLE_EQ(r.PROFIL_T[250], 20 + 249 * 0.5);
    EXPECT_TRUE(r.PROFIL_VORHANDEN);
    EXPECT_TRUE(logEnthaelt(QStringLiteral("Profil: mehr als 250 Punkte, 10 Zeilen ignoriert")));
}

TEST_F(RecBasis, CalibrationFileFormatAndOwnFileReimport)
{
    // The expected directory shows how the test number is turned into a name: upper case, the
    // umlaut spelled out, the bracketed part and the space removed.
    const QString nr = QStringLiteral("Prüf<abc>stand 1");
    ASSERT_TRUE(VersuchsverzeichnisAnlegen(nr));
    EXPECT_EQ(KalibrierdateiPfad(nr, false),
        Env().dataDir + QStringLiteral("/PRUEFSTAND1/PRUEFSTAND1_Eichdaten.csv"));
    EXPECT_EQ(KalibrierdateiPfad(nr, true),
        Env().dataDir + QStringLiteral("/PRUEFSTAND1/PRUEFSTAND1_Eichdaten_tD.csv"));
    EXPECT_EQ(ProfildateiPfad(nr), Env().dataDir + QStringLiteral("/PRUEFSTAND1/PRUEFSTAND1_Profil.csv"));

    TKaliParameter par;
    par.ErfassungKali = 1;
    par.Ansteigend = true;
    par.Spannungstoleranz = 2.5;
    // The expected file uses CRLF line ends and a comma for 2.5, following the fixture's decimal
    // separator. Keys that were not set get their default values. The data lines keep their given
    // order and are not sorted.
    ASSERT_TRUE(KalibrierdatenSchreiben(
        nr, { QStringLiteral("3;125,0;412,7"), QStringLiteral("3;100,0;400,5") }, par, false));
    EXPECT_EQ(leseDatei(KalibrierdateiPfad(nr, false)),
        QByteArray("[Methode]\r\nErfassungKali=1\r\nZyklusKali=200\r\nTempvorhalt=5\r\nEKStart=120\r\n"
                   "EKStep=10\r\nEKEnde=20\r\nAnsteigend=1\r\nTau=10\r\nBandunten=5\r\nBandoben=2\r\n"
                   "Spannungstoleranz=2,5\r\n[Daten]\r\n3;125,0;412,7\r\n3;100,0;400,5\r\n"));
    EXPECT_TRUE(logEnthaelt(QStringLiteral("SAVE KALI ")));

    // Importing the program's own file: fresh header + old header + data; same curves.
    TVersuchskopfDaten r;
    r.AUFTRAGKEY = 5;
    r.VERSUCHSNR = nr;
    r.CHIP_TEMP = 0;
    TKalibrierdaten daten;
    QStringList titel;
    TImportDialoge dlg;
    dlg.dateiWaehlen = [&](const QString &t, const QString &) {
        titel << t;
        return KalibrierdateiPfad(nr, false);
    };
    // Any warning is answered with continue, so the import goes ahead.
    dlg.warnungFortfahren = [](const QString &) { return true; };
    ASSERT_TRUE(KalibrierdatenImportieren(r, daten, dlg));
    EXPECT_EQ(titel, QStringList { QStringLiteral("Eichdaten für tVm importieren") });
    EXPECT_FALSE(daten.Parameter.Gueltig);
    QStringList zeilen;
    ASSERT_TRUE(TextdateiLesen(KalibrierdateiPfad(nr, false), zeilen));
    // After the import the file holds a fresh 13-line header, then the old 13-line header, then
    // the 2 data lines. Index 13 is where the old header begins.
    EXPECT_EQ(zeilen.size(), 13 + 13 + 2);
    EXPECT_EQ(zeilen.at(13), QStringLiteral("[Methode]"));
    TVersuchskopfDaten neu;
    KalibrierdatenLaden(neu, daten, false, KalibrierdateiPfad(nr, false));
    ASSERT_EQ(neu.KALI_TVM[3].Anzahl, 2);
    EXPECT_DOUBLE_EQ(neu.KALI_TVM[3].Spannung[1], 400.5);
    EXPECT_DOUBLE_EQ(neu.KALI_TVM[3].Temperatur[2], 125.0);
    // The import directory was remembered.
    EXPECT_EQ(ReadIniString(QStringLiteral("Path"), QStringLiteral("ImportPath"), QString()),
        Env().dataDir + QStringLiteral("/PRUEFSTAND1"));
    // A test number made only of blanks is refused.
    EXPECT_FALSE(KalibrierdatenSchreiben(QStringLiteral("  "), {}, par, false));

    // A file that cannot be written is shown to the operator, not only logged.
    const QString gesperrt = QStringLiteral("GESPERRT");
    // A plain file sits where the test directory should be, so both writes fail. Each failure must
    // raise exactly one error prompt, in call order.
    schreibeDatei(Versuchsverzeichnis(gesperrt), "eine Datei steht im Weg");
    prompt.clear();
    EXPECT_FALSE(KalibrierdatenSchreiben(gesperrt, zeilen, par, false));
    EXPECT_FALSE(ProfilSchreiben(gesperrt, zeilen));
    const QStringList f = prompt.texts(QStringLiteral("error"));
    ASSERT_EQ(f.size(), 2);
    EXPECT_TRUE(f[0].startsWith(QStringLiteral("Kalibrierdatei kann nicht geschrieben werden"))) << f[0].toStdString();
    EXPECT_TRUE(f[1].startsWith(QStringLiteral("Profildatei kann nicht geschrieben werden"))) << f[1].toStdString();
}

TEST_F(RecBasis, KaliParamSectionMakesParametersValid)
{
    const QString datei = pfad(QStringLiteral("fremd.csv"));
    // The keys are matched regardless of case. 7.5 is read with a point even though the fixture's
    // separator is a comma. Only the lines after [Daten] are returned.
    schreibeDatei(datei,
        "[KaliParam]\r\nMethode=1\r\n[Methode]\r\nZyklusKali=300\r\nSPANNUNGSTOLERANZ=7.5\r\n"
        "Ansteigend=1\r\nTau=x\r\n[Daten]\r\n1;20;500\r\n1;80;440\r\n");
    TKaliParameter par;
    par.Tau = 99;
    QStringList zeilen;
    ASSERT_TRUE(KalibrierdatenLesen(datei, zeilen, par));
    EXPECT_TRUE(par.Gueltig);
    EXPECT_EQ(par.ZyklusKali, 300);
    EXPECT_EQ(par.EKStart, 120); // missing key: default
    // The unreadable value replaces the preset 99 with the default.
    EXPECT_EQ(par.Tau, 10); // unreadable: default
    EXPECT_TRUE(par.Ansteigend);
    EXPECT_DOUBLE_EQ(par.Spannungstoleranz, 7.5);
    EXPECT_EQ(zeilen, (QStringList { QStringLiteral("1;20;500"), QStringLiteral("1;80;440") }));

    // A missing file also resets Gueltig and empties the lines, starting from the valid state left
    // by the read above.
    EXPECT_FALSE(KalibrierdatenLesen(pfad(QStringLiteral("fehlt.csv")), zeilen, par));
    EXPECT_FALSE(par.Gueltig);
    EXPECT_TRUE(zeilen.isEmpty());
}

TEST_F(RecBasis, ProfileFilesAndImport)
{
    const QString nr = QStringLiteral("P-1");
    TVersuchskopfDaten r;
    r.VERSUCHSNR = nr;
    TKalibrierdaten daten;
    TImportDialoge dlg;
    QStringList hinweise;
    dlg.hinweis = [&](const QString &t) { hinweise << t; };
    dlg.dateiWaehlen = [&](const QString &, const QString &) { return pfad(QStringLiteral("profil.csv")); };
    dlg.warnungFortfahren = [&](const QString &t) {
        hinweise << t;
        return false;
    };
    EXPECT_FALSE(ProfilImportieren(r, daten, dlg));
    EXPECT_EQ(hinweise, QStringList { QStringLiteral("Zuerst einen Versuch laden") });

    r.AUFTRAGKEY = 1;
    // A single line is still imported and copied to the test's profile path, but it does not make
    // a profile.
    schreibeDatei(pfad(QStringLiteral("profil.csv")), "0;25;100\n"); // one line: no profile
    EXPECT_TRUE(ProfilImportieren(r, daten, dlg));
    EXPECT_FALSE(r.PROFIL_VORHANDEN);
    EXPECT_TRUE(QFileInfo::exists(ProfildateiPfad(nr)));

    // The lines mix CRLF ends, decimal comma and point, and "Inf", which must be read as infinity.
    schreibeDatei(pfad(QStringLiteral("profil.csv")), "0;25;100\r\n30;85,5;120.5\r\n60;25;Inf\r\n");
    EXPECT_TRUE(ProfilImportieren(r, daten, dlg));
    ASSERT_TRUE(r.PROFIL_VORHANDEN);
    EXPECT_EQ(r.PROFIL_ANZAHL, 3);
    EXPECT_EQ(r.PROFIL_ZEIT[2], 30);
    EXPECT_DOUBLE_EQ(r.PROFIL_T[2], 85.5);
    EXPECT_DOUBLE_EQ(r.PROFIL_I[2], 120.5);
    EXPECT_TRUE(std::isinf(r.PROFIL_I[3]));

    // Present profile: the warning is asked and Cancel keeps everything.
    hinweise.clear();
    EXPECT_FALSE(ProfilImportieren(r, daten, dlg));
    EXPECT_EQ(
        hinweise, QStringList { QStringLiteral("Profildaten existieren bereits,\rtrotzdem importieren?") });

    // The test's own file loads again.
    TVersuchskopfDaten neu;
    neu.VERSUCHSNR = nr;
    // Loads from ProfildateiPfad(nr), the copy made by the import above.
    EXPECT_TRUE(ProfilLaden(neu, daten));
    EXPECT_EQ(neu.PROFIL_ANZAHL, 3);
    // An empty test number is refused.
    EXPECT_FALSE(ProfilSchreiben(QString(), daten.ProfilZeilen));
}
