/*
 * File helpers for deleting, searching, copying and writing. DeleteFileHard, FindFiles and
 * CopyFileLz first expand "$" tokens in their paths; WriteFileAtomic takes its path as given.
 * DeleteFileHard escalates in three steps and shows an operator notice after each failed step.
 * FindFiles appends matches depth-first. CopyFileLz copies in 64 KiB blocks, and WriteFileAtomic
 * writes through QSaveFile.
 */
#include "korvlib_fil.h"

#include "korvlib_str.h"
#include "operatorprompt.h"
#include "variablen.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

QString resolved(const QString &path)
{
    // Only paths containing "$" go through ResolveVars; all others are returned untouched.
    return path.contains(QLatin1Char('$')) ? ResolveVars(path) : path;
}

// The file's attributes in the bit order of the Windows attribute word (1 read-only, 2 hidden,
// 16 directory, 32 archive), so notices read the same on every platform.
quint16 attributeBits(const QString &path)
{
    const QFileInfo fi(path);
    quint16 bits = 0;
    if (!fi.exists())
        return bits;
    // Missing owner write permission is reported as read-only, and anything that is not a
    // directory gets the archive bit. For example, a write-protected hidden file gives 1 | 2 | 32
    // = 35.
    if (!(fi.permissions() & QFileDevice::WriteOwner))
        bits |= 0x0001;
    if (fi.isHidden())
        bits |= 0x0002;
    if (fi.isDir())
        bits |= 0x0010;
    else
        bits |= 0x0020;
    return bits;
}

bool removeFile(const QString &path)
{
    QFile f(path);
    // Counts as success when the file is gone afterwards, even if remove reported failure.
    return f.remove() || !QFileInfo::exists(path);
}

} // namespace

bool DeleteFileHard(const QString &pathIn)
{
    const QString path = resolved(pathIn);
    const QFileInfo fi(path);
    // Nothing to delete is not worth an operator notice.
    if (!fi.exists() && !fi.isSymLink())
        return false;
    if (QFile::remove(path))
        return true;
    ShowNotice(path + QStringLiteral("<BR>konnte nicht gelöscht werden:(V1)<BR>Attributs: ")
        + BitText16(attributeBits(path)));
    // Second attempt: adds owner and user write permission, which clears the read-only state shown
    // in the first notice.
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner | QFileDevice::WriteUser);
    if (QFile::remove(path))
        return true;
    ShowNotice(path + QStringLiteral("<BR>konnte nicht gelöscht werden(V2):<BR>Attributs: ")
        + BitText16(attributeBits(path)));
    // Last attempt: the containing directory may be write-protected.
    const QString dir = QFileInfo(path).absolutePath();
    const QFileDevice::Permissions dirPerm = QFile::permissions(dir);
    QFile::setPermissions(dir, dirPerm | QFileDevice::WriteOwner | QFileDevice::WriteUser);
    const bool ok = removeFile(path);
    // The directory's permissions are restored whatever the outcome of the removal.
    QFile::setPermissions(dir, dirPerm);
    if (ok)
        return true;
    ShowNotice(path + QStringLiteral("<BR>konnte nicht gelöscht werden(V3)"));
    return false;
}

void FindFiles(QStringList &list, const QString &maskIn, bool recursive)
{
    const QString mask = resolved(maskIn);
    const QFileInfo mi(mask);
    QString pattern = mi.fileName();
    // A mask ending in a directory separator has an empty file name; then every file matches.
    if (pattern.isEmpty())
        pattern = QStringLiteral("*");
    const QString dirPath = mi.path();
    const QDir dir(dirPath);
    // Files of this directory come before those of its subdirectories, each group sorted by name,
    // with hidden and system files included.
    const QFileInfoList files
        = dir.entryInfoList(QStringList { pattern }, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo &f : files)
        list << f.absoluteFilePath();
    if (!recursive)
        return;
    const QFileInfoList subdirs
        = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo &d : subdirs) {
        if (d.isSymLink())
            continue; // a link back up the tree would never end
        // The same pattern is applied inside each subdirectory, which then recurses further.
        FindFiles(list, d.absoluteFilePath() + QLatin1Char('/') + pattern, true);
    }
}

bool CopyFileLz(const QString &sourceIn, const QString &targetIn)
{
    const QString source = resolved(sourceIn);
    const QString target = resolved(targetIn);
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    // Opening the target would truncate a file that is also the source, so the same canonical path
    // counts as success. A target that does not exist has an empty canonical path and never
    // matches.
    if (QFileInfo(source).canonicalFilePath() == QFileInfo(target).canonicalFilePath())
        return true;
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // On a read error or a short write, the copy stops with false, and the target keeps what was
    // written so far.
    char buf[65536];
    for (;;) {
        const qint64 n = in.read(buf, sizeof buf);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (out.write(buf, n) != n)
            return false;
    }
    return out.flush();
}

bool WriteFileAtomic(const QString &path, const QByteArray &data)
{
    const QFileInfo fi(path);
    // A file without any write permission is treated as read-only, even for a privileged user.
    if (fi.exists() && (!fi.isFile() || !(fi.permissions() & QFileDevice::WriteOwner)))
        return false;
    QSaveFile f(path);
    // Without the direct-write fallback, open fails when no temporary file can be created, instead
    // of writing the target in place.
    f.setDirectWriteFallback(false);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // Cancelling discards the temporary file, so the existing file stays as it was.
    if (f.write(data) != data.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}
