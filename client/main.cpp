// Velka_Client: start sequence of the bench program.
#include "benchanbindung.h"
#include "benchlink.h"
#include "korvlib_ini.h"
#include "korvlib_logging.h"
#include "operatorprompt.h"
#include "parampanel.h"
#include "platform/showraiseserver.h"
#include "processenv.h"
#include "programhooks.h"
#include "startup.h"
#include "tdmvelka.h"
#include "tfoclient.h"
#include "widgetprompt.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFocusEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <memory>

namespace {

// VELKA_DEMO_AUTOSTART=<test number> (demonstrations on the bench simulator): once the bench is
// connected, the test is chosen in the test selector, its parameters are sent and the pre-run is
// started, through the same selector and buttons an operator uses; then the page
// "Prüfstandwerte" is shown. Gives up after a minute.
void DemoAutostartEinrichten(TFoClient *window)
{
    const QString versuchsnr = qEnvironmentVariable("VELKA_DEMO_AUTOSTART").trimmed();
    if (versuchsnr.isEmpty())
        return;
    auto *timer = new QTimer(window);
    auto schritt = std::make_shared<int>(0);
    auto versuche = std::make_shared<int>(0);
    QPointer<TFoClient> w(window);
    QObject::connect(timer, &QTimer::timeout, window, [w, timer, schritt, versuche, versuchsnr]() {
        auto melden = [&](const QString &text) {
            WriteProgramLog(7, QStringLiteral("Demo-Autostart ") + versuchsnr + QStringLiteral(": ") + text);
        };
        if (!w || Terminating() || ++*versuche > 300) {
            if (w && *versuche > 300)
                melden(QStringLiteral("abgebrochen"));
            timer->stop();
            return;
        }
        BenchLink *link = w->benchAnbindung() ? w->benchAnbindung()->link() : nullptr;
        if (!link || !link->linkUp())
            return;
        auto klicken = [&](const char *name) {
            QPushButton *b = w->button(QString::fromLatin1(name));
            if (!b || !b->isEnabled())
                return false;
            melden(b->text());
            b->click();
            return true;
        };
        switch (*schritt) {
        case 0: { // choose the test in the selector
            QComboBox *auswahl = w->paramPanel()->lookupVersuchsnr();
            if (!auswahl->isEnabled())
                return;
            QFocusEvent fokus(QEvent::FocusIn);
            QApplication::sendEvent(auswahl, &fokus); // entering the selector refills its list
            const int index = auswahl->findText(versuchsnr);
            if (index < 0) {
                melden(QStringLiteral("Versuch nicht gefunden"));
                timer->stop();
                return;
            }
            auswahl->setCurrentIndex(index);
            emit auswahl->activated(index);
            ++*schritt;
            break;
        }
        case 1:
            if (klicken("BtnParamsenden"))
                ++*schritt;
            break;
        case 2:
            if (link->benchHasTest() && klicken("BtnVorlauf")) {
                // The operator watches the devices of the running test.
                QTabWidget *seiten = w->pageControl();
                for (int i = 0; i < seiten->count(); ++i)
                    if (seiten->tabText(i) == QStringLiteral("Prüfstandwerte"))
                        seiten->setCurrentIndex(i);
                timer->stop();
                ++*schritt;
            }
            break;
        }
    });
    timer->start(200);
}

} // namespace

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
        DemoAutostartEinrichten(&window);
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
