/*
 * Runs scanning, opening and pairing on Qt Bluetooth objects that live on one io thread. A public
 * operation checks availability() on the caller's thread, hands its work to m_io->call() and waits
 * there for an outcome or a failure text. On the io thread, Qt signals finish the call, and a
 * cancel handler cleans up when it is abandoned. m_mutex guards what both sides share, the
 * detection result and the names heard; m_local and m_pairing have no lock because only io-thread
 * work touches them.
 */
#include "qtblebackend.h"

#include "blebackendfactory.h"
#include "bletext.h"
#include "qtbledevice.h"
#include "qtbleerrors.h"
#include "qtbleio.h"
#include "qtblelink.h"

#include <QBluetoothAddress>
#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QBluetoothLocalDevice>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace {

// Each bus question of the detection waits at most this long.
constexpr int kDetectionCallMs = 1000;
// The discovery ends by its own timer; this is how much later a wait for it gives up.
constexpr int kScanGraceMs = 3000;

// What an open hands back from the io thread: a connected link, or null and the reason.
struct OpenOutcome
{
    QtBleLink *link = nullptr;
    QString error;
};

BleAdvertisement advertisementOf(const QBluetoothDeviceInfo &info)
{
    BleAdvertisement ad;
    ad.address = info.address().toUInt64();
    // Qt tells neither the address type nor whether the device accepts connections.
    ad.addressType = BleAddressType::Unspecified;
    ad.localName = info.name();
    // Qt reports 0 when it has no signal strength, so 0 counts as absent rather than as a reading.
    ad.hasRssi = info.rssi() != 0;
    ad.rssi = info.rssi();
    return ad;
}

} // namespace

// The one pairing or unpairing in progress. Its address picks out the matching signal, and `done`
// turns that signal into the result of the waiting call.
struct QtBleBackend::Pairing
{
    QBluetoothAddress address;
    std::function<void(std::optional<QtBleFailure>, QBluetoothLocalDevice::Pairing)> done;
};

QtBleBackend::QtBleBackend(const QString &busAddress)
    : m_io(std::make_shared<QtBleIo>())
{
    // Detection may take a while on the bus, so the constructor only queues it; availability() is
    // where other threads meet its result.
    m_io->post([this, busAddress] {
        QElapsedTimer clock;
        clock.start();
        const QtBleAvailability found = detectBlueZ(kDetectionCallMs, busAddress);
        const qint64 took = clock.elapsed();
        {
            // All three values change under one lock, so a waiter that sees m_known also sees the
            // matching result and duration.
            std::lock_guard lock(m_mutex);
            m_availability = found;
            m_detectionMs = took;
            m_known = true;
            m_detected.notify_all();
        }
        if (found.available)
            qInfo().noquote() << QStringLiteral("BLE backend qt: adapter found in %1 ms").arg(took);
        else
            qInfo().noquote() << QStringLiteral("BLE backend qt: unavailable after %1 ms: %2").arg(took).arg(found.reason);
    });
}

QtBleBackend::~QtBleBackend()
{
    // Every Qt Bluetooth object goes with the thread that owns it.
    m_io->stop();
}

void QtBleBackend::install()
{
    BleBackendFactory::setSystemBackendMaker([] { return std::unique_ptr<BleBackend>(std::make_unique<QtBleBackend>()); });
}

QString QtBleBackend::name() const
{
    return QStringLiteral("qt");
}

// Decides who may block in availability(). The io thread may not, since the detection runs on it
// and the wait would never end; the application's main thread may not, so that it stays
// responsive. With no application object, every thread but the io thread waits.
bool QtBleBackend::waitsForDetection() const
{
    if (m_io->onIoThread())
        return false;
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() != app->thread();
}

QtBleAvailability QtBleBackend::availability() const
{
    std::unique_lock lock(m_mutex);
    if (!m_known && waitsForDetection())
        m_detected.wait(lock, [this] { return m_known; });
    // A thread that may not wait gets a provisional "unavailable"; availabilityKnown() tells it
    // apart from a final one.
    if (!m_known)
        return {false, QObject::tr("Still looking for a Bluetooth LE adapter.")};
    return m_availability;
}

bool QtBleBackend::available() const
{
    return availability().available;
}

QString QtBleBackend::unavailableReason() const
{
    return availability().reason;
}

bool QtBleBackend::availabilityKnown() const
{
    std::lock_guard lock(m_mutex);
    return m_known;
}

qint64 QtBleBackend::detectionMs() const
{
    std::lock_guard lock(m_mutex);
    return m_detectionMs;
}

void QtBleBackend::cancelAll()
{
    BleBackend::cancelAll();
    m_io->cancelAll();
}

