/*
 * Builds the admin's Lebensdauer page from parts by forwarding to the page-control overload and
 * adding tabs.
 */
#include "lebensdauerseite.h"

#include "lebensdauerstatistik.h"
#include "lebensdauertrend.h"
#include "tdmvelka.h"
#include "tfoadmin.h"

#include <QTabWidget>

QTabWidget *LebensdauerTeile(TFoAdmin *fenster)
{
    return LebensdauerTeile(fenster->pageControl());
}

void LebensdauerStatistikAnlegen(TFoAdmin *fenster)
{
    // The database is looked up on each call, giving null while the window has no data module.
    auto *statistik = new TLebensdauerStatistik([fenster]() -> FbDatabase * {
        return fenster->datenmodul() ? &fenster->datenmodul()->Db() : nullptr;
    });
    LebensdauerTeile(fenster)->addTab(statistik, QStringLiteral("Statistik"));
}
