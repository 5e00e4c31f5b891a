// Message window, question dialog and start-up screen as real widgets (offscreen).
#include "korvlib_logging.h"
#include "operatorprompt.h"
#include "processenv.h"
#include "tfoeingabe.h"
#include "tfomsg.h"
#include "tfostartupbrenmar.h"
#include "qtdeutsch.h"
#include "widgetprompt.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Spins the event loop in 10 ms slices until cond holds or ms milliseconds pass, then evaluates
// cond once more, so a condition that turned true on the last slice still counts; timers, modal
// dialogs and queued events keep running meanwhile.
bool waitFor(const std::function<bool()> &cond, int ms = 3000)
{
    QElapsedTimer t;
    t.start();
    while (!cond() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return cond();
}

void pause(int ms)
{
    // A condition that never holds makes waitFor use its full time, so pause keeps delivering
    // events for ms milliseconds instead of blocking the thread in a sleep.
    waitFor([] { return false; }, ms);
}

// Answers the next modal question by clicking a button once it is shown; records what it saw.
struct Answer {
    // Filled from the dialog just before a button is clicked, so a test can check the title, label
    // HTML and button texts after the blocking call has returned.
    QString title, html, okText, escText;
    bool escVisible = false;
};
void answerNextDialog(bool yes, Answer *seen)
{
    // The 50 ms single-shot fires inside the modal loop of the question started right after this
    // call. If no dialog is current at that moment, seen is left as it was and no button is
    // clicked.
    QTimer::singleShot(50, [yes, seen]() {
        TFoEingabe *dlg = TFoEingabe::current();
        if (!dlg)
            return;
        seen->title = dlg->windowTitle();
        seen->html = dlg->label()->text();
        seen->okText = dlg->okButton()->text();
        seen->escText = dlg->escButton()->text();
        // isVisible is read while the dialog is shown, so false means the cancel button is really
        // not displayed.
        seen->escVisible = dlg->escButton()->isVisible();
        (yes ? dlg->okButton() : dlg->escButton())->click();
    });
}

} // namespace

TEST(MessageWindow, ErrorInfoAndSystemNoticeLookAndPlacement)
{
    TFoMsgSettings s;
    s.x = 100; // fixed left, top not fixed
    // Expected below as the left edge of an info message.
    s.x1 = 7;
    // Expected as the left edge of an error of type 2; other error types leave the left edge
    // alone.
    s.x2 = 900;
    TFoMsg msg(s);
    EXPECT_EQ(msg.windowTitle(), QStringLiteral("Meldung"));
    // The size is fixed; the centring check at the end relies on the same 735 by 167.
    EXPECT_EQ(msg.size(), QSize(735, 167));

    // The window is moved first, so the test can tell that only the left edge comes from the
    // setting.
    msg.move(5, 77);
    msg.showError(QStringLiteral("Fehler beim Speichern<BR>(AKK)"), 0, true);
    EXPECT_TRUE(msg.isVisible());
    EXPECT_EQ(msg.pos(), QPoint(100, 77)); // left from the setting, the previous top kept
    EXPECT_EQ(msg.headerText(), QStringLiteral(" F e h l e r "));
    EXPECT_EQ(msg.header()->startColor(), QColor(255, 128, 128));
    EXPECT_EQ(msg.header()->endColor(), QColor(255, 0, 0));
    // The <BR> of the input comes back as a plain newline in the shown text.
    EXPECT_EQ(msg.messageText(), QStringLiteral("Fehler beim Speichern\n(AKK)"));
    EXPECT_EQ(msg.messageColor(), QColor(Qt::red));
    EXPECT_EQ(msg.imageIndex(), 0);
    EXPECT_FALSE(msg.hideTimerActive()); // keep

    // With false as the second argument the info is expected to start the hide timer, unlike the
    // error above. The last argument becomes the image index.
    msg.showInfo(QStringLiteral("Hinweistext"), false, 1);
    EXPECT_EQ(msg.pos().x(), 7);
    EXPECT_EQ(msg.headerText(), QStringLiteral(" H i n w e i s "));
    EXPECT_EQ(msg.header()->startColor(), QColor(0, 255, 128));
    EXPECT_EQ(msg.header()->endColor(), QColor(0, 255, 0));
    EXPECT_EQ(msg.messageColor(), QColor(Qt::black));
    EXPECT_EQ(msg.imageIndex(), 1);
    EXPECT_TRUE(msg.hideTimerActive());

    // Error type 2 takes its left edge from x2, so the window jumps from 7 to 900.
    msg.showError(QStringLiteral("x"), 2, false);
    EXPECT_EQ(msg.pos().x(), 900);
    msg.showError(QStringLiteral("x"), 5, false); // other types keep the position
    EXPECT_EQ(msg.pos().x(), 900);

    // A system notice is shown and also remembered as pending; the hide-timer test relies on that
    // memory.
    msg.showSysInfo(QStringLiteral("Anlage im Handbetrieb"));
    EXPECT_EQ(msg.headerText(), QStringLiteral(" S Y S T E M - H i n w e i s "));
    EXPECT_EQ(msg.header()->startColor(), QColor(Qt::white));
    EXPECT_EQ(msg.header()->endColor(), QColor(0, 255, 255));
    EXPECT_EQ(msg.pendingSysInfo(), QStringLiteral("Anlage im Handbetrieb"));

    // Without fixed coordinates the window is centred on the screen.
    TFoMsg centred { TFoMsgSettings {} };
    centred.showError(QStringLiteral("x"), 0, true);
    const QRect g = QGuiApplication::primaryScreen()->geometry();
    // Centring uses integer halves. For a 1920 by 1080 screen this gives 960 - 367 = 593 and 540 -
    // 83 = 457.
    EXPECT_EQ(centred.pos(), QPoint(g.width() / 2 - 735 / 2, g.height() / 2 - 167 / 2));
}

