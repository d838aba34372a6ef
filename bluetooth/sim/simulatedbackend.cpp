/*
 * Answers the backend calls from a list of simulated devices, blocking the calling thread where a
 * real call would wait. Devices are looked up by address or id under m_mutex, while pauses,
 * advertising loops and cancellation go through m_core, which opened devices share. A cancelled
 * core makes the Bluetooth calls return the wait-timed-out text before they do anything else.
 * Pairing state is kept in the device object, where pair() and unpair() set it and pairingInfo()
 * reads it.
 */
#include "simulatedbackend.h"

#include "bletext.h"
#include "simulatedbledevice.h"
#include "simulatorcore.h"

#include <thread>

namespace {

// The system's "element not found" code, given for an unknown device id.
constexpr quint32 kCodeNotFound = 0x80070490;

QString timedOut()
{
    return QString::fromLatin1(BleText::WaitTimedOut);
}

} // namespace

SimulatedBackend::SimulatedBackend(const BleClock &clock)
    : m_core(std::make_shared<SimulatorCore>(clock))
{
    // Only the clock's address is kept, so a clock passed in has to outlive the backend.
    m_clock = &clock;
}

SimulatedBackend::~SimulatedBackend() = default;

std::shared_ptr<SimulatedVekBleDevice> SimulatedBackend::addDevice(quint64 address, const QString &name)
{
    auto device = std::make_shared<SimulatedVekBleDevice>(address, name);
    {
        std::lock_guard lock(m_mutex);
        m_devices.append(device);
    }
    // A raw pointer, because a shared one captured by the loop would let the loop keep its own
    // core alive. The device is captured as a shared pointer and stays valid for as long as the
    // loop holds it.
    SimulatorCore *core = m_core.get();
    m_core->startLoop([core, device] {
        // Nobody listening, nothing sent: the name and RSSI scripts start with the first listener.
        if (!core->advertisements().empty())
            core->advertisements().invokeAll(device->nextAdvertisement());
        // Read on each run, so a changed interval takes effect without a new loop.
        return device->advertisingIntervalMs();
    });
    return device;
}

QList<std::shared_ptr<SimulatedVekBleDevice>> SimulatedBackend::devices() const
{
    std::lock_guard lock(m_mutex);
    // A copy of the list, which the caller can walk without the lock; the devices themselves are
    // shared.
    return m_devices;
}

QString SimulatedBackend::name() const
{
    return QStringLiteral("sim");
}

bool SimulatedBackend::available() const
{
    return true;
}

QString SimulatedBackend::unavailableReason() const
{
    return QString();
}

void SimulatedBackend::cancelAll()
{
    BleBackend::cancelAll();
    m_core->cancel();
}

// The first match in order of adding wins. addDevice() does not refuse duplicates, so a second
// device with the same address advertises but is not found here.
std::shared_ptr<SimulatedVekBleDevice> SimulatedBackend::byAddress(quint64 address) const
{
    std::lock_guard lock(m_mutex);
    for (const auto &device : m_devices) {
        if (device->address() == address)
            return device;
    }
    return nullptr;
}

std::shared_ptr<SimulatedVekBleDevice> SimulatedBackend::byId(const QString &deviceId) const
{
    std::lock_guard lock(m_mutex);
    for (const auto &device : m_devices) {
        if (device->deviceId() == deviceId)
            return device;
    }
    return nullptr;
}

BleCallResult SimulatedBackend::watchAdvertisements(int durationMs, AdvertisementCallback callback)
{
    if (m_core->cancelled())
        return {false, timedOut()};
    // The listener is registered only for the length of the pause, and its token is removed on
    // both outcomes. A pause cut short is reported as a timeout.
    const quint64 token = m_core->advertisements().add(std::move(callback));
    const bool ok = m_core->pause(durationMs);
    m_core->advertisements().remove(token);
    return {ok, ok ? QString() : timedOut()};
}

BleLookupResult SimulatedBackend::lookupDevice(quint64 address, int)
{
    BleLookupResult result;
    if (m_core->cancelled()) {
        result.error = timedOut();
        return result;
    }
    const auto device = byAddress(address);
    if (!device) {
        // The system answers "no device" with its success code.
        result.error = hresultText(long(BleText::CodeOk));
        return result;
    }
    result.ok = true;
    result.deviceId = device->deviceId();
    result.name = device->name();
    return result;
}

BleOpenResult SimulatedBackend::open(const std::shared_ptr<SimulatedVekBleDevice> &device, unsigned way)
{
    if (m_core->cancelled())
        return {nullptr, timedOut()};
    // `way` is tested as a bit in the openWays() mask, so a device may open by id and still refuse
    // an address. A refusal and an unknown device give the same answer.
    if (!device || !(device->openWays() & way))
        return {nullptr, hresultText(long(BleText::CodeOk))};
    return {std::make_shared<SimulatedBleDevice>(m_core, device), QString()};
}

BleOpenResult SimulatedBackend::openById(const QString &deviceId, int)
{
    return open(byId(deviceId), SimulatedVekBleDevice::OpenById);
}

