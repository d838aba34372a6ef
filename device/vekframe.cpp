/*
 * Builds and takes apart the byte frames of the serial protocol. Each frame builder ends in
 * buildFrame, which writes header, payload and then a CRC over all bytes before it; the clock and
 * measurement helpers only make payloads for such a builder. The field getters read big-endian
 * values at fixed offsets and give 0 when bytes are missing, so vekFrameCrcValid has to come first
 * if a 0 is to mean a real field value.
 */
#include "vekframe.h"

#include <QString>

namespace {

// Entry i is what remains after shifting byte i out through eight polynomial steps; entry 1 starts
// as 0x0100, reaches 0x8000 after seven shifts, and the eighth gives 0x1021.
constexpr std::array<quint16, 256> makeCrcTable()
{
    std::array<quint16, 256> table{};
    for (int i = 0; i < 256; ++i) {
        quint16 value = quint16(i << 8);
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 0x8000) ? quint16((value << 1) ^ 0x1021) : quint16(value << 1);
        table[size_t(i)] = value;
    }
    return table;
}

void appendU16(QByteArray &out, quint16 value)
{
    out.append(char(value >> 8));
    out.append(char(value & 0xFF));
}

QByteArray buildFrame(quint8 channel, quint16 command, quint16 blockNumber, quint16 blockCount,
                      const QByteArray &payload)
{
    const int length = int(payload.size()) + VekFrame::MinLength;
    QByteArray frame;
    frame.reserve(length);
    appendU16(frame, quint16(length));
    frame.append(4, char(0xFF));
    frame.append(4, char(0x00));
    frame.append(char(channel));
    appendU16(frame, blockNumber);
    appendU16(frame, blockCount);
    appendU16(frame, command);
    frame.append(payload);
    // The CRC argument is evaluated before appendU16 touches the frame, so it covers everything
    // written so far and not itself.
    appendU16(frame, vekCrc16(frame.constData(), int(frame.size())));
    return frame;
}

} // namespace

const std::array<quint16, 256> CRC16_table = makeCrcTable();

quint16 vekCrc16(const char *data, int length)
{
    if (length <= 0)
        return 0;
    quint16 r = quint8(data[0]);
    // r >> 8 is the byte about to leave the register, and its table entry folds it back in. Bytes
    // 01 02 03 give 0x0001, 0x0102, then 0x0203 ^ 0x1021 = 0x1222.
    for (int i = 1; i < length; ++i)
        r = quint16((quint16(r << 8) | quint8(data[i])) ^ CRC16_table[r >> 8]);
    return r;
}

quint16 vekFrameCrc(const QByteArray &frame)
{
    if (frame.size() < 3)
        return 0;
    return vekCrc16(frame.constData(), int(frame.size()) - 2);
}

quint16 vekStoredCrc(const QByteArray &frame)
{
    if (frame.size() < 2)
        return 0;
    return vekReadU16(frame, int(frame.size()) - 2);
}

bool vekFrameCrcValid(const QByteArray &frame)
{
    // Without the length test an empty array would pass, as both CRC functions return 0 for it.
    return frame.size() >= VekFrame::MinLength && vekFrameCrc(frame) == vekStoredCrc(frame);
}

quint16 vekReadU16(const QByteArray &bytes, int offset)
{
    if (offset < 0 || offset + 1 >= bytes.size())
        return 0;
    return quint16((quint8(bytes[offset]) << 8) | quint8(bytes[offset + 1]));
}

quint16 vekFrameLength(const QByteArray &frame) { return vekReadU16(frame, 0); }

quint8 vekFrameChannel(const QByteArray &frame)
{
    return frame.size() > VekFrame::OffsetChannel ? quint8(frame[VekFrame::OffsetChannel]) : 0;
}

quint16 vekFrameBlockNumber(const QByteArray &frame) { return vekReadU16(frame, VekFrame::OffsetBlockNumber); }
quint16 vekFrameBlockCount(const QByteArray &frame) { return vekReadU16(frame, VekFrame::OffsetBlockCount); }
quint16 vekFrameCommand(const QByteArray &frame) { return vekReadU16(frame, VekFrame::OffsetCommand); }

QByteArray vekFramePayload(const QByteArray &frame)
{
    // Guards the length below: an 18-byte input would give mid() a length of -1, which means
    // everything to the end. A 27-byte frame yields the 8 bytes from 17 to 24.
    if (frame.size() <= VekFrame::MinLength)
        return {};
    return frame.mid(VekFrame::HeaderSize, frame.size() - VekFrame::MinLength);
}

QByteArray buildShortFrameWithCrcBE(quint8 channel, quint16 command)
{
    return buildFrame(channel, command, 1, 1, {});
}

QByteArray buildFrameWithPayload(quint8 channel, quint16 command, const QByteArray &payload)
{
    return buildFrame(channel, command, 1, 1, payload);
}

QByteArray buildBlockFrame(quint8 channel, quint16 command, quint16 blockNumber, quint16 blockCount,
                           const QByteArray &payload)
{
    return buildFrame(channel, command, blockNumber, blockCount, payload);
}

QByteArray buildSetClockPayload(const QDateTime &dateTime)
{
    const QDate d = dateTime.date();
    const QTime t = dateTime.time();
    QByteArray p;
    p.append(char(t.second()));
    p.append(char(t.minute()));
    p.append(char(t.hour()));
    p.append(char(d.day()));
    p.append(char(d.month()));
    // Monday 1 becomes 2, Saturday 6 becomes 7 and Sunday 7 wraps to 1.
    p.append(char(d.dayOfWeek() % 7 + 1)); // Qt: Monday 1 .. Sunday 7
    appendU16(p, quint16(d.year()));
    return p;
}

// Minute comes before second here, the reverse of buildSetClockPayload, so the two layouts can't
// stand in for each other.
QByteArray buildDelayedDatePayload(const QDateTime &dateTime)
{
    const QDate d = dateTime.date();
    const QTime t = dateTime.time();
    QByteArray p;
    p.append(char(t.minute()));
    p.append(char(t.second()));
    p.append(char(t.hour()));
    p.append(char(d.day()));
    p.append(char(0));
    p.append(char(d.month()));
    appendU16(p, quint16(d.year()));
    return p;
}

QByteArray buildStartMeasurementLaterPayload(const QDateTime &start, const QDateTime &end, bool useEnd,
                                             quint8 repetition)
{
    QByteArray p = buildDelayedDatePayload(start);
    // Both branches add eight bytes, which keeps repetition at offset 16 of a 17-byte payload.
    if (useEnd)
        p.append(buildDelayedDatePayload(end));
    else
        p.append(8, char(0));
    p.append(char(repetition));
    return p;
}

QByteArray buildReferenceComparisonPayload(quint16 raw)
{
    QByteArray p;
    appendU16(p, raw);
    return p;
}

QString vekHexBytes(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' '));
}
