// Velka_Admin: start sequence of the evaluation and administration program.
#include "korvlib_ini.h"
#include "korvlib_logging.h"
#include "operatorprompt.h"
#include "processenv.h"
#include "programhooks.h"
#include "startup.h"
#include "tfoadmin.h"
#include "widgetprompt.h"

#include <QApplication>
#include <QDir>
#include <QScreen>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velka ADMIN"));

    WidgetPrompt prompt;
    SetOperatorPrompt(&prompt);

    StartupOptions options;
    options.executablePath = QCoreApplication::applicationFilePath();
    options.arguments = QCoreApplication::arguments().mid(1);
    options.workingDirectory = QDir::currentPath();
    options.productName = QStringLiteral("Velka ADMIN");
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
    StartupActivity(QStringLiteral("Program init"));
    int rc = 0;
    {
        TFoAdmin window;
        FoAdmin = &window;
        AttachShowRaise(&window);
        CloseIni();
        StartupActivity(QStringLiteral("Form activate"));
        if (Env().fullscreen)
            window.showMaximized();
        else
            window.show();
        CloseStartup();
        InstallProgramHooks(&window);
        rc = app.exec();
        FoAdmin = nullptr;
    }
    SetOperatorPrompt(nullptr);
    LibraryFinalisation();
    return rc;
}
