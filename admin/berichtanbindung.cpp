/*
 * Connects the test report to the admin window: a button placed in the test header and an item in
 * the main popup both start Erstellen. Erstellen takes the record shown in the parameter panel,
 * asks for the PDF file and runs TPruefbericht with a window-modal progress dialog whose callback
 * keeps the window responsive and passes cancellation back. The outcome is reported to the
 * operator as the page count and file, a cancel, or the error text. The m_laeuft flag blocks a
 * second run while one is in progress.
 */
#include "berichtanbindung.h"

#include "korvlib_ini.h"
#include "operatorprompt.h"
#include "parampanel.h"
#include "processenv.h"
#include "pruefbericht.h"
#include "speicherdialog.h"
#include "tdmvelka.h"
#include "tfoadmin.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>

TBerichtAnbindung::TBerichtAnbindung(TFoAdmin *fenster, TDMVelka *dm)
    : QObject(fenster)
    , m_fenster(fenster)
    , m_dm(dm)
{
    // The button is placed in the widget that holds the test-number pick list, at fixed
    // coordinates rather than in a layout.
    QWidget *kopf = m_fenster->paramPanel()->lookupVersuchsnr()->parentWidget();
    m_knopf = new QPushButton(QStringLiteral("Prüfbericht (PDF)"), kopf);
    m_knopf->setObjectName(QStringLiteral("Btn_Pruefbericht"));
    m_knopf->setToolTip(QStringLiteral("Prüfbericht des angezeigten Versuchs als PDF erstellen"));
    m_knopf->setGeometry(890, 31, 100, 25);
    m_knopf->show();
    connect(m_knopf, &QPushButton::clicked, this, &TBerichtAnbindung::Erstellen);

    m_menue = new QAction(QStringLiteral("Prüfbericht (PDF)"), m_fenster->mainPopup());
    m_menue->setObjectName(QStringLiteral("Men_Pruefbericht"));
    m_fenster->mainPopup()->addSeparator();
    m_fenster->mainPopup()->addAction(m_menue);
    connect(m_menue, &QAction::triggered, this, &TBerichtAnbindung::Erstellen);
}

TBerichtAnbindung::~TBerichtAnbindung()
{
    // Both members are QPointer, so they are null once their Qt parent has already destroyed them,
    // and deleting null does nothing.
    delete m_knopf;
    delete m_menue;
}

QString TBerichtAnbindung::dateiWaehlen(const QString &vorschlag)
{
    // The directory comes from the ini entry, falling back to the environment's reports directory
    // or, when that is empty, to Reports under the application directory; it is created so that
    // the dialog can open there.
    QString dir = ReadIniPath(QStringLiteral("PATH"), QStringLiteral("Reportspath"),
        Env().reportsDir.isEmpty() ? Env().appDir + QStringLiteral("/Reports") : Env().reportsDir);
    CloseIni();
    QDir().mkpath(dir);
    return SpeicherdateiWaehlen(m_fenster, QStringLiteral("Prüfbericht speichern"), QStringLiteral("BerichtDialog"),
        dir, QStringLiteral("PDF (*.pdf)"), QStringLiteral("pdf"), vorschlag);
}

void TBerichtAnbindung::Erstellen()
{
    // The progress callback runs the event loop, so a second click or menu choice could arrive
    // during a run; this guard ignores it.
    if (m_laeuft)
        return;
    const TVersuchskopfDaten &rec = m_fenster->paramPanel()->record();
    if (rec.AUFTRAGKEY <= 0) {
        ShowError(QStringLiteral("Kein Versuch geladen: bitte zuerst einen Versuch wählen."));
        return;
    }
    // An empty name means the operator left the dialog, and no report is written.
    const QString datei = dateiWaehlen(PruefberichtDateiname(rec.VERSUCHSNR));
    if (datei.isEmpty())
        return;
    m_laeuft = true;
    TPruefbericht bericht(*m_dm);
    QProgressDialog fortschritt(QStringLiteral("Prüfbericht wird erstellt"), QStringLiteral("Abbrechen"), 0, 100, m_fenster);
    fortschritt.setObjectName(QStringLiteral("BerichtFortschritt"));
    fortschritt.setWindowTitle(QStringLiteral("Prüfbericht"));
    fortschritt.setWindowModality(Qt::WindowModal);
    fortschritt.setMinimumDuration(0);
    fortschritt.setValue(0);
    // The callback returns false once Abbrechen was pressed; the Abgebrochen branch below tells a
    // cancel apart from a failure.
    bericht.Fortschritt = [&fortschritt](int prozent, const QString &schritt) {
        fortschritt.setLabelText(QStringLiteral("Prüfbericht: ") + schritt);
        fortschritt.setValue(prozent);
        QCoreApplication::processEvents();
        return !fortschritt.wasCanceled();
    };
    QString fehler;
    const bool ok = bericht.Erstellen(rec.AUFTRAGKEY, datei, &fehler);
    fortschritt.close();
    m_laeuft = false;
    if (ok)
        ShowInfo(QStringLiteral("Prüfbericht erstellt (%1 Seiten):\r%2").arg(bericht.Seiten()).arg(QDir::toNativeSeparators(datei)));
    else if (bericht.Abgebrochen())
        ShowInfo(QStringLiteral("Prüfbericht abgebrochen."));
    else
        ShowError(QStringLiteral("Prüfbericht nicht erstellt:\r") + fehler);
}
