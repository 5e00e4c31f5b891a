#pragma once
// Fixture of the bench-link tests: settings file and directories in a temporary directory, a
// scripted operator prompt, the program log captured line by line, a small plant (devices 1..3
// and 11..12) and a bench link with a fixed PC clock.
#include "benchlink.h"
#include "operatorprompt.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

class BenchFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Feeds one bench answer as if it had arrived after a command with the answer's letter.
    void antwort(const QByteArray &text, char awaited = 0);
    QStringList logZeilen(const QString &enthaelt = QString()) const;
    QStringList fehler() const { return prompt.texts(QStringLiteral("error")); }

    QTemporaryDir tmp;
    ScriptedPrompt prompt;
    QStringList log;
    QDateTime pcZeit = QDateTime(QDate(2026, 12, 13), QTime(14, 3, 12));
    std::unique_ptr<BenchLink> link;
    QList<QPair<QString, QString>> mails;
};

// A status record with the given fields set (others empty); fields are numbered from 1.
QByteArray StatusSatz(const QMap<int, QByteArray> &felder, const QByteArray &ende = "#");
// A "D" record with 58 fields from the map (others "0").
QByteArray DatenSatz(const QMap<int, QByteArray> &felder);

// Settings, log and data directories below wurzel.
void BenchUmgebungSetzen(const QString &wurzel);
