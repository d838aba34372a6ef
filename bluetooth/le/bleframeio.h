#pragma once

// Carrying the device's frames over GATT: one write per frame, the notification handler that
// collects an answer and wakes the sender when its first frame is complete, and the payloads
// of a collected answer.

#include "bletypes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class BleDevice;

// What the notification handler fills, owned jointly by the handler and its user, so that a
// notification still running while the user goes away touches nothing released. Everything
// below `mutex` is read and written only under it.
struct BleResponseState
{
    std::mutex mutex;
    std::condition_variable condition;
    // The bytes of the current answer.
    QByteArray buffer;
    // Notifications that belong to no frame, as received.
    QList<QByteArray> packets;
    // The first frame in `buffer` is complete.
    bool ready = false;
    QStringList log;
    // Without them the handler keeps no set-aside notifications and writes no log lines.
    bool keepPackets = true;
    bool keepLog = true;
};

// Receives each log line's text; the writer adds the time stamp.
using BleLogSink = std::function<void(const QString &text)>;

// A write that went out but cannot report its progress.
bool bleWriteUntracked(const BleWriteResult &result);

// Writes `bytes` to one characteristic in one write. A write without response that the
// characteristic refuses is made once more with response. True when the write succeeded or
// went out without a way to follow it; such a write's record is appended to `kept` when given.
// On false `error` holds the reason.
bool writeBleCommandPacket(BleDevice &device, int characteristic, const QString &uuid, const QByteArray &bytes,
                           bool withoutResponse, const BleLogSink &log, QString *error,
                           QList<BleWriteResult> *kept, int timeoutMs);
bool writeBleCommandPacket(BleDevice &device, int characteristic, const QString &uuid, const QByteArray &bytes,
                           bool withoutResponse, QStringList &log, QString *error, QList<BleWriteResult> *kept,
                           int timeoutMs);

// The callback to subscribe with: every notification goes through bleRspInvoke into `state`.
std::function<void(const QByteArray &)> createBleResponseHandler(std::shared_ptr<BleResponseState> state);
// One notification, on the thread that delivers it.
void bleRspInvoke(BleResponseState &state, const QByteArray &value);

// Waits until the first frame of the answer is complete or `timeoutMs` has passed on the
// steady clock; `lock` holds the state's mutex. Returns whether the frame is complete.
bool bleWaitForResponse(BleResponseState &state, std::unique_lock<std::mutex> &lock, int timeoutMs);

// The joined payloads of the frames in `buffer`; the buffer itself when no frame is accepted.
QByteArray parseBleSessionResponsePayload(const QByteArray &buffer);
