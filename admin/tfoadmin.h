#pragma once
// Main window of the evaluation and administration program.
#include <QMainWindow>

class TFoAdmin : public QMainWindow
{
    Q_OBJECT
public:
    explicit TFoAdmin(QWidget *parent = nullptr);
};

extern TFoAdmin *FoAdmin;
