#pragma once

#include <QString>
#include <QtGlobal>

// What the first two bytes of a chosen file say: FF 02 is the current measurement format,
// 14 02 the older one; anything else is not imported.
struct VekFirstBytes
{
    enum Kind {
        OpenFailed,  // the file did not open; error holds why
        Empty,       // no byte could be read
        TooSmall,    // one byte only
        Current,     // FF 02
        Legacy,      // 14 02
        Unsupported, // any other two bytes
    };

    Kind kind = OpenFailed;
    int first = 0;
    int second = 0;
    // The file's size before it was opened (0 when it does not exist).
    qint64 size = 0;
    QString error;
};

// Opens path, reads at most two bytes and closes it again.
VekFirstBytes readVekFirstBytes(const QString &path);
