#pragma once
// Number field of the parameter editor: a real value shown with a display format such as
// ",0.000 s;" or "0.0 %" (decimals and unit taken from the format), the process decimal separator
// and no thousands separator. What is typed stays as typed until the entry is finished (Enter,
// Tab, focus leaves); only then is it taken over, checked and reported. An optional check refuses
// an entry; the field then returns to its last accepted value and text and reports the refusal
// through the message window.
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

signals:
    // A finished entry (or a programmatic setValue) was accepted; the value may have been adjusted
    // by the check.
    void eingabeUebernommen();

private:
    void wertGeaendert();
    QString m_format;
    int m_nachkomma = 0;
    double m_letzter = 0;
    bool m_setzen = false;
};
