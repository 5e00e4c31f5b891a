#pragma once
// The client as the program builds it (window, data module on an embedded database, bench link)
// against the simulator executable on a free loopback port.
#include "benchanbindung.h"
#include "benchlink.h"
#include "fbdatabase.h"
#include "groupanzeige.h"
#include "kalibrierung.h"
#include "korvlib_ini.h"
#include "korvlib_logging.h"
#include "operatorprompt.h"
#include "parampanel.h"
#include "processenv.h"
#include "tdmvelka.h"
#include "testumgebung.h"
#include "testwarten.h"
#include "tfoclient.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class ClientBench : public ::testing::Test
{
protected:
    // Extra simulator arguments and settings lines of a test (before SetUp).
    QStringList simArgumente;
    QString iniZusatz;
    bool zeitbasisMitliefern = true;
    QString programmZusatz; // lines of section "Programm"
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // The simulated plant: two strings of three devices, a little faster than real time.
        sim.setProgram(QStringLiteral(VELKA_BENCHSIM_EXE));
        sim.setArguments(
            QStringList { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--strings"),
                QStringLiteral("2"), QStringLiteral("--devices"), QStringLiteral("3"),
                QStringLiteral("--acceleration"), QStringLiteral("5"), QStringLiteral("--verbose") }
            + simArgumente);
        sim.setProcessChannelMode(QProcess::SeparateChannels);
        sim.start();
        ASSERT_TRUE(sim.waitForStarted(5000));
        // The first line on stdout names the port.
        ASSERT_TRUE(waitFor([&] { return sim.canReadLine(); }, 5000)) << "benchsim printed no port";
        const QString line = QString::fromLatin1(sim.readLine());
        const QRegularExpressionMatch m
            = QRegularExpression(QStringLiteral("listening on [0-9.]+:(\\d+)")).match(line);
        ASSERT_TRUE(m.hasMatch()) << line.toStdString();
        port = m.captured(1).toInt();

        TestVerzeichnisseSetzen(tmp.path(), QStringLiteral("VELKA_CLIENT_TEST"));
        ProcessEnv &e = Env();
        e.productInfo = QStringLiteral("Velka CLIENT (build 4.15.11.325 brenmar elektronik)");
        QFile ini(e.iniPath);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[Programm]\r\nFullscreen=0\r\nAnzahl_straenge=2\r\nAnzahl_DUT_Strang1=3\r\n"
                                 "Anzahl_DUT_Strang2=3\r\nAnzahl_DUT_Strang3=0\r\n%3"
                                 "[Velka]\r\nIPAdresse=127.0.0.1\r\nPort=%1\r\n%2")
                      .arg(port)
                      .arg(anzeigen() + iniZusatz)
                      .arg(programmZusatz)
                      .toLatin1());
        ini.close();
        // The shipped time base of the cooling curves beside the program.
        if (zeitbasisMitliefern) {
            ASSERT_TRUE(QFile::copy(
                QStringLiteral(VELKA_ZEITBASIS_CSV), e.appDir + QStringLiteral("/Abkuehlkurve_T.csv")));
        }
        FreeIni();
        SetOperatorPrompt(&prompt);
        SetDecimalSeparator(QLatin1Char(','));
        GroupanzeigeSpecZuruecksetzen();
    }

    void TearDown() override
    {
        if (window)
            window->BenchLinkFreigeben();
        window.reset();
        dm.reset();
        if (sim.state() != QProcess::NotRunning) {
            sim.terminate();
            if (!sim.waitForFinished(5000)) {
                sim.kill();
                sim.waitForFinished(2000);
            }
        }
        Env().terminating = false;
        SetOperatorPrompt(nullptr);
        BauteileSetzen(8, 8, 8);
        ProgrammOptionenSetzen(TProgrammOptionen());
        // The program's end closes its log, as the start-up does for a real program: the next test
        // of this process logs into its own folder, not into the removed file of this one.
        ShutdownLog();
        FreeIni();
    }

    // The number displays of "Prüfstandwerte" that a bench shows (every one is off by default).
    static QString anzeigen()
    {
        QString t;
        for (const char *f : { "tmaxa", "tmina", "tmaxb", "tminb", "rtha", "rthb", "vfanfang", "vfende", "VG",
                 "Durchfluss", "tvmanfang", "tvmende", "dtVm", "tmaxkk" })
            t += QStringLiteral("[Pruefstandanzeige.%1]\r\naktiv=1\r\n").arg(QString::fromLatin1(f));
        return t;
    }

    // The start order of the program: window, data module, the other forms, the bench link, then
    // the window is shown and activated.
    void programmStarten()
    {
        window = std::make_unique<TFoClient>();
        dm = std::make_unique<TDMVelka>();
        dm->DatenbankAnlegenErlaubt = true;
        ASSERT_TRUE(dm->DataModuleCreate())
            << prompt.texts(QStringLiteral("error")).join(QLatin1Char('|')).toStdString();
        window->setDatenmodul(dm.get());
        window->FormenErzeugen();
        window->BenchLinkErzeugen();
        window->show();
        window->FormActivate();
    }

    // The operator picks a test in the selector (entering it refills its list).
    void versuchWaehlen(const QString &nr)
    {
        QComboBox *auswahl = window->paramPanel()->lookupVersuchsnr();
        QFocusEvent fokus(QEvent::FocusIn);
        QApplication::sendEvent(auswahl, &fokus);
        emit auswahl->activated(auswahl->findText(nr));
    }

    // Calibration data of a test: two points (20 °C / 650 mV, 150 °C / 400 mV) per active device.
    static bool kalibrierdatenSchreiben(const QString &nr)
    {
        QStringList zeilen;
        for (int b : AktiveBauteile())
            zeilen << QStringLiteral("%1;20,0;650,0").arg(b) << QStringLiteral("%1;150,0;400,0").arg(b);
        return VersuchsverzeichnisAnlegen(nr) && KalibrierdatenSchreiben(nr, zeilen, TKaliParameter(), false);
    }

    QString labelText(const char *name) const
    {
        auto *l = window->findChild<QLabel *>(QString::fromLatin1(name));
        return l ? l->text() : QStringLiteral("<missing>");
    }

    // A test of the plant stored in the database: every device occupied, both strings loaded.
    qint32 testAnlegen()
    {
        TVersuchskopfDaten k;
        k.VERSUCHSNR = QStringLiteral("LIVE-1");
        EXPECT_TRUE(dm->VersuchSpeichern(k, true));
        FbQuery q(dm->Db(), QStringLiteral("select AUFTRAGKEY from AUFTRAEGE where VERSUCHSNR = ?"));
        qint32 key = 0;
        if (q.exec({ k.VERSUCHSNR }) && q.next())
            key = q.value(0).toInt();
        q.close();
        EXPECT_GT(key, 0);
        k.AUFTRAGKEY = key;
        k.GESAMTZYKLUSANZAHL = 1000;
        k.BAUTEILART = 3;
        k.REGELUNG = QLatin1Char('A');
        for (int nr : AktiveBauteile())
            k.BELEGUNG_AKTUELL[size_t(nr)] = true;
        k.KUEHLTEMPERATUR_STRANG1 = k.KUEHLTEMPERATUR_STRANG2 = 40;
        k.LASTSTROM = 80; // below the confirmation threshold
        k.LASTDAUER_STRANG1 = k.LASTDAUER_STRANG2 = 2.0;
        k.DATENAUFZEICHNUNG = 5;
        EXPECT_TRUE(dm->VersuchSpeichern(k, false));
        return key;
    }

    QTemporaryDir tmp;
    QProcess sim;
    int port = 0;
    ScriptedPrompt prompt;
    std::unique_ptr<TFoClient> window;
    std::unique_ptr<TDMVelka> dm;
};
