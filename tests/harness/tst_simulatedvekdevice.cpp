/*
 * Runs the real transport against a simulated device and checks that a fault set for one command,
 * channel and try hits that try and no other. Each test starts with a fresh device, and so with
 * fresh try counters. It sets the faults, sends the requests through the transport, and compares
 * the outcome with two views of the tries: the device's own count and the transport's log. Short
 * requests and the start of a measurement download are covered.
 */
#include "simulatedvekdevice.h"
#include "teststart.h"
#include "vek2transport.h"
#include "vektesttiming.h"

#include <QRegularExpression>

#include <memory>

using Fault = SimulatedVekDevice::Fault;

namespace {
// Holds the arguments of failOn() in their order. tryNo counts from 1 and refers to the requests
// that the device has seen for that command and channel.
struct FaultKey {
    quint16 command;
    int channel;
    int tryNo;
    Fault fault;
};
} // namespace
// Lets a QList of these keys be a test data column, which needs a known meta type. The macro has
// to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(FaultKey)

// The simulated device's faults keyed by command, channel and try, seen through the real
// transport: exactly the keyed try fails.
class TestSimulatedVekDevice : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void keyedFaults_data();
    void keyedFaults();
    void keyedDownloadStart_data();
    void keyedDownloadStart();

private:
    std::unique_ptr<SimulatedVekDevice> m_device;
    std::unique_ptr<Vek2Transport> m_transport;
};

void TestSimulatedVekDevice::init()
{
    // The device must be running before the transport is opened on it. A failed check in init()
    // keeps the test function from running.
    m_device = std::make_unique<SimulatedVekDevice>();
    QVERIFY(m_device->start());
    m_transport = openTestTransport(*m_device, 100);
    QVERIFY(m_transport);
}

void TestSimulatedVekDevice::cleanup()
{
    // The transport goes first, while the device it was opened on still exists.
    m_transport.reset();
    m_device.reset();
}

void TestSimulatedVekDevice::keyedFaults_data()
{
    using namespace VekCommand;
    const quint16 global = CmdReadGlobalParameters;
    const quint16 channel = CmdReadChannelParameters;
    const int any = SimulatedVekDevice::AnyChannel;
    QTest::addColumn<QList<FaultKey>>("keys");
    QTest::addColumn<bool>("generalSilence");
    QTest::addColumn<quint16>("command");
    QTest::addColumn<QList<int>>("channels"); // one request per entry
    QTest::addColumn<QList<bool>>("ok");
    QTest::addColumn<int>("tries");            // requests of the last channel the device saw
    QTest::addColumn<QString>("traceLine");    // in the last request's trace

    QTest::newRow("first try silent") << QList<FaultKey>{{global, 0, 1, Fault::Silent}} << false << global
                                      << QList<int>{0} << QList<bool>{true} << 2 << "Try 2, CMD=0x0103, CH=0x00";
    QTest::newRow("a later try does not touch the first") << QList<FaultKey>{{global, 0, 2, Fault::Silent}} << false
                                                          << global << QList<int>{0} << QList<bool>{true} << 1
                                                          << "Try 1, CMD=0x0103, CH=0x00";
    // The first request is the device's try 1. The second request arrives as try 2, is answered
    // with a bad CRC and is repeated as try 3. The device therefore counts 3, while the transport,
    // counting anew for each request, logs "Try 2".
    QTest::newRow("tries counted across requests")
        << QList<FaultKey>{{global, 0, 2, Fault::CorruptCrc}} << false << global << QList<int>{0, 0}
        << QList<bool>{true, true} << 3 << "Try 2, CMD=0x0103, CH=0x00";
    QTest::newRow("another channel's fault") << QList<FaultKey>{{channel, 2, 1, Fault::Silent}} << false << channel
                                             << QList<int>{1} << QList<bool>{true} << 1 << "Try 1, CMD=0x010a, CH=0x01";
    // The request on channel 1 does not use up the first try of channel 2. Its fault still hits,
    // and the repeat makes 2 tries on channel 2.
    QTest::newRow("channels counted apart")
        << QList<FaultKey>{{channel, 2, 1, Fault::WrongCommand}} << false << channel << QList<int>{1, 2}
        << QList<bool>{true, true} << 2 << "Skip frame: unexpected CMD 0x0104, expected 0x010a";
    QTest::newRow("any channel") << QList<FaultKey>{{channel, any, 1, Fault::CorruptCrc}} << false << channel
                                 << QList<int>{3} << QList<bool>{true} << 2 << "Try 2, CMD=0x010a, CH=0x03";
    QTest::newRow("another command's fault") << QList<FaultKey>{{channel, 0, 1, Fault::Silent}} << false << global
                                             << QList<int>{0} << QList<bool>{true} << 1 << "Try 1, CMD=0x0103, CH=0x00";
    // Three silent tries exhaust the request: it fails after the third, with no fourth sent.
    QTest::newRow("every try") << QList<FaultKey>{{global, 0, 1, Fault::Silent}, {global, 0, 2, Fault::Silent},
                                                  {global, 0, 3, Fault::Silent}}
                               << false << global << QList<int>{0} << QList<bool>{false} << 3
                               << "Try 3, CMD=0x0103, CH=0x00";
    // The key for try 1 sets no fault, so the first request succeeds in spite of the general
    // silence. The second request gets no answer in its three tries, which makes 1 + 3 = 4.
    QTest::newRow("wins over the general fault") << QList<FaultKey>{{global, 0, 1, Fault::None}} << true << global
                                                 << QList<int>{0, 0} << QList<bool>{true, false} << 4
                                                 << "Try 3, CMD=0x0103, CH=0x00";
}

