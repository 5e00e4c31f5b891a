#pragma once
// How the headless libraries talk to the operator. Each program installs a widget implementation
// at start; tests install a ScriptedPrompt. The free functions check the terminating flag and log
// what is shown, then forward to the installed prompt.
#include <QString>
#include <QStringList>
#include <deque>

class OperatorPrompt {
public:
    virtual ~OperatorPrompt() = default;
    virtual void showError(const QString &text, int placement, bool keep) = 0;
    virtual void showInfo(const QString &text, bool stayOnTop, int placement) = 0;
    virtual void showSysInfo(const QString &text) = 0;
    virtual void hideMsg() = 0;
    virtual bool askYesNo(const QString &text) = 0;
    // The same question with "Nein" as the default answer (Enter answers "Nein"), for questions
    // whose "Ja" does something that cannot be taken back.
    virtual bool askYesNoDefaultNo(const QString &text) { return askYesNo(text); }
    virtual void showNotice(const QString &text) = 0;
    // Modal start-up failure message with one OK button; plainInfo = information box.
    virtual void startupMessage(const QString &text, bool plainInfo) = 0;
    // Modal Abort/Ignore question; true = Ignore.
    virtual bool askAbortIgnore(const QString &text) = 0;
    virtual void showStartup(bool force) = 0;
    virtual void startupActivity(const QString &text) = 0;
    virtual void closeStartup() = 0;
};

void SetOperatorPrompt(OperatorPrompt *prompt);   // not owned; nullptr = headless default
OperatorPrompt *CurrentPrompt();

void ShowError(const QString &text, int placement = 0, bool keep = false);
void ShowInfo(const QString &text, bool stayOnTop = false, int placement = 0);
void ShowSysInfo(const QString &text);
void HideMsg();
bool AskYesNo(const QString &text);
bool AskYesNoDefaultNo(const QString &text);
void ShowNotice(const QString &text);
void ShowStartup(bool force);
void StartupActivity(const QString &text);
void CloseStartup();

// Records every call and answers questions from queues (default answers when empty).
class ScriptedPrompt : public OperatorPrompt {
public:
    struct Call {
        QString kind;   // "error", "info", "sysinfo", "hide", "ask", "notice", "startup", "abortignore", ...
        QString text;
    };
    std::deque<bool> yesNoAnswers;
    std::deque<bool> abortIgnoreAnswers;
    bool defaultYesNo = false;
    bool defaultIgnore = false;
    QList<Call> calls;

    void showError(const QString &t, int, bool) override { calls.append({QStringLiteral("error"), t}); }
    void showInfo(const QString &t, bool, int) override { calls.append({QStringLiteral("info"), t}); }
    void showSysInfo(const QString &t) override { calls.append({QStringLiteral("sysinfo"), t}); }
    void hideMsg() override { calls.append({QStringLiteral("hide"), QString()}); }
    bool askYesNo(const QString &t) override;
    void showNotice(const QString &t) override { calls.append({QStringLiteral("notice"), t}); }
    void startupMessage(const QString &t, bool plain) override
    {
        calls.append({plain ? QStringLiteral("startupinfo") : QStringLiteral("startup"), t});
    }
    bool askAbortIgnore(const QString &t) override;
    void showStartup(bool) override { calls.append({QStringLiteral("showstartup"), QString()}); }
    void startupActivity(const QString &t) override { calls.append({QStringLiteral("activity"), t}); }
    void closeStartup() override { calls.append({QStringLiteral("closestartup"), QString()}); }

    QStringList texts(const QString &kind) const;
    void clear() { calls.clear(); }
};
