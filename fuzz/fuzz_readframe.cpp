// The frame cutter Vek2Transport::readFrame on an in-process line: the input is a script of
// chunks ([length high, length low, bytes]) that arrive one per clock reading, so frames
// come split at any place; readFrame is called until it times out with nothing left to send.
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

namespace {
Peer *g_peer = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::initialize(argc, argv);
    g_peer = new Peer;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::unique_ptr<Vek2Transport> transport = g_peer->openTransport(50);
    g_peer->load(FuzzSupport::bytes(data, size), LineTrigger::EachClockReading);
    qint64 taken = 0;
    for (;;) {
        QByteArray frame;
        QString error;
        if (!transport->readFrame(frame, 50, error)) {
            if (error.isEmpty() || !frame.isEmpty())
                FUZZ_FAIL();
            // A slow trickle may outlast one call; every clock reading sends a chunk, so this ends.
            if (g_peer->chunksLeft() == 0)
                break;
            continue;
        }
        // Every frame is as long as its length field says, within the protocol's bounds.
        if (frame.size() < VekFrame::MinLength || frame.size() > VekFrame::MaxLength
            || frame.size() != vekFrameLength(frame))
            FUZZ_FAIL();
        taken += frame.size();
        if (taken > g_peer->bytesSent())
            FUZZ_FAIL();
        (void)vekFramePayload(frame);
        (void)vekFrameCrcValid(frame);
    }
    transport.reset();
    g_peer->finish();
    return 0;
}
