#include "messjournal.h"

#include "korvlib_logging.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QSaveFile>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace {

constexpr int LogDB = 4;
const QByteArray kKopf = QByteArrayLiteral("VELKA-MESSJOURNAL 1 ");

quint32 crc(const char *p, qint64 n)
{
    return quint32(::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(p), uInt(n)));
}

QString systemFehler(int e)
{
    return QString::fromLocal8Bit(std::strerror(e));
}

bool allesSchreiben(int fd, const char *p, qint64 n, qint64 ab)
{
    while (n > 0) {
        const ssize_t w = ::pwrite(fd, p, size_t(n), off_t(ab));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (w == 0) {
            errno = EIO;
            return false;
        }
        p += w;
        n -= w;
        ab += w;
    }
    return true;
}

void verzeichnisSichern(const QString &datei)
{
    const int d = ::open(QFile::encodeName(QFileInfo(datei).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (d >= 0) {
        ::fsync(d);
        ::close(d);
    }
}

} // namespace

TMessJournal::TMessJournal(const QString &pfad)
    : m_pfad(pfad)
{
    // A write beyond a file-size limit must fail with an error, not end the process.
    std::signal(SIGXFSZ, SIG_IGN);
}

TMessJournal::~TMessJournal()
{
    schliessen();
}

QByteArray TMessJournal::eintragText(const TSpoolZeile &zeile)
{
    const QByteArray z = TSpeicherSpool::zeileText(zeile).toUtf8();
    return QByteArray::number(z.size()) + ';' + QByteArray::number(crc(z.constData(), z.size()), 16).rightJustified(8, '0')
        + ';' + z + '\n';
}

bool TMessJournal::markeLesen(const QString &pfad, QString *id, qint64 *offset)
{
    QFile f(pfad);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> t = f.readAll().trimmed().split(' ');
    bool ok = false;
    *offset = t.value(1).toLongLong(&ok);
    *id = QString::fromLatin1(t.value(0));
    return ok && !id->isEmpty();
}

int TMessJournal::offeneEintraege(const QString &pfad)
{
    QFile f(pfad);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const TJournalScan s = JournalScannen(f.readAll());
    QString id;
    qint64 marke = 0;
    if (!markeLesen(pfad + QStringLiteral(".stand"), &id, &marke) || id != s.id)
        marke = 0;
    int n = 0;
    for (const TJournalBereich &e : s.eintraege)
        n += e.ende > marke;
    return n;
}

bool TMessJournal::oeffnen()
{
    QMutexLocker l(&m_mutex);
    if (m_fd >= 0)
        return true;
    m_meldungen.clear();
    const QByteArray name = QFile::encodeName(m_pfad);
    const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) {
            fehlerSetzen(QStringLiteral("Messjournal nicht schreibbar: %1 (%2)").arg(m_pfad, systemFehler(errno)));
            return false;
        }
        if (QFile::exists(markenPfad())) {
            const QString t = QStringLiteral("Messjournal: Stand %1 ohne sein Journal, nicht angewandt")
                                  .arg(QFileInfo(markenPfad()).fileName());
            m_meldungen << t;
            WriteProgramLog(LogDB, t);
            QFile::remove(markenPfad());
        }
        return neueDatei();
    }
    QByteArray daten;
    {
        QFile f;
        if (f.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
            daten = f.readAll();
    }
    const TJournalScan s = JournalScannen(daten);
    if (!s.kopfOk) {
        // Not a journal of ours (or its header was never written): kept aside, a new one begins.
        ::close(fd);
        if (s.datenEnde > 0 || daten.size() > 0) {
            QFile::remove(defektPfad() + QStringLiteral(".alt"));
            QFile::rename(m_pfad, defektPfad() + QStringLiteral(".alt"));
            const QString t = QStringLiteral("Messjournal ohne gültigen Kopf, aufbewahrt als %1")
                                  .arg(QFileInfo(defektPfad() + QStringLiteral(".alt")).fileName());
            m_meldungen << t;
            WriteProgramLog(LogDB, t);
        } else {
            QFile::remove(m_pfad);
        }
        return neueDatei();
    }
    m_fd = fd;
    m_id = s.id;
    // The committed mark: the header's end, or the end (or start) of an intact entry of this file.
    QString id;
    qint64 marke = s.kopfEnde;
    bool markeGilt = false;
    if (markeLesen(markenPfad(), &id, &marke)) {
        bool anEintrag = marke == s.kopfEnde;
        for (const TJournalBereich &e : s.eintraege)
            anEintrag = anEintrag || marke == e.ende || marke == e.beginn;
        if (id != m_id) {
            if (!s.eintraege.isEmpty()) {
                const QString t = QStringLiteral("Messjournal: Stand %1 gehört zu einem anderen Journal, nicht angewandt")
                                      .arg(QFileInfo(markenPfad()).fileName());
                m_meldungen << t;
                WriteProgramLog(LogDB, t);
            }
        } else if (!anEintrag) {
            const QString t = QStringLiteral("Messjournal: Stand %1 (Byte %2) liegt nicht an einem Eintrag (Ende %3), nicht angewandt")
                                  .arg(QFileInfo(markenPfad()).fileName())
                                  .arg(marke)
                                  .arg(s.gueltigesEnde);
            m_meldungen << t;
            WriteProgramLog(LogDB, t);
        } else {
            markeGilt = true;
        }
    }
    if (!markeGilt)
        marke = s.kopfEnde;
    m_ende = m_gesichert = s.gueltigesEnde;
    bool umgeschrieben = false;
    if (!s.schaeden.isEmpty()) {
        if (!schadenAussondern(daten, s, &marke, &umgeschrieben)) {
            // The intact entries behind the damage cannot be kept apart from it now: the journal
            // stays closed (nothing is acknowledged) and is tried again.
            ::close(m_fd);
            m_fd = -1;
            return false;
        }
    } else if (qint64(daten.size()) > s.gueltigesEnde) {
        // Only reserved zeros behind the entries: not needed any more.
        if (::ftruncate(m_fd, off_t(m_ende)) != 0)
            WriteProgramLog(LogDB, QStringLiteral("Messjournal: kürzen fehlgeschlagen: ") + systemFehler(errno));
        ::fdatasync(m_fd);
    }
    m_reserviert = m_ende;
    m_fest = marke;
    // Entry ends in the file as it is now (the rewritten file holds the intact entries only).
    QVector<qint64> enden;
    qint64 p = s.kopfEnde;
    for (const TJournalBereich &e : s.eintraege)
        enden << (umgeschrieben ? (p += e.ende - e.beginn) : e.ende);
    m_offen = 0;
    for (qint64 e : enden)
        m_offen += e > m_fest;
    m_markeGeschrieben = -1;
    if (m_offen > 0)
        WriteProgramLog(LogDB, QStringLiteral("Messjournal: %1 Zeilen noch nicht in der Datenbank").arg(m_offen));
    return true;
}

