/*
 * Runs a private D-Bus daemon and a mock BlueZ as child processes, and joins the mock to a
 * simulated device in this process. start() must succeed before addDevice(), which publishes the
 * device's characteristics and remembers which object path stands for which kind. From then on a
 * client's write arrives as a Written signal in written(), goes through the simulated device's
 * protocol, and returns to the client as Notify calls. The control calls travel on a connection of
 * their own, apart from the system bus connection the client uses.
 */
#include "bluezgattmodel.h"

#include "bleprotocol.h"
#include "bletext.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <sys/prctl.h>

namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");
const QString kBlueZ = QStringLiteral("org.bluez");
const QString kMockInterface = QStringLiteral("org.bluez.Mock");
// Names the connection start() opens; the other methods find it again by this name, and the
// destructor closes it.
const QString kControl = QStringLiteral("bluez-model-control");
// One budget for the daemon's address and the model's arrival on the bus together, not for each.
constexpr int kStartMs = 20000;

// The helpers end with the test, also when it aborts.
void endWithParent(QProcess &process)
{
    // Runs in the child between fork and exec. The setting survives exec, so it still holds when
    // bash replaces itself with Python.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

// Turns the property bits into BlueZ's flag names: Write and Notify together give "write" and
// "notify", which addDevice() joins to "write,notify".
QStringList flagsOf(quint32 properties)
{
    QStringList flags;
    if (properties & BleProperty::Read)
        flags.append(QStringLiteral("read"));
    if (properties & BleProperty::Write)
        flags.append(QStringLiteral("write"));
    if (properties & BleProperty::WriteWithoutResponse)
        flags.append(QStringLiteral("write-without-response"));
    if (properties & BleProperty::Notify)
        flags.append(QStringLiteral("notify"));
    if (properties & BleProperty::Indicate)
        flags.append(QStringLiteral("indicate"));
    return flags;
}

// BlueZ's text form: lower case, no braces.
QString uuidText(const QUuid &uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toLower();
}

} // namespace

BlueZGattModel::BlueZGattModel() = default;

BlueZGattModel::~BlueZGattModel()
{
    if (!m_address.isEmpty())
        QDBusConnection::disconnectFromBus(kControl);
    // The model goes first, while its bus is still there. Each process gets 5 seconds to end by
    // itself before it is killed.
    for (QProcess *process : {&m_bluez, &m_bus}) {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(5000))
                process->kill();
            process->waitForFinished();
        }
    }
}

QString BlueZGattModel::start()
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        return QStringLiteral("dbus-daemon is not installed.");
    // Importing the modules in a trial run tells a missing package apart from a model that fails
    // later. A Python that cannot be started gives a nonzero result too.
    if (QProcess::execute(kPython, {QStringLiteral("-c"), QStringLiteral("import dbus, gi, dbusmock")}) != 0)
        return QStringLiteral("python3-dbus, python3-gi or python3-dbusmock is not installed.");
    if (!m_folder.isValid())
        return QStringLiteral("no temporary folder");

    // The modifier takes effect only for a process started afterwards.
    endWithParent(m_bus);
    endWithParent(m_bluez);
    // Without forking, the daemon stays the child that m_bus can stop. It prints its address on
    // standard output, where the loop below reads it.
    m_bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                         QStringLiteral("--address=unix:path=%1/bus").arg(m_folder.path())});
    if (!m_bus.waitForStarted())
        return QStringLiteral("dbus-daemon does not start");
    const QDeadlineTimer deadline(kStartMs);
    while (!m_bus.canReadLine()) {
        if (deadline.hasExpired() || !m_bus.waitForReadyRead(int(deadline.remainingTime())))
            return QStringLiteral("dbus-daemon tells no address");
    }
    m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
    // Before anything opens the system bus: it reads the address once.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_address.toUtf8());

    // MEROVAN_BLUEZ_MONITOR=<file> records every message on the bus there (dbus-monitor).
    if (const QString record = qEnvironmentVariable("MEROVAN_BLUEZ_MONITOR"); !record.isEmpty()) {
        QProcess monitor;
        monitor.setProgram(QStringLiteral("dbus-monitor"));
        monitor.setArguments({QStringLiteral("--address"), m_address});
        monitor.setStandardOutputFile(record);
        // Detached, so that it goes on recording after this QProcess leaves its scope.
        monitor.startDetached();
    }
    // Qt Bluetooth takes BlueZ's D-Bus road for LE when bluetoothd is 5.42 or later, and learns
    // the version by running the program that /proc/<pid>/cmdline of org.bluez's owner names
    // with --version. The model's first word is a stand-in that answers as Debian 12's does.
    const QString bluetoothd = m_folder.filePath(QStringLiteral("bluetoothd"));
    {
        QFile script(bluetoothd);
        if (!script.open(QIODevice::WriteOnly)
            || script.write("#!/bin/sh\n[ \"$1\" = --version ] && { echo 5.66; exit 0; }\nexit 1\n") < 0)
            return QStringLiteral("no stand-in for bluetoothd");
        script.close();
        // Without the execute permission the version query could not run the script.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // dbusmock logs every call on its standard output; nobody reads it.
    m_bluez.setStandardOutputFile(QProcess::nullDevice());
    // Python's error messages appear in the test's own error output.
    m_bluez.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_bluez.start(QStringLiteral("/bin/bash"),
                  {QStringLiteral("-c"),
                   QStringLiteral("exec -a \"$0\" %1 -m dbusmock --system --template \"$1\"").arg(kPython), bluetoothd,
                   QStringLiteral(MEROVAN_BLUEZ_GATT_MODEL)});
    if (!m_bluez.waitForStarted())
        return QStringLiteral("the BlueZ model does not start");
    QDBusConnection bus = QDBusConnection::connectToBus(m_address, kControl);
    // Also stops waiting when the process ends, so that a model that fails at once does not use up
    // the whole time.
    const bool onBus = QTest::qWaitFor(
        [&] { return bus.interface()->isServiceRegistered(kBlueZ) || m_bluez.state() == QProcess::NotRunning; },
        int(deadline.remainingTime()));
    if (!onBus || m_bluez.state() == QProcess::NotRunning)
        return QStringLiteral("the BlueZ model does not come onto the bus");
    // addDevice() puts its device on this adapter, so the name must be the same in both places.
    if (!mock(QStringLiteral("AddAdapter"), {QStringLiteral("hci0"), QStringLiteral("merovan-test")}))
        return QStringLiteral("the model refuses the adapter");
    return QString();
}

