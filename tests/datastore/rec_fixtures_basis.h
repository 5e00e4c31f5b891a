/*
 * Base fixture of the record tests. SetUp creates Config and Data below a temporary directory and
 * points the settings file there. It redirects the process-wide data and application paths, saving
 * the old ones, attaches the scripted prompt and turns off the log file. Log lines are collected
 * into logZeilen. TearDown undoes these steps and restores the saved paths, the device counts and
 * the default options, so no test leaks global state into the next.
 */
#pragma once
// Environment of the record tests: a temporary settings file and data directory, a scripted
// operator prompt, the program log captured, 3 x 8 devices and default feature options.
#include "kalibrierung.h"
#include "korvlib_ini.h"
#include "korvlib_logging.h"
#include "operatorprompt.h"
#include "processenv.h"
#include "versuchskopf.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class RecBasis : public ::testing::Test
{
protected:
    QTemporaryDir tmp;
    ScriptedPrompt prompt;
    QStringList logZeilen;
    QString alterDataDir, alterAppDir;

    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        QDir(tmp.path()).mkpath(QStringLiteral("Config"));
        QDir(tmp.path()).mkpath(QStringLiteral("Data"));
        SetIniPath(tmp.path() + QStringLiteral("/Config/BRENMAR.INI"));
        // Env() is shared by the whole process, so the previous values are kept for TearDown.
        alterDataDir = Env().dataDir;
        alterAppDir = Env().appDir;
        Env().dataDir = tmp.path() + QStringLiteral("/Data");
        Env().appDir = tmp.path();
        SetOperatorPrompt(&prompt);
        SetLogEnabled(false);
        SetLogListHook([this](const QString &t) { logZeilen << t; });
        SetLogListShown(true);
        // Set both here and in TearDown, so a test that changes the counts or options leaves the
        // next test on the defaults.
        BauteileSetzen(8, 8, 8);
        ProgrammOptionenSetzen(TProgrammOptionen());
        SetDecimalSeparator(QLatin1Char(','));
    }

    void TearDown() override
    {
        // The hook captures this and must be removed before the fixture is destroyed.
        SetLogListShown(false);
        SetLogListHook(nullptr);
        SetOperatorPrompt(nullptr);
        FreeIni();
        Env().dataDir = alterDataDir;
        Env().appDir = alterAppDir;
        BauteileSetzen(8, 8, 8);
        ProgrammOptionenSetzen(TProgrammOptionen());
    }

    QString pfad(const QString &name) const { return tmp.path() + QLatin1Char('/') + name; }

    static bool schreibeDatei(const QString &p, const QByteArray &inhalt)
    {
        QFile f(p);
        // Truncate makes a shorter new content replace the old file completely.
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(inhalt) == inhalt.size();
    }
    static QByteArray leseDatei(const QString &p)
    {
        QFile f(p);
        // A missing file gives an empty array.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    bool logEnthaelt(const QString &teil) const
    {
        // Substring match: one line that contains teil anywhere is enough.
        for (const QString &z : logZeilen)
            if (z.contains(teil))
                return true;
        return false;
    }
};
