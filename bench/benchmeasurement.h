#pragma once

#include "bindataloader.h"

#include <QString>

#include <cmath>

// A decoded measurement held in memory: points samples one second apart of a slow sine between
// 10 and 90, cut into segments stretches whose last sample is left out (the gaps).
inline BinDataLoader::Result syntheticMeasurement(qint64 points, int segments, const QString &unit)
{
    BinDataLoader::Result r;
    r.ok = true;
    r.sampleInterval = 1.0;
    r.rangeLow = 0;
    r.rangeHigh = 100;
    r.unitText = unit;
    r.times.reserve(points);
    r.values.reserve(points);
    for (qint64 i = 0; i < points; ++i) {
        r.times.append(1.7e9 + double(i));
        r.values.append(50.0 + 40.0 * std::sin(double(i) / 5000.0));
    }
    r.startSecs = r.times.constFirst();
    r.endSecs = r.times.constLast();
    if (segments > 1) {
        const qint64 length = points / segments;
        for (int s = 0; s < segments; ++s) {
            // Leave the last sample of each stretch out: the gap.
            const qint64 first = s * length;
            const qint64 last = s == segments - 1 ? points - 1 : first + length - 2;
            r.segments.append({int(first), int(last)});
        }
    }
    return r;
}
