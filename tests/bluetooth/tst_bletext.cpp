/*
 * Pins the exact strings and values that the Bluetooth text helpers, the address parser, the log
 * helpers and the default wait rounding must give. No device or backend is involved: the calls
 * take plain values, and their results are compared with literals. Qt Test runs a _data slot first
 * to build a table, then runs the slot of the same name once for each row. In the texts table the
 * conversions already run while the rows are built, so the slot itself only compares two strings.
 */
#include "teststart.h"
#include "bletext.h"
#include "bletiming.h"
#include "bletypes.h"

#include <QRegularExpression>
#include <QTest>

class TestBleText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void texts_data();
    void texts();
    void addressRoundTrip_data();
    void addressRoundTrip();
    void addressRejected_data();
    void addressRejected();
    void logLineForm();
    void logCaps_data();
    void logCaps();
    void waitLengths_data();
    void waitLengths();
};

void TestBleText::texts_data()
{
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");

    // The cast gives a negative number where long is 32 bits wide, yet the text must still show
    // the eight hex digits without a sign.
    QTest::newRow("code without message") << hresultText(long(0x80650005)) << "0X80650005";
    QTest::newRow("code zero-padded") << hresultText(0x5) << "0X00000005";
    QTest::newRow("windows error") << windowsErrorText(1168) << "Windows error 1168";
    // The value's top byte is zero, so the digits must be padded to twelve or the first pair would
    // be lost.
    QTest::newRow("address padded") << bluetoothAddressText(0x00112233'44AAull) << "00:11:22:33:44:AA";
    QTest::newRow("guid") << guidText(kBleSerialServiceUuid) << "{0000FEFB-0000-1000-8000-00805F9B34FB}";
    QTest::newRow("type public") << bluetoothAddressTypeText(0) << "Public";
    QTest::newRow("type random") << bluetoothAddressTypeText(1) << "Random";
    QTest::newRow("type other") << bluetoothAddressTypeText(2) << "Unknown";
    QTest::newRow("gatt unreachable") << gattCommunicationStatusText(1) << "Unreachable";
    QTest::newRow("gatt other") << gattCommunicationStatusText(4) << "Status 4";
    QTest::newRow("access denied by system") << deviceAccessStatusText(3) << "DeniedBySystem";
    QTest::newRow("access negative") << deviceAccessStatusText(-1) << "Status -1";
    QTest::newRow("pairing first") << devicePairingStatusText(0) << "Paired";
    QTest::newRow("pairing handler") << devicePairingStatusText(17) << "RejectedByHandler";
    QTest::newRow("pairing last") << devicePairingStatusText(19) << "Failed";
    QTest::newRow("pairing beyond") << devicePairingStatusText(20) << "Status 20";
    QTest::newRow("protection") << devicePairingProtectionText(3) << "EncryptionAndAuthentication";
    QTest::newRow("protection other") << devicePairingProtectionText(4) << "Protection 4";
    QTest::newRow("kind pin") << devicePairingKindText(8) << "ConfirmPinMatch";
    // 3 sets two bits at once. Kinds are named only as single values, so a combination falls back
    // to its number, unlike the properties below, which are joined bit by bit.
    QTest::newRow("kind combined") << devicePairingKindText(3) << "Kind 3";
    QTest::newRow("kind zero") << devicePairingKindText(0) << "Kind 0";
    // 0x1A is 0x02 + 0x08 + 0x10, and the names come out from the lowest bit up.
    QTest::newRow("properties named") << gattCharacteristicPropertiesText(0x1A) << "Read|Write|Notify";
    QTest::newRow("properties high bit") << gattCharacteristicPropertiesText(0x201) << "Broadcast|WritableAuxiliaries";
    QTest::newRow("properties none") << gattCharacteristicPropertiesText(0) << "0X0";
    QTest::newRow("properties unnamed") << gattCharacteristicPropertiesText(0x400) << "0X400";
    QTest::newRow("hex") << bytesToHexText(QByteArray::fromHex("0AFF")) << "0A FF";
    QTest::newRow("hex empty") << bytesToHexText(QByteArray()) << "";
}

void TestBleText::texts()
{
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
}

void TestBleText::addressRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("colons") << "00:11:22:33:44:AA";
    QTest::newRow("dashes lower case") << "00-11-22-33-44-aa";
    QTest::newRow("no separators") << "0011223344Aa";
    QTest::newRow("blanks around") << "  00:11:22:33:44:aa \t";
}

