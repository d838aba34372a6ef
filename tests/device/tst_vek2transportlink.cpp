/*
 * Runs the serial transport against a simulated device on a pseudo-terminal and checks how it
 * opens and closes the port, programs the converter and cuts received bytes into frames. Each test
 * starts with a fresh device and a transport that is not yet open, so a test that needs the line
 * opens it first. The transport takes its clock from the device, which lets a test pass a long
 * deadline without waiting for it. Where the converter steps themselves are checked, a recording
 * line control replaces the real one. Bytes cross the terminal asynchronously, so what the device
 * received is polled for.
 */
#include "capturedlog.h"
#include "simulatedvekdevice.h"
#include "vek2transport.h"
#include "veklinecontrol.h"
#include "vektermioslinecontrol.h"

#include <fcntl.h>
#include <unistd.h>

#include <QRegularExpression>
#include <QTest>

#include <memory>
#include "teststart.h"

namespace {

// Records the converter sequence instead of touching the line.
class FakeLineControl : public VekLineControl
{
public:
    // The text in failAt has to equal a recorded call exactly, for example "rts off"; that call
    // then returns false.
    explicit FakeLineControl(QStringList *calls, QString failAt = {})
        : m_calls(calls)
        , m_failAt(std::move(failAt))
    {
    }

    bool readLineState(int) override { return record(QStringLiteral("read state")); }
    // Returns at once, so the pauses cost no test time but still show up in the sequence with
    // their length.
    void sleepMs(int ms) override { m_calls->append(QStringLiteral("sleep %1").arg(ms)); }
    bool setRts(int, bool on) override { return record(on ? QStringLiteral("rts on") : QStringLiteral("rts off")); }
    // The timeout is folded into the recorded text: 200 gives "drain", while 201 or -1 gives
    // "drain late" and breaks the comparison with the expected list.
    bool waitOutputDrained(int, int timeoutMs) override
    {
        // The byte was handed to the port before; at most 200 ms for it to leave.
        return record(timeoutMs <= 200 && timeoutMs >= 0 ? QStringLiteral("drain") : QStringLiteral("drain late"));
    }
    bool applyTargetState(int, int baud) override { return record(QStringLiteral("target %1").arg(baud)); }
    void flush(int) override { m_calls->append(QStringLiteral("flush")); }

private:
    // Appends before it compares, so the failing call is counted too: a failure at "drain" leaves
    // five entries.
    bool record(const QString &call)
    {
        m_calls->append(call);
        return call != m_failAt;
    }

    // Not owned. The list must outlive the transport that holds this object, so tests declare it
    // first.
    QStringList *m_calls;
    QString m_failAt;
};

// Replaces the clock alone; the other timing values keep their defaults.
Vek2Transport::Timing fastTiming(SimulatedVekDevice &device)
{
    Vek2Transport::Timing t;
    t.clock = device.transportClock();
    return t;
}

} // namespace

class TstVek2TransportLink : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void converterSequence();
    void converterFailure_data();
    void converterFailure();
    void openOnPseudoTerminal();
    void modemLinesToleratedOnlyOnPseudoTerminal();
    void openMissingPort();
    void closeNeverOpened();
    void reopenClosesFirst();

    void noiseBeforeFrame();
    void twoFramesTwoCalls();
    void splitFrame();
    void plausibleNoiseTakenAsFrameStart();
    void noiseCutToLastByte();
    void lateBytesStayAtDeadline();
    void writeAll();

private:
    // Declared before the transport, so even without cleanup() the transport is destroyed first.
    std::unique_ptr<SimulatedVekDevice> m_device;
    std::unique_ptr<Vek2Transport> m_transport;
    QByteArray m_frameA;
    QByteArray m_frameB;
};

void TstVek2TransportLink::init()
{
    m_device = std::make_unique<SimulatedVekDevice>();
    // A failed check in init() makes Qt Test skip the test function, so no test runs against a
    // device that did not start.
    QVERIFY(m_device->start());
    // A handler that swallows everything: these tests drive the line by hand.
    m_device->setFrameHandler([](const QByteArray &) { return true; });
    m_transport = std::make_unique<Vek2Transport>(fastTiming(*m_device));
    // Frame A is long enough to be sent in three pieces; frame B is a short acknowledgement that
    // can follow it in one write.
    m_frameA = buildFrameWithPayload(0x01, VekCommand::CmdReadGlobalStatus, QByteArray(86, '\x11'));
    m_frameB = buildShortFrameWithCrcBE(0x00, VekCommand::CmdAck);
}

