// Bluetooth frames: parsePacket and crcMatches on any bytes, and a rebuilt frame parses back.
#include "fuzzsupport.h"

#include "bleprotocol.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray frame = FuzzSupport::bytes(data, size);
    quint16 command = 0;
    QByteArray payload;
    const bool parsed = BleProtocol::parsePacket(frame, &command, &payload);
    if (BleProtocol::crcMatches(frame) && !parsed)
        FUZZ_FAIL();
    if (!parsed)
        return 0;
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
    return 0;
}
