#pragma once
// Part "Trend" of the admin's page "Lebensdauer": for the loaded test and one watched quantity, the
// end-of-life evaluation of every device (table: state, onset, forecast with its 90 % interval, cycle
// of the limit crossing and the look before it, steps, reference used, scatter) and the relative
// trend of the chosen device (raw values, block medians, limit, marks, forecast with its band;
// below it the rise over the device's early trend with h). The table can be exported as CSV.
#include "lebensende.h"
#include "lebensendegroessen.h"
#include "messdatenleser.h"

#include <QWidget>
#include <array>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QwtPlot;
class QwtPlotCurve;
class QwtPlotMarker;
class QwtPlotZoneItem;
class QwtPlotTextLabel;
class TDMVelka;
struct TVersuchskopfDaten;

// The page "Lebensdauer" of the admin window with its parts (QTabWidget "LebensdauerTeile"); found
// or created, so that every part adds itself the same way.
class QTabWidget;
QTabWidget *LebensdauerTeile(QTabWidget *pageControl);

class TLebensdauerTrend : public QWidget
{
    Q_OBJECT
public:
    explicit TLebensdauerTrend(QWidget *parent = nullptr);

    void setDatenmodul(TDMVelka *dm) { m_dm = dm; }
    void setKopf(const TVersuchskopfDaten *kopf) { m_kopf = kopf; }
    // A test was loaded: the evaluation is out of date and runs when the part is next shown.
    void VersuchGeladen();
    // The part became visible: loads when out of date.
    void SeiteGezeigt();
    // Reads the rows of the test again and evaluates every device.
    void NeuLaden();
    // A running test: the rows stored since the last read are added to the devices' values and
    // detectors (nothing is read again); states, table and the shown trend follow. Rows read, or
    // -1 with *fehler. Nothing happens while the part is not loaded.
    int LiveNachladen(QString *fehler);
    // Writes the table as CSV (list separator and decimal separator of the program). false: not written.
    bool CsvSchreiben(const QString &datei, QString *fehler = nullptr) const;

    struct Geraet {
        int bauteil = 0;
        std::vector<double> zyklen, werte;
        auswertung::LebensendeErgebnis ergebnis;
        auswertung::LebensendeVerfolgung verfolgung; // the detector fed with every value so far
    };
    const std::vector<Geraet> &geraete() const { return m_geraete; }
    int gezeigtesBauteil() const { return m_gezeigt; }

protected:
    void showEvent(QShowEvent *e) override;

private:
    void auswerten(int groesse); // the rows read are of this quantity
    void tabelleFuellen();
    void infoZeigen();
    void zeigen(int bauteil);
    void exportieren();
    void achsenAngleichen();

    TDMVelka *m_dm = nullptr;
    const TVersuchskopfDaten *m_kopf = nullptr;
    bool m_geladen = false, m_laedt = false;
    std::vector<Geraet> m_geraete;
    int m_gezeigt = 0;
    QString m_gelesen; // name of the quantity the devices were evaluated for
    int m_gelesenIndex = 0; // and its index
    TZeilenPosition m_position; // where the next read of a running test starts
    long m_zeilen = 0; // rows read
    bool m_trendVeraltet = false; // the shown device got values since its trend was drawn
    TLebensendeEinstellungen m_einst;

    QComboBox *m_groesse = nullptr;
    QPushButton *m_laden = nullptr, *m_export = nullptr;
    QLabel *m_info = nullptr;
    QTableWidget *m_tabelle = nullptr;
    QwtPlot *m_trend = nullptr, *m_cusum = nullptr;
    QwtPlotCurve *m_roh = nullptr, *m_mediane = nullptr, *m_fit = nullptr, *m_s = nullptr;
    QwtPlotMarker *m_grenze = nullptr, *m_h = nullptr;
    std::array<QwtPlotMarker *, 3> m_marken {}; // onset, alarm, limit reached
    QwtPlotZoneItem *m_band = nullptr;
    QwtPlotTextLabel *m_cusumHinweis = nullptr; // the word during the run-in
};