void TstVek2TransportLink::cleanup()
{
    // The transport goes first, so its port closes while the device still holds the other end.
    m_transport.reset();
    m_device.reset();
}

void TstVek2TransportLink::converterSequence()
{
    QStringList calls;
    // Only the line control is faked. The control byte still travels through the real port, which
    // is why the device can be asked for it below.
    Vek2Transport transport(fastTiming(*m_device), std::make_unique<FakeLineControl>(&calls));
    QVERIFY(transport.open(m_device->portPath(), 115200));
    // The drain must come before "rts on", otherwise the line could switch back while the control
    // byte is still in the output buffer. The target speed follows only after the 10 ms pause.
    const QStringList expected {QStringLiteral("read state"), QStringLiteral("sleep 1"), QStringLiteral("rts off"),
                                QStringLiteral("sleep 1"),    QStringLiteral("drain"),   QStringLiteral("sleep 1"),
                                QStringLiteral("rts on"),     QStringLiteral("sleep 10"), QStringLiteral("target 115200"),
                                QStringLiteral("flush")};
    QCOMPARE(calls, expected);
    // The control byte went out between RTS off and on.
    QTRY_COMPARE(m_device->looseBytes(), QByteArray("\x50"));
    // The fake applies no speed, so this shows that the transport also sets the rate on the port
    // object itself.
    QCOMPARE(transport.port().baudRate(), 115200);
    transport.close();
}

// callsMade includes the pauses and the failing call itself: "drain" is the fifth entry of the
// full sequence and "target 115200" the ninth.
void TstVek2TransportLink::converterFailure_data()
{
    QTest::addColumn<QString>("failAt");
    QTest::addColumn<int>("callsMade");
    QTest::newRow("line state unreadable") << "read state" << 1;
    QTest::newRow("RTS not switched") << "rts off" << 3;
    QTest::newRow("byte not drained") << "drain" << 5;
    QTest::newRow("target state refused") << "target 115200" << 9;
}

void TstVek2TransportLink::converterFailure()
{
    QFETCH(QString, failAt);
    QFETCH(int, callsMade);
    QStringList calls;
    Vek2Transport transport(fastTiming(*m_device), std::make_unique<FakeLineControl>(&calls, failAt));
    CapturedLog log("merovan.serial");
    // Qt Test also fails the function if an announced message never arrives, so this requires the
    // warning as well as silencing it.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("IrDA TOIM init failed \"%1\" targetBaud 115200")
                                                      .arg(m_device->portPath())));
    QVERIFY(!transport.open(m_device->portPath(), 115200));
    // An equal count proves that no further step ran after the failing one, not even a pause or
    // the flush.
    QCOMPARE(calls.size(), callsMade);
    QCOMPARE(log.matching(QStringLiteral("IrDA TOIM init failed")),
             QStringList {QStringLiteral("IrDA TOIM init failed \"%1\" targetBaud 115200").arg(m_device->portPath())});
    // The port stays open at 9600 baud until closed.
    QVERIFY(transport.isOpen());
    QCOMPARE(transport.port().baudRate(), 9600);
}

void TstVek2TransportLink::openOnPseudoTerminal()
{
    CapturedLog log("merovan.serial");
    QVERIFY(m_transport->open(m_device->portPath(), 115200));
    QTRY_COMPARE(m_device->receivedBytes(), QByteArray("\x50"));

    QVERIFY(m_transport->wakeDevice());
    QTRY_COMPARE(m_device->wakeByteCount(), 10);
    // No polling is needed here, since the line above has already waited for all ten wake bytes.
    // The control byte from opening stays in front of them.
    QCOMPARE(m_device->receivedBytes(), QByteArray("\x50") + QByteArray(10, char(0xF0)));

    // The close message carries the port name as the port reports it, while the two opening
    // messages carry the path given to open().
    const QString portName = m_transport->port().portName();
    m_transport->close();
    QVERIFY(!m_transport->isOpen());
    const QString path = m_device->portPath();
    const QStringList infos {QStringLiteral("Open serial port \"%1\" targetBaud 115200").arg(path),
                             QStringLiteral("Serial port opened \"%1\" baud 115200").arg(path),
                             QStringLiteral("Close serial port \"%1\"").arg(portName)};
    QStringList seen;
    // Entries of other levels are left out, so the comparison covers the number and order of the
    // info messages alone.
    for (const CapturedLog::Entry &e : log.entries())
        if (e.type == QtInfoMsg)
            seen << e.message;
    QCOMPARE(seen, infos);
}

