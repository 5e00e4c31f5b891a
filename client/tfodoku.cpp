/*
 * Shows a dialog that asks the operator to document a change before an action. AskChangeNote shows
 * the dialog and then waits in a local event loop until a button is pressed, the window is closed
 * or hidden, or the program terminates. The three buttons and the close event all go through
 * fertig, which stores the result code in m_ergebnis and quits the loop that m_warten points to.
 * The code is then mapped to a TDokuAntwort. The note fields are kept across questions about the
 * same key once an OK with a non-empty note has been given.
 */
#include "tfodoku.h"

#include "korvlib_logging.h"
#include "processenv.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {
// Parses a whole number after trimming; empty or non-numeric text such as "2a" gives 0, so 0 also
// means no value.
int ganzzahl(const QString &t)
{
    bool ok = false;
    const int n = t.trimmed().toInt(&ok);
    return ok ? n : 0;
}
} // namespace

TFoDoku::TFoDoku(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FoDoku"));
    setWindowTitle(QStringLiteral("Änderungsdokumentation"));
    // The program goes on while the question is open (timers, bench link), but the operator's
    // input goes to the question alone: no run button can act before it is answered.
    setWindowModality(Qt::ApplicationModal);
    resize(864, 119);
    auto *g = new QGridLayout(this);
    auto *betrifft = new QLabel(QStringLiteral("betrifft "), this);
    betrifft->setObjectName(QStringLiteral("Lab_betrifft"));
    g->addWidget(betrifft, 0, 0);
    g->addWidget(new QLabel(QStringLiteral("Memo"), this), 1, 0);
    m_doku = new QLineEdit(this);
    m_doku->setObjectName(QStringLiteral("EdDoku"));
    // The note is limited to 250 characters as it is typed.
    m_doku->setMaxLength(250);
    g->addWidget(m_doku, 1, 1, 1, 5);
    g->addWidget(new QLabel(QStringLiteral("Strang"), this), 2, 0);
    m_strang = new QLineEdit(this);
    m_strang->setObjectName(QStringLiteral("EDStrang"));
    m_strang->setMaximumWidth(60);
    g->addWidget(m_strang, 2, 1);
    g->addWidget(new QLabel(QStringLiteral("Element"), this), 2, 2);
    m_element = new QLineEdit(this);
    m_element->setObjectName(QStringLiteral("EdElement"));
    m_element->setMaximumWidth(60);
    g->addWidget(m_element, 2, 3);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("BtnOK"));
    m_ok->setDefault(true);
    m_keine = new QPushButton(QStringLiteral("keine Doku"), this);
    m_keine->setObjectName(QStringLiteral("BtnKeineDoku"));
    m_abbrechen = new QPushButton(QStringLiteral("Aktion abbrechen"), this);
    m_abbrechen->setObjectName(QStringLiteral("BtnAktionAbbrechen"));
    g->addWidget(m_ok, 2, 4);
    g->addWidget(m_keine, 2, 5);
    g->addWidget(m_abbrechen, 2, 6);
    connect(m_ok, &QPushButton::clicked, this, [this] { fertig(1); });
    connect(m_keine, &QPushButton::clicked, this, [this] { fertig(0); });
    connect(m_abbrechen, &QPushButton::clicked, this, [this] { fertig(2); });
    // Enter in the note field is OK.
    connect(m_doku, &QLineEdit::returnPressed, m_ok, &QPushButton::click);
}

void TFoDoku::fertig(int ergebnis)
{
    // The result is stored first; outside AskChangeNote's wait m_warten is null, so only the code
    // is kept.
    m_ergebnis = ergebnis;
    if (m_warten)
        m_warten->quit();
}

void TFoDoku::closeEvent(QCloseEvent *e)
{
    // Closing the window is "keine Doku".
    if (m_ergebnis < 0)
        fertig(0);
    e->accept();
}

TDokuAntwort TFoDoku::AskChangeNote(const QString &aktion, int key)
{
    TDokuAntwort a;
    setWindowTitle(QStringLiteral("Änderungsdokumentation - ") + aktion.toUpper());
    // A repeated question for the same test keeps the earlier text for reuse, while a different
    // key starts with empty fields.
    if (key != m_letzterKey) {
        m_doku->clear();
        m_strang->clear();
        m_element->clear();
    }
    // Reset before showing, so a result left from an earlier question cannot end this one.
    m_ergebnis = -1;
    WriteProgramLog(6, QStringLiteral("Dokumentation ") + aktion);
    show();
    raise();
    activateWindow();
    m_doku->setFocus();
    // Timers and the bench link go on while the operator writes; input reaches only this window.
    QEventLoop warten;
    m_warten = &warten;
    QTimer ende;
    // Checks every 100 ms and ends the wait when the program is terminating or the dialog was
    // hidden by any path that does not call fertig.
    connect(&ende, &QTimer::timeout, &warten, [this, &warten] {
        if (Terminating() || !isVisible())
            warten.quit();
    });
    ende.start(100);
    // If a result is already set, the loop is not entered.
    if (m_ergebnis < 0)
        warten.exec();
    // Cleared before the local loop goes out of scope, so a later fertig cannot quit a destroyed
    // loop.
    m_warten = nullptr;
    if (m_ergebnis < 0)
        m_ergebnis = Terminating() ? 2 : 0;
    hide();
    // The keys go back to the main window.
    if (QWidget *w = parentWidget()) {
        w->activateWindow();
        QApplication::setActiveWindow(w->window());
    }
    switch (m_ergebnis) {
    case 1:
        a.beantwortet = true;
        a.notiz = m_doku->text().trimmed();
        a.strang = ganzzahl(m_strang->text());
        a.element = ganzzahl(m_element->text());
        // Only a non-empty note remembers the key. For example, after key 7 is answered with a
        // note, the next question for key 7 keeps the text and a question for key 8 clears it.
        if (!a.notiz.isEmpty())
            m_letzterKey = key;
        WriteProgramLog(6, QStringLiteral("Dokumentation: ") + a.notiz);
        break;
    case 2:
        a.abbruch = true;
        WriteProgramLog(6, QStringLiteral("Dokumentation: Aktion abbrechen"));
        break;
    // Covers code 0 only, because m_ergebnis is never negative at this point.
    default:
        WriteProgramLog(6, QStringLiteral("Dokumentation: keine Doku"));
        break;
    }
    return a;
}
