/*
 * Puts page contents into the main window's page control and builds the value history and
 * cooling-curve pages into it, wiring each to the parameter panel, the settings store and the
 * popup's chart output and graphics setup.
 */
#include "chartseiten.h"
#include "zeitbasis.h"

#include "abkuehlkurven.h"
#include "chartausgabe.h"
#include "charteinstellungen.h"
#include "fosetupcharts.h"
#include "hauptfenster.h"
#include "parampanel.h"
#include "werteverlauf.h"

#include <QLayout>
#include <QTabWidget>
#include <QVBoxLayout>

bool SeiteFuellen(QTabWidget *seiten, const QString &seitenName, QWidget *inhalt)
{
    // findChild searches all descendants of the page control; with no such page or no content
    // nothing changes and false is returned.
    QWidget *seite = seiten ? seiten->findChild<QWidget *>(seitenName) : nullptr;
    if (!seite || !inhalt)
        return false;
    QLayout *l = seite->layout();
    if (!l) {
        l = new QVBoxLayout(seite);
        l->setContentsMargins(0, 0, 0, 0);
    }
    // Existing items are taken out and their widgets deleted, so a later call replaces the
    // content.
    while (QLayoutItem *it = l->takeAt(0)) {
        delete it->widget();
        delete it;
    }
    l->addWidget(inhalt);
    return true;
}

TChartSeiten ChartSeitenAufbauen(TVelkaHauptfenster *fenster, TChartEinstellungen &e,
    const std::function<void(TWerteverlauf *)> &programmTeil)
{
    const bool admin = e.admin;
    TChartSeiten s;
    LoadChartSettings(e);
    TWerteverlauf *werte = new TWerteverlauf(admin, e);
    s.werte = werte;
    werte->setKopf(&fenster->paramPanel()->record());
    // programmTeil runs before the page is placed and before its series exist.
    if (programmTeil)
        programmTeil(werte);
    SeiteFuellen(fenster->pageControl(), QStringLiteral("Tab_Werteverlauf"), werte);
    QObject::connect(fenster->paramPanel(), &TParamPanel::limitLinienAktualisieren, werte,
        &TWerteverlauf::LimitLinienAktualisieren);
    werte->SerienErzeugen();
    werte->ApplyChartDisplay();
    // e is captured by reference and must outlive the page.
    QObject::connect(werte, &TWerteverlauf::einstellungenGeaendert, fenster, [&e] { SaveChartSettings(e); });

    s.akk = new TAbkuehlkurven(admin, e);
    s.akk->setKopf(&fenster->paramPanel()->record());
    s.akk->setZeitbasis(AbkuehlkurveZeitbasisLesen(AbkuehlkurveZeitbasisPfad()));
    SeiteFuellen(fenster->pageControl(), QStringLiteral("Tab_Abkuehlkurven"), s.akk);
    s.akk->SerienErzeugen();
    ChartAusgabeVerbinden(fenster->mainPopup(), admin, fenster->pageControl(), s.werte, s.akk, e,
        [fenster] { return fenster->paramPanel()->record().VERSUCHSNR; });
    GrafikSetupVerbinden(fenster->mainPopup(), admin, s.werte, s.akk, e);
    return s;
}