// Calls one method of the mock's control interface and waits up to 10 seconds. A failure is logged
// and gives false, with `answer` left untouched; a reply without values makes `answer` an invalid
// QVariant.
bool BlueZGattModel::mock(const QString &method, const QVariantList &arguments, QVariant *answer)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kBlueZ, QStringLiteral("/"), kMockInterface, method);
    call.setArguments(arguments);
    // Blocks without turning the event loop, so no Written signal is handled in the middle of a
    // call.
    const QDBusMessage reply = QDBusConnection(kControl).call(call, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qWarning().noquote() << "BlueZ model:" << method << reply.errorName() << reply.errorMessage();
        return false;
    }
    if (answer)
        *answer = reply.arguments().value(0);
    return true;
}

// Publishes the device, then links its object paths to the simulated kinds. The MTU is the chunk
// size plus the 3 bytes of a notification's header, so a chunk of 20 is announced as 23.
bool BlueZGattModel::addDevice(std::shared_ptr<SimulatedVekBleDevice> sim)
{
    m_sim = std::move(sim);
    const QList<quint32> kinds = m_sim->kinds();
    QStringList uuids;
    QStringList flags;
    // Both lists follow the order of `kinds`, one entry for each characteristic, and the paths in
    // the reply are matched by that same order.
    for (quint32 kind : kinds) {
        uuids.append(uuidText(SimulatedVekBleDevice::characteristicUuid(kind)));
        flags.append(flagsOf(SimulatedVekBleDevice::characteristicProperties(kind)).join(QLatin1Char(',')));
    }
    QVariant answer;
    // The exchanged MTU leaves the device's chunk for a notification's value.
    const bool added = mock(QStringLiteral("AddGattDevice"),
                            {QStringLiteral("hci0"), bluetoothAddressText(m_sim->address()), m_sim->name(),
                             uuidText(kBleSerialServiceUuid), uuids, flags,
                             QVariant::fromValue(quint16(m_sim->chunkSize() + 3))},
                            &answer);
    if (!added)
        return false;
    QList<QDBusObjectPath> paths;
    // An array of object paths may arrive still packed as a QDBusArgument, which has to be
    // unpacked by hand.
    if (answer.canConvert<QDBusArgument>())
        answer.value<QDBusArgument>() >> paths;
    else
        paths = answer.value<QList<QDBusObjectPath>>();
    // The reply holds the device's path first and then one for each characteristic, so 3 kinds
    // must give 4 paths.
    if (paths.size() != kinds.size() + 1)
        return false;
    m_devicePath = paths.takeFirst().path();
    for (qsizetype i = 0; i < kinds.size(); ++i)
        m_kinds.insert(paths[i].path(), kinds[i]);
    // Looks the path up by its value; written() sends its answers through this characteristic.
    m_answerPath = m_kinds.key(m_sim->answerKind());
    if (!QDBusConnection(kControl).connect(kBlueZ, m_devicePath, kMockInterface, QStringLiteral("Written"), this,
                                           SLOT(written(QDBusMessage))))
        return false;
    return mock(QStringLiteral("SetPaired"), {QVariant::fromValue(QDBusObjectPath(m_devicePath)), true});
}

