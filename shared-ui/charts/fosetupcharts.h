#pragma once
// "Auswahl Grafiken und Prüflinge": display flags, devices, colours, margins and titles of the
// charts, with live preview (every change is applied at once through the callback) and cancel that
// restores everything as it was when the dialog opened.
#include "charteinstellungen.h"

#include <QDialog>
#include <QPair>
#include <QVector>
#include <functional>

class QCheckBox;
class QListWidget;
class QListWidgetItem;
class TFarbBox;

class TFoSetupCharts : public QDialog
{
    Q_OBJECT
public:
    TFoSetupCharts(
        bool admin, TChartEinstellungen &e, std::function<void()> rueckruf, QWidget *parent = nullptr);
    // Fills the controls, remembers the current values and shows the dialog without blocking.
    void zeigen();
    QListWidget *chartListe(int k) const { return m_charts[size_t(k)]; }
    QListWidget *geraeteListe(int s) const { return m_geraete[size_t(s)]; }
    QCheckBox *pfad(int s) const { return m_pfad[size_t(s)]; }

protected:
    void done(int r) override;

private:
    void fuellen();
    void uebernehmen(); // controls -> settings, then the callback
    void pfadGeklickt(int s);
    void geraetGeklickt();
    int flagVonItem(int k, int item) const; // quantity flag of a list item (0: none)
    // A colour box editing one colour of the settings (live, restored by cancel).
    TFarbBox *farbBox(const QString &name, QColor *wert);

    bool m_admin;
    TChartEinstellungen &m_e;
    TChartEinstellungen m_vorher;
    std::function<void()> m_rueckruf;
    std::array<QListWidget *, 7> m_charts {};
    std::array<QListWidget *, 4> m_geraete {};
    std::array<QCheckBox *, 4> m_pfad {};
    QCheckBox *m_alle = nullptr;
    QVector<QPair<TFarbBox *, QColor *>> m_farbBoxen;
    bool m_fuellen = false;
};

// Item texts of the chart list k (1 … 6) of the dialog: section "Listen", key "Chart" k "_Kurven"
// (added with the designed items when missing).
QStringList ChartListenTexte(int k);

class QMenu;
class TAbkuehlkurven;
class TWerteverlauf;
// Popup item "Grafik-Setup": opens the dialog (once at a time) with the charts following it;
// afterwards the settings are saved and the display applied once more.
void GrafikSetupVerbinden(
    QMenu *popup, bool admin, TWerteverlauf *werte, TAbkuehlkurven *akk, TChartEinstellungen &e);
