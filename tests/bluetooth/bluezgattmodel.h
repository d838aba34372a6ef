#pragma once

// BlueZ on a bus of our own (dbus-daemon with python3-dbusmock and bluezgattmodel.py), with one
// adapter and one LE device whose GATT service is the simulated Vek device's serial service.
// What is written to the device's characteristics reaches the simulated device's protocol
// model; its answers come back as notifications cut at the device's chunk size. The bus
// address goes into DBUS_SYSTEM_BUS_ADDRESS, so start() must run before anything opens the
// system bus.

#include "simulatedvekbledevice.h"

#include <QDBusMessage>
#include <QHash>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <memory>

class BlueZGattModel : public QObject
{
    Q_OBJECT

public:
    BlueZGattModel();
    ~BlueZGattModel() override;

    // Empty when the model runs, else why it cannot (dbus-daemon or a Python module missing,
    // or the bus or the model not starting).
    QString start();
    QString busAddress() const { return m_address; }

    // Adds the device on adapter hci0, bonded; the sim's characteristics become the service's.
    bool addDevice(std::shared_ptr<SimulatedVekBleDevice> sim);
    // Takes the device and its GATT objects off the bus.
    bool removeDevice();
    // The device's Connected property as the model holds it.
    bool deviceConnected();
    // Whether the characteristic of the sim's `kind` notifies (or indicates).
    bool notifying(quint32 kind);
    // How often a client called the device's Disconnect; -1 when the model does not answer.
    int disconnectCalls();
    std::shared_ptr<SimulatedVekBleDevice> sim() const { return m_sim; }
    QString devicePath() const { return m_devicePath; }

    // Whether a Connect brings ServicesResolved.
    bool setResolveServices(bool resolve);
    // The device goes away at once.
    bool dropLink();
    // The device goes away instead of answering the next frame of `command`.
    void dropAtCommand(quint16 command) { m_dropAt.store(int(command)); }

private slots:
    // Runs on the thread that created the model: its event loop must turn while the device
    // is to answer (QTRY_*, QSignalSpy::wait).
    void written(const QDBusMessage &message);

private:
    bool mock(const QString &method, const QVariantList &arguments, QVariant *answer = nullptr);
    // A boolean property of one of the model's objects; false when it cannot be read.
    bool property(const QString &path, const QString &interface, const QString &name);

    QTemporaryDir m_folder;
    QProcess m_bus;
    QProcess m_bluez;
    QString m_address;
    std::shared_ptr<SimulatedVekBleDevice> m_sim;
    QString m_devicePath;
    QHash<QString, quint32> m_kinds;
    QString m_answerPath;
    std::atomic<int> m_dropAt{-1};
};
