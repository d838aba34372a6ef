#pragma once

// The fixed records and streams of the kill sweep's write paths, shared by its child
// program and the test that checks what the child left.

#include "gsmreaddata.h"
#include "gsmreaddatabuilder.h"

#include <QByteArray>

namespace KillSweepFixture {

// What a reception stores: the channel's parameters read after the download, the header
// snapshot read before it, and the downloaded stream.
inline GSM_READ_DATA receivedParams()
{
    return GsmReadDataBuilder().place(12, QStringLiteral("Boiler room")).channel(1, QStringLiteral("Flow")).rate(10, 1).build();
}

inline GSM_READ_DATA receivedSnapshot()
{
    return GsmReadDataBuilder().place(12, QStringLiteral("Boiler room")).channel(1, QStringLiteral("Flow")).rate(5, 1).build();
}

inline QByteArray receivedStream()
{
    QByteArray s(6000, Qt::Uninitialized);
    for (int i = 0; i < s.size(); ++i)
        s[i] = char((i * 7 + i / 251) & 0xFF);
    return s;
}

// A transmission that renames the place and the channel: the stored record before, the
// device's report after.
inline GSM_READ_DATA storedRecord()
{
    return GsmReadDataBuilder().place(12, QStringLiteral("Boiler room")).channel(1, QStringLiteral("Inlet")).build();
}

inline GSM_READ_DATA transmittedRecord()
{
    return GsmReadDataBuilder().place(12, QStringLiteral("Cellar")).channel(1, QStringLiteral("Outlet")).rate(30, 1).build();
}

} // namespace KillSweepFixture
