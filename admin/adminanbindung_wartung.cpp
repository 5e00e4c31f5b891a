// The page "Tools": backup and restore through the service manager, deleting the displayed test
// behind the access code, and the query tool.
#include "adminanbindung.h"
#include "backupdateien.h"
#include "korvlib_logging.h"
#include "liveanzeige.h"
#include "messtabelle.h"
#include "operatorprompt.h"
#include "parampanel.h"
#include "processenv.h"
#include "tdmvelka.h"
#include "tfoadmin.h"
#include "toolsseite.h"
#include "wartung.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTextStream>

namespace {

// Index of the "Tools" page in the window's page control; toolsAnlegen finds the page by this
// position.
constexpr int SeiteTools = 6;

// Holds the maintenance flag for the lifetime of one operation.
struct WartungHalten {
    // Its constructor sets the maintenance flag and its destructor clears it, so every return path
    // of a backup or restore clears the flag again.
    TAdminAnbindung *a;
    explicit WartungHalten(TAdminAnbindung *x)
        : a(x)
    {
        a->setWartung(true);
    }
    ~WartungHalten() { a->setWartung(false); }
};

} // namespace

// Replaces the Tools page's layout contents with a new TToolsSeite and connects its five buttons
// to the maintenance slots. It does nothing if the page index holds no widget, and it must run
// before any slot uses m_tools.
void TAdminAnbindung::toolsAnlegen()
{
    QWidget *seite = m_fenster->pageControl()->widget(SeiteTools);
    if (!seite)
        return;
    QLayout *l = seite->layout();
    // Items are taken out and deleted one at a time until the layout is empty, so the tools page
    // ends up as its only item.
    while (l->count() > 0)
        delete l->takeAt(0);
    m_tools = new TToolsSeite(seite);
    l->addWidget(m_tools);
    connect(m_tools->btnBackup(), &QPushButton::clicked, this, &TAdminAnbindung::DatenbankBackup);
    connect(m_tools->btnRestore(), &QPushButton::clicked, this, &TAdminAnbindung::DatenbankRestore);
    connect(m_tools->btnLoeschen(), &QPushButton::clicked, this, &TAdminAnbindung::VersuchsdatenLoeschen);
    connect(m_tools->btnQueryLaden(), &QPushButton::clicked, this, &TAdminAnbindung::QueryEinlesen);
    connect(m_tools->btnQueryAusfuehren(), &QPushButton::clicked, this, &TAdminAnbindung::QueryAusfuehren);
}

// Shows a warning with OK and Cancel and returns true only when OK is pressed, so closing the box
// counts as Cancel.
bool TAdminAnbindung::warnung(const QString &text)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Achtung"), text,
        QMessageBox::Ok | QMessageBox::Cancel, m_fenster);
    box.setObjectName(QStringLiteral("WarningDialog"));
    return box.exec() == QMessageBox::Ok;
}

// Asks for the access code in a masked input and compares it with the database password. It
// returns false when the dialog is cancelled.
bool TAdminAnbindung::zugangscodeAbfragen(const QString &caption)
{
    QInputDialog dlg(m_fenster);
    dlg.setObjectName(QStringLiteral("ProPasswordDialog"));
    dlg.setWindowTitle(caption);
    dlg.setLabelText(QStringLiteral("Passwort"));
    dlg.setTextEchoMode(QLineEdit::Password);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    const QString code = m_dm->DatenbankPasswort();
    // An empty configured password never matches, so with no password set every access code
    // request fails.
    return !code.isEmpty() && dlg.textValue() == code;
}

