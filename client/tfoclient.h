#pragma once
// Main window of the bench program: the shared frame (pages, parameter editor, left panel with
// the run buttons, popup menu, keys) in its client variant, joined to the bench link.
#include "charteinstellungen.h"
#include "hauptfenster.h"

#include <memory>

class TBenchAnbindung;
class TAbkuehlkurven;
class TWerteverlauf;

class TFoClient : public TVelkaHauptfenster
{
    Q_OBJECT
public:
    explicit TFoClient(QWidget *parent = nullptr);
    ~TFoClient() override;

    // Creates the bench link with the window's data module (after the data module and the other
    // forms); it starts polling at the first activation.
    void BenchLinkErzeugen();
    // Closes the bench connection (if not already closed) and frees the link; before the data
    // module goes.
    void BenchLinkFreigeben();
    TBenchAnbindung *benchAnbindung() const { return m_bench.get(); }
    // The live chart pages (the bench wiring feeds them).
    TWerteverlauf *werteverlauf() const { return m_werte; }
    TAbkuehlkurven *abkuehlkurven() const { return m_akk; }
    TChartEinstellungen &chartEinstellungen() { return m_chartEinst; }

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    void chartSeitenAufbauen();

    std::unique_ptr<TBenchAnbindung> m_bench;
    TChartEinstellungen m_chartEinst;
    TWerteverlauf *m_werte = nullptr;
    TAbkuehlkurven *m_akk = nullptr;
};

extern TFoClient *FoClient;
