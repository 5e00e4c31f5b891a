#include "tfoadmin.h"

#include "korvlib_ini.h"
#include "processenv.h"

TFoAdmin *FoAdmin = nullptr;

TFoAdmin::TFoAdmin(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FoAdmin"));
    setWindowTitle(Env().productInfo + QStringLiteral(" GeräteNr. ")
        + ReadIniString(QStringLiteral("Programm"), QStringLiteral("Anlagen_Nr"), QStringLiteral("xxxx")));
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("Panel_Unten"));
    setCentralWidget(central);
    resize(1940, 1100);
}
