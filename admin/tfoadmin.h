#pragma once
// Main window of the evaluation and administration program: the shared frame in its admin variant,
// joined to the admin's workflows (TAdminAnbindung) and its chart pages.
#include "charteinstellungen.h"
#include "hauptfenster.h"

#include <memory>

class TAbkuehlkurven;
class TAdminAnbindung;
class TBerichtAnbindung;
class TLebensdauerTrend;
class TWerteverlauf;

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
    TBerichtAnbindung *bericht() const { return m_bericht.get(); }

    // A second start asked this window to come up: the displayed test is loaded again.
    void ShowRaiseErhalten() override;

    // The chart pages of a loaded test record: its value history and cooling curves are marked
    // not loaded (compaction preset from its record count) and load when their page is shown.
    // seiteLaden false: the shown chart page is left for ChartseiteNeuLaden (a reload loads once).
    void ChartsLaden(TVersuchskopfDaten &rec, bool seiteLaden = true);
    // "Neu laden" on a chart page: that page loads its curves again from the database.
    void ChartseiteNeuLaden();
    TWerteverlauf *werteverlauf() const { return m_werte; }
    TAbkuehlkurven *abkuehlkurven() const { return m_akk; }
    TLebensdauerTrend *lebensdauerTrend() const { return m_lebensdauer; }
    TChartEinstellungen &chartEinstellungen() { return m_chartEinst; }

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    void chartSeitenAufbauen();

    std::unique_ptr<TAdminAnbindung> m_anbindung;
    std::unique_ptr<TBerichtAnbindung> m_bericht;
    TChartEinstellungen m_chartEinst;
    TWerteverlauf *m_werte = nullptr;
    TAbkuehlkurven *m_akk = nullptr;
    TLebensdauerTrend *m_lebensdauer = nullptr; // part "Trend" of the page "Lebensdauer"
};

extern TFoAdmin *FoAdmin;