void TestBleText::addressRoundTrip()
{
    QFETCH(QString, text);
    unsigned long long value = 0;
    QVERIFY(bluetoothAddressValue(text, &value));
    // All the spellings must give one number, and the way back always yields the upper-case form
    // with colons.
    QCOMPARE(value, 0x0011223344AAull);
    QCOMPARE(bluetoothAddressText(value), QStringLiteral("00:11:22:33:44:AA"));
}

void TestBleText::addressRejected_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("eleven digits") << "00:11:22:33:44:A";
    QTest::newRow("thirteen digits") << "00112233445566";
    QTest::newRow("not hex") << "00:11:22:33:44:GG";
    QTest::newRow("blank inside") << "00 11 22 33 44 AA";
    // Twelve characters long, so a length check alone would let it through, and general number
    // parsers accept a leading plus.
    QTest::newRow("sign") << "+0112233445A";
    QTest::newRow("empty") << "";
}

void TestBleText::addressRejected()
{
    QFETCH(QString, text);
    // 42 is a marker: a refused text must leave the caller's variable untouched.
    unsigned long long value = 42;
    QVERIFY(!bluetoothAddressValue(text, &value));
    QCOMPARE(value, 42ull);
    // The text here is a valid address, so the null output pointer alone must cause the refusal.
    QVERIFY(!bluetoothAddressValue(QStringLiteral("001122334455"), nullptr));
}

void TestBleText::logLineForm()
{
    const QString line = bluetoothLogLine(QStringLiteral("TX SCAN start"));
    // The time differs on each run, so only its shape is matched: hours to milliseconds, then two
    // blanks before the message.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d  TX SCAN start$")).match(line).hasMatch(),
             qPrintable(line));
}

void TestBleText::logCaps_data()
{
    QTest::addColumn<int>("limit");
    QTest::newRow("connect") << BleText::ConnectLogLimit;
    QTest::newRow("scan") << BleText::ScanLogLimit;
}

void TestBleText::logCaps()
{
    QFETCH(int, limit);
    QStringList log;
    for (int i = 1; i <= limit; ++i)
        addBluetoothLog(log, QStringLiteral("line %1").arg(i), limit);
    QCOMPARE(log.size(), limit);
    QVERIFY(log.first().endsWith(QLatin1String("  line 1")));
    addBluetoothLog(log, QStringLiteral("line %1").arg(limit + 1), limit);
    QCOMPARE(log.size(), limit);
    QVERIFY(log.first().endsWith(QLatin1String("  line 2")));
    QVERIFY(log.last().endsWith(QStringLiteral("  line %1").arg(limit + 1)));
}

void TestBleText::waitLengths_data()
{
    QTest::addColumn<int>("timeout");
    QTest::addColumn<int>("waited");
    // Waits are cut down to whole steps of 100 ms but never below one step: 150 gives 100, 5099
    // gives 5000, and 0 or -5 still gives 100.
    QTest::newRow("below two steps") << 150 << 100;
    QTest::newRow("zero") << 0 << 100;
    QTest::newRow("negative") << -5 << 100;
    QTest::newRow("two steps") << 250 << 200;
    QTest::newRow("five seconds") << 5000 << 5000;
    QTest::newRow("not a whole step") << 5099 << 5000;
}

void TestBleText::waitLengths()
{
    QFETCH(int, timeout);
    QFETCH(int, waited);
    QCOMPARE(BleTiming().effectiveWaitMs(timeout), waited);
}

MEROVAN_TEST_GUILESS_MAIN(TestBleText)
#include "tst_bletext.moc"
