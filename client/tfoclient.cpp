#include "tfoclient.h"

#include "benchanbindung.h"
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

TFoClient::~TFoClient()
{
    BenchLinkFreigeben();
}

void TFoClient::BenchLinkErzeugen()
{
    if (!m_bench)
        m_bench = std::make_unique<TBenchAnbindung>(this, datenmodul());
}

void TFoClient::BenchLinkFreigeben()
{
    if (!m_bench)
        return;
    m_bench->shutdown();
    m_bench.reset();
}

void TFoClient::closeEvent(QCloseEvent *e)
{
    // From here on timers, the bench link, the log and the message window stop their work.
    Env().terminating = true;
    // Close query of the frame: timers stopped, datasets closed, database disconnected.
    TVelkaHauptfenster::closeEvent(e);
    if (!e->isAccepted())
        return;
    WriteProgramLog(1, QStringLiteral("Terminate"));
    // Then the bench connection: closed and waited for (bounded), the window stays responsive.
    if (m_bench)
        m_bench->shutdown();
}