// Runs the non-native file dialog in the database file's directory and returns the chosen paths.
// An empty list means the operator cancelled, and every caller treats that as an abort.
QStringList TAdminAnbindung::dateienWaehlen(
    const QString &titel, const QString &filter, const QString &suffix, bool vorhanden, bool mehrere)
{
    QFileDialog dlg(m_fenster, titel, QFileInfo(m_dm->DbPfad).absolutePath());
    dlg.setObjectName(QStringLiteral("OpenDialog"));
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setNameFilter(filter);
    dlg.setDefaultSuffix(suffix);
    // vorhanden selects existing-file mode, single or multiple by mehrere. Without vorhanden the
    // dialog is in AnyFile mode, where a name not yet on disk can be typed.
    dlg.setFileMode(vorhanden ? (mehrere ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile)
                              : QFileDialog::AnyFile);
    if (dlg.exec() != QDialog::Accepted)
        return {};
    return dlg.selectedFiles();
}

// Stops the live display and closes the table, the tools grid with its query model, and the data
// module's datasets before the database is backed up or restored.
void TAdminAnbindung::allesSchliessen()
{
    m_live->setAn(false);
    TabelleSchliessen();
    if (m_tools) {
        // The grid loses its model before the query model behind it is closed.
        m_tools->dbGrid()->setModel(nullptr);
        m_tools->queryModell()->schliessen();
    }
    m_dm->DatenmengenSchliessen(true);
}

// Sets the reload flag, connects to the database again and refills the test list, in this order.
void TAdminAnbindung::wiederVerbinden()
{
    m_dm->VersuchslisteNeuLaden = true;
    m_dm->DatenbankVerbinden();
    VersuchslisteFuellen();
}

