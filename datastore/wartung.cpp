/*
 * Runs Firebird service-manager backups and restores, and deletes one test with all its rows.
 * DatenbankBackup and DatenbankRestore pass a lambda to serviceAusfuehren. It attaches to the
 * service manager and lets the lambda fill the start buffer. It then adds verbose output and hands
 * each output line to the callback until the service stops sending lines. VersuchLoeschen works on
 * an open FbDatabase inside one transaction and rolls it back on any failure.
 */
#include "wartung.h"

#include "fbdatabase.h"

#include <firebird/Interface.h>

using namespace Firebird;

namespace {

// The status vector is formatted into buf and converted from Windows-1252, the same encoding
// text() uses toward the server.
QString statusText(IMaster *master, const FbException &e)
{
    char buf[2048];
    master->getUtilInterface()->formatStatus(buf, sizeof buf, e.getStatus());
    return FbFromWin1252(QByteArray(buf)).trimmed();
}

// User, password, host and paths all reach the service as Windows-1252 bytes.
QByteArray text(const QString &s)
{
    return FbToWin1252(s);
}

// Runs one service action: attach, start, read the output until it ends, detach.
bool serviceAusfuehren(const TServiceZugang &z,
    const std::function<void(IXpbBuilder *, ThrowStatusWrapper &)> &aktion, const TZeilenAusgabe &ausgabe,
    QString *fehler)
{
    QString ladeFehler;
    IMaster *master = FbDatabase::Master(z.clientLibrary, &ladeFehler);
    if (!master) {
        if (fehler)
            *fehler = ladeFehler;
        return false;
    }
    ThrowStatusWrapper st(master->getStatus());
    IXpbBuilder *attach = nullptr, *start = nullptr;
    IService *svc = nullptr;
    bool ok = false;
    try {
        IUtil *util = master->getUtilInterface();
        attach = util->getXpbBuilder(&st, IXpbBuilder::SPB_ATTACH, nullptr, 0);
        attach->insertString(&st, isc_spb_user_name, text(z.user).constData());
        attach->insertString(&st, isc_spb_password, text(z.password).constData());
        // An empty host uses the local service manager; otherwise, for example, "srv" becomes
        // "srv:service_mgr".
        const QByteArray name = z.host.isEmpty() ? QByteArray("service_mgr") : text(z.host) + ":service_mgr";
        svc = master->getDispatcher()->attachServiceManager(
            &st, name.constData(), attach->getBufferLength(&st), attach->getBuffer(&st));

        start = util->getXpbBuilder(&st, IXpbBuilder::SPB_START, nullptr, 0);
        // The action tag must come first in the start buffer, so aktion runs before
        // isc_spb_verbose is appended.
        aktion(start, st);
        start->insertTag(&st, isc_spb_verbose);
        svc->start(&st, start->getBufferLength(&st), start->getBuffer(&st));

        // The verbose output, one line per answer, until an empty line ends it.
        const unsigned char frage[] = { isc_info_svc_line };
        unsigned char antwort[4096];
        for (;;) {
            svc->query(&st, 0, nullptr, sizeof frage, frage, sizeof antwort, antwort);
            const unsigned char *p = antwort;
            // ende stays true only when an answer holds no non-empty line and is neither truncated
            // nor not ready. An empty isc_info_svc_line therefore ends the loop.
            bool ende = true;
            while (p < antwort + sizeof antwort && *p != isc_info_end) {
                const unsigned char tag = *p++;
                if (tag == isc_info_truncated || tag == isc_info_data_not_ready) {
                    ende = false;
                    break;
                }
                // Each item is a tag followed by a two-byte length and then that many bytes.
                const unsigned len = unsigned(p[0]) | (unsigned(p[1]) << 8); // little-endian
                p += 2;
                if (tag == isc_info_svc_line && len > 0) {
                    if (ausgabe)
                        ausgabe(FbFromWin1252(QByteArray(reinterpret_cast<const char *>(p), int(len))));
                    // A line that has content means more may follow, so the loop queries again.
                    ende = false;
                }
                p += len;
            }
            if (ende)
                break;
        }
        ok = true;
    } catch (const FbException &e) {
        if (fehler)
            *fehler = statusText(master, e);
    }
    // A separate status keeps cleanup errors from replacing the error already reported. If detach
    // throws, release() still drops the service interface.
    ThrowStatusWrapper st2(master->getStatus());
    try {
        if (svc)
            svc->detach(&st2);
    } catch (const FbException &) {
        if (svc)
            svc->release();
    }
    st2.dispose();
    if (attach)
        attach->dispose();
    if (start)
        start->dispose();
    // ok is true only when the whole run, including reading all the output, finished without an
    // exception.
    st.dispose();
    return ok;
}

} // namespace