bool TMessJournal::schadenAussondern(const QByteArray &daten, const TJournalScan &s, qint64 *marke, bool *umgeschrieben)
{
    const QString datei = QFileInfo(m_pfad).fileName();
    // Only the damaged bytes, each piece with its place in the file.
    QFile d(defektPfad());
    if (d.open(QIODevice::WriteOnly | QIODevice::Append)) {
        const QByteArray zeit = QDateTime::currentDateTime().toString(Qt::ISODate).toLatin1();
        for (const TJournalBereich &b : s.schaeden) {
            d.write("# " + zeit + ' ' + QFile::encodeName(datei) + " ab Byte " + QByteArray::number(b.beginn) + ", "
                + QByteArray::number(b.ende - b.beginn) + " Bytes\n");
            d.write(daten.constData() + b.beginn, b.ende - b.beginn);
            d.write("\n");
        }
        d.flush();
        ::fsync(d.handle());
    }
    const QString t = QStringLiteral("Messjournal: %1 beschädigte Einträge (%2 Bytes) ausgesondert in %3, "
                                     "darunter können Messdatenzeilen sein; %4 unversehrte Einträge dahinter wiederhergestellt")
                          .arg(s.beschaedigteEintraege)
                          .arg(s.schadenBytes())
                          .arg(QFileInfo(defektPfad()).fileName())
                          .arg(s.eintraegeHinterSchaden);
    m_meldungen << t;
    WriteProgramLog(LogDB, t);

    if (s.eintraegeHinterSchaden == 0) {
        // Damage only at the end: the file ends with its last intact entry.
        m_ende = m_gesichert = s.gueltigesEnde;
        if (::ftruncate(m_fd, off_t(m_ende)) != 0)
            WriteProgramLog(LogDB, QStringLiteral("Messjournal: kürzen fehlgeschlagen: ") + systemFehler(errno));
        ::fdatasync(m_fd);
        return true;
    }
    // The intact entries, in order, without what lay between them; the mark moves with its entry.
    QByteArray neu = daten.left(int(s.kopfEnde));
    qint64 neueMarke = s.kopfEnde;
    for (const TJournalBereich &e : s.eintraege) {
        if (*marke == e.beginn)
            neueMarke = neu.size();
        neu.append(daten.constData() + e.beginn, int(e.ende - e.beginn));
        if (*marke == e.ende)
            neueMarke = neu.size();
    }
    const QString neuPfad = m_pfad + QStringLiteral(".neu");
    const QByteArray name = QFile::encodeName(neuPfad);
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || !allesSchreiben(fd, neu.constData(), neu.size(), 0) || ::fdatasync(fd) != 0) {
        fehlerSetzen(QStringLiteral("Messjournal nicht schreibbar: %1 (%2)").arg(neuPfad, systemFehler(errno)));
        if (fd >= 0)
            ::close(fd);
        QFile::remove(neuPfad);
        return false;
    }
    // The mark first: should the rename not happen, the old file with this (smaller or equal)
    // offset only replays more, never less.
    if (!markeSchreiben(m_id, neueMarke)
        || ::rename(name.constData(), QFile::encodeName(m_pfad).constData()) != 0) {
        fehlerSetzen(QStringLiteral("Messjournal nicht schreibbar: %1 (%2)").arg(m_pfad, systemFehler(errno)));
        ::close(fd);
        QFile::remove(neuPfad);
        return false;
    }
    verzeichnisSichern(m_pfad);
    ::close(m_fd);
    m_fd = fd;
    m_ende = m_gesichert = neu.size();
    *marke = neueMarke;
    *umgeschrieben = true;
    return true;
}