bool BlueZGattModel::removeDevice()
{
    if (m_devicePath.isEmpty())
        return true;
    // Done while m_devicePath is still known, since the same path is needed to undo the
    // connection.
    QDBusConnection(kControl).disconnect(kBlueZ, m_devicePath, kMockInterface, QStringLiteral("Written"), this,
                                         SLOT(written(QDBusMessage)));
    const bool removed = mock(QStringLiteral("RemoveGattDevice"), {QVariant::fromValue(QDBusObjectPath(m_devicePath))});
    // The local state is cleared even when the model refused the removal, so the object is ready
    // for another addDevice().
    m_devicePath.clear();
    m_kinds.clear();
    m_answerPath.clear();
    m_sim.reset();
    // A drop that was armed but never reached must not hit the next device.
    m_dropAt.store(-1);
    return removed;
}

bool BlueZGattModel::property(const QString &path, const QString &interface, const QString &name)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kBlueZ, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call.setArguments({interface, name});
    const QDBusMessage reply = QDBusConnection(kControl).call(call, QDBus::Block, 10000);
    // Get wraps the value in a variant of its own, hence the two steps. A failed call gives false,
    // just like a property that is false.
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).value<QDBusVariant>().variant().toBool();
}

bool BlueZGattModel::deviceConnected()
{
    return property(m_devicePath, QStringLiteral("org.bluez.Device1"), QStringLiteral("Connected"));
}

bool BlueZGattModel::notifying(quint32 kind)
{
    // m_kinds leads from path to kind, so this searches it backwards.
    return property(m_kinds.key(kind), QStringLiteral("org.bluez.GattCharacteristic1"), QStringLiteral("Notifying"));
}

bool BlueZGattModel::setResolveServices(bool resolve)
{
    return mock(QStringLiteral("SetResolveServices"), {QVariant::fromValue(QDBusObjectPath(m_devicePath)), resolve});
}

bool BlueZGattModel::dropLink()
{
    return mock(QStringLiteral("DropLink"), {QVariant::fromValue(QDBusObjectPath(m_devicePath))});
}

int BlueZGattModel::disconnectCalls()
{
    QVariant answer;
    if (!mock(QStringLiteral("DisconnectCalls"), {QVariant::fromValue(QDBusObjectPath(m_devicePath))}, &answer))
        return -1;
    return answer.toInt();
}

// Receives a client's write as path, bytes and write type, where "command" means a write without
// response. The write is recorded, and a command frame is then either answered or used to drop the
// link.
void BlueZGattModel::written(const QDBusMessage &message)
{
    const QList<QVariant> arguments = message.arguments();
    if (!m_sim || arguments.size() != 3)
        return;
    const QString path = arguments[0].value<QDBusObjectPath>().path();
    const QByteArray bytes = arguments[1].toByteArray();
    const bool withoutResponse = arguments[2].toString() == QLatin1String("command");
    const quint32 kind = m_kinds.value(path);
    // An unknown path gives 0, so 0 cannot be the kind of a real characteristic.
    if (kind == 0)
        return;
    // Recorded before the drop is considered, so the log also shows the frame that ended the link.
    m_sim->recordWrite({kind, bytes, withoutResponse, QDateTime::currentMSecsSinceEpoch()});
    // Only writes to kind 1 carry command frames that get an answer.
    if (kind != 1)
        return;
    quint16 command = 0;
    QByteArray payload;
    if (m_dropAt.load() >= 0 && BleProtocol::parsePacket(bytes, &command, &payload) && command == m_dropAt.load()) {
        // Disarmed first, so one dropAtCommand() drops the link once and the same command is
        // answered after a reconnect.
        m_dropAt.store(-1);
        dropLink();
        return;
    }
    const int chunk = m_sim->chunkSize();
    for (const QByteArray &answer : m_sim->respond(bytes)) {
        // Cuts the answer at the chunk size: 50 bytes with a chunk of 20 go out as 20, 20 and 10.
        // Each Notify waits for its reply, which keeps the pieces in order. The chunk size must be
        // above zero for the loop to advance.
        for (qsizetype at = 0; at < answer.size(); at += chunk)
            mock(QStringLiteral("Notify"),
                   {QVariant::fromValue(QDBusObjectPath(m_answerPath)), answer.mid(at, chunk)});
    }
}
