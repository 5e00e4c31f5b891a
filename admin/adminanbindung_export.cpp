// The admin's exports: measurement table rows, test parameters, the outside export tool; and the
// page "Tabelle".
#include "adminanbindung.h"
#include "export.h"
#include "korvlib_ini.h"
#include "korvlib_logging.h"
#include "korvlib_str.h"
#include "messtabelle.h"
#include "operatorprompt.h"
#include "parampanel.h"
#include "paramrules.h"
#include "platform/kindprozess.h"
#include "processenv.h"
#include "speicherdialog.h"
#include "tdmvelka.h"
#include "tfoadmin.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLayout>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

namespace {

// Index of the page "Tabelle" in the window's page control; it has the same value as the constant
// in adminanbindung.cpp, where Neuladen compares it with the current page.
constexpr int SeiteTabelle = 5;
constexpr int LogEX = 6; // category "EX" of the program log

// Shared by the measurement and the parameter export, so both write with the same list separator,
// decimal separator and unit placement (header, data) taken from the admin settings.
TExportFormat exportFormat(const TAdminEinstellungen &ae)
{
    TExportFormat f;
    f.trenner = ListSeparator();
    f.komma = DecimalSeparator();
    f.einheitImKopf = ae.exportEinheitHeader;
    f.einheitInDaten = ae.exportEinheitDaten;
    return f;
}

// Drops one leading dot from the configured extension: ".csv" gives "csv", "csv" stays "csv".
QString erweiterung()
{
    QString e = Env().csvExtension;
    return e.startsWith(QLatin1Char('.')) ? e.mid(1) : e;
}

} // namespace

// When the page at index SeiteTabelle is absent, m_tabelle stays null, and every table method here
// checks for that.
void TAdminAnbindung::tabelleAnlegen()
{
    QWidget *seite = m_fenster->pageControl()->widget(SeiteTabelle);
    if (!seite)
        return;
    QLayout *l = seite->layout();
    // The page's layout is emptied of its items before the measurement table becomes its only
    // entry.
    while (l->count() > 0)
        delete l->takeAt(0);
    m_tabelle = new TMesstabelle(seite);
    l->addWidget(m_tabelle);
    m_tabelle->layoutLaden();
    // The ini is closed after the table layout is read, as after every other ini access in this
    // file.
    CloseIni();
    // The outside tool's buttons only when the tool exists.
    m_tabelle->findChild<QPushButton *>(QStringLiteral("Btn_ExportExtern"))
        ->setVisible(QFileInfo::exists(m_fenster->adminEinstellungen().exporttool));

    // Deferred to the event loop, so the page switch completes before the wait cursor and the
    // model opening start.
    connect(m_fenster->pageControl(), &QTabWidget::currentChanged, this, [this](int i) {
        if (i == SeiteTabelle)
            QTimer::singleShot(0, this, &TAdminAnbindung::TabelleZeigen);
    });
    // The model is closed before it is shown again because TabelleZeigen returns at once while the
    // model is open for the same test, so a refresh would otherwise read nothing new.
    connect(m_tabelle, &TMesstabelle::aktualisierenAngefordert, this, [this] {
        m_dm->DatenmengenSchliessen(true);
        verbinden();
        TabelleSchliessen();
        TabelleZeigen();
    });
    connect(m_tabelle, &TMesstabelle::exportAngefordert, this, &TAdminAnbindung::MessdatenExport);
    connect(m_tabelle, &TMesstabelle::vparameterAngefordert, this, &TAdminAnbindung::VParameterExport);
    connect(m_tabelle, &TMesstabelle::externAngefordert, this, &TAdminAnbindung::ExportExtern);
}

void TAdminAnbindung::TabelleZeigen()
{
    if (m_wartung || !m_tabelle)
        return;
    const qint32 key = m_fenster->paramPanel()->record().AUFTRAGKEY;
    if (key <= 0)
        return;
    TMesstabellenModell *m = m_tabelle->modell();
    // Switching back to the page for the same test (say key 42, already open) leaves the model
    // untouched.
    if (m->istOffen() && m->auftragKey() == key)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (!m->oeffnen(m_dm->VerbindungsParameter(), key)) {
        WriteProgramLog(4, QStringLiteral("Tabelle: ") + m->lastError());
        ShowError(m->lastError());
    }
    QApplication::restoreOverrideCursor();
    // The table's loaded state follows the model as it is after the attempt, so a failed open
    // shows the table as not loaded.
    m_tabelle->setGeladen(m->istOffen());
}

