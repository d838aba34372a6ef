/*
 * Checks the controller's scanning, its interface to the view and its reset on disconnect, without
 * a real adapter. Scans run on the thread pool against fake backends: advertisements go into a
 * progress record, which a poll timer on the test's thread copies into the device model. Tests
 * therefore change the backend first and then wait for the model to follow. A scan on BatchBackend
 * ends only when released, so each test that uses one holds a guard that releases it on every way
 * out. Other tests call setters or applySnapshot directly to reach states that a scan would
 * produce only by chance.
 */
#include "teststart.h"
#include "bleoperationstesting.h"
#include "bluetoothqmlcontroller.h"
#include "heardbackend.h"
#include "simulatedbackend.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

using namespace BleOperationsTesting;

namespace {

// The addresses as numbers for the backend; the texts below are the same addresses as the model
// shows them. Both forms must be changed together: 0x00A1B2C3D4E5 is 00:A1:B2:C3:D4:E5, with the
// leading zero byte written out.
constexpr quint64 kFirst = 0x00A1B2C3D4E5ull;
constexpr quint64 kSecond = 0x001122334455ull;
const QString kFirstText = QStringLiteral("00:A1:B2:C3:D4:E5");
const QString kSecondText = QStringLiteral("00:11:22:33:44:55");

// Builds one public-address advertisement. With hasRssi false the strength counts as not sent,
// whatever number is passed.
BleAdvertisement ad(quint64 address, const QString &name, int rssi, bool hasRssi = true)
{
    BleAdvertisement a;
    a.address = address;
    a.addressType = BleAddressType::Public;
    a.localName = name;
    a.hasRssi = hasRssi;
    a.rssi = qint16(rssi);
    return a;
}

// Listens until released, delivering the batches a test hands it from the scan's own thread,
// so that a test can look at the panel while the scan runs. Tests release it in a scope guard:
// a failing check must not leave the scan listening for ever.
class BatchBackend : public SimulatedBackend
{
public:
    // Queues a batch for the scan's thread. A batch pushed before the scan has begun to listen is
    // kept and delivered once it does.
    void push(const QList<BleAdvertisement> &batch)
    {
        std::lock_guard lock(m_mutex);
        m_batches.append(batch);
        m_wake.notify_all();
    }

    // Ends the listening after the batches still queued have been delivered. The state is never
    // reset, so a second call, as from a test's guard, changes nothing, and a later watch would
    // return without waiting for more.
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_wake.notify_all();
    }

    // The number of advertisements whose callback has returned, so a test that waits for it knows
    // the scan has already recorded them.
    int delivered() const { return m_delivered.load(); }
    // The number of times a scan has begun to listen. Tests use it to prove that a refused scan
    // never reached the backend, or to wait until a scan is truly under way.
    int watches() const { return m_watches.load(); }

    // Ignores the requested duration and listens until released. The queue is emptied before the
    // released flag is looked at, so a batch pushed just before release() is still delivered;
    // destroyedDuringScan depends on this.
    BleCallResult watchAdvertisements(int, AdvertisementCallback callback) override
    {
        ++m_watches;
        std::unique_lock lock(m_mutex);
        while (true) {
            m_wake.wait(lock, [this] { return m_released || !m_batches.isEmpty(); });
            while (!m_batches.isEmpty()) {
                const QList<BleAdvertisement> batch = m_batches.takeFirst();
                // The callback runs without the lock, so push() and release() never have to wait
                // for the scan's own work. The batch has already been taken out of the queue, so
                // other threads cannot touch it.
                lock.unlock();
                for (const BleAdvertisement &a : batch) {
                    callback(a);
                    ++m_delivered;
                }
                lock.lock();
            }
            if (m_released)
                return {true, QString()};
        }
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    QList<QList<BleAdvertisement>> m_batches;
    bool m_released = false;
    // Atomic because the scan's thread counts while the test's thread reads, and the readers do
    // not take the mutex.
    std::atomic<int> m_delivered{0};
    std::atomic<int> m_watches{0};
};

// Compares the address text exactly, including case, and gives -1 when no row has it.
int rowOf(BluetoothDeviceListModel *model, const QString &address)
{
    for (int r = 0; r < model->rowCount(); ++r) {
        if (model->data(model->index(r), BluetoothDeviceListModel::AddressRole).toString() == address)
            return r;
    }
    return -1;
}

// A missing device gives 1, a value that none of the strength or bar checks here expects. A device
// that is not listed therefore fails the comparison instead of passing as 0.
int roleOf(BluetoothDeviceListModel *model, const QString &address, int role)
{
    const int row = rowOf(model, address);
    return row < 0 ? 1 : model->data(model->index(row), role).toInt();
}

int rssiOf(BluetoothDeviceListModel *model, const QString &address)
{
    return roleOf(model, address, BluetoothDeviceListModel::RssiRole);
}

int barsOf(BluetoothDeviceListModel *model, const QString &address)
{
    return roleOf(model, address, BluetoothDeviceListModel::BarsRole);
}

// A device line in the form the controller reads the strength from. Time, type and name are fixed,
// since only the address and the number matter to these tests.
QString deviceLine(const QString &address, int rssi)
{
    return QStringLiteral("12:00:00.000  RX DEV addr=%1 type=Public rssi=%2dBm name=X").arg(address).arg(rssi);
}

using Setter = std::function<void(BluetoothQmlController &, bool)>;

} // namespace

