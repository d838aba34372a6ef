/*
 * Runs the panel's device scans, ends its remote sessions and holds the state the view binds to. A
 * scan task on the thread pool shares a mutex-guarded progress object with the GUI thread, where a
 * timer copies it and applySnapshot() merges the copy into the device list; onScanFinished() then
 * does the same with the task's final result. Ending a session moves it out of the controller into
 * a pool task that sends a stop frame and closes it. Backends are also entered in a process-wide
 * list, through which they are cancelled when the application ends.
 */
#include "bluetoothqmlcontroller.h"

#include "blebackend.h"
#include "blebackendfactory.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kScanPollMs = 100;
constexpr int kKeepAliveMs = 650;
constexpr int kRcPollMs = 1000;
constexpr int kRescanAfterRemoteMs = 700;

const QRegularExpression &deviceLinePattern()
{
    // Compiled once, on first use. Capture 1 is the address and capture 2 the signed strength, so
    // a line ending in "rssi=-67dBm" yields -67.
    static const QRegularExpression pattern(QStringLiteral("RX DEV addr=([0-9A-Fa-f:]{17}).*rssi=(-?\\d+)dBm"));
    return pattern;
}

// Qt's application end waits for the global thread pool. The backends of every panel are
// cancelled just before, so that a task in a long pairing or open returns at once.
struct ExitCancel
{
    std::mutex mutex;
    // Weak references, so being listed here does not keep a backend alive after its panel and
    // tasks have let go of it.
    std::vector<std::weak_ptr<BleBackend>> backends;
    bool routineAdded = false;
};

ExitCancel &exitCancel()
{
    static ExitCancel state;
    return state;
}

void cancelBackendsAtExit()
{
    std::vector<std::weak_ptr<BleBackend>> backends;
    {
        ExitCancel &state = exitCancel();
        std::lock_guard lock(state.mutex);
        // The list is taken out under the lock and cancelled after it is released, so cancelAll()
        // never runs with the mutex held. Qt runs a post routine once per application object, so
        // the flag is cleared to let a later application register it again.
        backends.swap(state.backends);
        state.routineAdded = false;
    }
    for (const std::weak_ptr<BleBackend> &weak : backends) {
        // The locked pointer keeps the backend alive for the length of the call; one already
        // destroyed is skipped.
        if (const std::shared_ptr<BleBackend> backend = weak.lock())
            backend->cancelAll();
    }
}

void cancelAtExit(const std::shared_ptr<BleBackend> &backend)
{
    if (!backend)
        return;
    ExitCancel &state = exitCancel();
    std::lock_guard lock(state.mutex);
    // Expired entries are dropped at each registration, so the list does not grow with every panel
    // opened and closed.
    std::erase_if(state.backends, [](const std::weak_ptr<BleBackend> &weak) { return weak.expired(); });
    state.backends.push_back(backend);
    if (!state.routineAdded) {
        qAddPostRoutine(cancelBackendsAtExit);
        state.routineAdded = true;
    }
}

} // namespace

BluetoothQmlController::BluetoothQmlController(QObject *parent)
    : QObject(parent)
{
    // Only the intervals are set here; the scan timer starts with a scan, and closeSessionAsync()
    // stops the other two.
    m_scanPollTimer.setInterval(kScanPollMs);
    m_keepAliveTimer.setInterval(kKeepAliveMs);
    m_rcPollTimer.setInterval(kRcPollMs);

    // The watchers are connected before they are given a future, so a task that ends quickly
    // cannot finish unnoticed. Their slots run on this object's thread, not on the pool.
    connect(&m_scanPollTimer, &QTimer::timeout, this, &BluetoothQmlController::pollScanProgress);
    connect(&m_keepAliveTimer, &QTimer::timeout, this, &BluetoothQmlController::onKeepAlive);
    connect(&m_rcPollTimer, &QTimer::timeout, this, &BluetoothQmlController::onPollTimer);
    connect(&m_scanWatcher, &QFutureWatcherBase::finished, this, &BluetoothQmlController::onScanFinished);
    connect(&m_connectWatcher, &QFutureWatcherBase::finished, this,
            &BluetoothQmlController::onConnectAndInitialRcFinished);
    connect(&m_rcWatcher, &QFutureWatcherBase::finished, this, &BluetoothQmlController::onRcCommandFinished);

    setStatusText(QStringLiteral("Scan"));
}

