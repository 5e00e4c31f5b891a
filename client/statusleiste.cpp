/*
 * Builds the status bar: a 2 x 11 table with a bold title row and a value row, a CAN status label
 * with a message line below it, a target-temperature panel, and a clock field. Column widths come
 * from section "Statuszeile", can be dragged at the column borders through an event filter on the
 * table's viewport, and are written back by spaltenbreitenSpeichern. strangfelderEinsetzen places
 * five value fields per strand into panels of another page, and strangwerteSetzen fills them
 * afterwards. zeileSetzen and hintergrundSetzen update the value row and its colour.
 */
#include "statusleiste.h"

#include "captionpanel.h"
#include "groupanzeige.h"
#include "korvlib_ini.h"
#include "korvlib_str.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cstdlib>

namespace {
// Display-only field of fixed width: read-only and never focused, so it cannot be edited or take
// Tab stops.
QLineEdit *anzeigeFeld(const QString &name, QWidget *parent, int breite)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    e->setFixedWidth(breite);
    return e;
}
} // namespace

TStatusleiste::TStatusleiste(const QStringList &titel, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Panel_Status"));
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(2, 2, 2, 2);

    m_grid = new QTableWidget(2, 11, this);
    m_grid->setObjectName(QStringLiteral("StatusAnzeige"));
    m_grid->horizontalHeader()->hide();
    m_grid->verticalHeader()->hide();
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setFocusPolicy(Qt::NoFocus);
    m_grid->setSelectionMode(QAbstractItemView::NoSelection);
    m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Column widths as designed unless the settings hold others ("Statuszeile", "Spaltenbreite_01" …).
    int breiten[11] = { 110, 115, 125, 80, 80, 110, 20, 95, 75, 170, 30 };
    for (int c = 0; c < 11; ++c) {
        const int b = ReadIniInteger(QStringLiteral("Statuszeile"),
            QStringLiteral("Spaltenbreite_%1").arg(c + 1, 2, 10, QLatin1Char('0')), breiten[c]);
        if (b >= 0 && b <= 2000)
            breiten[c] = b;
        m_grid->setColumnWidth(c, breiten[c]);
        // Titles beyond the given list stay empty; the value row gets empty items so that
        // zeileSetzen can rely on item(1, c).
        auto *t = new QTableWidgetItem(c < titel.size() ? titel.at(c) : QString());
        QFont f = t->font();
        f.setBold(true);
        t->setFont(f);
        m_grid->setItem(0, c, t);
        m_grid->setItem(1, c, new QTableWidgetItem);
    }
    m_grid->setRowHeight(0, 20);
    m_grid->setRowHeight(1, 20);
    // Two rows of 20 pixels plus the frame.
    m_grid->setFixedHeight(44);
    // With the designed widths the sum is 1010, so the grid becomes 1014 pixels wide.
    gridbreiteAnpassen();
    // The grid has no header: its column borders are dragged in the grid itself.
    m_grid->viewport()->setMouseTracking(true);
    m_grid->viewport()->installEventFilter(this);
    m_grid->setAutoFillBackground(true);
    h->addWidget(m_grid);

    auto *mitte = new QVBoxLayout;
    m_can = new QLabel(this);
    m_can->setObjectName(QStringLiteral("Canstatus"));
    m_can->setAutoFillBackground(true);
    m_can->setMinimumWidth(360);
    m_can->setFrameShape(QFrame::Panel);
    m_can->setFrameShadow(QFrame::Sunken);
    mitte->addWidget(m_can);
    m_meldung = new QLabel(this);
    m_meldung->setObjectName(QStringLiteral("Lab_Meldung"));
    mitte->addWidget(m_meldung);
    h->addLayout(mitte);

    m_solltemp = new QWidget(this);
    m_solltemp->setObjectName(QStringLiteral("Panel_Solltemp"));
    auto *sh = new QHBoxLayout(m_solltemp);
    sh->setContentsMargins(4, 0, 4, 0);
    auto *ls = new QLabel(QStringLiteral("Solltemp."), m_solltemp);
    ls->setObjectName(QStringLiteral("Lab_Solltemp"));
    sh->addWidget(ls);
    m_solltempAnzeige = anzeigeFeld(QStringLiteral("Solltemp_Anzeige"), m_solltemp, 70);
    m_solltempAnzeige->setEnabled(false);
    sh->addWidget(m_solltempAnzeige);
    m_erreicht = new QCheckBox(QStringLiteral("erreicht"), m_solltemp);
    m_erreicht->setObjectName(QStringLiteral("Ch_Solltemp_erreicht"));
    m_erreicht->setVisible(false);
    sh->addWidget(m_erreicht);
    m_auswahl = new QLabel(QStringLiteral("Prüfling"), m_solltemp);
    m_auswahl->setObjectName(QStringLiteral("Lab_Auswahlpruefling"));
    m_auswahl->setEnabled(false);
    sh->addWidget(m_auswahl);
    h->addWidget(m_solltemp);

    h->addStretch(1);
    m_lt = new QLabel(QStringLiteral("/"), this);
    m_lt->setObjectName(QStringLiteral("LT"));
    m_lt->setFixedWidth(14);
    h->addWidget(m_lt);
    m_uhr = anzeigeFeld(QStringLiteral("Uhrzeit"), this, 60);
    m_uhr->setAlignment(Qt::AlignCenter);
    m_uhr->setText(QStringLiteral("--:--"));
    m_uhr->setEnabled(false);
    h->addWidget(m_uhr);
}

