#pragma once
// The part "Statistik" of the admin's lifetime page: the stored tests to choose (with their ΔTj),
// the Weibull probability plot of the chosen devices (failures at Bernard ranks adjusted for the
// suspensions, suspensions as marks, the fitted line with its 90 % band), the table of the fit,
// and for tests at several swings the lifetime model with its plot; CSV export and a picture.

#include "lebensdauerdaten.h"
#include "weibull.h"
#include "weibull_lebensmodell.h"

#include <QMap>
#include <QWidget>
#include <functional>

class FbDatabase;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;
class QwtPlot;

class TLebensdauerStatistik : public QWidget
{
    Q_OBJECT
public:
    // datenbank: the connection to read from (nullptr while there is none)
    explicit TLebensdauerStatistik(std::function<FbDatabase *()> datenbank, QWidget *parent = nullptr);

    // Reads the list of tests with their devices again.
    void VersucheLaden();
    // Evaluates the ticked tests (done on every change of the choice and of the model).
    void Auswerten();
    bool CsvSchreiben(const QString &pfad, QString *fehler = nullptr) const;
    bool BildSchreiben(const QString &pfad) const;

    const auswertung::WeibullAuswertung &weibull() const { return m_weibull; }
    const auswertung::LebensmodellErgebnis &modell() const { return m_modell; }
    QString modellGrund() const { return m_modellGrund; }

protected:
    void showEvent(QShowEvent *e) override;

private:
    void csvExportClicked();
    void bildClicked();
    void weibullZeichnen(const QVector<LebensdauerGeraet> &geraete);
    void modellZeichnen(const QVector<LebensdauerGeraet> &geraete);
    void tabelleFuellen();
    QVector<LebensdauerGeraet> gewaehlteGeraete() const;

    std::function<FbDatabase *()> m_datenbank;
    QListWidget *m_liste = nullptr;
    QComboBox *m_modellWahl = nullptr;
    QLineEdit *m_festQ = nullptr, *m_festP = nullptr;
    QPushButton *m_neuLaden = nullptr, *m_csv = nullptr, *m_bild = nullptr;
    QLabel *m_meldung = nullptr;
    QTableWidget *m_tabelle = nullptr, *m_modellTabelle = nullptr;
    QwtPlot *m_weibullPlot = nullptr, *m_lebensPlot = nullptr;
    QWidget *m_plots = nullptr;

    QMap<qint32, LebensdauerDaten> m_daten; // per test key
    bool m_geladen = false, m_fuellen = false;
    auswertung::WeibullAuswertung m_weibull;
    auswertung::LebensmodellErgebnis m_modell;
    QVector<LebensdauerGeraet> m_gewaehlt;
    QString m_modellGrund; // why there is no lifetime model (empty while there is one)
};
