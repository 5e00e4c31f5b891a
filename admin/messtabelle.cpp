/*
 * Shows the measurement rows of one test in a table view without holding them all.
 * TMesstabellenModell reads MESSDATEN through its own connection in pages of Seitengroesse rows
 * and keeps at most MaxSeitenImSpeicher pages, ordered by last use. It finds each page's start
 * through a mark (the cycle to read from and how many rows of that cycle to skip) rather than by
 * counting all rows before it. fetchMore adds marks page by page, bisZumEnde builds them all at
 * once from per-cycle counts, and nachladen extends them for rows stored later. TMesstabelle
 * builds the page around the view, moves the current row, and stores column order, visibility and
 * width in the ini.
 */
#include "messtabelle.h"

#include "korvlib_ini.h"
#include "korvlib_str.h"
#include "processenv.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <limits>

namespace {

// Ini section of the column layout; each key is a column's field name.
const QString kSektion = QStringLiteral("Gridmessungen");

QString spaltenliste()
{
    // Fields are listed in Messspalten order, so column i of every query result is
    // Messspalten().at(i); wert, data and m_zyklusSpalte rely on that.
    QStringList f;
    for (const TMessspalte &s : Messspalten())
        f << s.feld;
    return f.join(QStringLiteral(", "));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Model

TMesstabellenModell::TMesstabellenModell(QObject *parent)
    : QAbstractTableModel(parent)
{
    // Column of the cycle number inside a read row, used to advance marks.
    m_zyklusSpalte = MessspalteIndex(QStringLiteral("ZYKLUSNR"));
}

TMesstabellenModell::~TMesstabellenModell() = default;

TMesstabellenModell::Marke TMesstabellenModell::weiter(Marke m, qint32 zyklus)
{
    // Another row of the same cycle adds one to the skip count; a row of a new cycle starts the
    // count at one, the row itself. Example: from {10, 0}, rows of cycles 10, 10 and 11 give {10,
    // 1}, {10, 2}, {11, 1}.
    if (zyklus == m.zyklus)
        ++m.skip;
    else
        m = { zyklus, 1 };
    return m;
}

bool TMesstabellenModell::oeffnen(const FbConnectionParams &p, qint32 auftragKey)
{
    // Closing first clears the error, so m_fehler afterwards belongs to this opening; after a
    // failed connection the model stays empty and at its end.
    schliessen();
    auto db = std::make_unique<FbDatabase>();
    if (!db->connect(p)) {
        m_fehler = db->lastError();
        return false;
    }
    beginResetModel();
    m_db = std::move(db);
    m_key = auftragKey;
    m_zeilen = 0;
    m_ende = false;
    // The first page reads from the lowest possible cycle on and skips nothing.
    m_marken = { Marke { std::numeric_limits<qint32>::min(), 0 } };
    endResetModel();
    // Reads the first page at once; an error from that read makes the result false.
    fetchMore(QModelIndex());
    return m_fehler.isEmpty();
}

void TMesstabellenModell::schliessen()
{
    beginResetModel();
    m_cache.clear();
    m_lru.clear();
    m_marken.clear();
    m_zeilen = 0;
    // Marked as at the end, so canFetchMore stays false until the next opening.
    m_ende = true;
    m_key = 0;
    m_fehler.clear();
    if (m_db)
        m_db->disconnect();
    m_db.reset();
    endResetModel();
}

bool TMesstabellenModell::seiteLaden(int nr, Seite &rows) const
{
    // Only pages whose start mark is known can be read.
    if (!m_db || nr < 0 || nr >= m_marken.size())
        return false;
    const Marke m = m_marken.at(nr);
    // Reads from the mark's cycle on and skips its count. The order must match the one that weiter
    // and bisZumEnde assume (cycle before time and device), or the marks point at the wrong rows.
    FbQuery q(*m_db,
        QStringLiteral("select ") + spaltenliste()
            + QStringLiteral(" from MESSDATEN where AUFTRAGKEY = ? and ZYKLUSNR >= ? "
                             "order by AUFTRAGKEY, ZYKLUSNR, ZEITPUNKT, BAUTEILNR "
                             "offset ? rows fetch next ? rows only"));
    if (!q.exec({ m_key, m.zyklus, m.skip, Seitengroesse })) {
        m_fehler = q.lastError();
        return false;
    }
    const int n = q.columnCount();
    rows.clear();
    rows.reserve(Seitengroesse);
    while (q.next()) {
        QVector<QVariant> r(n);
        for (int i = 0; i < n; ++i)
            r[i] = q.value(i);
        rows.append(std::move(r));
    }
    return true;
}

const TMesstabellenModell::Seite *TMesstabellenModell::seite(int nr) const
{
    // A cache hit moves the page to the front of the use order.
    auto it = m_cache.find(nr);
    if (it != m_cache.end()) {
        m_lru.remove(nr);
        m_lru.push_front(nr);
        return &it.value();
    }
    Seite rows;
    if (!seiteLaden(nr, rows))
        return nullptr;
    // Evicts the least recently used pages until one more fits, so the cache holds at most
    // MaxSeitenImSpeicher pages.
    while (int(m_lru.size()) >= MaxSeitenImSpeicher) {
        m_cache.remove(m_lru.back());
        m_lru.pop_back();
    }
    m_lru.push_front(nr);
    return &m_cache.insert(nr, std::move(rows)).value();
}

bool TMesstabellenModell::canFetchMore(const QModelIndex &parent) const
{
    // Only the flat top level grows, and only while the last page read was full.
    return !parent.isValid() && m_db && !m_ende;
}

void TMesstabellenModell::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    // Pages are appended whole until a short one ends the table, so m_zeilen is a multiple of
    // Seitengroesse here and nr is the first page not yet shown.
    const int nr = m_zeilen / Seitengroesse;
    const Seite *s = seite(nr);
    if (!s) {
        // A failed read ends fetching, so the view does not ask again on every scroll; m_fehler
        // keeps the reason.
        m_ende = true;
        return;
    }
    Marke m = m_marken.at(nr);
    // The mark after the last row of this page is where the next page starts.
    for (const QVector<QVariant> &r : *s)
        m = weiter(m, r.at(m_zyklusSpalte).toInt());
    // A short page is the last one, and only a full page gets a mark for its successor. If a full
    // page is also the last one, the next fetch reads an empty page and then ends.
    if (s->size() < Seitengroesse)
        m_ende = true;
    else
        m_marken.append(m);
    if (!s->isEmpty()) {
        beginInsertRows(QModelIndex(), m_zeilen, m_zeilen + s->size() - 1);
        m_zeilen += s->size();
        endInsertRows();
    }
}

void TMesstabellenModell::bisZumEnde()
{
    if (!m_db || m_ende)
        return;
    // The engine counts the rows of every cycle (a short answer, one line per cycle); rows of one
    // cycle follow each other in the table's order, so the counts give where every page starts.
    // Any page is then read from its own cycle on: no page is reached by reading the rows before it.
    FbQuery q(*m_db,
        QStringLiteral("select ZYKLUSNR, count(*) from MESSDATEN where AUFTRAGKEY = ? "
                       "group by ZYKLUSNR order by ZYKLUSNR"));
    if (!q.exec({ m_key })) {
        m_fehler = q.lastError();
        return;
    }
    QVector<Marke> marken { Marke { std::numeric_limits<qint32>::min(), 0 } };
    qint64 vor = 0; // rows before the current cycle
    qint64 naechste = Seitengroesse; // first row of the next page
    qint64 n = 0;
    while (q.next()) {
        const qint32 zyklus = q.value(0).toInt();
        const qint64 bis = vor + q.value(1).toLongLong();
        // Every page start that falls inside this cycle gets a mark counted from the cycle's first
        // row. Example with pages of 3 rows and cycles 1 (2 rows) and 2 (5 rows): cycle 1 holds no
        // page start; cycle 2 covers rows 2 to 6, where rows 3 and 6 start pages, giving marks {2,
        // 1} and {2, 4}.
        for (; naechste < bis; naechste += Seitengroesse)
            marken.append(Marke { zyklus, naechste - vor });
        vor = bis;
        // Keeps the window painting during a long count without taking user input.
        if (++n % 20000 == 0)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    q.close();
    // The model counts rows in an int, so a larger total is cut to the int range.
    if (vor > std::numeric_limits<int>::max())
        vor = std::numeric_limits<int>::max();
    m_ende = true;
    if (vor < m_zeilen) {
        // Rows went away since the view learnt of them (deleted meanwhile): start again.
        beginResetModel();
        m_cache.clear();
        m_lru.clear();
        m_marken = marken;
        m_zeilen = int(vor);
        endResetModel();
        return;
    }
    // Marks built from the counts equal those fetchMore would find, so cached pages stay valid and
    // only the rows not yet shown are added.
    m_marken = marken;
    if (vor > m_zeilen) {
        beginInsertRows(QModelIndex(), m_zeilen, int(vor - 1));
        m_zeilen = int(vor);
        endInsertRows();
    }
}

int TMesstabellenModell::nachladen()
{
    // Works only after the end was reached, because before that new rows arrive through fetchMore;
    // empty marks mean the model is closed.
    if (!m_db || !m_ende || m_marken.isEmpty())
        return 0;
    m_fehler.clear();
    const int vorher = m_zeilen;
    // The page that holds the next row is read again in full, since new rows may follow its known
    // part.
    int nr = m_zeilen / Seitengroesse; // the page the next row belongs to
    for (;;) {
        if (nr >= m_marken.size()) {
            // The known rows end on a page boundary and the next page's start is not known yet:
            // it follows from the rows of the page before.
            const Seite *davor = seite(nr - 1);
            if (!davor)
                return -1;
            // Example with pages of 3 rows: after 6 known rows, page 2 has no mark yet, and
            // walking page 1's rows from page 1's mark gives page 2's start.
            Marke m = m_marken.at(nr - 1);
            for (const QVector<QVariant> &r : *davor)
                m = weiter(m, r.at(m_zyklusSpalte).toInt());
            m_marken.append(m);
        }
        Seite rows;
        // A failed read returns -1 with m_fehler set; rows already inserted for earlier pages in
        // this call stay.
        if (!seiteLaden(nr, rows))
            return -1;
        // bekannt is how many rows of this page the view already has. Example with pages of 3 rows
        // and 7 known rows: page 2 starts at row 6 and bekannt is 1; if 3 rows come back, row 6 is
        // reported changed and rows 7 and 8 are inserted.
        const int anfang = nr * Seitengroesse;
        const int bekannt = qMax(0, m_zeilen - anfang);
        const int n = rows.size();
        // The fresh page replaces any cached copy and moves to the front; the cache is trimmed
        // after inserting, so the limit uses > here.
        m_cache.insert(nr, rows);
        m_lru.remove(nr);
        m_lru.push_front(nr);
        while (int(m_lru.size()) > MaxSeitenImSpeicher) {
            m_cache.remove(m_lru.back());
            m_lru.pop_back();
        }
        if (bekannt > 0)
            emit dataChanged(index(anfang, 0), index(anfang + qMin(bekannt, n) - 1, columnCount() - 1));
        if (n > bekannt) {
            beginInsertRows(QModelIndex(), m_zeilen, anfang + n - 1);
            m_zeilen = anfang + n;
            endInsertRows();
        }
        // A full page may be followed by more rows, so the next page is read too; a short page is
        // the current end.
        if (n < Seitengroesse)
            break;
        ++nr;
    }
    // Rows added by this call; 0 when nothing was stored since the last call.
    return m_zeilen - vorher;
}

int TMesstabellenModell::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_zeilen;
}

int TMesstabellenModell::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : Messspalten().size();
}

