#pragma once
// The admin's page "Lebensdauer": a tab widget (`LebensdauerTeile`) holding the parts of the
// lifetime evaluation, each a widget of its own.

class QTabWidget;
class TFoAdmin;

// The page's tab widget; the page is added to the window's pages when it is not there yet.
QTabWidget *LebensdauerTeile(TFoAdmin *fenster);
// Adds the part "Statistik" (Weibull fits and lifetime models of stored tests).
void LebensdauerStatistikAnlegen(TFoAdmin *fenster);
