/*
 * Each reading of the transport's clock drives this far end: clock() collects what the transport
 * wrote, cuts it into frames, delivers chunks whose trigger has come, and then decides how far
 * time moves. m_transport is a plain pointer to an object the caller owns; finish() clears it. The
 * peer has to outlive that transport, whose clock calls back into it.
 */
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
// 1000 seconds; it has to exceed the waits the transport can start, so that one idle reading ends
// them.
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

PtyPeer::PtyPeer()
{
    int slave = -1;
    char name[128] = {};
    if (openpty(&m_master, &slave, name, nullptr, nullptr) != 0)
        fail("openpty");
    termios raw{};
    if (tcgetattr(m_master, &raw) != 0)
        fail("tcgetattr");
    // Raw mode on both ends: the terminal layer would otherwise echo, translate line ends and act
    // on control bytes, and frames are binary.
    cfmakeraw(&raw);
    tcsetattr(m_master, TCSANOW, &raw);
    tcsetattr(slave, TCSANOW, &raw);
    // The read loops below end when read() finds nothing; on a blocking descriptor they would
    // hang.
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
    const Vek2Transport::Timing timing = lineTiming(frameMs, [this] { return clock(); });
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
    m_chunks = lineScriptChunks(script, trigger);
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
    // With 3990 bytes pending only 10 more fit; the rest of the chunk is dropped, not sent later.
    // The cut comes before the CRC repair, so a frame cut short keeps its CRC field untouched.
    QByteArray bytes = chunk.left(qMax(0, kLineCapacity - before));
    if (m_fixCrc)
        fixLeadingFrameCrcs(bytes);
    qsizetype written = 0;
    // Real time, not the scripted clock, and shared by both loops below.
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
    // n counts the frames just cut: two frames in one reading release two chunks, as long as there
    // are any.
    for (int n = cutTransportFrames(m_fromTransport, m_frames); n > 0; --n) {
        if (m_trigger == Trigger::EachFrame && !m_chunks.isEmpty())
            deliver(m_chunks.takeFirst());
    }
}

bool PtyPeer::idle() const
{
    // Under EachFrame the waiting chunks do not count: they need a frame from the transport, and
    // holding time still for them would keep a time-out from ever coming.
    if (m_trigger == Trigger::EachClockReading && !m_chunks.isEmpty())
        return false;
    if (!m_transport)
        return true;
    // Bytes can lie in the kernel's buffer, in the port's buffer or in the transport's own. The
    // last one matters only if it holds a whole frame, since waiting would not complete a
    // fragment.
    if (slavePending() > 0 || m_transport->port().bytesAvailable() > 0)
        return false;
    return !lineHasWholeFrame(m_transport->receiveBuffer());
}

qint64 PtyPeer::clock()
{
    pump();
    if (m_trigger == Trigger::EachClockReading && !m_chunks.isEmpty())
        deliver(m_chunks.takeFirst());
    // From 5 the time goes to 6 while something is under way, and then to 1000006 once the line is
    // idle.
    m_now += idle() ? kJumpMs : 1;
    return m_now;
}
