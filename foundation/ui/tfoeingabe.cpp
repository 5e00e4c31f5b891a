/*
 * Builds a fixed-layout modal dialog with a label and two buttons. The static helpers create one
 * on the stack, set its title, button texts and label HTML, then call run(). run() publishes the
 * running dialog and an open flag in file-level globals, so other code can query the dialog or
 * raise it. The size is fitted to the label once, on the first show, so texts must be set before
 * run().
 */
#include "tfoeingabe.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QShowEvent>

namespace {

// Designed client area and controls.
constexpr int kDesignWidth = 560;
constexpr int kDesignHeight = 158;
constexpr int kButtonWidth = 119;
constexpr int kButtonHeight = 35;
constexpr int kButtonTop = 113;
constexpr int kEscLeft = 11;
constexpr int kOkLeft = kEscLeft + kButtonWidth + 20;

TFoEingabe *g_current = nullptr;
bool g_dialogOpen = false;

} // namespace

TFoEingabe::TFoEingabe(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FoEingabe"));
    // Only the main window decides when the program ends.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFont(QFont(QStringLiteral("Arial"), 12));
    resize(kDesignWidth, kDesignHeight);

    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("Label1"));
    m_label->setTextFormat(Qt::RichText);
    m_label->setWordWrap(false);
    m_label->move(11, 10);

    m_esc = new QPushButton(QStringLiteral("Abbruch"), this);
    m_esc->setObjectName(QStringLiteral("ESCBtn"));
    m_esc->setGeometry(kEscLeft, kButtonTop, kButtonWidth, kButtonHeight);
    m_esc->setAutoDefault(false);
    connect(m_esc, &QPushButton::clicked, this, &QDialog::reject);

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("OKBtn"));
    m_ok->setGeometry(kOkLeft, kButtonTop, kButtonWidth, kButtonHeight);
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
}

TFoEingabe::~TFoEingabe()
{
    // The global is cleared only if it still points here, so a dialog destroyed while registered
    // does not leave it pointing at freed memory.
    if (g_current == this)
        g_current = nullptr;
}

TFoEingabe *TFoEingabe::current()
{
    return g_current;
}
bool TFoEingabe::dialogOpen()
{
    return g_dialogOpen;
}

QString TFoEingabe::labelHtml(const QString &text)
{
    // Example: "a<b\nc<br>d" becomes "a<b<BR>c<br>d", splits case-insensitively into "a<b", "c",
    // "d", and returns "a&lt;b<br>c<br>d". Line endings are normalised first, so "\r\n" gives one
    // break, not two.
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    t.replace(QLatin1Char('\n'), QStringLiteral("<BR>"));
    const QStringList parts
        = t.split(QRegularExpression(QStringLiteral("<BR>"), QRegularExpression::CaseInsensitiveOption));
    QStringList escaped;
    for (const QString &p : parts)
        escaped << p.toHtmlEscaped();
    return escaped.join(QStringLiteral("<br>"));
}

void TFoEingabe::fitToText()
{
    m_label->adjustSize();
    const QSize l = m_label->size();
    const int minWidth = m_esc->x() + m_esc->width() + m_ok->width() + 30;
    // Wide enough for the text (with the label's own margin on both sides), never narrower than
    // the buttons need, never wider than designed unless the text needs it.
    int w = std::min(l.width() + 2 * m_label->x(), kDesignWidth);
    w = std::max({ w, minWidth, l.width() + 2 * m_label->x() });
    // Example: a label 40 px high at y 10 gives h = 110. The buttons' bottom edge at 148 lies
    // below that, so they move up to 110 - 10 - 35 = 65.
    const int h = std::max(m_label->y() + l.height() + 60, 0);
    resize(w, h);
    // The buttons move when they would be cut off. They also move down when the dialog is taller
    // than the designed 158 px, so they always end 10 px above the bottom.
    if (m_esc->y() + m_esc->height() > h || m_ok->y() + m_ok->height() > h
        || h > kButtonTop + kButtonHeight + 10) {
        const int top = h - 10 - kButtonHeight;
        m_esc->move(m_esc->x(), top);
        m_ok->move(m_ok->x(), top);
    }
    // Keep the whole dialog on the screen.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        QRect r = frameGeometry();
        // The frame is centred on the available area first. The clamps matter only when the frame
        // is larger than the area; left and top are clamped last, so the top-left corner stays
        // reachable.
        r.moveCenter(area.center());
        if (r.right() > area.right())
            r.moveRight(area.right());
        if (r.bottom() > area.bottom())
            r.moveBottom(area.bottom());
        if (r.left() < area.left())
            r.moveLeft(area.left());
        if (r.top() < area.top())
            r.moveTop(area.top());
        move(r.topLeft());
    }
}

void TFoEingabe::showEvent(QShowEvent *e)
{
    // Fitting happens once, at the first show, after the static helpers have set the texts; later
    // shows keep that size.
    if (!m_sized) {
        m_sized = true;
        fitToText();
    }
    QDialog::showEvent(e);
}

int TFoEingabe::run()
{
    g_current = this;
    // Saving and restoring the flag keeps it true when this dialog was started while another one
    // was already open.
    const bool wasOpen = g_dialogOpen;
    g_dialogOpen = true;
    const int r = exec();
    g_dialogOpen = wasOpen;
    g_current = nullptr;
    return r;
}

bool TFoEingabe::askYesNo(const QString &text, bool defaultYes)
{
    TFoEingabe dlg;
    dlg.setWindowTitle(QStringLiteral("Frage"));
    dlg.m_ok->setText(QStringLiteral("&Ja"));
    dlg.m_esc->setText(QStringLiteral("&Nein"));
    dlg.m_label->setText(labelHtml(text));
    // Enter presses the default button. Both buttons' default flags are therefore switched and
    // Nein gets the focus; leaving OK as default would make Enter answer Ja.
    if (defaultYes) {
        dlg.m_ok->setFocus();
    } else {
        dlg.m_ok->setDefault(false);
        dlg.m_ok->setAutoDefault(false);
        dlg.m_esc->setAutoDefault(true);
        dlg.m_esc->setDefault(true);
        dlg.m_esc->setFocus();
    }
    return dlg.run() == QDialog::Accepted;
}

void TFoEingabe::showNotice(const QString &text)
{
    TFoEingabe dlg;
    dlg.setWindowTitle(QStringLiteral("Hinweis"));
    dlg.m_ok->setText(QStringLiteral("&Weiter"));
    dlg.m_esc->hide();
    dlg.m_label->setText(labelHtml(text));
    dlg.m_ok->setFocus();
    dlg.run();
}
