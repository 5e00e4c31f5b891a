#pragma once
// Group display of one device position on the client's page "Prüfstandwerte": 31 number
// displays (caption, value with fixed decimals, unit), the device-type picture and a status
// lamp. Which displays are shown, where and how is configured once per field name in the
// sections "Pruefstandanzeige.<field>" and applies to every display of the process.
#include <QFrame>
#include <QPixmap>
#include <QVector>
#include <array>

class QLabel;
class TLed;

// One number display: caption left, value, unit right; empty while inactive.
class TNumAnzeige : public QWidget
{
    Q_OBJECT
public:
    explicit TNumAnzeige(QWidget *parent = nullptr);
    void einrichten(
        const QString &caption, const QString &einheit, int nachkomma, int labelBreite, int leftSpace);
    void setWert(double v);
    double wert() const { return m_wert; }
    void setLeer(bool leer);
    QString wertText() const;
    void setHintergrund(const QColor &c, const QColor &text);
    QString caption() const;
    QString einheit() const;
    int nachkomma() const { return m_nachkomma; }
    QLabel *captionLabel() const { return m_caption; }
    // Widths a caption, a full value and the unit need in a font.
    struct Masse {
        int caption = 0, wert = 0, einheit = 0;
    };
    static Masse masse(const QFont &f, const QString &caption, const QString &einheit, int nachkomma);
    QLabel *wertLabel() const { return m_wertLabel; }

protected:
    void changeEvent(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void zeigen();
    // Caption, value and unit placed by the font's measure: the configured label width and space
    // are kept where the texts fit, widened where they would be cut.
    void platzieren();
    int m_labelBreite = 50, m_leftSpace = 0;
    QLabel *m_caption, *m_wertLabel, *m_einheit;
    double m_wert = 0;
    int m_nachkomma = 1;
    bool m_leer = true;
};


// Value description shared by all displays of the process (filled by the first display).
struct TPA_Spec {
    QString feld;
    bool zeigen = false;
    int hoehe = 20, breite = 150, labelBreite = 50, left = 0, leftSpace = 0, top = 0, nachkomma = 1;
    int farbe = 0; // background colour number
    QString caption, einheit;
    int fontsize = 8;
};
// Clears the shared description table (tests; a running program keeps it until it ends).
void GroupanzeigeSpecZuruecksetzen();
const QVector<TPA_Spec> &GroupanzeigeSpecs();

class TGroupanzeige_Std : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(bool aktiv READ aktiv WRITE setAktiv)
public:
    explicit TGroupanzeige_Std(QWidget *parent = nullptr);

    QString Caption() const;
    void setCaption(const QString &c);
    bool aktiv() const { return m_aktiv; }
    void setAktiv(bool on);
    void setBilder(const QVector<QPixmap> *bilder) { m_bilder = bilder; }

    // Applies the settings (once per display at activation).
    void anpassen();
    // Values in the order PV, Durchfluss, VG, ig, tvd_0, dtVD, tVDEnde, tVDAnfang, VDEnde, VDAnfang,
    // tvm_0, dtVm, tvmende, tvmanfang, vmende, vmanfang, vfende, vfanfang, rthd, rthc, rthb, rtha,
    // tmaxkk, two unused, tmaxd, tmind, tmaxc, tminc, tmaxb, tminb, tmaxa, tmina.
    void setvalues(bool messen, int status, int bauteiltyp, const std::array<double, 33> &werte);

    TNumAnzeige *anzeige(const QString &feld) const;
    TLed *lampe() const { return m_led; }
    QLabel *bild() const { return m_bt; }
    static QStringList feldnamen(); // the 31 fields in the order of anpassen

private:
    QLabel *m_btnr;
    QLabel *m_bt;
    TLed *m_led;
    QVector<TNumAnzeige *> m_anzeigen;
    std::array<TNumAnzeige *, 33> m_wertAnzeige {}; // the display of each value of setvalues
    const QVector<QPixmap> *m_bilder = nullptr;
    bool m_aktiv = true;
    bool m_aktivZeigen = false;
    int m_fontInaktiv = 14, m_fontAktiv = 16, m_rand = 5;
};

// The displays of the page "Prüfstandwerte": "T 1".."T 9", "T 11".."T 19", "T 21".."T 29" in three
// string columns; positions beyond a string's device count are hidden.
class TPruefstandwerte : public QWidget
{
    Q_OBJECT
public:
    explicit TPruefstandwerte(QWidget *parent = nullptr);
    void anpassen(const std::array<int, 3> &bauteile);
    TGroupanzeige_Std *anzeige(int bauteilNr) const;
    QVector<TGroupanzeige_Std *> alle() const { return m_alle; }

private:
    QVector<TGroupanzeige_Std *> m_alle;
};
