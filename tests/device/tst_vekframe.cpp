/*
 * Checks the device frame format byte by byte, from the builders through the CRC to the field
 * readers. Data-driven slots take their rows from the slot of the same name ending in _data, and
 * the frames under test are compared with literal bytes, so a matching error in builder and reader
 * still shows. A frame is laid out high byte first: length (2), FF x 4, 00 x 4, channel (1), block
 * number (2), block count (2), command (2), payload, CRC (2). The last slots leave frames and
 * check a converter control byte and two user-visible texts.
 */
#include "vek2transport.h"
#include "vekframe.h"

#include <QTest>
#include "teststart.h"

namespace {

QByteArray hex(const char *text)
{
    // fromHex skips characters that are not hex digits, so a mistyped digit shortens the result
    // instead of raising an error.
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Plain CRC-16/XMODEM, to show where the frame CRC differs from it.
quint16 xmodem(const QByteArray &bytes)
{
    // The register starts at zero and is returned without a final xor.
    quint16 crc = 0;
    for (char c : bytes) {
        // The quint8 cast keeps bytes from 0x80 up from being shifted as negative numbers where
        // char is signed.
        crc ^= quint16(quint8(c) << 8);
        // One bit per pass: when the top bit is shifted out set, the polynomial is folded in. A
        // first byte 01 gives 0x0100, seven plain shifts make 0x8000, and the eighth yields
        // 0x1021, the same value as entry 1 of the table checked below.
        for (int i = 0; i < 8; ++i)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
    }
    return crc;
}

} // namespace

class TstVekFrame : public QObject
{
    Q_OBJECT

private slots:
    void workedFrames_data();
    void workedFrames();
    void crcTable();
    void crcDiffersFromXmodem();
    void crcCoversEveryByteButItself();
    void frameSizes_data();
    void frameSizes();
    void clockAndDelayedPayloads();
    void delayedStartPayload();
    void referencePayload();
    void fieldAccessors();
    void converterControlByte_data();
    void converterControlByte();
    void progressText_data();
    void progressText();
    void retryError();
};

void TstVekFrame::workedFrames_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("expected");
    // Read as fields: length 0x0013 = 19, channel 00, block 1 of 1, command 01 02, CRC 91 44. The
    // next three rows differ from this one only in the command and the CRC.
    QTest::newRow("read global status") << 0x00 << 0x0102 << hex("00 13 FF FF FF FF 00 00 00 00 00 00 01 00 01 01 02 91 44");
    QTest::newRow("ack") << 0x00 << 0x0001 << hex("00 13 FF FF FF FF 00 00 00 00 00 00 01 00 01 00 01 90 47");
    QTest::newRow("ack continue") << 0x00 << 0x0000 << hex("00 13 FF FF FF FF 00 00 00 00 00 00 01 00 01 00 00 90 46");
    QTest::newRow("repeat block") << 0x00 << 0x0002 << hex("00 13 FF FF FF FF 00 00 00 00 00 00 01 00 01 00 02 90 44");
    QTest::newRow("read measurement ch1") << 0x01 << 0x010F << hex("00 13 FF FF FF FF 00 00 00 00 01 00 01 00 01 01 0F 3B 18");
    // The cast is needed because a row value must have exactly the column's type, int. The bytes
    // 02 0C in the expected frame also pin the value of the constant.
    QTest::newRow("start new measurement") << 0xFF << int(VekCmd::CmdStartNewMeasurement)
                                           << hex("00 13 FF FF FF FF 00 00 00 00 FF 00 01 00 01 02 0C C8 E5");
}

void TstVekFrame::workedFrames()
{
    QFETCH(int, channel);
    QFETCH(int, command);
    QFETCH(QByteArray, expected);
    const QByteArray frame = buildShortFrameWithCrcBE(quint8(channel), quint16(command));
    // Comparing as spaced hex text makes a failure show readable bytes.
    QCOMPARE(frame.toHex(' '), expected.toHex(' '));
    QVERIFY(vekFrameCrcValid(frame));
    // A frame with an empty payload is the same frame.
    QCOMPARE(buildFrameWithPayload(quint8(channel), quint16(command), {}), expected);
}

void TstVekFrame::crcTable()
{
    // Entry n is the byte n after eight polynomial steps. Entries combine by xor, so entry 3 is
    // 0x1021 ^ 0x2042 = 0x3063; entry 255 checks the far end of the table.
    QCOMPARE(CRC16_table[0], quint16(0x0000));
    QCOMPARE(CRC16_table[1], quint16(0x1021));
    QCOMPARE(CRC16_table[2], quint16(0x2042));
    QCOMPARE(CRC16_table[3], quint16(0x3063));
    QCOMPARE(CRC16_table[255], quint16(0x1EF0));
}