// Lets a Setter be stored in a test data column and fetched again.
Q_DECLARE_METATYPE(Setter)

class TestBluetoothQmlController : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void constructorStartsNothing();
    void propertiesForTheView_data();
    void propertiesForTheView();
    void invokablesForTheView();
    void settersEmitOnlyOnChange_data();
    void settersEmitOnlyOnChange();
    void rowsFollowTheRunningScan();
    void scanIsRefused_data();
    void scanIsRefused();
    void failedScanThenGoodScan();
    void scanOfTheSimulator();
    void emptyScanEndsWithScan();
    void snapshotReadsEachNewLineOnce();
    void longScanKeepsUpdatingRssi();
    void backToDevicesRescansWhenIdle();
    void backToDevicesRescansNotWhenConnecting();
    void disconnectEmptiesTheScreen();
    void destroyedDuringScan();

private:
    static bool scanRunning(const BluetoothQmlController &c) { return c.m_scanWatcher.isRunning(); }
};

// Waits for the tasks before removing the variable, so that a task still running does not see its
// environment change. The removal keeps the choice of failedScanThenGoodScan from reaching the
// tests after it, also when that test fails halfway.
void TestBluetoothQmlController::cleanup()
{
    QThreadPool::globalInstance()->waitForDone();
    qunsetenv("MEROVAN_BLE_BACKEND");
}

// Building the controller must have no effect outside it: no backend is created, no scan is
// started and no timer runs. The intervals are set already, so starting a timer later needs no
// further set-up.
void TestBluetoothQmlController::constructorStartsNothing()
{
    BluetoothQmlController c(nullptr);
    QCOMPARE(c.statusText(), QStringLiteral("Scan"));
    QCOMPARE(c.property("connectionText").toString(), QStringLiteral("Scan"));
    QVERIFY(!c.scanning());
    QVERIFY(!c.connecting());
    QVERIFY(!c.connected());
    QVERIFY(!c.remoteVisible());
    QVERIFY(!c.rcLoading());
    QVERIFY(c.connectionError().isEmpty());
    QVERIFY(c.rcStatus().isEmpty());
    QCOMPARE(c.devices()->rowCount(), 0);
    QCOMPARE(c.rcMaxX(), 0);
    QVERIFY(c.rcObjects().isEmpty());

    QVERIFY(!c.m_backend);
    QVERIFY(!c.m_scanProgress);
    QVERIFY(!scanRunning(c));
    QVERIFY(!c.m_scanPollTimer.isActive());
    QVERIFY(!c.m_keepAliveTimer.isActive());
    QVERIFY(!c.m_rcPollTimer.isActive());
    QCOMPARE(c.m_scanPollTimer.interval(), 100);
    QCOMPARE(c.m_keepAliveTimer.interval(), 650);
    QCOMPARE(c.m_rcPollTimer.interval(), 1000);
    QVERIFY(!c.m_scanPollTimer.isSingleShot());
    QCOMPARE(c.m_lastAddressType, 2);
    QCOMPARE(c.m_lastRcKind, BluetoothQmlController::RcRequestKind::Refresh);
    QCOMPARE(c.m_lastRcScreenMs, qint64(0));
    QVERIFY(!c.m_cancelRequested);
    QVERIFY(!c.m_forceRepairNext);
}

