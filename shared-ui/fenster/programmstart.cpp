#include "programmstart.h"

#include "hauptfenster.h"
#include "korvlib_ini.h"
#include "korvlib_logging.h"
#include "operatorprompt.h"
#include "platform/showraiseserver.h"
#include "platform/termination.h"
#include "processenv.h"
#include "programhooks.h"
#include "qtdeutsch.h"
#include "startup.h"
#include "tdmvelka.h"
#include "widgetprompt.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// SIGTERM, SIGINT and SIGHUP (service stop, logout, Ctrl+C) end the program in order at any
// moment: an open dialog is dismissed with its safe answer, a shown main window closes as if the
// operator had closed it; during the start the remaining steps are skipped.
struct Beenden {
    bool angefordert = false;
    QPointer<QWidget> fenster;
};
Beenden g_beenden;

void dialogeSchliessen()
{
    // Innermost first; a widget that will not close ends the loop.
    for (int i = 0; i < 20; ++i) {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            break;
        if (auto *d = qobject_cast<QDialog *>(modal))
            d->reject();
        else
            modal->close();
        if (QApplication::activeModalWidget() == modal && modal->isVisible())
            break;
    }
}

void signalBehandeln()
{
    if (!g_beenden.angefordert)
        WriteProgramLog(1, QStringLiteral("Signal erhalten: Programm wird beendet"));
    g_beenden.angefordert = true;
    dialogeSchliessen();
    QWidget *w = g_beenden.fenster;
    if (w && w->isVisible() && w->close()) {
        QCoreApplication::quit();
        return;
    }
    // Not closable yet (still starting, or the window keeps itself open for now): again shortly.
    QTimer::singleShot(200, QCoreApplication::instance(), [] {
        if (g_beenden.angefordert)
            signalBehandeln();
    });
}

} // namespace

int VelkaProgrammAusfuehren(const ProgrammAblauf &ablauf)
{
    QApplication::setApplicationName(ablauf.produktname);
    g_beenden = Beenden();
    InstallTerminationHandler(&signalBehandeln);

    // Qt's own dialogs and buttons in German, as every text of ours
    QString ohneDeutsch;
    const bool deutsch = QtTexteDeutschLaden(&ohneDeutsch);

    WidgetPrompt prompt;
    SetOperatorPrompt(&prompt);

    StartupOptions options;
    options.executablePath = QCoreApplication::applicationFilePath();
    options.arguments = QCoreApplication::arguments().mid(1);
    options.workingDirectory = QDir::currentPath();
    options.productName = ablauf.produktname;
    options.build = QStringLiteral(VELKA_BUILD);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        options.screenWidth = screen->availableGeometry().width();
        options.screenHeight = screen->availableGeometry().height();
    }
    const StartupResult started = RunLibraryStartup(options);
    if (!started.ok) {
        SetOperatorPrompt(nullptr);
        return started.exitCode;
    }
    prompt.readSettings();
    CloseIni();
    if (!deutsch)
        WriteProgramLog(7, ohneDeutsch);
    WriteProgramLog(7,
        QStringLiteral("Programmstart ") + Env().productInfo
            + (Env().arguments.isEmpty() ? QString()
                                         : QStringLiteral(" ") + Env().arguments.join(QLatin1Char(' '))));

    const auto fensterMelden = [&](TVelkaHauptfenster *w) {
        if (ablauf.fensterGesetzt)
            ablauf.fensterGesetzt(w);
    };

    ShowStartup(true);
    int rc = 0;
    {
        // Main window (its creation runs the settings and screen-layout steps), then the data
        // module, which opens the database, then the remaining forms.
        std::unique_ptr<TVelkaHauptfenster> window(ablauf.fensterErzeugen());
        fensterMelden(window.get());
        auto dm = std::make_unique<TDMVelka>();
        StartupActivity(QStringLiteral("Open Database"));
        bool gestartet = dm->DataModuleCreate() && !g_beenden.angefordert;
        if (gestartet && ablauf.nachDatenmodul) {
            const QString grund = ablauf.nachDatenmodul(*dm);
            if (!grund.isEmpty()) {
                dm->StartFehler = grund;
                gestartet = false;
            }
        }
        if (!gestartet) {
            const int code = g_beenden.angefordert ? 0 : 1;
            CloseStartup();
            // The reason must be seen before the program ends: modal, with its OK button; a
            // message that was shown with its wait already (a database of another version) ends
            // the program by itself, so that an unattended bench PC is not held by a dialog.
            if (!g_beenden.angefordert && !dm->StartFehler.isEmpty() && !dm->StartFehlerGezeigt) {
                HideMsg();
                CurrentPrompt()->startupMessage(dm->StartFehler, false);
            }
            fensterMelden(nullptr);
            window.reset();
            dm.reset();
            FbDatabase::EngineBeenden();
            SetOperatorPrompt(nullptr);
            LibraryFinalisation();
            return code;
        }
        window->setDatenmodul(dm.get());
        window->FormenErzeugen();
        if (ablauf.nachFormen)
            ablauf.nachFormen(*window);
        ShowRaiseServer *show = AttachShowRaise(window.get());
        QObject::connect(
            show, &ShowRaiseServer::showRaiseRequested, window.get(), &TVelkaHauptfenster::ShowRaiseErhalten);
        CloseIni();
        if (Env().fullscreen)
            window->showMaximized();
        else
            window->show();
        window->FormActivate();
        CloseStartup();
        InstallProgramHooks(window.get());
        if (ablauf.nachAktivierung)
            ablauf.nachAktivierung(*window);
        g_beenden.fenster = window.get();
        // A signal during the start ends the program before its event loop runs.
        if (g_beenden.angefordert)
            window->close();
        else
            rc = QApplication::exec();
        g_beenden.fenster = nullptr;
        if (ablauf.vorAbbau)
            ablauf.vorAbbau(*window);
        window->setDatenmodul(nullptr);
        dm.reset();
        fensterMelden(nullptr);
    }
    // Every attachment is closed: the engine ends here, not on a thread of a signal handler.
    FbDatabase::EngineBeenden();
    SetOperatorPrompt(nullptr);
    LibraryFinalisation();
    if (FbDatabase::HaengendeVerbindungen() > 0) {
        // An attachment was left to a server that does not answer: the client library's own
        // clean-up at exit would wait for it. Everything of ours is closed (log, journal).
        std::fflush(nullptr);
        std::_Exit(rc);
    }
    return rc;
}
