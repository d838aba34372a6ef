#pragma once

#include <QString>
#include <QtGlobal>

// Outcome of reading a whole device into the project. placeNumber and placeName are the
// two parts of the device folder's name "<number> (<name>)", the name in its folder form.
#pragma pack(push, 1)
struct ReceiveParamsResult
{
    bool ok = false;
    QString error;
    QString placeNumber;
    QString placeName;
    qint32 channelCount = 0;
};
#pragma pack(pop)