// One row for each property the view binds to. An empty signal name means a property that never
// changes. The values taken from the remote screen share rcObjectsChanged, so a single emission
// refreshes all of them together.
void TestBluetoothQmlController::propertiesForTheView_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("notify");
    QTest::addColumn<int>("type");

    const struct
    {
        const char *name;
        const char *notify;
        int type;
    } rows[] = {
        {"scanning", "scanningChanged", QMetaType::Bool},
        {"connecting", "connectingChanged", QMetaType::Bool},
        {"statusText", "statusTextChanged", QMetaType::QString},
        {"connectingDeviceName", "connectingDeviceNameChanged", QMetaType::QString},
        {"devices", "", QMetaType::fromType<BluetoothDeviceListModel *>().id()},
        {"connectionText", "statusTextChanged", QMetaType::QString},
        {"connectionError", "connectionErrorChanged", QMetaType::QString},
        {"remoteVisible", "remoteVisibleChanged", QMetaType::Bool},
        {"remoteTitle", "connectedNameChanged", QMetaType::QString},
        {"remoteContentWidth", "rcObjectsChanged", QMetaType::Int},
        {"remoteContentHeight", "rcObjectsChanged", QMetaType::Int},
        {"remoteObjects", "rcObjectsChanged", QMetaType::QVariantList},
        {"remoteErrorText", "rcObjectsChanged", QMetaType::QString},
        {"remoteBatteryText", "rcObjectsChanged", QMetaType::QString},
        {"remoteValue1", "rcObjectsChanged", QMetaType::QString},
        {"remoteValue2", "rcObjectsChanged", QMetaType::QString},
        {"connected", "connectedChanged", QMetaType::Bool},
        {"connectedName", "connectedNameChanged", QMetaType::QString},
        {"rcLoading", "rcLoadingChanged", QMetaType::Bool},
        {"rcStatus", "rcStatusChanged", QMetaType::QString},
        {"rcObjects", "rcObjectsChanged", QMetaType::QVariantList},
        {"rcMaxX", "rcObjectsChanged", QMetaType::Int},
        {"rcMaxY", "rcObjectsChanged", QMetaType::Int},
        {"rcErrorText", "rcObjectsChanged", QMetaType::QString},
        {"rcBatteryText", "rcObjectsChanged", QMetaType::QString},
        {"rcValue1", "rcObjectsChanged", QMetaType::QString},
        {"rcValue2", "rcObjectsChanged", QMetaType::QString},
    };
    for (const auto &row : rows)
        QTest::newRow(row.name) << QByteArray(row.name) << QByteArray(row.notify) << row.type;
}

// Checks the property table by name, since a binding in the view refers to a property by its name
// and would not be caught by the compiler when one is renamed.
void TestBluetoothQmlController::propertiesForTheView()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, notify);
    QFETCH(int, type);
    const QMetaObject &meta = BluetoothQmlController::staticMetaObject;
    const int index = meta.indexOfProperty(name.constData());
    // Rejects two cases at once: a missing property has index -1, and one inherited from QObject
    // lies below the offset.
    QVERIFY(index >= meta.propertyOffset());
    const QMetaProperty property = meta.property(index);
    QVERIFY(property.isReadable());
    QVERIFY(!property.isWritable());
    QCOMPARE(property.metaType().id(), type);
    if (notify.isEmpty()) {
        QVERIFY(property.isConstant());
        QVERIFY(!property.hasNotifySignal());
    } else {
        QCOMPARE(property.notifySignal().name(), notify);
        // The notify signals carry no value; the view reads the property again when it gets one.
        QCOMPARE(property.notifySignal().parameterCount(), 0);
    }
}

// The view calls these by name, so the signatures are part of the interface. They are written in
// Qt's normalized form, without spaces and with const references reduced to the plain type,
// because indexOfMethod compares them as text.
void TestBluetoothQmlController::invokablesForTheView()
{
    const QMetaObject &meta = BluetoothQmlController::staticMetaObject;
    const QList<QByteArray> invokables{"startScan()",
                                       "connectDevice(int)",
                                       "connectDevice(QString,int,QString,QString)",
                                       "cancelConnect()",
                                       "cancelConnection()",
                                       "disconnectDevice()",
                                       "backToDevices()",
                                       "refreshRc()",
                                       "pressRcButton(int)",
                                       "pressRemoteButton(int)",
                                       "submitRemoteEdit(int,QString)"};
    for (const QByteArray &signature : invokables) {
        const int index = meta.indexOfMethod(signature.constData());
        QVERIFY2(index >= 0, signature.constData());
        // Method is the kind of an invokable; a slot or a signal with the same signature would
        // fail here.
        QCOMPARE(meta.method(index).methodType(), QMetaMethod::Method);
        QCOMPARE(meta.method(index).returnType(), int(QMetaType::Void));
    }
    // The setters are for the controller's own workflows, not for the view.
    QCOMPARE(meta.indexOfMethod("setStatusText(QString)"), -1);
}

