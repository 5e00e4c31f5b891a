#pragma once
// Environment of the panel tests: a temporary settings file, a scripted operator prompt, 3 x 8
// devices and default feature options; helpers to build a configured panel and to save
// screenshots into the build directory.
#include "einstellungen.h"
#include "korvlib_ini.h"
#include "korvlib_logging.h"
#include "operatorprompt.h"
#include "parampanel.h"
#include "processenv.h"
#include "screenlayout.h"
#include "versuchskopf.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

class PanelTest : public ::testing::Test
{
protected:
    QTemporaryDir tmp;
    ScriptedPrompt prompt;
    QString ini;

    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        QDir(tmp.path()).mkpath(QStringLiteral("Config"));
        ini = tmp.path() + QStringLiteral("/Config/BRENMAR.INI");
        SetIniPath(ini);
        SetOperatorPrompt(&prompt);
        SetLogEnabled(false);
        BauteileSetzen(8, 8, 8);
        ProgrammOptionenSetzen(TProgrammOptionen());
        SetDecimalSeparator(QLatin1Char(','));
    }

    void TearDown() override
    {
        SetOperatorPrompt(nullptr);
        FreeIni();
        BauteileSetzen(8, 8, 8);
        ProgrammOptionenSetzen(TProgrammOptionen());
    }

    void schreibeIni(const QByteArray &text)
    {
        FreeIni();
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
    }

    QString iniText()
    {
        CloseIni();
        QFile f(ini);
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromLatin1(f.readAll());
    }

    // A panel in the order a window builds it: positions from the options, screen layout, then
    // at activation feature switches and device grids, minima, lists.
    static void konfigurieren(
        TParamPanel &p, const TProgrammOptionen &o, const std::array<int, 3> &n = { { 8, 8, 8 } })
    {
        p.PositionenVorbereiten(o, n);
        ScreenLayoutAnwenden(&p,
            p.istClient() ? QStringLiteral("Screenpos_Client") : QStringLiteral("Screenpos_Admin"),
            LayoutOffsetsFuer(o.Use_Vgeth, o.Use_TempVmandDiode));
        p.FeaturesAnwenden(o, n);
        p.MinimaUebernehmen();
        p.ModiFuellen(ModusEintraegeLesen(o.Use_Vce));
        p.BauteilartenFuellen(BauteilartenLesen(o));
        p.KuehlsystemWerteSetzen(KuehlsystemWerteLesen(2));
    }

    static QString screenshotDir()
    {
        const QString base = qEnvironmentVariableIsSet("VELKA_BINARY_DIR")
            ? qEnvironmentVariable("VELKA_BINARY_DIR")
            : QDir::currentPath();
        const QString dir = base + QStringLiteral("/screenshots");
        QDir().mkpath(dir);
        return dir;
    }
};
