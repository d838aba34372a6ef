/*
 * Translates Qt Bluetooth's error enums into the statuses and error codes by which the Bluetooth
 * operations classify failures. Each enum has a mapper that takes Qt's own key name as the
 * explanation and picks one of two forms. coded() means the call failed and leaves the status at
 * -1; withStatus() means it completed with a GATT status other than success. QtBleErrors::apply()
 * later turns that difference into the ok flag.
 */
#include "qtbleerrors.h"

#include "bletext.h"
#include "bletypes.h"

#include <QMetaEnum>

namespace {

// The result codes the operations classify by.
constexpr quint32 kCodeAccessDenied = 0x80070005;
constexpr quint32 kCodeDisconnected = 0x80000013;
constexpr quint32 kCodeAuthentication = 0x80650005;
constexpr quint32 kCodeWrongThread = 0x8001010E;

template <typename Enum>
QString keyOf(Enum value)
{
    // valueToKey() returns null for a value the enum does not name; its number is shown instead,
    // so 42 would read "42".
    const char *key = QMetaEnum::fromType<Enum>().valueToKey(int(value));
    return key ? QString::fromLatin1(key) : QString::number(int(value));
}

QtBleFailure coded(quint32 code, const QString &why)
{
    // With -1, apply() sets ok to false and leaves the result's own status as it was.
    return {-1, QStringLiteral("%1 (%2)").arg(hresultText(long(code)), why)};
}

QtBleFailure withStatus(int status, const QString &why)
{
    // A status of 0 or more makes apply() set ok to true, so callers must check the status as well
    // as ok.
    return {status, QStringLiteral("%1 (%2)").arg(gattCommunicationStatusText(status), why)};
}

} // namespace

namespace QtBleErrors {

QtBleFailure controller(QLowEnergyController::Error error)
{
    const QString key = keyOf(error);
    // A device that cannot be reached counts as a completed call: ConnectionError gives ok with
    // Unreachable and a text ending in "(ConnectionError)". RemoteHostClosedError gives a failed
    // call with the disconnect code.
    switch (error) {
    case QLowEnergyController::AuthorizationError:
        return coded(kCodeAuthentication, key);
    case QLowEnergyController::MissingPermissionsError:
        return coded(kCodeAccessDenied, key);
    case QLowEnergyController::RemoteHostClosedError:
        return coded(kCodeDisconnected, key);
    case QLowEnergyController::UnknownRemoteDeviceError:
    case QLowEnergyController::ConnectionError:
    case QLowEnergyController::NetworkError:
        return withStatus(BleGattStatus::Unreachable, key);
    default:
        return coded(BleText::CodeFail, key);
    }
}

QtBleFailure service(QLowEnergyService::ServiceError error)
{
    const QString key = keyOf(error);
    switch (error) {
    case QLowEnergyService::CharacteristicReadError:
    case QLowEnergyService::CharacteristicWriteError:
    case QLowEnergyService::DescriptorReadError:
    case QLowEnergyService::DescriptorWriteError:
        // The device answered the request with an error of its own.
        return withStatus(BleGattStatus::ProtocolError, key);
    case QLowEnergyService::OperationError:
        // Asked while the service was not ready: its link is gone.
        return coded(kCodeDisconnected, key);
    default:
        return coded(BleText::CodeFail, key);
    }
}

QtBleFailure discovery(QBluetoothDeviceDiscoveryAgent::Error error)
{
    const QString key = keyOf(error);
    switch (error) {
    case QBluetoothDeviceDiscoveryAgent::MissingPermissionsError:
        return coded(kCodeAccessDenied, key);
    case QBluetoothDeviceDiscoveryAgent::UnsupportedPlatformError:
    case QBluetoothDeviceDiscoveryAgent::UnsupportedDiscoveryMethod:
        return coded(BleText::CodeNotImplemented, key);
    default:
        return coded(BleText::CodeFail, key);
    }
}

QtBleFailure localDevice(QBluetoothLocalDevice::Error error)
{
    const QString key = keyOf(error);
    // PairingError yields a pairing status, not a GATT one, and a bare key without a code, so it
    // belongs in a pairing result only.
    switch (error) {
    case QBluetoothLocalDevice::PairingError:
        // The pairing ran and did not succeed.
        return {BlePairingStatus::Failed, key};
    case QBluetoothLocalDevice::MissingPermissionsError:
        return coded(kCodeAccessDenied, key);
    default:
        return coded(BleText::CodeFail, key);
    }
}

QtBleFailure serviceInvalidated(const QString &why)
{
    // The same code as for RemoteHostClosedError, so a link that ended is recognised alike
    // whichever signal told of it.
    return coded(kCodeDisconnected, why);
}

QtBleFailure invalidArgument(const QString &why)
{
    return coded(BleText::CodeInvalidArgument, why);
}

QString notSupported(const QString &what)
{
    // Only the text is handed on; the -1 status is dropped, so the caller marks its result as
    // failed itself.
    return coded(BleText::CodeNotImplemented, QStringLiteral("%1 is not supported by Qt Bluetooth").arg(what)).text;
}

QString wrongThread()
{
    return coded(kCodeWrongThread, QStringLiteral("blocking call on the Bluetooth thread")).text;
}

} // namespace QtBleErrors
