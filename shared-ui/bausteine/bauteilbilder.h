#pragma once
// Pictures of the device types for the device-type picker and the group display.
#include <QPixmap>
#include <QVector>

// Pictures of the device types 1..5 (entry n-1 = type n): a small symbol with the short name.
const QVector<QPixmap> &BauteilartBilder();