// Each row pairs a notify signal with the setter that emits it. The SIGNAL macro yields the string
// form that QSignalSpy accepts at run time, which lets the signal be a data column.
void TestBluetoothQmlController::settersEmitOnlyOnChange_data()
{
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<Setter>("set");

    // Wraps a text setter so that one test can drive all setters through the same call: false sets
    // "a", true sets "b". Neither is a starting text of the controller, so the first call is a
    // change.
    auto text = [](void (BluetoothQmlController::*setter)(const QString &)) {
        return Setter([setter](BluetoothQmlController &c, bool other) {
            (c.*setter)(other ? QStringLiteral("b") : QStringLiteral("a"));
        });
    };
    // The same for flags, but inverted: the flags start as false, so the first call has to set
    // true to be a change.
    auto flag = [](void (BluetoothQmlController::*setter)(bool)) {
        return Setter([setter](BluetoothQmlController &c, bool other) { (c.*setter)(!other); });
    };
    QTest::newRow("scanning") << QByteArray(SIGNAL(scanningChanged())) << flag(&BluetoothQmlController::setScanning);
    QTest::newRow("connecting") << QByteArray(SIGNAL(connectingChanged()))
                                << flag(&BluetoothQmlController::setConnecting);
    QTest::newRow("statusText") << QByteArray(SIGNAL(statusTextChanged()))
                                << text(&BluetoothQmlController::setStatusText);
    QTest::newRow("connectingDeviceName") << QByteArray(SIGNAL(connectingDeviceNameChanged()))
                                          << text(&BluetoothQmlController::setConnectingDeviceName);
    QTest::newRow("connectionError") << QByteArray(SIGNAL(connectionErrorChanged()))
                                     << text(&BluetoothQmlController::setConnectionError);
    QTest::newRow("remoteVisible") << QByteArray(SIGNAL(remoteVisibleChanged()))
                                   << flag(&BluetoothQmlController::setRemoteVisible);
    QTest::newRow("connected") << QByteArray(SIGNAL(connectedChanged())) << flag(&BluetoothQmlController::setConnected);
    QTest::newRow("connectedName") << QByteArray(SIGNAL(connectedNameChanged()))
                                   << text(&BluetoothQmlController::setConnectedName);
    QTest::newRow("rcLoading") << QByteArray(SIGNAL(rcLoadingChanged())) << flag(&BluetoothQmlController::setRcLoading);
    QTest::newRow("rcStatus") << QByteArray(SIGNAL(rcStatusChanged())) << text(&BluetoothQmlController::setRcStatus);
}

// The counts trace the rule. The first set emits once and its repeat does not, leaving 1; the
// other value makes 2, and its repeat leaves 2.
void TestBluetoothQmlController::settersEmitOnlyOnChange()
{
    QFETCH(QByteArray, signal);
    QFETCH(Setter, set);
    BluetoothQmlController c(nullptr);
    QSignalSpy spy(&c, signal.constData());
    set(c, false);
    set(c, false);
    QCOMPARE(spy.count(), 1);
    set(c, true);
    QCOMPARE(spy.count(), 2);
    // Texts are compared by content, not by identity.
    set(c, true);
    QCOMPARE(spy.count(), 2);
}