// A fresh file with a new id; the mark follows it. m_mutex held.
bool TMessJournal::neueDatei()
{
    // The id changes only with the file: a failure leaves the open journal as it was.
    const QString id = QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, QLatin1Char('0'));
    const QString neu = m_pfad + QStringLiteral(".neu");
    const QByteArray name = QFile::encodeName(neu);
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        fehlerSetzen(QStringLiteral("Messjournal nicht schreibbar: %1 (%2)").arg(neu, systemFehler(errno)));
        return false;
    }
    const QByteArray kopf = kKopf + id.toLatin1() + '\n';
    if (!allesSchreiben(fd, kopf.constData(), kopf.size(), 0) || ::fdatasync(fd) != 0) {
        fehlerSetzen(QStringLiteral("Messjournal nicht schreibbar: %1 (%2)").arg(neu, systemFehler(errno)));
        ::close(fd);
        QFile::remove(neu);
        return false;
    }
    if (::rename(name.constData(), QFile::encodeName(m_pfad).constData()) != 0) {
        fehlerSetzen(QStringLiteral("Messjournal nicht schreibbar: %1 (%2)").arg(m_pfad, systemFehler(errno)));
        ::close(fd);
        QFile::remove(neu);
        return false;
    }
    verzeichnisSichern(m_pfad);
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
    m_id = id;
    m_ende = m_gesichert = m_reserviert = m_fest = kopf.size();
    m_offen = 0;
    markeSchreiben(m_id, m_fest);
    return true;
}

bool TMessJournal::markeSchreiben(const QString &id, qint64 offset)
{
    QSaveFile s(markenPfad());
    if (!s.open(QIODevice::WriteOnly))
        return false;
    s.write(id.toLatin1() + ' ' + QByteArray::number(offset) + '\n');
    if (!s.commit())
        return false;
    m_markeGeschrieben = offset;
    m_markeZeit = QDateTime::currentMSecsSinceEpoch();
    return true;
}

void TMessJournal::fehlerSetzen(const QString &text)
{
    // A failure that repeats (every poll tick while the disk is full) is logged once a minute,
    // with how often it came meanwhile.
    const qint64 jetzt = QDateTime::currentMSecsSinceEpoch();
    if (text != m_geloggt || jetzt - m_geloggtZeit >= 60000) {
        WriteProgramLog(LogDB,
            m_wiederholt > 0 && text == m_geloggt
                ? QStringLiteral("%1 (%2 mal in der letzten Minute)").arg(text).arg(m_wiederholt + 1)
                : text);
        m_geloggt = text;
        m_geloggtZeit = jetzt;
        m_wiederholt = 0;
    } else {
        ++m_wiederholt;
    }
    m_fehler = text;
}

qint64 TMessJournal::kopfLaenge() const
{
    return kKopf.size() + m_id.toLatin1().size() + 1;
}