QVariant TMesstabellenModell::wert(int row, int column) const
{
    if (row < 0 || row >= m_zeilen || column < 0 || column >= Messspalten().size())
        return QVariant();
    // Reading a cell loads its page on demand. A row beyond the end of a page that came back
    // shorter shows nothing.
    const Seite *s = seite(row / Seitengroesse);
    const int i = row % Seitengroesse;
    if (!s || i >= s->size())
        return QVariant();
    return s->at(i).at(column);
}

QVariant TMesstabellenModell::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const TMessspalte &sp = Messspalten().at(index.column());
    // Numbers are right-aligned; everything else is left-aligned.
    if (role == Qt::TextAlignmentRole)
        return sp.art == TMessspaltenArt::Zahl ? int(Qt::AlignRight | Qt::AlignVCenter)
                                               : int(Qt::AlignLeft | Qt::AlignVCenter);
    // Check columns show a tick for any non-zero value and no text.
    if (role == Qt::CheckStateRole && sp.art == TMessspaltenArt::Haken) {
        const QVariant v = wert(index.row(), index.column());
        return v.toInt() != 0 ? Qt::Checked : Qt::Unchecked;
    }
    if (role != Qt::DisplayRole || sp.art == TMessspaltenArt::Haken)
        return QVariant();
    // Display text uses the export's formatting with the program's decimal separator.
    TExportFormat f;
    f.komma = DecimalSeparator();
    f.einheitInDaten = true;
    return ExportFeld(sp, wert(index.row(), index.column()), f, false);
}

