#pragma once
// Page "Tools": database backup and restore, deleting the displayed test, and the query tool with
// its result grid. The grid's model reads the result rows in pages from its own connection.
#include "fbdatabase.h"

#include <QAbstractTableModel>
#include <QWidget>
#include <functional>
#include <memory>

class QPlainTextEdit;
class QPushButton;
class QTableView;

class TQueryModell : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int Seitengroesse = 200;
    explicit TQueryModell(QObject *parent = nullptr);
    ~TQueryModell() override;

    enum class Ergebnis { Ausgefuehrt, Abgelehnt, Fehler };
    // Runs the statement on an own connection. The engine names the kind of the prepared
    // statement: a plain select runs at once, in a transaction that cannot write; every other
    // statement runs only when freigabe() agrees (the access code), else nothing runs and the
    // previous result stays. Ausgefuehrt: rows, if any, are read as the view scrolls; Fehler:
    // lastError().
    Ergebnis ausfuehren(
        const FbConnectionParams &p, const QString &sql, const std::function<bool()> &freigabe);
    void schliessen();
    bool hatZeilen() const { return !m_spalten.isEmpty() && !m_zeilen.isEmpty(); }
    QString lastError() const { return m_fehler; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

private:
    std::unique_ptr<FbDatabase> m_db;
    std::unique_ptr<FbQuery> m_q;
    QStringList m_spalten;
    QVector<QVector<QVariant>> m_zeilen;
    bool m_ende = true;
    QString m_fehler;
};

class TToolsSeite : public QWidget
{
    Q_OBJECT
public:
    explicit TToolsSeite(QWidget *parent = nullptr);

    QPushButton *btnLoeschen() const { return m_loeschen; }
    QPushButton *btnBackup() const { return m_backup; }
    QPushButton *btnRestore() const { return m_restore; }
    QPushButton *btnQueryLaden() const { return m_queryLaden; }
    QPushButton *btnQueryAusfuehren() const { return m_queryAusfuehren; }
    QPlainTextEdit *memo() const { return m_memo; }
    QPlainTextEdit *querytext() const { return m_query; }
    QTableView *dbGrid() const { return m_grid; }
    TQueryModell *queryModell() const { return m_modell; }
    // The three maintenance buttons.
    void knoepfeAktiv(bool on);
    // Appends a line to the memo and shows it at once.
    void zeile(const QString &text);

private:
    QPushButton *m_loeschen, *m_backup, *m_restore, *m_queryLaden, *m_queryAusfuehren;
    QPlainTextEdit *m_memo, *m_query;
    QTableView *m_grid;
    TQueryModell *m_modell;
};
