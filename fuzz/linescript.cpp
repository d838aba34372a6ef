/*
 * Turns a script into chunks for the line, and finds frames in the bytes that travel over it. Two
 * bytes count as the start of a frame when their value lies between VekFrame::MinLength and
 * VekFrame::MaxLength. The CRC repair, the look-ahead and the cutter share this test and take the
 * value as the length of the whole frame.
 */
#include "linescript.h"

#include "vekframe.h"

QList<QByteArray> lineScriptChunks(const QByteArray &script, LineTrigger trigger)
{
    QList<QByteArray> chunks;
    qsizetype pos = 0;
    // A single byte left at the end is ignored, as it is no full length field. For 00 03 AA BB the
    // length is 3, the chunk is AA BB, and pos moves on by min(3, 2) = 2 to the end.
    while (pos + 2 <= script.size()) {
        const int length = (quint8(script[pos]) << 8) | quint8(script[pos + 1]);
        pos += 2;
        if (length > 0 || trigger == LineTrigger::EachFrame)
            chunks.append(script.mid(pos, length));
        pos += qMin<qsizetype>(length, script.size() - pos);
    }
    return chunks;
}

void fixLeadingFrameCrcs(QByteArray &bytes)
{
    qsizetype pos = 0;
    while (pos + 1 < bytes.size()) {
        const quint16 length = vekReadU16(bytes, int(pos));
        if (length < VekFrame::MinLength || length > VekFrame::MaxLength || pos + length > bytes.size())
            break;
        // The CRC covers everything before its own two bytes, the length field included, and is
        // stored high byte first.
        const quint16 crc = vekCrc16(bytes.constData() + pos, length - 2);
        bytes[pos + length - 2] = char(crc >> 8);
        bytes[pos + length - 1] = char(crc & 0xFF);
        pos += length;
    }
}

Vek2Transport::Timing lineTiming(int frameMs, std::function<qint64()> clock)
{
    Vek2Transport::Timing timing;
    timing.converterSleepMs = 0;
    timing.converterRtsSettleMs = 0;
    timing.wakeSettleMs = 0;
    timing.drainPauseMs = 0;
    timing.readFrameMs = frameMs;
    timing.readPauseMs = 0;
    timing.shortCommandFrameMs = frameMs;
    timing.shortCommandPauseMs = 0;
    timing.dataCommandFrameMs = frameMs;
    timing.dataCommandPauseMs = 0;
    timing.clockFrameMs = frameMs;
    timing.clockPauseMs = 0;
    timing.postAckSleepMs = 0;
    timing.postAckFrameMs = frameMs;
    timing.downloadFrameMs = frameMs;
    timing.downloadPauseMs = 0;
    timing.clock = std::move(clock);
    return timing;
}

bool lineHasWholeFrame(const QByteArray &buffer)
{
    for (qsizetype i = 0; i + 1 < buffer.size(); ++i) {
        const quint16 length = vekReadU16(buffer, int(i));
        if (length < VekFrame::MinLength || length > VekFrame::MaxLength)
            continue;
        // The first plausible length decides alone: a whole frame further on does not count while
        // this one is incomplete.
        return buffer.size() - i >= length;
    }
    return false;
}

int cutTransportFrames(QByteArray &pending, QList<QByteArray> &frames)
{
    int cut = 0;
    for (;;) {
        qsizetype start = -1;
        quint16 length = 0;
        for (qsizetype i = 0; i + 1 < pending.size(); ++i) {
            length = vekReadU16(pending, int(i));
            if (length >= VekFrame::MinLength && length <= VekFrame::MaxLength) {
                start = i;
                break;
            }
        }
        if (start < 0) {
            // The last byte may be the first half of a length field whose second half has not come
            // yet.
            pending = pending.right(1);
            return cut;
        }
        if (pending.size() - start < length) {
            // Noise before the frame goes; the beginning of the frame stays for the next call.
            pending.remove(0, start);
            return cut;
        }
        frames.append(pending.mid(start, length));
        pending.remove(0, start + length);
        ++cut;
    }
}
