/*
 * Builds the client main window on the shared frame, ties its popup menu actions to the live chart
 * pages and owns the bench link. The constructor builds the chart pages once and keeps the value
 * history page and the cooling curve page in m_werte and m_akk, where the menu lambdas and the
 * bench wiring reach them. BenchLinkErzeugen creates the link and BenchLinkFreigeben shuts it down
 * and frees it; the destructor calls BenchLinkFreigeben. Two environment variables add a delayed
 * switch to a demo page and a periodic chart statistics line on stderr.
 */
#include "tfoclient.h"

#include "abkuehlkurven.h"
#include "benchanbindung.h"
#include "chartausgabe.h"
#include "chartseiten.h"
#include "fosetupcharts.h"
#include "korvlib_ini.h"
#include "korvlib_logging.h"
#include "parampanel.h"
#include "processenv.h"
#include "werteverlauf.h"
#include "zeitbasis.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QTableWidget>
#include <QTimer>
#include <cstdio>

// Starts null; nothing in this file assigns it.
TFoClient *FoClient = nullptr;

TFoClient::TFoClient(QWidget *parent)
    : TVelkaHauptfenster(false, parent)
{
    setObjectName(QStringLiteral("FoClient"));
    chartSeitenAufbauen();
}

void TFoClient::chartSeitenAufbauen()
{
    // Set before the settings are handed to ChartSeitenAufbauen, so the pages are built with the
    // client, not the admin, settings.
    m_chartEinst.admin = false;
    const TChartSeiten seiten = ChartSeitenAufbauen(this, m_chartEinst, [](TWerteverlauf *w) {
        // The hours the value history covers come from Chartsettings.client, with 12 as the
        // default.
        w->setStunden(ReadIniInteger(
            QStringLiteral("Chartsettings.client"), QStringLiteral("Anz_Stunden_Werteverlauf"), 12));
    });
    m_werte = seiten.werte;
    m_akk = seiten.akk;
    // The legend counts as visible only when the cooling curve page has a legend widget and that
    // widget is shown; a null legend gives false.
    akkLegendeSichtbar = [this] { return m_akk->legende() && m_akk->legende()->isVisible(); };
    // Actions are looked up by object name; if the popup has no such action, that feature is not
    // wired at all.
    if (QAction *a = mainPopup()->findChild<QAction *>(QStringLiteral("Menu_AKKLegende")))
        connect(a, &QAction::triggered, this, [this] {
            if (QWidget *l = m_akk->legende())
                l->setVisible(!l->isVisible());
        });
    // Demonstrations: a page shown some time after the start (VELKA_DEMO_SEITE, VELKA_DEMO_SEITE_MS).
    const QString demoSeite = qEnvironmentVariable("VELKA_DEMO_SEITE");
    if (!demoSeite.isEmpty())
        connect(this, &TVelkaHauptfenster::ersteAktivierung, this, [this, demoSeite] {
            bool ok = false;
            const int ms = qEnvironmentVariableIntValue("VELKA_DEMO_SEITE_MS", &ok);
            // The delay is 8000 ms when VELKA_DEMO_SEITE_MS is missing or not a whole number.
            QTimer::singleShot(ok ? ms : 8000, this, [this, demoSeite] {
                // Every tab whose caption matches is selected in turn, so with duplicate captions
                // the last one wins; with no match nothing changes.
                for (int i = 0; i < pageControl()->count(); ++i)
                    if (pageControl()->tabText(i) == demoSeite)
                        pageControl()->setCurrentIndex(i);
            });
        });
    // Measurements of long runs (bench/client_ui): the points the live charts hold and how they were
    // drawn, every VELKA_CHART_STATISTIK_MS milliseconds on the error output.
    bool statistikOk = false;
    const int statistikMs = qEnvironmentVariableIntValue("VELKA_CHART_STATISTIK_MS", &statistikOk);
    // A value of zero, a negative value or an unparsable value leaves the statistics off.
    if (statistikOk && statistikMs > 0) {
        // The timer is parented to the window, so it is deleted with the window.
        auto *t = new QTimer(this);
        connect(t, &QTimer::timeout, this, [this] {
            std::fprintf(stderr, "VELKA_CHARTS punkte=%lld stunden=%.2f zeichnungen=%d vollbilder=%d (fenster=%d achse=%d ohne_bild=%d ersetzt=%d)\n",
                static_cast<long long>(m_werte->punkteGehalten()), m_werte->stundenGehalten(), m_werte->neuzeichnungen(),
                m_werte->vollbilder(), m_werte->vollbilder(0), m_werte->vollbilder(1), m_werte->vollbilder(2),
                m_werte->vollbilder(3));
            std::fflush(stderr);
        });
        t->start(statistikMs);
    }
    if (QAction *a = mainPopup()->findChild<QAction *>(QStringLiteral("Menu_AlleKurvenan")))
        connect(a, &QAction::triggered, this, [this] {
            m_werte->ShowAllCurves();
            m_werte->ApplyChartDisplay();
            SaveChartSettings(m_chartEinst);
        });
    if (QAction *a = mainPopup()->findChild<QAction *>(QStringLiteral("Menu_Kurvenanzeigeloeschen")))
        connect(a, &QAction::triggered, this, [this] {
            if (m_werte->ClearValueHistory(false))
                m_akk->ClearCoolingCurves(true);
        });
}

TFoClient::~TFoClient()
{
    // The link is shut down and freed in the body, while the frame base class is still alive.
    BenchLinkFreigeben();
}

void TFoClient::BenchLinkErzeugen()
{
    // A second call keeps the existing link.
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
    // If the frame's close query is refused, the window stays open and the log entry, the settings
    // save and the bench shutdown below are skipped.
    if (!e->isAccepted())
        return;
    WriteProgramLog(1, QStringLiteral("Terminate"));
    // The chart settings are saved only on an accepted close.
    SaveChartSettings(m_chartEinst);
    // Then the bench connection: closed and waited for (bounded), the window stays responsive.
    if (m_bench)
        m_bench->shutdown();
}
