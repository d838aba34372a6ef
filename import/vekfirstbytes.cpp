/*
 * Classifies a file by its first two bytes and returns early, with whatever is known by then, when
 * the open fails or fewer than two bytes arrive.
 */
#include "vekfirstbytes.h"

#include <QFile>
#include <QFileInfo>

VekFirstBytes readVekFirstBytes(const QString &path)
{
    VekFirstBytes result;
    result.size = QFileInfo(path).size();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return result;
    }
    const QByteArray head = file.read(2);
    // A failed read also gives an empty array, so it's reported as Empty like a file of length
    // zero.
    if (head.isEmpty()) {
        result.kind = VekFirstBytes::Empty;
        return result;
    }
    result.first = quint8(head[0]);
    if (head.size() == 1) {
        result.kind = VekFirstBytes::TooSmall;
        return result;
    }
    result.second = quint8(head[1]);
    if (result.second == 0x02 && result.first == 0xFF)
        result.kind = VekFirstBytes::Current;
    else if (result.second == 0x02 && result.first == 0x14)
        result.kind = VekFirstBytes::Legacy;
    else
        result.kind = VekFirstBytes::Unsupported;
    return result;
}