TEST(MessageWindow, HideTimerReturnsToThePendingSystemNotice)
{
    TFoMsgSettings s;
    // Short enough that the error's hide timer fires well within waitFor's default of 3000 ms.
    s.fehlermeldezeit = 60;
    TFoMsg msg(s);
    msg.showSysInfo(QStringLiteral("Wartung ab 14 Uhr"));
    // The error covers the pending system notice. When its time runs out, the window is expected
    // to return to the notice rather than hide.
    msg.showError(QStringLiteral("Verbindung unterbrochen"), 0, false);
    EXPECT_EQ(msg.headerText(), QStringLiteral(" F e h l e r "));
    ASSERT_TRUE(waitFor([&] { return msg.headerText().contains(QStringLiteral("S Y S T E M")); }));
    EXPECT_TRUE(msg.isVisible());
    EXPECT_EQ(msg.messageText(), QStringLiteral("Wartung ab 14 Uhr"));
    pause(150); // the system notice itself stays
    EXPECT_TRUE(msg.isVisible());

    // Without a system notice the window just hides.
    TFoMsg plain(s);
    // A fresh window with the same settings has no pending notice, so the same timeout ends with
    // the window hidden.
    plain.showError(QStringLiteral("kurz"), 0, false);
    EXPECT_TRUE(waitFor([&] { return !plain.isVisible(); }));
}

TEST(MessageWindow, StayOnTopNoticeNeverHidesByItself)
{
    TFoMsgSettings s;
    s.fehlermeldezeit = 30;
    TFoMsg msg(s);
    // True asks for a stay-on-top notice. It is expected to set WindowStaysOnTopHint and leave the
    // hide timer off, so the window outlives a 200 ms pause despite fehlermeldezeit being 30.
    msg.showInfo(QStringLiteral("Versuch beendet"), true, 0);
    EXPECT_TRUE(msg.windowFlags() & Qt::WindowStaysOnTopHint);
    pause(200);
    EXPECT_TRUE(msg.isVisible());
    EXPECT_FALSE(msg.hideTimerActive());
    // Only an explicit hideMsg removes such a notice.
    msg.hideMsg();
    EXPECT_FALSE(msg.isVisible());
}