QString QtBleBackend::cachedName(quint64 address) const
{
    // Only scans of this backend fill m_names, so an address not yet heard with a name gives an
    // empty string.
    std::lock_guard lock(m_mutex);
    return m_names.value(address);
}

BleCallResult QtBleBackend::watchAdvertisements(int durationMs, AdvertisementCallback callback)
{
    const QtBleAvailability state = availability();
    if (!state.available)
        return {false, state.reason};
    // `heard` is copied into two connections; sharing the callback makes both copies use the same
    // object and its state.
    auto report = std::make_shared<AdvertisementCallback>(std::move(callback));
    QString failure;
    // The wait outlasts the scan: 2500 ms of scanning may take up to 5500 ms here, so normally the
    // agent's own finish ends the call.
    const auto outcome = m_io->call<BleCallResult>(
        qMax(0, durationMs) + kScanGraceMs,
        [this, report, durationMs](const std::shared_ptr<QtBleCall<BleCallResult>> &call) {
            // `scope` owns the agent and is the receiver of its connections, so deleting it ends
            // both. The handlers use deleteLater() because they run inside a signal of the agent.
            auto *scope = new QObject(m_io->root());
            auto *agent = new QBluetoothDeviceDiscoveryAgent(scope);
            // Qt takes a timeout of 0 as a scan without end, so the shortest scan is 1 ms.
            agent->setLowEnergyDiscoveryTimeout(qMax(1, durationMs));
            auto heard = [this, call, report](const QBluetoothDeviceInfo &info) {
                // Reports that arrive after the call has closed are dropped, because the caller
                // may already have moved on.
                if (!call->open())
                    return;
                const BleAdvertisement ad = advertisementOf(info);
                // Devices often advertise without a name; skipping blank ones keeps the last real
                // name in the cache.
                if (!ad.localName.trimmed().isEmpty()) {
                    std::lock_guard lock(m_mutex);
                    m_names.insert(ad.address, ad.localName.trimmed());
                }
                // The callback runs on the io thread, with m_mutex already released, so it can
                // call cachedName() without locking up.
                if (*report)
                    (*report)(ad);
            };
            QObject::connect(agent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, scope, heard);
            // Updates are passed on like first sightings, so a callback can get the same address
            // several times in one scan.
            QObject::connect(agent, &QBluetoothDeviceDiscoveryAgent::deviceUpdated, scope,
                             [heard](const QBluetoothDeviceInfo &info, QBluetoothDeviceInfo::Fields) { heard(info); });
            QObject::connect(agent, &QBluetoothDeviceDiscoveryAgent::finished, scope, [call, scope] {
                scope->deleteLater();
                call->finish({true, QString()});
            });
            QObject::connect(agent, &QBluetoothDeviceDiscoveryAgent::errorOccurred, scope,
                             [call, scope](QBluetoothDeviceDiscoveryAgent::Error error) {
                                 scope->deleteLater();
                                 call->finish({false, QtBleErrors::discovery(error).text});
                             });
            call->setCancel([agent, scope] {
                agent->stop();
                scope->deleteLater();
            });
            // Starting comes last, so that the handlers and the cancel are in place for a signal
            // raised during start() itself.
            agent->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
        },
        &failure);
    if (outcome)
        return *outcome;
    return {false, failure};
}

// Success means only that an id could be formed from the address, not that the device was heard or
// is in reach. The timeout is unused because nothing is waited for.
BleLookupResult QtBleBackend::lookupDevice(quint64 address, int)
{
    BleLookupResult result;
    const QtBleAvailability state = availability();
    if (!state.available) {
        result.error = state.reason;
        return result;
    }
    // Our ids need no query; the name is the one last heard.
    result.ok = true;
    result.deviceId = QtBleDevice::idOf(address);
    result.name = cachedName(address);
    return result;
}

BleOpenResult QtBleBackend::openById(const QString &deviceId, int timeoutMs)
{
    quint64 address = 0;
    if (!QtBleDevice::addressOf(deviceId, &address)) {
        // A missing adapter takes precedence over a bad id in the error text, as in the pairing
        // methods.
        const QtBleAvailability state = availability();
        if (!state.available)
            return {nullptr, state.reason};
        return {nullptr, QtBleErrors::invalidArgument(QStringLiteral("not a device id of this backend")).text};
    }
    return openByAddress(address, BleAddressType::Unspecified, timeoutMs);
}

