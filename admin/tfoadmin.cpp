#include "tfoadmin.h"

#include "adminanbindung.h"
#include "processenv.h"

TFoAdmin *FoAdmin = nullptr;

TFoAdmin::TFoAdmin(QWidget *parent)
    : TVelkaHauptfenster(true, parent)
{
    setObjectName(QStringLiteral("FoAdmin"));
}

TFoAdmin::~TFoAdmin()
{
    AnbindungFreigeben();
}

void TFoAdmin::AnbindungErzeugen()
{
    if (!m_anbindung && datenmodul())
        m_anbindung = std::make_unique<TAdminAnbindung>(this, datenmodul());
}

void TFoAdmin::AnbindungFreigeben()
{
    m_anbindung.reset();
}

void TFoAdmin::ShowRaiseErhalten()
{
    if (m_anbindung && !Terminating())
        m_anbindung->Neuladen();
}
