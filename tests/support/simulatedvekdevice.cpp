/*
 * Plays the device end of a serial link on a pseudo-terminal, with faults on demand. One thread
 * does all the input and output: run() reads bytes, feed() cuts them into frames, handleFrame()
 * picks the reply, and answer() or sendBlock() damages it if asked and hands it to sendRaw(),
 * which queues it by due time for run() to write. Tests set records and faults and read results
 * from their own thread, so the shared state is guarded by one mutex. It is recursive because the
 * reply code calls methods that lock again. start() must succeed before a client can open the
 * slave path, and stop() ends the thread before the descriptors close.
 */
#include "simulatedvekdevice.h"

#include "vekframe.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// These commands change state at most and are answered with a bare acknowledgement. A value
// outside the list leaves the switch and gives false.
bool isShortCommand(quint16 cmd)
{
    switch (VekCmd(cmd)) {
    case VekCmd::CmdStartNewMeasurement:
    case VekCmd::CmdContinueStorage:
    case VekCmd::CmdInterruptStorage:
    case VekCmd::CmdZeroPoint:
    case VekCmd::CmdNextCommand:
    case VekCmd::CmdPowersaveOn:
    case VekCmd::CmdPowersaveOff:
    case VekCmd::CmdDeleteAlarm:
        return true;
    }
    return false;
}

// Records of these commands exist once for the whole device, so recordKey() and record() treat the
// channel as 0.
bool isDeviceWide(quint16 cmd)
{
    using namespace VekCommand;
    return cmd == CmdReadGlobalStatus || cmd == CmdReadGlobalParameters || cmd == CmdReadGlobalConfiguration
        || cmd == CmdReadGsmStatus;
}

} // namespace

SimulatedVekDevice::SimulatedVekDevice() = default;

// The thread uses the members, and destroying a std::thread that is still joinable would end the
// program.
SimulatedVekDevice::~SimulatedVekDevice()
{
    stop();
}

qint64 SimulatedVekDevice::steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The command sits above the low 8 bits and the channel in them: command 0x0102 on channel 3 gives
// 0x010203. Shifting right by 8 gives the command back, which applyShortCommand() relies on.
quint32 SimulatedVekDevice::recordKey(quint16 command, quint8 channel)
{
    return (quint32(command) << 8) | (isDeviceWide(command) ? 0u : channel);
}

bool SimulatedVekDevice::start()
{
    char name[128] = {};
    // The slave end stays open here until stop(), so a client that closes its own handle does not
    // hang up the master.
    if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0)
        return false;
    // Raw mode keeps the terminal layer from echoing bytes, translating line ends or acting on
    // control characters, all of which would spoil binary frames.
    termios t {};
    ::tcgetattr(m_slave, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(m_slave, TCSANOW, &t);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    // After a failure here the two terminal ends stay in their members, and stop() closes them.
    if (::pipe(m_wakePipe) != 0)
        return false;
    ::fcntl(m_wakePipe[0], F_SETFL, O_NONBLOCK);
    ::fcntl(m_wakePipe[1], F_SETFL, O_NONBLOCK);
    m_slavePath = QString::fromLocal8Bit(name);
    // Cleared before the thread exists, otherwise a start after a stop would leave run() at its
    // first check.
    m_stop = false;
    m_thread = std::thread([this] { run(); });
    return true;
}

