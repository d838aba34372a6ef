/*
 * Turns addresses, GUIDs, status numbers and bytes into display text, and parses an address back
 * into its number. Status values that count up from zero go through namedValue(), which looks them
 * up by position; flag values are tested by bit or by case instead. Unknown values still produce a
 * text that contains the number, so a log line never loses it.
 */
#include "bletext.h"

#include <QObject>
#include <QTime>

QString bluetoothLogLine(const QString &text)
{
    return QStringLiteral("%1  %2").arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")), text);
}

void addBluetoothLog(QStringList &log, const QString &text, int limit)
{
    log.append(bluetoothLogLine(text));
    // The list grows by one line per call, so at limit 500 the 501st line pushes out exactly the
    // oldest one.
    if (log.size() > limit)
        log.erase(log.begin(), log.begin() + (log.size() - limit));
}

// The cast keeps the low 32 bits, so a negative code prints as eight digits. toUpper() covers the
// prefix too: 0x80004005 reads "0X80004005".
QString hresultText(long hr)
{
    // This system keeps no message table for these codes: the code stands alone.
    return QObject::tr("0x%1").arg(quint32(hr), 8, 16, QLatin1Char('0')).toUpper();
}

QString windowsErrorText(unsigned long code)
{
    return QObject::tr("Windows error %1").arg(code);
}

QString bluetoothAddressText(unsigned long long address)
{
    QStringList parts;
    // Starts with the highest of the six bytes and ignores anything above bit 47: 0x0123456789AB
    // becomes 01:23:45:67:89:AB.
    for (int shift = 40; shift >= 0; shift -= 8)
        parts.append(QStringLiteral("%1").arg((address >> shift) & 0xFF, 2, 16, QLatin1Char('0')).toUpper());
    return QObject::tr("%1:%2:%3:%4:%5:%6").arg(parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]);
}

// `*out` is written only on success, so a caller's earlier value survives a rejected text.
bool bluetoothAddressValue(const QString &text, unsigned long long *out)
{
    if (!out)
        return false;
    // Separators are dropped wherever they stand, so colon, dash and bare forms all reduce to the
    // same twelve digits.
    QString digits = text.trimmed();
    digits.remove(QLatin1Char(':'));
    digits.remove(QLatin1Char('-'));
    if (digits.size() != 12)
        return false;
    // toULongLong would accept a sign or a "0x" prefix; an address is twelve hex digits only.
    for (const QChar c : digits) {
        const bool hex = (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
        if (!hex)
            return false;
    }
    bool ok = false;
    const unsigned long long value = digits.toULongLong(&ok, 16);
    if (!ok)
        return false;
    *out = value;
    return true;
}

QString guidText(const QUuid &g)
{
    auto hex = [](quint64 v, int width) { return QStringLiteral("%1").arg(v, width, 16, QLatin1Char('0')); };
    // The first arg() call fills the nine lowest markers in one pass, and the second fills the
    // remaining %10 and %11.
    return QObject::tr("{%1-%2-%3-%4%5-%6%7%8%9%10%11}")
        .arg(hex(g.data1, 8), hex(g.data2, 4), hex(g.data3, 4), hex(g.data4[0], 2), hex(g.data4[1], 2),
             hex(g.data4[2], 2), hex(g.data4[3], 2), hex(g.data4[4], 2), hex(g.data4[5], 2))
        .arg(hex(g.data4[6], 2), hex(g.data4[7], 2))
        .toUpper();
}

namespace {

QString namedValue(int value, std::initializer_list<const char *> names, const char *otherwise)
{
    // The value is the index into `names`, so each list must keep the order of its enumeration in
    // bletypes.h. Negative or too large values use `otherwise`: 7 with four names gives "Status
    // 7".
    if (value >= 0 && value < int(names.size()))
        return QObject::tr(*(names.begin() + value));
    return QObject::tr(otherwise).arg(value);
}

} // namespace

QString bluetoothAddressTypeText(int type)
{
    if (type == 0)
        return QObject::tr("Public");
    if (type == 1)
        return QObject::tr("Random");
    return QObject::tr("Unknown");
}

QString gattCommunicationStatusText(int status)
{
    return namedValue(status, {"Success", "Unreachable", "ProtocolError", "AccessDenied"}, "Status %1");
}

QString deviceAccessStatusText(int status)
{
    return namedValue(status, {"Unspecified", "Allowed", "DeniedByUser", "DeniedBySystem"}, "Status %1");
}

QString devicePairingStatusText(int status)
{
    return namedValue(status,
                      {"Paired", "NotReadyToPair", "NotPaired", "AlreadyPaired", "ConnectionRejected",
                       "TooManyConnections", "HardwareFailure", "AuthenticationTimeout",
                       "AuthenticationNotAllowed", "AuthenticationFailure", "NoSupportedProfiles",
                       "ProtectionLevelCouldNotBeMet", "AccessDenied", "InvalidCeremonyData",
                       "PairingCanceled", "OperationAlreadyInProgress", "RequiredHandlerNotRegistered",
                       "RejectedByHandler", "RemoteDeviceHasAssociation", "Failed"},
                      "Status %1");
}

QString devicePairingProtectionText(int level)
{
    return namedValue(level, {"Default", "None", "Encryption", "EncryptionAndAuthentication"}, "Protection %1");
}

QString devicePairingKindText(unsigned kind)
{
    // The kinds are single bits, not consecutive numbers, so a combination such as 3 ends in the
    // default as "Kind 3".
    switch (kind) {
    case 1:
        return QObject::tr("ConfirmOnly");
    case 2:
        return QObject::tr("DisplayPin");
    case 4:
        return QObject::tr("ProvidePin");
    case 8:
        return QObject::tr("ConfirmPinMatch");
    default:
        return QObject::tr("Kind %1").arg(kind);
    }
}

QString gattCharacteristicPropertiesText(unsigned properties)
{
    static const char *const names[] = {"Broadcast", "Read", "WriteWithoutResponse", "Write", "Notify",
                                        "Indicate", "AuthenticatedSignedWrites", "ExtendedProperties",
                                        "ReliableWrites", "WritableAuxiliaries"};
    QStringList set;
    // 0x12 has bits 1 and 4 set and gives "Read|Notify". Bits from 10 upwards have no name and
    // show only when no named bit is set, as part of the hex number.
    for (int bit = 0; bit < 10; ++bit) {
        if (properties & (1u << bit))
            set.append(QObject::tr(names[bit]));
    }
    if (set.isEmpty())
        return QObject::tr("0x%1").arg(properties, 0, 16).toUpper();
    return set.join(QLatin1Char('|'));
}

QString bytesToHexText(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

bool isPyxProtocolService(const QString &text)
{
    // The text must have the braces and dashes that guidText() writes; only the case of the
    // letters is free.
    return text.compare(QLatin1String("{0000FEFB-0000-1000-8000-00805F9B34FB}"), Qt::CaseInsensitive) == 0;
}
