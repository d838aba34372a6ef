/*
 * Holds one connection to a device and turns the signals of Qt's controller and service objects
 * into answers for the done functions it was given. The order of use is connectDevice(),
 * services(), characteristics(), then reads, writes and subscriptions, since each step hands out
 * the handles the next one needs. Requests wait in a queue per service, with at most one awaiting
 * its answer. When the link ends, lose() records the first failure in m_lost and answers
 * everything still waiting. All state belongs to ble-io and has no lock.
 */
#include "qtblelink.h"

#include "bletext.h"

#include <QBluetoothAddress>
#include <QBluetoothDeviceInfo>
#include <QTimer>

namespace {

// Turns a failure into a result of the wanted type. A GATT status such as Unreachable gives ok
// with that status; a coded failure gives ok false and the text.
template <typename Result>
Result failed(const QtBleFailure &failure)
{
    Result result;
    QtBleErrors::apply(result, failure);
    return result;
}

// The values of the client configuration descriptor: 01 00 for notifications, 02 00 for
// indications, 00 00 for off. Any other value would also mean off, but writeClientConfiguration()
// lets only None come that far.
QByteArray clientConfigurationBytes(int value)
{
    if (value == BleClientConfiguration::Notify)
        return QLowEnergyCharacteristic::CCCDEnableNotification;
    if (value == BleClientConfiguration::Indicate)
        return QLowEnergyCharacteristic::CCCDEnableIndication;
    return QLowEnergyCharacteristic::CCCDDisable;
}

// How long a closed link waits for its controller's disconnect before it goes anyway.
constexpr int kDisposeGraceMs = 3000;

// The answer for an operation the characteristic does not offer. Nothing is sent, yet the caller
// sees the same status as if the device had refused.
QtBleFailure refusedByDevice()
{
    return {BleGattStatus::ProtocolError, gattCommunicationStatusText(BleGattStatus::ProtocolError)};
}

} // namespace

QtBleLink::QtBleLink(quint64 address, int addressType, const QString &name, QObject *parent)
    : QObject(parent), m_name(name)
{
    QBluetoothDeviceInfo info(QBluetoothAddress(address), name, 0);
    info.setCoreConfigurations(QBluetoothDeviceInfo::LowEnergyCoreConfiguration);
    m_controller = QLowEnergyController::createCentral(info, this);
    // Any other address type leaves Qt's default in place, which is the public one.
    if (addressType == BleAddressType::Public)
        m_controller->setRemoteAddressType(QLowEnergyController::PublicAddress);
    else if (addressType == BleAddressType::Random)
        m_controller->setRemoteAddressType(QLowEnergyController::RandomAddress);

    connect(m_controller, &QLowEnergyController::connected, this, [this] {
        m_connected = true;
        // Emptied before it is called, so that the function runs once even if it leads back into
        // this link.
        if (auto done = std::exchange(m_connectDone, nullptr))
            done(std::nullopt);
    });
    connect(m_controller, &QLowEnergyController::errorOccurred, this,
            [this](QLowEnergyController::Error error) { lose(QtBleErrors::controller(error)); });
    // A disconnect before the connection stood means that the attempt failed, reported as
    // Unreachable; afterwards it is the end of a working link. If an error was signalled first,
    // lose() keeps that one.
    connect(m_controller, &QLowEnergyController::disconnected, this, [this] {
        lose(m_connected ? QtBleErrors::serviceInvalidated(QStringLiteral("disconnected"))
                         : QtBleErrors::controller(QLowEnergyController::ConnectionError));
    });
    connect(m_controller, &QLowEnergyController::discoveryFinished, this, [this] { discovered(); });
}

QtBleLink::~QtBleLink()
{
    // Also reached when the root deletes its children: what still waits gets its answer before the
    // object goes.
    close();
}

void QtBleLink::connectDevice(std::function<void(Failed)> done)
{
    // A lost link stays lost, as nothing clears m_lost. It must answer here, because lose() does
    // its work only once.
    if (m_lost) {
        done(m_lost);
        return;
    }
    // Stored before connecting, so that an error signalled from within connectToDevice() already
    // finds it.
    m_connectDone = std::move(done);
    m_controller->connectToDevice();
}

QString QtBleLink::name() const
{
    const QString remote = m_controller ? m_controller->remoteName() : QString();
    return remote.isEmpty() ? m_name : remote;
}

bool QtBleLink::isUp() const
{
    return m_connected && !m_lost;
}

