#pragma once
// Fixture of the data-store tests: a fresh settings file, data and configuration directory in a
// temporary directory, a scripted operator prompt, and a data module started on a new embedded
// database (or on the test server).
#include "fbdatabase.h"
#include "operatorprompt.h"
#include "tdmvelka.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

class DatastoreFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Points settings, directories and prompt at the temporary directory (called by SetUp).
    void umgebungSetzen(const QString &wurzel);
    // A data module on the fixture's settings; started with DataModuleCreate when starten is set.
    std::unique_ptr<TDMVelka> modul(bool starten = true);
    // A second, independent connection to the fixture's database.
    bool zweiteVerbindung(FbDatabase &db);
    // The first value of a one-column query on a second connection (invalid on error).
    QVariant wert(const QString &sql, const QVariantList &params = {});
    QStringList fehler() const { return prompt.texts(QStringLiteral("error")); }
    QString pfad(const QString &rel) const { return tmp.filePath(rel); }
    static bool schreiben(const QString &pfad, const QByteArray &inhalt);
    static QString lesen(const QString &pfad);

    QTemporaryDir tmp;
    ScriptedPrompt prompt;
};

// Settings file, configuration, data and common directories below wurzel (as the start-up sets them).
void TestUmgebungSetzen(const QString &wurzel);

// Runs the command with the embedded engine's environment; true on exit code 0.
bool WerkzeugAusfuehren(const QString &programm, const QStringList &argumente, QString *ausgabe = nullptr);

// Hands one row over (the call returns the hand-over result) and waits until the storage thread
// is done with it. Measurement and event rows (mitMeldung) give their reported result, -1 when
// none came; other rows (curves, counters: no result of their own) SpeichernDbFehler when they
// stayed in the journal or were set aside, else SpeichernOk.
int ErgebnisAbwarten(TDMVelka &m, const std::function<int()> &uebergabe, bool mitMeldung = true);
