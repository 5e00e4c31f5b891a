#pragma once
// The pages "Kalibrierdaten" and "T/I-Profil" of both main windows: the calibration chart
// `ChartTK` (one tVm and one tD series per device, temperature over voltage), the calibration
// lines of the displayed test, the profile chart (set temperature and current over time) with its
// points, and the two import buttons. The pages show the window's test record and file lines;
// the bench program adds its calibration panel to the calibration page.
#include "kalibrierung.h"

#include <QColor>
#include <QObject>
#include <QTimer>
#include <functional>

class QPushButton;
class QTableWidget;
class QVBoxLayout;
class QWidget;
class QwtPlot;
class QwtPlotCurve;

class TKaliProfilSeiten : public QObject
{
    Q_OBJECT
public:
    // Builds the content into the two (empty or stretched) pages. admin: the evaluation program
    // (its captions and its warning dialog for "Zuerst einen Versuch laden").
    TKaliProfilSeiten(QWidget *kaliSeite, QWidget *profilSeite, bool admin, QObject *parent = nullptr);

    // The test and file lines the pages show and the imports change.
    void setDaten(TVersuchskopfDaten *rec, TKalibrierdaten *daten);
    // Redraw from the record (the calibration page coalesces bursts of calibration points).
    void kalibrierungZeigen();
    void kalibrierungAnfordern();
    void profilZeigen();

    // Import of calibration files and of a profile into the displayed test.
    void KalibrierdatenImportierenClick();
    void ProfilImportierenClick();
    // The file choice of the imports; the default is the file dialog in the "ImportPath" directory.
    std::function<QString(const QString &titel, const QString &verzeichnis)> dateiWaehlen;
    // Client: valid parameters of an imported calibration file go to its calibration panel.
    std::function<void(const TKaliParameter &)> parameterUebernehmen;
    // Imports are ignored while this says so (the program is closing).
    std::function<bool()> gesperrt;
    // Whether the calibration curves of a device are shown (the window's device selection of the
    // charts); unset: every device.
    std::function<bool(int nr)> geraetGezeigt;
    // The colour of a device's curves (the window's device colours); unset: a fixed palette.
    std::function<QColor(int nr)> geraetFarbe;

    QwtPlot *chartTK() const { return m_chartTK; }
    QwtPlot *chartProfil() const { return m_chartProfil; }
    QTableWidget *kaliGrid() const { return m_kaliGrid; }
    QTableWidget *profilGrid() const { return m_profilGrid; }
    QPushButton *btnImportKali() const { return m_importKali; }
    QPushButton *btnImportProfil() const { return m_importProfil; }
    // Room on the calibration page for the program's own controls (left of the chart).
    QVBoxLayout *kaliPanelPlatz() const { return m_platz; }
    // Points shown in the calibration chart (all series).
    int kaliPunkte() const;

protected:
    // A double click on the profile chart opens the chart editor for it.
    bool eventFilter(QObject *o, QEvent *e) override;

signals:
    // Something was imported: the window shows the record again (RecToAnz) and saves as it does.
    void importiert();

private:
    TImportDialoge dialoge();
    QwtPlotCurve *kurve(int nr, bool tD);

    bool m_admin = false;
    TVersuchskopfDaten *m_rec = nullptr;
    TKalibrierdaten *m_daten = nullptr;
    QwtPlot *m_chartTK, *m_chartProfil;
    QTableWidget *m_kaliGrid, *m_profilGrid;
    QPushButton *m_importKali, *m_importProfil;
    QVBoxLayout *m_platz;
    QwtPlotCurve *m_profilT, *m_profilI;
    QVector<QwtPlotCurve *> m_kurven; // index 2 * nr + tD
    QTimer m_neuZeichnen;
};
