/*
 * Shows the shared modal warning box and writes the warning to the program log, with carriage
 * returns turned into spaces so the entry stays on one line. While the program is terminating no
 * box opens: WarnungZeigen returns at once and WarnungOkAbbrechen answers false, as if cancelled.
 */
#include "warndialog.h"

#include "korvlib_logging.h"
#include "processenv.h"

#include <QMessageBox>
#include <QPushButton>

namespace {

int zeigen(QWidget *parent, const QString &text, bool frage)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Achtung"), text,
        frage ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::StandardButtons(QMessageBox::Ok), parent);
    box.setObjectName(QStringLiteral("WarningDialog"));
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    if (frage) {
        box.button(QMessageBox::Cancel)->setText(QStringLiteral("Abbrechen"));
        box.setDefaultButton(QMessageBox::Cancel);
    }
    return box.exec();
}

} // namespace

void WarnungZeigen(QWidget *parent, const QString &text)
{
    if (Terminating())
        return;
    // A plain hint is logged before the box is shown.
    WriteProgramLog(6, QStringLiteral("Warnung: ") + QString(text).replace(QLatin1Char('\r'), QLatin1Char(' ')));
    zeigen(parent, text, false);
}

bool WarnungOkAbbrechen(QWidget *parent, const QString &text)
{
    if (Terminating())
        return false;
    // Any result other than Ok, such as Escape, counts as cancel; the question is logged only
    // after the answer, with the answer appended.
    const bool ok = zeigen(parent, text, true) == QMessageBox::Ok;
    WriteProgramLog(6,
        QStringLiteral("Warnung: ") + QString(text).replace(QLatin1Char('\r'), QLatin1Char(' '))
            + (ok ? QStringLiteral(" - OK") : QStringLiteral(" - Abbrechen")));
    return ok;
}
