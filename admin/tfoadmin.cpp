/*
 * Builds the admin main window on the shared frame. The constructor adds the chart pages, puts the
 * life-time trend first among the parts of the page "Lebensdauer" and creates its statistics.
 * Loading a test hands its record and the window's data module to the value history, the cooling
 * curves and the trend. The first two then load when their tab becomes current or on a reload. The
 * workflow objects exist only once a data module does, are released before the window goes, and
 * reload the test when a second start raises the window.
 */
#include "tfoadmin.h"

#include "abkuehlkurven.h"
#include "adminanbindung.h"
#include "berichtanbindung.h"
#include "chartausgabe.h"
#include "chartseiten.h"
#include "fosetupcharts.h"
#include "korvlib_ini.h"
#include "lebensdauerseite.h"
#include "lebensdauertrend.h"
#include "operatorprompt.h"
#include "parampanel.h"
#include "processenv.h"
#include "tdmvelka.h"
#include "werteverlauf.h"
#include "zeitbasis.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QMenu>
#include <QTabWidget>
#include <QTimer>

TFoAdmin *FoAdmin = nullptr;

TFoAdmin::TFoAdmin(QWidget *parent)
    : TVelkaHauptfenster(true, parent)
{
    setObjectName(QStringLiteral("FoAdmin"));
    chartSeitenAufbauen();
    m_lebensdauer = new TLebensdauerTrend;
    LebensdauerTeile(pageControl())->insertTab(0, m_lebensdauer, QStringLiteral("Trend"));
    LebensdauerStatistikAnlegen(this);
}

// ---------------------------------------------------------------------------------------------
// Chart pages

void TFoAdmin::chartSeitenAufbauen()
{
    m_chartEinst.admin = true;
    // The callback hands a value-history chart the window's timers named "Spintimer" and
    // "VerdichtenTimer".
    const TChartSeiten seiten = ChartSeitenAufbauen(this, m_chartEinst, [this](TWerteverlauf *w) {
        w->setTimer(timer(QStringLiteral("Spintimer")), timer(QStringLiteral("VerdichtenTimer")));
    });
    m_werte = seiten.werte;
    m_akk = seiten.akk;

    // Each chart sits inside its tab, so the current tab is compared with the chart's parent
    // widget; the data module is set again so the page reads from the window's current one before
    // loading.
    connect(pageControl(), &QTabWidget::currentChanged, this, [this](int) {
        if (pageControl()->currentWidget() == m_werte->parentWidget()) {
            m_werte->setDatenmodul(datenmodul());
            m_werte->SeiteGezeigt();
        } else if (pageControl()->currentWidget() == m_akk->parentWidget()) {
            m_akk->setDatenmodul(datenmodul());
            m_akk->LoadCoolingCurves();
        }
    });
}

void TFoAdmin::ChartseiteNeuLaden()
{
    if (pageControl()->currentWidget() == m_werte->parentWidget()) {
        m_werte->setDatenmodul(datenmodul());
        m_werte->NeuLaden();
    } else if (pageControl()->currentWidget() == m_akk->parentWidget()) {
        // The load of the test has emptied the curves and loaded them again when the page is
        // shown; this only loads what is still missing.
        m_akk->setDatenmodul(datenmodul());
        m_akk->LoadCoolingCurves();
    }
}

void TFoAdmin::ChartsLaden(TVersuchskopfDaten &rec, bool seiteLaden)
{
    m_werte->setKopf(&rec);
    m_werte->setDatenmodul(datenmodul());
    m_werte->geraeteWaehlen(rec.BELEGUNG_AKTUELL);
    m_werte->VersuchGeladen();
    m_akk->setKopf(&rec);
    m_akk->setDatenmodul(datenmodul());
    // Marks the curves not loaded; a shown cooling-curve page loads them at once.
    m_akk->VersuchGeladen();
    m_lebensdauer->setKopf(&rec);
    m_lebensdauer->setDatenmodul(datenmodul());
    m_lebensdauer->VersuchGeladen();
    m_werte->ApplyChartDisplay();
    // With seiteLaden false nothing loads here, so a reload that calls ChartseiteNeuLaden
    // afterwards reads the shown page only once.
    if (seiteLaden && pageControl()->currentWidget() == m_werte->parentWidget())
        m_werte->SeiteGezeigt();
}

void TFoAdmin::closeEvent(QCloseEvent *e)
{
    TVelkaHauptfenster::closeEvent(e);
    // Settings are saved only when the base class accepted the close; a refused close keeps the
    // window open and writes nothing.
    if (e->isAccepted())
        SaveChartSettings(m_chartEinst);
}

TFoAdmin::~TFoAdmin()
{
    AnbindungFreigeben();
}

void TFoAdmin::AnbindungErzeugen()
{
    // A second call, or a call while no data module exists, does nothing; both objects are created
    // together with the same module.
    if (!m_anbindung && datenmodul()) {
        m_anbindung = std::make_unique<TAdminAnbindung>(this, datenmodul());
        m_bericht = std::make_unique<TBerichtAnbindung>(this, datenmodul());
    }
}

void TFoAdmin::AnbindungFreigeben()
{
    m_bericht.reset();
    m_anbindung.reset();
}

void TFoAdmin::ShowRaiseErhalten()
{
    // Nothing reloads before the workflows exist or while the program is terminating.
    if (m_anbindung && !Terminating())
        m_anbindung->Neuladen();
}
