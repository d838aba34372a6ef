#pragma once

// Operations that do one whole exchange with a device and release everything before they
// return: a command transaction with its ready-made uses, and file transfer from and to the
// device over a session of its own. Each blocks the calling thread for its whole run.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class BleBackend;

struct BleCmdResult
{
    // The answer's payload; for a download the file's content.
    QByteArray payload;
    // Notifications that belonged to no frame.
    QList<QByteArray> packets;
    QStringList log;
    QString error;
};

// Connects, subscribes, sends each preflight packet and waits for its answer, optionally a stop
// frame, then the command; waits for its answer (or, without `waitForResponse`, pauses), takes
// the payload and disconnects.
BleCmdResult bleRunCommand(BleBackend &backend, const QString &address, int addressType, const QString &deviceId,
                           const QByteArray &command, int timeoutMs, const QList<QByteArray> &preflight,
                           bool waitForResponse, bool stopAfterPreflight);

BleCmdResult bleHandshake(BleBackend &backend, const QString &address, int addressType, const QString &deviceId);
BleCmdResult bleFetchRcScreen(BleBackend &backend, const QString &address, int addressType, const QString &deviceId);
BleCmdResult blePressRcButtonAndFetch(BleBackend &backend, const QString &address, int addressType,
                                      const QString &deviceId, quint8 button);
// The handshake first; its result when it fails.
BleCmdResult bleFetchFileList(BleBackend &backend, const QString &address, int addressType, const QString &deviceId);
BleCmdResult bleSendEditedValue(BleBackend &backend, const QString &address, int addressType, const QString &deviceId,
                                const QString &text);
BleCmdResult bleSendUniversalValue(BleBackend &backend, const QString &address, int addressType,
                                   const QString &deviceId, quint16 id, const QString &text);
BleCmdResult bleSendGps(BleBackend &backend, const QString &address, int addressType, const QString &deviceId,
                        quint8 a, quint64 b, float c, float d, quint32 e);
// The bytes go out as they are, without a frame around them.
BleCmdResult bleSendUartTestPayload(BleBackend &backend, const QString &address, int addressType,
                                    const QString &deviceId, const QByteArray &bytes);
BleCmdResult bleSendUartTestText(BleBackend &backend, const QString &address, int addressType,
                                 const QString &deviceId, const QString &text);

// The file's content as payload. Packets must come numbered 1, 2, … with matching CRCs;
// otherwise the download fails and returns no content.
BleCmdResult bleDownloadFile(BleBackend &backend, const QString &address, int addressType, const QString &deviceId,
                             const QString &remotePath, int timeoutMs);
// Sends the name and chunk count, then the content in chunks of `chunkSize` bytes, each
// acknowledged before the next. Bounds are checked before anything is sent.
BleCmdResult bleUploadFile(BleBackend &backend, const QString &address, int addressType, const QString &deviceId,
                           const QString &name, const QByteArray &content, int chunkSize, int timeoutMs);
