/*
 * Plays an open connection to one simulated device, answering from its settings and injected
 * faults. The handles given out by services() and characteristics() are what the later calls take.
 * A write to characteristic kind 1 is passed to respond(), and sendAnswers() cuts the reply into
 * pieces for the matching subscribers, either at once or later through the core. m_subscriptions
 * maps tokens to characteristics and m_notifications holds the callbacks; subscribers are picked
 * at the moment of the write, so a client has to subscribe before it sends a command.
 */
#include "simulatedbledevice.h"

#include "bletext.h"

using Fault = SimulatedVekBleDevice::Fault;

namespace {

constexpr quint32 kCodeAccessDenied = 0x80070005;

} // namespace

SimulatedBleDevice::SimulatedBleDevice(std::shared_ptr<SimulatorCore> core,
                                       std::shared_ptr<SimulatedVekBleDevice> device)
    : m_core(std::move(core)), m_device(std::move(device)),
      m_notifications(std::make_shared<BleCallbackGate<QByteArray>>())
{
}

SimulatedBleDevice::~SimulatedBleDevice()
{
    // Deliveries still scheduled share ownership of the gate and may run after this object is
    // gone; emptying the gate takes the callbacks away from them.
    m_notifications->removeAll();
}

QString SimulatedBleDevice::deviceId() const
{
    return m_device->deviceId();
}

quint64 SimulatedBleDevice::address() const
{
    return m_device->address();
}

QString SimulatedBleDevice::name() const
{
    return m_device->name();
}

bool SimulatedBleDevice::dropped() const
{
    return m_device->fault(Fault::DropUnreachable) || m_device->fault(Fault::DropCode);
}

// Returns true when the result is already filled in and the caller has to return it. Cancellation
// comes first, then DropCode, both with `ok` false; DropUnreachable instead sets `ok` with a
// status of Unreachable, so callers must check the status as well.
template <typename Result>
bool SimulatedBleDevice::failDropped(Result &result) const
{
    if (m_core->cancelled()) {
        result.ok = false;
        result.error = QString::fromLatin1(BleText::WaitTimedOut);
        return true;
    }
    if (m_device->fault(Fault::DropCode)) {
        result.ok = false;
        result.error = hresultText(long(BleText::CodeDeviceUnreachable));
        return true;
    }
    if (m_device->fault(Fault::DropUnreachable)) {
        result.ok = true;
        result.status = BleGattStatus::Unreachable;
        result.error = gattCommunicationStatusText(BleGattStatus::Unreachable);
        return true;
    }
    return false;
}

// Looks at cancellation but not at the drop faults, so a dropped device still reports its access
// status.
BleAccessResult SimulatedBleDevice::requestAccess(int)
{
    BleAccessResult result;
    if (m_core->cancelled()) {
        result.error = QString::fromLatin1(BleText::WaitTimedOut);
        return result;
    }
    result.ok = true;
    result.status = m_device->accessStatus();
    return result;
}

// A null uuid asks for the whole list. A uuid that matches nothing gives a success with an empty
// list, not an error.
BleServicesResult SimulatedBleDevice::services(const QUuid &uuid, bool, int)
{
    BleServicesResult result;
    if (failDropped(result))
        return result;
    result.ok = true;
    result.status = BleGattStatus::Success;
    const QUuid access(0x00001800, 0x0000, 0x1000, 0x80, 0x00, 0x00, 0x80, 0x5F, 0x9B, 0x34, 0xFB);
    if (m_device->hasService() && (uuid.isNull() || uuid == kBleSerialServiceUuid))
        result.services.append({kBleSerialServiceUuid, SerialServiceHandle});
    if (uuid.isNull() || uuid == access)
        result.services.append({access, AccessServiceHandle});
    const QList<SimulatedVekBleDevice::GattService> extras = m_device->extraServices();
    for (qsizetype i = 0; i < extras.size(); ++i) {
        // The handle is a base plus the index in extraServices(): the third service gets base + 2.
        // characteristics() subtracts the base again, so the order of that list has to stay the
        // same between the two calls.
        if (uuid.isNull() || uuid == extras[i].uuid)
            result.services.append({extras[i].uuid, SimulatedVekBleDevice::ExtraServiceHandle + int(i)});
    }
    return result;
}

