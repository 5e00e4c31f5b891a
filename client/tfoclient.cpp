#include "tfoclient.h"

#include "korvlib_ini.h"
#include "korvlib_logging.h"
#include "processenv.h"

#include <QCloseEvent>

TFoClient *FoClient = nullptr;

TFoClient::TFoClient(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FoClient"));
    setWindowTitle(Env().productInfo + QStringLiteral(" GeräteNr. ")
        + ReadIniString(QStringLiteral("Programm"), QStringLiteral("Anlagen_Nr"), QStringLiteral("xxxx")));
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("Panel_Main"));
    setCentralWidget(central);
    resize(1940, 1100);
}

void TFoClient::closeEvent(QCloseEvent *e)
{
    // From here on timers, the bench link, the log and the message window stop their work.
    Env().terminating = true;
    WriteProgramLog(1, QStringLiteral("Terminate"));
    QMainWindow::closeEvent(e);
}