// Starts the file anew while everything in it is committed: a fresh file beside it, or where the
// disk has no room even for that, the same file cut back to a new header (new id: the old mark
// cannot apply to it). m_mutex held.
bool TMessJournal::leerenLocked()
{
    const int alt = m_fd;
    if (neueDatei()) {
        WriteProgramLog(LogDB, QStringLiteral("Messjournal: kein Platz, alle Zeilen in der Datenbank: neu begonnen"));
        return true;
    }
    if (m_fd != alt || m_fd < 0)
        return false;
    m_id = QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, QLatin1Char('0'));
    const QByteArray kopf = kKopf + m_id.toLatin1() + '\n';
    if (::ftruncate(m_fd, 0) != 0 || !allesSchreiben(m_fd, kopf.constData(), kopf.size(), 0) || ::fdatasync(m_fd) != 0) {
        fehlerSetzen(QStringLiteral("Messjournal nicht schreibbar: %1 (%2)").arg(QFileInfo(m_pfad).fileName(), systemFehler(errno)));
        return false;
    }
    m_ende = m_gesichert = m_reserviert = m_fest = kopf.size();
    m_offen = 0;
    markeSchreiben(m_id, m_fest);
    WriteProgramLog(LogDB, QStringLiteral("Messjournal: kein Platz, alle Zeilen in der Datenbank: gekürzt und neu begonnen"));
    return true;
}

bool TMessJournal::offen() const
{
    QMutexLocker l(&m_mutex);
    return m_fd >= 0;
}

QString TMessJournal::fehler() const
{
    QMutexLocker l(&m_mutex);
    return m_fehler;
}

void TMessJournal::anhaengen(const TSpoolZeile &zeile)
{
    const QByteArray e = eintragText(zeile);
    QMutexLocker l(&m_mutex);
    m_wartend += e;
    ++m_offen;
    schreibenLocked();
}

// Moves the held bytes into the file. m_mutex held.
bool TMessJournal::schreibenLocked()
{
    if (m_wartend.isEmpty())
        return true;
    if (m_fd < 0)
        return false; // the file could not be opened yet: held until it can be
    if (!allesSchreiben(m_fd, m_wartend.constData(), m_wartend.size(), m_ende)) {
        const int e = errno;
        // A part may be on disk: it is overwritten by the next attempt at the same offset.
        fehlerSetzen(QStringLiteral("Messjournal nicht schreibbar: %1 (%2)").arg(QFileInfo(m_pfad).fileName(), systemFehler(e)));
        return false;
    }
    m_ende += m_wartend.size();
    m_reserviert = qMax(m_reserviert, m_ende);
    m_wartend.clear();
    return true;
}

bool TMessJournal::sichern()
{
    qint64 bis;
    int fd;
    {
        QMutexLocker l(&m_mutex);
        if (m_fd < 0) {
            l.unlock();
            if (!oeffnen()) {
                // A file that cannot be opened holds nothing new: what is not appended since
                // cannot be lost by an acknowledgement (status polls go on meanwhile).
                QMutexLocker l2(&m_mutex);
                return m_wartend.isEmpty() && m_gesichert >= m_ende;
            }
            l.relock();
        }
        if (!schreibenLocked())
            return false;
        if (m_gesichert >= m_ende) {
            m_fehler.clear();
            return true;
        }
        bis = m_ende;
        fd = m_fd;
    }
    // Outside the lock: rows go on being appended meanwhile; they are made durable by the next call.
    const int r = ::fdatasync(fd);
    const int e = errno;
    QMutexLocker l(&m_mutex);
    if (r != 0) {
        fehlerSetzen(QStringLiteral("Messjournal nicht schreibbar: %1 (%2)").arg(QFileInfo(m_pfad).fileName(), systemFehler(e)));
        return false;
    }
    if (fd == m_fd)
        m_gesichert = qMax(m_gesichert, bis);
    if (m_gesichert >= m_ende && m_wartend.isEmpty())
        m_fehler.clear();
    return m_gesichert >= m_ende && m_wartend.isEmpty();
}

bool TMessJournal::gesichert() const
{
    QMutexLocker l(&m_mutex);
    return m_fd >= 0 && m_wartend.isEmpty() && m_gesichert >= m_ende;
}

