#pragma once

#include "measurementstreambuilder.h"

#include <QByteArray>
#include <QDateTime>

// A realistic stream of about `bytes` bytes: measurements of 200000 samples with a slowly
// varying signal, a short gap every 5000 samples and start and end records around each.
inline QByteArray generatedStream(qint64 bytes)
{
    MeasurementStreamBuilder b;
    QDateTime t(QDate(2025, 1, 15), QTime(8, 0, 0));
    while (b.size() + 200 < bytes) {
        b.start(t, 10, 1);
        qint64 left = qMin<qint64>(200000, (bytes - b.size() - 60) / 2);
        quint16 level = 9000;
        while (left > 0) {
            const qint64 run = qMin<qint64>(left, 5000);
            b.ramp(run, level, 1).shortGap(3);
            level = quint16((level + 3337) % 30000);
            left -= run + 1;
        }
        t = t.addSecs(3 * 86400);
        b.end(t);
        t = t.addSecs(3600);
    }
    return b.data();
}