void TstVekFrame::crcDiffersFromXmodem()
{
    const QByteArray frame = buildShortFrameWithCrcBE(0x00, VekCommand::CmdReadGlobalStatus);
    // The CRC does not cover its own two bytes, which leaves 17 of the 19.
    const QByteArray covered = frame.left(frame.size() - 2);
    QCOMPARE(vekFrameCrc(frame), quint16(0x9144));
    QCOMPARE(xmodem(covered), quint16(0x239A));
    // Equivalent form: XMODEM of all but the last two covered bytes, xor those two.
    const quint16 tail = vekReadU16(covered, int(covered.size()) - 2);
    // XMODEM of the first 15 bytes is 0x9046, and 0x9046 ^ 0x0102 = 0x9144. The frame CRC thus
    // takes the last two covered bytes in unshifted, while plain XMODEM over all 17 gives 0x239A.
    QCOMPARE(quint16(xmodem(covered.left(covered.size() - 2)) ^ tail), quint16(0x9144));
}

void TstVekFrame::crcCoversEveryByteButItself()
{
    // 19 + 108 = 127 bytes, so the loop below flips bytes 0 to 124, the length field and the whole
    // header included.
    const QByteArray frame = buildFrameWithPayload(0x03, VekCommand::CmdWriteChannelParameters, QByteArray(108, '\x5A'));
    const quint16 crc = vekFrameCrc(frame);
    for (int i = 0; i < frame.size() - 2; ++i) {
        QByteArray changed = frame;
        // A single flipped bit is the smallest possible damage and must already change the CRC.
        changed[i] = char(changed[i] ^ 0x01);
        QVERIFY2(vekFrameCrc(changed) != crc, qPrintable(QStringLiteral("byte %1").arg(i)));
        QVERIFY(!vekFrameCrcValid(changed));
    }
    QByteArray crcChanged = frame;
    // Only the stored CRC is damaged here: the computed value stays the same, and validation has
    // to fail on the comparison.
    crcChanged[crcChanged.size() - 1] = char(crcChanged[crcChanged.size() - 1] ^ 0xFF);
    QCOMPARE(vekFrameCrc(crcChanged), crc);
    QVERIFY(!vekFrameCrcValid(crcChanged));
}

void TstVekFrame::frameSizes_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("size");
    // The size is 19 bytes of header and CRC plus the payload, here nothing; the clock row below
    // is 19 + 8 = 27.
    QTest::newRow("short") << 0x0102 << QByteArray() << 19;
    QTest::newRow("reference comparison") << 0x0200 << buildReferenceComparisonPayload(0x1234) << 21;
    QTest::newRow("set clock") << 0x0201 << buildSetClockPayload(QDateTime(QDate(2025, 1, 5), QTime(14, 3, 9))) << 27;
    QTest::newRow("delayed start")
        << 0x0202 << buildStartMeasurementLaterPayload(QDateTime(QDate(2025, 1, 5), QTime(14, 3, 9)), {}, false, 0) << 36;
    QTest::newRow("global parameters") << 0x0205 << QByteArray(367, '\x01') << 386;
    QTest::newRow("channel parameters") << 0x020A << QByteArray(108, '\x02') << 127;
    // 1043 is 0x0413, so this row needs both bytes of the length field.
    QTest::newRow("largest") << 0x010F << QByteArray(1024, '\x03') << 1043;
}

void TstVekFrame::frameSizes()
{
    QFETCH(int, command);
    QFETCH(QByteArray, payload);
    QFETCH(int, size);
    const QByteArray frame = buildFrameWithPayload(0x07, quint16(command), payload);
    QCOMPARE(frame.size(), size);
    QCOMPARE(int(vekFrameLength(frame)), size);
    // Bytes 2 to 9 are fixed, whatever the command and payload.
    QCOMPARE(frame.mid(2, 8), hex("FF FF FF FF 00 00 00 00"));
    QCOMPARE(vekFrameChannel(frame), quint8(0x07));
    QCOMPARE(vekFrameBlockNumber(frame), quint16(1));
    QCOMPARE(vekFrameBlockCount(frame), quint16(1));
    QCOMPARE(vekFrameCommand(frame), quint16(command));
    QCOMPARE(vekFramePayload(frame), payload);
    QVERIFY(vekFrameCrcValid(frame));
}

void TstVekFrame::clockAndDelayedPayloads()
{
    const QDateTime moment(QDate(2025, 1, 5), QTime(14, 3, 9)); // a Sunday
    // Second, minute, hour, day, weekday, month, year: 09 03 0E is 14:03:09 and 07 E9 is 2025. The
    // weekday counts from Sunday = 1, unlike Qt, where Monday is 1 and Sunday 7.
    QCOMPARE(buildSetClockPayload(moment), hex("09 03 0E 05 01 01 07 E9"));
    // The delayed form puts the minute before the second and has 00 in the weekday's place, so the
    // two layouts can't be interchanged.
    QCOMPARE(buildDelayedDatePayload(moment), hex("03 09 0E 05 00 01 07 E9"));
    // Saturday is 7, Monday 2.
    QCOMPARE(buildSetClockPayload(QDateTime(QDate(2025, 1, 11), QTime(0, 0))).at(5), char(7));
    QCOMPARE(buildSetClockPayload(QDateTime(QDate(2025, 1, 6), QTime(0, 0))).at(5), char(2));
}

