/*
 * Checks the backend's good path: an adapter is found, a device is heard and its pairing state is
 * read. initTestCase() starts a bus, makes it the system bus of this process and its children,
 * starts the mock on it and adds an adapter; that order is binding. The tests then change the
 * mock's state through mock() and look at the effect through a QtBleBackend of their own. Devices
 * stay on the mock from one test to the next, so the order of the slots matters too.
 */
#include "teststart.h"
#include "bletext.h"
#include "bluetoothscan.h"
#include "qtblebackend.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <mutex>
#include <thread>

#include <csignal>
#include <sys/prctl.h>

// The backend against BlueZ as python3-dbusmock's template plays it, on a bus of our own that
// stands in for the system bus. Skipped where dbus-daemon or the Debian package is missing.

namespace {

// A fixed path, since Debian installs the module for the system's interpreter and another python3
// found first in PATH may lack it.
const QString kPython = QStringLiteral("/usr/bin/python3");
const QString kAddressText = QStringLiteral("00:A1:B2:C3:D4:E5");
// The same address as kAddressText; the mock takes the text and the backend mostly the number, so
// change both together.
constexpr quint64 kAddress = 0x00A1B2C3D4E5ull;

// The helpers end with the test, also when it aborts.
void endWithParent(QProcess &process)
{
    // Runs in the child between fork and exec, and the setting survives the exec. The signal comes
    // when the thread that forked ends, so start the helpers from a thread that lasts as long as
    // the test.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

} // namespace

class TestQtBleDbusMock : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void adapterIsFound();
    void scanHearsTheDevice();
    void pairingStateIsRead();

private:
    bool mock(const QString &method, const QVariantList &arguments);

    // Declared before the processes and so destroyed after them, as the bus has its socket in this
    // folder.
    QTemporaryDir m_folder;
    QProcess m_bus;
    QProcess m_bluez;
    QString m_address;
};

bool TestQtBleDbusMock::mock(const QString &method, const QVariantList &arguments)
{
    // QtDBus keeps connections by name, so later calls reuse this one.
    QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("mock-control"));
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.bluez"), QStringLiteral("/org/bluez"),
                                                       QStringLiteral("org.bluez.Mock"), method);
    call.setArguments(arguments);
    // An error reply, a timeout after ten seconds and a failed connection all give false; the
    // content of a reply is dropped.
    return bus.call(call, QDBus::Block, 10000).type() == QDBusMessage::ReplyMessage;
}

void TestQtBleDbusMock::initTestCase()
{
#if defined(__SANITIZE_THREAD__)
    // A skip in initTestCase() skips all tests of the class, but cleanupTestCase() still runs.
    QSKIP("ThreadSanitizer does not let a threaded process fork the helpers.");
#endif
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    // execute() gives a negative number when the interpreter cannot be started and its exit code
    // otherwise, so one comparison covers a missing python3 and a failed import.
    if (daemon.isEmpty() || QProcess::execute(kPython, {QStringLiteral("-c"), QStringLiteral("import dbusmock")}) != 0)
        QSKIP("dbus-daemon or python3-dbusmock is not installed.");
    QVERIFY(m_folder.isValid());
    // The modifier works only if it is set before start().
    endWithParent(m_bus);
    endWithParent(m_bluez);
    m_bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                         QStringLiteral("--address=unix:path=%1/bus").arg(m_folder.path())});
    QVERIFY(m_bus.waitForStarted());
    while (!m_bus.canReadLine())
        QVERIFY(m_bus.waitForReadyRead(10000));
    m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
    // Before anything opens the system bus: libdbus reads the address once.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_address.toUtf8());

    // Passes the mock's error output on to the test's own, so a Python traceback can be seen.
    m_bluez.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // With --system the mock joins the system bus, which it finds through the variable set above
    // and inherited here. Started earlier, it would go to the machine's real bus.
    m_bluez.start(kPython, {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"),
                            QStringLiteral("--template"), QStringLiteral("bluez5")});
    QVERIFY(m_bluez.waitForStarted());
    {
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("mock-watch"));
        // A started process is not enough: Python still has to load the template and claim the
        // name, and calls to org.bluez before that would fail.
        QTRY_VERIFY_WITH_TIMEOUT(bus.interface()->isServiceRegistered(QStringLiteral("org.bluez")), 20000);
    }
    // Added before the first backend is built, so that its detection finds an adapter.
    QVERIFY(mock(QStringLiteral("AddAdapter"), {QStringLiteral("hci0"), QStringLiteral("merovan-test")}));
}

