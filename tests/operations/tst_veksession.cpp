// A device session against the simulated device on a pseudo-terminal.
#include "teststart.h"
#include "gsmreaddata.h"
#include "simulatedvekdevice.h"
#include "veksession.h"
#include "vektermioslinecontrol.h"
#include "vektesttiming.h"

#include <QTest>

#include <cstring>
#include <memory>

using Fault = SimulatedVekDevice::AnswerFault;

namespace {

// The real line operations, with a record of the drains and the frames the device had
// received at each of them.
class WatchedLineControl : public VekTermiosLineControl
{
public:
    // The test keeps its own pointer to this log because the session owns the line control and
    // destroys it. Drains made by the session's destructor can therefore still be read afterwards,
    // as opensReadsGlobalsAndCloses() does.
    struct Log {
        QList<int> framesAtDrain;
        bool failReadState = false;
    };

    WatchedLineControl(std::shared_ptr<Log> log, SimulatedVekDevice &device)
        : m_log(std::move(log))
        , m_device(device)
    {
    }

    bool readLineState(int fd) override
    {
        // With the flag set, the short circuit skips the real call and reports failure, so
        // openFailure() can make the set-up fail on a port that does exist.
        return !m_log->failReadState && VekTermiosLineControl::readLineState(fd);
    }

    bool waitOutputDrained(int fd, int timeoutMs) override
    {
        const bool drained = VekTermiosLineControl::waitOutputDrained(fd, timeoutMs);
        // Counted after the real wait has ended, also when it timed out, so an entry is added for
        // each call whatever its result.
        m_log->framesAtDrain << int(m_device.receivedFrames().size());
        return drained;
    }

private:
    std::shared_ptr<Log> m_log;
    // Held by reference, so the device must outlive the session. The tests keep their sessions in
    // local variables, which are gone before cleanup() resets the device.
    SimulatedVekDevice &m_device;
};

QByteArray blockOf(const GSM_READ_DATA &record, const VekRecordBlock &block)
{
    // The offset counts bytes from the start of the record. The constructor copies them, so the
    // result does not follow later changes to the record.
    return QByteArray(reinterpret_cast<const char *>(record.data()) + block.offset, block.size);
}

QList<quint16> readRequests(const SimulatedVekDevice &device)
{
    QList<quint16> reads;
    for (quint16 command : device.receivedCommands()) {
        // Acknowledgements are left out so that the list holds the other commands alone, in the
        // order the device received them.
        if (command != VekCommand::CmdAck)
            reads << command;
    }
    return reads;
}

} // namespace

// Qt Test finds the private slots through the meta-object, which comes from the .moc include at
// the end because the class is declared in a source file. A slot with the suffix _data supplies
// the rows for the slot of the same name.
class TstVekSession : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void opensReadsGlobalsAndCloses();
    void openFailure_data();
    void openFailure();
    void failedStepKeepsEarlierBlocks();
    void answerLengthsAgainstBlockSizes();
    void closeAfterDownloadDeliversLastAck();

private:
    std::unique_ptr<VekSession> makeSession(int frameMs = 300);

    std::unique_ptr<SimulatedVekDevice> m_device;
    std::shared_ptr<WatchedLineControl::Log> m_lineLog;
};

// Runs before each test function and each data row, so records, faults, received frames and the
// drain log never carry over from one case to the next.
void TstVekSession::init()
{
    m_device = std::make_unique<SimulatedVekDevice>();
    QVERIFY(m_device->start());
    m_lineLog = std::make_shared<WatchedLineControl::Log>();
}

void TstVekSession::cleanup()
{
    m_device.reset();
}

std::unique_ptr<VekSession> TstVekSession::makeSession(int frameMs)
{
    return std::make_unique<VekSession>(vekTestTiming(*m_device, frameMs),
                                        std::make_unique<WatchedLineControl>(m_lineLog, *m_device));
}

