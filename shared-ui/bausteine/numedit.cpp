#include "numedit.h"

#include "korvlib_str.h"
#include "operatorprompt.h"
#include "feldformate.h"
#include "processenv.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWheelEvent>
#include <cmath>

namespace {

// Lets the wheel reach a pick list or spin field only while it has the focus; otherwise the
// event goes on to the widgets beneath (a scrolling page).
class RadFilter : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Wheel) {
            auto *w = qobject_cast<QWidget *>(o);
            if (w && !w->hasFocus()) {
                e->ignore();
                return true;
            }
        }
        return false;
    }
};

} // namespace

void RadNurMitFokus(QWidget *feld)
{
    static RadFilter *filter = new RadFilter(QCoreApplication::instance());
    if (!feld || feld->property("radNurMitFokus").toBool())
        return;
    feld->setProperty("radNurMitFokus", true);
    // Strong focus: a wheel turn over the field does not take the focus either.
    feld->setFocusPolicy(Qt::StrongFocus);
    feld->installEventFilter(filter);
}

void RadNurMitFokusUnter(QWidget *wurzel)
{
    if (!wurzel)
        return;
    for (QComboBox *c : wurzel->findChildren<QComboBox *>())
        RadNurMitFokus(c);
    for (QAbstractSpinBox *s : wurzel->findChildren<QAbstractSpinBox *>())
        if (!qobject_cast<TNumEdit *>(s))
            RadNurMitFokus(s);
}

TNumEdit::TNumEdit(QWidget *parent)
    : QDoubleSpinBox(parent)
{
    // Internal precision well beyond any display format; the display rounds.
    setDecimals(6);
    setRange(0, 1e9);
    setButtonSymbols(QAbstractSpinBox::NoButtons);
    // The value follows the text only when the entry is finished, never per keystroke.
    setKeyboardTracking(false);
    setAccelerated(true);
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    // The wheel acts only on the focused field (see wheelEvent); a wheel turn takes no focus.
    setFocusPolicy(Qt::StrongFocus);
    setDisplayFormat(QStringLiteral(",0"));
    connect(this, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &TNumEdit::wertGeaendert);
}

void TNumEdit::setDisplayFormat(const QString &format)
{
    if (format == m_format && suffix() == FormatSuffix(format))
        return;
    m_format = format;
    setSuffix(FormatSuffix(format));
    // Re-render the current value with the new format.
    lineEdit()->setText(textFromValue(value()));
}

void TNumEdit::setNachkomma(int n)
{
    m_nachkomma = qBound(0, n, 6);
}

QString TNumEdit::einheit() const
{
    return EinheitAusFormat(m_format);
}

void TNumEdit::setWert(double v)
{
    m_setzen = true;
    setValue(v);
    m_setzen = false;
    m_letzter = value();
}

void TNumEdit::setBereich(double min, double max)
{
    if (min == minimum() && max == maximum())
        return;
    m_setzen = true;
    setRange(min, max);
    m_setzen = false;
    m_letzter = value();
}

QString TNumEdit::textFromValue(double v) const
{
    return FixTextSep(FormatNachkomma(m_format), DecimalSeparator(), v);
}

static QString bereinigt(const QString &text, const QString &suffix)
{
    QString t = text;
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
    if (!ok || !std::isfinite(v))
        return value();
    const double f = std::pow(10.0, qMax(m_nachkomma, FormatNachkomma(m_format)));
    return std::round(v * f) / f;
}

QValidator::State TNumEdit::validate(QString &input, int &) const
{
    const QString t = bereinigt(input, suffix());
    if (t.isEmpty() || t == QLatin1String("-") || t == QLatin1String("."))
        return QValidator::Intermediate;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok)
        return QValidator::Invalid;
    return (v >= minimum() && v <= maximum()) ? QValidator::Acceptable : QValidator::Intermediate;
}

void TNumEdit::fixup(QString &input) const
{
    input = textFromValue(m_letzter) + suffix();
}

bool TNumEdit::bereichPruefen()
{
    bool ok = false;
    const double roh = bereinigt(lineEdit()->displayText(), suffix()).toDouble(&ok);
    if (!ok || !std::isfinite(roh))
        return true; // not a number: fixup() returns to the last value
    const double f = std::pow(10.0, qMax(m_nachkomma, FormatNachkomma(m_format)));
    const double v = std::round(roh * f) / f;
    if (v >= minimum() && v <= maximum())
        return true;
    m_setzen = true;
    setValue(m_letzter);
    m_setzen = false;
    lineEdit()->setText(textFromValue(m_letzter) + suffix());
    // The hint names the range as the operator reads it (with the load fields' "0 or" rule).
    QString bereich = toolTip();
    if (bereich.isEmpty())
        bereich = HinweisText(minimum(), maximum(), FormatNachkomma(m_format), einheit());
    ShowError(QStringLiteral("Wert außerhalb des zulässigen Bereichs\r") + bereich);
    return false;
}

void TNumEdit::eingabeAbschliessen()
{
    if (bereichPruefen())
        interpretText();
}

void TNumEdit::keyPressEvent(QKeyEvent *e)
{
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !bereichPruefen()) {
        // Refused: the field shows its last value again and nothing is taken over.
        selectAll();
        e->accept();
        return;
    }
    QDoubleSpinBox::keyPressEvent(e);
}

void TNumEdit::focusOutEvent(QFocusEvent *e)
{
    bereichPruefen();
    QDoubleSpinBox::focusOutEvent(e);
}

void TNumEdit::wheelEvent(QWheelEvent *e)
{
    if (!hasFocus()) {
        e->ignore();
        return;
    }
    QDoubleSpinBox::wheelEvent(e);
}

void TNumEdit::wertGeaendert()
{
    // With keyboard tracking off this runs once per finished entry (Enter, focus out, a step key)
    // and for programmatic changes.
    if (m_setzen)
        return;
    double v = value();
    if (pruefung) {
        const QString fehler = pruefung(v);
        if (!fehler.isEmpty()) {
            m_setzen = true;
            setValue(m_letzter);
            m_setzen = false;
            lineEdit()->setText(textFromValue(m_letzter) + suffix());
            ShowError(fehler);
            return;
        }
        if (v != value()) {
            m_setzen = true;
            setValue(v);
            m_setzen = false;
        }
    }
    m_letzter = value();
    emit eingabeUebernommen();
}