// Follows a single scan from start to end and checks that the rows appear and change while it is
// still running, and not only with the final result.
void TestBluetoothQmlController::rowsFollowTheRunningScan()
{
    auto backend = std::make_shared<BatchBackend>();
    backend->setTiming(fastTiming());
    const auto releaseScan = qScopeGuard([backend] { backend->release(); });
    BluetoothQmlController c(nullptr);
    c.setBackend(backend);
    QSignalSpy status(&c, &BluetoothQmlController::statusTextChanged);
    QSignalSpy scanning(&c, &BluetoothQmlController::scanningChanged);
    BluetoothDeviceListModel *model = c.devices();

    // The scanning state is set within the call, before the task has heard anything, so no wait is
    // needed for it.
    c.startScan();
    QVERIFY(c.scanning());
    QCOMPARE(c.statusText(), QStringLiteral("Scanning..."));

    backend->push({ad(kFirst, QStringLiteral("Vek One"), -70)});
    QTRY_COMPARE(model->rowCount(), 1);
    QCOMPARE(model->data(model->index(0), BluetoothDeviceListModel::NameRole).toString(), QStringLiteral("Vek One"));
    QCOMPARE(rssiOf(model, kFirstText), -70);
    QCOMPARE(barsOf(model, kFirstText), 3);

    // The same device heard again updates its row instead of adding one; the rise from -70 to -58
    // takes it from 3 bars to 4.
    backend->push({ad(kFirst, QStringLiteral("Vek One"), -58)});
    QTRY_COMPARE(rssiOf(model, kFirstText), -58);
    QCOMPARE(barsOf(model, kFirstText), 4);

    // A device whose advertisements carry no strength is shown with 0.
    backend->push({ad(kSecond, QString(), 0, false)});
    QTRY_COMPARE(model->rowCount(), 2);
    QCOMPARE(rssiOf(model, kSecondText), 0);
    QCOMPARE(rowOf(model, kSecondText), 1);
    QVERIFY(c.scanning());

    // A second press while the scan runs changes nothing.
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    // Kept to compare the pointer afterwards: a second scan would put a new progress record in its
    // place and reset the model.
    const auto progress = c.m_scanProgress;
    c.startScan();
    QCOMPARE(reset.count(), 0);
    QCOMPARE(c.m_scanProgress, progress);
    QCOMPARE(backend->watches(), 1);

    backend->release();
    QTRY_VERIFY(!c.scanning());
    QCOMPARE(c.statusText(), QStringLiteral("Scan"));
    QVERIFY(c.connectionError().isEmpty());
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(rssiOf(model, kFirstText), -58);
    // The progress record and the poll timer belong to the running scan and must both be gone once
    // its result is in; the rows and their strengths stay.
    QVERIFY(!c.m_scanProgress);
    QVERIFY(!c.m_scanPollTimer.isActive());
    // Two changes each, one at the start and one at the end. The ignored second press would show
    // up here as an extra emission.
    QCOMPARE(status.count(), 2);
    QCOMPARE(scanning.count(), 2);
}

void TestBluetoothQmlController::scanIsRefused_data()
{
    QTest::addColumn<bool>("connecting");
    QTest::newRow("while connecting") << true;
    QTest::newRow("while the last scan's task still runs") << false;
}

// A scan is refused during a connect and also while the task of the previous scan has not ended,
// even when the scanning flag is already off. The second case looks at the task itself, not at the
// flag.
void TestBluetoothQmlController::scanIsRefused()
{
    QFETCH(bool, connecting);
    auto backend = std::make_shared<BatchBackend>();
    backend->setTiming(fastTiming());
    const auto releaseScan = qScopeGuard([backend] { backend->release(); });
    BluetoothQmlController c(nullptr);
    c.setBackend(backend);
    if (connecting) {
        c.setConnecting(true);
    } else {
        c.startScan();
        // Waits until the task is listening in the backend, so the scan really is under way when
        // the flag is taken away.
        QTRY_COMPARE(backend->watches(), 1);
        // The controller thinks the scan over; its task has not ended.
        c.setScanning(false);
    }
    c.setRemoteVisible(true);
    c.setConnectionError(QStringLiteral("old"));
    c.startScan();
    // A scan that starts clears the error and hides the remote. Both being untouched shows that
    // the refusal comes before any of that.
    QCOMPARE(c.connectionError(), QStringLiteral("old"));
    QVERIFY(c.remoteVisible());
    QCOMPARE(backend->watches(), connecting ? 0 : 1);
    backend->release();
}

// A scan without a usable backend ends with an error, and this must not block the next one. The
// second scan on the same controller clears the old error and ends normally.
void TestBluetoothQmlController::failedScanThenGoodScan()
{
    qputenv("MEROVAN_BLE_BACKEND", "none");
    BluetoothQmlController c(nullptr);
    c.setRemoteVisible(true);
    c.startScan();
    // The remote is hidden when the scan starts, not when it succeeds, so this holds although the
    // scan is going to fail.
    QVERIFY(!c.remoteVisible());
    QTRY_VERIFY(!c.scanning());
    QCOMPARE(c.devices()->rowCount(), 0);
    QCOMPARE(c.connectionError(), QStringLiteral("INIT error=BLE runtime unavailable"));
    QCOMPARE(c.statusText(), QStringLiteral("Scan error"));

    auto backend = std::make_shared<HeardBackend>();
    backend->setTiming(fastTiming());
    backend->addDevice(kFirst, QStringLiteral("Vek One"))->setAdvertisingIntervalMs(5);
    c.setBackend(backend);
    QSignalSpy error(&c, &BluetoothQmlController::connectionErrorChanged);
    c.startScan();
    // Checked without a wait: the old error goes when the new scan starts, not when it has a
    // result.
    QVERIFY(c.connectionError().isEmpty());
    QCOMPARE(error.count(), 1);
    QTRY_VERIFY(!c.scanning());
    QCOMPARE(c.statusText(), QStringLiteral("Scan"));
    QCOMPARE(c.devices()->rowCount(), 1);
}

