#pragma once
// The page "Abkühlkurven": the cooling curves of every device on ChartAK against a logarithmic
// time axis (ms), with the device list, the curve options and the CSV export. The admin shows the
// first and the last stored curve of the displayed test; the client the latest curve received from
// the bench, with the legend of the fit results.
#include "charteinstellungen.h"
#include "messdaten.h"

#include <QPair>
#include <QVector>
#include <QWidget>
#include <array>
#include <qwt_plot.h>

class QCheckBox;
class QListWidget;
class QPushButton;
class QTableWidget;
class QwtPlotCurve;
class QwtPlotZoomer;
class TDMVelka;

// Labels and range of the logarithmic time axis (ms): every table entry above start is labelled up
// to the first entry above ende, whose value - 0.1 becomes the end.
struct TZeitachse {
    QVector<QPair<double, QString>> labels;
    double start = 0.005, ende = 0;
};
TZeitachse ZeitachseBeschriften(double start, double ende);
// Value format of the time axis after a zoom to [min, max].
QString ZoomFormat(double min, double max);

// Kinds of curves: first or last curve, tVm or tDiode, normal or Zth, measured or extrapolated.
struct TAkkArt {
    bool letzte = true, diode = false, zth = false, extrapoliert = false;
    int index() const { return (letzte ? 8 : 0) + (diode ? 4 : 0) + (zth ? 2 : 0) + (extrapoliert ? 1 : 0); }
    QString titel(int nr) const; // "Last_tVm_07", "First_tD_Zth_EX07", ...
};

class TAbkuehlkurven : public QWidget
{
    Q_OBJECT
public:
    TAbkuehlkurven(bool admin, TChartEinstellungen &einst, QWidget *parent = nullptr);

    void setKopf(TVersuchskopfDaten *kopf) { m_kopf = kopf; }
    void setDatenmodul(TDMVelka *dm) { m_dm = dm; }
    // The time base (s, as read from "Abkuehlkurve_T.csv"); held in ms.
    void setZeitbasis(const QVector<double> &sekunden);

    void SerienErzeugen();
    void ShowCoolingCurves();
    void FeedCoolingCurves(int nr);
    void SetCoolingCurveVisibility();
    void LabelTimeAxis();
    void ClearCoolingCurves(bool mitDaten);
    // The window's device flags and colours (changed by the chart set-up or "Alle Kurven zeigen"):
    // the device list shows the flags, the curves take the colours and are shown again.
    void GeraeteUebernehmen();
    // Admin: marks the curves not loaded (a test was loaded); loads when the page is shown.
    void VersuchGeladen();
    void LoadCoolingCurves();
    // Client: a curve received from the bench (slot index of the link) and a fit result.
    void kurveEmpfangen(const TAbkuehlkurve &k, bool extrapoliert);
    void fitErgebnis(int zeile, int spalte, const QString &text);
    // Writes the CSV files into the folder with the name pattern (no dialog); the file names written.
    QStringList exportieren(const QString &ordner, const QString &muster);
    void ExportCoolingCurves();

    QwtPlot *chart() const { return m_chart; }
    QwtPlotCurve *serie(const QString &titel) const;
    QCheckBox *check(const QString &name) const;
    QListWidget *kanaele() const { return m_kanaele; }
    QTableWidget *legende() const { return m_legende; }
    TAKKurven &kurven(const TAkkArt &a) { return m_sets[size_t(a.index())]; }
    double zeitMax() const { return m_zeitMax; }
    bool gezoomt() const { return m_gezoomt; }

signals:
    // Admin: "Zth-Auswertung" for the device (0: none chosen), its first curve (else the last),
    // of the Zth curves (1), the ordinary ones (0) or the Zth curves when there are any (-1).
    void zthAuswertungGewuenscht(int bauteilNr, bool ersteKurve, int zth);

protected:
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void panelAufbauen();
    void kanalGeklickt();
    void feedMeasuredCurve(QwtPlotCurve *c, int start, const TChartValues &y, int anzahl);
    bool sichtbar(int nr, const TAkkArt &a) const;
    QVector<TAkkArt> arten() const; // the kinds of this program and its options
    void yAchse();
    void zeitachseDarstellen(); // value format, title, colour and position of the time axis
    void achsenDialog(int achse, const QPoint &global);
    void legendePlatzieren();
    // Every stored curve of the kind, one column each; false when cancelled.
    bool alleAusDb(
        bool diode, bool zth, const QString &ordner, const QString &name, QStringList &geschrieben);

    bool m_admin;
    TChartEinstellungen &m_e;
    TVersuchskopfDaten *m_kopf = nullptr;
    TDMVelka *m_dm = nullptr;
    QwtPlot *m_chart = nullptr;
    QwtPlotZoomer *m_zoomer = nullptr;
    QListWidget *m_kanaele = nullptr;
    QTableWidget *m_legende = nullptr;
    TChartValues m_zeit; // ms
    std::array<TAKKurven, 16> m_sets;
    QHash<QString, QwtPlotCurve *> m_serien;
    bool m_erzeugt = false;
    bool m_geladen = false;
    bool m_gezoomt = false;
    double m_zeitMax = 0; // upper bound of the time axis when not zoomed (ms)
};
