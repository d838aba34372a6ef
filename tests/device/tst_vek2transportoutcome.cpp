// The typed outcome of every exchange and of the download, against the simulated device.
#include "teststart.h"
#include "gsmreaddata.h"
#include "simulatedvekdevice.h"
#include "vek2transport.h"
#include "vektesttiming.h"

#include <QTest>

#include <memory>

using Outcome = Vek2Transport::Outcome;
using Fault = SimulatedVekDevice::AnswerFault;

namespace {

// Selects the transport call a row makes; outcome() maps each value to one request.
enum class Exchange { Read, ShortCommand, DataCommand, Clock, Reference, DelayedStart, Download };

// What the request meets on the line. NotOpen is handled before the device is set up, EmptyData
// changes the request instead of the device, and Answered needs no setup at all.
enum class Line {
    Answered,
    AnsweredWithEcho,
    Silent,
    EchoThenSilent,
    BadCrc,
    WrongCommand,
    Flood,     // only foreign frames, as many as a try reads
    EchoFlood, // the echo, then foreign frames
    NotOpen,
    DeviceGone,
    EmptyData,
};

// Frames one try (or one awaited block) reads before it gives up.
int frameBudget(Exchange exchange)
{
    // A flood must reach this number to end as Rejected. With fewer frames the try would run out
    // of input and wait until it times out.
    return exchange == Exchange::Read || exchange == Exchange::Download ? 50 : 20;
}

} // namespace

// Needed so that the enums can be test data columns. The macro specialises a Qt template and must
// stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Exchange)
Q_DECLARE_METATYPE(Line)
Q_DECLARE_METATYPE(Vek2Transport::Outcome)

class TstVek2TransportOutcome : public QObject
{
    Q_OBJECT

private slots:
    void outcome_data();
    void outcome();
};

void TstVek2TransportOutcome::outcome_data()
{
    QTest::addColumn<Exchange>("exchange");
    QTest::addColumn<Line>("line");
    QTest::addColumn<Outcome>("expected");
    QTest::addColumn<bool>("echoSeen");

    // These three run through nearly all line states; the other commands further down get a
    // shorter set.
    const struct {
        const char *name;
        Exchange exchange;
    } exchanges[] = {
        {"read", Exchange::Read},
        {"short command", Exchange::ShortCommand},
        {"download", Exchange::Download},
    };
    for (const auto &e : exchanges) {
        const bool command = e.exchange == Exchange::ShortCommand;
        // Builds row names such as "read, silent". The return type is spelled out because the row
        // must be handed back by reference: QTestData cannot be copied.
        const auto row = [&](const char *what) -> QTestData & { return QTest::addRow("%s, %s", e.name, what); };
        row("answered") << e.exchange << Line::Answered << Outcome::Ok << false;
        row("answered with echo") << e.exchange << Line::AnsweredWithEcho << Outcome::Ok << true;
        row("silent") << e.exchange << Line::Silent << Outcome::TimedOut << false;
        row("echo, then silent") << e.exchange << Line::EchoThenSilent << Outcome::TimedOut << true;
        row("foreign frames") << e.exchange << Line::Flood << Outcome::Rejected << false;
        // Only the short command reports EchoOnly here. A read or a download that sees the same
        // frames reports Rejected, though the echo is noted in each case.
        row("echo and foreign frames") << e.exchange << Line::EchoFlood
                                      << (command ? Outcome::EchoOnly : Outcome::Rejected) << true;
        row("not open") << e.exchange << Line::NotOpen << Outcome::NotOpen << false;
        // Unlike "not open", the port was opened properly and the device vanished afterwards, so
        // the failure shows up when bytes are sent.
        row("device gone") << e.exchange << Line::DeviceGone << Outcome::WriteFailed << false;
        if (e.exchange != Exchange::Download) {
            // One bad frame per request; the try then ends waiting.
            row("bad CRC") << e.exchange << Line::BadCrc << Outcome::TimedOut << false;
            row("wrong command") << e.exchange << Line::WrongCommand << Outcome::TimedOut << false;
        }
    }

    const struct {
        const char *name;
        Exchange exchange;
    } commands[] = {
        {"data command", Exchange::DataCommand},
        {"clock", Exchange::Clock},
        {"reference", Exchange::Reference},
        {"delayed start", Exchange::DelayedStart},
    };
    for (const auto &e : commands) {
        const auto row = [&](const char *what) -> QTestData & { return QTest::addRow("%s, %s", e.name, what); };
        row("answered with echo") << e.exchange << Line::AnsweredWithEcho << Outcome::Ok << true;
        row("echo, then silent") << e.exchange << Line::EchoThenSilent << Outcome::TimedOut << true;
        row("foreign frames") << e.exchange << Line::Flood << Outcome::Rejected << false;
        row("not open") << e.exchange << Line::NotOpen << Outcome::NotOpen << false;
    }
    // Port and device are in order in this row, so the refusal can come only from the empty data.
    QTest::newRow("data command, empty block") << Exchange::DataCommand << Line::EmptyData
                                               << Outcome::InvalidRequest << false;
}