BleOpenResult QtBleBackend::openByAddress(quint64 address, int addressType, int timeoutMs)
{
    const QtBleAvailability state = availability();
    if (!state.available)
        return {nullptr, state.reason};
    const QString name = cachedName(address);
    QString failure;
    // The timeout is rounded down to whole poll steps: with steps of 100 ms, 250 becomes 200, and
    // anything below 200 becomes 100.
    const auto outcome = m_io->call<OpenOutcome>(
        timing().effectiveWaitMs(timeoutMs),
        [this, address, addressType, name](const std::shared_ptr<QtBleCall<OpenOutcome>> &call) {
            auto *link = new QtBleLink(address, addressType, name, m_io->root());
            auto drop = [link] { link->dispose(); };
            // Set before connecting, so that giving up during the connection attempt also disposes
            // of the link.
            call->setCancel(drop);
            link->connectDevice([call, link, drop](QtBleLink::Failed failed) {
                if (failed) {
                    drop();
                    call->finish({nullptr, failed->text});
                    return;
                }
                // A false return means the call was already closed and nobody will take the link,
                // so it is disposed of here. Otherwise it passes to the waiting caller.
                if (!call->finish({link, QString()}))
                    drop();
            });
        },
        &failure);
    if (!outcome)
        return {nullptr, failure};
    if (!outcome->link)
        return {nullptr, outcome->error};
    // The name is read once the link is up, on ble-io.
    QString deviceName = name;
    QtBleLink *link = outcome->link;
    // `deviceName` is captured by reference, which holds only because this call waits for the task
    // to end.
    m_io->runAndWait([link, &deviceName] { deviceName = link->name(); });
    return {std::make_shared<QtBleDevice>(m_io, link, address, deviceName, timing()), QString()};
}

// Reports the query as unsupported whatever the arguments; `ok` stays false, and a missing adapter
// is named first as the reason.
BleIdsResult QtBleBackend::findDeviceIds(quint64, int, int)
{
    BleIdsResult result;
    result.supported = false;
    const QtBleAvailability state = availability();
    result.error = state.available ? QtBleErrors::notSupported(QStringLiteral("A device id query")) : state.reason;
    return result;
}

BleIdsResult QtBleBackend::watchDeviceIds(quint64, int, int, DeviceIdCallback)
{
    BleIdsResult result;
    result.supported = false;
    const QtBleAvailability state = availability();
    result.error = state.available ? QtBleErrors::notSupported(QStringLiteral("A device watcher")) : state.reason;
    return result;
}

// Call this on the io thread only, where the object is created at first use. Its two connections
// are made once and serve every later pairing through m_pairing.
QBluetoothLocalDevice *QtBleBackend::localDevice()
{
    if (m_local)
        return m_local;
    m_local = new QBluetoothLocalDevice(m_io->root());
    QObject::connect(m_local, &QBluetoothLocalDevice::pairingFinished, m_local,
                     [this](const QBluetoothAddress &address, QBluetoothLocalDevice::Pairing pairing) {
                         // The signal also comes for pairings that this backend did not start, so
                         // other addresses are ignored.
                         if (!m_pairing || m_pairing->address != address)
                             return;
                         // The slot is emptied before `done` runs, so a second signal finds
                         // nothing to finish and the next pairing can start at once.
                         std::exchange(m_pairing, nullptr)->done(std::nullopt, pairing);
                     });
    QObject::connect(m_local, &QBluetoothLocalDevice::errorOccurred, m_local,
                     [this](QBluetoothLocalDevice::Error error) {
                         // The error signal carries no address, so it is charged to the pairing in
                         // progress. The Unpaired argument is a filler that `done` ignores when a
                         // failure is given.
                         if (m_pairing)
                             std::exchange(m_pairing, nullptr)->done(QtBleErrors::localDevice(error),
                                                                     QBluetoothLocalDevice::Unpaired);
                     });
    return m_local;
}

BlePairingInfo QtBleBackend::pairingInfo(const QString &deviceId, int timeoutMs)
{
    BlePairingInfo info;
    const QtBleAvailability state = availability();
    quint64 address = 0;
    if (!state.available || !QtBleDevice::addressOf(deviceId, &address)) {
        info.error = state.available ? QtBleErrors::invalidArgument(QStringLiteral("not a device id of this backend")).text
                                     : state.reason;
        return info;
    }
    QString failure;
    const auto outcome = m_io->call<BlePairingInfo>(
        timing().effectiveWaitMs(timeoutMs),
        [this, address](const std::shared_ptr<QtBleCall<BlePairingInfo>> &call) {
            BlePairingInfo found;
            QBluetoothLocalDevice *local = localDevice();
            if (!local->isValid()) {
                found.error = QtBleErrors::controller(QLowEnergyController::InvalidBluetoothAdapterError).text;
            } else {
                found.ok = true;
                // Qt has two paired states, with and without authorization; comparing against
                // Unpaired accepts both.
                found.paired = local->pairingStatus(QBluetoothAddress(address)) != QBluetoothLocalDevice::Unpaired;
                found.canPair = true;
            }
            call->finish(found);
        },
        &failure);
    if (outcome)
        return *outcome;
    info.error = failure;
    return info;
}

