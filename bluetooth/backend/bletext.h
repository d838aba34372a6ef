#pragma once

// Texts shared by every Bluetooth operation: log lines, error codes, addresses, GUIDs and the
// names of the status values the backends report.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUuid>

namespace BleText {

// Newest lines kept in a connect log and in a scan log.
constexpr int ConnectLogLimit = 500;
constexpr int ScanLogLimit = 300;

// The texts of a failed wait for an asynchronous call.
inline constexpr char WaitNotCreated[] = "WinRT async operation was not created.";
inline constexpr char WaitInfoError[] = "WinRT async info error: %1";
inline constexpr char WaitStatusError[] = "WinRT async status error: %1";
inline constexpr char WaitError[] = "WinRT async error: %1";
inline constexpr char WaitErrorPlain[] = "WinRT async error.";
inline constexpr char WaitTimedOut[] = "WinRT async operation timed out.";

// A failure of the wait (one of the texts above) rather than of the call itself.
inline bool isWaitText(const QString &error)
{
    return error.startsWith(QLatin1String("WinRT async"));
}

// Result codes that callers look for in error texts.
constexpr quint32 CodeOk = 0x00000000;
constexpr quint32 CodeNotImplemented = 0x80004001;
constexpr quint32 CodeNoInterface = 0x80004002;
constexpr quint32 CodeFail = 0x80004005;
constexpr quint32 CodeInvalidArgument = 0x80070057;
constexpr quint32 CodeDeviceUnreachable = 0x80650005;

} // namespace BleText

QString bluetoothLogLine(const QString &text);
// Appends a log line and drops the oldest lines beyond `limit`.
void addBluetoothLog(QStringList &log, const QString &text, int limit);

QString hresultText(long hr);
QString windowsErrorText(unsigned long code);
QString bluetoothAddressText(unsigned long long address);
bool bluetoothAddressValue(const QString &text, unsigned long long *out);
QString guidText(const QUuid &guid);
QString bluetoothAddressTypeText(int type);
QString gattCommunicationStatusText(int status);
QString deviceAccessStatusText(int status);
QString devicePairingStatusText(int status);
QString devicePairingProtectionText(int level);
QString devicePairingKindText(unsigned kind);
QString gattCharacteristicPropertiesText(unsigned properties);
QString bytesToHexText(const QByteArray &bytes);
bool isPyxProtocolService(const QString &text);