// Runs a whole scan against simulated devices, including the name lookup that follows the
// listening. The strengths are scripted so that the bars are known: -50 gives 5 and -80 gives 2.
void TestBluetoothQmlController::scanOfTheSimulator()
{
    auto backend = std::make_shared<HeardBackend>();
    backend->setTiming(fastTiming());
    auto first = backend->addDevice(kFirst, QStringLiteral("Vek One"));
    first->setRssiScript({-50});
    first->setAdvertisingIntervalMs(5);
    auto second = backend->addDevice(kSecond, QStringLiteral("Vek Two"));
    second->setRssiScript({-80});
    second->setAdvertisingIntervalMs(5);
    // A count far beyond what a device can send during the scan, so none of its advertisements
    // carries the name.
    second->setEmptyNameAdvertisements(1 << 30);

    BluetoothQmlController c(nullptr);
    c.setBackend(backend);
    c.startScan();
    QTRY_VERIFY(!c.scanning());
    BluetoothDeviceListModel *model = c.devices();
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(c.statusText(), QStringLiteral("Scan"));
    QCOMPARE(barsOf(model, kFirstText), 5);
    QCOMPARE(barsOf(model, kSecondText), 2);
    // The second device never advertised its name; the name lookup after listening found it.
    const int row = rowOf(model, kSecondText);
    QCOMPARE(model->data(model->index(row), BluetoothDeviceListModel::NameRole).toString(), QStringLiteral("Vek Two"));
    // The row must also carry a device id, which a later connect can be given together with the
    // address.
    QVERIFY(!model->data(model->index(row), BluetoothDeviceListModel::DeviceIdRole).toString().isEmpty());
}

// Hearing no device is a normal end: the status returns to "Scan" and no error is set.
void TestBluetoothQmlController::emptyScanEndsWithScan()
{
    auto backend = std::make_shared<SimulatedBackend>();
    backend->setTiming(fastTiming());
    BluetoothQmlController c(nullptr);
    c.setBackend(backend);
    c.startScan();
    QTRY_VERIFY(!c.scanning());
    QCOMPARE(c.devices()->rowCount(), 0);
    QCOMPARE(c.statusText(), QStringLiteral("Scan"));
    QVERIFY(c.connectionError().isEmpty());
}

// Feeds snapshots to the controller by hand to check how it finds the log lines it has not read
// yet. The log keeps a limited number of lines while logAppended counts all that were ever added,
// so the unread ones follow from the two totals and not from a position in the list.
void TestBluetoothQmlController::snapshotReadsEachNewLineOnce()
{
    BluetoothQmlController c(nullptr);
    BluetoothDeviceListModel *model = c.devices();
    BluetoothScanResult snapshot;
    snapshot.devices = {{kFirstText, QStringLiteral("A (%1)").arg(kFirstText), 0, QString()}};
    // Even lines give -40 and odd ones -80. The last line has i = 299, so -80 is the strength that
    // must remain.
    for (int i = 0; i < 300; ++i)
        snapshot.log.append(deviceLine(kFirstText, -40 - (i % 2) * 40));
    snapshot.logAppended = 300;
    c.applySnapshot(snapshot);
    QCOMPARE(rssiOf(model, kFirstText), -80);

    // The log is full: each new line pushes the oldest out.
    auto append = [&snapshot](const QString &line) {
        snapshot.log.append(line);
        snapshot.log.removeFirst();
        ++snapshot.logAppended;
    };
    append(deviceLine(kFirstText.toLower(), -50));
    c.applySnapshot(snapshot);
    QCOMPARE(rssiOf(model, kFirstText), -50);

    // Seen lines are not read again: an RSSI set since stays.
    c.m_rssiByAddress.insert(kFirstText, -61);
    c.applySnapshot(snapshot);
    QCOMPARE(rssiOf(model, kFirstText), -61);

    // More new lines than the log holds: the newest of them count.
    for (int i = 0; i < 450; ++i)
        append(deviceLine(kFirstText, i == 449 ? -66 : -90));
    // The total is now 301 + 450 = 751, so 450 lines are unread but only 300 are still in the log.
    // Reading has to begin at the oldest line kept; the last one gives -66.
    c.applySnapshot(snapshot);
    QCOMPARE(rssiOf(model, kFirstText), -66);
    QCOMPARE(c.m_linesRead, qint64(751));

    // A line whose number does not fit gives 0; lines of other kinds are passed over.
    append(QStringLiteral("12:00:00.000  RX DEV addr=%1 rssi=-99999999999dBm").arg(kFirstText));
    append(QStringLiteral("12:00:00.000  RX ID addr=%1 ok").arg(kFirstText));
    // The line read last is the ID line, which carries no strength. The 0 therefore comes from the
    // device line before it.
    c.applySnapshot(snapshot);
    QCOMPARE(rssiOf(model, kFirstText), 0);

    // A result that does not count its lines is read by position.
    BluetoothQmlController fresh(nullptr);
    // Leaves logAppended at its default although the log has a line, so the total alone would say
    // that nothing is new.
    BluetoothScanResult plain;
    plain.devices = snapshot.devices;
    plain.log = {deviceLine(kFirstText, -70)};
    fresh.applySnapshot(plain);
    QCOMPARE(rssiOf(fresh.devices(), kFirstText), -70);
}

