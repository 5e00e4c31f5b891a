#pragma once
// Opening a stored database for the commands of velka_auswertung: "--db FILE.FDB" (embedded engine,
// next to programs that have the same file open) or "--db host:/path/FILE.FDB" (a database server).
// The command runs in a private application directory of its own, so it neither needs nor changes
// the settings of an installation; the password comes from "--passwort" or VELKA_DB_PASSWORT, else
// the installation's default.
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class TDMVelka;

class TDatenbankZugang
{
public:
    TDatenbankZugang();
    ~TDatenbankZugang();
    // Opens the database named by the arguments' "--db"; false with a clear message in *fehler.
    bool Oeffnen(const QStringList &argumente, QString *fehler);
    TDMVelka &dm() { return *m_dm; }
    // The key of a test number; 0 when there is no such test.
    qint32 VersuchsKey(const QString &versuchsnr);

private:
    QTemporaryDir m_umgebung;
    std::unique_ptr<TDMVelka> m_dm;
};