void TstVek2TransportLink::modemLinesToleratedOnlyOnPseudoTerminal()
{
    VekTermiosLineControl line;
    // A second descriptor on the same terminal, used without the transport. O_NOCTTY keeps it from
    // becoming the controlling terminal of the test process.
    const int pty = ::open(m_device->portPath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    QVERIFY(pty >= 0);
    QVERIFY(VekTermiosLineControl::isPseudoTerminal(pty));
    // A pseudo-terminal has no modem lines to read or switch, so success here and in the next call
    // is the tolerance under test.
    QVERIFY(line.readLineState(pty));
    QVERIFY(line.setRts(pty, false));
    QVERIFY(line.applyTargetState(pty, 115200));
    ::close(pty);

    // Not a terminal at all: the same calls fail.
    const int null = ::open("/dev/null", O_RDWR);
    // The descriptor itself must be valid, so that the failures below come from the kind of file
    // and not from a bad handle.
    QVERIFY(null >= 0);
    QVERIFY(!VekTermiosLineControl::isPseudoTerminal(null));
    QVERIFY(!line.readLineState(null));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Modem line control failed")));
    QVERIFY(!line.setRts(null, true));
    QVERIFY(!line.applyTargetState(null, 115200));
    ::close(null);
}

void TstVek2TransportLink::openMissingPort()
{
    CapturedLog log("merovan.serial");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Open serial port failed \"/dev/merovan-no-such-port\"")));
    QVERIFY(!m_transport->open(QStringLiteral("/dev/merovan-no-such-port"), 115200));
    QVERIFY(!m_transport->isOpen());
    const QStringList warnings = log.matching(QStringLiteral("Open serial port failed"));
    QCOMPARE(warnings.size(), 1);
    // The prefix ends with the opening quote of a second quoted text. What that text says is left
    // open.
    QVERIFY(warnings.first().startsWith(QStringLiteral("Open serial port failed \"/dev/merovan-no-such-port\" \"")));
}

void TstVek2TransportLink::closeNeverOpened()
{
    CapturedLog log("merovan.serial");
    // Closing without a prior open must be a silent no-op, without even the usual close message.
    m_transport->close();
    QVERIFY(log.entries().isEmpty());
}

void TstVek2TransportLink::reopenClosesFirst()
{
    QVERIFY(m_transport->open(m_device->portPath(), 115200));
    // Capturing starts after the first open, so the log holds messages of the second one only.
    CapturedLog log("merovan.serial");
    QVERIFY(m_transport->open(m_device->portPath(), 115200));
    // The second open closes without the close line and programs the converter again.
    QVERIFY(log.matching(QStringLiteral("Close serial port")).isEmpty());
    QTRY_COMPARE(m_device->looseBytes(), QByteArray("\x50\x50"));
}

void TstVek2TransportLink::noiseBeforeFrame()
{
    QVERIFY(m_transport->open(m_device->portPath(), 115200));
    // Read as two-byte lengths, the noise is far too large: aa55 is 43605, and 7f with the first
    // byte of frame A is at least 32512. The search therefore moves on to the real frame.
    m_device->sendRaw(QByteArray::fromHex("aa55ffee7f") + m_frameA);
    QByteArray frame;
    QString error;
    QVERIFY(m_transport->readFrame(frame, 5000, error));
    QCOMPARE(frame, m_frameA);
    QVERIFY(error.isEmpty());
    QVERIFY(m_transport->receiveBuffer().isEmpty());
}

void TstVek2TransportLink::twoFramesTwoCalls()
{
    QVERIFY(m_transport->open(m_device->portPath(), 115200));
    m_device->sendRaw(m_frameA + m_frameB);
    QByteArray frame;
    QString error;
    QVERIFY(m_transport->readFrame(frame, 5000, error));
    QCOMPARE(frame, m_frameA);
    // One write, read at once: the second frame waits in the buffer.
    QCOMPARE(m_transport->receiveBuffer(), m_frameB);
    // Nothing new is sent before this call; it is served from the bytes the first call left
    // behind.
    QVERIFY(m_transport->readFrame(frame, 5000, error));
    QCOMPARE(frame, m_frameB);
    QVERIFY(m_transport->receiveBuffer().isEmpty());
}

