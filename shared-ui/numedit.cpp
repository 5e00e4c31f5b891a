/*
 * Implements TNumEdit as a QDoubleSpinBox whose text is made and parsed through its display
 * format. textFromValue renders with the format's decimals and the process separator.
 * valueFromText strips the suffix, accepts comma or point and rounds, and validate lets partial
 * input stand. On editingFinished, eingabeFertig runs the optional check: it either stores the
 * value as m_letzter or restores the last accepted value and text.
 */
#include "numedit.h"

#include "korvlib_str.h"
#include "operatorprompt.h"
#include "paramrules.h"
#include "processenv.h"

#include <QLineEdit>
#include <cmath>

TNumEdit::TNumEdit(QWidget *parent)
    : QDoubleSpinBox(parent)
{
    // Internal precision well beyond any display format; the display rounds.
    setDecimals(6);
    // Default range; callers narrow it (setRange or setBereich).
    setRange(0, 1e9);
    setButtonSymbols(QAbstractSpinBox::NoButtons);
    setKeyboardTracking(true);
    setAccelerated(true);
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    setDisplayFormat(QStringLiteral(",0"));
    connect(this, &QAbstractSpinBox::editingFinished, this, &TNumEdit::eingabeFertig);
}

void TNumEdit::setDisplayFormat(const QString &format)
{
    m_format = format;
    // The suffix is derived from the format before re-rendering, so suffix() and the text agree.
    setSuffix(FormatSuffix(format));
    // Re-render the current value with the new format.
    lineEdit()->setText(textFromValue(value()));
}

void TNumEdit::setNachkomma(int n)
{
    // Clamped to 0..6, the internal precision set by setDecimals(6).
    m_nachkomma = qBound(0, n, 6);
}

QString TNumEdit::einheit() const
{
    return EinheitAusFormat(m_format);
}

void TNumEdit::setWert(double v)
{
    setValue(v);
    // Read back after setValue, so the stored value is the clamped one: a v above maximum() is
    // stored as maximum().
    m_letzter = value();
}

QString TNumEdit::textFromValue(double v) const
{
    return FixTextSep(FormatNachkomma(m_format), DecimalSeparator(), v);
}

static QString bereinigt(const QString &text, const QString &suffix)
{
    QString t = text;
    // First an exact suffix match, then a whitespace-tolerant one. With suffix " mV", the input
    // "500mV" matches the trimmed "mV" and becomes "500".
    if (!suffix.isEmpty() && t.endsWith(suffix))
        t.chop(suffix.size());
    else if (!suffix.trimmed().isEmpty() && t.trimmed().endsWith(suffix.trimmed()))
        t = t.trimmed().chopped(suffix.trimmed().size());
    t = t.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    return t;
}

double TNumEdit::valueFromText(const QString &text) const
{
    bool ok = false;
    const double v = bereinigt(text, suffix()).toDouble(&ok);
    // Unparsable or non-finite text leaves the current value unchanged.
    if (!ok || !std::isfinite(v))
        return value();
    // Rounds to the larger of input precision and format decimals. For example, nachkomma 0 with a
    // three-decimal format gives f = 1000, so 0.61234 becomes 0.612.
    const double f = std::pow(10.0, qMax(m_nachkomma, FormatNachkomma(m_format)));
    return std::round(v * f) / f;
}

QValidator::State TNumEdit::validate(QString &input, int &) const
{
    const QString t = bereinigt(input, suffix());
    // Empty input, a lone "-" or a lone "." are Intermediate so typing can go on.
    if (t.isEmpty() || t == QLatin1String("-") || t == QLatin1String("."))
        return QValidator::Intermediate;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok)
        return QValidator::Invalid;
    // Out of range is Intermediate, not Invalid, so "2" can be typed on the way to "20" when the
    // minimum is 10.
    return (v >= minimum() && v <= maximum()) ? QValidator::Acceptable : QValidator::Intermediate;
}

void TNumEdit::eingabeFertig()
{
    double v = value();
    // Without a check, an unchanged value needs no work. With a check, every finished entry is
    // checked again.
    if (v == m_letzter && !pruefung)
        return;
    if (pruefung) {
        const QString fehler = pruefung(v);
        if (!fehler.isEmpty()) {
            // Signals are blocked while the value is restored, so the revert is not reported as a
            // new value. The text is set explicitly so the refused input disappears.
            const QSignalBlocker block(this);
            setValue(m_letzter);
            lineEdit()->setText(textFromValue(m_letzter) + suffix());
            ShowError(fehler);
            emit eingabeAbgelehnt(fehler);
            return;
        }
        // The check receives v by reference and may adjust it; the adjusted value is applied here.
        if (v != value())
            setValue(v);
    }
    m_letzter = value();
}
