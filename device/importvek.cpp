/*
 * Loads a device snapshot from the start of a file, accepting it only if it is complete and begins
 * with 0xFF 0x02.
 */
#include "importvek.h"

#include "applogger.h"

#include <QDebug>
#include <QFile>

ImportVek::ImportVek(QObject *parent)
    : QObject(parent)
{
}

bool ImportVek::LoadHeader(const QString &path, GSM_READ_DATA &out)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(logFile()).noquote() << "Failed to open file:" << path;
        return false;
    }
    // A short file and a failed read both return fewer bytes, so one size test covers them.
    // Anything after the header is ignored.
    const QByteArray head = file.read(GSM_READ_DATA::Size);
    if (head.size() < GSM_READ_DATA::Size) {
        qCWarning(logFile()).noquote() << QStringLiteral("File is too small to contain a valid header (%1)").arg(head.size())
                                       << "file" << path;
        return false;
    }
    // char may be signed, and 0xFF would then compare as -1; hence the casts.
    const auto b0 = quint8(head[0]);
    const auto b1 = quint8(head[1]);
    if (b0 != 0xFF || b1 != 0x02) {
        qCWarning(logFile()).noquote() << QStringLiteral("File format not recognized (first bytes: %1 %2)")
                                              .arg(QString::number(b0, 16), QString::number(b1, 16))
                                       << "file" << path;
        return false;
    }
    out.assign(head);
    return true;
}