void QtBleLink::lose(const QtBleFailure &failure)
{
    if (m_lost)
        return;
    // Set before anyone is told: the discovery waiters read their failure from it, and a callback
    // that asks for more is refused instead of queued.
    m_lost = failure;
    if (auto done = std::exchange(m_connectDone, nullptr))
        done(failure);
    for (auto &waiter : std::exchange(m_discoveryWaiters, {}))
        waiter();
    // Each list is taken out before its entries are called, so a callback cannot change the list
    // being walked.
    for (auto &[handle, service] : m_services) {
        for (auto &waiter : std::exchange(service.detailWaiters, {}))
            waiter(failure);
        for (Request &request : std::exchange(service.requests, {}))
            request.done(failure, QByteArray());
        // A late answer from Qt now finds no busy request and is ignored.
        service.busy = false;
    }
}

void QtBleLink::close()
{
    // Cleared first, so that no subscriber hears anything more while the link goes down.
    m_subscriptions.clear();
    // Does nothing if the link is already lost; the controller may still need its disconnect
    // below.
    lose(QtBleErrors::serviceInvalidated(QStringLiteral("closed")));
    // Asked once, the controller finishes the disconnect by itself.
    if (m_controller && m_controller->state() != QLowEnergyController::UnconnectedState
        && m_controller->state() != QLowEnergyController::ClosingState)
        m_controller->disconnectFromDevice();
}

// Closes the link and deletes it once the controller has disconnected. The caller must not use the
// pointer afterwards.
void QtBleLink::dispose()
{
    close();
    if (!m_controller || m_controller->state() == QLowEnergyController::UnconnectedState) {
        // Deferred rather than immediate, since the call may come from a notification of this link
        // that is still on the stack.
        deleteLater();
        return;
    }
    // Deleted while its disconnect is on the bus, Qt's controller warns and sends another one.
    connect(m_controller, &QLowEnergyController::stateChanged, this, [this](QLowEnergyController::ControllerState state) {
        if (state == QLowEnergyController::UnconnectedState)
            deleteLater();
    });
    // Whichever comes first deletes the link. Asking twice does no harm, and the timer is bound to
    // the link, so it cannot fire after it.
    QTimer::singleShot(kDisposeGraceMs, this, &QObject::deleteLater);
}

void QtBleLink::discovered()
{
    // A repeated signal must not number the services again, because callers already hold the
    // handles.
    if (m_discovered)
        return;
    m_discovering = false;
    m_discovered = true;
    // Handles count from 1 in Qt's order: three services become 1, 2 and 3, and 0 never names one.
    int handle = 0;
    for (const QBluetoothUuid &uuid : m_controller->services())
        m_services[++handle].uuid = uuid;
    for (auto &waiter : std::exchange(m_discoveryWaiters, {}))
        waiter();
}

void QtBleLink::services(const QUuid &filter, std::function<void(BleServicesResult)> done)
{
    // One answer for both ways, at once or after the discovery. It looks at m_lost when it runs,
    // not when it was queued, so a link lost in between gives the failure.
    auto answer = [this, filter, done = std::move(done)] {
        if (m_lost) {
            done(failed<BleServicesResult>(*m_lost));
            return;
        }
        BleServicesResult result;
        result.ok = true;
        result.status = BleGattStatus::Success;
        for (const auto &[handle, service] : m_services) {
            // A null filter takes all services. A filter that matches none gives a successful,
            // empty list.
            if (filter.isNull() || QUuid(service.uuid) == filter)
                result.services.append({service.uuid, handle});
        }
        done(result);
    };
    if (m_lost || m_discovered) {
        answer();
        return;
    }
    // Listed once per connection: the cached and the uncached list are the same here.
    m_discoveryWaiters.push_back(std::move(answer));
    // Callers that come during a running discovery only join the waiters; one discoverServices()
    // serves them all.
    if (!m_discovering) {
        m_discovering = true;
        m_controller->discoverServices();
    }
}

QtBleLink::Service *QtBleLink::serviceOf(int handle)
{
    auto it = m_services.find(handle);
    return it == m_services.end() ? nullptr : &it->second;
}

const QtBleLink::Characteristic *QtBleLink::characteristicOf(int handle) const
{
    for (const Characteristic &entry : m_characteristics) {
        if (entry.handle == handle)
            return &entry;
    }
    return nullptr;
}

// Gives a characteristic its handle the first time it is seen and the same one ever after, so
// listing a service again keeps old handles valid. The counter runs across services: if service 1
// took 1 and 2, the first of service 2 gets 3, and a handle alone identifies both.
int QtBleLink::handleOf(int service, const QLowEnergyCharacteristic &value)
{
    for (const Characteristic &entry : m_characteristics) {
        if (entry.service == service && entry.value == value)
            return entry.handle;
    }
    m_characteristics.push_back({++m_lastCharacteristic, service, value});
    return m_lastCharacteristic;
}

