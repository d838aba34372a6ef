// The panel's connection and remote-control side: connecting, cancelling, the commands on the
// open session, polling and keepalive. The work itself runs in the tasks of bluetoothpaneltasks.

#include "bluetoothqmlcontroller.h"

#include "blebackend.h"
#include "bluetoothpaneltasks.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QtDebug>

namespace {

constexpr int kFirstKeepAliveMs = 250;
constexpr int kSecondKeepAliveMs = 900;
constexpr qint64 kIdleWakeupMs = 6000;

QString nameOrDefault(const QString &name)
{
    return name.isEmpty() ? QStringLiteral("Default") : name;
}

// A future can finish holding no result, as after a cancel or a throwing task; a default-made
// result is returned then instead of asking for one.
BleSessionResult takeResult(const QFutureWatcher<BleSessionResult> &watcher)
{
    const QFuture<BleSessionResult> future = watcher.future();
    return future.resultCount() > 0 ? future.result() : BleSessionResult();
}

// Goes by the wording of the error, ignoring letter case; the texts set by the tasks have to keep
// one of these phrases to count as a timeout.
bool containsTimeout(const QString &error)
{
    return error.contains(QLatin1String("timed out"), Qt::CaseInsensitive)
        || error.contains(QLatin1String("no response"), Qt::CaseInsensitive);
}

} // namespace

void BluetoothQmlController::connectDevice(int row)
{
    QString address;
    int addressType = 2;
    QString deviceId;
    QString displayName;
    if (row < 0 || !m_devices.deviceAt(row, &address, &addressType, &deviceId, &displayName)) {
        setConnectionError(QStringLiteral("Device row is invalid"));
        return;
    }
    connectDevice(address, addressType, deviceId, displayName);
}

// Drops the old session, resets the state shown and hands the connect to a pool thread;
// onConnectAndInitialRcFinished reads the outcome from m_connectWatcher. The name and address
// remembered here serve its messages and the connected name.
void BluetoothQmlController::connectDevice(const QString &address, int addressType, const QString &deviceId,
                                           const QString &displayName)
{
    // A cancelled connect leaves the connecting state while its task may still run, hence the
    // separate test for the task.
    if (m_connecting || connectTaskRunning() || rcTaskRunning())
        return;
    // An id alone is not enough: the id refresh would take any device heard on an empty address.
    if (address.isEmpty()) {
        setConnectionError(QStringLiteral("Device address is empty"));
        return;
    }

    closeSessionAsync();
    m_lastAddress = address;
    m_lastAddressType = addressType;
    m_lastDeviceId = deviceId;
    m_lastDisplayName = displayName;
    // A cancel left over from earlier would otherwise make the finish handler close the new
    // session.
    m_cancelRequested = false;
    setConnectionError(QString());
    setConnectingDeviceName(displayName.isEmpty() ? address : displayName);

    setConnecting(true);
    setRemoteVisible(false);
    setRcLoading(true);
    setRcStatus(QStringLiteral("Connecting..."));
    setStatusText(QStringLiteral("Connecting..."));
    // The first screen is applied as a command's answer: a screen that fails to parse is shown
    // as such, and a narrower one is not dropped.
    m_lastRcKind = RcRequestKind::Refresh;
    qInfo().noquote() << QStringLiteral("BLE: connecting name=%1 addr=%2").arg(nameOrDefault(displayName), address);

    BleConnectRequest request;
    request.address = address;
    request.addressType = addressType;
    request.deviceId = deviceId;
    // Good for one connect: the request takes the flag, and a later failure has to set it again.
    request.forceRepair = m_forceRepairNext;
    m_forceRepairNext = false;

    const std::shared_ptr<BleBackend> radio = backend();
    const BlePanelTiming timing = m_panelTiming;
    m_connectTaskActive = true;
    // The task gets copies and a shared hold on the backend, so it reads no member of the
    // controller from the other thread.
    m_connectWatcher.setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [radio, request, timing] {
        return openSessionAndFetchInitialRc(*radio, request, timing);
    }));
}

// Does not stop the running task. It marks the result as unwanted, and
// onConnectAndInitialRcFinished closes the session should one arrive.
void BluetoothQmlController::cancelConnect()
{
    m_cancelRequested = true;
    setConnecting(false);
    setConnectingDeviceName(QString());
    setStatusText(QStringLiteral("Scan"));
}

