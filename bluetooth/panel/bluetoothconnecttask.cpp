// The connect task and the helpers it shares with the remote-control task.

#include "bluetoothpaneltasks.h"

#include "blebackend.h"
#include "bleprotocol.h"
#include "bluetoothpairing.h"
#include "bluetoothscan.h"
#include "bluetoothtaskhelpers.h"

#include <QElapsedTimer>
#include <QtDebug>

#include <chrono>
#include <thread>

namespace {

constexpr int kStopTimeoutMs = 1200;
// Pause between a new pairing and the scan that looks the device up again.
constexpr int kRepairRescanPauseMs = 700;

using BluetoothTask::info;
using BluetoothTask::ms;
using BluetoothTask::pause;
using BluetoothTask::warn;

// For log lines; the errors that startUp returns have fallback texts of their own.
QString errorOrNoResponse(const QString &error)
{
    return error.isEmpty() ? QStringLiteral("no response") : error;
}

// An answer without data counts as a failure even when no error was reported, which is why callers
// need a fallback text for an empty error.
bool exchangeOk(const BleSessionResult &result)
{
    return result.error.isEmpty() && !result.payload.isEmpty();
}

bool containsAny(const QString &text, std::initializer_list<const char *> needles)
{
    for (const char *needle : needles) {
        if (text.contains(QLatin1String(needle), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// Takes the address type and device id of the first scanned entry with the task's address.
void refreshDeviceId(BleBackend &backend, const QString &address, int &addressType, QString &deviceId)
{
    BluetoothScanResult scan;
    // A failed scan or a device not heard changes neither argument, so the caller goes on with the
    // values it had.
    scanWindowsBluetoothLeAdvertisements(backend, scan, backend.timing().connectScanMs);
    for (const BluetoothDeviceEntry &entry : std::as_const(scan.devices)) {
        if (entry.address.compare(address, Qt::CaseInsensitive) != 0)
            continue;
        // An unknown type or an empty id does not overwrite what the caller already knows.
        if (entry.addressType != 2)
            addressType = entry.addressType;
        if (!entry.deviceId.isEmpty())
            deviceId = entry.deviceId;
        return;
    }
}

// The start-up exchanges and the first screen on an open session. Returns the error text, empty
// on success, with `result` collecting the lines and the screen.
QString startUp(const std::shared_ptr<BleSession> &session, BleSessionResult &result, const QElapsedTimer &timer,
                const BlePanelTiming &timing)
{
    // Collects the log of each exchange as it ends, so a start-up that breaks off still returns
    // the lines up to that point.
    auto append = [&result](const BleSessionResult &exchange) { result.log.append(exchange.log); };
    auto stop = [&](int pauseMs) { append(sendStop(session, pauseMs)); };
    const QByteArray namePacket = BleProtocol::buildDeviceNamePacket(QStringLiteral("Merovan"));

    info(QStringLiteral("BLE: startup 0x0500 init, t=%1 ms").arg(ms(timer)));
    BleSessionResult name = bleSendOnSession(session, namePacket, timing.nameMs, true);
    append(name);
    // A device that does not answer the first request gets one recovery: the auth request as a
    // wakeup, a stop, then the same name packet again. With the default timings the three answer
    // timeouts add up to 3600 + 2600 + 3600 = 9800 ms, with stops and pauses on top.
    if (!exchangeOk(name)) {
        warn(QStringLiteral("BLE: startup 0x0500 failed after %1 ms: %2").arg(ms(timer), errorOrNoResponse(name.error)));
        info(QStringLiteral("BLE: startup 0x0500 recovery: try 0x0406 wakeup, t=%1 ms").arg(ms(timer)));
        const BleSessionResult wakeup =
            bleSendOnSession(session, BleProtocol::buildDeviceAuthRequest(), timing.startupWakeupMs, true);
        append(wakeup);
        if (!exchangeOk(wakeup)) {
            stop(180);
            // Reports the error of the name request, not that of the wakeup that failed after it.
            return name.error.isEmpty() ? QStringLiteral("BLE startup init failed") : name.error;
        }
        info(QStringLiteral("BLE: startup 0x0406 wakeup ok, retrying 0x0500, t=%1 ms").arg(ms(timer)));
        // sendStop pauses after the frame and pause() adds to it, so 60 + 60 = 120 ms pass before
        // the retry.
        stop(60);
        pause(60);
        name = bleSendOnSession(session, namePacket, timing.nameMs, true);
        append(name);
        if (!exchangeOk(name)) {
            warn(QStringLiteral("BLE: startup 0x0500 retry also failed, t=%1 ms: %2")
                     .arg(ms(timer), errorOrNoResponse(name.error)));
            stop(180);
            return name.error.isEmpty() ? QStringLiteral("BLE startup init failed") : name.error;
        }
        info(QStringLiteral("BLE: startup 0x0500 retry ok after wakeup, t=%1 ms").arg(ms(timer)));
    }
    info(QStringLiteral("BLE: startup 0x0500 ok, data=%1 bytes, t=%2 ms").arg(name.payload.size()).arg(ms(timer)));
    // The name exchange went through bleSendOnSession directly, so its stop is sent here.
    // rcCommandNoReconnect, used from here on, sends one itself.
    stop(90);

    info(QStringLiteral("BLE: startup auth 0x0406 request, t=%1 ms").arg(ms(timer)));
    const BleSessionResult auth = rcCommandNoReconnect(session, BleProtocol::buildDeviceAuthRequest(), timing.authMs);
    append(auth);
    if (!exchangeOk(auth)) {
        warn(QStringLiteral("BLE: startup auth failed, abort connect, t=%1 ms: %2")
                 .arg(ms(timer), errorOrNoResponse(auth.error)));
        stop(120);
        return auth.error.isEmpty() ? QStringLiteral("BLE startup auth failed") : auth.error;
    }
    info(QStringLiteral("BLE: startup auth ok, data=%1 bytes, t=%2 ms").arg(auth.payload.size()).arg(ms(timer)));
    // Comes on top of the 25 ms that rcCommandNoReconnect pauses after its own stop, 85 ms in all.
    pause(60);

    info(QStringLiteral("BLE: startup serial 0x0405 request, t=%1 ms").arg(ms(timer)));
    const BleSessionResult serial =
        rcCommandNoReconnect(session, BleProtocol::buildDeviceSerialRequest(), timing.serialMs);
    append(serial);
    if (!exchangeOk(serial)) {
        warn(QStringLiteral("BLE: startup serial failed, abort connect, t=%1 ms: %2")
                 .arg(ms(timer), errorOrNoResponse(serial.error)));
        stop(120);
        return serial.error.isEmpty() ? QStringLiteral("BLE startup serial failed") : serial.error;
    }
    info(QStringLiteral("BLE: startup serial ok, data=%1 bytes, t=%2 ms").arg(serial.payload.size()).arg(ms(timer)));
    // A second stop after the one in rcCommandNoReconnect. With the pause below, 80 + 120 = 200 ms
    // pass before the screen is requested.
    stop(80);
    pause(120);

    info(QStringLiteral("BLE: initial RC request, t=%1 ms").arg(ms(timer)));
    const BleSessionResult screen = rcCommandNoReconnect(session, BleProtocol::buildRcRequest(), timing.initialRcMs);
    append(screen);
    // Stays empty when the request fails, because rcCommandNoReconnect copies no payload along
    // with an error.
    result.payload = screen.payload;
    if (!exchangeOk(screen)) {
        warn(QStringLiteral("BLE: initial RC failed after %1 ms: %2").arg(ms(timer), errorOrNoResponse(screen.error)));
        stop(180);
        return screen.error.isEmpty() ? QStringLiteral("BLE initial RC failed") : screen.error;
    }
    info(QStringLiteral("BLE: initial RC ok, data=%1 bytes, total=%2 ms").arg(screen.payload.size()).arg(ms(timer)));
    return QString();
}

} // namespace

// Decides by wording, as a substring and ignoring case: "Connect Timed Out" matches, an empty
// error does not. Rewording an error elsewhere can therefore change whether a retry takes place.
bool needsRetry(const QString &error)
{
    return containsAny(error, {"timed out", "timeout", "no response", "preflight", "characteristics not found"});
}

// The codes are matched as text, so "0x80650005" is found despite its lower-case x, but the same
// code written in decimal is not.
bool needsPairingRetry(const QString &error)
{
    return containsAny(error, {"0X80650005", "0X80070005", "0X80000013", "0X80070057", "Unreachable"});
}

// The pause follows the frame whether or not sending it worked. Callers here take the log from the
// result and do not look at its error.
BleSessionResult sendStop(const std::shared_ptr<BleSession> &session, int pauseMs)
{
    BleSessionResult result = bleSendOnSession(session, BleProtocol::buildStopTransmission(), kStopTimeoutMs, false);
    pause(pauseMs);
    return result;
}

// Sends the packet once and follows it with a stop in either case. The returned error is that of
// the exchange alone: a failed stop shows up in the log at most. An empty answer without an error
// is passed on as it is, so callers check it with exchangeOk.
BleSessionResult rcCommandNoReconnect(const std::shared_ptr<BleSession> &session, const QByteArray &packet,
                                      int timeoutMs)
{
    const BleSessionResult exchange = bleSendOnSession(session, packet, timeoutMs, true);
    BleSessionResult result;
    result.log = exchange.log;
    BleSessionResult stop;
    if (!exchange.error.isEmpty()) {
        result.error = exchange.error;
        stop = bleSendOnSession(session, BleProtocol::buildStopTransmission(), kStopTimeoutMs, false);
        // A failed exchange is given 300 ms after the stop, a successful one 25 ms.
        pause(300);
    } else {
        result.payload = exchange.payload;
        stop = sendStop(session, 25);
    }
    result.log.append(stop.log);
    return result;
}

// Picks lines by the wording of the session log. The opening mark waits for the first match, so a
// trace without matching lines writes nothing, not even an empty frame.
void dumpBleHexTrace(const QString &tag, const QList<QString> &lines)
{
    bool begun = false;
    for (const QString &line : lines) {
        if (!containsAny(line, {"TX CMD write", "RX CMD raw", "RX CMD write", "RX CMD ignore", "CMD response len"}))
            continue;
        if (!begun) {
            info(QStringLiteral("BLE HEX BEGIN [%1]").arg(tag));
            begun = true;
        }
        info(QStringLiteral("BLE HEX: %1").arg(line));
    }
    if (begun)
        info(QStringLiteral("BLE HEX END [%1]").arg(tag));
}

// Runs the whole connect: device id, pairing check, session, start-up exchanges. On success the
// result holds the open session and the first screen; on failure its session is null and the error
// is set, while the log keeps what was collected.
BleSessionResult openSessionAndFetchInitialRc(BleBackend &backend, const BleConnectRequest &request,
                                              const BlePanelTiming &timing)
{
    QElapsedTimer timer;
    timer.start();
    // Working copies, since a scan may replace both while the request stays as it was given.
    int addressType = request.addressType;
    QString deviceId = request.deviceId;

    if (deviceId.isEmpty())
        refreshDeviceId(backend, request.address, addressType, deviceId);

    info(QStringLiteral("BLE: pairing check begin, t=%1 ms forceRepair=%2")
             .arg(ms(timer), request.forceRepair ? QStringLiteral("1") : QStringLiteral("0")));
    const BluetoothConnectResult pairing =
        pairWindowsBluetoothLeDevice(backend, request.address, addressType, deviceId, request.forceRepair);
    bool sawPaired = false;
    bool lastPaired = false;
    // The pairing result has no field for the state found, so it is read from the log lines. If
    // several match, the last one counts.
    for (const QString &line : pairing.log) {
        if (line.contains(QLatin1String("RX PAIR refresh id=ok"), Qt::CaseInsensitive)) {
            info(QStringLiteral("BLE: pairing scan refreshed device id"));
        } else if (line.contains(QLatin1String("RX PAIR paired="), Qt::CaseInsensitive)) {
            info(QStringLiteral("BLE: %1").arg(line));
            sawPaired = true;
            // Tests for "paired=yes" as a whole, so "paired=no canPair=yes" gives false.
            lastPaired = line.contains(QLatin1String("paired=yes"), Qt::CaseInsensitive);
        }
    }
    // A pairing error is not final: the session is opened all the same, and the outcome of that
    // decides.
    if (!pairing.error.isEmpty()) {
        warn(QStringLiteral("BLE: pairing check failed, continue GATT open, t=%1 ms, error=%2")
                 .arg(ms(timer), pairing.error));
    } else {
        info(QStringLiteral("BLE: pairing check done, t=%1 ms").arg(ms(timer)));
        // No error together with "paired=no" means that the device was paired just now. Its type
        // and id are then read afresh; a device that was already paired, or was paired again by
        // force, skips this.
        if (sawPaired && !lastPaired) {
            pause(kRepairRescanPauseMs);
            refreshDeviceId(backend, request.address, addressType, deviceId);
        }
    }

    info(QStringLiteral("BLE: open session begin, t=%1 ms").arg(ms(timer)));
    BleSessionResult result = bleOpenSession(backend, request.address, addressType, deviceId);
    info(QStringLiteral("BLE: open session done, ok=%1, t=%2 ms")
             .arg(result.error.isEmpty() ? QStringLiteral("true") : QStringLiteral("false"), ms(timer)));
    if (result.error.isEmpty()) {
        // A second reference, so that the session outlives the reset of result.session below and
        // can still be closed.
        std::shared_ptr<BleSession> session = result.session;
        // At program exit the backend is cancelled: what is left of the start-up is not tried.
        const QString error = backend.cancelled() ? QStringLiteral("BLE connect cancelled")
                                                  : startUp(session, result, timer, timing);
        result.error = error;
        if (!error.isEmpty()) {
            result.session.reset();
            bleCloseSession(session);
        }
    }
    // Reached by a failed opening as well as a failed start-up, so a session left in the result of
    // a failed opening is dropped too.
    if (!result.error.isEmpty()) {
        warn(QStringLiteral("BLE: connect+initial RC failed, total=%1 ms, error=%2").arg(ms(timer), result.error));
        result.session.reset();
    }
    return result;
}
