#pragma once

// An open connection to a simulated Vek device. Closing it (destroying it) ends every
// subscription: no notification callback runs once the destructor or unsubscribe() returned.

#include "blebackend.h"
#include "blecallbackgate.h"
#include "simulatedvekbledevice.h"
#include "simulatorcore.h"

#include <map>
#include <memory>
#include <mutex>

class SimulatedBleDevice : public BleDevice
{
public:
    // Handles of the services and of the name characteristic; the serial service's
    // characteristics have their kind as handle.
    static constexpr int SerialServiceHandle = 1;
    static constexpr int AccessServiceHandle = 2;
    static constexpr int NameCharacteristicHandle = 100;

    SimulatedBleDevice(std::shared_ptr<SimulatorCore> core, std::shared_ptr<SimulatedVekBleDevice> device);
    ~SimulatedBleDevice() override;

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

private:
    bool dropped() const;
    // A dropped link's answer for a write or a query; false when the link is up.
    template <typename Result>
    bool failDropped(Result &result) const;
    void sendAnswers(const QList<QByteArray> &notifications);
    void notifyExtra(int handle, const QByteArray &value);

    std::shared_ptr<SimulatorCore> m_core;
    std::shared_ptr<SimulatedVekBleDevice> m_device;
    std::shared_ptr<BleCallbackGate<QByteArray>> m_notifications;
    mutable std::mutex m_mutex;
    std::map<quint64, quint32> m_subscriptions;
};