TEST(QuestionDialog, TwoLinesAnswersAndLog)
{
    QTemporaryDir tmp;
    // The log goes to a temporary directory under its own base name, so the file read back at the
    // end is one this test wrote.
    SetLogDirectory(tmp.path());
    SetLogBaseName(QStringLiteral("DIALOGTEST"));
    SetLogEnabled(true);
    WidgetPrompt prompt;
    prompt.setNonInteractive(false);
    // AskYesNo and ShowNotice reach the widgets through the prompt registered here. It is
    // unregistered at the end because the local object dies with the test.
    SetOperatorPrompt(&prompt);

    Answer seen;
    // The answer is scheduled before the call, because AskYesNo blocks until a button is clicked.
    answerNextDialog(true, &seen);
    EXPECT_TRUE(AskYesNo(QStringLiteral("Versuch starten?\nWert < 5 A")));
    EXPECT_EQ(seen.title, QStringLiteral("Frage"));
    EXPECT_EQ(seen.okText, QStringLiteral("&Ja"));
    EXPECT_EQ(seen.escText, QStringLiteral("&Nein"));
    EXPECT_EQ(
        seen.html, QStringLiteral("Versuch starten?<br>Wert &lt; 5 A")); // two lines, text kept literally

    answerNextDialog(false, &seen);
    EXPECT_FALSE(AskYesNo(QStringLiteral("Löschen?")));
    // Once answered, no question dialog is left open.
    EXPECT_FALSE(TFoEingabe::dialogOpen());

    answerNextDialog(true, &seen);
    // The same dialog serves as a notice, with a single Weiter button and the cancel button
    // hidden. <BR> reaches the label as <br>, while ü stays a plain character.
    ShowNotice(QStringLiteral("Datei fehlt<BR>bitte prüfen"));
    EXPECT_EQ(seen.title, QStringLiteral("Hinweis"));
    EXPECT_EQ(seen.okText, QStringLiteral("&Weiter"));
    EXPECT_FALSE(seen.escVisible);
    EXPECT_EQ(seen.html, QStringLiteral("Datei fehlt<br>bitte pr\u00fcfen"));

    // Unattended: no modal dialog, the safe answer.
    prompt.setNonInteractive(true);
    // No answer is scheduled here; both calls are expected to return false at once.
    EXPECT_FALSE(AskYesNo(QStringLiteral("Wirklich?")));
    EXPECT_FALSE(prompt.askAbortIgnore(QStringLiteral("INI-File nicht gefunden. Programm wird beendet.")));

    // Flushing first puts buffered entries on disk. Dialogs are expected in the log under a DLG
    // tag, with the question text after its title.
    FlushLog();
    QFile log(CurrentLogFilePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << CurrentLogFilePath().toStdString();
    const QString text = QString::fromLatin1(log.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("DLG"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Frage Versuch starten?"))) << text.toStdString();
    // Logging and the prompt go back to their defaults, so later tests in the same process are not
    // affected.
    ShutdownLog();
    SetOperatorPrompt(nullptr);
    SetLogBaseName(QString());
    SetLogDirectory(QString());
}

// Enter answers a question with its default button: "Ja" for the ordinary question, "Nein" for a
// question whose "Ja" cannot be taken back (creating a new, empty database).
TEST(QuestionDialog, EnterTakesTheDefaultAnswer)
{
    WidgetPrompt prompt;
    prompt.setNonInteractive(false);
    SetOperatorPrompt(&prompt);
    struct Gesehen {
        bool fokusAufNein = false, neinIstVorgabe = false, jaIstVorgabe = false;
    };
    // Schedules, inside the modal dialog's loop, a record of focus and default buttons, followed
    // by a Return press and release sent to the focused widget.
    const auto enterDruecken = [](Gesehen *g) {
        QTimer::singleShot(50, [g]() {
            TFoEingabe *dlg = TFoEingabe::current();
            if (!dlg)
                return;
            // Activating the window and processing events makes focusWidget report the dialog's
            // real focus before it is read.
            QApplication::setActiveWindow(dlg);
            QCoreApplication::processEvents();
            g->fokusAufNein = dlg->focusWidget() == dlg->escButton();
            g->neinIstVorgabe = dlg->escButton()->isDefault();
            g->jaIstVorgabe = dlg->okButton()->isDefault();
            // Without a focused widget the key goes to the dialog itself, where Return triggers
            // the default button.
            QWidget *ziel = dlg->focusWidget() ? dlg->focusWidget() : dlg;
            QKeyEvent druck(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QKeyEvent los(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(ziel, &druck);
            QCoreApplication::sendEvent(ziel, &los);
            // A dialog still open is closed so the test ends either way.
            QTimer::singleShot(1000, [] {
                if (TFoEingabe *offen = TFoEingabe::current())
                    offen->done(QDialog::Accepted);
            });
        });
    };
    Gesehen g;
    enterDruecken(&g);
    // Return must give false here, because both the focus and the default button sit on Nein.
    EXPECT_FALSE(AskYesNoDefaultNo(
        QStringLiteral("Datenbank /x/DB_VelkaAK.FDB existiert nicht. Neue leere Datenbank anlegen?")));
    EXPECT_TRUE(g.fokusAufNein);
    EXPECT_TRUE(g.neinIstVorgabe);
    EXPECT_FALSE(g.jaIstVorgabe);

    // Reset, so flags left from the first question cannot make the second one pass.
    g = Gesehen();
    enterDruecken(&g);
    EXPECT_TRUE(AskYesNo(QStringLiteral("Versuch starten?")));
    EXPECT_TRUE(g.jaIstVorgabe);
    EXPECT_FALSE(g.neinIstVorgabe);
    SetOperatorPrompt(nullptr);
}

TEST(QuestionDialog, SizedToTheTextAndKeptOnScreen)
{
    TFoEingabe dlg;
    dlg.label()->setText(TFoEingabe::labelHtml(QStringLiteral("kurz")));
    dlg.show();
    // Processing events lets the layout done at show time place the buttons before any geometry is
    // read.
    QCoreApplication::processEvents();
    // Narrow text: the buttons decide the width, and they sit 10 pixels above the bottom edge.
    EXPECT_GE(dlg.width(), dlg.escButton()->x() + dlg.escButton()->width() + dlg.okButton()->width() + 30);
    EXPECT_EQ(dlg.okButton()->geometry().bottom() + 1, dlg.height() - 10);
    // The buttons must lie below the label's bottom edge, both here and in the tall case.
    EXPECT_GT(dlg.okButton()->y(), dlg.label()->geometry().bottom());
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The whole frame, title bar included, has to fit in the available area, which excludes
    // panels. On failure the position is printed.
    EXPECT_TRUE(area.contains(dlg.frameGeometry()))
        << dlg.frameGeometry().x() << "," << dlg.frameGeometry().y();
    dlg.close();

    TFoEingabe tall;
    QStringList lines;
    // Twelve lines make the label much taller, so the buttons have to move down with the text.
    for (int i = 0; i < 12; ++i)
        lines << QStringLiteral("Zeile %1 mit etwas Text").arg(i);
    tall.label()->setText(TFoEingabe::labelHtml(lines.join(QLatin1Char('\n'))));
    tall.show();
    QCoreApplication::processEvents();
    EXPECT_GT(tall.okButton()->y(), tall.label()->geometry().bottom()); // never over the text
    tall.close();
}

TEST(MessageWindow, NothingIsShownOnceTheProgramTerminates)
{
    WidgetPrompt prompt;
    SetOperatorPrompt(&prompt);
    ShowError(QStringLiteral("vorher"));
    ASSERT_TRUE(prompt.messageWindow()->isVisible());
    HideMsg();
    EXPECT_FALSE(prompt.messageWindow()->isVisible());

    // With terminating set, every show path is expected to do nothing, whether through the free
    // functions or by calling the window directly. The flag is put back afterwards so the other
    // tests see it off.
    Env().terminating = true;
    ShowError(QStringLiteral("nachher"));
    ShowInfo(QStringLiteral("nachher"), true);
    ShowSysInfo(QStringLiteral("nachher"));
    prompt.messageWindow()->showError(QStringLiteral("direkt"), 0, true);
    EXPECT_FALSE(prompt.messageWindow()->isVisible());
    // The text must not have changed to one sent after termination; the earlier text may still be
    // there.
    EXPECT_NE(prompt.messageWindow()->messageText(), QStringLiteral("nachher"));
    Env().terminating = false;
    SetOperatorPrompt(nullptr);
}

TEST(StartupScreen, ShowsNameBuildAndStepsAndCloses)
{
    Env().productName = QStringLiteral("Velka CLIENT");
    Env().buildInfo = QStringLiteral("build 4.15.11.325");
    Env().project.clear();
    StartupScreen screen;
    screen.show(false); // disabled unless "Showbootlogo" or forced
    EXPECT_EQ(screen.form(), nullptr);

    // Forcing creates the form and sets a wait cursor; close removes both again.
    screen.show(true);
    ASSERT_NE(screen.form(), nullptr);
    EXPECT_EQ(screen.form()->size(), QSize(334, 206));
    // The label joins product name and build with CR LF. Once a project is set, it takes the
    // product name's place, as checked below.
    EXPECT_EQ(screen.form()->programLabel()->text(), QStringLiteral("Velka CLIENT\r\nbuild 4.15.11.325"));
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    screen.activity(QStringLiteral("Program init"));
    EXPECT_EQ(screen.form()->activityLabel()->text(), QStringLiteral("Program init"));
    screen.close();
    EXPECT_EQ(screen.form(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    Env().project = QStringLiteral("Prüfstand Nord");
    screen.show(true);
    EXPECT_EQ(screen.form()->programLabel()->text(), QStringLiteral("Prüfstand Nord\r\nbuild 4.15.11.325"));
    screen.close();
    Env().project.clear();
}

// An error that escapes an event handler is logged and shown, and the event loop carries on.
TEST(Application, AnErrorEscapingAnEventHandlerIsShownAndTheProgramGoesOn)
{
    // Every User event makes this object throw, to show that an exception escaping event delivery
    // is caught rather than ending the program.
    class Werfer : public QObject
    {
    public:
        int ereignisse = 0;
        bool event(QEvent *e) override
        {
            if (e->type() == QEvent::User) {
                ++ereignisse;
                throw std::runtime_error("Division durch null im Handler");
            }
            return QObject::event(e);
        }
    };
    // ScriptedPrompt records the texts it is asked to show by kind, and texts("error") reads them
    // back.
    ScriptedPrompt prompt;
    SetOperatorPrompt(&prompt);
    QStringList log;
    // Log lines are collected through the hook, with the list switched on, so the unhandled-error
    // entry can be searched.
    SetLogListHook([&log](const QString &t) { log << t; });
    SetLogListShown(true);
    Werfer w;
    // Two events are posted so the second proves the loop kept delivering after the first one
    // threw.
    QCoreApplication::postEvent(&w, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&w, new QEvent(QEvent::User));
    bool weiter = false;
    // A zero-delay timer sets weiter once the loop runs it, showing that timers still fire after
    // the exceptions.
    QTimer::singleShot(0, [&weiter] { weiter = true; });
    EXPECT_TRUE(waitFor([&] { return weiter && w.ereignisse == 2; }));
    // Each throw is expected to give exactly one error message carrying the exception's text.
    EXPECT_EQ(prompt.texts(QStringLiteral("error")),
        (QStringList { QStringLiteral("Division durch null im Handler"),
            QStringLiteral("Division durch null im Handler") }));
    EXPECT_TRUE(log.join(QLatin1Char('\n')).contains(QStringLiteral("Unbehandelter Fehler: Division durch null im Handler")))
        << log.join(QLatin1Char('\n')).toStdString();
    SetLogListHook(nullptr);
    SetLogListShown(false);
    SetOperatorPrompt(nullptr);
}

namespace {

// Qt's own dialogs speak German once the start has loaded Qt's translation: the standard buttons
// of a message box and the file dialog's buttons and overwrite question.
TEST(QtTexteDeutsch, StandardDialogsShowGermanButtons)
{
    QString fehler;
    // On failure fehler holds the reason, which the assertion prints.
    ASSERT_TRUE(QtTexteDeutschLaden(&fehler)) << fehler.toStdString();
    {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Frage"), QStringLiteral("Weiter?"),
            QMessageBox::Save | QMessageBox::Cancel);
        EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("Abbrechen"));
        EXPECT_EQ(box.button(QMessageBox::Save)->text(), QStringLiteral("Speichern"));
    }
    {
        QFileDialog d(nullptr, QStringLiteral("Speichern unter"));
        // Qt's widget dialog is forced so its buttons exist as QPushButton children; a native
        // dialog has none to read.
        d.setOption(QFileDialog::DontUseNativeDialog);
        d.setAcceptMode(QFileDialog::AcceptSave);
        QStringList texte;
        // The buttons are found by text, since the dialog does not name them. In save mode the
        // accept button reads S&peichern.
        for (QPushButton *b : d.findChildren<QPushButton *>())
            texte << b->text();
        EXPECT_TRUE(texte.contains(QStringLiteral("Abbrechen"))) << texte.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(texte.contains(QStringLiteral("S&peichern"))) << texte.join(QLatin1Char('|')).toStdString();
    }
    // the overwrite question of the file dialog
    EXPECT_TRUE(QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?")
                    .contains(QStringLiteral("existiert")));
    // After removal, a newly built box shows Qt's English text again, so loading can be undone and
    // later tests see English.
    QtTexteDeutschEntfernen();
    QMessageBox box(QMessageBox::Question, QStringLiteral("Frage"), QStringLiteral("Weiter?"), QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("Cancel"));
}

} // namespace
