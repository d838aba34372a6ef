// Bluetooth frames: parsePacket and crcMatches on any bytes, and a rebuilt frame parses back.
// The same bytes, read as notifications (a length byte, then that many bytes), go through the
// answer collection, which must keep every byte and agree with a plain model of it.
#include "fuzzsupport.h"

#include "bleframeio.h"
#include "bleprotocol.h"

namespace {

void checkFrame(const QByteArray &frame)
{
    quint16 command = 0;
    QByteArray payload;
    const bool parsed = BleProtocol::parsePacket(frame, &command, &payload);
    if (BleProtocol::crcMatches(frame) && !parsed)
        FUZZ_FAIL();
    if (!parsed)
        return;
    if (payload.size() > frame.size() - BleProtocol::FrameOverhead)
        FUZZ_FAIL();
    // Built from what was parsed, the frame carries its own CRC and parses to the same parts.
    const QByteArray rebuilt = BleProtocol::buildPacket(command, payload, 1, 1);
    if (rebuilt.isEmpty() || !BleProtocol::crcMatches(rebuilt))
        FUZZ_FAIL();
    quint16 command2 = 0;
    QByteArray payload2;
    if (!BleProtocol::parsePacket(rebuilt, &command2, &payload2) || command2 != command || payload2 != payload)
        FUZZ_FAIL();
}

int lengthField(const QByteArray &bytes)
{
    return bytes.size() < 2 ? 0 : (quint8(bytes[0]) << 8) | quint8(bytes[1]);
}

void checkCollection(const QByteArray &input)
{
    QList<QByteArray> notifications;
    for (qsizetype at = 0; at < input.size();) {
        const int length = quint8(input[at++]);
        notifications.append(input.mid(at, length));
        at += length;
    }

    BleResponseState state;
    for (const QByteArray &n : std::as_const(notifications))
        bleRspInvoke(state, n);

    // The model: notifications are set aside until one starts a frame; from there on all belong to it.
    QByteArray buffer;
    QList<QByteArray> setAside;
    int lines = 0;
    for (const QByteArray &n : std::as_const(notifications)) {
        if (n.isEmpty())
            continue;
        ++lines;
        if (!buffer.isEmpty() || lengthField(n) > BleProtocol::FrameOverhead - 1) {
            buffer.append(n);
        } else {
            setAside.append(n);
            ++lines;
        }
    }
    const int length = lengthField(buffer);
    const bool ready = length > BleProtocol::FrameOverhead - 1 && buffer.size() >= length;
    if (state.buffer != buffer || state.packets != setAside || state.ready != ready)
        FUZZ_FAIL();
    if (state.log.size() != lines + ((ready && !BleProtocol::crcMatches(buffer.left(length))) ? 1 : 0))
        FUZZ_FAIL();

    const QByteArray payload = parseBleSessionResponsePayload(state.buffer);
    if (payload.size() > state.buffer.size())
        FUZZ_FAIL();
    if (ready) {
        QByteArray first;
        BleProtocol::parsePacket(buffer.left(length), nullptr, &first);
        if (!payload.startsWith(first))
            FUZZ_FAIL();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = FuzzSupport::bytes(data, size);
    checkFrame(bytes);
    checkCollection(bytes);
    return 0;
}
