#pragma once
// Reading the bytes of a measurement journal ("VELKA-MESSJOURNAL 1 <id>" header line, then entries
// "<length>;<crc32 8 hex>;<row>\n", then reserved zero bytes). Plain function of the bytes, no
// file, no log: the journal and its fuzz target use the same code.
//
// An entry counts when its length, its separators, its line end, its CRC and its row text hold.
// Where an entry does not, only its bytes are damaged: the scan looks for the next position at
// which a whole entry holds and goes on from there, so every intact entry behind a damaged one is
// found, in order. Zero bytes at the end (the reserved area) are not damage; zero runs inside a
// damaged stretch are left out of the damaged pieces.
#include <QByteArray>
#include <QString>
#include <QVector>

struct TJournalBereich {
    qint64 beginn = 0, ende = 0; // byte offsets, ende exclusive
};

struct TJournalScan {
    bool kopfOk = false;
    QString id;
    qint64 kopfEnde = 0;
    QVector<TJournalBereich> eintraege; // every intact entry, in file order
    QVector<TJournalBereich> schaeden; // damaged pieces (non-zero bytes that are no intact entry)
    qint64 gueltigesEnde = 0; // end of the last intact entry (kopfEnde without one)
    qint64 datenEnde = 0; // last non-zero byte + 1
    // Damaged entries (estimated from the line ends in the damaged pieces: an entry ends with one).
    int beschaedigteEintraege = 0;
    // Intact entries that lie behind the first damaged piece.
    int eintraegeHinterSchaden = 0;
    qint64 schadenBytes() const;
};

// Longest entry a journal holds (a cooling curve is far below it).
constexpr qint64 kJournalMaxEintrag = 16 * 1024 * 1024;

TJournalScan JournalScannen(const QByteArray &daten);
// The row text of an entry that holds at p, its end in *ende; false when none holds there.
bool JournalEintragBei(const QByteArray &daten, qint64 p, qint64 *ende, qint64 *zeileBeginn = nullptr);
