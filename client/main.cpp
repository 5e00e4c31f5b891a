// Velka_Client: start sequence of the bench program.
#include "korvlib_ini.h"
#include "korvlib_logging.h"
#include "operatorprompt.h"
#include "platform/showraiseserver.h"
#include "processenv.h"
#include "programhooks.h"
#include "startup.h"
#include "tdmvelka.h"
#include "tfoclient.h"
#include "widgetprompt.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <memory>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velka CLIENT"));

    WidgetPrompt prompt;
    SetOperatorPrompt(&prompt);

    StartupOptions options;
    options.executablePath = QCoreApplication::applicationFilePath();
    options.arguments = QCoreApplication::arguments().mid(1);
    options.workingDirectory = QDir::currentPath();
    options.productName = QStringLiteral("Velka CLIENT");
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
    WriteProgramLog(7,
        QStringLiteral("Programmstart ") + Env().productInfo
            + (Env().arguments.isEmpty() ? QString()
                                         : QStringLiteral(" ") + Env().arguments.join(QLatin1Char(' '))));

    ShowStartup(true);
    int rc = 0;
    {
        // Main window (its creation runs the settings and screen-layout steps), then the data
        // module, which opens the database, then the remaining forms.
        TFoClient window;
        FoClient = &window;
        auto dm = std::make_unique<TDMVelka>();
        if (!dm->DataModuleCreate()) {
            CloseStartup();
            FoClient = nullptr;
            SetOperatorPrompt(nullptr);
            LibraryFinalisation();
            return 1;
        }
        window.setDatenmodul(dm.get());
        window.FormenErzeugen();
        // The bench link works with the window and the data module; it polls from the first
        // activation on.
        window.BenchLinkErzeugen();
        ShowRaiseServer *show = AttachShowRaise(&window);
        QObject::connect(show, &ShowRaiseServer::showRaiseRequested, &window, &TFoClient::ShowRaiseErhalten);
        CloseIni();
        if (Env().fullscreen)
            window.showMaximized();
        else
            window.show();
        window.FormActivate();
        CloseStartup();
        InstallProgramHooks(&window);
        rc = app.exec();
        window.BenchLinkFreigeben();
        window.setDatenmodul(nullptr);
        dm.reset();
        FoClient = nullptr;
    }
    SetOperatorPrompt(nullptr);
    LibraryFinalisation();
    return rc;
}
