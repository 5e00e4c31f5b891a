#pragma once
// Number field of the parameter editor: a real value shown with a display format such as
// ",0.000 s;" or "0.0 %" (decimals and unit taken from the format), the process decimal separator
// and no thousands separator. What is typed stays as typed until the entry is finished (Enter,
// Tab, focus leaves); only then is it taken over, checked and reported. An optional check refuses
// an entry; the field then returns to its last accepted value and text and reports the refusal
// through the message window. A typed number outside the field's range is refused the same way,
// with the allowed range in the message.
#include <QDoubleSpinBox>
#include <functional>

class TNumEdit : public QDoubleSpinBox
{
    Q_OBJECT
public:
    explicit TNumEdit(QWidget *parent = nullptr);

    void setDisplayFormat(const QString &format);
    QString displayFormat() const { return m_format; }
    // Decimal places of the value (input precision); the display follows the format.
    void setNachkomma(int n);
    int nachkomma() const { return m_nachkomma; }
    QString einheit() const;

    // Sets the value programmatically and makes it the last accepted value (no entry signal).
    void setWert(double v);
    // Range and format changes that leave the field as it is do not touch the text.
    void setBereich(double min, double max);
    double letzterWert() const { return m_letzter; }

    // Called when an entry is finished: may change the value; a non-empty result refuses it.
    std::function<QString(double &wert)> pruefung;

    QString textFromValue(double v) const override;
    double valueFromText(const QString &text) const override;
    QValidator::State validate(QString &input, int &pos) const override;
    // Text that cannot become a value returns to the last accepted one (never to 0 or the minimum).
    void fixup(QString &input) const override;

    // Finishes an entry still being typed, with the range check and the field's own check.
    void eingabeAbschliessen();

signals:
    // A finished entry (or a programmatic setValue) was accepted; the value may have been adjusted
    // by the check.
    void eingabeUebernommen();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    // The wheel changes the value only while the field has the focus; otherwise it scrolls what
    // lies beneath.
    void wheelEvent(QWheelEvent *e) override;

private:
    // A typed number outside the range is refused: the allowed range is shown and the field
    // returns to its last accepted value and text. false: refused.
    bool bereichPruefen();
    void wertGeaendert();
    QString m_format;
    int m_nachkomma = 0;
    double m_letzter = 0;
    bool m_setzen = false;
};

// Pick lists and spin fields take the wheel only while they have the focus (number fields of the
// class above do so themselves). For one field, or for every pick list and spin field below root.
void RadNurMitFokus(QWidget *feld);
void RadNurMitFokusUnter(QWidget *wurzel);
