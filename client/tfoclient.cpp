#include "tfoclient.h"

#include "korvlib_ini.h"
#include "korvlib_logging.h"
#include "processenv.h"

#include <QCloseEvent>

TFoClient *FoClient = nullptr;

TFoClient::TFoClient(QWidget *parent)
    : TVelkaHauptfenster(false, parent)
{
    setObjectName(QStringLiteral("FoClient"));
}

void TFoClient::closeEvent(QCloseEvent *e)
{
    // From here on timers, the bench link, the log and the message window stop their work.
    Env().terminating = true;
    // Close query of the frame: timers stopped, datasets closed, database disconnected.
    TVelkaHauptfenster::closeEvent(e);
    if (e->isAccepted())
        WriteProgramLog(1, QStringLiteral("Terminate"));
}