void TstVekSession::opensReadsGlobalsAndCloses()
{
    GSM_READ_DATA record;
    record.clear();
    // The signature is set before the reads and checked after them, which shows that filling the
    // global blocks leaves it in place.
    record.setSignature();
    QList<int> announced;
    {
        auto session = makeSession();
        const QString port = m_device->portPath();
        // The session asks for the port through this callback: it writes the name into its
        // argument, and its return value tells whether a choice was made.
        QCOMPARE(session->open([port](QString &chosen) {
            chosen = port;
            return true;
        }),
                 VekSession::OpenStatus::Opened);
        QVERIFY(session->isOpen());
        QCOMPARE(session->portName(), port);
        QVERIFY(session->error().isEmpty());

        QString error;
        QVERIFY2(session->readBlocks(0x00, VekRecordBlock::globalBlocks(), record, error,
                                     [&announced](int index, const VekRecordBlock &) { announced << index; }),
                 qPrintable(error));
        QVERIFY(error.isEmpty());
        // Forgets earlier drains, so that the one entry counted below can only come from the
        // session's destructor.
        m_lineLog->framesAtDrain.clear();
    }
    // Closed by the end of its scope, after draining the line.
    QCOMPARE(m_lineLog->framesAtDrain.size(), 1);

    QCOMPARE(announced, (QList<int> {0, 1, 2, 3}));
    QCOMPARE(readRequests(*m_device), (QList<quint16> {VekCommand::CmdReadGlobalStatus, VekCommand::CmdReadGsmStatus,
                                                       VekCommand::CmdReadGlobalParameters,
                                                       VekCommand::CmdReadGlobalConfiguration}));
    for (const VekRecordBlock &block : VekRecordBlock::globalBlocks())
        QCOMPARE(blockOf(record, block), m_device->record(block.command, 0));
    QVERIFY(record.hasSignature());
    // The channel part was not touched.
    QCOMPARE(blockOf(record, VekRecordBlock::channelBlocks().first()), QByteArray(108, '\0'));
}

void TstVekSession::openFailure_data()
{
    QTest::addColumn<QString>("port");     // "<device>": the simulated device
    QTest::addColumn<bool>("choiceGives"); // the port choice gives a port
    QTest::addColumn<bool>("converterFails");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");

    QTest::newRow("no such port") << "/nonexistent/ttyVEK9" << true << false << int(VekSession::OpenStatus::Failed)
                                  << "Cannot open port /nonexistent/ttyVEK9";
    // This path can be opened as a file but is no terminal, so the failure comes from the line
    // set-up and not from a missing path.
    QTest::newRow("not a serial port") << "/dev/null" << true << false << int(VekSession::OpenStatus::Failed)
                                       << "Cannot open port /dev/null";
    QTest::newRow("converter set-up fails") << "<device>" << true << true << int(VekSession::OpenStatus::Failed)
                                            << "Cannot open port <device>";
    QTest::newRow("no port chosen") << "" << false << false << int(VekSession::OpenStatus::NoPort) << "";
    // A choice that succeeds with an empty name counts the same as a refused one: NoPort, with no
    // error text.
    QTest::newRow("empty port") << "" << true << false << int(VekSession::OpenStatus::NoPort) << "";
}

void TstVekSession::openFailure()
{
    // The failing ports are logged as warnings; the rows without a port log none.
    const MerovanTest::AllowWarnings complaints(
        QRegularExpression(QStringLiteral("^(Open serial port failed|IrDA TOIM init failed)")));
    QFETCH(QString, port);
    QFETCH(bool, choiceGives);
    QFETCH(bool, converterFails);
    QFETCH(int, status);
    QFETCH(QString, error);

    if (port == QLatin1String("<device>")) {
        // The terminal's path is known only at run time. The port is replaced first, because the
        // expected error text then takes the real path from it.
        port = m_device->portPath();
        error.replace(QLatin1String("<device>"), port);
    }
    m_lineLog->failReadState = converterFails;
    auto session = makeSession();
    const auto choice = [port, choiceGives](QString &chosen) {
        chosen = port;
        return choiceGives;
    };
    QCOMPARE(int(session->open(choice)), status);
    QVERIFY(!session->isOpen());
    QCOMPARE(session->error(), error);

    // The steps of a session that did not open fail without touching the line.
    GSM_READ_DATA record;
    record.clear();
    QString stepError;
    // The step still names its command, 0x0102 for the first global block, ahead of the reason. No
    // "Details" part follows, as nothing was tried on the line.
    QVERIFY(!session->readBlock(0x00, VekRecordBlock::globalBlocks().first(), record, stepError));
    QCOMPARE(stepError, QStringLiteral("CMD 0x0102 failed:\nPort is not open"));
}