void TAdminAnbindung::TabelleSchliessen()
{
    if (!m_tabelle)
        return;
    m_tabelle->modell()->schliessen();
    m_tabelle->setGeladen(false);
}

QString TAdminAnbindung::Exportverzeichnis()
{
    const TVersuchskopfDaten &rec = m_fenster->paramPanel()->record();
    // Base directory from the ini (PATH/ExportPath), defaulting to "Export" under the application
    // directory; each test gets its own subdirectory named by IdentText of its number.
    const QString basis = ReadIniPath(
        QStringLiteral("PATH"), QStringLiteral("ExportPath"), Env().appDir + QStringLiteral("/Export"));
    CloseIni();
    const QString dir = basis + QLatin1Char('/') + IdentText(rec.VERSUCHSNR);
    // mkpath also creates missing parents and succeeds when the directory already exists.
    QDir().mkpath(dir);
    return dir;
}

QString TAdminAnbindung::exportDateiWaehlen(const QString &vorschlag)
{
    const QString dir = Exportverzeichnis();
    const QString datei = SpeicherdateiWaehlen(m_fenster, QStringLiteral("Daten exportieren"),
        QStringLiteral("SaveDialog"), dir, QStringLiteral("*.csv"), QStringLiteral("csv"), vorschlag);
    if (datei.isEmpty())
        return QString();
    // The base directory of all exports becomes the parent of the directory chosen.
    QDir parent = QFileInfo(datei).absoluteDir();
    // Example: choosing .../Export/V1/Daten.csv stores .../Export, so the next Exportverzeichnis
    // appends the test directory again.
    parent.cdUp();
    WriteIniString(QStringLiteral("PATH"), QStringLiteral("ExportPath"), parent.absolutePath());
    CloseIni();
    return datei;
}

void TAdminAnbindung::MessdatenExport()
{
    if (m_wartung || !m_tabelle)
        return;
    const TVersuchskopfDaten &rec = m_fenster->paramPanel()->record();
    if (rec.AUFTRAGKEY <= 0)
        return;
    const QString datei = exportDateiWaehlen(QStringLiteral("Daten"));
    if (datei.isEmpty())
        return;
    const QFileInfo fi(datei);
    QString basis = fi.fileName();
    // Only ".csv" is stripped, in any case: "Daten.CSV" gives "Daten", while "Daten.txt" keeps its
    // suffix in the base name.
    if (basis.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive))
        basis.chop(4);

    const TAdminEinstellungen &ae = m_fenster->adminEinstellungen();
    TMessexportAuftrag a;
    a.auftragKey = rec.AUFTRAGKEY;
    a.spalten = m_tabelle->sichtbareSpalten();
    a.format = exportFormat(ae);
    if (m_tabelle->chVParameter()->isChecked())
        a.parameterblock = Parameterblock(rec, a.format, ModusStandardname(rec.REGELUNG), true);
    a.alleSaetze = m_tabelle->chAlleSaetze()->isChecked();
    a.dateiProBauteil = m_tabelle->chDateiProBauteil()->isChecked();
    a.bauteile = AktiveBauteile();
    a.verzeichnis = fi.absolutePath();
    a.basisname = basis;
    // Per-device files always take the configured extension; a single file keeps the suffix the
    // operator chose ("Daten.txt" gives "txt") or falls back to the configured one when there is
    // none.
    a.erweiterung = a.dateiProBauteil ? erweiterung() : fi.suffix().isEmpty() ? erweiterung() : fi.suffix();
    a.anzahl = rec.ANZAHLDATENSAETZE;

    // Grid repaints stay off for the whole export and are switched back on after the progress
    // dialog closes.
    m_tabelle->grid()->setUpdatesEnabled(false);
    // The progress maximum is an int, so a qint64 record count above INT_MAX is clamped.
    QProgressDialog fortschritt(QStringLiteral("Messdaten werden exportiert"), QStringLiteral("Abbrechen"), 0,
        int(qMin<qint64>(a.anzahl, INT_MAX)), m_fenster);
    fortschritt.setObjectName(QStringLiteral("ExportFortschritt"));
    fortschritt.setWindowTitle(QStringLiteral("Export"));
    fortschritt.setWindowModality(Qt::WindowModal);
    fortschritt.setMinimumDuration(0);
    fortschritt.setValue(0);
    // A count beyond the record count leaves the bar where it is; processEvents keeps the dialog
    // responsive so "Abbrechen" is noticed, and a false return asks the export to stop.
    a.fortschritt = [&fortschritt](const QString &text, qint64 n, qint64 anzahl) {
        fortschritt.setLabelText(text);
        if (n <= anzahl)
            fortschritt.setValue(int(n));
        QCoreApplication::processEvents();
        return !fortschritt.wasCanceled();
    };
    // The export runs on its own connection, not on the data module's, and it is disconnected
    // whether or not the export succeeded.
    FbDatabase db;
    TMessexportErgebnis e;
    if (!db.connect(m_dm->VerbindungsParameter()))
        e.fehler = db.lastError();
    else
        e = MessdatenExportieren(db, a);
    db.disconnect();
    fortschritt.close();
    m_tabelle->grid()->setUpdatesEnabled(true);

    // An error is reported before cancellation is checked, so a failed export never reports
    // "abgebrochen".
    if (!e.ok) {
        WriteProgramLog(4, QStringLiteral("Export: ") + e.fehler);
        ShowError(QStringLiteral("Datenexport fehlgeschlagen:\r") + e.fehler);
    } else if (e.abgebrochen) {
        ShowInfo(QStringLiteral("Datenexport abgebrochen."));
    } else {
        ShowInfo(QStringLiteral("Datenexport ausgeführt."));
    }
}

