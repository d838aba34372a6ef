#pragma once

// The work of the Bluetooth panel that runs on the thread pool: the connect task, the
// remote-control task and the helpers they share. Each gets copies of its inputs and its own
// reference to the session, and never touches the controller.

#include "blepaneltiming.h"
#include "blesession.h"
#include "bluetoothqmlcontroller.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

class BleBackend;

// Errors after which a broken session is given up.
bool needsRetry(const QString &error);
// Errors that ask for a new pairing.
bool needsPairingRetry(const QString &error);

// The stop frame, not waiting for an answer, then a pause.
BleSessionResult sendStop(const std::shared_ptr<BleSession> &session, int pauseMs);
// One command waiting for its answer, closed by a stop frame; never reopens anything.
BleSessionResult rcCommandNoReconnect(const std::shared_ptr<BleSession> &session, const QByteArray &packet,
                                      int timeoutMs);

// Writes the frame lines of a task's log to the application log between markers.
void dumpBleHexTrace(const QString &tag, const QList<QString> &lines);

struct BleConnectRequest
{
    QString address;
    int addressType = 2;
    QString deviceId;
    bool forceRepair = false;
};

// The whole connect: device-id refresh, pairing check, session open, the start-up exchanges
// and the first screen. On success the result holds the session and the screen's payload; on
// failure no session.
BleSessionResult openSessionAndFetchInitialRc(BleBackend &backend, const BleConnectRequest &request,
                                              const BlePanelTiming &timing);

struct BleRcTaskInput
{
    std::shared_ptr<BleSession> session;
    QByteArray packet;
    BluetoothQmlController::RcRequestKind kind = BluetoothQmlController::RcRequestKind::Refresh;
    // The screen shown when the command started.
    QByteArray previousScreen;
    bool wakeup = false;
    bool poll = false;
    // Only for an edit: the bytes of the frame that hold the value, masked in the log.
    int maskedFrom = -1;
    int maskedLength = 0;
};

// One remote-control command on the session; the result never holds the session.
BleSessionResult runRcCommandTask(const BleRcTaskInput &input, const BlePanelTiming &timing);