// Running tasks are neither waited for nor cancelled: they hold their own inputs, backend and
// session, and their results are dropped with the watchers; a session held only by a dropped
// result is closed by its last owner, on the task's thread.
BluetoothQmlController::~BluetoothQmlController()
{
    closeSessionAsync();
}

void BluetoothQmlController::setBackend(std::shared_ptr<BleBackend> backend)
{
    // A null backend is not registered for the exit, and the next call of backend() then creates
    // one.
    m_backend = std::move(backend);
    cancelAtExit(m_backend);
}

std::shared_ptr<BleBackend> BluetoothQmlController::backend()
{
    if (!m_backend) {
        m_backend = std::shared_ptr<BleBackend>(BleBackendFactory::create());
        cancelAtExit(m_backend);
    }
    return m_backend;
}

qint64 BluetoothQmlController::clockNowMs() const
{
    // Reading the time does not create a backend, unlike backend().
    return m_backend ? m_backend->clock().nowMs() : BleClock::steady().nowMs();
}

void BluetoothQmlController::setScanning(bool value)
{
    // As in the setters below, an unchanged value returns early, and the new value is stored
    // before the signal, so a slot that reads the property back sees it.
    if (m_scanning == value)
        return;
    m_scanning = value;
    emit scanningChanged();
}

void BluetoothQmlController::setConnecting(bool value)
{
    if (m_connecting == value)
        return;
    m_connecting = value;
    emit connectingChanged();
}

void BluetoothQmlController::setStatusText(const QString &value)
{
    if (m_statusText == value)
        return;
    m_statusText = value;
    emit statusTextChanged();
}

void BluetoothQmlController::setConnectingDeviceName(const QString &value)
{
    if (m_connectingDeviceName == value)
        return;
    m_connectingDeviceName = value;
    emit connectingDeviceNameChanged();
}

void BluetoothQmlController::setConnectionError(const QString &value)
{
    if (m_connectionError == value)
        return;
    m_connectionError = value;
    emit connectionErrorChanged();
}

void BluetoothQmlController::setRemoteVisible(bool value)
{
    if (m_remoteVisible == value)
        return;
    m_remoteVisible = value;
    emit remoteVisibleChanged();
}

void BluetoothQmlController::setConnected(bool value)
{
    if (m_connected == value)
        return;
    m_connected = value;
    emit connectedChanged();
}

void BluetoothQmlController::setConnectedName(const QString &value)
{
    if (m_connectedName == value)
        return;
    m_connectedName = value;
    emit connectedNameChanged();
}

void BluetoothQmlController::setRcLoading(bool value)
{
    if (m_rcLoading == value)
        return;
    m_rcLoading = value;
    emit rcLoadingChanged();
}

void BluetoothQmlController::setRcStatus(const QString &value)
{
    if (m_rcStatus == value)
        return;
    m_rcStatus = value;
    emit rcStatusChanged();
}

void BluetoothQmlController::startScan()
{
    // `scanning` also covers the moment between the task's end and its finished slot.
    if (m_scanning || m_scanWatcher.isRunning() || m_connecting)
        return;

    setConnectionError(QString());
    setRemoteVisible(false);
    m_devices.clear();
    m_rssiByAddress.clear();
    // Each scan gets its own progress object, and the count of examined lines starts again with
    // its log.
    m_scanProgress = QSharedPointer<BluetoothScanProgress>::create();
    m_linesRead = 0;
    setStatusText(QStringLiteral("Scanning..."));
    setScanning(true);
    m_scanPollTimer.start();

    // The task captures its own references to the backend and the progress, and not this object,
    // so it can outlive the controller. backend() is called here, on the GUI thread, because it
    // may create and store the backend.
    const std::shared_ptr<BleBackend> radio = backend();
    const QSharedPointer<BluetoothScanProgress> progress = m_scanProgress;
    m_scanWatcher.setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [radio, progress] {
        return scanWindowsBluetoothDevices(*radio, progress);
    }));
}

void BluetoothQmlController::pollScanProgress()
{
    if (!m_scanProgress)
        return;
    BluetoothScanResult copy;
    {
        // The lock covers only the copying. Matching log lines and updating the model happen after
        // it is released, so they do not hold up the scan task.
        QMutexLocker lock(&m_scanProgress->mutex);
        copy.devices = m_scanProgress->devices;
        copy.log = m_scanProgress->log;
        copy.error = m_scanProgress->error;
        copy.logAppended = m_scanProgress->logAppended;
    }
    applySnapshot(copy);
}