BleAccessResult SimulatedBleDevice::requestServiceAccess(int, int timeoutMs)
{
    return requestAccess(timeoutMs);
}

BleCharacteristicsResult SimulatedBleDevice::characteristics(int service, bool cached, int)
{
    BleCharacteristicsResult result;
    if (failDropped(result))
        return result;
    if (service == AccessServiceHandle) {
        const QUuid nameUuid(0x00002A00, 0x0000, 0x1000, 0x80, 0x00, 0x00, 0x80, 0x5F, 0x9B, 0x34, 0xFB);
        result.ok = true;
        result.status = BleGattStatus::Success;
        result.characteristics.append({nameUuid, nameUuid.data1, BleProperty::Read, NameCharacteristicHandle});
        return result;
    }
    const QList<SimulatedVekBleDevice::GattService> extras = m_device->extraServices();
    const int extra = service - SimulatedVekBleDevice::ExtraServiceHandle;
    if (extra >= 0 && extra < extras.size()) {
        result.ok = true;
        result.status = BleGattStatus::Success;
        const auto &list = extras[extra].characteristics;
        for (qsizetype i = 0; i < list.size(); ++i) {
            result.characteristics.append({list[i].uuid, list[i].uuid.data1, list[i].properties,
                                           SimulatedVekBleDevice::extraCharacteristicHandle(extra, int(i))});
        }
        return result;
    }
    if (service != SerialServiceHandle || !m_device->hasService()) {
        result.error = hresultText(long(BleText::CodeInvalidArgument));
        return result;
    }
    result.ok = true;
    result.status = BleGattStatus::Success;
    // Under this fault a cached query succeeds with an empty list, while an uncached one still
    // gets the characteristics.
    if (cached && m_device->fault(Fault::EmptyCachedCharacteristics))
        return result;
    // The kind serves as the handle, which is why later calls simply cast the handle back to a
    // kind.
    for (quint32 kind : m_device->kinds()) {
        result.characteristics.append({SimulatedVekBleDevice::characteristicUuid(kind), kind,
                                       SimulatedVekBleDevice::characteristicProperties(kind), int(kind)});
    }
    return result;
}

// A refused read still has `ok` set; the refusal is in the ProtocolError status. Extra
// characteristics are tried first, so they win if a handle matches more than one branch.
BleReadResult SimulatedBleDevice::read(int characteristic, int)
{
    BleReadResult result;
    if (failDropped(result))
        return result;
    result.ok = true;
    SimulatedVekBleDevice::GattCharacteristic extra;
    if (m_device->extraCharacteristic(characteristic, &extra)) {
        result.status = (extra.properties & BleProperty::Read) ? BleGattStatus::Success : BleGattStatus::ProtocolError;
        if (result.status == BleGattStatus::Success)
            result.value = extra.value;
        else
            result.error = gattCommunicationStatusText(result.status);
    } else if (characteristic == NameCharacteristicHandle) {
        result.status = BleGattStatus::Success;
        result.value = m_device->name().toUtf8();
    } else if (m_device->kinds().contains(quint32(characteristic))
               && (SimulatedVekBleDevice::characteristicProperties(quint32(characteristic)) & BleProperty::Read)) {
        result.status = BleGattStatus::Success;
        // Readable serial characteristics answer with a fixed zero byte, not with anything written
        // earlier.
        result.value = QByteArray(1, '\0');
    } else {
        result.status = BleGattStatus::ProtocolError;
        result.error = gattCommunicationStatusText(result.status);
    }
    return result;
}