// The same rule in a real scan: once the log is full its length stops growing, and a reader that
// went by length would show the old strength for the rest of the scan.
void TestBluetoothQmlController::longScanKeepsUpdatingRssi()
{
    auto backend = std::make_shared<BatchBackend>();
    backend->setTiming(fastTiming());
    const auto releaseScan = qScopeGuard([backend] { backend->release(); });
    BluetoothQmlController c(nullptr);
    c.setBackend(backend);
    BluetoothDeviceListModel *model = c.devices();
    c.startScan();

    // Every step of 40 dB writes a device line: far more than the log keeps.
    QList<BleAdvertisement> many;
    // Alternates between -40 and -80; the last one, i = 399, is -80. The batch thus ends on a
    // known value.
    for (int i = 0; i < 400; ++i)
        many.append(ad(kFirst, QStringLiteral("Vek"), i % 2 ? -80 : -40));
    backend->push(many);
    QTRY_COMPARE(backend->delivered(), 400);
    // One poll after the whole batch, which found the log full.
    QSignalSpy polled(model, &QAbstractItemModel::dataChanged);
    // The spy is created after the last delivery, so the change it waits for comes from a poll
    // that could see the whole batch.
    QVERIFY(polled.wait());
    QCOMPARE(rssiOf(model, kFirstText), -80);
    // More lines have been read than the log keeps, which proves that the scan really got past the
    // full log before the next strengths are sent.
    QVERIFY(c.m_linesRead > 300);

    backend->push({ad(kFirst, QStringLiteral("Vek"), -50)});
    QTRY_COMPARE(rssiOf(model, kFirstText), -50);
    QCOMPARE(barsOf(model, kFirstText), 5);
    backend->push({ad(kFirst, QStringLiteral("Vek"), -72)});
    QTRY_COMPARE(rssiOf(model, kFirstText), -72);
    backend->release();
    QTRY_VERIFY(!c.scanning());
    QCOMPARE(rssiOf(model, kFirstText), -72);
}

// Going back hides the remote at once but starts the scan only after a delay, so scanning is still
// off directly after the call and is then waited for.
void TestBluetoothQmlController::backToDevicesRescansWhenIdle()
{
    auto backend = std::make_shared<BatchBackend>();
    backend->setTiming(fastTiming());
    const auto releaseScan = qScopeGuard([backend] { backend->release(); });
    BluetoothQmlController c(nullptr);
    c.setBackend(backend);
    c.setRemoteVisible(true);

    c.backToDevices();
    QVERIFY(!c.remoteVisible());
    QVERIFY(!c.scanning());
    QTRY_VERIFY(c.scanning());

    // Going back while that scan runs schedules no second one.
    c.backToDevices();
    QTimer later;
    later.setSingleShot(true);
    later.setTimerType(Qt::PreciseTimer);
    QSignalSpy passed(&later, &QTimer::timeout);
    // As long as the delay before a rescan, and started after the call, so a second scan would
    // have begun by the time it fires.
    later.start(700);
    // Ends the first scan now, so that a second one could not be turned away merely because the
    // first is still running.
    backend->release();
    QTRY_VERIFY(!c.scanning());
    QTRY_COMPARE(passed.count(), 1);
    QVERIFY(!c.scanning());
    QCOMPARE(backend->watches(), 1);
}