void TStatusleiste::strangfelderEinsetzen(TPruefstandwerte *seite, bool druck, bool lws)
{
    if (!seite)
        return;
    for (int s = 1; s <= 3; ++s) {
        // A strand whose panel is missing, or whose content layout is not a vertical box, is
        // skipped, and its fields are never created.
        auto *p = seite->findChild<TCaptionPanel *>(QStringLiteral("Panel_Strang%1").arg(s));
        auto *v = p ? qobject_cast<QVBoxLayout *>(p->inhalt()->layout()) : nullptr;
        if (!v)
            continue;
        auto *feld = new QWidget(p->inhalt());
        feld->setObjectName(QStringLiteral("Panel_Strangwerte%1").arg(s));
        auto *f = new QFormLayout(feld);
        f->setContentsMargins(2, 2, 2, 2);
        f->setVerticalSpacing(1);
        const struct {
            const char *name, *text;
            bool sichtbar;
        } felder[5] = { { "Temp_Vorlauf%1", "Vorlauf", true }, { "Temp_Ruecklauf%1", "Rücklauf", true },
            { "Durchfluss%1", "Durchfluss", true }, { "Druck_s%1", "Druck", druck },
            { "Temp_LWS%1", "LWS", lws } };
        for (int i = 0; i < 5; ++i) {
            // Field names carry the strand number, e.g. "Temp_Vorlauf2".
            QLineEdit *e = anzeigeFeld(QString::fromLatin1(felder[i].name).arg(s), feld, 90);
            m_strang[size_t(s)][size_t(i)] = e;
            // All five fields are always created and stored; pressure and LWS join the form only
            // when switched on, otherwise they stay hidden.
            if (felder[i].sichtbar)
                f->addRow(QString::fromUtf8(felder[i].text), e);
            else
                e->hide();
        }
        // Index 0 puts the value block above whatever the panel already holds.
        v->insertWidget(0, feld);
    }
}

void TStatusleiste::gridbreiteAnpassen()
{
    int summe = 4; // the frame either side
    for (int c = 0; c < m_grid->columnCount(); ++c)
        summe += m_grid->columnWidth(c);
    // A fixed width equal to the column sum leaves no empty area and no need for the scroll bars
    // that are turned off.
    m_grid->setFixedWidth(summe);
}