// The order matters: set the flag, wake the thread, which may be sleeping without a time limit,
// join it, and only then close the descriptors it was using. A second call finds no thread and
// only -1 descriptors, and does nothing.
void SimulatedVekDevice::stop()
{
    if (m_thread.joinable()) {
        m_stop = true;
        wake();
        m_thread.join();
    }
    for (int *fd : {&m_master, &m_slave, &m_wakePipe[0], &m_wakePipe[1]}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

// Steady time plus the jumps that scheduled entries have added, so a client using this clock can
// see a long time pass without waiting for it. The function holds this object's address and must
// not be called after its destruction.
std::function<qint64()> SimulatedVekDevice::transportClock()
{
    return [this] { return steadyMs() + m_clockOffset.load(); };
}

void SimulatedVekDevice::wake()
{
    if (m_wakePipe[1] >= 0) {
        const char c = 1;
        // The pipe does not block. If it is full, unread bytes are already there to wake the
        // thread, so the result can be ignored.
        [[maybe_unused]] const auto n = ::write(m_wakePipe[1], &c, 1);
    }
}

void SimulatedVekDevice::run()
{
    for (;;) {
        // With nothing scheduled and nothing left to write, poll sleeps until input or a wake byte
        // arrives.
        int timeout = -1;
        {
            // The lock ends before poll, so other threads can change settings or schedule bytes
            // while this one sleeps.
            Guard lock(m_mutex);
            if (m_stop)
                return;
            const qint64 now = steadyMs();
            // Move what is due to the output, in order.
            while (!m_scheduled.isEmpty() && m_scheduled.first().dueMs <= now) {
                const Scheduled s = m_scheduled.takeFirst();
                if (s.clockJumpMs > 0) {
                    // The clock may only jump once everything before has left.
                    if (!m_pendingOut.isEmpty()) {
                        // Put back at the head, so nothing behind it can overtake. It is already
                        // due, which makes the timeout below 0, and the next round tries again
                        // after the write.
                        m_scheduled.prepend(s);
                        break;
                    }
                    m_clockOffset += s.clockJumpMs;
                }
                m_pendingOut.append(s.bytes);
            }
            while (!m_pendingOut.isEmpty()) {
                // The master does not block, so a write may take only part of the bytes. The rest
                // stays at the front for a later round.
                const ssize_t n = ::write(m_master, m_pendingOut.constData(), size_t(m_pendingOut.size()));
                if (n <= 0)
                    break;
                m_pendingOut.remove(0, n);
            }
            if (!m_scheduled.isEmpty())
                timeout = int(std::max<qint64>(0, m_scheduled.first().dueMs - now));
            // poll watches for input only, so unwritten bytes need a retry by time: a timeout of
            // 50 becomes 2, and one of 0 stays 0.
            if (!m_pendingOut.isEmpty())
                timeout = timeout < 0 ? 2 : std::min(timeout, 2);
        }

        pollfd fds[2] = {{m_master, POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
        ::poll(fds, 2, timeout);
        if (fds[1].revents & POLLIN) {
            char buf[64];
            // Emptied completely, because one byte left behind would make every later poll return
            // at once.
            while (::read(m_wakePipe[0], buf, sizeof buf) > 0) {
            }
        }
        if (fds[0].revents & POLLIN) {
            char buf[4096];
            // One read per round is enough; poll reports at once whatever did not fit the buffer.
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n > 0)
                feed(QByteArray(buf, int(n)));
        }
    }
}

// Cuts the byte stream into frames by the length in their first two bytes, high byte first. A
// frame may arrive in several reads, so an unfinished one stays in m_inBuffer for the next call.
// The frames are handled after the lock is released, so that a test's handler runs without it.
void SimulatedVekDevice::feed(const QByteArray &bytes)
{
    QList<QByteArray> frames;
    {
        Guard lock(m_mutex);
        m_received.append(bytes);
        m_inBuffer.append(bytes);
        while (!m_inBuffer.isEmpty()) {
            const quint8 first = quint8(m_inBuffer[0]);
            // Counted as a wake byte only where a frame would begin. Inside a frame the same value
            // is cut out with the rest of the data.
            if (first == 0xF0) {
                ++m_wakeBytes;
                m_inBuffer.remove(0, 1);
                continue;
            }
            // No permitted length has such a high byte, so this can be decided before a second
            // byte arrives.
            if (first > (VekFrame::MaxLength >> 8)) {
                m_loose.append(char(first));
                m_inBuffer.remove(0, 1);
                continue;
            }
            if (m_inBuffer.size() < 2)
                break;
            const quint16 length = vekReadU16(m_inBuffer, 0);
            // Only one byte is dropped, since the next one may be the true start of a frame. For
            // 00 00 followed by a good frame, the search moves on byte by byte until the length
            // fits.
            if (length < VekFrame::MinLength || length > VekFrame::MaxLength) {
                m_loose.append(char(first));
                m_inBuffer.remove(0, 1);
                continue;
            }
            if (m_inBuffer.size() < length)
                break;
            frames << m_inBuffer.left(length);
            m_inBuffer.remove(0, length);
        }
    }
    for (const QByteArray &frame : frames)
        handleFrame(frame);
}

// Every cut frame is recorded and, if set, echoed, even one with a bad CRC. The test's handler
// comes next and may take the frame; otherwise the built-in replies follow.
void SimulatedVekDevice::handleFrame(const QByteArray &frame)
{
    std::function<bool(const QByteArray &)> handler;
    {
        Guard lock(m_mutex);
        m_frames << frame;
        // Scheduled before any answer. With equal due times entries keep their call order, so the
        // echo leaves first unless its delay is longer than the answer's.
        if (m_echo)
            sendRaw(frame, m_echoDelayMs);
        // Copied under the lock and called outside it, so a test can replace the handler while the
        // old one runs.
        handler = m_handler;
    }
    if (handler && handler(frame))
        return;

    Guard lock(m_mutex);
    // A damaged request gets no answer and, as the count is taken further down, does not count as
    // a try.
    if (!vekFrameCrcValid(frame))
        return;
    using namespace VekCommand;
    const quint16 cmd = vekFrameCommand(frame);
    const quint8 ch = vekFrameChannel(frame);
    const QByteArray payload = vekFramePayload(frame);
    const quint8 answerCh = m_answerChannel < 0 ? ch : quint8(m_answerChannel);
    const QByteArray ack = buildShortFrameWithCrcBE(answerCh, CmdAck);
    // Counts this request, acknowledgements included, and keeps the fault for answer() or
    // startDownload() to apply.
    m_requestFault = keyedFault(cmd, ch);

    switch (cmd) {
    case CmdAckContinue:
        if (m_download.active) {
            // Only an undamaged block raises delivered. If block 2 is acknowledged and block 3
            // went out damaged, delivered is still 2, and block 3 is sent again.
            m_download.acked = std::max(m_download.acked, m_download.delivered);
            if (m_download.acked < m_download.count)
                sendBlock(m_download.acked + 1);
        }
        return;
    case CmdRepeatBlock:
        // A repeat acknowledges nothing: with block 2 acknowledged and block 3 delivered, block 3
        // goes out once more.
        if (m_download.active && m_download.acked < m_download.count)
            sendBlock(m_download.acked + 1);
        return;
    case CmdAck:
        if (m_download.active) {
            m_download.acked = std::max(m_download.acked, m_download.delivered);
            // The download ends only if its last block was delivered undamaged; an earlier
            // acknowledgement leaves it active.
            if (m_download.acked >= m_download.count) {
                m_download.active = false;
                ++m_completedDownloads;
            }
        } else if (m_awaitFinalAck) {
            // Outside a download, the first acknowledgement after a delayed start is counted, and
            // later ones are ignored.
            ++m_acksAfterDelayedStart;
            m_awaitFinalAck = false;
        }
        return;
    case CmdReadMeasurementData:
        startDownload(ch);
        return;
    case CmdReferenceComparison:
        if (payload.size() == 2)
            m_referenceRaw = vekReadU16(payload, 0);
        answer(ack);
        return;
    case CmdSetClock:
        m_clock = payload;
        setClockFrom(payload);
        answer(ack);
        return;
    case CmdStartMeasurementLater:
        m_delayedStart = payload;
        m_awaitFinalAck = true;
        answer(ack);
        return;
    case CmdWriteGlobalParameters:
        // Stored under the matching read command, so a later read returns what was written, at
        // whatever size it had.
        m_records.insert(recordKey(CmdReadGlobalParameters, ch), payload);
        answer(ack);
        return;
    case CmdWriteChannelParameters:
        m_records.insert(recordKey(CmdReadChannelParameters, ch), payload);
        answer(ack);
        return;
    default:
        break;
    }
    if (isShortCommand(cmd)) {
        applyShortCommand(cmd);
        answer(ack);
        return;
    }
    // A command without a record size is unknown here and stays unanswered.
    if (recordSize(cmd) > 0)
        answer(buildFrameWithPayload(answerCh, cmd, record(cmd, ch)));
}

// The clock as the GSM status block reports it: second, minute, hour, day, month, year.
void SimulatedVekDevice::setClockFrom(const QByteArray &payload)
{
    // Any other size leaves the status block as it was, though the raw payload has been kept and
    // the command is still acknowledged.
    if (payload.size() != 8)
        return;
    QByteArray status = record(VekCommand::CmdReadGsmStatus, 0);
    // Bytes 0 to 3 keep their places, byte 4 moves to 5, and 6 and 7 stay in place. Payload byte 5
    // is not used and status byte 4 keeps its value. A status record set by a test must therefore
    // hold at least 8 bytes.
    for (int i = 0; i < 4; ++i)
        status[i] = payload[i];
    status[5] = payload[4];
    status[6] = payload[6];
    status[7] = payload[7];
    m_records.insert(recordKey(VekCommand::CmdReadGsmStatus, 0), status);
}

void SimulatedVekDevice::applyShortCommand(quint16 command)
{
    m_shortCommands << command;
    switch (VekCmd(command)) {
    case VekCmd::CmdStartNewMeasurement:
    case VekCmd::CmdContinueStorage:
        m_measuring = true;
        break;
    case VekCmd::CmdInterruptStorage:
        m_measuring = false;
        break;
    case VekCmd::CmdPowersaveOn:
        m_powerSave = true;
        break;
    case VekCmd::CmdPowersaveOff:
        m_powerSave = false;
        break;
    case VekCmd::CmdDeleteAlarm:
        // Only arms the delete. The times are cleared by the next CmdNextCommand, even if other
        // commands come in between.
        m_alarmDeleteArmed = true;
        break;
    case VekCmd::CmdNextCommand:
        // The follow-up of an alarm delete clears the upper and lower alarm times of every channel.
        if (m_alarmDeleteArmed) {
            m_alarmDeleteArmed = false;
            for (auto it = m_records.begin(); it != m_records.end(); ++it) {
                // Only stored records are cleared; a channel still on its default image has no
                // entry here. The last byte cleared is at offset 56, hence the minimum of 57.
                if ((it.key() >> 8) != VekCommand::CmdReadChannelStatus || it.value().size() < 57)
                    continue;
                for (int i = 49; i < 57; ++i)
                    it.value()[i] = '\0';
            }
        }
        break;
    default:
        break;
    }
}

// A fault keyed to this try wins, then the head of the queue, then the standing fault. A keyed
// fault leaves the queue untouched, and a keyed or queued None gives a good answer even while the
// standing fault is Silent.
void SimulatedVekDevice::answer(const QByteArray &frame)
{
    AnswerFault fault = m_answerFault;
    if (m_requestFault)
        fault = *m_requestFault;
    else if (!m_answerFaults.isEmpty())
        fault = m_answerFaults.takeFirst();
    QByteArray out = frame;
    switch (fault) {
    case AnswerFault::None:
        break;
    case AnswerFault::Silent:
        return;
    case AnswerFault::CorruptCrc:
        // XOR with a value other than 0 changes the byte whatever it was: 0x10 becomes 0x4A.
        out[out.size() - 1] = char(out[out.size() - 1] ^ 0x5A);
        break;
    case AnswerFault::WrongCommand: {
        const quint16 cmd = vekFrameCommand(frame);
        // The frame is rebuilt by the normal builder, so only its command is wrong. The choice
        // between two commands makes sure that it differs from the right one.
        const quint16 other = cmd == VekCommand::CmdReadGlobalConfiguration ? VekCommand::CmdReadChannelStatus
                                                                            : VekCommand::CmdReadGlobalConfiguration;
        out = buildFrameWithPayload(vekFrameChannel(frame), other, vekFramePayload(frame));
        break;
    }
    }
    // Noise and answer form one entry, so nothing can come between them. Data blocks do not pass
    // through here and carry no noise.
    sendRaw(m_noise + out, m_answerDelayMs);
}

// Unlike recordKey(), this keeps the channel for device-wide commands too, so tries are counted
// per channel as requested.
static quint32 tryKey(quint16 command, quint8 channel)
{
    return (quint32(command) << 8) | channel;
}

// Tries count from 1, starting at the last clearReceived(). Each entry covers one try, and if
// several match, the one added first is used.
void SimulatedVekDevice::failOn(quint16 command, int channel, int tryNo, AnswerFault fault)
{
    Guard lock(m_mutex);
    m_keyedFaults.append({command, channel, tryNo, fault});
}

// The try counts are kept, so entries added afterwards go on from the current numbers.
void SimulatedVekDevice::clearFailOn()
{
    Guard lock(m_mutex);
    m_keyedFaults.clear();
}

int SimulatedVekDevice::tries(quint16 command, int channel) const
{
    Guard lock(m_mutex);
    if (channel != AnyChannel)
        return m_tries.value(tryKey(command, quint8(channel)));
    int total = 0;
    for (auto it = m_tries.cbegin(); it != m_tries.cend(); ++it) {
        if (quint16(it.key() >> 8) == command)
            total += it.value();
    }
    return total;
}

// Counts the request and returns the fault keyed to this try, if any.
std::optional<SimulatedVekDevice::AnswerFault> SimulatedVekDevice::keyedFault(quint16 command, quint8 channel)
{
    const int tryNo = ++m_tries[tryKey(command, channel)];
    for (const KeyedFault &k : std::as_const(m_keyedFaults)) {
        // The count belongs to one channel even for AnyChannel: with try 1, the first request on
        // channel 1 and the first on channel 2 both fail.
        if (k.command == command && (k.channel == AnyChannel || k.channel == channel) && k.tryNo == tryNo)
            return k.fault;
    }
    return std::nullopt;
}

void SimulatedVekDevice::startDownload(quint8 channel)
{
    // A new request replaces a download that is still running.
    m_download = Download();
    m_download.active = true;
    m_download.channel = m_answerChannel < 0 ? channel : quint8(m_answerChannel);
    // The data is that of the requested channel, even when the blocks are labelled with another.
    // It is a copy, so setMeasurementData() affects the next download only.
    m_download.data = m_measurements.value(channel);
    // Rounds up: 1000 bytes in blocks of 256 make (1000 + 255) / 256 = 4. Without data there is
    // still one empty block. Frames carry the count in 16 bits, so it must not exceed 65535.
    m_download.count = std::max<int>(1, int((m_download.data.size() + m_blockSize - 1) / m_blockSize));
    m_faultBlock = 0;
    m_faultsInRow = 0;
    if (m_requestFault) {
        switch (*m_requestFault) {
        case AnswerFault::None:
            break;
        case AnswerFault::Silent:
            // The download is already active, so a CmdRepeatBlock from the client still gets its
            // first block.
            return;
        case AnswerFault::CorruptCrc:
            // A faulty answer to the request means a faulty first block, so it goes ahead of the
            // faults already queued.
            m_blockFaults.prepend(BlockFault::CorruptCrc);
            break;
        case AnswerFault::WrongCommand:
            m_blockFaults.prepend(BlockFault::WrongCommand);
            break;
        }
    } else if (m_answerFault == AnswerFault::Silent && m_answerFaults.isEmpty()) {
        // Of the standing faults only Silent affects a download. Queued answer faults are not used
        // up here and wait for the next ordinary answer.
        return;
    }
    sendBlock(1);
}

QByteArray SimulatedVekDevice::blockFrame(int number) const
{
    // Blocks count from 1: block 3 at 256 bytes starts at offset 512. The last one may be shorter.
    const QByteArray part = m_download.data.mid(qsizetype(number - 1) * m_blockSize, m_blockSize);
    return buildBlockFrame(m_download.channel, VekCommand::CmdReadMeasurementData, quint16(number),
                           quint16(m_download.count), part);
}

SimulatedVekDevice::BlockFault SimulatedVekDevice::nextBlockFault(int number)
{
    // Queued faults go before random ones; a queued None uses up its turn and gives a good block.
    if (!m_blockFaults.isEmpty())
        return m_blockFaults.takeFirst();
    if (!m_random)
        return BlockFault::None;
    if (number != m_faultBlock) {
        m_faultBlock = number;
        m_faultsInRow = 0;
    }
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    // The cap lets a download finish: with a maximum of 2, the third send of a block in a row is
    // good. At the cap no random number is drawn.
    if (m_faultsInRow >= m_randomMaxPerBlock || chance(m_rng) >= m_randomProbability) {
        m_faultsInRow = 0;
        return BlockFault::None;
    }
    ++m_faultsInRow;
    std::uniform_int_distribution<int> pick(0, int(m_randomKinds.size()) - 1);
    return m_randomKinds.at(pick(m_rng));
}

QByteArray SimulatedVekDevice::corrupted(const QByteArray &frame, BlockFault kind)
{
    QByteArray out = frame;
    // The length field stays intact so that the frame is still cut as one.
    const int firstBit = 16;
    const int bits = int(out.size()) * 8;
    std::uniform_int_distribution<int> pos(firstBit, bits - 1);
    // Bits count from the top bit of byte 0: bit 21 is in byte 2, with mask 0x04.
    auto flip = [&](int bit) { out[bit / 8] = char(out[bit / 8] ^ (0x80 >> (bit % 8))); };
    if (kind == BlockFault::Burst) {
        std::uniform_int_distribution<int> width(2, 16);
        const int w = width(m_rng);
        // Keeps the whole burst inside the frame: at 160 bits and width 16, start is at most 144
        // and the last bit is 159.
        const int start = std::uniform_int_distribution<int>(firstBit, bits - w)(m_rng);
        // A burst starts and ends with a flipped bit; inside, bits flip at random.
        flip(start);
        // The width is at least 2, so this never undoes the first flip.
        flip(start + w - 1);
        for (int b = start + 1; b < start + w - 1; ++b)
            if (m_rng() & 1)
                flip(b);
    } else {
        flip(pos(m_rng));
    }
    return out;
}

// Sends one block, or what the chosen fault makes of it. Only the good case moves delivered
// forward, so after any fault the client's next continue or repeat asks for the same block again.
void SimulatedVekDevice::sendBlock(int number)
{
    BlockFault fault = nextBlockFault(number);
    // There is no older block before the first acknowledgement, and no later one after the last
    // block. Both cases become a bit flip, so a requested fault still takes place.
    if (fault == BlockFault::RepeatOlder && m_download.acked < 1)
        fault = BlockFault::BitFlip;
    if (fault == BlockFault::Ahead && number >= m_download.count)
        fault = BlockFault::BitFlip;
    // Counted after the replacement; a dropped block counts as well.
    if (fault != BlockFault::None)
        ++m_injected;

    QByteArray out;
    switch (fault) {
    case BlockFault::None:
        out = blockFrame(number);
        m_download.delivered = number;
        break;
    case BlockFault::Drop:
        break;
    case BlockFault::CorruptCrc:
        out = blockFrame(number);
        out[out.size() - 1] = char(out[out.size() - 1] ^ 0x01);
        break;
    case BlockFault::BitFlip:
    case BlockFault::Burst:
        out = corrupted(blockFrame(number), fault);
        break;
    case BlockFault::RepeatOlder:
        out = blockFrame(m_download.acked);
        break;
    case BlockFault::Ahead:
        // A valid frame with the wrong number. delivered stays as it was, so acknowledging it does
        // not skip a block.
        out = blockFrame(number + 1);
        break;
    case BlockFault::WrongCommand:
        out = buildFrameWithPayload(m_download.channel, VekCommand::CmdReadChannelStatus,
                                    blockFrame(number).mid(VekFrame::HeaderSize, 8));
        break;
    }
    // Logs the number that was due, even if the block was dropped or another one went out.
    m_sentBlocks << number;
    if (!out.isEmpty())
        sendRaw(out, m_answerDelayMs);
}

void SimulatedVekDevice::sendRaw(const QByteArray &bytes, int delayMs, qint64 clockJumpMs)
{
    {
        Guard lock(m_mutex);
        const Scheduled s {steadyMs() + std::max(0, delayMs), bytes, clockJumpMs};
        // Inserts behind entries due at the same time, which keeps call order: 110 goes between
        // 100 and 120, and a second 110 after the first.
        auto it = std::upper_bound(m_scheduled.begin(), m_scheduled.end(), s,
                                   [](const Scheduled &a, const Scheduled &b) { return a.dueMs < b.dueMs; });
        m_scheduled.insert(it, s);
    }
    // The thread may be sleeping towards a later due time or without a limit, and must work out
    // its timeout again.
    wake();
}

void SimulatedVekDevice::setEchoFrames(bool on) { Guard l(m_mutex); m_echo = on; }
void SimulatedVekDevice::setEchoDelayMs(int ms) { Guard l(m_mutex); m_echoDelayMs = ms; }
void SimulatedVekDevice::setAnswerDelayMs(int ms) { Guard l(m_mutex); m_answerDelayMs = ms; }
// A negative channel makes answers carry the channel of the request.
void SimulatedVekDevice::setAnswerChannel(int channel) { Guard l(m_mutex); m_answerChannel = channel; }
void SimulatedVekDevice::setNoiseBeforeAnswers(const QByteArray &noise) { Guard l(m_mutex); m_noise = noise; }
void SimulatedVekDevice::setAnswerFault(AnswerFault fault) { Guard l(m_mutex); m_answerFault = fault; }
void SimulatedVekDevice::queueAnswerFaults(const QList<AnswerFault> &faults) { Guard l(m_mutex); m_answerFaults << faults; }

// The handler runs on the device thread. When it returns true the frame is done with: no CRC
// check, no counted try and no built-in answer.
void SimulatedVekDevice::setFrameHandler(std::function<bool(const QByteArray &)> handler)
{
    Guard l(m_mutex);
    m_handler = std::move(handler);
}

// Also tells handleFrame() which commands are record reads: 0 means that there is no such record.
int SimulatedVekDevice::recordSize(quint16 readCommand)
{
    using namespace VekCommand;
    switch (readCommand) {
    case CmdReadGlobalStatus: return 86;
    case CmdReadGlobalParameters: return 367;
    case CmdReadGlobalConfiguration: return 68;
    case CmdReadChannelStatus: return 108;
    case CmdReadChannelCalibration: return 463;
    case CmdReadChannelParameters: return 108;
    case CmdReadGsmStatus: return 50;
    case CmdReadChannelStatusDetail: return 64;
    default: return 0;
    }
}

// The size is not checked against recordSize(), so a test can serve a record of the wrong length.
void SimulatedVekDevice::setRecord(quint16 readCommand, quint8 channel, const QByteArray &payload)
{
    Guard l(m_mutex);
    m_records.insert(recordKey(readCommand, channel), payload);
}

QByteArray SimulatedVekDevice::record(quint16 readCommand, quint8 channel) const
{
    Guard l(m_mutex);
    const auto it = m_records.constFind(recordKey(readCommand, channel));
    if (it != m_records.constEnd())
        return *it;
    // A recognisable default image: its bytes depend on command, channel and offset.
    const quint8 ch = isDeviceWide(readCommand) ? 0 : channel;
    QByteArray image(recordSize(readCommand), Qt::Uninitialized);
    // For command value 16, channel 2 and offset 3 this is 21 + 16 + 62 = 99. At a given offset
    // neighbouring channels differ by 31, so data from the wrong channel shows.
    for (int i = 0; i < image.size(); ++i)
        image[i] = char((i * 7 + readCommand + ch * 31) & 0xFF);
    return image;
}

void SimulatedVekDevice::setMeasurementData(quint8 channel, const QByteArray &data)
{
    Guard l(m_mutex);
    m_measurements.insert(channel, data);
}

void SimulatedVekDevice::setBlockPayloadSize(int size)
{
    Guard l(m_mutex);
    // At least 1, because startDownload() divides by it. Set it between downloads: a running one
    // keeps its block count but would be cut at the new size.
    m_blockSize = std::clamp(size, 1, VekFrame::MaxPayload);
}

void SimulatedVekDevice::queueBlockFaults(const QList<BlockFault> &faults) { Guard l(m_mutex); m_blockFaults << faults; }

void SimulatedVekDevice::setRandomBlockFaults(quint32 seed, double probability, int maxPerBlock,
                                              const QList<BlockFault> &kinds)
{
    Guard l(m_mutex);
    // An empty list switches random faults off, so nextBlockFault() never picks from nothing.
    m_random = !kinds.isEmpty();
    m_randomKinds = kinds;
    // The same seed with the same order of requests repeats the same faults. The generator also
    // chooses the bits that corrupted() flips.
    m_rng.seed(seed);
    m_randomProbability = probability;
    m_randomMaxPerBlock = maxPerBlock;
}

void SimulatedVekDevice::clearRandomBlockFaults() { Guard l(m_mutex); m_random = false; }

QByteArray SimulatedVekDevice::receivedBytes() const { Guard l(m_mutex); return m_received; }
QByteArray SimulatedVekDevice::looseBytes() const { Guard l(m_mutex); return m_loose; }
int SimulatedVekDevice::wakeByteCount() const { Guard l(m_mutex); return m_wakeBytes; }
QList<QByteArray> SimulatedVekDevice::receivedFrames() const { Guard l(m_mutex); return m_frames; }

QList<quint16> SimulatedVekDevice::receivedCommands() const
{
    Guard l(m_mutex);
    QList<quint16> out;
    // Taken from every frame cut from the stream, including those with a bad CRC and those a
    // handler took.
    for (const QByteArray &f : m_frames)
        out << vekFrameCommand(f);
    return out;
}

QList<quint16> SimulatedVekDevice::appliedShortCommands() const { Guard l(m_mutex); return m_shortCommands; }
QByteArray SimulatedVekDevice::clockPayload() const { Guard l(m_mutex); return m_clock; }
QByteArray SimulatedVekDevice::delayedStartPayload() const { Guard l(m_mutex); return m_delayedStart; }
int SimulatedVekDevice::acksAfterDelayedStart() const { Guard l(m_mutex); return m_acksAfterDelayedStart; }
int SimulatedVekDevice::referenceRaw() const { Guard l(m_mutex); return m_referenceRaw; }
bool SimulatedVekDevice::measuring() const { Guard l(m_mutex); return m_measuring; }
bool SimulatedVekDevice::powerSave() const { Guard l(m_mutex); return m_powerSave; }
QList<int> SimulatedVekDevice::sentBlockNumbers() const { Guard l(m_mutex); return m_sentBlocks; }
int SimulatedVekDevice::completedDownloads() const { Guard l(m_mutex); return m_completedDownloads; }
int SimulatedVekDevice::injectedBlockFaults() const { Guard l(m_mutex); return m_injected; }

// Forgets the traffic and the try counts, so failOn() tries start from 1 again. Records, queued
// faults, applied short commands and the counts of completed downloads and injected faults remain.
void SimulatedVekDevice::clearReceived()
{
    Guard l(m_mutex);
    m_received.clear();
    m_loose.clear();
    m_wakeBytes = 0;
    m_frames.clear();
    m_sentBlocks.clear();
    m_tries.clear();
}
