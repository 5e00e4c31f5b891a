#pragma once
// The typed text form of one stored row (its kind "MD", "EV", "AKK", "ZAE" and its statement
// values; doubles read back bit for bit), used by the measurement journal; the file of rows the
// database refused for their content ("<journal>.abgelehnt"); and the reading of the spool file
// an earlier version left behind ("Speicher_Spool.txt" with its ".erledigt" counter), whose rows
// the journal takes over at the next start. No locking: its owner serialises every access.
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
