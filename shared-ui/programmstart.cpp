/*
 * Runs the program's whole life for one product: library start-up with the command line and screen
 * size, then the main window, the data module, the remaining forms and the event loop, then
 * teardown in reverse order. The callbacks in ProgrammAblauf let a product add steps at fixed
 * points, and fensterGesetzt is told the window and later nullptr. The operator prompt is a local
 * of this function, so each of the three return paths unsets it first.
 */
#include "programmstart.h"

#include "hauptfenster.h"
#include "korvlib_ini.h"
#include "korvlib_logging.h"
#include "operatorprompt.h"
#include "platform/showraiseserver.h"
#include "processenv.h"
#include "programhooks.h"
#include "startup.h"
#include "tdmvelka.h"
#include "widgetprompt.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <memory>

int VelkaProgrammAusfuehren(const ProgrammAblauf &ablauf)
{
    QApplication::setApplicationName(ablauf.produktname);

    // Installed before RunLibraryStartup so that prompts raised during start-up already have an
    // answerer.
    WidgetPrompt prompt;
    SetOperatorPrompt(&prompt);

    StartupOptions options;
    options.executablePath = QCoreApplication::applicationFilePath();
    options.arguments = QCoreApplication::arguments().mid(1);
    options.workingDirectory = QDir::currentPath();
    options.productName = ablauf.produktname;
    options.build = QStringLiteral(VELKA_BUILD);
    // Without a primary screen the sizes keep the defaults of StartupOptions.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        options.screenWidth = screen->availableGeometry().width();
        options.screenHeight = screen->availableGeometry().height();
    }
    const StartupResult started = RunLibraryStartup(options);
    // A failed start-up returns the exit code it chose, before any window exists.
    if (!started.ok) {
        SetOperatorPrompt(nullptr);
        return started.exitCode;
    }
    prompt.readSettings();
    CloseIni();
    WriteProgramLog(7,
        QStringLiteral("Programmstart ") + Env().productInfo
            + (Env().arguments.isEmpty() ? QString()
                                         : QStringLiteral(" ") + Env().arguments.join(QLatin1Char(' '))));

    // A product without fensterGesetzt is skipped; otherwise it is given the window, or nullptr
    // once the window is going away.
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
        // Without a data module the window is destroyed before the prompt is unset and the library
        // finalised, and the program ends with 1 without entering the event loop.
        if (!dm->DataModuleCreate()) {
            CloseStartup();
            fensterMelden(nullptr);
            window.reset();
            SetOperatorPrompt(nullptr);
            LibraryFinalisation();
            return 1;
        }
        // The window gets the data module before FormenErzeugen, so the forms are built with the
        // database already open.
        window->setDatenmodul(dm.get());
        window->FormenErzeugen();
        if (ablauf.nachFormen)
            ablauf.nachFormen(*window);
        // Show-and-raise requests reaching AttachShowRaise's server are passed to
        // ShowRaiseErhalten of the window.
        ShowRaiseServer *show = AttachShowRaise(window.get());
        QObject::connect(
            show, &ShowRaiseServer::showRaiseRequested, window.get(), &TVelkaHauptfenster::ShowRaiseErhalten);
        CloseIni();
        if (Env().fullscreen)
            window->showMaximized();
        else
            window->show();
        window->FormActivate();
        // The start-up screen stays until the window is shown and activated.
        CloseStartup();
        InstallProgramHooks(window.get());
        if (ablauf.nachAktivierung)
            ablauf.nachAktivierung(*window);
        // The event loop's exit code becomes the program's.
        rc = QApplication::exec();
        if (ablauf.vorAbbau)
            ablauf.vorAbbau(*window);
        // The window drops its data module pointer before the data module is destroyed; the window
        // itself dies at the end of the block.
        window->setDatenmodul(nullptr);
        dm.reset();
        fensterMelden(nullptr);
    }
    // Reached only after the block closed, so finalisation never runs while the window is alive.
    SetOperatorPrompt(nullptr);
    LibraryFinalisation();
    return rc;
}
