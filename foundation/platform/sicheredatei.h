#pragma once
// A file written in full or not at all (reports, exports, network and structure files, pictures):
// the content goes to a temporary file beside the target, is flushed to the disk (fsync) and only
// then renamed over the target. A target that exists and is not a regular file (a directory, a
// device such as /dev/full, a FIFO, a socket, a link to one of them or to nothing) is refused; a
// link to a regular file stays a link and the file it points to is replaced. Until Abschliessen()
// succeeds the target is untouched; on any failure, and when the object goes away uncommitted, the
// temporary file is removed.
#include <QString>

#include <memory>

class QIODevice;
class QSaveFile;

class TSichereDatei
{
public:
    explicit TSichereDatei(const QString &ziel);
    ~TSichereDatei();
    TSichereDatei(const TSichereDatei &) = delete;
    TSichereDatei &operator=(const TSichereDatei &) = delete;

    bool Oeffnen(QString *fehler); // checks the target and creates the temporary file
    QIODevice *Geraet() const; // to write into (a QPdfWriter, QImage::save, a QTextStream)
    bool Schreiben(const QByteArray &daten);
    // Everything written is on the disk in the temporary file (flush and fsync); the target is
    // still unchanged. Several files that belong together are all made ready first and then
    // renamed one after the other, so a failed write changes none of them.
    bool Bereitstellen(QString *fehler);
    bool Abschliessen(QString *fehler); // Bereitstellen, then the rename over the target
    void Verwerfen(); // removes the temporary file; the target stays as it was
    const QString &Ziel() const { return m_ziel; }

private:
    bool scheitern(QString *fehler, const QString &grund);
    QString m_ziel;
    std::unique_ptr<QSaveFile> m_datei;
    bool m_bereit = false;
};

// The whole content at once.
bool DateiSicherSchreiben(const QString &ziel, const QByteArray &inhalt, QString *fehler);
