#pragma once
// The operator prompt of the programs: message window, question dialog, start-up screen and the
// modal start-up messages as widgets. With VELKA_NONINTERACTIVE=1 in the environment nothing
// modal is shown: modal texts go to stderr and the safe default is taken (questions "Nein",
// Abort/Ignore "Abort"); the non-modal message window still appears.
#include "operatorprompt.h"
#include "tfomsg.h"
#include "tfostartupbrenmar.h"

#include <QPointer>

class WidgetPrompt : public OperatorPrompt
{
public:
    WidgetPrompt();
    ~WidgetPrompt() override;

    // Reads the message window's and the start-up screen's settings (after the library start-up).
    void readSettings();
    bool nonInteractive() const { return m_nonInteractive; }
    void setNonInteractive(bool on) { m_nonInteractive = on; }

    // The message window, created on first use.
    TFoMsg *messageWindow();
    StartupScreen &startupScreen() { return m_startup; }

    void showError(const QString &text, int placement, bool keep) override;
    void showInfo(const QString &text, bool stayOnTop, int placement) override;
    void showSysInfo(const QString &text) override;
    void hideMsg() override;
    bool askYesNo(const QString &text) override;
    bool askYesNoDefaultNo(const QString &text) override;
    void showNotice(const QString &text) override;
    void startupMessage(const QString &text, bool plainInfo) override;
    bool askAbortIgnore(const QString &text) override;
    void showStartup(bool force) override;
    void startupActivity(const QString &text) override;
    void closeStartup() override;

private:
    TFoMsgSettings m_msgSettings;
    QPointer<TFoMsg> m_msg;
    StartupScreen m_startup;
    bool m_nonInteractive = false;
};