QVariant TMesstabellenModell::headerData(int section, Qt::Orientation o, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    // Rows are numbered from 1.
    if (o == Qt::Vertical)
        return section + 1;
    if (section < 0 || section >= Messspalten().size())
        return QVariant();
    return Messspalten().at(section).caption;
}

// ---------------------------------------------------------------------------------------------
// Page

TMesstabelle::TMesstabelle(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Panel_Tabelle"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(2, 2, 2, 2);
    auto *leiste = new QHBoxLayout;
    v->addLayout(leiste);
    const struct {
        const char *name, *text, *hinweis;
    } nav[] = {
        { "Nav_Erster", "|<", "Erster Datensatz" },
        { "Nav_Vorheriger", "<", "Vorheriger Datensatz" },
        { "Nav_Naechster", ">", "Nächster Datensatz" },
        { "Nav_Letzter", ">|", "Letzter Datensatz" },
        { "Nav_Aktualisieren", "Aktualisieren", "Daten aktualisieren" },
        { "Nav_Export", "Export", "Messdaten exportieren" },
    };
    // The buttons are found again by their object names through navButton; because they take no
    // focus, a click leaves the grid's current cell as it is.
    for (const auto &n : nav) {
        auto *b = new QPushButton(QString::fromUtf8(n.text), this);
        b->setObjectName(QString::fromLatin1(n.name));
        b->setToolTip(QString::fromUtf8(n.hinweis));
        b->setFocusPolicy(Qt::NoFocus);
        leiste->addWidget(b);
    }
    leiste->addSpacing(20);
    m_chVParameter = new QCheckBox(QStringLiteral("Versuchsparameter"), this);
    m_chVParameter->setObjectName(QStringLiteral("Ch_VParameter"));
    m_chAlleSaetze = new QCheckBox(QStringLiteral("Daten und Ereignisse"), this);
    m_chAlleSaetze->setObjectName(QStringLiteral("Ch_AlleSaetze"));
    m_chProBauteil = new QCheckBox(QStringLiteral("Jedes Bauteil eine Datei"), this);
    m_chProBauteil->setObjectName(QStringLiteral("Ch_Datei_pro_Bauteil"));
    for (QCheckBox *c : { m_chVParameter, m_chAlleSaetze, m_chProBauteil }) {
        // The export options start checked.
        c->setChecked(true);
        leiste->addWidget(c);
    }
    leiste->addSpacing(20);
    auto *vp = new QPushButton(QStringLiteral("Export V-Parameter"), this);
    vp->setObjectName(QStringLiteral("Btn_ExportVParameter"));
    leiste->addWidget(vp);
    auto *ext = new QPushButton(QStringLiteral("Export extern"), this);
    ext->setObjectName(QStringLiteral("Btn_ExportExtern"));
    ext->setToolTip(QStringLiteral("Externe Exportfunktion "));
    leiste->addWidget(ext);
    leiste->addSpacing(20);
    m_chLive = new QCheckBox(QStringLiteral("Live"), this);
    m_chLive->setObjectName(QStringLiteral("Ch_LiveTabelle"));
    m_chLive->setToolTip(QStringLiteral("Neue Datensätze des laufenden Versuchs regelmäßig anhängen"));
    // Stays disabled until the live refresh enables it for a recording test.
    m_chLive->setEnabled(false);
    leiste->addWidget(m_chLive);
    m_liveLabel = new QLabel(this);
    m_liveLabel->setObjectName(QStringLiteral("Lab_LiveTabelle"));
    leiste->addWidget(m_liveLabel);
    leiste->addStretch(1);

    m_modell = new TMesstabellenModell(this);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("Gridmessungen"));
    m_grid->setModel(m_modell);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->setDefaultSectionSize(18);
    // Every row has the same fixed height, and the user cannot resize rows.
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_grid->horizontalHeader()->setSectionsMovable(true);
    m_grid->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    v->addWidget(m_grid, 1);
    const QVector<TMessspalte> &sp = Messspalten();
    // Default visibility comes from the column list; layoutLaden replaces it with the stored
    // layout.
    for (int i = 0; i < sp.size(); ++i)
        m_grid->setColumnHidden(i, !sp.at(i).sichtbar);

    connect(
        m_grid->horizontalHeader(), &QWidget::customContextMenuRequested, this, &TMesstabelle::spaltenMenue);
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionMoved, this, [this] { layoutSpeichern(); });
    connect(navButton(QStringLiteral("Nav_Erster")), &QPushButton::clicked, this, [this] { gehe(0); });
    connect(navButton(QStringLiteral("Nav_Vorheriger")), &QPushButton::clicked, this,
        [this] { gehe(qMax(0, m_grid->currentIndex().row() - 1)); });
    connect(navButton(QStringLiteral("Nav_Naechster")), &QPushButton::clicked, this, [this] {
        const int r = m_grid->currentIndex().row() + 1;
        // Stepping past the last known row loads the next page first, when there is one. With no
        // current row, row -1 + 1 selects the first row.
        if (r >= m_modell->rowCount() && m_modell->canFetchMore(QModelIndex()))
            m_modell->fetchMore(QModelIndex());
        gehe(qMin(r, m_modell->rowCount() - 1));
    });
    connect(navButton(QStringLiteral("Nav_Letzter")), &QPushButton::clicked, this, [this] {
        // The per-cycle counts make the last row known without reading the pages before it; the
        // wait cursor covers that query.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_modell->bisZumEnde();
        QApplication::restoreOverrideCursor();
        gehe(m_modell->rowCount() - 1);
    });
    connect(navButton(QStringLiteral("Nav_Aktualisieren")), &QPushButton::clicked, this,
        &TMesstabelle::aktualisierenAngefordert);
    connect(navButton(QStringLiteral("Nav_Export")), &QPushButton::clicked, this,
        &TMesstabelle::exportAngefordert);
    connect(vp, &QPushButton::clicked, this, &TMesstabelle::vparameterAngefordert);
    connect(ext, &QPushButton::clicked, this, &TMesstabelle::externAngefordert);
}

