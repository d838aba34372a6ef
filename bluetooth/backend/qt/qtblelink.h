#pragma once

// One connection to one device, on ble-io only: its controller, the services and
// characteristics handed out by handle, the queue of GATT requests of each service (Qt tells
// a failure without naming the request, so one request per service is on its way at a time)
// and the notification subscribers. Once the link is lost or closed every request fails with
// the reason at once.

#include "bletypes.h"
#include "qtbleerrors.h"

#include <QBluetoothUuid>
#include <QLowEnergyCharacteristic>
#include <QLowEnergyController>
#include <QLowEnergyDescriptor>
#include <QLowEnergyService>
#include <QObject>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class QtBleLink : public QObject
{
public:
    using Failed = std::optional<QtBleFailure>;
    using NotificationCallback = std::function<void(const QByteArray &)>;

    QtBleLink(quint64 address, int addressType, const QString &name, QObject *parent);
    ~QtBleLink() override;

    // Connects; `done` gets no failure once connected.
    void connectDevice(std::function<void(Failed)> done);
    QString name() const;
    // Connected and neither lost nor closed.
    bool isUp() const;

    void services(const QUuid &filter, std::function<void(BleServicesResult)> done);
    void characteristics(int service, std::function<void(BleCharacteristicsResult)> done);
    void read(int characteristic, std::function<void(BleReadResult)> done);
    void writeClientConfiguration(int characteristic, int value, std::function<void(BleWriteResult)> done);
    void write(int characteristic, const QByteArray &bytes, bool withoutResponse,
               std::function<void(BleWriteResult)> done);

    BleSubscribeResult subscribe(int characteristic, NotificationCallback callback);
    void unsubscribe(quint64 token);

    // Disconnects; no request and no subscriber is served afterwards.
    void close();
    // Closes and deletes itself once the controller is unconnected (or after a bounded wait).
    void dispose();

private:
    struct Request
    {
        enum Kind { Read, Write, WriteWithoutResponse, Descriptor } kind = Read;
        QLowEnergyCharacteristic characteristic;
        QLowEnergyDescriptor descriptor;
        QByteArray value;
        std::function<void(Failed, const QByteArray &)> done;
    };

    struct Service
    {
        QBluetoothUuid uuid;
        QLowEnergyService *object = nullptr;
        std::vector<std::function<void(Failed)>> detailWaiters;
        std::deque<Request> requests;
        bool busy = false;
    };

    struct Characteristic
    {
        int handle = 0;
        int service = 0;
        QLowEnergyCharacteristic value;
    };

    struct Subscription
    {
        int characteristic = 0;
        NotificationCallback callback;
    };

    void lose(const QtBleFailure &failure);
    void discovered();
    Service *serviceOf(int handle);
    const Characteristic *characteristicOf(int handle) const;
    int handleOf(int service, const QLowEnergyCharacteristic &value);
    QLowEnergyService *serviceObject(int handle);
    void detailsReady(int handle, Failed failure);
    void enqueue(int service, Request request);
    void startNext(Service &service);
    void complete(Service &service, Failed failure, const QByteArray &value);
    void onServiceError(int handle, QLowEnergyService::ServiceError error);
    void notify(int service, const QLowEnergyCharacteristic &value, const QByteArray &bytes);

    QString m_name;
    QLowEnergyController *m_controller = nullptr;
    bool m_connected = false;
    Failed m_lost;
    std::function<void(Failed)> m_connectDone;

    bool m_discovering = false;
    bool m_discovered = false;
    std::vector<std::function<void()>> m_discoveryWaiters;
    std::map<int, Service> m_services;
    std::vector<Characteristic> m_characteristics;
    int m_lastCharacteristic = 0;

    std::map<quint64, Subscription> m_subscriptions;
    quint64 m_lastToken = 0;
};