void TestQtBleDbusMock::cleanupTestCase()
{
    // The mock goes first, while its bus is still there. After a skip neither process was started,
    // which the state check allows for.
    for (QProcess *process : {&m_bluez, &m_bus}) {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            process->waitForFinished();
        }
    }
}

void TestQtBleDbusMock::adapterIsFound()
{
    // Built without an address, so it uses the system bus, which is ours by now.
    QtBleBackend backend;
    bool available = false;
    // On a worker available() waits for the detection; asked on this thread it could still say
    // false.
    std::thread asker([&] { available = backend.available(); });
    asker.join();
    QVERIFY2(available, qPrintable(backend.unavailableReason()));
    qInfo("detection took %lld ms", backend.detectionMs());
    // Stays unsupported even with a working adapter, and the error has to carry the code.
    const BleIdsResult ids = backend.findDeviceIds(kAddress, 0, 1000);
    QVERIFY(!ids.supported);
    QVERIFY(ids.error.contains(QLatin1String("0X80004001")));
}

void TestQtBleDbusMock::scanHearsTheDevice()
{
    QtBleBackend backend;
    // The device remains on the mock, and pairingStateIsRead() pairs this same one.
    QVERIFY(mock(QStringLiteral("AddDevice"), {QStringLiteral("hci0"), kAddressText, QStringLiteral("Vek Mock")}));
    // Qt Bluetooth's own notes where the kernel offers no Bluetooth sockets (as in a container).
    MerovanTest::AllowWarnings management(QRegularExpression(QStringLiteral("Bluetooth Management socket")));
    MerovanTest::AllowWarnings parent(QRegularExpression(QStringLiteral("Cannot create children for a parent")));
    // The callback need not run on the scanner thread, so the list is guarded, also when it is
    // read after the join.
    std::mutex mutex;
    QList<BleAdvertisement> heard;
    BleCallResult listened;
    // The watch ends by itself: its listening time, then a bounded grace.
    std::thread scanner([&] {
        listened = backend.watchAdvertisements(1500, [&](const BleAdvertisement &ad) {
            std::lock_guard lock(mutex);
            heard.append(ad);
        });
    });
    scanner.join();
    QVERIFY2(listened.ok, qPrintable(listened.error));
    std::lock_guard lock(mutex);
    QVERIFY(!heard.isEmpty());
    // Only the first advertisement is checked, as the same device may be heard several times.
    QCOMPARE(heard.constFirst().address, kAddress);
    QCOMPARE(heard.constFirst().localName, QStringLiteral("Vek Mock"));
    // The kind of address and whether the device is connectable are expected as not known, rather
    // than as a guess.
    QCOMPARE(heard.constFirst().addressType, int(BleAddressType::Unspecified));
    QVERIFY(!heard.constFirst().hasConnectable);

    const BleLookupResult lookup = backend.lookupDevice(kAddress, 1000);
    QVERIFY(lookup.ok);
    // The id is "qtble:" and the address in capitals with colons; the leading 00 must not get lost
    // on the way from the number.
    QCOMPARE(lookup.deviceId, QStringLiteral("qtble:00:A1:B2:C3:D4:E5"));
    QCOMPARE(lookup.name, QStringLiteral("Vek Mock"));
}

void TestQtBleDbusMock::pairingStateIsRead()
{
    QtBleBackend backend;
    const QString id = QStringLiteral("qtble:") + kAddressText;
    BlePairingInfo before;
    std::thread asker([&] { before = backend.pairingInfo(id, 5000); });
    asker.join();
    // Checked before paired, which would also be false if the read had failed.
    QVERIFY2(before.ok, qPrintable(before.error));
    QVERIFY(!before.paired);
    // The suffix u matters: QtDBus derives the D-Bus type from the variant, and without it a
    // signed integer would be sent.
    QVERIFY(mock(QStringLiteral("PairDevice"), {QStringLiteral("hci0"), kAddressText, 0x240404u}));
    BlePairingInfo after;
    BlePairResult again;
    std::thread second([&] {
        // Asks the same backend again, so an answer remembered from before the pairing would fail
        // the test.
        after = backend.pairingInfo(id, 5000);
        again = backend.pair(id, false, 0, -1, nullptr, 5000);
    });
    second.join();
    QVERIFY(after.paired);
    QVERIFY(again.ok);
    // Pairing a device that is already paired counts as a success, and only the status tells it
    // from a new pairing.
    QCOMPARE(again.status, int(BlePairingStatus::AlreadyPaired));
}

MEROVAN_TEST_GUILESS_MAIN(TestQtBleDbusMock)
#include "tst_qtbledbusmock.moc"