BleWriteResult SimulatedBleDevice::writeClientConfiguration(int characteristic, int value, int)
{
    BleWriteResult result;
    if (failDropped(result))
        return result;
    SimulatedVekBleDevice::GattCharacteristic extra;
    const bool isExtra = m_device->extraCharacteristic(characteristic, &extra);
    const quint32 kind = quint32(characteristic);
    const quint32 properties = isExtra ? extra.properties : SimulatedVekBleDevice::characteristicProperties(kind);
    // Switching off fits whatever the properties are; Notify and Indicate each need their own
    // property bit.
    const bool fits = value == BleClientConfiguration::None
        || (value == BleClientConfiguration::Notify && (properties & BleProperty::Notify))
        || (value == BleClientConfiguration::Indicate && (properties & BleProperty::Indicate));
    if ((!isExtra && !m_device->kinds().contains(kind)) || !fits) {
        result.ok = true;
        result.status = BleGattStatus::ProtocolError;
        result.error = gattCommunicationStatusText(result.status);
        return result;
    }
    // Returns before the stored value is sent below, so under this fault an extra characteristic
    // stays silent when switched on.
    if (m_device->fault(Fault::UntrackedWrites)) {
        result.untracked = true;
        result.error = QString::fromLatin1(BleText::WaitInfoError).arg(hresultText(long(BleText::CodeNoInterface)));
        return result;
    }
    result.ok = true;
    result.status = BleGattStatus::Success;
    // Switching on an extra characteristic sends its stored value once, to those subscribed by
    // then, so subscribe() has to come before this write.
    if (isExtra && value != BleClientConfiguration::None && !extra.value.isEmpty())
        notifyExtra(characteristic, extra.value);
    return result;
}

void SimulatedBleDevice::notifyExtra(int handle, const QByteArray &value)
{
    // Tokens are collected under the lock and used after its release, so m_mutex is not held
    // during scheduling.
    std::vector<quint64> tokens;
    {
        std::lock_guard lock(m_mutex);
        for (const auto &[token, subscribed] : m_subscriptions) {
            if (subscribed == quint32(handle))
                tokens.push_back(token);
        }
    }
    // Captures the gate and the value but not `this`, because the delivery may run after this
    // object is destroyed.
    for (quint64 token : tokens)
        m_core->schedule(m_device->latencyMs(), [gate = m_notifications, token, value] { gate->invoke(token, value); });
}

bool SimulatedBleDevice::connected()
{
    // The short circuit matters: takeConnectedRead() is not called for a dropped device.
    return !dropped() && m_device->takeConnectedRead();
}

BleWriteResult SimulatedBleDevice::write(int characteristic, const QByteArray &bytes, bool withoutResponse, int)
{
    BleWriteResult result;
    const quint32 kind = quint32(characteristic);
    const quint32 properties = SimulatedVekBleDevice::characteristicProperties(kind);
    const quint32 needed = withoutResponse ? BleProperty::WriteWithoutResponse : BleProperty::Write;
    // These are failures of the call itself, so they are tested before failDropped() and show as
    // callFailed even on a dropped or cancelled connection. `withoutResponse` decides which write
    // property the characteristic needs.
    if (!m_device->kinds().contains(kind) || !(properties & needed)
        || (withoutResponse && m_device->fault(Fault::FailingWriteWithoutResponse))) {
        result.callFailed = true;
        result.error = hresultText(long(BleText::CodeInvalidArgument));
        return result;
    }
    if (failDropped(result))
        return result;
    // A denied command is neither recorded nor answered, as this returns before both steps.
    if (kind == 1 && m_device->fault(Fault::DeniedCommandWrites)) {
        result.error = hresultText(long(kCodeAccessDenied));
        return result;
    }

    // Recorded before respond() runs, and both come before the test for untracked writes below.
    // Under that fault the device therefore still gets the command and answers it, although the
    // caller is not told that the write succeeded.
    m_device->recordWrite({kind, bytes, withoutResponse, m_core->clock().nowMs()});
    if (kind == 1)
        sendAnswers(m_device->respond(bytes));

    if (m_device->fault(Fault::UntrackedWrites)) {
        result.untracked = true;
        result.error = QString::fromLatin1(BleText::WaitInfoError).arg(hresultText(long(BleText::CodeNoInterface)));
        return result;
    }
    result.ok = true;
    result.status = BleGattStatus::Success;
    return result;
}