void TstVek2TransportLink::splitFrame()
{
    QVERIFY(m_transport->open(m_device->portPath(), 115200));
    // The pieces cover each stage of reading: one byte is too short for the two-byte length, 21
    // bytes give the length but not the whole frame, and the rest completes it.
    m_device->sendRaw(m_frameA.left(1));
    m_device->sendRaw(m_frameA.mid(1, 20), 30);
    m_device->sendRaw(m_frameA.mid(21), 60);
    QByteArray frame;
    QString error;
    QVERIFY(m_transport->readFrame(frame, 5000, error));
    QCOMPARE(frame, m_frameA);
}

void TstVek2TransportLink::plausibleNoiseTakenAsFrameStart()
{
    QVERIFY(m_transport->open(m_device->portPath(), 115200));
    // 00 15 reads as a length of 21: the frame behind it is cut wrongly.
    m_device->sendRaw(QByteArray::fromHex("0015") + m_frameB);
    QByteArray frame;
    QString error;
    QVERIFY(m_transport->readFrame(frame, 5000, error));
    // The length counts its own two bytes, so 21 takes 19 bytes of frame B. readFrame() still
    // returns true, which leaves the CRC check to its caller.
    QCOMPARE(frame, QByteArray::fromHex("0015") + m_frameB.left(19));
    QVERIFY(!vekFrameCrcValid(frame));
}

void TstVek2TransportLink::noiseCutToLastByte()
{
    QVERIFY(m_transport->open(m_device->portPath(), 115200));
    // No byte pair of this noise is a plausible length; its last byte may start one.
    m_device->sendRaw(QByteArray::fromHex("aa55f1e20000"));
    // Let the noise reach the port first, so that it is examined before the deadline.
    QTRY_VERIFY(m_transport->port().bytesAvailable() >= 6 || m_transport->port().waitForReadyRead(10));
    QByteArray frame;
    QString error;
    QVERIFY(!m_transport->readFrame(frame, 300, error));
    QCOMPARE(error, QStringLiteral("Timeout waiting for frame"));
    // The pairs read aa55, 55f1, f1e2, e200 and 0000, either far too large or zero. Five bytes are
    // dropped; the last 00 has no partner yet and stays.
    QCOMPARE(m_transport->receiveBuffer(), QByteArray::fromHex("00"));

    // The kept byte is the high byte of the next frame.
    m_device->sendRaw(m_frameB.mid(1));
    QVERIFY(m_transport->readFrame(frame, 5000, error));
    QCOMPARE(frame, m_frameB);
}

void TstVek2TransportLink::lateBytesStayAtDeadline()
{
    QVERIFY(m_transport->open(m_device->portPath(), 115200));
    // The frame arrives just as the clock passes the deadline.
    m_device->sendRaw(m_frameA, 20, 60000);
    QByteArray frame;
    QString error;
    QVERIFY(!m_transport->readFrame(frame, 30000, error));
    QCOMPARE(error, QStringLiteral("Timeout waiting for frame"));
    QVERIFY(frame.isEmpty());
    // The failed call has taken the bytes into the buffer but not cut them into a frame, so a
    // timeout loses no data.
    QCOMPARE(m_transport->receiveBuffer(), m_frameA);
    // The next call delivers it from the buffer.
    QVERIFY(m_transport->readFrame(frame, 5000, error));
    QCOMPARE(frame, m_frameA);
}

void TstVek2TransportLink::writeAll()
{
    QVERIFY(m_transport->open(m_device->portPath(), 115200));
    QString error;
    // An empty write succeeds and sends nothing: the device later reports exactly the two frames.
    QVERIFY(m_transport->writeAll(QByteArray(), error));
    QVERIFY(m_transport->writeAll(m_frameA + m_frameB, error));
    QTRY_COMPARE(m_device->receivedFrames(), (QList<QByteArray> {m_frameA, m_frameB}));
    m_transport->close();
    // This warning comes from Qt's own write on a closed port, and writeAll() has to turn that
    // failure into false and an error text.
    QTest::ignoreMessage(QtWarningMsg, "QIODevice::write (QSerialPort): device not open");
    QVERIFY(!m_transport->writeAll(m_frameB, error));
    QVERIFY(!error.isEmpty());
}

MEROVAN_TEST_GUILESS_MAIN(TstVek2TransportLink)
#include "tst_vek2transportlink.moc"