void TstVekSession::failedStepKeepsEarlierBlocks()
{
    auto session = makeSession(100);
    QVERIFY(session->open(m_device->portPath()));
    QVERIFY(QTest::qWaitFor([this] { return !m_device->looseBytes().isEmpty(); }, 5000));
    // The two queued entries serve the first two reads. The standing fault then applies to the
    // third read and to its retries, so the step cannot recover.
    m_device->queueAnswerFaults({Fault::None, Fault::None});
    m_device->setAnswerFault(Fault::Silent);

    GSM_READ_DATA record;
    record.clear();
    QList<int> announced;
    QString error;
    QVERIFY(!session->readBlocks(0x00, VekRecordBlock::globalBlocks(), record, error,
                                 [&announced](int index, const VekRecordBlock &) { announced << index; }));
    // Index 2 is announced although its read fails, so the callback runs before the outcome is
    // known. Index 3 is missing because reading stops at the first failure.
    QCOMPARE(announced, (QList<int> {0, 1, 2}));
    // Only the beginning is compared, as the trace goes on after the first try.
    QVERIFY2(error.startsWith(QLatin1String(
                 "CMD 0x0103 failed:\nRead frame failed: Timeout waiting for frame (after 3 retries)\n\nDetails:\n"
                 "Try 1, CMD=0x0103, CH=0x00\n")),
             qPrintable(error));
    const QList<VekRecordBlock> &blocks = VekRecordBlock::globalBlocks();
    QCOMPARE(blockOf(record, blocks.at(0)), m_device->record(VekCommand::CmdReadGlobalStatus, 0));
    QCOMPARE(blockOf(record, blocks.at(1)), m_device->record(VekCommand::CmdReadGsmStatus, 0));
    QCOMPARE(blockOf(record, blocks.at(2)), QByteArray(367, '\0'));
    // The session stays open for the caller to close.
    QVERIFY(session->isOpen());
}

void TstVekSession::answerLengthsAgainstBlockSizes()
{
    auto session = makeSession();
    QVERIFY(session->open(m_device->portPath()));
    const QByteArray shortStatus(40, 's');
    const QByteArray longCalibration(500, 'c');
    m_device->setRecord(VekCommand::CmdReadChannelStatus, 0x02, shortStatus);
    m_device->setRecord(VekCommand::CmdReadChannelCalibration, 0x02, longCalibration);

    GSM_READ_DATA record;
    // The filler differs from zero and from the letters in the answers, so a byte that was wrongly
    // written or cleared shows up.
    std::memset(record.data(), 0xEE, GSM_READ_DATA::Size);
    QString error;
    QVERIFY2(session->readBlocks(0x02, VekRecordBlock::channelBlocks(), record, error), qPrintable(error));

    const QList<VekRecordBlock> &blocks = VekRecordBlock::channelBlocks();
    // A shorter answer fills its own length; the rest of the block stays as it was.
    QCOMPARE(blockOf(record, blocks.at(0)), shortStatus + QByteArray(108 - 40, char(0xEE)));
    QCOMPARE(blockOf(record, blocks.at(1)), m_device->record(VekCommand::CmdReadChannelStatusDetail, 0x02));
    // A longer one is cut at the block's end, before the reserved bytes.
    QCOMPARE(blockOf(record, blocks.at(3)), longCalibration.left(463));
    QCOMPARE(record.data()[1316], quint8(0xEE));
    QCOMPARE(record.data()[0], quint8(0xEE));
}

void TstVekSession::closeAfterDownloadDeliversLastAck()
{
    const QByteArray data(3000, 'd');
    m_device->setMeasurementData(0x01, data);
    // With 1000 bytes per block, the 3000 bytes arrive in three blocks, so the download needs more
    // than one exchange.
    m_device->setBlockPayloadSize(1000);
    int framesAtClose = -1;
    {
        auto session = makeSession();
        QVERIFY(session->open(m_device->portPath()));
        const Vek2Transport::Result r = session->transport().requestMeasurementData(0x01);
        QVERIFY2(r.ok, qPrintable(r.error + QLatin1Char('\n') + r.log));
        QCOMPARE(r.payload, data);
        // Drains made during the download are dropped, leaving exactly the one that close() makes.
        m_lineLog->framesAtDrain.clear();
        session->close();
        QVERIFY(!session->isOpen());
        QCOMPARE(m_lineLog->framesAtDrain.size(), 1);
        framesAtClose = m_lineLog->framesAtDrain.first();
    }
    // The final acknowledgement reached the device, which finished the download with it.
    QTRY_COMPARE(m_device->completedDownloads(), 1);
    const QList<QByteArray> frames = m_device->receivedFrames();
    // The expected acknowledgement is built with 0x00, not with the 0x01 used for the request.
    QCOMPARE(frames.last(), buildShortFrameWithCrcBE(0x00, VekCommand::CmdAck));
    // Only a lower bound: drained output need not have been taken in as frames by the device at
    // that moment.
    QVERIFY(framesAtClose >= 1);
}

MEROVAN_TEST_GUILESS_MAIN(TstVekSession)
#include "tst_veksession.moc"
