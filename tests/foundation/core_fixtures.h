#pragma once
// Small helpers shared by the foundation core tests.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTextCodec>

inline QByteArray ReadBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

inline bool WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

// Text as the programs write it (Windows-1252).
inline QByteArray Cp1252(const QString &s)
{
    return QTextCodec::codecForName("Windows-1252")->fromUnicode(s);
}
inline QString FromCp1252(const QByteArray &b)
{
    return QTextCodec::codecForName("Windows-1252")->toUnicode(b);
}
