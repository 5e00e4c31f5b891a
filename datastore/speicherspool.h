#pragma once
// Rows whose storage failed wait here, in arrival order, until the database takes them again.
// One line per row: its kind ("MD", "EV", "AKK") and its statement values in a typed text form
// that reads back exactly (doubles bit for bit). The file survives a restart; a small companion
// file counts the rows already stored again, written after each of them, so a crash stores at most
// the row of its last commit a second time. The class does no locking: its one owner (the
// measurement storage thread) serialises every access and holds the spool's lock file.
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVector>

struct TSpoolZeile {
    QString art;
    QVariantList werte;
};

class TSpeicherSpool
{
public:
    explicit TSpeicherSpool(const QString &pfad);
    QString pfad() const { return m_pfad; }
    QString abgelehntPfad() const { return m_pfad + QStringLiteral(".abgelehnt"); }

    // Appends one row (flushed to disk before returning). false when the file cannot be written.
    bool anhaengen(const TSpoolZeile &zeile);
    // Rows not yet stored again, oldest first.
    QVector<TSpoolZeile> offeneZeilen() const;
    int anzahlOffen() const;
    bool leer() const;
    // Marks the first n open rows as stored; alle: every row is stored, the files go.
    void erledigt(int n, bool alle);
    // Keeps a row the database refused for its content: appended to abgelehntPfad() with the
    // database's message behind "\t# ".
    void ablehnen(const TSpoolZeile &zeile, const QString &grund);
    // The rows of a file of refused rows (unreadable lines are skipped).
    static QVector<TSpoolZeile> abgelehnteZeilen(const QString &pfad);
    // Rewrites the file of refused rows with these lines (as ablehnen writes them); none: removed.
    void abgelehnteErsetzen(const QStringList &zeilen);

    // Typed text form (public for tests).
    static QString zeileText(const TSpoolZeile &zeile);
    static bool zeileLesen(const QString &text, TSpoolZeile *zeile);

private:
    int erledigtAnzahl() const;
    QString m_pfad;
};
