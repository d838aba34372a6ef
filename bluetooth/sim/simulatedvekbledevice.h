#pragma once

// One simulated Vek device on Bluetooth LE: what it advertises, how it can be opened and
// paired, its serial service, the answers it gives to the frames written to it, the faults
// it can be told to show, and a log of every write it received. Safe to use from any thread.

#include "bletypes.h"

#include <QDateTime>
#include <QHash>
#include <QList>

#include <functional>
#include <mutex>

class SimulatedVekBleDevice
{
public:
    enum class Fault {
        Silent,             // no answer at all
        Late,               // answers only after lateDelayMs
        Echo,               // only the written frame comes back
        Noise,              // a notification that is no frame before each answer
        StaleScreen,        // screen answers show the screen before the change
        WrongCrc,           // answers carry a broken CRC
        IncompleteFrame,    // answers lack their last byte
        DropUnreachable,    // the link is gone: writes report the status Unreachable
        DropCode,           // the link is gone: writes fail with the unreachable code
        UntrackedWrites,    // writes go out but cannot report their completion
        FailingWriteWithoutResponse, // a write without response is refused
        EmptyCachedCharacteristics,  // the cached characteristic list is empty
        DownloadRepeatedPacket,      // download: the packet after the fault packet repeats it
        DownloadSkippedPacket,       // download: the fault packet is left out
        DownloadDamagedPacket,       // download: the fault packet carries a broken CRC
        RefusedRegistrations,        // notification handlers cannot be registered
        DeniedCommandWrites,         // writes to the command characteristic fail with access denied
    };

    enum OpenWay : unsigned {
        OpenById = 0x1,
        OpenByAddressAuto = 0x2,
        OpenByAddressPublic = 0x4,
        OpenByAddressRandom = 0x8,
        AllOpenWays = 0xF
    };

    struct ScreenNode
    {
        // Builds the payload from the values of the universal fields, keyed by element id.
        std::function<QByteArray(const QHash<quint16, QString> &)> build;
        // Button tag to the index of the next node.
        QHash<quint8, int> next;
    };

    struct File
    {
        QString name;
        QByteArray content;
        QDateTime modified;
    };

    // Further services, listed after the serial and the access services. A characteristic with
    // a value answers reads with it and, once switched on, sends it as one notification.
    struct GattCharacteristic
    {
        QUuid uuid;
        quint32 properties = 0;
        QByteArray value;
    };
    struct GattService
    {
        QUuid uuid;
        QList<GattCharacteristic> characteristics;
    };
    static constexpr int ExtraServiceHandle = 10;
    static int extraCharacteristicHandle(int service, int characteristic)
    {
        return 10000 + service * 1000 + characteristic;
    }

    struct WriteRecord
    {
        quint32 kind = 0;
        QByteArray bytes;
        bool withoutResponse = false;
        qint64 timeMs = 0;
    };

    SimulatedVekBleDevice(quint64 address, const QString &name);

    quint64 address() const { return m_address; }
    QString deviceId() const;
    QString name() const;

    // Advertising.
    void setAddressType(int type);
    int addressType() const;
    void setEmptyNameAdvertisements(int count);
    void setRssiScript(const QList<qint16> &rssi);
    // Whether the advertisements carry the connectable flag (they do, set, by default).
    void setConnectable(bool known, bool connectable);
    void setAdvertisingIntervalMs(int ms);
    int advertisingIntervalMs() const;
    BleAdvertisement nextAdvertisement();

    // Opening.
    void setOpenWays(unsigned ways);
    unsigned openWays() const;
    void setIdQuerySupported(bool supported);
    bool idQuerySupported() const;
    void setDeviceWatchSupported(bool supported);
    bool deviceWatchSupported() const;
    void setAccessStatus(int status);
    int accessStatus() const;

    // Pairing.
    void setPaired(bool paired);
    bool paired() const;
    void setCanPair(bool canPair);
    bool canPair() const;
    // Outcomes of successive pairing calls; the last one repeats.
    void setPairingStatuses(const QList<int> &statuses);
    int takePairingStatus();
    void setProtectionUsed(int level);
    int protectionUsed() const;
    // The request a custom pairing raises (kind 0: none).
    void setPairingRequest(unsigned kind, const QString &pin);
    BlePairingRequest pairingRequest() const;
    // How long a pairing call takes; a cancel ends it at once.
    void setPairingDelayMs(int ms);
    int pairingDelayMs() const;
    int pairingCalls() const;
    void countPairingCall();