void BluetoothQmlController::applySnapshot(const BluetoothScanResult &result)
{
    // The log keeps only its newest lines, so the lines not yet examined are found by how many
    // were appended since, not by their position.
    const qsizetype size = result.log.size();
    // With 200 lines kept, 250 appended and 230 examined, 20 are fresh and the loop covers
    // positions 180 to 199. If 500 were appended and 100 examined, the 400 are limited to the 200
    // still kept. The larger of count and size is used, so a count below the log's size cannot
    // hide lines.
    const qint64 appended = qMax<qint64>(result.logAppended, size);
    const qint64 fresh = qBound<qint64>(0, appended - m_linesRead, size);
    // Oldest to newest, so the latest strength reported for an address replaces the earlier ones.
    for (qsizetype i = size - qsizetype(fresh); i < size; ++i) {
        const QRegularExpressionMatch match = deviceLinePattern().match(result.log.at(i));
        if (match.hasMatch())
            m_rssiByAddress.insert(match.captured(1).toUpper(), match.captured(2).toInt());
    }
    // The count never goes back, so a snapshot with a smaller count does not cause lines to be
    // examined again.
    m_linesRead = qMax(m_linesRead, appended);

    // The whole device list is merged every time, not only new entries, so known rows pick up
    // fresh strengths. Both sides of the lookup use upper-case addresses.
    for (const BluetoothDeviceEntry &entry : result.devices) {
        const QString key = BluetoothDeviceListModel::addressFromEntry(entry);
        m_devices.upsert(entry, m_rssiByAddress.value(key, 0));
    }
}

void BluetoothQmlController::onScanFinished()
{
    m_scanPollTimer.stop();
    // A last look at the shared progress takes in what arrived after the timer's final tick. It
    // must come before the progress is released below.
    pollScanProgress();

    const QFuture<BluetoothScanResult> future = m_scanWatcher.future();
    // A future without a result has nothing to read, so a default result takes its place.
    const BluetoothScanResult result = future.resultCount() > 0 ? future.result() : BluetoothScanResult();
    applySnapshot(result);
    if (result.error.isEmpty()) {
        setStatusText(QStringLiteral("Scan"));
    } else {
        setConnectionError(result.error);
        setStatusText(QStringLiteral("Scan error"));
    }
    // The progress is released before scanning turns false: a slot of scanningChanged may start
    // the next scan at once, and its new progress object must not be the one dropped here.
    m_scanProgress.reset();
    setScanning(false);
}

void BluetoothQmlController::cancelConnection()
{
    cancelConnect();
}

void BluetoothQmlController::disconnectDevice()
{
    closeSessionAsync();
    setConnected(false);
    setRemoteVisible(false);
    setConnectedName(QString());
    setRcLoading(false);
    setRcStatus(QString());

    m_rcModel.clear();
    m_lastRcScreen.clear();
    m_rcMaxX = 0;
    m_rcMaxY = 0;
    m_rcErrorText.clear();
    m_rcBatteryText.clear();
    m_rcValue1.clear();
    m_rcValue2.clear();
    // One signal serves the content size, error, battery and value properties, so it is sent after
    // all of them are cleared.
    emit rcObjectsChanged();
}

void BluetoothQmlController::backToDevices()
{
    disconnectDevice();
    if (m_scanning)
        return;
    QTimer::singleShot(kRescanAfterRemoteMs, Qt::PreciseTimer, this, [this] {
        // The state is checked again because a connect or scan may have begun during the 700 ms; a
        // scan started then would hide the remote view. With this object as context, the call is
        // dropped if the controller is destroyed first.
        if (!m_connected && !m_connecting && !m_scanning)
            startScan();
    });
}

void BluetoothQmlController::pressRemoteButton(int tag)
{
    pressRcButton(tag);
}

void BluetoothQmlController::closeSessionAsync()
{
    // The timers stop even without a session, and before it is given away, so no further tick
    // comes for a session that is closing.
    m_keepAliveTimer.stop();
    m_rcPollTimer.stop();
    if (!m_session)
        return;
    std::shared_ptr<BleSession> session = std::move(m_session);
    m_session.reset();
    // The send and the pause would block the GUI thread, so they run on the pool. The task holds
    // only the session, not the controller, which lets the destructor use this method too. The
    // stop frame goes out first, then 80 ms pass before the close.
    QThreadPool::globalInstance()->start([session]() mutable {
        bleSendOnSession(session, BleProtocol::buildStopTransmission(), 400, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
        bleCloseSession(session);
    });
}
