/*
 * Writes a file atomically through QSaveFile. Oeffnen checks the target and opens the temporary
 * file, and Schreiben appends to it. Bereitstellen flushes and fsyncs the data, and Abschliessen
 * commits the rename and then fsyncs the directory. A failing step goes through scheitern, which
 * fills the German error text and calls Verwerfen; the destructor calls Verwerfen too, dropping an
 * uncommitted temporary. DateiSicherSchreiben runs this sequence once for a whole buffer.
 */
#include "sicheredatei.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString zeigen(const QString &pfad)
{
    return QDir::toNativeSeparators(pfad);
}
} // namespace

TSichereDatei::TSichereDatei(const QString &ziel)
    : m_ziel(ziel)
{ }

TSichereDatei::~TSichereDatei()
{
    Verwerfen();
}

// Returns false in every case, so callers can return its result directly; the text reads
// "\"<target>\" kann nicht geschrieben werden: <reason>" with native separators.
bool TSichereDatei::scheitern(QString *fehler, const QString &grund)
{
    if (fehler)
        *fehler = QStringLiteral("\"%1\" kann nicht geschrieben werden: %2").arg(zeigen(m_ziel), grund);
    Verwerfen();
    return false;
}

bool TSichereDatei::Oeffnen(QString *fehler)
{
    Verwerfen();
    if (m_ziel.isEmpty())
        return scheitern(fehler, QStringLiteral("kein Dateiname"));
    const QByteArray name = QFile::encodeName(m_ziel);
    struct stat st {
    };
    QString schreibziel = m_ziel;
    // lstat looks at a link itself. A link to a regular file is written through its canonical
    // path, so the link stays and its target is replaced. A missing target (ENOENT) means a new
    // file.
    if (::lstat(name.constData(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            struct stat ziel {
            };
            if (::stat(name.constData(), &ziel) != 0)
                return scheitern(fehler, QStringLiteral("Verweis auf eine fehlende Datei"));
            if (!S_ISREG(ziel.st_mode))
                return scheitern(
                    fehler, QStringLiteral("Verweis auf etwas anderes als eine gewöhnliche Datei"));
            schreibziel = QFileInfo(m_ziel).canonicalFilePath();
        } else if (S_ISDIR(st.st_mode)) {
            return scheitern(fehler, QStringLiteral("das Ziel ist ein Verzeichnis"));
        } else if (!S_ISREG(st.st_mode)) {
            return scheitern(fehler, QStringLiteral("das Ziel ist keine gewöhnliche Datei"));
        }
    } else if (errno != ENOENT) {
        return scheitern(fehler, QString::fromLocal8Bit(std::strerror(errno)));
    }
    m_datei = std::make_unique<QSaveFile>(schreibziel);
    // Without the fallback, QSaveFile fails when it cannot create its temporary file instead of
    // writing into the target in place.
    m_datei->setDirectWriteFallback(false);
    if (!m_datei->open(QIODevice::WriteOnly))
        return scheitern(fehler, m_datei->errorString());
    // The new file has not been synced yet, so Bereitstellen must run its flush and fsync again.
    m_bereit = false;
    return true;
}

QIODevice *TSichereDatei::Geraet() const
{
    return m_datei.get();
}

bool TSichereDatei::Schreiben(const QByteArray &daten)
{
    return m_datei && m_datei->isOpen() && m_datei->write(daten) == daten.size();
}

bool TSichereDatei::Bereitstellen(QString *fehler)
{
    if (!m_datei || !m_datei->isOpen())
        return scheitern(fehler, QStringLiteral("nicht geöffnet"));
    // After one success, further calls return true without syncing again, so a caller may call
    // Bereitstellen before Abschliessen.
    if (m_bereit)
        return true;
    if (m_datei->error() != QFileDevice::NoError || !m_datei->flush())
        return scheitern(fehler, m_datei->errorString());
    if (::fsync(m_datei->handle()) != 0)
        return scheitern(fehler, QString::fromLocal8Bit(std::strerror(errno)));
    m_bereit = true;
    return true;
}

bool TSichereDatei::Abschliessen(QString *fehler)
{
    if (!Bereitstellen(fehler))
        return false;
    // The name is read before the reset; for a link it is the canonical path, so the directory
    // synced is that of the real file.
    const QString ziel = m_datei->fileName();
    if (!m_datei->commit()) {
        const QString grund = m_datei->errorString();
        m_datei.reset();
        return scheitern(fehler, grund);
    }
    m_datei.reset();
    // the rename itself on the disk
    const int verzeichnis
        = ::open(QFile::encodeName(QFileInfo(ziel).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    // A directory that cannot be opened or synced leaves the result true, because the commit has
    // already replaced the file.
    if (verzeichnis >= 0) {
        ::fsync(verzeichnis);
        ::close(verzeichnis);
    }
    return true;
}

void TSichereDatei::Verwerfen()
{
    if (m_datei && m_datei->isOpen())
        m_datei->cancelWriting();
    m_datei.reset(); // QSaveFile removes its temporary file when it was not committed
    m_bereit = false;
}

bool DateiSicherSchreiben(const QString &ziel, const QByteArray &inhalt, QString *fehler)
{
    TSichereDatei d(ziel);
    if (!d.Oeffnen(fehler))
        return false;
    if (!d.Schreiben(inhalt)) {
        // The reason comes from the device, and the text is set here without scheitern; the
        // destructor of d discards the temporary file.
        const QString grund = d.Geraet()->errorString();
        if (fehler)
            *fehler = QStringLiteral("\"%1\" kann nicht geschrieben werden: %2").arg(zeigen(ziel), grund);
        return false;
    }
    return d.Abschliessen(fehler);
}
