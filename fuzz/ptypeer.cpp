#include "ptypeer.h"

#include "vek2transport.h"
#include "vekframe.h"
#include "veklinecontrol.h"

#include <QDeadlineTimer>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The kernel's line buffer of a pseudo-terminal holds 4 KiB; stay below it.
constexpr int kLineCapacity = 4000;
constexpr qint64 kJumpMs = 1000000;

// The converter set-up has nothing to switch on a pseudo-terminal.
class NoLineControl : public VekLineControl
{
public:
    bool readLineState(int) override { return true; }
    void sleepMs(int) override {}
    bool setRts(int, bool) override { return true; }
    bool waitOutputDrained(int, int) override { return true; }
    bool applyTargetState(int, int) override { return true; }
    void flush(int) override {}
};

[[noreturn]] void fail(const char *what)
{
    std::perror(what);
    std::abort();
}

} // namespace

bool ptyHasWholeFrame(const QByteArray &buffer)
{
    for (qsizetype i = 0; i + 1 < buffer.size(); ++i) {
        const quint16 length = vekReadU16(buffer, int(i));
        if (length < VekFrame::MinLength || length > VekFrame::MaxLength)
            continue;
        return buffer.size() - i >= length;
    }
    return false;
}

PtyPeer::PtyPeer()
{
    int slave = -1;
    char name[128] = {};
    if (openpty(&m_master, &slave, name, nullptr, nullptr) != 0)
        fail("openpty");
    termios raw{};
    if (tcgetattr(m_master, &raw) != 0)
        fail("tcgetattr");
    cfmakeraw(&raw);
    tcsetattr(m_master, TCSANOW, &raw);
    tcsetattr(slave, TCSANOW, &raw);
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_slavePath = QString::fromLocal8Bit(name);
    // Our own slave descriptor is not needed; the transport opens the path.
    ::close(slave);
}

PtyPeer::~PtyPeer()
{
    if (m_master >= 0)
        ::close(m_master);
}

std::unique_ptr<Vek2Transport> PtyPeer::openTransport(int frameMs)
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
    timing.clock = [this] { return clock(); };
    auto transport = std::make_unique<Vek2Transport>(timing, std::make_unique<NoLineControl>());
    m_transport = transport.get();
    m_now = 0;
    if (!transport->open(m_slavePath, 115200))
        fail("open the slave side");
    // The converter byte of the set-up.
    char scratch[4096];
    while (::read(m_master, scratch, sizeof scratch) > 0) {
    }
    return transport;
}

void PtyPeer::load(const QByteArray &script, Trigger trigger, bool fixCrc)
{
    m_trigger = trigger;
    m_fixCrc = fixCrc;
    m_chunks.clear();
    m_frames.clear();
    m_fromTransport.clear();
    m_bytesSent = 0;
    qsizetype pos = 0;
    while (pos + 2 <= script.size()) {
        const int length = (quint8(script[pos]) << 8) | quint8(script[pos + 1]);
        pos += 2;
        // Read at every clock reading, an empty chunk would only stall the line until the deadline.
        if (length > 0 || trigger == Trigger::EachFrame)
            m_chunks.append(script.mid(pos, length));
        pos += qMin<qsizetype>(length, script.size() - pos);
    }
}

void PtyPeer::finish()
{
    m_transport = nullptr;
    m_chunks.clear();
    tcflush(m_master, TCIOFLUSH);
    char scratch[4096];
    while (::read(m_master, scratch, sizeof scratch) > 0) {
    }
}

int PtyPeer::slavePending() const
{
    int pending = 0;
    const int fd = m_transport && m_transport->isOpen() ? int(m_transport->port().handle()) : -1;
    if (fd < 0 || ioctl(fd, FIONREAD, &pending) != 0)
        return 0;
    return pending;
}

void PtyPeer::deliver(const QByteArray &chunk)
{
    if (chunk.isEmpty())
        return;
    const int before = slavePending();
    QByteArray bytes = chunk.left(qMax(0, kLineCapacity - before));
    if (m_fixCrc) {
        qsizetype pos = 0;
        while (pos + 1 < bytes.size()) {
            const quint16 length = vekReadU16(bytes, int(pos));
            if (length < VekFrame::MinLength || length > VekFrame::MaxLength || pos + length > bytes.size())
                break;
            const quint16 crc = vekCrc16(bytes.constData() + pos, length - 2);
            bytes[pos + length - 2] = char(crc >> 8);
            bytes[pos + length - 1] = char(crc & 0xFF);
            pos += length;
        }
    }
    qsizetype written = 0;
    QDeadlineTimer limit(2000);
    while (written < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + written, size_t(bytes.size() - written));
        if (n > 0)
            written += n;
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            fail("write to the master side");
        if (limit.hasExpired())
            fail("the line does not take the chunk");
    }
    m_bytesSent += written;
    // The bytes reach the slave side a moment later; wait for them so that every run is the same.
    while (slavePending() < before + int(written)) {
        if (limit.hasExpired())
            fail("the chunk does not reach the slave side");
        usleep(10);
    }
}

void PtyPeer::pump()
{
    char scratch[4096];
    for (;;) {
        const ssize_t n = ::read(m_master, scratch, sizeof scratch);
        if (n <= 0)
            break;
        m_fromTransport.append(scratch, qsizetype(n));
    }
    // Cut what the transport wrote into frames, the way the device does (wake bytes are noise).
    for (;;) {
        qsizetype start = -1;
        quint16 length = 0;
        for (qsizetype i = 0; i + 1 < m_fromTransport.size(); ++i) {
            length = vekReadU16(m_fromTransport, int(i));
            if (length >= VekFrame::MinLength && length <= VekFrame::MaxLength) {
                start = i;
                break;
            }
        }
        if (start < 0) {
            m_fromTransport = m_fromTransport.right(1);
            break;
        }
        if (m_fromTransport.size() - start < length) {
            m_fromTransport.remove(0, start);
            break;
        }
        m_frames.append(m_fromTransport.mid(start, length));
        m_fromTransport.remove(0, start + length);
        if (m_trigger == Trigger::EachFrame && !m_chunks.isEmpty())
            deliver(m_chunks.takeFirst());
    }
}

bool PtyPeer::idle() const
{
    if (m_trigger == Trigger::EachClockReading && !m_chunks.isEmpty())
        return false;
    if (!m_transport)
        return true;
    if (slavePending() > 0 || m_transport->port().bytesAvailable() > 0)
        return false;
    return !ptyHasWholeFrame(m_transport->receiveBuffer());
}

qint64 PtyPeer::clock()
{
    pump();
    if (m_trigger == Trigger::EachClockReading && !m_chunks.isEmpty())
        deliver(m_chunks.takeFirst());
    m_now += idle() ? kJumpMs : 1;
    return m_now;
}
