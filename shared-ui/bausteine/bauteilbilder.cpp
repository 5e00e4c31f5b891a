/*
 * Draws the five device-type pictures once, on the first call, and returns the same list on every
 * later call. Each picture is a 40×30 transparent pixmap with a rounded rectangle in its own
 * colour and the short name centred in bold white. The order comes from the namen and farben
 * arrays, which must each hold at least as many entries as the loop count.
 */
#include "bauteilbilder.h"

#include <QColor>
#include <QFont>
#include <QPainter>

const QVector<QPixmap> &BauteilartBilder()
{
    // The lambda runs only once: a function-local static is initialised a single time, and
    // thread-safely.
    static const QVector<QPixmap> bilder = [] {
        QVector<QPixmap> v;
        const char *namen[] = { "D", "THY", "IGBT", "FET", "GaN" };
        const QColor farben[] = { QColor(0x80, 0x40, 0x00), QColor(0x60, 0x00, 0x80),
            QColor(0x00, 0x50, 0xa0), QColor(0x00, 0x80, 0x40), QColor(0xa0, 0x00, 0x30) };
        for (int i = 0; i < 5; ++i) {
            QPixmap pm(40, 30);
            pm.fill(Qt::transparent);
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(farben[i]);
            p.setPen(Qt::NoPen);
            p.drawRoundedRect(1, 1, 38, 28, 5, 5);
            p.setPen(Qt::white);
            QFont f = p.font();
            f.setBold(true);
            f.setPixelSize(11);
            p.setFont(f);
            p.drawText(pm.rect(), Qt::AlignCenter, QString::fromLatin1(namen[i]));
            p.end();
            v << pm;
        }
        return v;
    }();
    return bilder;
}
