#pragma once
// File helpers: robust delete, file search, plain copy. "$" tokens in paths are resolved.
#include <QString>
#include <QStringList>

bool DeleteFileHard(const QString &path);
void FindFiles(QStringList &list, const QString &mask, bool recursive);
bool CopyFileLz(const QString &source, const QString &target);
// Writes the whole text to a file through a temporary file and a rename, so that a reader
// never sees half a file. false on any error.
bool WriteFileAtomic(const QString &path, const QByteArray &data);
