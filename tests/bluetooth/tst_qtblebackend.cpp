/*
 * Drives the Qt Bluetooth backend without any Bluetooth hardware, from the error tables up to
 * whole backends. The lower tests use a bare QtBleIo, whose calls start on its ble-io thread while
 * the calling thread waits for an answer, a timeout, a cancel or a stop. The upper ones mostly
 * point a QtBleBackend at a bus address where detection has to fail, then follow that reason
 * through the backend's calls, the scan and the pairing. Each test builds its own objects; what
 * they share is process-wide, namely the factory's maker of system backends, the environment and
 * ble-io threads that are still ending.
 */
#include "teststart.h"
#include "blebackendfactory.h"
#include "bletext.h"
#include "bluetoothpairing.h"
#include "bluetoothscan.h"
#include "qtblebackend.h"
#include "qtbleerrors.h"
#include "qtbleio.h"
#include "unavailablebackend.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

namespace {

// The numeric form of 00:A1:B2:C3:D4:E5, first byte highest; the ids and address texts below must
// name the same device.
constexpr quint64 kAddress = 0x00A1B2C3D4E5ull;

// The ids of this process's threads named `name`. Counting them would race a thread of an
// earlier test that is still ending: QThread::wait() returns before the system thread is gone.
QSet<QString> threadsNamed(const QString &name)
{
    QSet<QString> ids;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    // The listing is a snapshot: a thread that ends before its comm file is opened makes open()
    // fail and is left out.
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        // The kernel ends comm with a newline, hence trimmed(). It also cuts thread names to 15
        // characters, so a longer name would never match.
        if (comm.open(QIODevice::ReadOnly) && QString::fromLatin1(comm.readAll()).trimmed() == name)
            ids.insert(task);
    }
    return ids;
}

// The threads named `name` that were not among `earlier`: those started since.
QSet<QString> newThreadsNamed(const QString &name, const QSet<QString> &earlier)
{
    // subtract() works on the temporary set, so earlier stays unchanged. An id in earlier whose
    // thread has ended since has no effect.
    return threadsNamed(name).subtract(earlier);
}

// A message bus of our own, without BlueZ on it.
class PrivateBus
{
public:
    // False means that there is no daemon, that it did not start or that it gave no address; the
    // caller then skips. The socket lies in folder, which has to outlive this object.
    bool start(const QString &folder)
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return false;
        // With --nofork the daemon stays our direct child, so m_process can watch and terminate
        // it. --print-address=1 sends the address to standard output, where it is read below.
        m_process.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                                 QStringLiteral("--address=unix:path=%1/bus").arg(folder)});
        if (!m_process.waitForStarted())
            return false;
        // The daemon prints its address once it listens.
        while (!m_process.canReadLine()) {
            // The ten seconds apply to each wait for output. A daemon that exits without printing
            // also ends the loop here.
            if (!m_process.waitForReadyRead(10000))
                return false;
        }
        m_address = QString::fromUtf8(m_process.readLine()).trimmed();
        return !m_address.isEmpty();
    }

    ~PrivateBus()
    {
        // Ends the daemon and waits for it before the QProcess member goes, which would otherwise
        // warn and kill a running process.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            m_process.waitForFinished();
        }
    }

    // Empty until start() has read the daemon's line.
    QString address() const { return m_address; }

private:
    QProcess m_process;
    QString m_address;
};

} // namespace

// Qt Test runs these slots in the order of their declaration, and a slot whose name ends in _data
// fills the table for the slot it is named after.
class TestQtBleBackend : public QObject
{
    Q_OBJECT

private slots:
    void errorMapping_data();
    void errorMapping();
    void callTimesOutAndUndoesOnIo();
    void cancelAllEndsLongWaits();
    void stopEndsWaitsAndRefusesWork();
    void blockingOnIoIsRefused();
    void unavailableWithItsReason_data();
    void unavailableWithItsReason();
    void guiThreadDoesNotWait();
    void threadEndsWithTheBackend();
    void factoryKeepsTheNamedBackend();
    void factoryKeepsABackendStillFindingOut_data();
    void factoryKeepsABackendStillFindingOut();
};

