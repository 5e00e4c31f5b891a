#pragma once
// The window "Zth-Auswertung": the thermal evaluation of one stored cooling curve of the displayed
// test (T(t) with both T(0) estimates and the fit, Zth(t) with its fit and residuals, the
// time-constant spectrum, the cumulative structure function with the device's first and last
// curve), its table, CSV export and picture; and "Rth über Zyklen", the total thermal resistance
// of every stored curve of the chosen devices against the cycle number, with progress and cancel.
#include "zth.h"
#include "zthkurven.h"

#include <QMap>
#include <QVector>
#include <QWidget>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTabWidget;
class QwtPlot;
class TDMVelka;

class TZthAuswertung : public QWidget
{
    Q_OBJECT
public:
    TZthAuswertung(TDMVelka *dm, qint32 auftragKey, const QString &versuchsnr, QWidget *parent = nullptr);

    // Chooses the device, the curve (ZthErsterZyklus, ZthLetzterZyklus or a cycle number) and the
    // kind (zth: 1 Zth curves, 0 ordinary, -1 Zth when there are any) and evaluates.
    void auswahlSetzen(int bauteil, int zyklus, int zth);
    bool auswerten(); // false: nothing to evaluate (the reason is in the table and the message)
    // Writes the results (table, Zth and fit, spectrum, networks, structure function) as CSV.
    bool exportieren(const QString &pfad);
    // Saves the evaluation page as a picture (PNG).
    bool bildSpeichern(const QString &pfad);
    // The devices offered (those of the test).
    QVector<int> bauteile() const { return m_testBauteile; }
    // Evaluates every stored curve of the checked devices; false when cancelled or failed.
    bool rthUeberZyklen();

    const auswertung::ZthErgebnis &ergebnis() const { return m_erg; }
    const ZthKurve &kurve() const { return m_kurve; }
    // Per device: (cycle, Rth_gesamt, lower, upper 90 % bound) of the last "Rth über Zyklen".
    struct RthPunkt {
        int zyklus;
        double rth, u90, o90;
    };
    const QMap<int, QVector<RthPunkt>> &rthVerlauf() const { return m_verlauf; }
    QString meldung() const { return m_meldung; }
    bool abgebrochen() const { return m_abgebrochen; }

private:
    void aufbauen();
    void zeigen();
    void tabelleFuellen();
    // The results as rows of cells (name, value, further values): the table and the CSV.
    QVector<QStringList> ergebnisZeilen(bool datei) const;
    bool kurveAuswerten(const ZthKurve &k, auswertung::ZthErgebnis &e) const;
    QVector<double> zeitbasis();

    TDMVelka *m_dm;
    qint32 m_key;
    QString m_versuchsnr, m_meldung;
    QVector<double> m_zeitbasis;
    ZthKurve m_kurve;
    auswertung::ZthErgebnis m_erg;
    // First and last curve of the device, for the overlay of the structure function.
    auswertung::ZthErgebnis m_erste, m_letzte;
    bool m_ersteOk = false, m_letzteOk = false;
    bool m_abgebrochen = false;
    QMap<int, QVector<RthPunkt>> m_verlauf;

    QComboBox *m_bauteil = nullptr, *m_kurvenwahl = nullptr, *m_art = nullptr;
    QSpinBox *m_zyklus = nullptr;
    QTabWidget *m_tabs = nullptr;
    QWidget *m_seite = nullptr;
    QwtPlot *m_temp = nullptr, *m_zth = nullptr, *m_rest = nullptr, *m_spektrum = nullptr,
            *m_struktur = nullptr, *m_diff = nullptr, *m_rthPlot = nullptr;
    QLabel *m_rthHinweis = nullptr; // says that a cancelled run shows partial curves
    QVector<int> m_testBauteile; // the devices of the test
    QTableWidget *m_tabelle = nullptr;
    QListWidget *m_bauteile = nullptr;
};
