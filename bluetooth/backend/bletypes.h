#pragma once

// Values and result records of the Bluetooth LE backends. The status numbers are those of the
// platform the device software was written for, so that logs and error texts read the same.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>

namespace BleGattStatus {
enum : int { Success = 0, Unreachable = 1, ProtocolError = 2, AccessDenied = 3 };
}

namespace BleAccessStatus {
enum : int { Unspecified = 0, Allowed = 1, DeniedByUser = 2, DeniedBySystem = 3 };
}

namespace BlePairingStatus {
enum : int {
    Paired = 0,
    NotReadyToPair,
    NotPaired,
    AlreadyPaired,
    ConnectionRejected,
    TooManyConnections,
    HardwareFailure,
    AuthenticationTimeout,
    AuthenticationNotAllowed,
    AuthenticationFailure,
    NoSupportedProfiles,
    ProtectionLevelCouldNotBeMet,
    AccessDenied,
    InvalidCeremonyData,
    PairingCanceled,
    OperationAlreadyInProgress,
    RequiredHandlerNotRegistered,
    RejectedByHandler,
    RemoteDeviceHasAssociation,
    Failed
};
}

namespace BleProtectionLevel {
// NoLevel: pair without asking for a level.
enum : int { NoLevel = -1, Default = 0, None = 1, Encryption = 2, EncryptionAndAuthentication = 3 };
}

namespace BlePairingKind {
enum : unsigned { ConfirmOnly = 1, DisplayPin = 2, ProvidePin = 4, ConfirmPinMatch = 8 };
}

namespace BleAddressType {
enum : int { Public = 0, Random = 1, Unspecified = 2 };
}

namespace BleClientConfiguration {
enum : int { None = 0, Notify = 1, Indicate = 2 };
}

namespace BleProperty {
enum : quint32 {
    Broadcast = 0x1,
    Read = 0x2,
    WriteWithoutResponse = 0x4,
    Write = 0x8,
    Notify = 0x10,
    Indicate = 0x20
};
}

// The device's serial service.
inline const QUuid kBleSerialServiceUuid{0x0000FEFB, 0x0000, 0x1000, 0x80, 0x00, 0x00, 0x80, 0x5F, 0x9B, 0x34, 0xFB};

struct BleAdvertisement
{
    quint64 address = 0;
    int addressType = BleAddressType::Unspecified;
    QString localName;
    bool hasRssi = false;
    qint16 rssi = 0;
    // Whether the advertisement tells if the device accepts connections, and what it tells.
    bool hasConnectable = false;
    bool connectable = false;
};

// `ok`: the call completed; `error` tells why not.
struct BleCallResult
{
    bool ok = false;
    QString error;
};

struct BleLookupResult
{
    bool ok = false;
    QString error;
    QString deviceId;
    QString name;
};

// `supported` false: the backend has no such query; `error` then says so as well.
struct BleIdsResult
{
    bool ok = false;
    bool supported = true;
    QString error;
    QStringList ids;
};

struct BlePairingInfo
{
    bool ok = false;
    QString error;
    bool paired = false;
    bool canPair = false;
};

struct BlePairingRequest
{
    unsigned kind = 0;
    QString pin;
};

// `ok`: the pairing call completed and `status` holds its outcome.
struct BlePairResult
{
    bool ok = false;
    QString error;
    int status = BlePairingStatus::Failed;
    int protectionUsed = BleProtectionLevel::Default;
};

struct BleAccessResult
{
    bool ok = false;
    QString error;
    int status = BleAccessStatus::Unspecified;
};

struct BleService
{
    QUuid uuid;
    int handle = 0;
};

struct BleServicesResult
{
    bool ok = false;
    QString error;
    int status = BleGattStatus::Unreachable;
    QList<BleService> services;
};

// `kind` is the first 32 bits of the UUID, which name the role of the device's characteristics.
struct BleCharacteristic
{
    QUuid uuid;
    quint32 kind = 0;
    quint32 properties = 0;
    int handle = 0;
};

struct BleCharacteristicsResult
{
    bool ok = false;
    QString error;
    int status = BleGattStatus::Unreachable;
    QList<BleCharacteristic> characteristics;
};

struct BleReadResult
{
    bool ok = false;
    QString error;
    int status = BleGattStatus::Unreachable;
    QByteArray value;
};

// `callFailed`: the call itself was refused (nothing was sent); `untracked`: the write went
// out but its completion cannot be followed (the error then holds the no-interface code).
struct BleWriteResult
{
    bool ok = false;
    QString error;
    int status = BleGattStatus::Unreachable;
    bool callFailed = false;
    bool untracked = false;
};

struct BleSubscribeResult
{
    bool ok = false;
    QString error;
    quint64 token = 0;
};
