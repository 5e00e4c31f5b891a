#include "versuchdb.h"

#include "auftragspalten.h"
#include "fbdatabase.h"
#include "kalibrierung.h"
#include "korvlib_logging.h"
#include "operatorprompt.h"

#include <QStringList>

namespace {

constexpr int LogDb = 4;

// The database's own text after the program's message, on a line of its own.
QString mitDbText(const QString &meldung, const QString &dbText)
{
    return dbText.isEmpty() ? meldung : meldung + QLatin1Char('\r') + dbText;
}

} // namespace

QString VersuchsnrKollision(FbDatabase &db, const QString &versuchsnr, qint32 eigenerKey, bool *dbFehler)
{
    *dbFehler = false;
    const QString nr = versuchsnr.trimmed();
    const QString verzeichnis = Versuchsverzeichnis(nr);
    FbQuery q(db, QStringLiteral("select AUFTRAGKEY, VERSUCHSNR from AUFTRAEGE where AUFTRAGKEY <> ?"));
    if (!q.exec({ eigenerKey })) {
        WriteProgramLog(LogDb, QStringLiteral("Versuchsnummern: ") + q.lastError());
        *dbFehler = true;
        return q.lastError();
    }
    QString kollision;
    while (kollision.isEmpty() && q.next()) {
        const QString andere = q.value(1).toString().trimmed();
        if (andere.compare(nr, Qt::CaseInsensitive) == 0 || Versuchsverzeichnis(andere) == verzeichnis)
            kollision = andere;
    }
    q.close();
    return kollision;
}

bool VersuchLaden(FbDatabase &db, qint32 auftragKey, TVersuchskopfDaten &rec, bool *dbFehler)
{
    WriteProgramLog(LogDb, QStringLiteral("LOAd VERS"));
    if (dbFehler)
        *dbFehler = false;
    // Read into a record of its own: a database error leaves the shown test as it is, only a
    // test that does not exist resets it.
    TVersuchskopfDaten neu;
    VersuchskopfLeeren(neu);
    ShowInfo(QStringLiteral("Versuchsparameter laden\r(Versuch:") + rec.VERSUCHSNR + QLatin1Char(')'), true);

    // Every statement runs in its own read-committed transaction, so rows the other program has
    // committed meanwhile are seen without reopening the connection.
    bool ergebnis = false;
    bool fehler = false;
    QString fehlerText;
    FbQuery q(db, QStringLiteral("select * from AUFTRAEGE where AUFTRAGKEY = ?"));
    if (!q.exec({ auftragKey })) {
        fehler = true;
        fehlerText = q.lastError();
    } else if (q.next()) {
        TSpaltenWerte zeile;
        for (int i = 0; i < q.columnCount(); ++i)
            zeile.insert(q.columnName(i).toUpper(), q.isNull(i) ? QVariant() : q.value(i));
        QString fehlerSpalte;
        if (SpaltenInVersuchskopf(zeile, neu, AktiveBauteile(), &fehlerSpalte)) {
            ergebnis = neu.AUFTRAGKEY == auftragKey;
        } else {
            fehler = true;
            fehlerText = QStringLiteral("Spalte ") + fehlerSpalte + QStringLiteral(" nicht lesbar");
        }
    } else if (!q.lastError().isEmpty()) {
        fehler = true;
        fehlerText = q.lastError();
    }
    q.close();
    HideMsg();
    if (fehler) {
        WriteProgramLog(LogDb, QStringLiteral("LOAd VERS: ") + fehlerText);
        ShowError(mitDbText(QStringLiteral("Fehler beim Laden (Versuch)"), fehlerText));
        if (dbFehler)
            *dbFehler = true;
        return false;
    }
    rec = neu;
    return ergebnis;
}

QString KommentarZuLangText(int laenge)
{
    return QStringLiteral("Kommentar zu lang (%1 Zeichen, höchstens %2):\rnicht gespeichert, bitte kürzen.")
        .arg(laenge)
        .arg(KommentarMaxZeichen);
}

bool VersuchSpeichern(FbDatabase &db, TVersuchskopfDaten &rec, bool neuerVersuch)
{
    if (!neuerVersuch && rec.AUFTRAGKEY == 0)
        return false;
    WriteProgramLog(LogDb, neuerVersuch ? QStringLiteral("INS VERS") : QStringLiteral("UPD VERS"));
    // Cutting the comment would drop its newest lines (the latest change notes) unseen.
    if (rec.KOMMENTAR.size() > KommentarMaxZeichen) {
        WriteProgramLog(LogDb, QStringLiteral("Kommentar zu lang: ") + QString::number(rec.KOMMENTAR.size()));
        ShowError(KommentarZuLangText(rec.KOMMENTAR.size()));
        return false;
    }

    const auto dbFehlerMelden = [&](const QString &text) {
        WriteProgramLog(LogDb, QStringLiteral("Fehler beim Update (Versuch): ") + text);
        ShowError(mitDbText(QStringLiteral("Fehler beim Update (Versuch)"), text));
        if (db.inTransaction())
            db.rollback();
        return false;
    };

    // Two tests must not share a number that differs only in letter case, nor a test directory
    // (their calibration files would overwrite each other).
    bool dbFehler = false;
    const QString kollision
        = VersuchsnrKollision(db, rec.VERSUCHSNR, neuerVersuch ? 0 : rec.AUFTRAGKEY, &dbFehler);
    if (dbFehler)
        return dbFehlerMelden(kollision);
    if (!kollision.isEmpty()) {
        WriteProgramLog(LogDb,
            QStringLiteral("Versuchsnummer ") + rec.VERSUCHSNR + QStringLiteral(" kollidiert mit ")
                + kollision);
        ShowError(QStringLiteral("Versuchsnummer %1 nicht möglich:\rsie gleicht dem Versuch %2.")
                      .arg(rec.VERSUCHSNR.trimmed(), kollision));
        return false;
    }

    // The check and the write are one transaction: the row is locked from the check on, so a test
    // deleted meanwhile is never "saved".
    if (!db.startTransaction())
        return dbFehlerMelden(db.lastError());
    if (!neuerVersuch) {
        FbQuery such(
            db, QStringLiteral("select AUFTRAGKEY from AUFTRAEGE where AUFTRAGKEY = ? for update with lock"));
        if (!such.exec({ rec.AUFTRAGKEY }))
            return dbFehlerMelden(such.lastError());
        const bool gefunden = such.next();
        const QString lesefehler = such.lastError();
        such.close();
        if (!lesefehler.isEmpty())
            return dbFehlerMelden(lesefehler);
        if (!gefunden) {
            db.rollback();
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
    {
        FbQuery q(db, sql);
        if (!q.exec(params))
            return dbFehlerMelden(q.lastError());
        q.close();
    }
    if (!db.commit())
        return dbFehlerMelden(db.lastError());
    return true;
}
