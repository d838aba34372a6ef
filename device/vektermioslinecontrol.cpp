/*
 * Drives a serial descriptor through termios and ioctl calls. readLineState must succeed before
 * applyTargetState, which edits a copy of the settings stored by it. RTS and DTR changes go
 * through modemLines, which decides whether a failed call counts as a failure.
 */
#include "vektermioslinecontrol.h"

#include "applogger.h"

#include <QDeadlineTimer>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

speed_t speedFor(int baud, bool &known)
{
    known = true;
    switch (baud) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: known = false; return B9600;
    }
}

} // namespace

bool VekTermiosLineControl::readLineState(int fd)
{
    // Cleared first, so a failed read can't leave applyTargetState working from the settings of an
    // earlier descriptor.
    m_haveState = false;
    if (fd < 0 || ::tcgetattr(fd, &m_state) != 0)
        return false;
    m_haveState = true;
    return true;
}

void VekTermiosLineControl::sleepMs(int ms)
{
    if (ms > 0)
        QThread::msleep(ulong(ms));
}

bool VekTermiosLineControl::isPseudoTerminal(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    const unsigned int maj = major(st.st_rdev);
    // Unix98 pty slaves use majors 136..143, the legacy BSD slaves major 3.
    return (maj >= 136 && maj <= 143) || maj == 3;
}

bool VekTermiosLineControl::modemLines(int fd, int request, int bits, const char *what)
{
    if (::ioctl(fd, request, &bits) == 0)
        return true;
    // Saved at once, because fstat() and the logging below can overwrite errno.
    const int err = errno;
    // Error code and device type must both match; EIO, or ENOTTY on a regular file, is still a
    // failure.
    if ((err == ENOTTY || err == EINVAL) && isPseudoTerminal(fd)) {
        qCDebug(logSerial()) << "Modem lines not available on pseudo-terminal" << what;
        return true;
    }
    qCWarning(logSerial()) << "Modem line control failed" << what << QString::fromLocal8Bit(std::strerror(err));
    return false;
}

bool VekTermiosLineControl::setRts(int fd, bool on)
{
    return modemLines(fd, on ? TIOCMBIS : TIOCMBIC, TIOCM_RTS, on ? "RTS on" : "RTS off");
}

bool VekTermiosLineControl::waitOutputDrained(int fd, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        int pending = 0;
        // Without a queue count tcdrain() takes over, and it blocks until the output is sent,
        // whatever timeoutMs says.
        if (::ioctl(fd, TIOCOUTQ, &pending) != 0)
            return ::tcdrain(fd) == 0;
        if (pending <= 0)
            return true;
        // Tested after the queue, so a timeout of 0 still gets one look at it.
        if (deadline.hasExpired())
            return false;
        QThread::msleep(1);
    }
}

bool VekTermiosLineControl::applyTargetState(int fd, int baud)
{
    if (!m_haveState)
        return false;
    termios t = m_state;
    bool known = false;
    const speed_t speed = speedFor(baud, known);
    // An unlisted rate such as 250000 keeps the speeds read before, while the other settings are
    // still applied.
    if (known) {
        ::cfsetispeed(&t, speed);
        ::cfsetospeed(&t, speed);
    }
    t.c_cflag &= ~tcflag_t(CRTSCTS);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
    if (::tcsetattr(fd, TCSANOW, &t) != 0)
        return false;
    // Stored only once tcsetattr() has succeeded, so a later call doesn't build on settings that
    // were refused.
    m_state = t;
    return modemLines(fd, TIOCMBIS, TIOCM_DTR | TIOCM_RTS, "DTR and RTS on");
}

void VekTermiosLineControl::flush(int fd)
{
    ::tcflush(fd, TCIOFLUSH);
}
