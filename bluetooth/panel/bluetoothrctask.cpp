// The remote-control task: one button press, edited value, refresh or poll on the open session.

#include "bluetoothpaneltasks.h"

#include "bleprotocol.h"
#include "bletext.h"
#include "bluetoothtaskhelpers.h"

#include <QElapsedTimer>
#include <QtDebug>

#include <chrono>
#include <thread>

namespace {

using Kind = BluetoothQmlController::RcRequestKind;

using BluetoothTask::info;
using BluetoothTask::ms;
using BluetoothTask::pause;
using BluetoothTask::warn;

// Takes over just the log; payload and error are for the caller to judge.
void append(BleSessionResult &result, const BleSessionResult &exchange)
{
    result.log.append(exchange.log);
}

// The frame of an edit in the log with the bytes of its value hidden: a field may hold a PIN.
void maskValue(QStringList &lines, const BleRcTaskInput &input)
{
    // A negative start or an empty range means there is nothing to hide.
    if (input.maskedFrom < 0 || input.maskedLength <= 0)
        return;
    // The frame is looked up by its whole hex text, so the log has to write frames the way
    // bytesToHexText does.
    const QString plain = bytesToHexText(input.packet);
    QByteArray hidden = input.packet;
    QString masked = bytesToHexText(hidden.left(input.maskedFrom));
    // One pair of stars per hidden byte: for 10 20 31 32 40 with start 2 and length 2, the bytes
    // 10 20 and 40 stay and the two between are starred.
    for (int i = 0; i < input.maskedLength; ++i)
        masked += (masked.isEmpty() ? QStringLiteral("**") : QStringLiteral(" **"));
    const QString tail = bytesToHexText(hidden.mid(input.maskedFrom + input.maskedLength));
    if (!tail.isEmpty())
        masked += QLatin1Char(' ') + tail;
    for (QString &line : lines)
        line.replace(plain, masked);
}

// Sends the press and uses the direct answer if it is a new screen; if it is the old one again,
// asks for the current screen. Except after a failed write or drain, each way out sends a stop
// first.
void button(const BleRcTaskInput &in, BleSessionResult &result, const BlePanelTiming &timing)
{
    QElapsedTimer timer;
    timer.start();
    info(QStringLiteral("BLE: RC button fast drain, stop, refresh"));
    const BleSessionResult drained = bleSendOnSessionAndDrain(in.session, in.packet, timing.buttonDrainMs);
    append(result, drained);
    if (!drained.error.isEmpty()) {
        result.error = drained.error;
        warn(QStringLiteral("BLE: RC button write/drain failed after %1 ms: %2").arg(ms(timer), drained.error));
        return;
    }
    if (drained.payload.isEmpty()) {
        info(QStringLiteral("BLE: RC button no direct response in %1 ms, t=%2 ms")
                 .arg(QString::number(timing.buttonDrainMs), ms(timer)));
        append(result, sendStop(in.session, 80));
        // This wording matches containsTimeout, by which onRcCommandFinished decides to keep the
        // session instead of closing it.
        result.error = QStringLiteral("BLE command timed out");
        warn(QStringLiteral("BLE: RC button no response, closing transaction only, total=%1 ms").arg(ms(timer)));
        return;
    }
    // An answer equal to the screen from before the press may not show its effect yet. Without an
    // earlier screen nothing counts as stale.
    const bool stale = !in.previousScreen.isEmpty() && drained.payload == in.previousScreen;
    info(QStringLiteral("BLE: RC button response drained, data=%1 bytes, stale=%2, t=%3 ms")
             .arg(QString::number(drained.payload.size()), stale ? QStringLiteral("yes") : QStringLiteral("no"),
                  ms(timer)));
    if (!stale) {
        append(result, sendStop(in.session, 15));
        result.payload = drained.payload;
        info(QStringLiteral("BLE: RC button direct fresh screen used, data=%1 bytes, total=%2 ms")
                 .arg(QString::number(drained.payload.size()), ms(timer)));
        return;
    }
    // The stop and the pause come before the next request, so that it starts after this exchange
    // has been ended.
    append(result, sendStop(in.session, 18));
    pause(120);
    info(QStringLiteral("BLE: RC button refresh current screen, t=%1 ms").arg(ms(timer)));
    const BleSessionResult refresh =
        bleSendOnSession(in.session, BleProtocol::buildRcRequest(), timing.buttonRefreshMs, true);
    append(result, refresh);
    // An answer without an error but also without data counts as failed and gets its own text
    // below.
    if (refresh.error.isEmpty() && !refresh.payload.isEmpty()) {
        append(result, sendStop(in.session, 20));
        result.payload = refresh.payload;
        result.error.clear();
        info(QStringLiteral("BLE: RC button refresh ok, data=%1 bytes, total=%2 ms")
                 .arg(QString::number(refresh.payload.size()), ms(timer)));
        return;
    }
    append(result, sendStop(in.session, 80));
    result.error = refresh.error.isEmpty() ? QStringLiteral("BLE RC refresh after button failed") : refresh.error;
    warn(QStringLiteral("BLE: RC button refresh failed, total=%1 ms: %2").arg(ms(timer), result.error));
}

// Unlike a button, an edit does not take its screen from the direct answer, but reads it back with
// up to three refreshes.
void edit(const BleRcTaskInput &in, BleSessionResult &result, const BlePanelTiming &timing)
{
    QElapsedTimer timer;
    timer.start();
    info(QStringLiteral("BLE: RC edit send, ignore direct response, then refresh"));
    BleSessionResult drained = bleSendOnSessionAndDrain(in.session, in.packet, timing.editDrainMs);
    // Has to happen before the append, or the plain value would reach the log handed back to the
    // controller.
    maskValue(drained.log, in);
    append(result, drained);
    if (!drained.error.isEmpty()) {
        result.error = drained.error;
        warn(QStringLiteral("BLE: RC edit write/drain failed after %1 ms: %2").arg(ms(timer), drained.error));
        return;
    }
    if (!drained.payload.isEmpty()) {
        info(QStringLiteral("BLE: RC edit direct response ignored, data=%1 bytes, t=%2 ms")
                 .arg(QString::number(drained.payload.size()), ms(timer)));
    } else {
        info(QStringLiteral("BLE: RC edit no direct response, t=%1 ms").arg(ms(timer)));
    }
    append(result, sendStop(in.session, 25));
    pause(180);

    for (int attempt = 1; attempt <= 3; ++attempt) {
        info(QStringLiteral("BLE: RC edit refresh attempt %1, t=%2 ms").arg(QString::number(attempt), ms(timer)));
        const int waitMs = attempt == 1 ? timing.editFirstRefreshMs : timing.editRefreshMs;
        const BleSessionResult refresh = bleSendOnSession(in.session, BleProtocol::buildRcRequest(), waitMs, true);
        append(result, refresh);
        if (!refresh.error.isEmpty()) {
            // Stays as the outcome if the tries run out; a later success clears it.
            result.error = refresh.error;
        } else if (!refresh.payload.isEmpty()) {
            append(result, sendStop(in.session, 25));
            result.payload = refresh.payload;
            result.error.clear();
            info(QStringLiteral("BLE: RC edit refresh ok, data=%1 bytes, total=%2 ms")
                     .arg(QString::number(refresh.payload.size()), ms(timer)));
            return;
        } else {
            result.error = QStringLiteral("BLE RC edit refresh failed");
        }
        append(result, sendStop(in.session, 60));
        pause(120);
    }
    warn(QStringLiteral("BLE: RC edit refresh failed, total=%1 ms: %2").arg(ms(timer), result.error));
}

// Tries at most twice, the second time just for an error that needsRetry accepts. An answer
// without an error is taken as it is, even when empty, which the edit would count as a failure.
void refresh(const BleRcTaskInput &in, BleSessionResult &result, const BlePanelTiming &timing)
{
    for (int attempt = 1; attempt <= 2; ++attempt) {
        const BleSessionResult exchange = bleSendOnSession(in.session, in.packet, timing.refreshMs, true);
        append(result, exchange);
        if (exchange.error.isEmpty()) {
            result.payload = exchange.payload;
            result.error.clear();
            append(result, sendStop(in.session, 25));
            return;
        }
        result.error = exchange.error;
        append(result, sendStop(in.session, 300));
        if (attempt == 2 || !needsRetry(exchange.error))
            return;
        pause(250);
    }
}

} // namespace

