// The exchanges of Vek2Transport against a scripted device on an in-process line (built a second
// time as fuzz_ptytransport, on a pseudo-terminal, so that the serial port path is fuzzed too).
//   byte 0: exchange (bits 0-6; bit 7 sets the CRC of the frames in each chunk), byte 1: channel, byte 2: read command (requests) or payload size
//   (data commands), then a script of chunks ([length high, length low, bytes]); the
//   device sends the next chunk for every frame the transport writes.
#include "fuzzsupport.h"
#ifdef MEROVAN_FUZZ_ON_PTY
#include "ptypeer.h"
using Peer = PtyPeer;
#else
#include "scriptedline.h"
using Peer = ScriptedLine;
#endif

#include "vek2transport.h"
#include "vekframe.h"

#include <QDateTime>


namespace {

Peer *g_peer = nullptr;

const quint16 kReads[] = {
    VekCommand::CmdReadGlobalStatus,        VekCommand::CmdReadGlobalParameters,
    VekCommand::CmdReadGlobalConfiguration, VekCommand::CmdReadChannelStatus,
    VekCommand::CmdReadChannelCalibration,  VekCommand::CmdReadChannelParameters,
    VekCommand::CmdReadGsmStatus,           VekCommand::CmdReadChannelStatusDetail,
};

void checkAnswer(const Vek2Transport::Result &result)
{
    if (result.ok && !result.error.isEmpty())
        FUZZ_FAIL();
    if (!result.ok && result.error.isEmpty())
        FUZZ_FAIL();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::initialize(argc, argv);
    g_peer = new Peer;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    const int exchange = (data[0] & 0x7F) % 7;
    const bool fixCrc = (data[0] & 0x80) != 0;
    const quint8 channel = data[1];
    const quint8 extra = data[2];
    std::unique_ptr<Vek2Transport> transport = g_peer->openTransport(50);
    g_peer->load(FuzzSupport::bytes(data + 3, size - 3), LineTrigger::EachFrame, fixCrc);

    const QDateTime when(QDate(2024, 2, 29), QTime(23, 59, 58), Qt::UTC);
    Vek2Transport::Result result;
    switch (exchange) {
    case 0: {
        const quint16 command = kReads[extra % (sizeof kReads / sizeof kReads[0])];
        result = transport->requestShort(channel, command);
        if (result.ok && (!vekFrameCrcValid(result.frame) || vekFrameCommand(result.frame) != command
                          || result.payload != vekFramePayload(result.frame)))
            FUZZ_FAIL();
        break;
    }
    case 1:
        result = transport->sendShortCommand(channel, VekCmd::CmdStartNewMeasurement);
        break;
    case 2:
        result = transport->sendDataCommand(channel, VekCommand::CmdWriteChannelParameters,
                                            QByteArray(extra, char(0x5A)));
        break;
    case 3:
        result = transport->sendReferenceComparisonCommand(channel, quint16(extra) << 7);
        break;
    case 4:
        result = transport->sendSetClockCommand(channel, when);
        break;
    case 5: {
        Vek2Transport::DelayedMeasurementParams params;
        params.start = when;
        params.end = when.addDays(1);
        params.useEnd = extra & 1;
        params.repetition = extra % 3;
        result = transport->sendStartMeasurementLaterCommand(channel, params);
        break;
    }
    default: {
        qint64 lastBytes = 0;
        result = transport->requestMeasurementData(channel, [&](int received, int total, qint64 bytes) {
            if (received < 1 || bytes < lastBytes)
                FUZZ_FAIL();
            (void)total;
            lastBytes = bytes;
        });
        // Nothing is made up: the data came in the device's frames.
        if (result.ok && result.payload.size() > g_peer->bytesSent())
            FUZZ_FAIL();
        break;
    }
    }
    checkAnswer(result);
    if (result.ok && result.frame.isEmpty() && exchange != 6)
        FUZZ_FAIL();
    transport.reset();
    g_peer->finish();
    return 0;
}
