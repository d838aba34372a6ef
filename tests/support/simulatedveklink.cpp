/*
 * Answers a simulated device's read requests in its place, through a handler that the constructor
 * installs and the destructor removes. Each received frame is logged, and a valid read request is
 * then counted as a try, matched against the fault tables and answered from the device's record
 * through sendRaw(). One mutex guards the faults, the try counts and the log, so a test can set or
 * read them while frames are being handled. A fault has to be set before the request it is meant
 * for arrives.
 */
#include "simulatedveklink.h"

#include "simulatedvekdevice.h"
#include "vekframe.h"

SimulatedVekLink::SimulatedVekLink(SimulatedVekDevice &device)
    : m_device(device)
{
    m_device.setFrameHandler([this](const QByteArray &frame) { return handle(frame); });
}

SimulatedVekLink::~SimulatedVekLink()
{
    // The installed lambda holds a bare this, so it must be gone before the link is; the device
    // must therefore outlive the link.
    m_device.setFrameHandler({});
}

quint64 SimulatedVekLink::key(quint16 command, int channel, int attempt)
{
    // Command, channel and try each get 16 bits of their own: command 0x0102, channel 1, try 2
    // gives 0x010200010002. AnyChannel (-1) becomes 0xFFFF, which no 8-bit channel can equal.
    return (quint64(command) << 32) | (quint64(quint16(channel)) << 16) | quint64(quint16(attempt));
}

void SimulatedVekLink::setFault(quint16 command, int channel, int attempt, Fault fault)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.insert(key(command, channel, attempt), fault);
}

void SimulatedVekLink::failChannel(int channel, Fault fault)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_channelFaults.insert(channel, fault);
}

void SimulatedVekLink::setLateMs(int ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lateMs = ms;
}

SimulatedVekLink::Fault SimulatedVekLink::faultFor(quint16 command, int channel, int attempt) const
{
    // The narrowest entry wins: this channel and try, this channel on every try, any channel on
    // this try, any channel on every try, then the whole-channel fault. A stored Fault::None also
    // ends the search, so it can exempt one try from a broader fault.
    for (int ch : {channel, AnyChannel}) {
        for (int a : {attempt, EveryTry}) {
            const auto it = m_faults.constFind(key(command, ch, a));
            if (it != m_faults.constEnd())
                return it.value();
        }
    }
    return m_channelFaults.value(channel, Fault::None);
}

void SimulatedVekLink::log(const QByteArray &frame, bool fromDevice)
{
    Frame f;
    f.fromDevice = fromDevice;
    f.channel = vekFrameChannel(frame);
    f.command = vekFrameCommand(frame);
    f.blockNumber = vekFrameBlockNumber(frame);
    f.blockCount = vekFrameBlockCount(frame);
    f.payloadSize = int(vekFramePayload(frame).size());
    f.crcOk = vekFrameCrcValid(frame);
    f.bytes = frame;
    m_frames << f;
}

bool SimulatedVekLink::handle(const QByteArray &frame)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    log(frame, false);
    const quint16 command = vekFrameCommand(frame);
    const int size = SimulatedVekDevice::recordSize(command);
    // Returning false leaves the frame to the device; it is already logged but does not count as a
    // try.
    if (size <= 0 || !vekFrameCrcValid(frame) || vekFramePayload(frame).size() != 0)
        return false;

    const quint8 channel = vekFrameChannel(frame);
    const quint32 tryKey = (quint32(command) << 8) | channel;
    // A missing entry starts at 0, so the first try is 1 and 0 stays free for EveryTry.
    const int attempt = ++m_tries[tryKey];
    const Fault fault = faultFor(command, channel, attempt);

    QByteArray payload = m_device.record(command, channel);
    quint16 answerCommand = command;
    quint8 answerChannel = channel;
    int delay = 0;
    switch (fault) {
    case Fault::None:
        break;
    case Fault::Silent:
        // True without sending keeps the device from answering on its own.
        return true;
    case Fault::EchoOnly:
        log(frame, true);
        m_device.sendRaw(frame);
        return true;
    case Fault::Late:
        delay = m_lateMs;
        break;
    case Fault::WrongCrc:
        break;
    case Fault::WrongCommand:
        // Picks a second command when the request is itself a global status read, so the answer's
        // command always differs.
        answerCommand = command == VekCommand::CmdReadGlobalStatus ? VekCommand::CmdReadGlobalConfiguration
                                                                   : VekCommand::CmdReadGlobalStatus;
        break;
    case Fault::ShortPayload:
        payload.truncate(payload.size() / 2);
        break;
    case Fault::LongPayload:
        payload.append(QByteArray(40, '\x7E'));
        break;
    case Fault::OtherChannel:
        answerChannel = quint8(channel + 1);
        break;
    }
    QByteArray answer = buildFrameWithPayload(answerChannel, answerCommand, payload);
    // XOR with a nonzero value is certain to change the last byte.
    if (fault == Fault::WrongCrc)
        answer[answer.size() - 1] = char(answer[answer.size() - 1] ^ 0x5A);
    // Logged after the damage, so crcOk describes the bytes sent; a late answer appears here
    // before its delay has passed.
    log(answer, true);
    m_device.sendRaw(answer, delay);
    return true;
}

QList<SimulatedVekLink::Frame> SimulatedVekLink::frames() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frames;
}

QString SimulatedVekLink::describe() const
{
    QStringList lines;
    // frames() locks and returns a copy; locking here as well would deadlock, as the mutex is not
    // recursive.
    for (const Frame &f : frames()) {
        lines << QStringLiteral("%1 CH 0x%2 CMD 0x%3 %4/%5 payload %6%7")
                     .arg(f.fromDevice ? QStringLiteral("->") : QStringLiteral("<-"))
                     .arg(f.channel, 2, 16, QLatin1Char('0'))
                     .arg(f.command, 4, 16, QLatin1Char('0'))
                     .arg(f.blockNumber)
                     .arg(f.blockCount)
                     .arg(f.payloadSize)
                     .arg(f.crcOk ? QString() : QStringLiteral(" bad CRC"));
    }
    return lines.join(QLatin1Char('\n'));
}

void SimulatedVekLink::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Tries count from 1 again, while the faults and the late delay stay set.
    m_frames.clear();
    m_tries.clear();
}