int TStatusleiste::spaltenrand(int x) const
{
    constexpr int fang = 3; // pixels either side of a border that take the drag
    for (int c = 0; c < m_grid->columnCount(); ++c) {
        // Right edge of column c in viewport coordinates. Example: with width 110, column 0 ends
        // at 110 and x from 107 to 113 picks it; the first matching column wins.
        const int rand = m_grid->columnViewportPosition(c) + m_grid->columnWidth(c);
        if (std::abs(x - rand) <= fang)
            return c;
    }
    return -1;
}

bool TStatusleiste::eventFilter(QObject *o, QEvent *e)
{
    if (o != m_grid->viewport())
        return QWidget::eventFilter(o, e);
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        auto *m = static_cast<QMouseEvent *>(e);
        // Only a left press on a border starts a drag; any other press passes through to the
        // table.
        const int c = m->button() == Qt::LeftButton ? spaltenrand(m->pos().x()) : -1;
        if (c < 0)
            break;
        m_ziehSpalte = c;
        m_ziehStart = m->pos().x();
        m_ziehBreite = m_grid->columnWidth(c);
        // The press is consumed, so the table does not react to it while a border is dragged.
        return true;
    }
    case QEvent::MouseMove: {
        auto *m = static_cast<QMouseEvent *>(e);
        if (m_ziehSpalte >= 0) {
            // Example: width 110 at the press, pressed at x 110, now at x 140, gives 140. The
            // width stays between 8 and 2000, and the grid follows at once.
            m_grid->setColumnWidth(m_ziehSpalte, qBound(8, m_ziehBreite + m->pos().x() - m_ziehStart, 2000));
            gridbreiteAnpassen();
            return true;
        }
        if (spaltenrand(m->pos().x()) >= 0)
            m_grid->viewport()->setCursor(Qt::SplitHCursor);
        else
            m_grid->viewport()->unsetCursor();
        break;
    }
    case QEvent::MouseButtonRelease:
        if (m_ziehSpalte >= 0 && static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton) {
            m_ziehSpalte = -1;
            return true;
        }
        break;
    case QEvent::Leave:
        // While a drag is running the split cursor stays, even when the pointer leaves the
        // viewport.
        if (m_ziehSpalte < 0)
            m_grid->viewport()->unsetCursor();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(o, e);
}

void TStatusleiste::spaltenbreitenSpeichern() const
{
    // Writes all eleven widths to the same keys the constructor reads them from.
    for (int c = 0; c < m_grid->columnCount(); ++c)
        WriteIniInteger(QStringLiteral("Statuszeile"),
            QStringLiteral("Spaltenbreite_%1").arg(c + 1, 2, 10, QLatin1Char('0')), m_grid->columnWidth(c));
}

void TStatusleiste::zeileSetzen(const QStringList &werte)
{
    for (int c = 0; c < 11; ++c) {
        const QString t = c < werte.size() ? werte.at(c) : QString();
        // A cell is only set when its text changes, which saves repaints on frequent updates;
        // missing values clear their cells.
        if (m_grid->item(1, c)->text() != t)
            m_grid->item(1, c)->setText(t);
    }
}

void TStatusleiste::hintergrundSetzen(const QColor &c)
{
    QPalette p = m_grid->palette();
    // Base colours the cells and Window the area around them, so the whole grid takes the colour.
    p.setColor(QPalette::Base, c);
    p.setColor(QPalette::Window, c);
    m_grid->setPalette(p);
}

void TStatusleiste::strangwerteSetzen(
    int s, double vorlauf, double ruecklauf, double durchfluss, double druck, double lws)
{
    // Only strands 1 to 3 whose fields strangfelderEinsetzen has already created are filled;
    // otherwise the call does nothing.
    if (s < 1 || s > 3 || !m_strang[size_t(s)][0])
        return;
    const double w[5] = { vorlauf, ruecklauf, durchfluss, druck, lws };
    const char *einheit[5] = { " °C", " °C", " l/min", " bar", " °C" };
    for (int i = 0; i < 5; ++i)
        m_strang[size_t(s)][size_t(i)]->setText(FixText(1, w[i]) + QString::fromUtf8(einheit[i]));
}
