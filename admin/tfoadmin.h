#pragma once
// Main window of the evaluation and administration program: the shared frame in its admin variant.
#include "hauptfenster.h"

class TFoAdmin : public TVelkaHauptfenster
{
    Q_OBJECT
public:
    explicit TFoAdmin(QWidget *parent = nullptr);
};

extern TFoAdmin *FoAdmin;
