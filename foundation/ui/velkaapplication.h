#pragma once
// The application object of both programs. An error that escapes an event handler does not end
// an unattended program: it is logged with its text, shown in the message window, and the event
// loop carries on.
#include <QApplication>

class VelkaApplication : public QApplication
{
public:
    VelkaApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

    // Logs and shows one escaped error (public for tests).
    static void FehlerMelden(const QString &text);
};
