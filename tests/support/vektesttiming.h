#pragma once

#include "simulatedvekdevice.h"
#include "vek2transport.h"

#include <QTest>

#include <memory>

// Exchange timing for tests against the simulated device: short limits and pauses so
// that time-outs take milliseconds, the device's clock for the frame deadlines.
inline Vek2Transport::Timing vekTestTiming(SimulatedVekDevice &device, int frameMs = 300)
{
    Vek2Transport::Timing t;
    // More room before the flush that ends the converter set-up: on a pseudo-terminal
    // the flush also drops the control byte if the device has not read it yet.
    t.converterRtsSettleMs = 50;
    t.wakeSettleMs = 1;
    t.drainPauseMs = 1;
    t.readFrameMs = frameMs;
    t.readPauseMs = 1;
    t.shortCommandFrameMs = frameMs;
    t.shortCommandPauseMs = 1;
    t.dataCommandFrameMs = frameMs;
    t.dataCommandPauseMs = 1;
    t.clockFrameMs = frameMs;
    t.clockPauseMs = 1;
    t.postAckSleepMs = 5;
    t.postAckFrameMs = 30;
    t.downloadFrameMs = frameMs;
    t.downloadPauseMs = 1;
    t.clock = device.transportClock();
    return t;
}

// A transport opened on the simulated device with the test timing, once the converter byte
// has reached the device; from then on the device's record holds frames only. Null on failure.
inline std::unique_ptr<Vek2Transport> openTestTransport(SimulatedVekDevice &device, int frameMs = 300)
{
    auto transport = std::make_unique<Vek2Transport>(vekTestTiming(device, frameMs));
    if (!transport->open(device.portPath(), 115200))
        return nullptr;
    if (!QTest::qWaitFor([&device] { return !device.looseBytes().isEmpty(); }, 5000))
        return nullptr;
    device.clearReceived();
    return transport;
}
