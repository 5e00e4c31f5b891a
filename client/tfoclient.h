#pragma once
// Main window of the bench program: the shared frame (pages, parameter editor, left panel with
// the run buttons, popup menu, keys) in its client variant.
#include "hauptfenster.h"

class TFoClient : public TVelkaHauptfenster
{
    Q_OBJECT
public:
    explicit TFoClient(QWidget *parent = nullptr);

protected:
    void closeEvent(QCloseEvent *e) override;
};

extern TFoClient *FoClient;
