#include "lebensdauerseite.h"

#include "lebensdauerstatistik.h"
#include "tdmvelka.h"
#include "tfoadmin.h"

#include <QTabWidget>
#include <QVBoxLayout>

QTabWidget *LebensdauerTeile(TFoAdmin *fenster)
{
    QTabWidget *seiten = fenster->pageControl();
    if (auto *teile = seiten->findChild<QTabWidget *>(QStringLiteral("LebensdauerTeile")))
        return teile;
    auto *seite = new QWidget;
    seite->setObjectName(QStringLiteral("Tab_Lebensdauer"));
    auto *l = new QVBoxLayout(seite);
    l->setContentsMargins(0, 0, 0, 0);
    auto *teile = new QTabWidget(seite);
    teile->setObjectName(QStringLiteral("LebensdauerTeile"));
    l->addWidget(teile);
    seiten->addTab(seite, QStringLiteral("Lebensdauer"));
    return teile;
}

void LebensdauerStatistikAnlegen(TFoAdmin *fenster)
{
    auto *statistik = new TLebensdauerStatistik([fenster]() -> FbDatabase * {
        return fenster->datenmodul() ? &fenster->datenmodul()->Db() : nullptr;
    });
    LebensdauerTeile(fenster)->addTab(statistik, QStringLiteral("Statistik"));
}