void BluetoothQmlController::onConnectAndInitialRcFinished()
{
    m_connectTaskActive = false;
    BleSessionResult result = takeResult(m_connectWatcher);
    dumpBleHexTrace(QStringLiteral("connect"), result.log);
    setConnecting(false);
    setRcLoading(false);

    // Tested ahead of the error, so a cancelled connect that failed shows no error either. A
    // session that did open is moved into a pool job and closed there, away from this thread.
    if (m_cancelRequested) {
        m_cancelRequested = false;
        if (std::shared_ptr<BleSession> session = std::move(result.session)) {
            QThreadPool::globalInstance()->start([session]() mutable { bleCloseSession(session); });
        }
        setStatusText(QStringLiteral("Scan"));
        return;
    }

    if (!result.error.isEmpty()) {
        const QString &error = result.error;
        qWarning().noquote() << QStringLiteral("BLE: connect failed addr=%1 error=%2").arg(m_lastAddress, error);
        // Both branches decide by the error text and ask for a fresh pairing at the next
        // connectDevice; nothing here reconnects by itself.
        if (needsPairingRetry(error)) {
            m_forceRepairNext = true;
            qWarning().noquote() << QStringLiteral("BLE: connect authorization error, will force re-pair on next connect");
        } else if (error.contains(QLatin1String("command timed out"), Qt::CaseInsensitive)
                   || error.contains(QLatin1String("startup"), Qt::CaseInsensitive)
                   || error.contains(QLatin1String("initial RC"), Qt::CaseInsensitive)) {
            m_forceRepairNext = true;
            qWarning().noquote() << QStringLiteral("BLE: startup timeout, will force re-pair on next connect");
        }
        setConnectionError(error);
        setRcStatus(error);
        setStatusText(QStringLiteral("Connect failed"));
        setConnected(false);
        setRemoteVisible(false);
        return;
    }

    // The session is stored before the timers start, since onKeepAlive and onPollTimer do nothing
    // without one.
    m_session = std::move(result.session);
    m_keepAliveTimer.start();
    m_rcPollTimer.start();
    QTimer::singleShot(kFirstKeepAliveMs, this, &BluetoothQmlController::onKeepAlive);
    QTimer::singleShot(kSecondKeepAliveMs, this, &BluetoothQmlController::onKeepAlive);
    qInfo().noquote()
        << QStringLiteral("BLE: connected ok name=%1 addr=%2").arg(nameOrDefault(m_lastDisplayName), m_lastAddress);
    setConnected(true);
    setConnectedName(m_lastDisplayName.isEmpty() ? m_lastAddress : m_lastDisplayName);
    setRemoteVisible(true);
    setStatusText(QStringLiteral("Connected"));
    applyRcScreen(result.payload);
}

void BluetoothQmlController::refreshRc()
{
    // Gives way to any running task, a poll included, unlike a button press or an edit.
    if (!m_connected || !m_session || rcTaskRunning())
        return;
    runRcCommand(BleProtocol::buildRcRequest(), RcRequestKind::Refresh);
}

void BluetoothQmlController::pressRcButton(int tag)
{
    if (!m_connected || !m_session)
        return;
    // A running poll does not count as busy; the press takes its place in the watcher.
    if (rcTaskRunning() && m_lastRcKind != RcRequestKind::Poll) {
        setRcStatus(QStringLiteral("Busy..."));
        return;
    }
    // Just the low byte goes to the device: tag 0x1A5 is sent as 0xA5, which is 165.
    const quint8 low = quint8(tag & 0xFF);
    qInfo().noquote() << QStringLiteral("BLE: RC button tag=0x%1 (%2)")
                             .arg(low, 2, 16, QLatin1Char('0'))
                             .arg(low)
                             .toUpper();
    runRcCommand(BleProtocol::buildButtonPressPacket(low), RcRequestKind::Button);
}

void BluetoothQmlController::submitRemoteEdit(int elementId, const QString &value)
{
    if (!m_connected || !m_session)
        return;
    if (rcTaskRunning() && m_lastRcKind != RcRequestKind::Poll) {
        setRcStatus(QStringLiteral("Busy..."));
        return;
    }
    // The cast catches negative ids as well: -1 becomes 0xFFFFFFFF and is refused, while 65535
    // still fits the 16 bits of the id.
    if (quint32(elementId) > 0xFFFF) {
        setRcStatus(QStringLiteral("Invalid edit field"));
        return;
    }
    // The value itself stays out of the log: a field may hold a PIN.
    qInfo().noquote()
        << QStringLiteral("BLE: RC EDIT ELEMENT=%1 length=%2").arg(elementId).arg(value.toUtf8().size());
    runRcCommand(BleProtocol::buildUniversalValuePacket(quint16(elementId), value), RcRequestKind::Edit);
}

void BluetoothQmlController::onPollTimer()
{
    if (!m_session || !m_connected || connectTaskRunning() || rcTaskRunning())
        return;
    runRcCommand(BleProtocol::buildRcRequest(), RcRequestKind::Poll);
}

