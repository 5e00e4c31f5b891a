#include "tfoadmin.h"

TFoAdmin *FoAdmin = nullptr;

TFoAdmin::TFoAdmin(QWidget *parent)
    : TVelkaHauptfenster(true, parent)
{
    setObjectName(QStringLiteral("FoAdmin"));
}
