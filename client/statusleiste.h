#pragma once
// The client's status strip below the pages: the status grid `StatusAnzeige` (captions from
// section "Statuszeile"), the CAN status line `Canstatus`, the bench clock `Uhrzeit`, the activity
// label `LT`, the set-temperature panel `Panel_Solltemp` and the last message of the bench link.
// It also places the string values (flow and return temperature, flow, pressure, LWS) into the
// string panels of "Prüfstandwerte".
#include <QWidget>
#include <array>

class QCheckBox;
class QLabel;
class QLineEdit;
class QTableWidget;
class TPruefstandwerte;

class TStatusleiste : public QWidget
{
    Q_OBJECT
public:
    // titel: the ten captions of "Statuszeile".
    TStatusleiste(const QStringList &titel, QWidget *parent = nullptr);

    // The string panels of the page get their value fields (`Temp_Vorlauf1`, `Temp_Ruecklauf1`,
    // `Durchfluss1`, `Druck_s1`, `Temp_LWS1`, ... for strings 1 to 3).
    void strangfelderEinsetzen(TPruefstandwerte *seite, bool druck, bool lws);

    QTableWidget *statusAnzeige() const { return m_grid; }
    QLabel *canstatus() const { return m_can; }
    QLineEdit *uhrzeit() const { return m_uhr; }
    QLabel *lt() const { return m_lt; }
    QLabel *meldung() const { return m_meldung; }
    QWidget *panelSolltemp() const { return m_solltemp; }
    QLineEdit *solltempAnzeige() const { return m_solltempAnzeige; }
    QCheckBox *solltempErreicht() const { return m_erreicht; }
    QLabel *labAuswahlpruefling() const { return m_auswahl; }

    // Row 1 of the grid, columns 0..10.
    void zeileSetzen(const QStringList &werte);
    // Writes the column widths ("Statuszeile", "Spaltenbreite_NN"); the chart settings call it.
    // The operator changes a width by dragging the border between two columns of the grid.
    void spaltenbreitenSpeichern() const;
    void hintergrundSetzen(const QColor &c);
    // String s (1..3): flow and return temperature, flow, pressure, LWS temperature.
    void strangwerteSetzen(
        int s, double vorlauf, double ruecklauf, double durchfluss, double druck, double lws);

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    // Column whose right border lies within a few pixels of x (viewport coordinates), or -1.
    int spaltenrand(int x) const;
    void gridbreiteAnpassen();
    QTableWidget *m_grid;
    int m_ziehSpalte = -1, m_ziehStart = 0, m_ziehBreite = 0;
    QLabel *m_can, *m_lt, *m_meldung;
    QLineEdit *m_uhr;
    QWidget *m_solltemp;
    QLineEdit *m_solltempAnzeige;
    QCheckBox *m_erreicht;
    QLabel *m_auswahl;
    std::array<std::array<QLineEdit *, 5>, 4> m_strang {};
};
