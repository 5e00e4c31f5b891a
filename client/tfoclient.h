#pragma once
// Main window of the bench program.
#include <QMainWindow>

class TFoClient : public QMainWindow
{
    Q_OBJECT
public:
    explicit TFoClient(QWidget *parent = nullptr);

protected:
    void closeEvent(QCloseEvent *e) override;
};

extern TFoClient *FoClient;
