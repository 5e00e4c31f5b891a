/*
 * Overrides event delivery so that an exception thrown by an event handler is caught, logged and
 * shown. notify then reports the event as not handled.
 */
#include "velkaapplication.h"

#include "korvlib_logging.h"
#include "operatorprompt.h"

#include <exception>

VelkaApplication::VelkaApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{ }

bool VelkaApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        FehlerMelden(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        FehlerMelden(QStringLiteral("Unbekannter Fehler"));
    }
    return false;
}

void VelkaApplication::FehlerMelden(const QString &text)
{
    // An error raised while the previous one is shown is only logged.
    static bool melden = false;
    WriteProgramLog(7, QStringLiteral("Unbehandelter Fehler: ") + text);
    // The static flag keeps ShowError from being re-entered by an error raised while it runs.
    // Exceptions from ShowError itself are swallowed, so nothing escapes notify.
    if (melden)
        return;
    melden = true;
    try {
        ShowError(text);
    } catch (...) { }
    melden = false;
}
