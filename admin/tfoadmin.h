#pragma once
// Main window of the evaluation and administration program: the shared frame in its admin variant.
#include "charteinstellungen.h"
#include "hauptfenster.h"

class TAbkuehlkurven;
class TWerteverlauf;

class TFoAdmin : public TVelkaHauptfenster
{
    Q_OBJECT
public:
    explicit TFoAdmin(QWidget *parent = nullptr);

    // The chart pages of a loaded test record: its value history and cooling curves are marked
    // not loaded (compaction preset from its record count) and load when their page is shown.
    void ChartsLaden(TVersuchskopfDaten &rec);
    TWerteverlauf *werteverlauf() const { return m_werte; }
    TAbkuehlkurven *abkuehlkurven() const { return m_akk; }
    TChartEinstellungen &chartEinstellungen() { return m_chartEinst; }

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    void chartSeitenAufbauen();
    void versuchWahlVerbinden();
    void versuchGewaehlt(int index);

    TChartEinstellungen m_chartEinst;
    TWerteverlauf *m_werte = nullptr;
    TAbkuehlkurven *m_akk = nullptr;
};

extern TFoAdmin *FoAdmin;