void SimulatedBleDevice::sendAnswers(const QList<QByteArray> &notifications)
{
    if (notifications.isEmpty())
        return;
    // Answers go to the subscribers of answerKind(), which need not be the characteristic written
    // to. Writing the client configuration is not required for delivery; only the subscription
    // counts.
    const quint32 kind = m_device->answerKind();
    std::vector<quint64> tokens;
    {
        std::lock_guard lock(m_mutex);
        for (const auto &[token, subscribed] : m_subscriptions) {
            if (subscribed == kind)
                tokens.push_back(token);
        }
    }
    const int chunk = m_device->chunkSize();
    const bool inside = m_device->answersInsideWrite();
    int delay = m_device->latencyMs();
    // The late fault adds to the normal latency: 50 ms and a late delay of 2000 ms give 2050 ms.
    if (m_device->fault(Fault::Late))
        delay += m_device->lateDelayMs();
    for (const QByteArray &notification : notifications) {
        // Each notification is cut on its own, and pieces of two are not merged: 45 bytes with a
        // chunk of 20 go out as 20, 20 and 5. The chunk size has to be positive for the loop to
        // advance, and an empty notification sends nothing.
        for (qsizetype at = 0; at < notification.size(); at += chunk) {
            const QByteArray piece = notification.mid(at, chunk);
            for (quint64 token : tokens) {
                // Inside delivery runs the callbacks on the writing thread before write() returns,
                // without any delay. m_mutex is free by then, so a callback may subscribe or
                // unsubscribe.
                if (inside) {
                    m_notifications->invoke(token, piece);
                } else {
                    // The pieces share one delay, so their order rests on the core running equal
                    // delays in the order they were scheduled.
                    m_core->schedule(delay, [gate = m_notifications, token, piece] { gate->invoke(token, piece); });
                }
            }
        }
    }
}

BleSubscribeResult SimulatedBleDevice::subscribe(int characteristic, NotificationCallback callback)
{
    BleSubscribeResult result;
    SimulatedVekBleDevice::GattCharacteristic extra;
    const bool isExtra = m_device->extraCharacteristic(characteristic, &extra);
    const quint32 kind = quint32(characteristic);
    const quint32 properties = isExtra ? extra.properties : SimulatedVekBleDevice::characteristicProperties(kind);
    // Either Notify or Indicate is enough to register. Drops and cancellation are not tested here,
    // so subscribing works on a dropped device.
    if ((!isExtra && !m_device->kinds().contains(kind)) || !(properties & (BleProperty::Notify | BleProperty::Indicate))
        || m_device->fault(Fault::RefusedRegistrations)) {
        result.error = hresultText(long(BleText::CodeInvalidArgument));
        return result;
    }
    // Held across both steps, so that a sender collecting tokens sees the subscription only once
    // its callback is in the gate.
    std::lock_guard lock(m_mutex);
    result.token = m_notifications->add(std::move(callback));
    m_subscriptions[result.token] = kind;
    result.ok = true;
    return result;
}

void SimulatedBleDevice::unsubscribe(quint64 token)
{
    {
        std::lock_guard lock(m_mutex);
        // Leaving the map first keeps later answers from picking this token; removing the callback
        // then covers pieces already scheduled. The gate is called without m_mutex held.
        m_subscriptions.erase(token);
    }
    m_notifications->remove(token);
}
