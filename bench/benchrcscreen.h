#pragma once

// The largest remote-control screen a frame carries (65,516 bytes), filled with small text and
// wait objects, for the benchmarks of the screen codec and of the panel's screen objects.

#include "bleprotocol.h"
#include "simrcscreenbuilder.h"

// other: the same layout with every object's text changed.
inline QByteArray largeRcScreen(bool other = false)
{
    QByteArray payload;
    int i = 0;
    while (true) {
        SimRcScreenBuilder one;
        if (i % 2)
            one.wait(QStringLiteral("%1%2").arg(other ? QLatin1Char('v') : QLatin1Char('w')).arg(i % 10));
        else
            one.text(SimRcScreenBuilder::Rect{quint16(i), 1, 2, 3}, 0x102030, 0, false,
                     other ? QStringLiteral("u") : QStringLiteral("t"));
        const QByteArray bytes = one.payload();
        if (payload.size() + bytes.size() > BleProtocol::MaxPayloadSize)
            break;
        payload += bytes;
        ++i;
    }
    // A wait object takes its text plus four bytes: one more fills the payload to the last byte.
    const int left = BleProtocol::MaxPayloadSize - int(payload.size());
    if (left >= 4)
        payload += SimRcScreenBuilder().wait(QString(left - 4, other ? QLatin1Char('y') : QLatin1Char('x'))).payload();
    return payload;
}
