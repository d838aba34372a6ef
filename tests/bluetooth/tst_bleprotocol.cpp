/*
 * Pins down the bytes of the frames that BleProtocol builds and the way it reads them back. The
 * CRC is checked first, against fixed values and against a slow bit-by-bit division written here,
 * since the later tests rely on it. The builders are then compared with whole frames in hex. Last
 * come parsePacket and crcMatches, which judge a frame separately: the first accepts a wrong CRC,
 * so a caller that cares has to ask the second.
 */
#include "teststart.h"
#include "bleprotocol.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text));
}

quint16 crcOf(const QByteArray &bytes)
{
    return BleProtocol::crc16(reinterpret_cast<const quint8 *>(bytes.constData()), int(bytes.size()));
}

// The remainder of the bytes as one big-endian bit string divided by x^16 + x^12 + x^5 + 1.
quint16 polynomialRemainder(const QByteArray &bytes)
{
    // No zero bits are appended to the message, unlike in many CRC-16 variants. Anything shorter
    // than 17 bits is therefore its own remainder, which is why 0x7F gives 0x7F.
    quint32 reg = 0;
    for (char c : bytes) {
        for (int bit = 7; bit >= 0; --bit) {
            // The register stays below 0x10000 between steps, so one subtraction is enough. For
            // the bytes 01 00 00 the last shift gives 0x10000, and the XOR with 0x11021 leaves
            // 0x1021.
            reg = (reg << 1) | ((quint8(c) >> bit) & 1);
            if (reg & 0x10000)
                reg ^= 0x11021;
        }
    }
    return quint16(reg);
}

} // namespace

class TestBleProtocol : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void crcCheckValues_data();
    void crcCheckValues();
    void crcIsThePolynomialRemainder();
    void frames_data();
    void frames();
    void buttonPressForEveryTag();
    void nameIgnoresTheNamePassed();
    void gpsPayload();
    void oversizedPayloadGivesNoFrame();
    void parsePacket_data();
    void parsePacket();
    void parseLeavesOutputsOnFailure();
    void crcMatches_data();
    void crcMatches();
};

void TestBleProtocol::crcCheckValues_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("crc");
    QTest::newRow("none") << QByteArray() << 0;
    QTest::newRow("one byte 0x00") << hex("00") << 0x00;
    QTest::newRow("one byte 0x7f") << hex("7f") << 0x7F;
    QTest::newRow("one byte 0xff") << hex("ff") << 0xFF;
    QTest::newRow("abc") << QByteArray("abc") << 0x1EE4;
    // These are the first 17 bytes of the stop frame, and the result is what stands in its last
    // two, high byte first.
    QTest::newRow("stop frame") << hex("0013000000000000000005000100010001") << 0x4F13;
}

void TestBleProtocol::crcCheckValues()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, crc);
    QCOMPARE(crcOf(bytes), quint16(crc));
    // A null pointer or a negative length counts as no bytes, whatever the other argument says.
    QCOMPARE(BleProtocol::crc16(nullptr, 5), quint16(0));
    QCOMPARE(BleProtocol::crc16(reinterpret_cast<const quint8 *>("abc"), -1), quint16(0));
}

void TestBleProtocol::crcIsThePolynomialRemainder()
{
    // The fixed seed makes a failure repeatable. The lengths start at 2, the longest message that
    // is still its own remainder, and go on to 3, where the division begins to matter.
    QRandomGenerator rng(20240315);
    for (int length : {2, 3, 17, 64, 1000}) {
        QByteArray bytes(length, '\0');
        for (char &c : bytes)
            c = char(rng.bounded(256));
        QCOMPARE(crcOf(bytes), polynomialRemainder(bytes));
    }
}