// Creates Qt's object for a service on first use and connects its signals once; later calls return
// the same object. Null means an unknown handle or that Qt could not create it.
QLowEnergyService *QtBleLink::serviceObject(int handle)
{
    Service *service = serviceOf(handle);
    if (!service)
        return nullptr;
    if (service->object)
        return service->object;
    QLowEnergyService *object = m_controller->createServiceObject(service->uuid, this);
    if (!object)
        return nullptr;
    service->object = object;
    // The handlers carry the handle, not a pointer, and look the service up when the signal
    // arrives.
    connect(object, &QLowEnergyService::stateChanged, this, [this, handle](QLowEnergyService::ServiceState state) {
        if (state == QLowEnergyService::RemoteServiceDiscovered)
            detailsReady(handle, std::nullopt);
        else if (state == QLowEnergyService::InvalidService)
            lose(QtBleErrors::serviceInvalidated(QStringLiteral("service invalidated")));
    });
    connect(object, &QLowEnergyService::errorOccurred, this,
            [this, handle](QLowEnergyService::ServiceError error) { onServiceError(handle, error); });
    connect(object, &QLowEnergyService::characteristicChanged, this,
            [this, handle](const QLowEnergyCharacteristic &value, const QByteArray &bytes) { notify(handle, value, bytes); });
    // Checks that a signal belongs to the request at the head of the queue before completing it.
    // `c` is set for characteristics, `d` for descriptors. If a write to a characteristic is under
    // way and a read of it is reported, the kinds differ and the write goes on waiting.
    auto answered = [this, handle](Request::Kind kind, const QLowEnergyCharacteristic *c, const QLowEnergyDescriptor *d,
                                   const QByteArray &bytes) {
        Service *service = serviceOf(handle);
        if (!service || !service->busy || service->requests.empty())
            return;
        const Request &head = service->requests.front();
        const bool matches = head.kind == kind && (c ? head.characteristic == *c : head.descriptor == *d);
        if (matches)
            complete(*service, std::nullopt, bytes);
    };
    connect(object, &QLowEnergyService::characteristicRead, this,
            [answered](const QLowEnergyCharacteristic &c, const QByteArray &bytes) { answered(Request::Read, &c, nullptr, bytes); });
    connect(object, &QLowEnergyService::characteristicWritten, this,
            [answered](const QLowEnergyCharacteristic &c, const QByteArray &bytes) { answered(Request::Write, &c, nullptr, bytes); });
    connect(object, &QLowEnergyService::descriptorWritten, this,
            [answered](const QLowEnergyDescriptor &d, const QByteArray &bytes) { answered(Request::Descriptor, nullptr, &d, bytes); });
    return object;
}

void QtBleLink::characteristics(int service, std::function<void(BleCharacteristicsResult)> done)
{
    if (m_lost) {
        done(failed<BleCharacteristicsResult>(*m_lost));
        return;
    }
    // Also creates the object, so the entry looked up in the answer below has one.
    QLowEnergyService *object = serviceObject(service);
    if (!object) {
        done(failed<BleCharacteristicsResult>(QtBleErrors::invalidArgument(QStringLiteral("no such service"))));
        return;
    }
    auto answer = [this, service, done = std::move(done)](Failed failure) {
        if (failure) {
            done(failed<BleCharacteristicsResult>(*failure));
            return;
        }
        BleCharacteristicsResult result;
        result.ok = true;
        result.status = BleGattStatus::Success;
        Service *entry = serviceOf(service);
        for (const QLowEnergyCharacteristic &value : entry->object->characteristics()) {
            const QUuid uuid = value.uuid();
            // data1 is the first 32 bits of the UUID. For a standard characteristic that is its
            // short number: 00002a00-0000-1000-8000-00805f9b34fb gives 0x2A00.
            result.characteristics.append({uuid, uuid.data1, quint32(value.properties()), handleOf(service, value)});
        }
        done(result);
    };
    // Discovered once per connection: cached and uncached lists are the same here.
    if (object->state() == QLowEnergyService::RemoteServiceDiscovered) {
        answer(std::nullopt);
        return;
    }
    Service *entry = serviceOf(service);
    entry->detailWaiters.push_back(std::move(answer));
    // In the middle of a discovery the state differs, and the caller just waits for the running
    // one. SkipValueDiscovery keeps Qt from reading all values along the way; read() fetches them
    // when asked.
    if (object->state() == QLowEnergyService::RemoteService)
        object->discoverDetails(QLowEnergyService::SkipValueDiscovery);
}