// Backs up one database file into one or several backup files and is ignored while another
// maintenance operation runs. Each progress line reported by the backup call is appended to the
// tools memo as it arrives.
void TAdminAnbindung::DatenbankBackup()
{
    if (m_wartung)
        return;
    WartungHalten halten(this);
    // An existing file is required only when DbHost is empty; with a host set, any name may be
    // entered.
    const QStringList db = dateienWaehlen(QStringLiteral("Datenbankdatei"),
        QStringLiteral("Database file (*.fdb)"), QStringLiteral("Fdb"), m_dm->DbHost.isEmpty(), false);
    if (db.isEmpty())
        return;
    // One or more backup files, new names allowed; every file but the last with its size.
    TBackupDateienDialog ziel(QFileInfo(db.constFirst()).absolutePath(), m_fenster);
    if (ziel.exec() != QDialog::Accepted)
        return;
    QStringList backup;
    QVector<qint64> laengen;
    // Sizes are converted from MB to bytes in 64 bits. For example, 2048 MB becomes 2048·1024·1024
    // = 2147483648, which is one more than a 32-bit int can hold. ziele() always leaves the last
    // target at 0.
    for (const TBackupZiel &z : ziel.ziele()) {
        backup << z.datei;
        laengen << qint64(z.groesseMB) * 1024 * 1024;
    }
    // Closing happens only after both dialogs, so cancelling either of them leaves the connection
    // as it was.
    allesSchliessen();
    m_tools->memo()->clear();
    m_tools->zeile(QStringLiteral("*** Database file ***"));
    m_tools->zeile(db.constFirst());
    m_tools->zeile(QStringLiteral("*** Backup file ***"));
    for (const QString &f : backup)
        m_tools->zeile(f);
    m_tools->zeile(QStringLiteral("==================== Backup gestartet ===================="));
    // The buttons stay disabled and the wait cursor stays shown while the blocking backup call
    // runs. Both are undone before the result is reported.
    m_tools->knoepfeAktiv(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString fehler;
    // Server, user, password and client library come from the data module. The lambda forwards
    // every reported line to the memo.
    const bool ok = ::DatenbankBackup(
        { m_dm->BackupServer, m_dm->DatenbankBenutzer(), m_dm->DatenbankPasswort(),
            m_dm->BackupClientBibliothek },
        db.constFirst(), backup, [this](const QString &z) { m_tools->zeile(z); }, &fehler, laengen);
    QApplication::restoreOverrideCursor();
    m_tools->knoepfeAktiv(true);
    if (ok) {
        m_tools->zeile(QStringLiteral("==================== Backup beendet ===================="));
    } else {
        // On failure the error text goes to the program log at level 4 and into the memo, followed
        // by the failure banner.
        WriteProgramLog(4, QStringLiteral("Backup: ") + fehler);
        m_tools->zeile(fehler);
        m_tools->zeile(QStringLiteral("==================== FEHLER während Backup ==========="));
    }
    // The flag is cleared before reconnecting. The guard then calls setWartung(false) once more
    // when the method returns.
    m_wartung = false;
    wiederVerbinden();
}

// Restores one or more backup files into one or more database files, with the same guard, closing,
// memo output and reconnect as DatenbankBackup.
void TAdminAnbindung::DatenbankRestore()
{
    if (m_wartung)
        return;
    WartungHalten halten(this);
    // With vorhanden false the dialog runs in AnyFile mode, so the target database may be a name
    // that does not exist yet.
    const QStringList db = dateienWaehlen(QStringLiteral("Datenbankdatei"),
        QStringLiteral("Database file (*.fdb)"), QStringLiteral("Fdb"), false, true);
    if (db.isEmpty())
        return;
    // Several backup files may be chosen; existing files are required only when DbHost is empty.
    const QStringList backup = dateienWaehlen(QStringLiteral("Backupdatei auswählen"),
        QStringLiteral("Backup files  (*.fbk)"), QStringLiteral("fbk"), m_dm->DbHost.isEmpty(), true);
    if (backup.isEmpty())
        return;
    allesSchliessen();
    m_tools->memo()->clear();
    m_tools->zeile(QStringLiteral("*** Database file(s): ***"));
    for (const QString &f : db)
        m_tools->zeile(f);
    m_tools->zeile(QStringLiteral("*** Backup file(s): ***"));
    for (const QString &f : backup)
        m_tools->zeile(f);
    m_tools->zeile(QStringLiteral("==================== Restore gestartet ===================="));
    m_tools->knoepfeAktiv(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString fehler;
    const bool ok = ::DatenbankRestore(
        { m_dm->BackupServer, m_dm->DatenbankBenutzer(), m_dm->DatenbankPasswort(),
            m_dm->BackupClientBibliothek },
        db, backup, [this](const QString &z) { m_tools->zeile(z); }, &fehler);
    QApplication::restoreOverrideCursor();
    m_tools->knoepfeAktiv(true);
    if (ok) {
        m_tools->zeile(QStringLiteral("==================== Restore beendet ===================="));
    } else {
        WriteProgramLog(4, QStringLiteral("Restore: ") + fehler);
        m_tools->zeile(fehler);
        m_tools->zeile(QStringLiteral("==================== FEHLER während Restore ==========="));
        m_tools->zeile(QStringLiteral("evtl. muss die Client-Software zuerst beendet werden"));
    }
    m_wartung = false;
    wiederVerbinden();
}

// Deletes all data of the test shown in the parameter panel. Pressing OK on the warning runs
// DatenbankBackup first, while Cancel skips it. In both cases the delete continues once a test is
// shown and the access code matches.
void TAdminAnbindung::VersuchsdatenLoeschen()
{
    if (m_wartung)
        return;
    if (warnung(QStringLiteral("Bitte erstellen sie zuerst\rein Backup der Datenbank")))
        DatenbankBackup();
    const TVersuchskopfDaten &rec = m_fenster->paramPanel()->record();
    // A key of zero or less means no test is shown, so nothing is deleted.
    if (rec.AUFTRAGKEY <= 0)
        return;
    if (!zugangscodeAbfragen(QStringLiteral("Daten von ") + rec.VERSUCHSNR + QStringLiteral(" löschen?")))
        return;
    // The test number lookup is cleared with its signals blocked, so clearing it fires none of its
    // change handlers. The blocker's scope ends right after that one call.
    QComboBox *lk = m_fenster->paramPanel()->lookupVersuchsnr();
    {
        const QSignalBlocker sperre(lk);
        lk->setCurrentIndex(-1);
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TabelleSchliessen();
    m_tools->memo()->clear();
    m_tools->zeile(rec.VERSUCHSNR + QStringLiteral(" Daten werden gelöscht."));
    m_tools->zeile(QStringLiteral("=================== Delete started ===================="));
    QString fehler;
    // verbinden() must succeed first. If it fails, the database's last error becomes the message
    // and no delete is attempted.
    bool ok = verbinden();
    if (!ok)
        fehler = m_dm->Db().lastError();
    else
        ok = ::VersuchLoeschen(
            m_dm->Db(), rec.AUFTRAGKEY, [this](const QString &z) { m_tools->zeile(z); }, &fehler);
    // The list is marked for reload whether or not the delete worked, and it is refilled after the
    // result has been reported.
    m_dm->VersuchslisteNeuLaden = true;
    if (ok) {
        m_tools->zeile(QStringLiteral("=================== Delete ended ======================"));
    } else {
        // Nothing was deleted: the test stays in the list and the operator learns why.
        WriteProgramLog(4, QStringLiteral("Löschen: ") + fehler);
        m_tools->zeile(fehler);
        m_tools->zeile(QStringLiteral("==================== FEHLER beim Löschen ==========="));
        ShowError(QStringLiteral("Versuch ") + rec.VERSUCHSNR + QStringLiteral(" wurde nicht gelöscht:\r")
            + fehler);
    }
    VersuchslisteFuellen();
    QApplication::restoreOverrideCursor();
}

// Loads a query file from the scripts directory into the query editor, converting its bytes with
// FbFromWin1252. A file that cannot be opened is reported, and the editor keeps its text.
void TAdminAnbindung::QueryEinlesen()
{
    QFileDialog dlg(m_fenster, QString(), Env().scriptsDir);
    dlg.setObjectName(QStringLiteral("QueryOpenDialog"));
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setDefaultSuffix(QStringLiteral("SQL"));
    dlg.setFileMode(QFileDialog::ExistingFile);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return;
    QFile f(dlg.selectedFiles().constFirst());
    if (!f.open(QIODevice::ReadOnly)) {
        ShowError(f.fileName() + QStringLiteral(": ") + f.errorString());
        return;
    }
    m_tools->querytext()->setPlainText(FbFromWin1252(f.readAll()));
}

// Runs the editor's statement through the query model; whitespace-only text does nothing. The
// grid, table and datasets are closed first, and verbinden() is called afterwards whatever the
// result.
void TAdminAnbindung::QueryAusfuehren()
{
    const QString sql = m_tools->querytext()->toPlainText();
    if (sql.trimmed().isEmpty())
        return;
    m_tools->dbGrid()->setModel(nullptr);
    TabelleSchliessen();
    m_dm->DatenmengenSchliessen(true);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TQueryModell *m = m_tools->queryModell();
    // Only a plain select runs without the access code (the engine says what the statement is).
    const TQueryModell::Ergebnis e = m->ausfuehren(m_dm->VerbindungsParameter(), sql, [this] {
        QApplication::restoreOverrideCursor();
        const bool ok = zugangscodeAbfragen(QStringLiteral("Versuchsdaten löschen"));
        QApplication::setOverrideCursor(Qt::WaitCursor);
        return ok;
    });
    QApplication::restoreOverrideCursor();
    verbinden();
    // A failed statement is logged and shown in a warning whose details hold the model's error
    // text. The grid stays without a model.
    if (e == TQueryModell::Ergebnis::Fehler) {
        WriteProgramLog(4, QStringLiteral("Query: ") + m->lastError());
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Achtung"), QStringLiteral("Fehler in Query"),
            QMessageBox::Ok, m_fenster);
        box.setObjectName(QStringLiteral("WarningDialog"));
        box.setDetailedText(m->lastError());
        box.exec();
        return;
    }
    // A refused statement is only logged. In every case other than an error, the grid gets the
    // model only when it has rows.
    if (e == TQueryModell::Ergebnis::Abgelehnt)
        WriteProgramLog(4, QStringLiteral("Query ohne Zugangscode nicht ausgeführt"));
    if (m->hatZeilen())
        m_tools->dbGrid()->setModel(m);
}