void TestQtBleBackend::errorMapping_data()
{
    QTest::addColumn<int>("failureStatus");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("token");

    // Splits the failure into plain int and QString columns. The streamed values must match the
    // columns in number, order and type, or Qt Test aborts.
    auto row = [](const char *name, const QtBleFailure &failure, int status, const char *token) {
        QTest::newRow(name) << failure.status << failure.text << status << QString::fromLatin1(token);
    };
    using C = QLowEnergyController;
    using S = QLowEnergyService;
    using D = QBluetoothDeviceDiscoveryAgent;
    using L = QBluetoothLocalDevice;
    // Where -1 is expected, the text has to carry a hexadecimal code; the other rows expect a
    // status value and a name in the text.
    row("controller authorisation", QtBleErrors::controller(C::AuthorizationError), -1, "0X80650005");
    row("controller permission", QtBleErrors::controller(C::MissingPermissionsError), -1, "0X80070005");
    row("controller remote closed", QtBleErrors::controller(C::RemoteHostClosedError), -1, "0X80000013");
    row("controller connection", QtBleErrors::controller(C::ConnectionError), BleGattStatus::Unreachable, "Unreachable");
    row("controller unknown device", QtBleErrors::controller(C::UnknownRemoteDeviceError), BleGattStatus::Unreachable,
        "Unreachable");
    row("controller network", QtBleErrors::controller(C::NetworkError), BleGattStatus::Unreachable, "Unreachable");
    row("controller adapter", QtBleErrors::controller(C::InvalidBluetoothAdapterError), -1, "0X80004005");
    row("controller unknown", QtBleErrors::controller(C::UnknownError), -1, "0X80004005");
    // The same code as for a connection closed by the remote side and for an invalidated service,
    // so callers treat the three alike.
    row("service not ready", QtBleErrors::service(S::OperationError), -1, "0X80000013");
    row("service write", QtBleErrors::service(S::CharacteristicWriteError), BleGattStatus::ProtocolError, "ProtocolError");
    row("service read", QtBleErrors::service(S::CharacteristicReadError), BleGattStatus::ProtocolError, "ProtocolError");
    row("service descriptor", QtBleErrors::service(S::DescriptorWriteError), BleGattStatus::ProtocolError, "ProtocolError");
    row("service unknown", QtBleErrors::service(S::UnknownError), -1, "0X80004005");
    row("discovery permission", QtBleErrors::discovery(D::MissingPermissionsError), -1, "0X80070005");
    row("discovery powered off", QtBleErrors::discovery(D::PoweredOffError), -1, "0X80004005");
    row("discovery method", QtBleErrors::discovery(D::UnsupportedDiscoveryMethod), -1, "0X80004001");
    // This status is from BlePairingStatus, not BleGattStatus. Both travel as a plain int, so the
    // number alone does not tell which one it is.
    row("pairing failed", QtBleErrors::localDevice(L::PairingError), BlePairingStatus::Failed, "PairingError");
    row("pairing permission", QtBleErrors::localDevice(L::MissingPermissionsError), -1, "0X80070005");
    // The last two helpers take a text instead of a Qt error. Neither text contains the code, so
    // the helper itself has to add it.
    row("service invalidated", QtBleErrors::serviceInvalidated(QStringLiteral("service invalidated")), -1, "0X80000013");
    row("invalid argument", QtBleErrors::invalidArgument(QStringLiteral("no such characteristic")), -1, "0X80070057");
}

void TestQtBleBackend::errorMapping()
{
    QFETCH(int, failureStatus);
    QFETCH(QString, text);
    QFETCH(int, status);
    QFETCH(QString, token);
    QCOMPARE(failureStatus, status);
    // The callers classify by plain substring, so the token must stand in the text as is.
    QVERIFY2(text.contains(token), qPrintable(text));

    // Here ok says that there is a status to read, not that the write worked, and the text is kept
    // either way. A failure with status -1 gives ok false, and the result shows Unreachable
    // instead of -1.
    BleWriteResult write;
    QtBleErrors::apply(write, {failureStatus, text});
    QCOMPARE(write.ok, status >= 0);
    QCOMPARE(write.error, text);
    if (status >= 0)
        QCOMPARE(write.status, status);
    else
        QCOMPARE(write.status, int(BleGattStatus::Unreachable));
}

