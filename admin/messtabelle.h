#pragma once
// Page "Tabelle": the measurement table of the displayed test (`Gridmessungen`) with its
// navigator and the export options. The model reads MESSDATEN in pages while the view scrolls and
// keeps only a bounded number of pages in memory, so a test of millions of rows stays quick.
#include "export.h"
#include "fbdatabase.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QWidget>
#include <list>
#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableView;

class TMesstabellenModell : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int Seitengroesse = 500;
    static constexpr int MaxSeitenImSpeicher = 40;

    explicit TMesstabellenModell(QObject *parent = nullptr);
    ~TMesstabellenModell() override;

    // Opens an own connection and shows the first page of the test's rows. false: lastError().
    bool oeffnen(const FbConnectionParams &p, qint32 auftragKey);
    void schliessen();
    bool istOffen() const { return m_db && m_db->isConnected(); }
    qint32 auftragKey() const { return m_key; }
    QString lastError() const { return m_fehler; }

    // Makes every row known (from a count of the rows per cycle) and where every page starts, so
    // that the last page or any other is read at once (navigator "last").
    void bisZumEnde();
    int seitenImSpeicher() const { return int(m_cache.size()); }
    // A running test: once the view knows every row, the rows stored since are appended (the last
    // page is read again from its own start; nothing before it). While rows are still unknown to
    // the view, the new ones come with scrolling as any others. Rows appended, or -1: lastError().
    int nachladen();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    // The raw value of a cell (invalid for an unknown row).
    QVariant wert(int row, int column) const;

private:
    // Where a page starts: the row after `skip` rows among the test's rows with ZYKLUSNR >= zyklus
    // in the table's order (cycle, time, device).
    struct Marke {
        qint32 zyklus = 0;
        qint64 skip = 0;
    };
    using Seite = QVector<QVector<QVariant>>;
    const Seite *seite(int nr) const;
    bool seiteLaden(int nr, Seite &rows) const;
    static Marke weiter(Marke m, qint32 zyklus);

    std::unique_ptr<FbDatabase> m_db;
    qint32 m_key = 0;
    int m_zeilen = 0; // rows known to the view
    bool m_ende = true; // no further rows
    QVector<Marke> m_marken; // start of every known page, plus the page after the last known one
    mutable QHash<int, Seite> m_cache;
    mutable std::list<int> m_lru;
    mutable QString m_fehler;
    int m_zyklusSpalte = -1;
};

class TMesstabelle : public QWidget
{
    Q_OBJECT
public:
    explicit TMesstabelle(QWidget *parent = nullptr);

    TMesstabellenModell *modell() const { return m_modell; }
    QTableView *grid() const { return m_grid; }
    bool geladen() const { return m_geladen; }
    void setGeladen(bool on) { m_geladen = on; }

    // Column layout from and to the settings (section "Gridmessungen").
    void layoutLaden();
    void layoutSpeichern() const;
    // Visible columns in the order the table shows them.
    QVector<TMessspalte> sichtbareSpalten() const;
    void spalteZeigen(int spalte, bool on);

    QCheckBox *chVParameter() const { return m_chVParameter; }
    QCheckBox *chAlleSaetze() const { return m_chAlleSaetze; }
    QCheckBox *chDateiProBauteil() const { return m_chProBauteil; }
    // The live check box "Ch_LiveTabelle" and its status label "Lab_LiveTabelle".
    QCheckBox *chLive() const { return m_chLive; }
    QLabel *liveLabel() const { return m_liveLabel; }
    QPushButton *navButton(const QString &name) const;

signals:
    void aktualisierenAngefordert();
    void exportAngefordert();
    void vparameterAngefordert();
    void externAngefordert();

private:
    void gehe(int zeile);
    void spaltenMenue(const QPoint &p);

    TMesstabellenModell *m_modell = nullptr;
    QTableView *m_grid = nullptr;
    QCheckBox *m_chVParameter = nullptr, *m_chAlleSaetze = nullptr, *m_chProBauteil = nullptr;
    QCheckBox *m_chLive = nullptr;
    QLabel *m_liveLabel = nullptr;
    bool m_geladen = false;
    bool m_layoutGeladen = false;
};