void TestBleProtocol::frames_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("stop") << BleProtocol::buildStopTransmission() << hex("00130000000000000000050001000100014F13");
    QTest::newRow("stop by buildPacket")
        << BleProtocol::buildPacket(0x0001, QByteArray(), 1, 1) << hex("00130000000000000000050001000100014F13");
    QTest::newRow("rc request") << BleProtocol::buildRcRequest() << hex("00130000000000000000050001000105014A13");
    QTest::newRow("auth") << BleProtocol::buildDeviceAuthRequest() << hex("00130000000000000000050001000104064B14");
    QTest::newRow("serial") << BleProtocol::buildDeviceSerialRequest()
                            << hex("00130000000000000000050001000104054B17");
    QTest::newRow("button 0x10") << BleProtocol::buildButtonPressPacket(0x10)
                                 << hex("0014000000000000000005000100010501108209");
    // The 0x1234 goes into the payload low byte first, as 34 12, while the length and the command
    // of the header have their high byte first. The text follows with a closing zero byte.
    QTest::newRow("universal 0x1234 '7'") << BleProtocol::buildUniversalValuePacket(0x1234, QStringLiteral("7"))
                                          << hex("00180000000000000000050001000105010034123700F9A1");
    // An empty text leaves only its closing zero byte, which is the same payload as tag 0.
    QTest::newRow("edited empty equals button 0")
        << BleProtocol::buildEditedValuePacket(QString()) << BleProtocol::buildButtonPressPacket(0);
    QTest::newRow("download a.txt") << BleProtocol::buildFileDownloadRequest(QStringLiteral("a.txt"))
                                    << hex("0019000000000000000005000100010403612E747874002CC5");
    // The payload is the name, a zero byte and the count 3 in two bytes: 5 + 1 + 2 = 8, so the
    // length is 27, or 0x1B.
    QTest::newRow("upload first f.bin 3") << BleProtocol::buildFileUploadFirstPacket(QStringLiteral("f.bin"), 3)
                                          << hex("001B000000000000000005000000000404662E62696E000003576B");
    QTest::newRow("name") << BleProtocol::buildDeviceNamePacket(QStringLiteral("Merovan"))
                          << hex("00210000000000000000050001000105004D45524F56414E2052454D4F54459686");
    // The CRC is computed from the frame itself, so this row proves the first 17 bytes and the
    // place of the CRC, not its value.
    const QByteArray fileList = BleProtocol::buildFileListRequest();
    QTest::newRow("file list") << fileList
                               << hex("0013000000000000000005000100010402")
                                      + QByteArray(1, char(crcOf(fileList.left(17)) >> 8))
                                      + QByteArray(1, char(crcOf(fileList.left(17)) & 0xFF));
    const QByteArray data = hex("010203");
    // The 2 and the 5 stand in the two header fields that hold 1 and 1 in a single frame. The CRC
    // is left out of the comparison.
    const QByteArray upload = BleProtocol::buildFileUploadDataPacket(data, 2, 5);
    QTest::newRow("upload data 2 of 5") << upload.left(upload.size() - 2)
                                        << hex("0016000000000000000005000200050404010203");
}

void TestBleProtocol::frames()
{
    QFETCH(QByteArray, frame);
    QFETCH(QByteArray, expected);
    QCOMPARE(frame.toHex().toUpper(), expected.toHex().toUpper());
}

void TestBleProtocol::buttonPressForEveryTag()
{
    for (int tag = 0; tag < 256; ++tag) {
        const QByteArray frame = BleProtocol::buildButtonPressPacket(quint8(tag));
        QCOMPARE(frame.size(), 20);
        QCOMPARE(frame.left(17), hex("0014000000000000000005000100010501"));
        QCOMPARE(quint8(frame[17]), quint8(tag));
        // The tag is the last byte the CRC covers and enters the remainder unshifted, so it
        // changes only the low byte. For tag 0x10 that is 0x10 ^ 0x19 = 0x09.
        QCOMPARE(quint8(frame[18]), quint8(0x82));
        QCOMPARE(quint8(frame[19]), quint8(tag ^ 0x19));
    }
}

void TestBleProtocol::nameIgnoresTheNamePassed()
{
    const QByteArray a = BleProtocol::buildDeviceNamePacket(QString());
    QCOMPARE(BleProtocol::buildDeviceNamePacket(QStringLiteral("something much longer than fourteen")), a);
    // 33 bytes are 19 of frame and 14 of fixed text, whatever name is passed.
    QCOMPARE(a.size(), 33);
    QVERIFY(BleProtocol::crcMatches(a));
}

void TestBleProtocol::gpsPayload()
{
    const QByteArray frame = BleProtocol::buildGpsPacket(0x7A, 0x0102030405060708ull, 1.5f, -2.0f, 0xA1B2C3D4u);
    quint16 command = 0;
    QByteArray payload;
    QVERIFY(BleProtocol::parsePacket(frame, &command, &payload));
    QCOMPARE(command, quint16(0x0407));
    // The numbers go out high byte first, the floats as their IEEE 754 bits: 1.5 is 3fc00000 and
    // -2 is c0000000. The payload has 1 + 8 + 4 + 4 + 4 = 21 bytes.
    QCOMPARE(payload.toHex(), QByteArray("7a01020304050607083fc00000c0000000a1b2c3d4"));
    QVERIFY(BleProtocol::crcMatches(frame));
}

