#pragma once

// The object behind the Bluetooth panel's view: its properties and invokable methods. Scans,
// connects, remote-control commands, keepalives and closes run on the global thread pool and
// report back through future watchers; everything else here runs on the GUI thread. The
// panel's texts are fixed English and not translated.

#include "blepaneltiming.h"
#include "bleprotocol.h"
#include "blesession.h"
#include "bluetoothdevicelistmodel.h"
#include "bluetoothrcscreenmodel.h"
#include "bluetoothscan.h"

#include <QByteArray>
#include <QFutureWatcher>
#include <QHash>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QTimer>
#include <QVariantList>

#include <memory>

class BleBackend;

class BluetoothQmlController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool scanning READ scanning NOTIFY scanningChanged)
    Q_PROPERTY(bool connecting READ connecting NOTIFY connectingChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    Q_PROPERTY(QString connectingDeviceName READ connectingDeviceName NOTIFY connectingDeviceNameChanged)
    Q_PROPERTY(BluetoothDeviceListModel *devices READ devices CONSTANT)
    Q_PROPERTY(QString connectionText READ statusText NOTIFY statusTextChanged)
    Q_PROPERTY(QString connectionError READ connectionError NOTIFY connectionErrorChanged)
    Q_PROPERTY(bool remoteVisible READ remoteVisible NOTIFY remoteVisibleChanged)
    Q_PROPERTY(QString remoteTitle READ connectedName NOTIFY connectedNameChanged)
    Q_PROPERTY(int remoteContentWidth READ rcMaxX NOTIFY rcObjectsChanged)
    Q_PROPERTY(int remoteContentHeight READ rcMaxY NOTIFY rcObjectsChanged)
    Q_PROPERTY(QVariantList remoteObjects READ rcObjects NOTIFY rcObjectsChanged)
    Q_PROPERTY(BluetoothRcScreenModel *remoteScreen READ rcScreenModel CONSTANT)
    Q_PROPERTY(QString remoteErrorText READ rcErrorText NOTIFY rcObjectsChanged)
    Q_PROPERTY(QString remoteBatteryText READ rcBatteryText NOTIFY rcObjectsChanged)
    Q_PROPERTY(QString remoteValue1 READ rcValue1 NOTIFY rcObjectsChanged)
    Q_PROPERTY(QString remoteValue2 READ rcValue2 NOTIFY rcObjectsChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)
    Q_PROPERTY(QString connectedName READ connectedName NOTIFY connectedNameChanged)
    Q_PROPERTY(bool rcLoading READ rcLoading NOTIFY rcLoadingChanged)
    Q_PROPERTY(QString rcStatus READ rcStatus NOTIFY rcStatusChanged)
    Q_PROPERTY(QVariantList rcObjects READ rcObjects NOTIFY rcObjectsChanged)
    Q_PROPERTY(int rcMaxX READ rcMaxX NOTIFY rcObjectsChanged)
    Q_PROPERTY(int rcMaxY READ rcMaxY NOTIFY rcObjectsChanged)
    Q_PROPERTY(QString rcErrorText READ rcErrorText NOTIFY rcObjectsChanged)
    Q_PROPERTY(QString rcBatteryText READ rcBatteryText NOTIFY rcObjectsChanged)
    Q_PROPERTY(QString rcValue1 READ rcValue1 NOTIFY rcObjectsChanged)
    Q_PROPERTY(QString rcValue2 READ rcValue2 NOTIFY rcObjectsChanged)

public:
    // The kind of a remote-control command; the answer to a poll is applied more cautiously.
    enum class RcRequestKind { Refresh = 1, Button = 2, Edit = 3, Poll = 4 };

    explicit BluetoothQmlController(QObject *parent = nullptr);
    ~BluetoothQmlController() override;

    // The backend the radio work runs on; without one set, the first scan takes the one that
    // MEROVAN_BLE_BACKEND chooses. Tasks keep their own reference.
    void setBackend(std::shared_ptr<BleBackend> backend);
    std::shared_ptr<BleBackend> backend();
    // The answer timeouts of the connect and the remote-control commands.
    void setPanelTiming(const BlePanelTiming &timing) { m_panelTiming = timing; }

    bool scanning() const { return m_scanning; }
    bool connecting() const { return m_connecting; }
    QString statusText() const { return m_statusText; }
    QString connectingDeviceName() const { return m_connectingDeviceName; }
    BluetoothDeviceListModel *devices() { return &m_devices; }
    QString connectionError() const { return m_connectionError; }
    bool remoteVisible() const { return m_remoteVisible; }
    bool connected() const { return m_connected; }
    QString connectedName() const { return m_connectedName; }
    bool rcLoading() const { return m_rcLoading; }
    QString rcStatus() const { return m_rcStatus; }
    // One map per drawn object, made when asked for; the view reads the model.
    QVariantList rcObjects() const;
    BluetoothRcScreenModel *rcScreenModel() { return &m_rcModel; }
    int rcMaxX() const { return m_rcMaxX; }
    int rcMaxY() const { return m_rcMaxY; }
    QString rcErrorText() const { return m_rcErrorText; }
    QString rcBatteryText() const { return m_rcBatteryText; }
    QString rcValue1() const { return m_rcValue1; }
    QString rcValue2() const { return m_rcValue2; }

    // Each emits its change signal only when the value changes.
    void setScanning(bool value);
    void setConnecting(bool value);
    void setStatusText(const QString &value);
    void setConnectingDeviceName(const QString &value);
    void setConnectionError(const QString &value);
    void setRemoteVisible(bool value);
    void setConnected(bool value);
    void setConnectedName(const QString &value);
    void setRcLoading(bool value);
    void setRcStatus(const QString &value);

    Q_INVOKABLE void startScan();
    Q_INVOKABLE void connectDevice(int row);
    Q_INVOKABLE void connectDevice(const QString &address, int addressType, const QString &deviceId,
                                   const QString &displayName);
    Q_INVOKABLE void cancelConnect();
    Q_INVOKABLE void cancelConnection();
    Q_INVOKABLE void disconnectDevice();
    Q_INVOKABLE void backToDevices();
    Q_INVOKABLE void refreshRc();
    Q_INVOKABLE void pressRcButton(int tag);
    Q_INVOKABLE void pressRemoteButton(int tag);
    Q_INVOKABLE void submitRemoteEdit(int elementId, const QString &value);

    // Brings the device list up to date with a scan result or a copy of the scan's progress.
    void applySnapshot(const BluetoothScanResult &result);

    // Applies one screen answer of the device.
    void applyRcScreen(const QByteArray &payload);
    // One map per drawn object; the content size when the pointers are not null. Battery and
    // error objects set their texts directly.
    QVariantList rcScreenToVariantList(const BleProtocol::RcScreen &screen, int *contentWidth, int *contentHeight);
    // "#rrggbb" of a 0x00RRGGBB colour.
    static QString colorHex(quint32 colour);

signals:
    void scanningChanged();
    void connectingChanged();
    void statusTextChanged();
    void connectingDeviceNameChanged();
    void connectionErrorChanged();
    void remoteVisibleChanged();
    void connectedChanged();
    void connectedNameChanged();
    void rcLoadingChanged();
    void rcStatusChanged();
    void rcObjectsChanged();

private slots:
    void pollScanProgress();
    void onScanFinished();
    void onConnectAndInitialRcFinished();
    void onRcCommandFinished();
    void onKeepAlive();
    void onPollTimer();

private:
    friend class TestBluetoothQmlController;
    friend class TestBluetoothQmlScreen;
    friend class TestBluetoothPanelConnect;
    friend class TestBluetoothPanelCommands;
    friend class TestQtBleGatt;

    void closeSessionAsync();
    void runRcCommand(const QByteArray &packet, RcRequestKind kind);
    bool connectTaskRunning() const { return m_connectTaskActive || m_connectWatcher.isRunning(); }
    bool rcTaskRunning() const { return m_rcTaskActive || m_rcWatcher.isRunning(); }
    // The backend's clock when a backend is set, else the steady clock.
    qint64 clockNowMs() const;

    // What a screen shows: its rows, the size they need and the chrome's texts.
    struct RcScreenView
    {
        QList<RcScreenRow> rows;
        int contentWidth = 1;
        int contentHeight = 1;
        bool hasBattery = false;
        QString batteryText;
        bool hasError = false;
        QString errorText;
        // The first two values of the integer, float and universal objects.
        QString value1;
        QString value2;
    };
    // A row of previous whose object's bytes are those of the new row at its place is taken over.
    static RcScreenView rcScreenView(const BleProtocol::RcScreen &screen, const QList<RcScreenRow> &previous);
    static RcScreenRow rcScreenRow(const BleProtocol::RcObject &object);

    BluetoothDeviceListModel m_devices;
    QFutureWatcher<BluetoothScanResult> m_scanWatcher;
    QFutureWatcher<BleSessionResult> m_connectWatcher;
    QFutureWatcher<BleSessionResult> m_rcWatcher;
    std::shared_ptr<BleSession> m_session;
    std::shared_ptr<BleBackend> m_backend;
    QSharedPointer<BluetoothScanProgress> m_scanProgress;
    QTimer m_scanPollTimer;
    QTimer m_keepAliveTimer;
    QTimer m_rcPollTimer;
    QHash<QString, int> m_rssiByAddress;
    // Lines appended to the current scan's log that have been examined, counted from the
    // scan's start, also once the log drops its oldest lines.
    qint64 m_linesRead = 0;

    bool m_scanning = false;
    bool m_connecting = false;
    bool m_connected = false;
    bool m_remoteVisible = false;
    bool m_rcLoading = false;
    bool m_cancelRequested = false;
    bool m_forceRepairNext = false;
    // From the start of a task until its finished slot ran: the future alone reads as over
    // before its result has been handled.
    bool m_connectTaskActive = false;
    bool m_rcTaskActive = false;
    BlePanelTiming m_panelTiming;

    QString m_statusText;
    QString m_connectingDeviceName;
    QString m_connectedName;
    QString m_connectionError;
    QString m_rcStatus;

    QString m_lastAddress;
    int m_lastAddressType = 2;
    QString m_lastDeviceId;
    QString m_lastDisplayName;
    RcRequestKind m_lastRcKind = RcRequestKind::Refresh;

    BluetoothRcScreenModel m_rcModel;
    QByteArray m_lastRcScreen;
    qint64 m_lastRcScreenMs = 0;
    int m_rcMaxX = 0;
    int m_rcMaxY = 0;
    QString m_rcErrorText;
    QString m_rcBatteryText;
    QString m_rcValue1;
    QString m_rcValue2;
};