// Whether to rescan is decided when the delay is over and not when the user goes back: here the
// connect begins in between, and no scan may start.
void TestBluetoothQmlController::backToDevicesRescansNotWhenConnecting()
{
    auto backend = std::make_shared<BatchBackend>();
    backend->setTiming(fastTiming());
    const auto releaseScan = qScopeGuard([backend] { backend->release(); });
    BluetoothQmlController c(nullptr);
    c.setBackend(backend);

    c.backToDevices();
    // A timer of the same length started after it fires after it.
    QTimer later;
    later.setSingleShot(true);
    later.setTimerType(Qt::PreciseTimer);
    QSignalSpy passed(&later, &QTimer::timeout);
    later.start(700);
    c.setConnecting(true);
    QTRY_COMPARE(passed.count(), 1);
    QVERIFY(!c.scanning());
    // The end of the connect does not bring the skipped scan back; it was dropped, not postponed.
    c.setConnecting(false);
    QVERIFY(!c.scanning());
    QCOMPARE(backend->watches(), 0);
}

// Fills the state by hand as a connection would, then checks what a disconnect clears and what it
// leaves alone.
void TestBluetoothQmlController::disconnectEmptiesTheScreen()
{
    BluetoothQmlController c(nullptr);
    c.setConnected(true);
    c.setRemoteVisible(true);
    c.setConnectedName(QStringLiteral("Vek"));
    c.setRcLoading(true);
    c.setStatusText(QStringLiteral("Connected"));
    c.setConnectionError(QStringLiteral("kept"));
    // A screen message that yields a single object, so there is something on the screen for the
    // disconnect to remove.
    c.applyRcScreen(QByteArray::fromHex("001A01000A00140064001000FFFFFF00000000000000000000486900"));
    QCOMPARE(c.rcObjects().size(), 1);

    QSignalSpy objects(&c, &BluetoothQmlController::rcObjectsChanged);
    c.disconnectDevice();
    // Emptying the screen emits once for all the values on it, not once for each of them.
    QCOMPARE(objects.count(), 1);
    QVERIFY(!c.connected());
    QVERIFY(!c.remoteVisible());
    QVERIFY(c.connectedName().isEmpty());
    QVERIFY(!c.rcLoading());
    QVERIFY(c.rcStatus().isEmpty());
    QVERIFY(c.rcObjects().isEmpty());
    QVERIFY(c.m_lastRcScreen.isEmpty());
    QCOMPARE(c.rcMaxX(), 0);
    QCOMPARE(c.rcMaxY(), 0);
    // The status text, the last error and the time of the last screen are not part of what a
    // disconnect resets.
    QCOMPARE(c.statusText(), QStringLiteral("Connected"));
    QCOMPARE(c.connectionError(), QStringLiteral("kept"));
    QVERIFY(c.m_lastRcScreenMs > 0);

    // Emitted also when nothing was shown.
    c.disconnectDevice();
    QCOMPARE(objects.count(), 2);
}

// The controller may be destroyed while its scan is still running, and the task must then finish
// without touching it.
void TestBluetoothQmlController::destroyedDuringScan()
{
    auto backend = std::make_shared<BatchBackend>();
    backend->setTiming(fastTiming());
    const auto releaseScan = qScopeGuard([backend] { backend->release(); });
    {
        // Lives only in this block. Its destructor must not wait for the scan: the release comes
        // after the block, so a waiting destructor would never return.
        BluetoothQmlController c(nullptr);
        c.setBackend(backend);
        c.startScan();
        QTRY_COMPARE(backend->watches(), 1);
        backend->push({ad(kFirst, QStringLiteral("Vek"), -60)});
        QTRY_COMPARE(backend->delivered(), 1);
    }
    // The task goes on with its own progress record and backend, and ends on its own.
    backend->push({ad(kSecond, QStringLiteral("Vek"), -60)});
    backend->release();
    QThreadPool::globalInstance()->waitForDone();
    // The second advertisement was delivered after the controller had gone, so the callback still
    // had a valid record to write to.
    QCOMPARE(backend->delivered(), 2);
    // Only this test and its guard hold the backend now.
    QCOMPARE(backend.use_count(), 2);
}

MEROVAN_TEST_GUILESS_MAIN(TestBluetoothQmlController)
#include "tst_bluetoothqmlcontroller.moc"