QPushButton *TMesstabelle::navButton(const QString &name) const
{
    return findChild<QPushButton *>(name);
}

void TMesstabelle::gehe(int zeile)
{
    if (zeile < 0 || zeile >= m_modell->rowCount())
        return;
    int spalte = m_grid->currentIndex().column();
    // No current column, or a hidden one, falls back to the column at the header's left edge, and
    // to column 0 if there is none.
    if (spalte < 0 || m_grid->isColumnHidden(spalte))
        spalte = m_grid->horizontalHeader()->logicalIndexAt(0);
    const QModelIndex i = m_modell->index(zeile, qMax(0, spalte));
    m_grid->setCurrentIndex(i);
    m_grid->scrollTo(i);
}

void TMesstabelle::spaltenMenue(const QPoint &p)
{
    QMenu m(this);
    const QVector<TMessspalte> &sp = Messspalten();
    QHeaderView *h = m_grid->horizontalHeader();
    // Entries follow the columns' displayed order; toggling one shows or hides that column and
    // saves the layout.
    for (int vis = 0; vis < sp.size(); ++vis) {
        const int i = h->logicalIndex(vis);
        QAction *a = m.addAction(sp.at(i).caption);
        a->setCheckable(true);
        a->setChecked(!m_grid->isColumnHidden(i));
        connect(a, &QAction::toggled, this, [this, i](bool on) { spalteZeigen(i, on); });
    }
    m.exec(h->mapToGlobal(p));
}