void QtBleLink::detailsReady(int handle, Failed failure)
{
    Service *service = serviceOf(handle);
    if (!service)
        return;
    // With no failure set, the waiters build their lists; with one, each passes it on.
    for (auto &waiter : std::exchange(service->detailWaiters, {}))
        waiter(failure);
}

void QtBleLink::onServiceError(int handle, QLowEnergyService::ServiceError error)
{
    Service *service = serviceOf(handle);
    if (!service)
        return;
    const QtBleFailure failure = QtBleErrors::service(error);
    // Qt's error does not name its request. As one at most is under way per service, it must be
    // the head.
    if (service->busy && !service->requests.empty()) {
        complete(*service, failure, QByteArray());
        return;
    }
    // No request on its way: the failure belongs to the discovery of the details.
    detailsReady(handle, failure);
}

// Adds a request at the end of its service's queue and starts it if the service is idle; otherwise
// complete() gets to it. Order holds within a service, while different services run side by side.
void QtBleLink::enqueue(int service, Request request)
{
    Service *entry = serviceOf(service);
    if (m_lost || !entry) {
        request.done(m_lost ? *m_lost : QtBleErrors::invalidArgument(QStringLiteral("no such service")), QByteArray());
        return;
    }
    entry->requests.push_back(std::move(request));
    if (!entry->busy)
        startNext(*entry);
}

void QtBleLink::startNext(Service &service)
{
    // Goes on until a request has to wait for an answer. With two writes without response, a read
    // and a write queued, both first writes go out, the read sets busy and ends the loop, and the
    // last write waits for complete().
    while (!service.busy && !service.requests.empty() && !m_lost) {
        Request &head = service.requests.front();
        switch (head.kind) {
        case Request::Read:
            // Set before the call, so that an error signalled from inside it is matched to this
            // request.
            service.busy = true;
            service.object->readCharacteristic(head.characteristic);
            break;
        case Request::Write:
            service.busy = true;
            service.object->writeCharacteristic(head.characteristic, head.value, QLowEnergyService::WriteWithResponse);
            break;
        case Request::Descriptor:
            service.busy = true;
            service.object->writeDescriptor(head.descriptor, head.value);
            break;
        case Request::WriteWithoutResponse: {
            // Done once handed to the system: nothing reports its arrival.
            service.object->writeCharacteristic(head.characteristic, head.value, QLowEnergyService::WriteWithoutResponse);
            // Taken off the queue before its done function runs, as that may queue another
            // request.
            Request request = std::move(head);
            service.requests.pop_front();
            request.done(std::nullopt, QByteArray());
            break;
        }
        }
    }
}

// Ends the request at the head and starts the next. The queue must not be empty; both callers
// check that.
void QtBleLink::complete(Service &service, Failed failure, const QByteArray &value)
{
    Request request = std::move(service.requests.front());
    service.requests.pop_front();
    // Cleared before the answer: a callback that queues a request can start it at once, and
    // startNext() below then finds the service busy and leaves it alone.
    service.busy = false;
    request.done(failure, value);
    startNext(service);
}

void QtBleLink::read(int characteristic, std::function<void(BleReadResult)> done)
{
    const Characteristic *entry = characteristicOf(characteristic);
    if (m_lost || !entry) {
        done(failed<BleReadResult>(m_lost ? *m_lost : QtBleErrors::invalidArgument(QStringLiteral("no such characteristic"))));
        return;
    }
    // Not readable by its own properties, so the device is not asked.
    if (!(entry->value.properties() & QLowEnergyCharacteristic::Read)) {
        done(failed<BleReadResult>(refusedByDevice()));
        return;
    }
    Request request;
    request.kind = Request::Read;
    request.characteristic = entry->value;
    request.done = [done = std::move(done)](Failed failure, const QByteArray &value) {
        if (failure) {
            done(failed<BleReadResult>(*failure));
            return;
        }
        BleReadResult result;
        result.ok = true;
        result.status = BleGattStatus::Success;
        result.value = value;
        done(result);
    };
    enqueue(entry->service, std::move(request));
}