// Runs on a pool thread and reaches the controller just through its result. A keepalive comes
// first, then the wakeup if asked for, then the command itself.
BleSessionResult runRcCommandTask(const BleRcTaskInput &in, const BlePanelTiming &timing)
{
    BleSessionResult result;
    bleSessionKeepalive(in.session);
    if (!in.poll)
        pause(15);

    if (in.wakeup) {
        info(QStringLiteral("BLE: idle wakeup 0x0406 before RC command"));
        const BleSessionResult wakeup =
            rcCommandNoReconnect(in.session, BleProtocol::buildDeviceAuthRequest(), timing.idleWakeupMs);
        append(result, wakeup);
        // When the wakeup fails, the command packet is not sent at all and the wakeup's error
        // becomes the outcome.
        if (!wakeup.error.isEmpty()) {
            warn(QStringLiteral("BLE: idle wakeup failed: %1").arg(wakeup.error));
            result.error = wakeup.error;
            return result;
        }
        pause(80);
    }

    switch (in.kind) {
    case Kind::Button:
        button(in, result, timing);
        break;
    case Kind::Edit:
        edit(in, result, timing);
        break;
    // One exchange without a second try; the next tick of the poll timer asks again.
    case Kind::Poll: {
        const BleSessionResult poll = rcCommandNoReconnect(in.session, in.packet, timing.pollMs);
        result.log.append(poll.log);
        result.payload = poll.payload;
        result.error = poll.error;
        break;
    }
    case Kind::Refresh:
        refresh(in, result, timing);
        break;
    }
    return result;
}