void TestBleProtocol::oversizedPayloadGivesNoFrame()
{
    // The length field has 16 bits and counts the whole frame, so the payload may have 65535 - 19
    // = 65516 bytes. One more gives an empty array, not a frame with a wrapped length.
    const QByteArray largest(BleProtocol::MaxPayloadSize, 'x');
    const QByteArray frame = BleProtocol::buildPacket(0x0404, largest, 1, 1);
    QCOMPARE(frame.size(), 65535);
    QCOMPARE(frame.left(2), hex("FFFF"));
    QVERIFY(BleProtocol::crcMatches(frame));
    QVERIFY(BleProtocol::buildPacket(0x0404, largest + 'x', 1, 1).isEmpty());
    QVERIFY(BleProtocol::buildFileUploadDataPacket(QByteArray(70000, 'y'), 1, 1).isEmpty());
}

void TestBleProtocol::parsePacket_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("payload");
    const QByteArray stop = BleProtocol::buildStopTransmission();
    const QByteArray download = BleProtocol::buildFileDownloadRequest(QStringLiteral("a.txt"));
    QTest::newRow("18 bytes") << stop.left(18) << false << 0 << QByteArray();
    QTest::newRow("19-byte frame") << stop << true << 0x0001 << QByteArray();
    QTest::newRow("length 25, 24 given") << download.left(24) << false << 0 << QByteArray();
    // The explicit size 6 keeps the closing zero byte, which belongs to the payload.
    QTest::newRow("trailing bytes ignored") << download + hex("DEADBEEF") << true << 0x0403 << QByteArray("a.txt\0", 6);
    QByteArray zeroLength = stop;
    zeroLength[0] = 0;
    zeroLength[1] = 0;
    // A length field of 0 does not make parsePacket fail as long as 19 bytes are there; crcMatches
    // refuses the same bytes.
    QTest::newRow("length 0 in 19 bytes") << zeroLength << true << 0x0001 << QByteArray();
    QByteArray badCrc = download;
    badCrc[badCrc.size() - 1] = char(badCrc[badCrc.size() - 1] ^ 0xFF);
    QTest::newRow("wrong crc accepted") << badCrc << true << 0x0403 << QByteArray("a.txt\0", 6);
}

void TestBleProtocol::parsePacket()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, ok);
    QFETCH(int, command);
    QFETCH(QByteArray, payload);
    quint16 gotCommand = 0;
    QByteArray gotPayload;
    QCOMPARE(BleProtocol::parsePacket(frame, &gotCommand, &gotPayload), ok);
    QCOMPARE(int(gotCommand), command);
    QCOMPARE(gotPayload, payload);
    QCOMPARE(BleProtocol::parsePacket(frame, nullptr, nullptr), ok);
}

void TestBleProtocol::parseLeavesOutputsOnFailure()
{
    // Values other than the defaults are needed here: with 0 and an empty array, an output cleared
    // on failure would look the same as one left alone.
    quint16 command = 0xBEEF;
    QByteArray payload("kept");
    QVERIFY(!BleProtocol::parsePacket(hex("0013"), &command, &payload));
    QCOMPARE(command, quint16(0xBEEF));
    QCOMPARE(payload, QByteArray("kept"));
}

void TestBleProtocol::crcMatches_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("matches");
    const QByteArray download = BleProtocol::buildFileDownloadRequest(QStringLiteral("a.txt"));
    QTest::newRow("built frame") << download << true;
    QTest::newRow("trailing bytes") << download + hex("00") << true;
    QByteArray flipped = download;
    // The payload starts at byte 17, so this changes its second byte while the length and the
    // stored CRC stay as they were.
    flipped[18] = char(flipped[18] ^ 0x01);
    QTest::newRow("payload bit flipped") << flipped << false;
    QTest::newRow("cut") << download.left(download.size() - 1) << false;
    QTest::newRow("short") << download.left(10) << false;
    QByteArray zeroLength = BleProtocol::buildStopTransmission();
    zeroLength[0] = 0;
    zeroLength[1] = 0;
    QTest::newRow("length field 0") << zeroLength << false;
}

void TestBleProtocol::crcMatches()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, matches);
    QCOMPARE(BleProtocol::crcMatches(frame), matches);
}

MEROVAN_TEST_GUILESS_MAIN(TestBleProtocol)
#include "tst_bleprotocol.moc"