void TstVekFrame::delayedStartPayload()
{
    const QDateTime start(QDate(2025, 1, 5), QTime(14, 3, 9));
    const QDateTime end(QDate(2025, 12, 31), QTime(23, 58, 7));
    const QByteArray withoutEnd = buildStartMeasurementLaterPayload(start, end, false, 2);
    // With the flag false the end is sent as eight zero bytes although a valid end was passed; the
    // length stays 17 and the last argument still lands in the final byte.
    QCOMPARE(withoutEnd, hex("03 09 0E 05 00 01 07 E9 00 00 00 00 00 00 00 00 02"));
    const QByteArray withEnd = buildStartMeasurementLaterPayload(start, end, true, 1);
    // 3A 07 17 1F 00 0C 07 E9 is 23:58:07 on 31 December 2025, in the same order as the start.
    QCOMPARE(withEnd, hex("03 09 0E 05 00 01 07 E9 3A 07 17 1F 00 0C 07 E9 01"));
}

void TstVekFrame::referencePayload()
{
    QCOMPARE(buildReferenceComparisonPayload(0x7A98), hex("7A 98"));
}

void TstVekFrame::fieldAccessors()
{
    // Block number and count differ so that a swap of the two fields would be noticed.
    const QByteArray block = buildBlockFrame(0x02, VekCommand::CmdReadMeasurementData, 11, 12, hex("01 02 03"));
    QCOMPARE(vekFrameBlockNumber(block), quint16(11));
    QCOMPARE(vekFrameBlockCount(block), quint16(12));
    QCOMPARE(vekFramePayload(block), hex("01 02 03"));
    // Five bytes are too few for a header; the readers must answer with an empty payload and
    // command 0 rather than read past the end.
    QCOMPARE(vekFramePayload(QByteArray(5, '\0')), QByteArray());
    QCOMPARE(vekFrameCommand(QByteArray(5, '\0')), quint16(0));
}

void TstVekFrame::converterControlByte_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<int>("expected");
    // The low digit follows the rate and the high one the switches. From 0x70 with both at 0, the
    // first switch takes away 0x20, giving 0x50, and the second another 0x40, giving 0x10.
    QTest::newRow("115200 as opened") << 115200 << 1 << 0 << 0x50;
    QTest::newRow("57600") << 57600 << 1 << 0 << 0x51;
    QTest::newRow("38400") << 38400 << 1 << 0 << 0x52;
    QTest::newRow("19200") << 19200 << 1 << 0 << 0x53;
    QTest::newRow("9600") << 9600 << 1 << 0 << 0x56;
    // A rate outside the list gets the same code as 9600.
    QTest::newRow("unknown rate") << 4800 << 1 << 0 << 0x56;
    QTest::newRow("both switches 0") << 115200 << 0 << 0 << 0x70;
    QTest::newRow("both switches 1") << 115200 << 1 << 1 << 0x10;
}

void TstVekFrame::converterControlByte()
{
    QFETCH(int, baud);
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(int, expected);
    QCOMPARE(int(Vek2Transport::converterControlByte(baud, first, second)), expected);
}

void TstVekFrame::progressText_data()
{
    QTest::addColumn<int>("received");
    QTest::addColumn<int>("total");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("complete") << 12 << 12 << qint64(11392) << "Received 12/12 frames, 11392 bytes";
    // A total of 0 drops the "/total" part and 0 bytes drops the byte count; one frame takes the
    // singular.
    QTest::newRow("one") << 1 << 0 << qint64(0) << "Received 1 frame";
    QTest::newRow("one of one") << 1 << 1 << qint64(5) << "Received 1/1 frame, 5 bytes";
    QTest::newRow("none") << 0 << 0 << qint64(0) << "Received 0 frames";
}

void TstVekFrame::progressText()
{
    QFETCH(int, received);
    QFETCH(int, total);
    QFETCH(qint64, bytes);
    QFETCH(QString, expected);
    QCOMPARE(measurementProgressText(received, total, bytes), expected);
}

void TstVekFrame::retryError()
{
    QCOMPARE(makeRetryError(QStringLiteral("Wake failed"), QStringLiteral("fallback")),
             QStringLiteral("Wake failed (after 3 retries)"));
    // An empty message yields the fallback alone, without the retry suffix.
    QCOMPARE(makeRetryError(QString(), QStringLiteral("fallback")), QStringLiteral("fallback"));
}

MEROVAN_TEST_GUILESS_MAIN(TstVekFrame)
#include "tst_vekframe.moc"
