#pragma once
// Main window of the evaluation and administration program: the shared frame in its admin variant,
// joined to the admin's workflows (TAdminAnbindung).
#include "hauptfenster.h"

#include <memory>

class TAdminAnbindung;

class TFoAdmin : public TVelkaHauptfenster
{
    Q_OBJECT
public:
    explicit TFoAdmin(QWidget *parent = nullptr);
    ~TFoAdmin() override;

    // Creates the workflows with the window's data module (after the data module and the forms).
    void AnbindungErzeugen();
    void AnbindungFreigeben();
    TAdminAnbindung *anbindung() const { return m_anbindung.get(); }

    // A second start asked this window to come up: the displayed test is loaded again.
    void ShowRaiseErhalten() override;

private:
    std::unique_ptr<TAdminAnbindung> m_anbindung;
};

extern TFoAdmin *FoAdmin;