void TstVek2TransportOutcome::outcome()
{
    // Every row provokes the transport's complaints on purpose; how many depends on timing.
    const MerovanTest::AllowWarnings complaints(QRegularExpression(QStringLiteral(
        "^(Measurement data (unexpected|failed|wake failed)|Output not drained before close)")));
    QFETCH(Exchange, exchange);
    QFETCH(Line, line);
    QFETCH(Outcome, expected);
    QFETCH(bool, echoSeen);

    SimulatedVekDevice device;
    QVERIFY(device.start());
    device.setMeasurementData(0x01, QByteArray(2500, 'm'));
    // 2500 bytes in blocks of 1000 make three blocks, 1000, 1000 and 500, so the download has to
    // join several and cope with a short last one.
    device.setBlockPayloadSize(1000);

    // Declared after the device and therefore destroyed before it.
    std::unique_ptr<Vek2Transport> transport;
    if (line == Line::NotOpen) {
        transport = std::make_unique<Vek2Transport>(vekTestTiming(device, 100));
    } else {
        // Opened before any fault is set, so that opening meets a healthy device and the fault
        // hits only the exchange under test.
        transport = openTestTransport(device, 100);
        QVERIFY(transport);
    }

    switch (line) {
    case Line::AnsweredWithEcho:
        device.setEchoFrames(true);
        break;
    case Line::Silent:
        device.setAnswerFault(Fault::Silent);
        break;
    case Line::EchoThenSilent:
        // Both settings are needed: the fault suppresses the answer, while the echo of the request
        // still comes back.
        device.setEchoFrames(true);
        device.setAnswerFault(Fault::Silent);
        break;
    case Line::BadCrc:
        device.setAnswerFault(Fault::CorruptCrc);
        break;
    case Line::WrongCommand:
        device.setAnswerFault(Fault::WrongCommand);
        break;
    case Line::Flood:
    case Line::EchoFlood: {
        const bool echo = line == Line::EchoFlood;
        const int budget = frameBudget(exchange);
        SimulatedVekDevice *peer = &device;
        // The handler runs during the exchange, after this block has ended, so echo and budget are
        // captured by value. The device behind the pointer outlives the transport.
        device.setFrameHandler([peer, echo, budget](const QByteArray &frame) {
            // Acknowledgements of ours get no answer.
            if (vekFrameCommand(frame) == VekCommand::CmdAck || vekFrameCommand(frame) == VekCommand::CmdAckContinue
                || vekFrameCommand(frame) == VekCommand::CmdRepeatBlock)
                return true;
            // The echo uses up one frame of the budget: with 20, it is followed by 19 foreign
            // frames.
            QByteArray burst = echo ? frame : QByteArray();
            for (int i = echo ? 1 : 0; i < budget; ++i)
                burst += buildShortFrameWithCrcBE(0x00, VekCommand::CmdReadGlobalConfiguration);
            // Sent as one piece, so the try finds frame after frame without a gap to time out in.
            // Returning true keeps the device from adding its own answer.
            peer->sendRaw(burst);
            return true;
        });
        break;
    }
    case Line::DeviceGone:
        device.stop();
        break;
    default:
        break;
    }

    // Zeroed parameters will do, because the rows check the outcome and not what the device
    // stores.
    PARAMETER_GLOBAL_STAT global {};
    Vek2Transport::Result r;
    switch (exchange) {
    case Exchange::Read:
        r = transport->requestShort(0x00, VekCommand::CmdReadGlobalStatus);
        break;
    case Exchange::ShortCommand:
        r = transport->sendShortCommand(0xFF, VekCmd::CmdInterruptStorage);
        break;
    case Exchange::DataCommand:
        // The typed call takes a whole structure and so cannot be given an empty block; that row
        // goes through the general data command.
        r = line == Line::EmptyData
            ? transport->sendDataCommand(0x00, VekCommand::CmdWriteGlobalParameters, {})
            : transport->sendParameterGlobalCommand(global);
        break;
    case Exchange::Clock:
        r = transport->sendSetClockCommand(0x00, QDateTime(QDate(2026, 3, 1), QTime(8, 0)));
        break;
    case Exchange::Reference:
        r = transport->sendReferenceComparisonCommand(0x01, 0x1234);
        break;
    case Exchange::DelayedStart:
        r = transport->sendStartMeasurementLaterCommand(0xFF, {});
        break;
    case Exchange::Download:
        r = transport->requestMeasurementData(0x01);
        break;
    }

    // Kept in a variable because the checks below use a pointer into it. A failed row then prints
    // both the error and the exchange log.
    const QByteArray details = (r.error + QLatin1Char('\n') + r.log).toUtf8();
    QVERIFY2(r.outcome == expected, details.constData());
    QCOMPARE(r.ok, expected == Outcome::Ok);
    // Holds in both directions: success leaves no error text, and a failure must have one.
    QCOMPARE(r.ok, r.error.isEmpty());
    QCOMPARE(r.echoSeen, echoSeen);
    // The texts stay as they were and agree with the outcome.
    QCOMPARE(r.log.contains(QLatin1String("Echo request frame detected")), echoSeen);
    if (expected == Outcome::TimedOut)
        QVERIFY2(r.error.contains(QLatin1String("Timeout")), details.constData());
    if (expected == Outcome::EchoOnly)
        QVERIFY2(r.error.contains(QLatin1String("Only echo received")), details.constData());
    if (expected == Outcome::NotOpen)
        QCOMPARE(r.error, QStringLiteral("Port is not open"));
    // A vanished device may be noticed at the wake bytes or at the request itself, so either text
    // is accepted.
    if (expected == Outcome::WriteFailed)
        QVERIFY2(r.error.contains(QLatin1String("Wake failed")) || r.error.contains(QLatin1String("Write")),
                 details.constData());
    // The blocks must arrive joined in full, without a gap or a repeated block.
    if (expected == Outcome::Ok && exchange == Exchange::Download)
        QCOMPARE(r.payload, QByteArray(2500, 'm'));
    if (exchange != Exchange::Download) {
        // The echo tolerance of the device workflows reads the same on the outcome as on the texts.
        const bool byText = (r.error.contains(QLatin1String("Timeout"), Qt::CaseInsensitive)
                             || r.error.contains(QLatin1String("Only echo received"), Qt::CaseInsensitive))
            && r.log.contains(QLatin1String("Echo request frame detected"), Qt::CaseInsensitive);
        // With an echo and then silence both values are true. With plain silence the timeout is
        // there but no echo, and with an echo and foreign frames on a read the outcome is
        // Rejected, so both are false.
        const bool byOutcome = (r.outcome == Outcome::TimedOut || r.outcome == Outcome::EchoOnly) && r.echoSeen;
        QCOMPARE(byOutcome, byText);
    }
}

MEROVAN_TEST_GUILESS_MAIN(TstVek2TransportOutcome)
#include "tst_vek2transportoutcome.moc"