BleOpenResult SimulatedBackend::openByAddress(quint64 address, int addressType, int)
{
    // An address type other than Public or Random falls back to the automatic way.
    unsigned way = SimulatedVekBleDevice::OpenByAddressAuto;
    if (addressType == BleAddressType::Public)
        way = SimulatedVekBleDevice::OpenByAddressPublic;
    else if (addressType == BleAddressType::Random)
        way = SimulatedVekBleDevice::OpenByAddressRandom;
    return open(byAddress(address), way);
}

BleIdsResult SimulatedBackend::findDeviceIds(quint64 address, int, int)
{
    BleIdsResult result;
    if (m_core->cancelled()) {
        result.error = timedOut();
        return result;
    }
    const auto device = byAddress(address);
    if (device && !device->idQuerySupported()) {
        result.supported = false;
        result.error = hresultText(long(BleText::CodeNotImplemented));
        return result;
    }
    // An unknown address is a successful query with an empty list; only a device that declares the
    // query unsupported makes it fail.
    result.ok = true;
    if (device)
        result.ids.append(device->deviceId());
    return result;
}

BleIdsResult SimulatedBackend::watchDeviceIds(quint64 address, int, int durationMs, DeviceIdCallback callback)
{
    BleIdsResult result;
    if (m_core->cancelled()) {
        result.error = timedOut();
        return result;
    }
    const auto device = byAddress(address);
    if (device && !device->deviceWatchSupported()) {
        result.supported = false;
        result.error = hresultText(long(BleText::CodeNotImplemented));
        return result;
    }
    BleCallbackGate<QString> gate;
    const quint64 token = gate.add(std::move(callback));
    // The system reports what it finds from a thread of its own.
    std::thread reporter;
    if (device)
        reporter = std::thread([&gate, token, id = device->deviceId()] { gate.invoke(token, id); });
    result.ok = m_core->pause(durationMs);
    if (!result.ok)
        result.error = timedOut();
    // The reporter uses the local gate by reference, so it has to finish before the gate is
    // destroyed, and destroying a joinable std::thread would end the program. A callback that
    // blocks therefore holds this call beyond durationMs.
    if (reporter.joinable())
        reporter.join();
    gate.remove(token);
    // The id is listed even when the pause was cut short, next to the error.
    if (device)
        result.ids.append(device->deviceId());
    return result;
}

BlePairingInfo SimulatedBackend::pairingInfo(const QString &deviceId, int)
{
    BlePairingInfo info;
    if (m_core->cancelled()) {
        info.error = timedOut();
        return info;
    }
    const auto device = byId(deviceId);
    if (!device) {
        info.error = hresultText(long(kCodeNotFound));
        return info;
    }
    info.ok = true;
    info.paired = device->paired();
    info.canPair = device->canPair();
    return info;
}

BleCallResult SimulatedBackend::unpair(const QString &deviceId, int)
{
    if (m_core->cancelled())
        return {false, timedOut()};
    const auto device = byId(deviceId);
    if (!device)
        return {false, hresultText(long(kCodeNotFound))};
    // Unpairing a device that is not paired succeeds too.
    device->setPaired(false);
    return {true, QString()};
}

// `ok` says that the call ran and `status` how the pairing ended, so a rejected pairing still
// returns with `ok` set.
BlePairResult SimulatedBackend::pair(const QString &deviceId, bool custom, unsigned kinds, int protectionLevel,
                                     PairingRequestCallback callback, int timeoutMs)
{
    BlePairResult result;
    if (m_core->cancelled()) {
        result.error = timedOut();
        return result;
    }
    const auto device = byId(deviceId);
    if (!device) {
        result.error = hresultText(long(kCodeNotFound));
        return result;
    }
    device->countPairingCall();
    if (const int delay = device->pairingDelayMs(); delay > 0 && !m_core->pause(qMin(delay, timeoutMs))) {
        result.error = timedOut();
        return result;
    }
    int status = device->takePairingStatus();
    const BlePairingRequest request = device->pairingRequest();
    // The handler is asked only in custom pairing, and only if the device has a request (kind 0
    // means none) whose bit is in `kinds`.
    if (custom && request.kind != 0 && (kinds & request.kind)) {
        bool accepted = false;
        if (callback) {
            // The request arrives on another thread while the pairing call waits.
            std::thread requester([&] { accepted = callback(request); });
            // The join keeps the captured locals valid and makes `accepted` readable here without
            // a lock.
            requester.join();
        }
        const bool needsAccept = request.kind == BlePairingKind::ConfirmOnly
            || request.kind == BlePairingKind::ConfirmPinMatch;
        // Only a status of Paired turns into a rejection; another failure set for the device is
        // kept. Without a callback `accepted` stays false, so a confirmation request is rejected.
        // For kinds that need no confirmation the handler's answer is ignored.
        if (needsAccept && !accepted && (status == BlePairingStatus::Paired))
            status = BlePairingStatus::RejectedByHandler;
    }
    result.ok = true;
    result.status = status;
    // The lower of the two levels applies: 2 asked and 3 on the device gives 2. A negative level
    // asks for nothing and gives the device's own, so -1 gives 3.
    result.protectionUsed = protectionLevel >= 0 ? qMin(protectionLevel, device->protectionUsed())
                                                 : device->protectionUsed();
    if (status == BlePairingStatus::Paired || status == BlePairingStatus::AlreadyPaired)
        device->setPaired(true);
    return result;
}