void TestSimulatedVekDevice::keyedFaults()
{
    QFETCH(QList<FaultKey>, keys);
    QFETCH(bool, generalSilence);
    QFETCH(quint16, command);
    QFETCH(QList<int>, channels);
    QFETCH(QList<bool>, ok);
    QFETCH(int, tries);
    QFETCH(QString, traceLine);
    for (const FaultKey &k : keys)
        m_device->failOn(k.command, k.channel, k.tryNo, k.fault);
    if (generalSilence)
        m_device->setAnswerFault(Fault::Silent);

    Vek2Transport::Result r;
    for (int i = 0; i < channels.size(); ++i) {
        r = m_transport->requestShort(quint8(channels.at(i)), command);
        QVERIFY2(r.ok == ok.at(i), qPrintable(QStringLiteral("request %1:\n%2").arg(i).arg(r.log)));
        if (r.ok)
            QCOMPARE(r.payload.size(), SimulatedVekDevice::recordSize(command));
    }
    // Waits for the count, since the device may register a request a little later than the
    // transport returns.
    QTRY_COMPARE(m_device->tries(command, channels.last()), tries);
    // The log is split so that the whole line has to match, not just a part of a longer one.
    QVERIFY2(r.log.split(QLatin1Char('\n')).contains(traceLine), qPrintable(r.log));
    QVERIFY2(!r.log.contains(QLatin1String("Try 4")), qPrintable(r.log));
}

void TestSimulatedVekDevice::keyedDownloadStart_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("traceLine");
    QTest::addColumn<int>("tries");
    // No first block: the request goes out again. A bad first block: only the block again.
    QTest::newRow("silent") << int(Fault::Silent) << "Try 2, CMD=0x010f, CH=0x01" << 2;
    QTest::newRow("bad CRC") << int(Fault::CorruptCrc) << "CRC mismatch" << 1;
}

void TestSimulatedVekDevice::keyedDownloadStart()
{
    QFETCH(int, fault);
    QFETCH(QString, traceLine);
    QFETCH(int, tries);
    // Permits warnings that begin with this text until the end of the test, as the faults provoked
    // here can cause them.
    const MerovanTest::AllowWarnings complaints(QRegularExpression(QStringLiteral("^Measurement data ")));
    const QByteArray data(2500, 'm');
    m_device->setMeasurementData(0x01, data);
    m_device->failOn(VekCommand::CmdReadMeasurementData, 0x01, 1, Fault(fault));
    const Vek2Transport::Result r = m_transport->requestMeasurementData(0x01);
    QVERIFY2(r.ok, qPrintable(r.log));
    // Comparing all 2500 bytes shows that the block fetched again is neither missing nor joined in
    // twice.
    QCOMPARE(r.payload, data);
    QVERIFY2(r.log.contains(traceLine), qPrintable(r.log));
    QTRY_COMPARE(m_device->completedDownloads(), 1);
    // Tells the two repairs apart: 2 means that the whole request was sent again, 1 that the
    // download went on within the same request.
    QCOMPARE(m_device->tries(VekCommand::CmdReadMeasurementData, 0x01), tries);
}

MEROVAN_TEST_GUILESS_MAIN(TestSimulatedVekDevice)
#include "tst_simulatedvekdevice.moc"
