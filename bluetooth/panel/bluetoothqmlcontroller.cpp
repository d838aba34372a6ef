#include "bluetoothqmlcontroller.h"

#include "blebackend.h"
#include "blebackendfactory.h"

#include <QMutexLocker>
#include <QRegularExpression>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace {

constexpr int kScanPollMs = 100;
constexpr int kKeepAliveMs = 650;
constexpr int kRcPollMs = 1000;
constexpr int kRescanAfterRemoteMs = 700;

const QRegularExpression &deviceLinePattern()
{
    static const QRegularExpression pattern(QStringLiteral("RX DEV addr=([0-9A-Fa-f:]{17}).*rssi=(-?\\d+)dBm"));
    return pattern;
}

} // namespace

BluetoothQmlController::BluetoothQmlController(QObject *parent)
    : QObject(parent)
{
    m_scanPollTimer.setInterval(kScanPollMs);
    m_keepAliveTimer.setInterval(kKeepAliveMs);
    m_rcPollTimer.setInterval(kRcPollMs);

    connect(&m_scanPollTimer, &QTimer::timeout, this, &BluetoothQmlController::pollScanProgress);
    connect(&m_keepAliveTimer, &QTimer::timeout, this, &BluetoothQmlController::onKeepAlive);
    connect(&m_rcPollTimer, &QTimer::timeout, this, &BluetoothQmlController::onPollTimer);
    connect(&m_scanWatcher, &QFutureWatcherBase::finished, this, &BluetoothQmlController::onScanFinished);

    setStatusText(QStringLiteral("Scan"));
}

// Running tasks are neither waited for nor cancelled: they hold their own inputs and backend,
// and their results are dropped with the watcher.
BluetoothQmlController::~BluetoothQmlController()
{
    closeSessionAsync();
}

void BluetoothQmlController::setBackend(std::shared_ptr<BleBackend> backend)
{
    m_backend = std::move(backend);
}

std::shared_ptr<BleBackend> BluetoothQmlController::backend()
{
    if (!m_backend)
        m_backend = std::shared_ptr<BleBackend>(BleBackendFactory::create());
    return m_backend;
}

void BluetoothQmlController::setScanning(bool value)
{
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
    m_scanProgress = QSharedPointer<BluetoothScanProgress>::create();
    m_linesRead = 0;
    setStatusText(QStringLiteral("Scanning..."));
    setScanning(true);
    m_scanPollTimer.start();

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
    const qint64 appended = qMax<qint64>(result.logAppended, size);
    const qint64 fresh = qBound<qint64>(0, appended - m_linesRead, size);
    for (qsizetype i = size - qsizetype(fresh); i < size; ++i) {
        const QRegularExpressionMatch match = deviceLinePattern().match(result.log.at(i));
        if (match.hasMatch())
            m_rssiByAddress.insert(match.captured(1).toUpper(), match.captured(2).toInt());
    }
    m_linesRead = qMax(m_linesRead, appended);

    for (const BluetoothDeviceEntry &entry : result.devices) {
        const QString key = BluetoothDeviceListModel::addressFromEntry(entry);
        m_devices.upsert(entry, m_rssiByAddress.value(key, 0));
    }
}

void BluetoothQmlController::onScanFinished()
{
    m_scanPollTimer.stop();
    pollScanProgress();

    const QFuture<BluetoothScanResult> future = m_scanWatcher.future();
    const BluetoothScanResult result = future.resultCount() > 0 ? future.result() : BluetoothScanResult();
    applySnapshot(result);
    if (result.error.isEmpty()) {
        setStatusText(QStringLiteral("Scan"));
    } else {
        setConnectionError(result.error);
        setStatusText(QStringLiteral("Scan error"));
    }
    m_scanProgress.reset();
    setScanning(false);
}

void BluetoothQmlController::connectDevice(int row)
{
    Q_UNUSED(row);
}

void BluetoothQmlController::connectDevice(const QString &address, int addressType, const QString &deviceId,
                                           const QString &displayName)
{
    Q_UNUSED(address);
    Q_UNUSED(addressType);
    Q_UNUSED(deviceId);
    Q_UNUSED(displayName);
}

void BluetoothQmlController::cancelConnect()
{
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

    m_rcObjects.clear();
    m_lastRcScreen.clear();
    m_rcMaxX = 0;
    m_rcMaxY = 0;
    m_rcErrorText.clear();
    m_rcBatteryText.clear();
    m_rcValue1.clear();
    m_rcValue2.clear();
    emit rcObjectsChanged();
}

void BluetoothQmlController::backToDevices()
{
    disconnectDevice();
    if (m_scanning)
        return;
    QTimer::singleShot(kRescanAfterRemoteMs, Qt::PreciseTimer, this, [this] {
        if (!m_connected && !m_connecting && !m_scanning)
            startScan();
    });
}

void BluetoothQmlController::refreshRc()
{
}

void BluetoothQmlController::pressRcButton(int tag)
{
    Q_UNUSED(tag);
}

void BluetoothQmlController::pressRemoteButton(int tag)
{
    pressRcButton(tag);
}

void BluetoothQmlController::submitRemoteEdit(int elementId, const QString &value)
{
    Q_UNUSED(elementId);
    Q_UNUSED(value);
}

void BluetoothQmlController::onKeepAlive()
{
}

void BluetoothQmlController::onPollTimer()
{
}

void BluetoothQmlController::closeSessionAsync()
{
    m_keepAliveTimer.stop();
    m_rcPollTimer.stop();
}