void TAdminAnbindung::VParameterExport()
{
    if (m_wartung)
        return;
    const TVersuchskopfDaten &rec = m_fenster->paramPanel()->record();
    const QString datei = exportDateiWaehlen(QStringLiteral("VParam"));
    if (datei.isEmpty())
        return;
    const TExportFormat f = exportFormat(m_fenster->adminEinstellungen());
    QString fehler;
    // Only the parameter block of the shown record is written to the chosen file.
    if (!ExportDateiSchreiben(
            datei, Parameterblock(rec, f, ModusStandardname(rec.REGELUNG), false), &fehler)) {
        WriteProgramLog(4, QStringLiteral("Export: ") + fehler);
        ShowError(QStringLiteral("Datenexport fehlgeschlagen:\r") + datei + QStringLiteral(": ") + fehler);
    }
}

void TAdminAnbindung::ExportExtern()
{
    const TVersuchskopfDaten &rec = m_fenster->paramPanel()->record();
    if (m_wartung || !m_tabelle || rec.AUFTRAGKEY <= 0)
        return;
    const QString trenner = ReadIniString(
        QStringLiteral("Programm"), QStringLiteral("Fbexport_trennzeichen"), QStringLiteral(","));
    CloseIni();
    const QString tool = m_fenster->adminEinstellungen().exporttool;
    const QString basis = ReadIniPath(
        QStringLiteral("PATH"), QStringLiteral("ExportPath"), Env().appDir + QStringLiteral("/Export"));
    CloseIni();
    const QString n = IdentText(rec.VERSUCHSNR);
    // Called for its side effect only: it creates basis/n, the directory the tool writes its
    // output file into, e.g. Export/V1/Export_V1.csv.
    Exportverzeichnis();
    const QString ausgabe
        = basis + QLatin1Char('/') + n + QStringLiteral("/Export_") + n + QStringLiteral(".csv");
    const TExternAufruf a
        = ExternAufruf(tool, m_dm->VerbindungsParameter().connectString(), m_dm->DatenbankPasswort(), ausgabe,
            trenner, ExternSpaltenliste(m_tabelle->sichtbareSpalten()), rec.AUFTRAGKEY);
    WriteProgramLog(LogEX, a.logzeile);
    // Started with its arguments as they are (no shell), in the tool's directory; not waited for.
    KindProzess::startDetached(a.programm, a.argumente, QFileInfo(tool).absolutePath());
}