    // The serial service and its characteristics by kind.
    static QList<quint32> allKinds();
    static QUuid characteristicUuid(quint32 kind);
    static quint32 characteristicProperties(quint32 kind);
    void removeCharacteristic(quint32 kind);
    void removeService();
    bool hasService() const;
    QList<quint32> kinds() const;
    // The characteristic that carries the answers: kind 2, else 4, else 10; 0 when none.
    quint32 answerKind() const;

    // Answers.
    void setFault(Fault fault, bool on = true);
    bool fault(Fault fault) const;
    void setChunkSize(int bytes);
    int chunkSize() const;
    void setLatencyMs(int ms);
    int latencyMs() const;
    void setLateDelayMs(int ms);
    int lateDelayMs() const;
    // Answers delivered on the writing thread before the write returns.
    void setAnswersInsideWrite(bool inside);
    bool answersInsideWrite() const;
    // The next `times` frames of `command` get no answer; negative: none ever does.
    void setUnanswered(quint16 command, int times);
    void setSerialNumber(const QString &serial);
    void setScreenGraph(const QList<ScreenNode> &nodes, int start);
    int currentScreen() const;
    QString fieldValue(quint16 elementId) const;
    // The screen this device starts with, as the device encodes it.
    static QByteArray defaultScreenPayload();

    void setExtraServices(const QList<GattService> &services);
    QList<GattService> extraServices() const;
    // The characteristic of an extra handle; false when the handle names none.
    bool extraCharacteristic(int handle, GattCharacteristic *out) const;
    // The link reads as up this many times, then as down; negative: always up.
    void setConnectedReads(int reads);
    bool takeConnectedRead();

    // Files: listed by 0x0402 (size from the content), sent by 0x0403 in packets of
    // `downloadPacketSize` bytes, one per stop frame after the first; an unknown name gives one
    // empty packet. 0x0404 packets are answered with `uploadAckCommand` (0x0001).
    void setFiles(const QList<File> &files);
    QList<File> files() const;
    // The file list payload of `files`.
    static QByteArray fileListPayload(const QList<File> &files);
    void setDownloadPacketSize(int bytes);
    // The packet (from 1) the download faults act on.
    void setDownloadFaultPacket(int packet);
    void setUploadAckCommand(quint16 command);

    // Takes the bytes written to the command characteristic and gives the notifications to
    // send back, each one a frame or a piece of noise, before they are cut into chunks.
    QList<QByteArray> respond(const QByteArray &written);

    void recordWrite(const WriteRecord &record);
    QList<WriteRecord> writeLog() const;
    void clearWriteLog();

private:
    QByteArray screenPayloadLocked(int node) const;
    QList<QByteArray> answerFrameLocked(const QByteArray &frame);
    // The next download packet for a stop frame; empty when no download runs.
    QByteArray nextDownloadPacketLocked();
    QByteArray downloadPacketLocked(int number);

    const quint64 m_address;
    mutable std::mutex m_mutex;
    QString m_name;
    int m_addressType = BleAddressType::Public;
    int m_emptyNameAdvertisements = 0;
    int m_advertisementCount = 0;
    QList<qint16> m_rssi{-60};
    int m_advertisingIntervalMs = 100;
    bool m_connectableKnown = true;
    bool m_connectable = true;
    unsigned m_openWays = AllOpenWays;
    bool m_idQuery = true;
    bool m_deviceWatch = true;
    int m_accessStatus = BleAccessStatus::Allowed;
    bool m_paired = false;
    bool m_canPair = true;
    QList<int> m_pairingStatuses{0};
    int m_protectionUsed = 2;
    BlePairingRequest m_pairingRequest{1, QString()};
    int m_pairingDelayMs = 0;
    int m_pairingCalls = 0;
    QHash<quint16, int> m_unanswered;
    bool m_service = true;
    QList<quint32> m_kinds;
    QHash<int, bool> m_faults;
    int m_chunkSize = 20;
    int m_latencyMs = 10;
    int m_lateDelayMs = 3000;
    bool m_insideWrite = false;
    QString m_serial = QStringLiteral("SIM00001");
    QList<ScreenNode> m_screens;
    int m_screen = 0;
    int m_shownScreen = -1;
    QHash<quint16, QString> m_fields;
    QByteArray m_received;
    QList<File> m_files;
    QList<GattService> m_extraServices;
    int m_connectedReads = -1;
    int m_downloadPacketSize = 128;
    int m_downloadFaultPacket = 2;
    quint16 m_uploadAck = 0x0001;
    // The download in progress: its packets and the number of the next one to send.
    QList<QByteArray> m_downloadChunks;
    int m_downloadNext = 0;
    QList<WriteRecord> m_writes;
};
