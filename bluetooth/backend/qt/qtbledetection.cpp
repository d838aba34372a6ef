/*
 * Asks the system over D-Bus whether BlueZ runs and has an adapter. detectBlueZ() opens a
 * connection of its own and passes it to ask(), which puts its questions in order: is the bus
 * there, does org.bluez have an owner, does its object tree hold an adapter. The first "no" ends
 * the probe and becomes the reason text. Both bus calls block for up to the same timeout, so a
 * slow bus can cost it twice.
 */
#include "qtbledetection.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QVariantMap>

#include <atomic>

namespace {

const QString kBlueZ = QStringLiteral("org.bluez");
const QString kAdapterInterface = QStringLiteral("org.bluez.Adapter1");

QString systemBusAddress()
{
    const QString named = qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS");
    return named.isEmpty() ? QStringLiteral("unix:path=/run/dbus/system_bus_socket") : named;
}

// Whether the answer of ObjectManager.GetManagedObjects (a{oa{sa{sv}}}) holds an adapter.
bool holdsAdapter(const QDBusArgument &objects)
{
    // The walk goes on after a hit, so that each map and entry that was begun is also ended.
    bool found = false;
    objects.beginMap();
    while (!objects.atEnd()) {
        objects.beginMapEntry();
        QDBusObjectPath path;
        objects >> path;
        objects.beginMap();
        while (!objects.atEnd()) {
            objects.beginMapEntry();
            QString interface;
            QVariantMap properties;
            // The properties are not used, but they must be read out: the read position moves on
            // only by extraction.
            objects >> interface >> properties;
            objects.endMapEntry();
            found = found || interface == kAdapterInterface;
        }
        objects.endMap();
        objects.endMapEntry();
    }
    objects.endMap();
    return found;
}

QtBleAvailability ask(QDBusConnection &bus, int callTimeoutMs)
{
    if (!bus.isConnected())
        return {false, QObject::tr("No system bus (%1).").arg(bus.lastError().message())};

    QDBusMessage owner = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                        QStringLiteral("/org/freedesktop/DBus"),
                                                        QStringLiteral("org.freedesktop.DBus"),
                                                        QStringLiteral("NameHasOwner"));
    // Asked of the bus itself, because a call to org.bluez could make the bus start the service.
    owner << kBlueZ;
    const QDBusMessage hasOwner = bus.call(owner, QDBus::Block, callTimeoutMs);
    if (hasOwner.type() != QDBusMessage::ReplyMessage || hasOwner.arguments().isEmpty())
        return {false, QObject::tr("The system bus does not answer (%1).").arg(hasOwner.errorMessage())};
    if (!hasOwner.arguments().constFirst().toBool())
        return {false, QObject::tr("The BlueZ service (org.bluez) is not running.")};

    const QDBusMessage objects = bus.call(
        QDBusMessage::createMethodCall(kBlueZ, QStringLiteral("/"), QStringLiteral("org.freedesktop.DBus.ObjectManager"),
                                       QStringLiteral("GetManagedObjects")),
        QDBus::Block, callTimeoutMs);
    if (objects.type() != QDBusMessage::ReplyMessage || objects.arguments().isEmpty())
        return {false, QObject::tr("BlueZ does not answer (%1).").arg(objects.errorMessage())};
    const QVariant list = objects.arguments().constFirst();
    if (!list.canConvert<QDBusArgument>() || !holdsAdapter(list.value<QDBusArgument>()))
        return {false, QObject::tr("No Bluetooth adapter found.")};
    return {true, QString()};
}

} // namespace

QtBleAvailability detectBlueZ(int callTimeoutMs, const QString &busAddress)
{
    static std::atomic<int> probes{0};
    // Qt keeps bus connections by name, so the counter gives each probe its own ("...-1", "...-2")
    // and overlapping probes never share or close one another's.
    const QString name = QStringLiteral("merovan-ble-probe-%1").arg(++probes);
    const QString address = busAddress.isEmpty() ? systemBusAddress() : busAddress;
    QtBleAvailability result;
    {
        // The inner scope drops this handle before the disconnect: Qt closes a connection only
        // once the last QDBusConnection referring to it is gone.
        QDBusConnection bus = QDBusConnection::connectToBus(address, name);
        result = ask(bus, callTimeoutMs);
    }
    QDBusConnection::disconnectFromBus(name);
    return result;
}
