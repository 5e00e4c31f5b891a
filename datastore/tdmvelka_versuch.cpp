// The data module's test, file and reference operations; the work is done by the record,
// calibration and reference modules on the module's connection.
#include "tdmvelka.h"

#include "referenzwerte.h"
#include "versuchdb.h"

// Each method here passes its arguments to the free function of the same name; the database-backed
// ones add the module's connection m_db.
bool TDMVelka::VersuchLaden(qint32 auftragKey, TVersuchskopfDaten &rec, bool *dbFehler)
{
    // A key without a row resets rec and returns false; a database error sets *dbFehler and leaves
    // rec unchanged.
    return ::VersuchLaden(m_db, auftragKey, rec, dbFehler);
}

bool TDMVelka::VersuchSpeichern(TVersuchskopfDaten &rec, bool neuerVersuch)
{
    return ::VersuchSpeichern(m_db, rec, neuerVersuch);
}

// Calibration and profile files are read and written without the database connection.
bool TDMVelka::KalibrierdatenLesen(const QString &pfad, QStringList &zeilen, TKaliParameter &par)
{
    return ::KalibrierdatenLesen(pfad, zeilen, par);
}

bool TDMVelka::KalibrierdatenSchreiben(
    const QString &versuchsnr, const QStringList &zeilen, const TKaliParameter &par, bool tD)
{
    return ::KalibrierdatenSchreiben(versuchsnr, zeilen, par, tD);
}

bool TDMVelka::ProfilLesen(const QString &pfad, QStringList &zeilen)
{
    return ::ProfilLesen(pfad, zeilen);
}

bool TDMVelka::ProfilSchreiben(const QString &versuchsnr, const QStringList &zeilen)
{
    return ::ProfilSchreiben(versuchsnr, zeilen);
}

bool TDMVelka::ReferenzwerteLaden(TVersuchskopfDaten &rec)
{
    return ::ReferenzwerteLaden(m_db, rec);
}

bool TDMVelka::ReferenzwerteErmitteln(TVersuchskopfDaten &rec)
{
    return ::ReferenzwerteErmitteln(m_db, rec);
}

// Fills zeilen for the test key, passing the module's ShowDS along.
void TDMVelka::StatistikErstellen(qint32 auftragKey, QStringList &zeilen)
{
    ::StatistikErstellen(m_db, auftragKey, zeilen, ShowDS);
}
