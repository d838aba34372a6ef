#pragma once

// One open connection to the serial service of a device, kept across many commands: opened
// once, carrying one command frame at a time and collecting its answer, kept alive by a
// periodic call, closed once. Every operation hands out the log lines gathered since the last.
//
// Locks: `sendMutex` before the response state's mutex; the notification handler takes only
// the latter. The close takes `sendMutex` too, so it never releases what a send is using, and
// every send, drain or keepalive after it finds the session closed.

#include "bleframeio.h"
#include "bletypes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>

class BleBackend;
class BleDevice;

// A writable characteristic of the serial service.
struct BleWriteCandidate
{
    int characteristic = 0;
    // As `guidText` gives it, for log lines.
    QString uuid;
    // The first 32 bits of the UUID.
    qint32 kind = 0;
    bool withoutResponse = false;
};

struct BleSession
{
    BleSession();

    // Content of a downloaded file; only a file download fills it.
    QByteArray data;
    // The answer buffer, its ready flag, the set-aside notifications (`packets`) and the log
    // lines, shared with the notification handler.
    std::shared_ptr<BleResponseState> response;
    // Why the open failed.
    QString lastError;
    // Set by the open; null once closed.
    BleBackend *backend = nullptr;
    std::atomic<bool> closed{false};
    std::shared_ptr<BleDevice> device;
    // Command characteristic first, then the credit characteristic, then the rest.
    QList<BleWriteCandidate> writeCandidates;
    QList<int> notifyCharacteristics;
    // The subscription of the characteristic at the same index; 0 where it failed.
    QList<quint64> valueChangedTokens;
    // Writes that went out without a way to follow them, kept until the close.
    QList<BleWriteResult> pendingSubscribeOps;
    QList<BleWriteResult> pendingWriteOps;
    // Serialises sends, drains, the keepalive's writes and the close.
    std::mutex sendMutex;
    // Written under `sendMutex`.
    QString lastWriteError;
    // Indexes into `writeCandidates`, -1 when absent; fixed once the open is done.
    int commandCandidate = -1;
    int mtuCandidate = -1;
    int creditCandidate = -1;
    // Backend clock time of the last command write, or of the keepalive's stop frame; 0 before.
    qint64 lastSendMs = 0;
};

struct BleSessionResult
{
    // Set only by a successful open.
    std::shared_ptr<BleSession> session;
    QByteArray payload;
    QStringList log;
    QString error;
};

// The operations for callers. `address` as text, `addressType` and `deviceId` as for
// openWindowsBluetoothLeDevice. The backend must outlive the session.
BleSessionResult bleOpenSession(BleBackend &backend, const QString &address, int addressType, const QString &deviceId);
// Writes one frame and, with `waitForResponse`, waits up to `timeoutMs` for a complete answer.
BleSessionResult bleSendOnSession(const std::shared_ptr<BleSession> &session, const QByteArray &frame, int timeoutMs,
                                  bool waitForResponse);
// Writes one frame, waits up to `timeoutMs` and takes whatever came; running out of time is no error.
BleSessionResult bleSendOnSessionAndDrain(const std::shared_ptr<BleSession> &session, const QByteArray &frame,
                                          int timeoutMs);
// Grants credits and, after the idle time without a command, sends a stop frame; skips its
// turn while a command is on the way.
void bleSessionKeepalive(const std::shared_ptr<BleSession> &session);
// Closes the session unless it is closed and resets the caller's pointer.
void bleCloseSession(std::shared_ptr<BleSession> &session);

// The routines under them, shared with the one-shot transactions.
bool bleSessionOpen(BleSession &session, BleBackend &backend, const QString &address, int addressType,
                    const QString &deviceId);
bool bleSessionSend(BleSession &session, const QByteArray &frame, int timeoutMs, bool waitForResponse);
// Runs once; later calls return at once.
void bleSessionClose(BleSession &session);
void bleSessionDeleter(BleSession *session);

// Moves the session's gathered log lines into `log`.
void takeBleSessionLog(BleSession &session, QStringList &log);
