#include "versuchdb.h"

#include "auftragspalten.h"
#include "fbdatabase.h"
#include "korvlib_logging.h"
#include "operatorprompt.h"

#include <QStringList>

namespace {

constexpr int LogDb = 4;

} // namespace

bool VersuchLaden(FbDatabase &db, qint32 auftragKey, TVersuchskopfDaten &rec)
{
    WriteProgramLog(LogDb, QStringLiteral("LOAd VERS"));
    VersuchskopfLeeren(rec);
    ShowInfo(QStringLiteral("Versuchsparameter laden\r(Versuch:") + rec.VERSUCHSNR + QLatin1Char(')'), true);

    // Every statement runs in its own read-committed transaction, so rows the other program has
    // committed meanwhile are seen without reopening the connection.
    bool ergebnis = false;
    FbQuery q(db, QStringLiteral("select * from AUFTRAEGE where AUFTRAGKEY = ?"));
    if (!q.exec({ auftragKey })) {
        WriteProgramLog(LogDb, QStringLiteral("LOAd VERS: ") + q.lastError());
    } else if (q.next()) {
        TSpaltenWerte zeile;
        for (int i = 0; i < q.columnCount(); ++i)
            zeile.insert(q.columnName(i).toUpper(), q.isNull(i) ? QVariant() : q.value(i));
        QString fehlerSpalte;
        if (SpaltenInVersuchskopf(zeile, rec, AktiveBauteile(), &fehlerSpalte))
            ergebnis = rec.AUFTRAGKEY == auftragKey;
        else
            WriteProgramLog(
                LogDb, QStringLiteral("LOAd VERS: Spalte ") + fehlerSpalte + QStringLiteral(" nicht lesbar"));
    }
    q.close();
    HideMsg();
    return ergebnis;
}

bool VersuchSpeichern(FbDatabase &db, TVersuchskopfDaten &rec, bool neuerVersuch)
{
    if (!neuerVersuch && rec.AUFTRAGKEY == 0)
        return false;

    if (neuerVersuch) {
        WriteProgramLog(LogDb, QStringLiteral("INS VERS"));
    } else {
        WriteProgramLog(LogDb, QStringLiteral("UPD VERS"));
        FbQuery such(db, QStringLiteral("select AUFTRAGKEY from AUFTRAEGE where AUFTRAGKEY = ?"));
        const bool gefunden = such.exec({ rec.AUFTRAGKEY }) && such.next();
        such.close();
        if (!gefunden) {
            ShowError(QStringLiteral("Versuch kann nicht bearbeitet werden"));
            return false;
        }
    }

    const TSpaltenWerte werte
        = VersuchskopfInSpalten(rec, neuerVersuch, AktiveBauteile(), QDateTime::currentDateTime());
    // Column names come from our own fixed table; only values are bound.
    QStringList namen;
    QVariantList params;
    for (const TAuftragSpalte &s : AuftragSpalten()) {
        const auto it = werte.constFind(s.name);
        if (it == werte.constEnd())
            continue;
        namen << s.name;
        params << *it;
    }
    QString sql;
    if (neuerVersuch) {
        QStringList fragen;
        for (int i = 0; i < namen.size(); ++i)
            fragen << QStringLiteral("?");
        sql = QStringLiteral("insert into AUFTRAEGE (") + namen.join(QStringLiteral(", "))
            + QStringLiteral(") values (") + fragen.join(QStringLiteral(", ")) + QLatin1Char(')');
    } else {
        sql = QStringLiteral("update AUFTRAEGE set ") + namen.join(QStringLiteral(" = ?, "))
            + QStringLiteral(" = ? where AUFTRAGKEY = ?");
        params << rec.AUFTRAGKEY;
    }
    FbQuery q(db, sql);
    const bool ok = q.exec(params);
    if (!ok) {
        WriteProgramLog(LogDb, QStringLiteral("Fehler beim Update (Versuch): ") + q.lastError());
        ShowError(QStringLiteral("Fehler beim Update (Versuch)"));
    }
    q.close();
    return ok;
}
