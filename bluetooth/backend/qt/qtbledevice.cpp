/*
 * Gives the callback-style QtBleLink the blocking interface of BleDevice. Operations that need the
 * remote device go through ask(), which starts them on ble-io and waits for the outcome within the
 * timeout. Disposing, subscribing, unsubscribing and the connection check finish inside one task
 * and use runAndWait(), which has no timeout. The link pointer is used only inside such tasks,
 * while address, name and timing are constant and need no lock.
 */
#include "qtbledevice.h"

#include "bletext.h"
#include "qtbleio.h"
#include "qtblelink.h"

namespace {

const QString kIdPrefix = QStringLiteral("qtble:");

} // namespace

QtBleDevice::QtBleDevice(std::shared_ptr<QtBleIo> io, QtBleLink *link, quint64 address, const QString &name,
                         const BleTiming &timing)
    : m_io(std::move(io)), m_link(link), m_address(address), m_name(name), m_timing(timing)
{
}

QtBleDevice::~QtBleDevice()
{
    // Called from a notification of this very link, the link goes after that callback.
    QtBleLink *link = m_link;
    // The task holds a copy of the pointer, not this object. If ble-io has stopped, it does not
    // run and the link is left untouched.
    m_io->runAndWait([link] { link->dispose(); });
}

QString QtBleDevice::idOf(quint64 address)
{
    return kIdPrefix + bluetoothAddressText(address);
}

bool QtBleDevice::addressOf(const QString &deviceId, quint64 *address)
{
    // The output is written only on success; a null `address` merely tests whether the id is ours.
    if (!deviceId.startsWith(kIdPrefix))
        return false;
    unsigned long long value = 0;
    if (!bluetoothAddressValue(deviceId.mid(kIdPrefix.size()), &value))
        return false;
    if (address)
        *address = value;
    return true;
}

QString QtBleDevice::deviceId() const
{
    return idOf(m_address);
}

quint64 QtBleDevice::address() const
{
    return m_address;
}

QString QtBleDevice::name() const
{
    return m_name;
}

// Bridges one asynchronous request of the link: `request` gets a done function that finishes the
// shared call. An answer that comes after the wait has ended finds the call closed and is dropped
// by finish().
template <typename Result>
Result QtBleDevice::ask(int timeoutMs, std::function<void(QtBleLink &, std::function<void(Result)>)> request)
{
    QString failure;
    QtBleLink *link = m_link;
    const std::optional<Result> answer = m_io->call<Result>(
        m_timing.effectiveWaitMs(timeoutMs),
        [link, request = std::move(request)](const std::shared_ptr<QtBleCall<Result>> &call) {
            request(*link, [call](Result result) { call->finish(std::move(result)); });
        },
        &failure);
    if (answer)
        return *answer;
    // No outcome: timed out, cancelled, stopped or called on ble-io. The text from call() tells
    // which, and ok stays false.
    Result result;
    result.ok = false;
    result.error = failure;
    return result;
}

BleAccessResult QtBleDevice::requestAccess(int)
{
    // The system asks no consent for a device: access stands.
    BleAccessResult result;
    result.ok = true;
    result.status = BleAccessStatus::Allowed;
    return result;
}

BleServicesResult QtBleDevice::services(const QUuid &uuid, bool, int timeoutMs)
{
    return ask<BleServicesResult>(timeoutMs, [uuid](QtBleLink &link, auto done) { link.services(uuid, std::move(done)); });
}

BleAccessResult QtBleDevice::requestServiceAccess(int, int timeoutMs)
{
    // The service handle is not looked at, so an unknown one is allowed here too and is refused
    // later by characteristics().
    return requestAccess(timeoutMs);
}

BleCharacteristicsResult QtBleDevice::characteristics(int service, bool, int timeoutMs)
{
    return ask<BleCharacteristicsResult>(
        timeoutMs, [service](QtBleLink &link, auto done) { link.characteristics(service, std::move(done)); });
}

BleReadResult QtBleDevice::read(int characteristic, int timeoutMs)
{
    return ask<BleReadResult>(timeoutMs,
                              [characteristic](QtBleLink &link, auto done) { link.read(characteristic, std::move(done)); });
}

BleWriteResult QtBleDevice::writeClientConfiguration(int characteristic, int value, int timeoutMs)
{
    return ask<BleWriteResult>(timeoutMs, [characteristic, value](QtBleLink &link, auto done) {
        link.writeClientConfiguration(characteristic, value, std::move(done));
    });
}

BleWriteResult QtBleDevice::write(int characteristic, const QByteArray &bytes, bool withoutResponse, int timeoutMs)
{
    return ask<BleWriteResult>(timeoutMs, [characteristic, bytes, withoutResponse](QtBleLink &link, auto done) {
        link.write(characteristic, bytes, withoutResponse, std::move(done));
    });
}

BleSubscribeResult QtBleDevice::subscribe(int characteristic, NotificationCallback callback)
{
    BleSubscribeResult result;
    QtBleLink *link = m_link;
    // Capturing locals by reference works because runAndWait() returns only when the task has run
    // or can no longer run. Called on ble-io, for instance from a notification, it runs at once,
    // where ask() would be refused.
    const bool ran = m_io->runAndWait([link, characteristic, &callback, &result] {
        result = link->subscribe(characteristic, std::move(callback));
    });
    if (!ran)
        result.error = QtBleIo::stoppedText();
    return result;
}

void QtBleDevice::unsubscribe(quint64 token)
{
    QtBleLink *link = m_link;
    m_io->runAndWait([link, token] { link->unsubscribe(token); });
}

bool QtBleDevice::connected()
{
    QtBleLink *link = m_link;
    bool up = false;
    // `up` is read after the wait, and a stopped thread counts as not connected.
    return m_io->runAndWait([link, &up] { up = link->isUp(); }) && up;
}