// Starts the task for all kinds of request; the callers have checked the session and whether a
// running task may be replaced. m_lastRcKind must be set here, because onRcCommandFinished and
// applyRcScreen learn from it what they are handling.
void BluetoothQmlController::runRcCommand(const QByteArray &packet, RcRequestKind kind)
{
    m_lastRcKind = kind;
    const bool poll = kind == RcRequestKind::Poll;
    if (!poll) {
        setRcLoading(true);
        setRcStatus(kind == RcRequestKind::Refresh ? QStringLiteral("Loading...") : QStringLiteral("Sending..."));
    }

    BleRcTaskInput input;
    input.session = m_session;
    input.packet = packet;
    input.kind = kind;
    input.previousScreen = m_lastRcScreen;
    // A stamp 6000 ms old asks for the wakeup, one 5999 ms old does not. The stamp dates from the
    // last screen that applyRcScreen could parse, and polls with unchanged bytes do not renew it.
    input.wakeup = !poll && m_lastRcScreenMs > 0 && clockNowMs() - m_lastRcScreenMs >= kIdleWakeupMs;
    input.poll = poll;
    // Three bytes stand before the text and a NUL after it. A 4 byte value thus makes a packet of
    // FrameOverhead + 8 bytes, of which 4 are masked from index FrameOverhead + 1 on. An empty
    // value has nothing to mask.
    if (kind == RcRequestKind::Edit && packet.size() > BleProtocol::FrameOverhead + 4) {
        // Header, then 0x00 and the element id, then the text and its NUL, then the CRC.
        input.maskedFrom = BleProtocol::FrameOverhead - 2 + 3;
        input.maskedLength = int(packet.size()) - BleProtocol::FrameOverhead - 4;
    }
    const BlePanelTiming timing = m_panelTiming;
    m_rcTaskActive = true;
    // A poll watched before runs to its end unwatched: its screen is never applied.
    m_rcWatcher.setFuture(QtConcurrent::run(QThreadPool::globalInstance(),
                                            [input, timing] { return runRcCommandTask(input, timing); }));
}

// Commands report success and failure. A poll stays silent except for a changed screen or an
// authorization error, which joins the failed commands in the common part below.
void BluetoothQmlController::onRcCommandFinished()
{
    m_rcTaskActive = false;
    const BleSessionResult result = takeResult(m_rcWatcher);
    const QString &error = result.error;
    if (m_lastRcKind != RcRequestKind::Poll) {
        dumpBleHexTrace(QStringLiteral("rc-command"), result.log);
        setRcLoading(false);
        if (error.isEmpty()) {
            qInfo().noquote() << QStringLiteral("BLE: RC screen ok, data=%1 bytes").arg(result.payload.size());
            setConnectionError(QString());
            applyRcScreen(result.payload);
            return;
        }
    } else {
        if (error.isEmpty()) {
            // Unchanged bytes are skipped, so a still screen costs no parsing and no signal.
            if (result.payload != m_lastRcScreen)
                applyRcScreen(result.payload);
            return;
        }
        if (!needsPairingRetry(error))
            return;
        m_forceRepairNext = true;
        qWarning().noquote() << QStringLiteral("BLE: poll authorization error, will force re-pair");
    }

    qWarning().noquote() << QStringLiteral("BLE: RC fetch error=%1").arg(error);
    setConnectionError(error);
    setRcStatus(QStringLiteral("Error: %1").arg(error));
    const bool command = m_lastRcKind == RcRequestKind::Button || m_lastRcKind == RcRequestKind::Edit;
    // A button or edit that merely timed out keeps the session open, and the poll timer goes on
    // asking for the screen. An authorization error is kept out because it has to reach the
    // closing part below.
    if (command && !needsPairingRetry(error) && containsTimeout(error)) {
        qWarning().noquote()
            << QStringLiteral("BLE: button timed out — device busy, keeping session for auto-poll recovery");
        setRcStatus(QStringLiteral("Waiting for device..."));
        return;
    }
    // The session is given up without a reconnect. The remote stays visible, so the last screen
    // remains in view under the lost status.
    if ((needsRetry(error) || needsPairingRetry(error)) && m_session) {
        if (needsPairingRetry(error)) {
            m_forceRepairNext = true;
            qWarning().noquote() << QStringLiteral("BLE: authorization error, will force re-pair on next connect");
        }
        qWarning().noquote() << QStringLiteral("BLE: session broken, closing GATT session without further retries");
        closeSessionAsync();
        setConnected(false);
        setRemoteVisible(true);
        setStatusText(QStringLiteral("Connection lost"));
    }
}

void BluetoothQmlController::onKeepAlive()
{
    // A running command needs no extra keepalive, as runRcCommandTask sends its own. The job below
    // holds the session itself, so a close in the meantime does not destroy it under the call.
    if (!m_session || rcTaskRunning() || connectTaskRunning())
        return;
    QThreadPool::globalInstance()->start([session = m_session] { bleSessionKeepalive(session); });
}