// laengen[i] is the size of backupDateien[i]; the last file takes the rest and needs no size.
bool DatenbankBackup(const TServiceZugang &z, const QString &datenbank, const QStringList &backupDateien,
    const TZeilenAusgabe &ausgabe, QString *fehler, const QVector<qint64> &laengen)
{
    // Every file but the last needs its size; the service cannot take more than 32 bits of it.
    for (int i = 0; i + 1 < backupDateien.size(); ++i) {
        // value() gives 0 when laengen is too short, so a missing size is rejected like a zero
        // size.
        const qint64 l = laengen.value(i);
        if (l <= 0 || l > MaxBackupDateiLaenge) {
            if (fehler)
                *fehler = QStringLiteral("Ungültige Größe der Backupdatei ") + backupDateien.at(i);
            return false;
        }
    }
    return serviceAusfuehren(
        z,
        [&](IXpbBuilder *b, ThrowStatusWrapper &st) {
            b->insertTag(&st, isc_action_svc_backup);
            b->insertString(&st, isc_spb_dbname, text(datenbank).constData());
            for (int i = 0; i < backupDateien.size(); ++i) {
                b->insertString(&st, isc_spb_bkp_file, text(backupDateien.at(i)).constData());
                // The size follows each file except the last. Three files give: file1, len1,
                // file2, len2, file3. The int cast fits because of the check above.
                if (i + 1 < backupDateien.size())
                    b->insertInt(&st, isc_spb_bkp_length, int(laengen.at(i)));
            }
        },
        ausgabe, fehler);
}

// Backup files are listed before database files. The options replace an existing database, create
// a new one and restore one table at a time.
bool DatenbankRestore(const TServiceZugang &z, const QStringList &datenbankDateien,
    const QStringList &backupDateien, const TZeilenAusgabe &ausgabe, QString *fehler)
{
    return serviceAusfuehren(
        z,
        [&](IXpbBuilder *b, ThrowStatusWrapper &st) {
            b->insertTag(&st, isc_action_svc_restore);
            for (const QString &f : backupDateien)
                b->insertString(&st, isc_spb_bkp_file, text(f).constData());
            for (const QString &f : datenbankDateien)
                b->insertString(&st, isc_spb_dbname, text(f).constData());
            b->insertInt(
                &st, isc_spb_options, isc_spb_res_replace | isc_spb_res_create | isc_spb_res_one_at_a_time);
        },
        ausgabe, fehler);
}

bool VersuchLoeschen(FbDatabase &db, qint32 auftragKey, const TZeilenAusgabe &ausgabe, QString *fehler)
{
    // One transaction for the three tables: a failure leaves the test whole, never measurement
    // rows or curves without their test in the list.
    const auto abbrechen = [&](const QString &text) {
        if (fehler)
            *fehler = text;
        if (db.inTransaction())
            db.rollback();
        if (ausgabe)
            ausgabe(QStringLiteral("rollback: nichts gelöscht. *************************"));
        return false;
    };
    // Nothing has started yet, so there is nothing to roll back and no rollback message.
    if (!db.startTransaction()) {
        if (fehler)
            *fehler = db.lastError();
        return false;
    }
    // The key is an integer of ours; it is the only text joined into these statements.
    // The summary pyramid goes with the rows (a database of an earlier schema state has none).
    QStringList tabellen { QStringLiteral("Auftraege"), QStringLiteral("Messdaten"), QStringLiteral("Akkurven") };
    {
        FbQuery q(db,
            QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME IN ('MESSDATEN_PYRAMIDE', "
                           "'PYRAMIDE_STAND')"));
        // The pyramid tables are deleted only when both exist (count 2). If this query fails, they
        // are skipped and the three base tables are still deleted.
        if (q.exec() && q.next() && q.value(0).toInt() == 2)
            tabellen << QStringLiteral("Messdaten_Pyramide") << QStringLiteral("Pyramide_Stand");
        q.close();
    }
    for (const QString &tabelle : tabellen) {
        const QString sql = QStringLiteral("delete from ") + tabelle
            + QStringLiteral(" where auftragkey = ") + QString::number(auftragKey);
        if (ausgabe)
            ausgabe(sql);
        // The first failing delete rolls back every delete made before it.
        if (!db.execute(sql))
            return abbrechen(db.lastError());
    }
    // A failed commit also goes through abbrechen, which rolls back if the transaction is still
    // open.
    if (!db.commit())
        return abbrechen(db.lastError());
    if (ausgabe)
        ausgabe(QStringLiteral("commit. *************************"));
    return true;
}
