/*
 * Carries length-prefixed frames over its own QSerialPort or over a device handed in by the
 * caller. Opening the port starts at 9600 baud, programs the converter with one control byte sent
 * between two RTS changes, and then moves to the target rate. Received bytes gather in a buffer
 * that outlives each read, so a partial frame survives a timeout until the line is drained.
 */
#include "vek2transport.h"

#include "applogger.h"
#include "vektermioslinecontrol.h"

#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>

namespace {

// Polls of the port while discarding input; a flooding line cannot hold us longer.
constexpr int kMaxDiscardPolls = 64;

// Rates not listed, 9600 among them, get code 6.
int rateCode(int baud)
{
    switch (baud) {
    case 115200: return 0;
    case 57600: return 1;
    case 38400: return 2;
    case 19200: return 3;
    default: return 6;
    }
}

} // namespace

Vek2Transport::Vek2Transport()
    : Vek2Transport(Timing())
{
}

Vek2Transport::Vek2Transport(const Timing &timing, std::unique_ptr<VekLineControl> lineControl)
    : m_port(std::make_unique<QSerialPort>())
    , m_timing(timing)
    , m_line(lineControl ? std::move(lineControl) : std::make_unique<VekTermiosLineControl>())
{
}

Vek2Transport::~Vek2Transport()
{
    close();
}

// An injected clock replaces the system one, and the frame deadlines then follow it.
qint64 Vek2Transport::nowMs() const
{
    if (m_timing.clock)
        return m_timing.clock();
    return QDeadlineTimer::current(Qt::CoarseTimer).deadline();
}

void Vek2Transport::sleepMs(int ms) const
{
    if (ms > 0)
        QThread::msleep(ulong(ms));
}

// The low bits hold the rate code, 0x10 is set in every case, and a switch value of 0 sets its own
// bit. For 57600 with switches 1 and 0: 0x01 | 0x10 | 0x40 = 0x51.
quint8 Vek2Transport::converterControlByte(int targetBaud, int firstSwitch, int secondSwitch)
{
    quint8 value = quint8(rateCode(targetBaud)) | 0x10;
    if (firstSwitch == 0)
        value |= 0x20;
    if (secondSwitch == 0)
        value |= 0x40;
    return value;
}

bool Vek2Transport::isOpen() const
{
    return line().isOpen();
}

bool Vek2Transport::open(const QString &portName, int targetBaud)
{
    qCInfo(logSerial()) << "Open serial port" << portName << "targetBaud" << targetBaud;
    m_device = nullptr;
    if (m_port->isOpen())
        m_port->close();

    m_port->setPortName(portName);
    // The converter is programmed at 9600; the target rate follows only after that has worked.
    m_port->setBaudRate(9600, QSerialPort::AllDirections);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setParity(QSerialPort::NoParity);
    m_port->setStopBits(QSerialPort::OneStop);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    if (!m_port->open(QIODevice::ReadWrite)) {
        qCWarning(logSerial()) << "Open serial port failed" << portName << m_port->errorString();
        return false;
    }

    if (!irdaToimInit(targetBaud, 1, 0)) {
        qCWarning(logSerial()) << "IrDA TOIM init failed" << portName << "targetBaud" << targetBaud;
        return false;
    }

    // The line control got the new rate through the descriptor, but QSerialPort still holds 9600
    // until it is told too.
    m_port->setBaudRate(targetBaud, QSerialPort::AllDirections);
    discardInput();
    qCInfo(logSerial()) << "Serial port opened" << portName << "baud" << targetBaud;
    return true;
}

// The device is borrowed and must already be open; close() only drops the pointer and leaves the
// device open.
bool Vek2Transport::openDevice(QIODevice *device)
{
    if (m_port->isOpen())
        m_port->close();
    m_device = device;
    if (!m_device || !m_device->isOpen()) {
        m_device = nullptr;
        return false;
    }
    // Bytes left from an earlier connection would otherwise be joined to the first frame of this
    // one.
    m_receiveBuffer.clear();
    discardInput();
    return true;
}

void Vek2Transport::close()
{
    m_device = nullptr;
    if (!m_port->isOpen())
        return;
    qCInfo(logSerial()) << "Close serial port" << m_port->portName();
    // What was written last (a download's final acknowledgement) must leave the line
    // before the port goes.
    QDeadlineTimer deadline(m_timing.writeWaitMs);
    // Qt's own buffer is emptied first, then the system's. Both waits share one deadline: if the
    // first takes 300 of 1000 ms, the drain gets 700.
    if (m_port->bytesToWrite() > 0)
        m_port->waitForBytesWritten(m_timing.writeWaitMs);
    const int fd = int(m_port->handle());
    if (fd >= 0 && !m_line->waitOutputDrained(fd, int(std::max<qint64>(0, deadline.remainingTime()))))
        qCWarning(logSerial()) << "Output not drained before close" << m_port->portName();
    m_port->close();
}