void TMesstabelle::spalteZeigen(int spalte, bool on)
{
    m_grid->setColumnHidden(spalte, !on);
    layoutSpeichern();
}

void TMesstabelle::layoutLaden()
{
    QHeaderView *h = m_grid->horizontalHeader();
    const QVector<TMessspalte> &sp = Messspalten();
    // Designed width of the time stamp: date and time in full (a stored width replaces it).
    for (int i = 0; i < sp.size(); ++i)
        if (sp.at(i).feld == QLatin1String("ZEITPUNKT"))
            h->resizeSection(
                i, m_grid->fontMetrics().horizontalAdvance(QStringLiteral("00.00.0000 00:00:00")) + 16);
    // Each stored value is "position;visible;width", as layoutSpeichern writes it.
    QVector<QPair<int, int>> positionen; // stored position, column
    for (int i = 0; i < sp.size(); ++i) {
        const QString wert = ReadIniString(kSektion, sp.at(i).feld, QString());
        if (wert.isEmpty())
            continue;
        const QStringList t = wert.split(QLatin1Char(';'));
        if (t.size() < 3)
            continue;
        // Only "1" shows a column, a width of 0 or less keeps the current width, and a value with
        // fewer than three parts is ignored.
        m_grid->setColumnHidden(i, t.at(1).trimmed() != QLatin1String("1"));
        const int breite = t.at(2).toInt();
        if (breite > 0)
            h->resizeSection(i, breite);
        positionen.append({ t.at(0).toInt(), i });
    }
    // Moving columns in ascending order of stored position places each one at its target without
    // shifting those placed before. Signals are blocked so that sectionMoved does not save a
    // half-restored layout.
    std::sort(positionen.begin(), positionen.end());
    const QSignalBlocker sperre(h);
    for (const auto &p : qAsConst(positionen))
        if (p.first >= 0 && p.first < sp.size())
            h->moveSection(h->visualIndex(p.second), p.first);
    m_layoutGeladen = true;
}

void TMesstabelle::layoutSpeichern() const
{
    QHeaderView *h = m_grid->horizontalHeader();
    const QVector<TMessspalte> &sp = Messspalten();
    // Writes every column, hidden ones too; a hidden column's header size is 0, so the default
    // width is saved instead.
    for (int i = 0; i < sp.size(); ++i)
        WriteIniString(kSektion, sp.at(i).feld,
            QStringLiteral("%1;%2;%3")
                .arg(h->visualIndex(i))
                .arg(m_grid->isColumnHidden(i) ? 0 : 1)
                .arg(h->sectionSize(i) > 0 ? h->sectionSize(i) : h->defaultSectionSize()));
    CloseIni();
}

QVector<TMessspalte> TMesstabelle::sichtbareSpalten() const
{
    QVector<TMessspalte> s;
    QHeaderView *h = m_grid->horizontalHeader();
    // Visible columns in displayed order, as the user arranged them.
    for (int vis = 0; vis < h->count(); ++vis) {
        const int i = h->logicalIndex(vis);
        if (!m_grid->isColumnHidden(i))
            s << Messspalten().at(i);
    }
    return s;
}
