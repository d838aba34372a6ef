#pragma once

// An open device of the Qt Bluetooth backend. Every call runs on ble-io and waits there for
// its answer; notifications reach the subscriber on ble-io. unsubscribe() and the destructor
// (closing the connection) go through ble-io, so no callback runs after they returned.

#include "blebackend.h"

#include <memory>

class QtBleIo;
class QtBleLink;

class QtBleDevice : public BleDevice
{
public:
    QtBleDevice(std::shared_ptr<QtBleIo> io, QtBleLink *link, quint64 address, const QString &name,
                const BleTiming &timing);
    ~QtBleDevice() override;

    QString deviceId() const override;
    quint64 address() const override;
    QString name() const override;

    BleAccessResult requestAccess(int timeoutMs) override;
    BleServicesResult services(const QUuid &uuid, bool cached, int timeoutMs) override;
    BleAccessResult requestServiceAccess(int service, int timeoutMs) override;
    BleCharacteristicsResult characteristics(int service, bool cached, int timeoutMs) override;
    BleReadResult read(int characteristic, int timeoutMs) override;
    BleWriteResult writeClientConfiguration(int characteristic, int value, int timeoutMs) override;
    BleWriteResult write(int characteristic, const QByteArray &bytes, bool withoutResponse,
                         int timeoutMs) override;
    BleSubscribeResult subscribe(int characteristic, NotificationCallback callback) override;
    void unsubscribe(quint64 token) override;
    bool connected() override;

    // The id of the device at `address`: "qtble:" and the address text.
    static QString idOf(quint64 address);
    // The address of an id of ours; false for any other text.
    static bool addressOf(const QString &deviceId, quint64 *address);

private:
    template <typename Result>
    Result ask(int timeoutMs, std::function<void(QtBleLink &, std::function<void(Result)>)> request);

    std::shared_ptr<QtBleIo> m_io;
    QtBleLink *const m_link;
    const quint64 m_address;
    const QString m_name;
    const BleTiming m_timing;
};
