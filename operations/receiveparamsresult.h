#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Outcome of reading a whole device into the project. placeNumber and placeName are the
// two parts of the device folder's name "<number> (<name>)", the name in its folder form.
// An in-memory record: not packed, since its texts need their alignment.
struct ReceiveParamsResult
{
    bool ok = false;
    QString error;
    QString placeNumber;
    QString placeName;
    qint32 channelCount = 0; // channels saved
    // Problems that did not stop the reading, one text each: a channel that reports the code
    // of an earlier one is not saved, since both would share one folder.
    QStringList issues;
};
