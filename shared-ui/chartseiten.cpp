#include "chartseiten.h"

#include <QLayout>
#include <QTabWidget>
#include <QVBoxLayout>

bool SeiteFuellen(QTabWidget *seiten, const QString &seitenName, QWidget *inhalt)
{
    QWidget *seite = seiten ? seiten->findChild<QWidget *>(seitenName) : nullptr;
    if (!seite || !inhalt)
        return false;
    QLayout *l = seite->layout();
    if (!l) {
        l = new QVBoxLayout(seite);
        l->setContentsMargins(0, 0, 0, 0);
    }
    while (QLayoutItem *it = l->takeAt(0)) {
        delete it->widget();
        delete it;
    }
    l->addWidget(inhalt);
    return true;
}