bool TMessJournal::reservieren()
{
    QMutexLocker l(&m_mutex);
    if (m_fd < 0) {
        l.unlock();
        if (!oeffnen())
            return false;
        l.relock();
    }
    if (!schreibenLocked())
        return false;
    if (m_reserviert - m_ende >= kMindestReserve)
        return true;
    qint64 neu = m_ende + kReserveSchritt;
    int r = ::posix_fallocate(m_fd, off_t(m_reserviert), off_t(neu - m_reserviert));
    if (r != 0 && m_wartend.isEmpty() && m_fest >= m_ende && m_gesichert >= m_ende && m_ende > kopfLaenge()) {
        // Every row is in the database: the file starts anew at once, whatever its size, and its
        // space is free again for the reservation.
        if (leerenLocked()) {
            neu = m_ende + kReserveSchritt;
            r = ::posix_fallocate(m_fd, off_t(m_reserviert), off_t(neu - m_reserviert));
        }
    }
    if (r != 0) {
        fehlerSetzen(QStringLiteral("Messjournal nicht schreibbar: %1 (%2)").arg(QFileInfo(m_pfad).fileName(), systemFehler(r)));
        // What the call may have added is not counted as reserved.
        return false;
    }
    m_reserviert = neu;
    m_fehler.clear();
    return true;
}

QVector<TJournalEintrag> TMessJournal::lesen(int max)
{
    QVector<TJournalEintrag> out;
    qint64 ab, bis;
    int fd;
    {
        QMutexLocker l(&m_mutex);
        if (m_fd < 0)
            return out;
        ab = m_fest;
        bis = m_gesichert;
        fd = m_fd;
    }
    if (bis <= ab)
        return out;
    // Read in pieces of at most 4 MiB; a piece that ends inside an entry is read again from there.
    const qint64 n = qMin<qint64>(bis - ab, 4 * 1024 * 1024);
    QByteArray d(int(n), Qt::Uninitialized);
    qint64 gelesen = 0;
    while (gelesen < n) {
        const ssize_t r = ::pread(fd, d.data() + gelesen, size_t(n - gelesen), off_t(ab + gelesen));
        if (r <= 0) {
            if (r < 0 && errno == EINTR)
                continue;
            break;
        }
        gelesen += r;
    }
    d.truncate(int(gelesen));
    qint64 p = 0;
    while (out.size() < max && p < d.size()) {
        const int s1 = d.indexOf(';', int(p));
        if (s1 < 0)
            break;
        const qint64 laenge = d.mid(int(p), int(s1 - p)).toLongLong();
        const qint64 z = s1 + 10;
        if (z + laenge + 1 > d.size()) {
            if (out.isEmpty() && laenge + 40 > n && n < bis - ab)
                WriteProgramLog(LogDB, QStringLiteral("Messjournal: Eintrag größer als ein Lesestück"));
            break;
        }
        TJournalEintrag e;
        e.beginn = ab + p;
        e.ende = ab + z + laenge + 1;
        if (!TSpeicherSpool::zeileLesen(QString::fromUtf8(d.constData() + z, int(laenge)), &e.zeile))
            e.zeile = { QStringLiteral("?"), { QString::fromUtf8(d.constData() + z, int(laenge)) } };
        out << e;
        p = z + laenge + 1;
    }
    return out;
}

void TMessJournal::festschreiben(qint64 offset, int anzahl, bool sofort)
{
    QString id;
    {
        QMutexLocker l(&m_mutex);
        m_fest = qMax(m_fest, offset);
        m_offen = qMax(0, m_offen - anzahl);
        offset = m_fest;
        id = m_id;
        if (!sofort && QDateTime::currentMSecsSinceEpoch() - m_markeZeit < markenAbstandMs)
            return;
        if (offset == m_markeGeschrieben)
            return;
    }
    markeSchreiben(id, offset);
}

qint64 TMessJournal::festgeschrieben() const
{
    QMutexLocker l(&m_mutex);
    return m_fest;
}

int TMessJournal::anzahlOffen() const
{
    QMutexLocker l(&m_mutex);
    return m_offen;
}

void TMessJournal::rotieren(bool immer)
{
    QMutexLocker l(&m_mutex);
    if (m_fd < 0 || !m_wartend.isEmpty() || m_fest < m_ende || m_gesichert < m_ende)
        return;
    if (!immer && m_ende < kRotierenAb)
        return;
    neueDatei();
}

void TMessJournal::schliessen()
{
    QMutexLocker l(&m_mutex);
    if (m_fd < 0)
        return;
    if (schreibenLocked())
        ::fdatasync(m_fd);
    // The reserved zeros are not needed by anyone after the end.
    if (::ftruncate(m_fd, off_t(m_ende)) == 0)
        m_reserviert = m_ende;
    if (m_markeGeschrieben != m_fest) {
        const QString id = m_id;
        const qint64 f = m_fest;
        l.unlock();
        markeSchreiben(id, f);
        l.relock();
    }
    ::close(m_fd);
    m_fd = -1;
}
