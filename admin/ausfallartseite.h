#pragma once
// The part "Ausfallart" of "Zth-Auswertung": for every device of the test which layer of its heat
// path changed (the cumulative structure functions of its first and latest curves laid over each
// other), a table of all devices, the chosen device's two structure functions with the layers of the
// device type shaded on the capacitance axis, ΔR(C) with its noise band and the divergence point,
// and ΔR of the named layer over the cycles (evaluated on a worker thread); CSV export.
#include "ausfallart.h"

#include <QMap>
#include <QPointer>
#include <QVector>
#include <QWidget>

class QComboBox;
class QLabel;
class QTableWidget;
class QThread;
class QwtPlot;
class TDMVelka;

class TAusfallartSeite : public QWidget
{
    Q_OBJECT
public:
    TAusfallartSeite(TDMVelka *dm, qint32 auftragKey, const QString &versuchsnr, QWidget *parent = nullptr);
    ~TAusfallartSeite() override;

    // Evaluates every active device with stored curves and fills the table; false when none could be
    // read (the reason in meldung()).
    bool alleBewerten();
    // Shows the device in the plots and starts ΔR over the cycles for it.
    void bauteilZeigen(int bauteil);
    bool exportieren(const QString &pfad);

    const QMap<int, auswertung::Ausfallart> &ergebnisse() const { return m_erg; }
    // (cycle, ΔR) of the shown device's layer; empty until the worker is done.
    const std::vector<std::pair<double, double>> &verlauf() const { return m_verlauf; }
    bool verlaufLaeuft() const { return m_thread != nullptr; }
    QString meldung() const { return m_meldung; }

private:
    auswertung::Schichttabelle schichten() const;
    QVector<auswertung::Abkuehlkurve> kurvenLesen(int bauteil, QString *fehler);
    void plotsFuellen(int bauteil);

    TDMVelka *m_dm;
    qint32 m_key;
    QString m_versuchsnr, m_meldung;
    QVector<double> m_zeitbasis;
    QMap<int, auswertung::Ausfallart> m_erg;
    int m_gezeigt = 0;
    std::vector<std::pair<double, double>> m_verlauf;
    QThread *m_thread = nullptr;
    int m_auftrag = 0; // counts the started workers: only the latest one's result is shown

    QComboBox *m_bauform = nullptr;
    QTableWidget *m_tabelle = nullptr;
    QLabel *m_befund = nullptr;
    QwtPlot *m_struktur = nullptr, *m_deltaR = nullptr, *m_zyklen = nullptr;
};