void QtBleLink::writeClientConfiguration(int characteristic, int value, std::function<void(BleWriteResult)> done)
{
    const Characteristic *entry = characteristicOf(characteristic);
    if (m_lost || !entry) {
        done(failed<BleWriteResult>(m_lost ? *m_lost : QtBleErrors::invalidArgument(QStringLiteral("no such characteristic"))));
        return;
    }
    const auto properties = entry->value.properties();
    // Switching off always fits; the other two need the matching property. Asking for Notify on a
    // characteristic that can only indicate is refused.
    const bool fits = value == BleClientConfiguration::None
        || (value == BleClientConfiguration::Notify && (properties & QLowEnergyCharacteristic::Notify))
        || (value == BleClientConfiguration::Indicate && (properties & QLowEnergyCharacteristic::Indicate));
    // Invalid when the characteristic has no such descriptor, in which case there is nothing to
    // write to.
    const QLowEnergyDescriptor descriptor = entry->value.clientCharacteristicConfiguration();
    if (!fits || !descriptor.isValid()) {
        done(failed<BleWriteResult>(refusedByDevice()));
        return;
    }
    Request request;
    request.kind = Request::Descriptor;
    request.descriptor = descriptor;
    request.value = clientConfigurationBytes(value);
    request.done = [done = std::move(done)](Failed failure, const QByteArray &) {
        BleWriteResult result;
        if (failure)
            QtBleErrors::apply(result, *failure);
        else
            result = {true, QString(), BleGattStatus::Success, false, false};
        done(result);
    };
    enqueue(entry->service, std::move(request));
}

void QtBleLink::write(int characteristic, const QByteArray &bytes, bool withoutResponse,
                      std::function<void(BleWriteResult)> done)
{
    const Characteristic *entry = characteristicOf(characteristic);
    const auto needed = withoutResponse ? QLowEnergyCharacteristic::WriteNoResponse : QLowEnergyCharacteristic::Write;
    // Checked before m_lost, unlike in read(): a wrong handle or mode sets callFailed even on a
    // lost link.
    if (!entry || !(entry->value.properties() & needed)) {
        // Refused before anything is sent.
        BleWriteResult result;
        result.callFailed = true;
        result.error = QtBleErrors::invalidArgument(entry ? QStringLiteral("write mode not offered")
                                                          : QStringLiteral("no such characteristic")).text;
        done(result);
        return;
    }
    if (m_lost) {
        done(failed<BleWriteResult>(*m_lost));
        return;
    }
    Request request;
    // The kind decides when the caller hears back: on the device's answer, or as soon as Qt has
    // taken the bytes.
    request.kind = withoutResponse ? Request::WriteWithoutResponse : Request::Write;
    request.characteristic = entry->value;
    request.value = bytes;
    request.done = [done = std::move(done)](Failed failure, const QByteArray &) {
        BleWriteResult result;
        if (failure)
            QtBleErrors::apply(result, *failure);
        else
            result = {true, QString(), BleGattStatus::Success, false, false};
        done(result);
    };
    enqueue(entry->service, std::move(request));
}

// Registers the callback here and sends nothing. The device starts to notify only after
// writeClientConfiguration() has switched it on.
BleSubscribeResult QtBleLink::subscribe(int characteristic, NotificationCallback callback)
{
    BleSubscribeResult result;
    const Characteristic *entry = characteristicOf(characteristic);
    if (!entry || !(entry->value.properties() & (QLowEnergyCharacteristic::Notify | QLowEnergyCharacteristic::Indicate))) {
        result.error = QtBleErrors::invalidArgument(QStringLiteral("characteristic does not notify")).text;
        return result;
    }
    if (m_lost) {
        result.error = m_lost->text;
        return result;
    }
    // Tokens count up from 1 and are not reused, so an outdated token cannot remove a newer
    // subscription.
    result.token = ++m_lastToken;
    m_subscriptions[result.token] = {characteristic, std::move(callback)};
    result.ok = true;
    return result;
}

void QtBleLink::unsubscribe(quint64 token)
{
    // An unknown token, or one that close() already cleared, is ignored.
    m_subscriptions.erase(token);
}

void QtBleLink::notify(int service, const QLowEnergyCharacteristic &value, const QByteArray &bytes)
{
    // The same lookup that listing uses, so it meets the handle the subscriber was given.
    const int handle = handleOf(service, value);
    // Only tokens are collected, as an iterator could be invalidated by a callback. Whoever
    // subscribes during the round gets the next value, not this one.
    std::vector<quint64> tokens;
    for (const auto &[token, subscription] : m_subscriptions) {
        if (subscription.characteristic == handle)
            tokens.push_back(token);
    }
    // A subscriber may unsubscribe or close from inside its callback.
    for (quint64 token : tokens) {
        auto it = m_subscriptions.find(token);
        // Removed by an earlier callback of this same round.
        if (it == m_subscriptions.end())
            continue;
        // A copy, because unsubscribing from inside the callback destroys the stored function
        // while it would still be running.
        const NotificationCallback callback = it->second.callback;
        callback(bytes);
    }
}