// Shared by pair() and unpair(): `wanted` is the state to reach. In the result, `ok` says that the
// call completed, and the status Paired says that the wanted state was reached, even when that
// state is unpaired.
void QtBleBackend::pairingStep(const QString &deviceId, bool wanted, int timeoutMs, BlePairResult &result)
{
    const QtBleAvailability state = availability();
    quint64 address = 0;
    if (!state.available || !QtBleDevice::addressOf(deviceId, &address)) {
        result.error = state.available ? QtBleErrors::invalidArgument(QStringLiteral("not a device id of this backend")).text
                                       : state.reason;
        return;
    }
    QString failure;
    const auto outcome = m_io->call<BlePairResult>(
        timing().effectiveWaitMs(timeoutMs),
        [this, address, wanted](const std::shared_ptr<QtBleCall<BlePairResult>> &call) {
            BlePairResult now;
            QBluetoothLocalDevice *local = localDevice();
            const QBluetoothAddress target(address);
            if (!local->isValid()) {
                now.error = QtBleErrors::controller(QLowEnergyController::InvalidBluetoothAdapterError).text;
                call->finish(now);
                return;
            }
            const bool paired = local->pairingStatus(target) != QBluetoothLocalDevice::Unpaired;
            // Nothing is requested when the state already holds, since no change would follow to
            // finish the call. pair() then gets AlreadyPaired, and unpair() gets Paired, the
            // status it reads as success.
            if (paired == wanted) {
                now.ok = true;
                now.status = wanted ? BlePairingStatus::AlreadyPaired : BlePairingStatus::Paired;
                call->finish(now);
                return;
            }
            // Signals are matched against a single slot, so a second request is turned away
            // instead of replacing the first one's `done`.
            if (m_pairing) {
                now.ok = true;
                now.status = BlePairingStatus::OperationAlreadyInProgress;
                now.error = devicePairingStatusText(now.status);
                call->finish(now);
                return;
            }
            auto pairing = std::make_shared<Pairing>();
            pairing->address = target;
            pairing->done = [call, wanted](std::optional<QtBleFailure> failed, QBluetoothLocalDevice::Pairing reached) {
                BlePairResult done;
                if (failed) {
                    // A failure with a status of 0 or more is an outcome of the pairing and counts
                    // as a completed call. A negative one means that the call itself failed, and
                    // the status keeps its default, Failed.
                    done.ok = failed->status >= 0;
                    if (done.ok)
                        done.status = failed->status;
                    done.error = failed->text;
                } else {
                    const bool isPaired = reached != QBluetoothLocalDevice::Unpaired;
                    done.ok = true;
                    // For an unpairing, `wanted` is false: reaching Unpaired makes isPaired false
                    // as well, the two match and the status is Paired.
                    done.status = isPaired == wanted ? BlePairingStatus::Paired : BlePairingStatus::Failed;
                }
                call->finish(done);
            };
            m_pairing = pairing;
            // `done` holds the call, so a strong pointer in the call's own cancel handler would
            // close a cycle of references. The comparison below also keeps a late cancel from
            // clearing a newer pairing.
            std::weak_ptr<Pairing> mine = pairing;
            call->setCancel([this, mine] {
                if (m_pairing && m_pairing == mine.lock())
                    m_pairing.reset();
            });
            // The request goes out only after the slot and the cancel are set, because its answer
            // is delivered through m_pairing.
            local->requestPairing(target, wanted ? QBluetoothLocalDevice::Paired : QBluetoothLocalDevice::Unpaired);
        },
        &failure);
    if (outcome)
        result = *outcome;
    else
        result.error = failure;
}

BleCallResult QtBleBackend::unpair(const QString &deviceId, int timeoutMs)
{
    BlePairResult step;
    pairingStep(deviceId, false, timeoutMs, step);
    // A device that was not paired to begin with also counts as success. Otherwise the error text
    // is used, or the name of the status when there is none.
    const bool ok = step.ok && step.status == BlePairingStatus::Paired;
    return {ok, ok ? QString() : (step.error.isEmpty() ? devicePairingStatusText(step.status) : step.error)};
}

BlePairResult QtBleBackend::pair(const QString &deviceId, bool custom, unsigned, int, PairingRequestCallback,
                                 int timeoutMs)
{
    BlePairResult result;
    if (custom) {
        // Qt offers no confirmation hook: the system's own pairing prompt asks the user.
        const QtBleAvailability state = availability();
        result.error = state.available ? QtBleErrors::notSupported(QStringLiteral("Custom pairing")) : state.reason;
        return result;
    }
    // Qt chooses the protection itself; the level asked for is not passed on.
    pairingStep(deviceId, true, timeoutMs, result);
    result.protectionUsed = BleProtectionLevel::Default;
    return result;
}