bool Vek2Transport::irdaToimInit(int targetBaud, int firstSwitch, int secondSwitch)
{
    if (!m_port->isOpen())
        return false;
    const int fd = int(m_port->handle());
    if (fd < 0)
        return false;
    // Read before any line is changed, so a failure here leaves RTS as it was.
    if (!m_line->readLineState(fd))
        return false;
    m_line->sleepMs(m_timing.converterSleepMs);

    const char control = char(converterControlByte(targetBaud, firstSwitch, secondSwitch));
    if (!m_line->setRts(fd, false))
        return false;
    m_line->sleepMs(m_timing.converterSleepMs);

    if (m_port->write(&control, 1) != 1)
        return false;
    // The timer starts before the wait, so the drain below gets only what is left of the same time
    // allowance.
    QDeadlineTimer written(m_timing.converterWriteMs);
    if (!m_port->waitForBytesWritten(m_timing.converterWriteMs))
        return false;
    // The byte must have left the line before RTS rises.
    if (!m_line->waitOutputDrained(fd, int(std::max<qint64>(0, written.remainingTime()))))
        return false;

    m_line->sleepMs(m_timing.converterSleepMs);
    if (!m_line->setRts(fd, true))
        return false;
    m_line->sleepMs(m_timing.converterRtsSettleMs);

    if (!m_line->applyTargetState(fd, targetBaud))
        return false;
    m_line->flush(fd);
    return true;
}

// Sends ten 0xF0 bytes and then pauses for the settle time. The error text is dropped; callers see
// only success or failure.
bool Vek2Transport::wakeDevice()
{
    QString ignored;
    if (!writeAll(QByteArray(10, char(0xF0)), ignored))
        return false;
    sleepMs(m_timing.wakeSettleMs);
    return true;
}

bool Vek2Transport::writeAll(const QByteArray &data, QString &error)
{
    qint64 written = 0;
    while (written < data.size()) {
        // A write may accept only part of the data, so the loop goes on from the accepted count.
        // The wait limit applies to each part, not to the whole; empty data succeeds without a
        // write.
        const qint64 n = line().write(data.constData() + written, data.size() - written);
        if (n <= 0) {
            error = line().errorString();
            return false;
        }
        if (!line().waitForBytesWritten(m_timing.writeWaitMs)) {
            error = line().errorString();
            return false;
        }
        written += n;
    }
    return true;
}

// Finds a frame by its two-byte length alone; its contents are not checked here. The deadline is
// tested before the buffer, so a timeout of 0 fails even when a whole frame is waiting.
bool Vek2Transport::readFrame(QByteArray &frame, int timeoutMs, QString &error)
{
    frame.clear();
    error.clear();
    const qint64 deadline = nowMs() + timeoutMs;
    const auto timedOut = [&] {
        error = QStringLiteral("Timeout waiting for frame");
        return false;
    };

    for (;;) {
        if (nowMs() >= deadline)
            return timedOut();

        bool waitForRest = false;
        // Slides forward a byte at a time until two bytes form a length within the limits. If that
        // is 20 at offset 3, the three bytes before it are dropped; with 12 bytes then present,
        // the loop waits for 8 more.
        for (qsizetype i = 0; i + 1 < m_receiveBuffer.size(); ++i) {
            const quint16 length = vekReadU16(m_receiveBuffer, int(i));
            if (length < VekFrame::MinLength || length > VekFrame::MaxLength)
                continue;
            m_receiveBuffer.remove(0, i);
            // The length counts its own two bytes. Whatever follows the frame stays buffered for
            // the next call.
            if (m_receiveBuffer.size() >= length) {
                frame = m_receiveBuffer.left(length);
                m_receiveBuffer.remove(0, length);
                return true;
            }
            waitForRest = true;
            break;
        }
        // Keep the last byte: it may be the high byte of the next length.
        if (!waitForRest && m_receiveBuffer.size() >= 2)
            m_receiveBuffer.remove(0, m_receiveBuffer.size() - 1);

        if (line().bytesAvailable() <= 0) {
            // The clock may have passed the deadline since the check above. At least 1 ms is used
            // because a negative wait of -1 would have no time limit.
            const int remaining = int(std::max<qint64>(1, deadline - nowMs()));
            if (!line().waitForReadyRead(remaining))
                continue;
        }
        m_receiveBuffer.append(line().readAll());
        // Bytes that came in too late are already in the buffer, so the next call can still use
        // them.
        if (nowMs() >= deadline)
            return timedOut();
    }
}

// Empties the line but not m_receiveBuffer, which callers clear themselves when they need to.
void Vek2Transport::discardInput()
{
    line().readAll();
    // Also take what the system holds for the port but Qt has not fetched yet.
    for (int i = 0; i < kMaxDiscardPolls && line().waitForReadyRead(0); ++i)
        line().readAll();
    // The zero-length wait that ends the loop leaves a timeout error on the port, which is no real
    // failure.
    if (!m_device)
        m_port->clearError();
}

void Vek2Transport::drainLine()
{
    discardInput();
    m_receiveBuffer.clear();
    // Bytes still on their way arrive during the pause, and the second round removes them.
    sleepMs(m_timing.drainPauseMs);
    discardInput();
    m_receiveBuffer.clear();
}

// The retry note is added only to a real error text; the fallback is returned bare.
QString makeRetryError(const QString &lastError, const QString &fallback)
{
    if (lastError.isEmpty())
        return fallback;
    return lastError + QStringLiteral(" (after 3 retries)");
}

// 3 of 10 with 420 bytes gives "Received 3/10 frames, 420 bytes"; a total or byte count of 0
// leaves its part out.
QString measurementProgressText(int received, int total, qint64 bytes)
{
    QString text = QStringLiteral("Received %1").arg(received);
    if (total > 0)
        text += QStringLiteral("/%1").arg(total);
    // The plural follows the received count, not the total: "1/10 frame".
    text += QStringLiteral(" frame%1").arg(received == 1 ? QString() : QStringLiteral("s"));
    if (bytes > 0)
        text += QStringLiteral(", %1 bytes").arg(bytes);
    return text;
}
