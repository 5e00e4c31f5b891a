/*
 * Routes the program's messages, questions and start-up screen to the widget classes, creating the
 * message window lazily from the settings read last. When VELKA_NONINTERACTIVE is 1, each
 * question, notice and start-up message is printed to stderr instead, and questions answer no, so
 * an unattended run does not wait for input.
 */
#include "widgetprompt.h"

#include "processenv.h"
#include "tfoeingabe.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <cstdio>

namespace {

void toStderr(const QString &kind, const QString &text)
{
    // The output is flushed at once so the line appears even if the process ends soon after.
    std::fprintf(stderr, "%s: %s\n", qPrintable(kind), text.toLocal8Bit().constData());
    std::fflush(stderr);
}

QString boxTitle()
{
    // The title is the product name, else the program name, else the application's name.
    const ProcessEnv &env = Env();
    if (!env.productName.isEmpty())
        return env.productName;
    return env.programName.isEmpty() ? QCoreApplication::applicationName() : env.programName;
}

} // namespace

// An unset or non-numeric variable reads as 0, which keeps the interactive mode.
WidgetPrompt::WidgetPrompt()
    : m_nonInteractive(qEnvironmentVariableIntValue("VELKA_NONINTERACTIVE") == 1)
{ }

WidgetPrompt::~WidgetPrompt()
{
    delete m_msg;
    // Closing the start-up screen also restores a busy cursor that it may have set.
    m_startup.close();
}

void WidgetPrompt::readSettings()
{
    m_msgSettings = TFoMsg::readSettings();
    m_startup.readSettings();
    delete m_msg; // a new window takes the new settings at its next use
}

TFoMsg *WidgetPrompt::messageWindow()
{
    if (!m_msg)
        m_msg = new TFoMsg(m_msgSettings);
    return m_msg;
}

void WidgetPrompt::showError(const QString &text, int placement, bool keep)
{
    if (Terminating())
        return;
    messageWindow()->showError(text, placement, keep);
}

void WidgetPrompt::showInfo(const QString &text, bool stayOnTop, int placement)
{
    if (Terminating())
        return;
    messageWindow()->showInfo(text, stayOnTop, placement);
}

void WidgetPrompt::showSysInfo(const QString &text)
{
    if (Terminating())
        return;
    messageWindow()->showSysInfo(text);
}

void WidgetPrompt::hideMsg()
{
    if (m_msg)
        m_msg->hideMsg();
}

bool WidgetPrompt::askYesNo(const QString &text)
{
    if (m_nonInteractive) {
        toStderr(QStringLiteral("Frage (Nein)"), text);
        return false;
    }
    return TFoEingabe::askYesNo(text);
}

bool WidgetPrompt::askYesNoDefaultNo(const QString &text)
{
    if (m_nonInteractive) {
        toStderr(QStringLiteral("Frage (Nein)"), text);
        return false;
    }
    return TFoEingabe::askYesNo(text, false);
}

void WidgetPrompt::showNotice(const QString &text)
{
    if (m_nonInteractive) {
        toStderr(QStringLiteral("Hinweis"), text);
        return;
    }
    TFoEingabe::showNotice(text);
}

void WidgetPrompt::startupMessage(const QString &text, bool plainInfo)
{
    if (m_nonInteractive) {
        toStderr(boxTitle(), text);
        return;
    }
    QMessageBox box(
        plainInfo ? QMessageBox::Information : QMessageBox::Question, boxTitle(), text, QMessageBox::Ok);
    box.exec();
}

bool WidgetPrompt::askAbortIgnore(const QString &text)
{
    if (m_nonInteractive) {
        toStderr(boxTitle() + QStringLiteral(" (Abbrechen)"), text);
        return false;
    }
    // Abort is the default button, so Enter aborts. Only Ignore returns true, and the
    // non-interactive answer is abort.
    QMessageBox box(QMessageBox::Warning, boxTitle(), text, QMessageBox::Abort | QMessageBox::Ignore);
    box.setDefaultButton(QMessageBox::Abort);
    return box.exec() == QMessageBox::Ignore;
}

void WidgetPrompt::showStartup(bool force)
{
    m_startup.show(force);
}
void WidgetPrompt::startupActivity(const QString &text)
{
    m_startup.activity(text);
}
void WidgetPrompt::closeStartup()
{
    m_startup.close();
}