void TestQtBleBackend::callTimesOutAndUndoesOnIo()
{
    QtBleIo io;
    // Atomic because ble-io writes these and the test's thread reads them.
    std::atomic<bool> cancelledOnIo{false};
    std::atomic<bool> startedOnIo{false};
    QString failure;
    // The start function never finishes the call, so the 150 ms run out.
    const std::optional<int> answer = io.call<int>(
        150,
        [&](const std::shared_ptr<QtBleCall<int>> &call) {
            startedOnIo = io.onIoThread();
            // The flag becomes true only if the cancel function runs and does so on ble-io, so one
            // check covers both.
            call->setCancel([&] { cancelledOnIo = io.onIoThread(); });
        },
        &failure);
    QVERIFY(!answer);
    QCOMPARE(failure, QString::fromLatin1(BleText::WaitTimedOut));
    QVERIFY(startedOnIo);
    // Undone before the call returned, on ble-io.
    QVERIFY(cancelledOnIo);

    // An outcome handed over in time is the answer; a second one is refused.
    std::shared_ptr<QtBleCall<int>> kept;
    // Plain variables are enough here: they are written before finish() lets the waiting thread go
    // on.
    bool openBefore = false;
    const std::optional<int> given = io.call<int>(
        600000,
        [&](const std::shared_ptr<QtBleCall<int>> &call) {
            // Keeps the call alive beyond io.call(), so that a late outcome can be tried on it.
            kept = call;
            openBefore = call->open();
            call->finish(7);
        },
        &failure);
    // value_or() turns a missing answer into a failed comparison, where reading an empty optional
    // would be undefined.
    QCOMPARE(given.value_or(-1), 7);
    QVERIFY(openBefore);
    // Both begin as true, so the checks pass only if the function on ble-io really changed them.
    bool second = true;
    bool openAfter = true;
    QVERIFY(io.runAndWait([&] {
        openAfter = kept->open();
        second = kept->finish(8);
    }));
    QVERIFY(!openAfter);
    QVERIFY(!second);
}

void TestQtBleBackend::cancelAllEndsLongWaits()
{
    QtBleIo io;
    std::atomic<bool> started{false};
    QString failure;
    // call() blocks its caller, so it needs a thread of its own. Its ten minutes exceed the five
    // that Qt Test allows a test by default: only cancelAll() can end it in time.
    std::thread waiter([&] {
        io.call<int>(600000, [&](const std::shared_ptr<QtBleCall<int>> &) { started = true; }, &failure);
    });
    // Cancelling before the call has started would test the refusal further down, not the end of a
    // wait in progress.
    QTRY_VERIFY(started);
    io.cancelAll();
    // After join() the text can be read without a lock.
    waiter.join();
    // A cancelled wait reports the same text as one that ran out of time.
    QCOMPARE(failure, QString::fromLatin1(BleText::WaitTimedOut));
    // Later calls do not start at all.
    bool ran = false;
    QVERIFY(!io.call<int>(600000, [&](const std::shared_ptr<QtBleCall<int>> &) { ran = true; }, &failure));
    QVERIFY(!ran);
}

void TestQtBleBackend::stopEndsWaitsAndRefusesWork()
{
    QtBleIo io;
    std::atomic<bool> started{false};
    QString failure;
    std::thread waiter([&] {
        io.call<int>(600000, [&](const std::shared_ptr<QtBleCall<int>> &) { started = true; }, &failure);
    });
    QTRY_VERIFY(started);
    io.stop();
    waiter.join();
    // Unlike cancelAll(), stop() gives the waiting call a text of its own.
    QCOMPARE(failure, QtBleIo::stoppedText());
    QVERIFY(io.stopped());
    QVERIFY(!io.post([] {}));
    // This must return false at once; with the loop ended, nothing would ever wake the waiter.
    QVERIFY(!io.runAndWait([] {}));
}

void TestQtBleBackend::blockingOnIoIsRefused()
{
#ifndef QT_NO_DEBUG
    QSKIP("A blocking call on ble-io asserts in a debug build.");
#else
    QtBleIo io;
    QString failure;
    bool answered = true;
    QVERIFY(io.runAndWait([&] {
        // The call would wait on the very thread that has to deliver its answer. It must be
        // refused at once, not after ten minutes.
        answered = io.call<int>(600000, [](const std::shared_ptr<QtBleCall<int>> &) {}, &failure).has_value();
    }));
    QVERIFY(!answered);
    QVERIFY2(failure.contains(QLatin1String("0X8001010E")), qPrintable(failure));
#endif
}

