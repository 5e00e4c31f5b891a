/*
 * Routes operator messages and questions to one installed OperatorPrompt. Until a prompt is
 * installed, a built-in headless prompt shows nothing and answers false to askYesNo and
 * askAbortIgnore. The free functions write the text to the log through LibLog before they hand it
 * on: messages under their own categories, and dialogs under "DLG" with a question line and an
 * answer line. ShowError, ShowInfo, ShowSysInfo and HideMsg do nothing once Terminating() is true,
 * while questions, notices and the start-up calls still go through. ScriptedPrompt records each
 * call and answers from queued lists for tests.
 */
#include "operatorprompt.h"

#include "korvlib_logging.h"
#include "processenv.h"

namespace {

// Used until a program installs its own prompt: shows nothing, answers "no"/"abort".
class HeadlessPrompt : public OperatorPrompt {
public:
    void showError(const QString &, int, bool) override {}
    void showInfo(const QString &, bool, int) override {}
    void showSysInfo(const QString &) override {}
    void hideMsg() override {}
    bool askYesNo(const QString &) override { return false; }
    void showNotice(const QString &) override {}
    void startupMessage(const QString &, bool) override {}
    bool askAbortIgnore(const QString &) override { return false; }
    void showStartup(bool) override {}
    void startupActivity(const QString &) override {}
    void closeStartup() override {}
};

// Stored without taking ownership; the installed prompt must outlive its use, and nullptr brings
// back the headless one.
OperatorPrompt *g_prompt = nullptr;

// The headless instance is a function-local static, created on the first call.
OperatorPrompt &prompt()
{
    static HeadlessPrompt headless;
    return g_prompt ? *g_prompt : headless;
}

} // namespace

void SetOperatorPrompt(OperatorPrompt *p) { g_prompt = p; }
// Never null: returns the headless prompt when none is installed.
OperatorPrompt *CurrentPrompt() { return &prompt(); }

// The Terminating() check comes before the log call, so during shutdown the error is not logged
// either.
void ShowError(const QString &text, int placement, bool keep)
{
    if (Terminating())
        return;
    LibLog(QStringLiteral("ErrInfo"), text);
    prompt().showError(text, placement, keep);
}

void ShowInfo(const QString &text, bool stayOnTop, int placement)
{
    if (Terminating())
        return;
    LibLog(QStringLiteral("Info"), text);
    prompt().showInfo(text, stayOnTop, placement);
}

void ShowSysInfo(const QString &text)
{
    if (Terminating())
        return;
    LibLog(QStringLiteral("SysInfo"), text);
    prompt().showSysInfo(text);
}

void HideMsg()
{
    if (Terminating())
        return;
    prompt().hideMsg();
}

// The question is logged before the possibly blocking prompt and the answer after it, so the log
// shows an unanswered question. There is no Terminating() check here.
bool AskYesNo(const QString &text)
{
    LibLog(QStringLiteral("DLG"), QStringLiteral("Frage ") + text);
    const bool yes = prompt().askYesNo(text);
    LibLog(QStringLiteral("DLG"), QStringLiteral("Antwort ") + (yes ? QStringLiteral("Ja") : QStringLiteral("Nein")));
    return yes;
}

bool AskYesNoDefaultNo(const QString &text)
{
    LibLog(QStringLiteral("DLG"), QStringLiteral("Frage ") + text);
    const bool yes = prompt().askYesNoDefaultNo(text);
    LibLog(QStringLiteral("DLG"), QStringLiteral("Antwort ") + (yes ? QStringLiteral("Ja") : QStringLiteral("Nein")));
    return yes;
}

void ShowNotice(const QString &text)
{
    LibLog(QStringLiteral("DLG"), QStringLiteral("Hinweis ") + text);
    prompt().showNotice(text);
}

void ShowStartup(bool force) { prompt().showStartup(force); }
void StartupActivity(const QString &text) { prompt().startupActivity(text); }
void CloseStartup() { prompt().closeStartup(); }

// Each call is recorded as "ask" before it is answered. Queued answers are used front first, then
// defaultYesNo once the queue is empty.
bool ScriptedPrompt::askYesNo(const QString &t)
{
    calls.append({QStringLiteral("ask"), t});
    if (yesNoAnswers.empty())
        return defaultYesNo;
    const bool a = yesNoAnswers.front();
    yesNoAnswers.pop_front();
    return a;
}

// Same scheme under the kind "abortignore", falling back to defaultIgnore.
bool ScriptedPrompt::askAbortIgnore(const QString &t)
{
    calls.append({QStringLiteral("abortignore"), t});
    if (abortIgnoreAnswers.empty())
        return defaultIgnore;
    const bool a = abortIgnoreAnswers.front();
    abortIgnoreAnswers.pop_front();
    return a;
}

// Returns the texts of one kind of call, in the order the calls were made.
QStringList ScriptedPrompt::texts(const QString &kind) const
{
    QStringList out;
    for (const Call &c : calls)
        if (c.kind == kind)
            out << c.text;
    return out;
}
