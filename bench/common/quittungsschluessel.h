#pragma once
// The natural key of a MESSDATEN row, from a data record the simulated bench saw acknowledged
// (its --ack-file) and from a stored row, so that benchmarks can compare the two: test key, time,
// cycle, event, device, string. The plants of the benchmarks are one string of up to
// `bauteileImStrang` devices, so a record's device position is its device number.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// "yyyymmddhhnnss" or "yymmddhhnnss" of the bench → the stored time's text.
inline QString QuittungZeitText(const QByteArray &feld)
{
    QByteArray f = feld;
    if (f.size() == 12)
        f.prepend("20");
    return QString::fromLatin1(f);
}

// The key of one acknowledged "D" record line; empty for a line that is no record.
inline QString QuittungSchluessel(const QByteArray &zeile, int bauteileImStrang)
{
    const QList<QByteArray> f = zeile.mid(1).split(',');
    if (f.size() < 7)
        return QString();
    const int pos = f.at(5).toInt();
    const int bauteil = pos > 100 ? pos : (pos < 1 || pos > bauteileImStrang ? 0 : pos);
    return QStringLiteral("%1|%2|%3|%4|%5|%6")
        .arg(f.at(0).toInt())
        .arg(QuittungZeitText(f.at(1)))
        .arg(f.at(3).toInt())
        .arg(f.at(4).toInt())
        .arg(bauteil)
        .arg(f.at(6).toInt());
}

// The key of a stored row (AUFTRAGKEY, ZEITPUNKT, ZYKLUSNR, EREIGNIS, BAUTEILNR, STRANG).
inline QString GespeicherterSchluessel(int key, const QDateTime &zeit, int zyklus, int ereignis, int bauteil, int strang)
{
    return QStringLiteral("%1|%2|%3|%4|%5|%6")
        .arg(key)
        .arg(zeit.toString(QStringLiteral("yyyyMMddHHmmss")))
        .arg(zyklus)
        .arg(ereignis)
        .arg(bauteil)
        .arg(strang);
}