void TestQtBleBackend::unavailableWithItsReason_data()
{
    QTest::addColumn<bool>("ownBus");
    QTest::addColumn<QString>("reason");
    // Nothing listens at the address used for this row. In the next one a bus answers, but nobody
    // owns the name org.bluez.
    QTest::newRow("no system bus") << false << "No system bus";
    QTest::newRow("no BlueZ on the bus") << true << "The BlueZ service (org.bluez) is not running.";
}

void TestQtBleBackend::unavailableWithItsReason()
{
    QFETCH(bool, ownBus);
    QFETCH(QString, reason);
    // The order of declaration matters: locals are destroyed in reverse, so the backend goes
    // first, then the bus, then the folder with its socket.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    PrivateBus bus;
    QString address = QStringLiteral("unix:path=%1/no-bus-here").arg(folder.path());
    if (ownBus) {
#if defined(__SANITIZE_THREAD__)
        QSKIP("ThreadSanitizer does not let a threaded process fork the bus.");
#endif
        // Skips this row alone; the row without a bus still counts.
        if (!bus.start(folder.path()))
            QSKIP("No dbus-daemon to start a bus of our own.");
        address = bus.address();
    }

    QtBleBackend backend(address);
    // Asked from a worker, the answer waits for the detection.
    bool available = true;
    QString why;
    // The reason is asked for after available() has waited, so it is the final one and not an
    // interim text.
    std::thread asker([&] {
        available = backend.available();
        why = backend.unavailableReason();
    });
    asker.join();
    QVERIFY(!available);
    QVERIFY2(why.startsWith(reason), qPrintable(why));
    QVERIFY(backend.availabilityKnown());
    QVERIFY(backend.detectionMs() >= 0);
    qInfo("detection took %lld ms: %s", backend.detectionMs(), qPrintable(why));

    // Every call fails at once with the reason.
    int heard = 0;
    // Detection is over by now, so these calls may run on the test's own thread. Each has to
    // return the exact reason, long before its ten minutes are up.
    QCOMPARE(backend.watchAdvertisements(600000, [&](const BleAdvertisement &) { ++heard; }).error, why);
    QCOMPARE(heard, 0);
    QCOMPARE(backend.lookupDevice(kAddress, 600000).error, why);
    QCOMPARE(backend.openByAddress(kAddress, BleAddressType::Unspecified, 600000).error, why);
    QCOMPARE(backend.openById(QStringLiteral("qtble:00:A1:B2:C3:D4:E5"), 600000).error, why);
    QCOMPARE(backend.pairingInfo(QStringLiteral("qtble:00:A1:B2:C3:D4:E5"), 600000).error, why);
    QCOMPARE(backend.pair(QStringLiteral("qtble:00:A1:B2:C3:D4:E5"), false, 0, -1, nullptr, 600000).error, why);
    const BleIdsResult ids = backend.findDeviceIds(kAddress, 0, 600000);
    QVERIFY(!ids.supported);
    QCOMPARE(ids.error, why);

    // What the panel's scan and the pairing make of it.
    const BluetoothScanResult scan = scanWindowsBluetoothDevices(backend, {});
    // The scan and the pairing replace the backend's reason with fixed texts of their own.
    QCOMPARE(scan.error, QStringLiteral("INIT error=BLE runtime unavailable"));
    QVERIFY(scan.devices.isEmpty());
    QVERIFY(scan.log.isEmpty());
    const BluetoothConnectResult paired =
        pairWindowsBluetoothLeDevice(backend, QStringLiteral("00:A1:B2:C3:D4:E5"), 2, QString(), false);
    QCOMPARE(paired.error, QStringLiteral("Bluetooth LE runtime is not available."));
}

