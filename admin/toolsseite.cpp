/*
 * Runs an entered SQL statement on its own connection and shows its result in a table model that
 * reads rows in pages of Seitengroesse as the view asks. It also builds the Tools page:
 * maintenance buttons, a read-only log memo, the query editor and the result grid. ausfuehren
 * connects, prepares and classifies the statement before it drops the previous result. Only after
 * a successful exec does the model take over the connection and the query. fetchMore then reads on
 * until a short page ends the result and closes the query.
 */
#include "toolsseite.h"

#include "korvlib_str.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

TQueryModell::TQueryModell(QObject *parent)
    : QAbstractTableModel(parent)
{ }

TQueryModell::~TQueryModell()
{
    schliessen();
}

// The reset brackets the teardown so attached views drop their rows first; the query is released
// before its connection is disconnected.
void TQueryModell::schliessen()
{
    beginResetModel();
    m_q.reset();
    if (m_db)
        m_db->disconnect();
    m_db.reset();
    m_spalten.clear();
    m_zeilen.clear();
    m_ende = true;
    endResetModel();
}

TQueryModell::Ergebnis TQueryModell::ausfuehren(
    const FbConnectionParams &p, const QString &sql, const std::function<bool()> &freigabe)
{
    m_fehler.clear();
    auto db = std::make_unique<FbDatabase>();
    if (!db->connect(p)) {
        m_fehler = db->lastError();
        return Ergebnis::Fehler;
    }
    // What the statement does is decided by the engine, not by words in its text.
    auto q = std::make_unique<FbQuery>(*db);
    if (!q->prepare(sql)) {
        m_fehler = q->lastError();
        return Ergebnis::Fehler;
    }
    const bool nurLesen = q->statementType() == FbQuery::StatementSelect;
    // Without a freigabe callback any statement that is not a select is refused.
    if (!nurLesen && !(freigabe && freigabe()))
        return Ergebnis::Abgelehnt;
    // The old result is dropped only once the statement is prepared and allowed, so an error up to
    // here or a refusal leaves the grid as it was; an error from here on leaves it empty.
    schliessen();
    // A select may still call a procedure that writes: its transaction does not let it.
    if (nurLesen && !db->startReadOnlyTransaction()) {
        m_fehler = db->lastError();
        return Ergebnis::Fehler;
    }
    if (!q->exec()) {
        m_fehler = q->lastError();
        return Ergebnis::Fehler;
    }
    beginResetModel();
    m_db = std::move(db);
    m_q = std::move(q);
    for (int i = 0; i < m_q->columnCount(); ++i)
        m_spalten << m_q->columnName(i);
    // A statement without result columns, e.g. an update, or a query that is no longer active
    // leaves nothing to fetch.
    m_ende = m_spalten.isEmpty() || !m_q->isActive();
    endResetModel();
    // The first page is read at once rather than waiting for the view to ask.
    if (!m_ende)
        fetchMore(QModelIndex());
    // A selected procedure runs while its rows are fetched: its errors show up only now.
    if (!m_fehler.isEmpty())
        return Ergebnis::Fehler;
    return Ergebnis::Ausgefuehrt;
}

bool TQueryModell::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && !m_ende;
}

void TQueryModell::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    QVector<QVector<QVariant>> neu;
    // At most Seitengroesse rows per call; each row is copied column by column into its own
    // vector.
    while (neu.size() < Seitengroesse && m_q->next()) {
        QVector<QVariant> r(m_spalten.size());
        for (int i = 0; i < r.size(); ++i)
            r[i] = m_q->value(i);
        neu.append(std::move(r));
    }
    // A short page, an empty one included, ends the result: the query is closed and an error it
    // reported is kept for lastError(). E.g. 450 rows come in pages of 200, 200 and 50, and the
    // page of 50 ends it.
    if (neu.size() < Seitengroesse) {
        m_ende = true;
        if (!m_q->lastError().isEmpty())
            m_fehler = m_q->lastError();
        m_q->close();
    }
    if (neu.isEmpty())
        return;
    // New rows go after the existing ones, e.g. 200 rows held and 50 new insert rows 200 to 249.
    beginInsertRows(QModelIndex(), m_zeilen.size(), m_zeilen.size() + neu.size() - 1);
    m_zeilen += neu;
    endInsertRows();
}

int TQueryModell::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_zeilen.size();
}

int TQueryModell::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_spalten.size();
}

QVariant TQueryModell::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return QVariant();
    const QVariant v = m_zeilen.at(index.row()).at(index.column());
    // Only the display role is answered; date-times are formatted with FormatDateTime, every other
    // value goes to the view as it is.
    if (v.type() == QVariant::DateTime)
        return FormatDateTime(v.toDateTime());
    return v;
}

QVariant TQueryModell::headerData(int section, Qt::Orientation o, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    // Row headers count from 1.
    if (o == Qt::Vertical)
        return section + 1;
    return section < m_spalten.size() ? QVariant(m_spalten.at(section)) : QVariant();
}

TToolsSeite::TToolsSeite(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Panel_Tools"));
    auto *g = new QGridLayout(this);
    auto knopf = [this](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    m_loeschen = knopf("Btn_Versuchloeschen", QStringLiteral("Versuchsdaten löschen"));
    m_backup = knopf("Btn_DBBackup", QStringLiteral("Datenbank Backup"));
    m_restore = knopf("Btn_DBRestore", QStringLiteral("Datenbank Restore"));
    m_restore->setToolTip(QStringLiteral("Datenbank-Restore. Client muss währenddessen geschlossen sein."));
    m_queryLaden = knopf("BitBtn1", QStringLiteral("Query einlesen"));
    m_queryAusfuehren = knopf("BitBtn2", QStringLiteral("Query ausführen"));
    auto *links = new QVBoxLayout;
    for (QPushButton *b : { m_loeschen, m_backup, m_restore })
        links->addWidget(b);
    links->addStretch(1);
    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("Memo"));
    m_memo->setReadOnly(true);
    // The memo keeps at most 100000 lines; beyond that the oldest are dropped as new ones arrive.
    m_memo->setMaximumBlockCount(100000);
    m_query = new QPlainTextEdit(this);
    m_query->setObjectName(QStringLiteral("Querytext"));
    auto *qk = new QHBoxLayout;
    qk->addWidget(m_queryLaden);
    qk->addWidget(m_queryAusfuehren);
    qk->addStretch(1);
    m_modell = new TQueryModell(this);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("DBGrid"));
    // The model offers no editing, so the grid allows none.
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->setDefaultSectionSize(18);
    // The buttons span the first two rows of column 0, memo and query share the top row, and the
    // grid spans all three columns below with twice the top row's stretch.
    g->addLayout(links, 0, 0, 2, 1);
    g->addWidget(m_memo, 0, 1);
    g->addWidget(m_query, 0, 2);
    g->addLayout(qk, 1, 2);
    g->addWidget(m_grid, 2, 0, 1, 3);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(2, 1);
    g->setRowStretch(0, 1);
    g->setRowStretch(2, 2);
}

void TToolsSeite::knoepfeAktiv(bool on)
{
    for (QPushButton *b : { m_loeschen, m_backup, m_restore })
        b->setEnabled(on);
}

void TToolsSeite::zeile(const QString &text)
{
    m_memo->appendPlainText(text);
    // repaint() draws at once, so each line shows even while a long task keeps the event loop from
    // running.
    m_memo->repaint();
}
