#pragma once
// The test report in the admin: the popup item and the button "Prüfbericht (PDF)" on the page
// "Versuchsparameter" write the report of the displayed test into a PDF chosen by the operator,
// with progress and cancel.
#include <QAction>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <functional>

class TDMVelka;
class TFoAdmin;

class TBerichtAnbindung : public QObject
{
    Q_OBJECT
public:
    TBerichtAnbindung(TFoAdmin *fenster, TDMVelka *dm);
    ~TBerichtAnbindung() override;

    // Asks for the file, writes the report, says where it is (or why not).
    void Erstellen();

    QPushButton *knopf() const { return m_knopf; }
    QAction *menuepunkt() const { return m_menue; }

private:
    QString dateiWaehlen(const QString &vorschlag);

    TFoAdmin *m_fenster;
    TDMVelka *m_dm;
    QPointer<QPushButton> m_knopf;
    QPointer<QAction> m_menue;
    bool m_laeuft = false;
};