void TestQtBleBackend::guiThreadDoesNotWait()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QtBleBackend backend(QStringLiteral("unix:path=%1/no-bus-here").arg(folder.path()));
    // On the GUI thread the answer is what is known so far: never available before it is known.
    if (!backend.availabilityKnown()) {
        // Detection may finish between the check above and these lines. Both still hold, as this
        // backend never becomes available and has a reason before and after.
        QVERIFY(!backend.available());
        QVERIFY(!backend.unavailableReason().isEmpty());
    }
    // QTRY_VERIFY keeps the event loop running while it waits, so the GUI thread is not blocked.
    QTRY_VERIFY(backend.availabilityKnown());
    QVERIFY(!backend.available());
    QVERIFY(backend.unavailableReason().startsWith(QLatin1String("No system bus")));
}

void TestQtBleBackend::threadEndsWithTheBackend()
{
    const QString io = QStringLiteral("ble-io");
    // Threads of earlier backends may still be ending; they are not this backend's.
    const QSet<QString> before = threadsNamed(io);
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QtBleBackend backend(QStringLiteral("unix:path=%1/no-bus-here").arg(folder.path()));
        // Polled, since the system thread may take its name a moment after the constructor
        // returns.
        QTRY_COMPARE(newThreadsNamed(io, before).size(), 1);
        QTRY_VERIFY(backend.availabilityKnown());
        backend.cancelAll();
    }
    // The destructor waited for the loop's end; the system thread goes right after it.
    QTRY_VERIFY(newThreadsNamed(io, before).isEmpty());

    // Destroyed while it is still finding out.
    const QSet<QString> beforeQuick = threadsNamed(io);
    { QtBleBackend quick(QStringLiteral("unix:path=/nonexistent/bus")); }
    // Holds whether or not the thread had taken its name before the backend went; what counts is
    // that none stays behind.
    QTRY_VERIFY(newThreadsNamed(io, beforeQuick).isEmpty());
}

void TestQtBleBackend::factoryKeepsTheNamedBackend()
{
    QtBleBackend::install();
    const std::unique_ptr<BleBackend> backend = BleBackendFactory::create(QStringLiteral("qt"));
    QCOMPARE(backend->name(), QStringLiteral("qt"));
    QTRY_VERIFY(backend->availabilityKnown());
    // The machine may have an adapter or not, so only the rule is checked: the reason is empty
    // exactly when the backend is available.
    QCOMPARE(backend->unavailableReason().isEmpty(), backend->available());
    // The maker outlives this test, so it is cleared for those that follow.
    BleBackendFactory::setSystemBackendMaker({});
}

void TestQtBleBackend::factoryKeepsABackendStillFindingOut_data()
{
    QTest::addColumn<bool>("known");
    QTest::addColumn<QString>("name");
    // A backend known to be unavailable gives way to the one named "none"; one that is still
    // undecided is kept under its own name.
    QTest::newRow("known to be unavailable") << true << "none";
    QTest::newRow("still finding out") << false << "system";
}

void TestQtBleBackend::factoryKeepsABackendStillFindingOut()
{
    QFETCH(bool, known);
    QFETCH(QString, name);
    // A system backend that has not yet found out: replacing it now would lose an adapter
    // that is there.
    class Finding : public UnavailableBackend
    {
    public:
        // Unavailable with the same reason in both rows, so m_known alone decides what the factory
        // does.
        explicit Finding(bool known) : UnavailableBackend(QStringLiteral("No adapter")), m_known(known) {}
        // Differs from "none", so the name tells whether create() returned this object or a
        // replacement.
        QString name() const override { return QStringLiteral("system"); }
        bool availabilityKnown() const override { return m_known; }

    private:
        bool m_known;
    };
    // Captures known by value, because the factory stores the function.
    BleBackendFactory::setSystemBackendMaker([known] { return std::unique_ptr<BleBackend>(std::make_unique<Finding>(known)); });
    // A value from the surrounding environment must not affect which backend create() picks.
    qunsetenv("MEROVAN_BLE_BACKEND");
    const std::unique_ptr<BleBackend> backend = BleBackendFactory::create();
    QCOMPARE(backend->name(), name);
    // The reason has to survive even when the backend was replaced.
    QCOMPARE(backend->unavailableReason(), QStringLiteral("No adapter"));
    BleBackendFactory::setSystemBackendMaker({});
}

// The class with Q_OBJECT is declared in a .cpp file, so its moc output has to be included here,
// after the declaration.
MEROVAN_TEST_GUILESS_MAIN(TestQtBleBackend)
#include "tst_qtblebackend.moc"
