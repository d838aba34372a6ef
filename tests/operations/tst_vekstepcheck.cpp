// The step check, the echo tolerance and the record blocks, on results built by hand.
#include "teststart.h"
#include "gsmreaddata.h"
#include "vekrecordblock.h"
#include "vekstepcheck.h"

#include <QTest>

using Outcome = Vek2Transport::Outcome;
// Lets an Outcome be held in a QVariant, which the column type and QFETCH in the echo tolerance
// test rely on.
Q_DECLARE_METATYPE(Vek2Transport::Outcome)

class TstVekStepCheck : public QObject
{
    Q_OBJECT

private slots:
    void stepCheck_data();
    void stepCheck();
    void echoTolerance_data();
    void echoTolerance();
    void stepNames_data();
    void stepNames();
    void blocksCoverTheRecord();
};

void TstVekStepCheck::stepCheck_data()
{
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("transportError");
    QTest::addColumn<QString>("trace");
    QTest::addColumn<QString>("expected"); // error text; empty on success

    QTest::newRow("answered") << true << "" << "Try 1" << "";
    QTest::newRow("no trace") << false << "Port is not open" << "" << "CMD 0x0103 failed:\nPort is not open";
    // A trace of nothing but spaces and line breaks counts as no trace, so the "Details" heading
    // is left out.
    QTest::newRow("blank trace") << false << "Wake failed (after 3 retries)" << " \n\n \n"
                                 << "CMD 0x0103 failed:\nWake failed (after 3 retries)";
    // The trace is appended untrimmed. Its own leading line break gives the empty line after
    // "Details:", and its trailing one ends the text.
    QTest::newRow("trace kept as it is") << false << "Read frame failed: Timeout waiting for frame (after 3 retries)"
                                         << "\nTry 1, CMD=0x0103, CH=0x00\n"
                                         << "CMD 0x0103 failed:\nRead frame failed: Timeout waiting for frame (after 3 "
                                            "retries)\n\nDetails:\n\nTry 1, CMD=0x0103, CH=0x00\n";
}

void TstVekStepCheck::stepCheck()
{
    QFETCH(bool, ok);
    QFETCH(QString, transportError);
    QFETCH(QString, trace);
    QFETCH(QString, expected);

    Vek2Transport::Result answer;
    answer.ok = ok;
    // All failing rows share one outcome, since their expected texts differ only through the error
    // and the trace.
    answer.outcome = ok ? Outcome::Ok : Outcome::TimedOut;
    answer.error = transportError;
    answer.log = trace;
    answer.payload = QByteArray("payload");

    // Both outputs start with marker values to show that just one is written: the payload on
    // success, the error on failure. A caller's earlier payload thus survives a failed step.
    QByteArray payload("before");
    QString error = QStringLiteral("untouched");
    QCOMPARE(checkStepResult(answer, QStringLiteral("CMD 0x0103"), payload, error), ok);
    if (ok) {
        QCOMPARE(payload, QByteArray("payload"));
        QCOMPARE(error, QStringLiteral("untouched"));
    } else {
        QCOMPARE(payload, QByteArray("before"));
        QCOMPARE(error, expected);
    }
}

// Without an acknowledgement, an echo is enough only when the outcome is TimedOut or EchoOnly.
// Rejected frames or a write failure outweigh an echo that was seen, and a time-out without an
// echo stays a failure.
void TstVekStepCheck::echoTolerance_data()
{
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<bool>("echoSeen");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("acknowledged") << Outcome::Ok << false << true;
    QTest::newRow("echo, then time-out") << Outcome::TimedOut << true << true;
    QTest::newRow("only the echo") << Outcome::EchoOnly << true << true;
    QTest::newRow("time-out without echo") << Outcome::TimedOut << false << false;
    QTest::newRow("echo among rejected frames") << Outcome::Rejected << true << false;
    QTest::newRow("echo, then a write failure") << Outcome::WriteFailed << true << false;
    QTest::newRow("not open") << Outcome::NotOpen << false << false;
}

void TstVekStepCheck::echoTolerance()
{
    QFETCH(Outcome, outcome);
    QFETCH(bool, echoSeen);
    QFETCH(bool, accepted);

    Vek2Transport::Result result;
    // Derived from the outcome, so that a row cannot describe a result whose two fields contradict
    // each other.
    result.ok = outcome == Outcome::Ok;
    result.outcome = outcome;
    result.echoSeen = echoSeen;
    QCOMPARE(acceptedAfterEcho(result), accepted);
}

// The index is the position in the global or the channel list. Global names leave the address out.
// Channel names put it first in decimal, so address 12 gives "CH12" and not "CH0C", while the
// command stays in hexadecimal.
void TstVekStepCheck::stepNames_data()
{
    QTest::addColumn<bool>("channel");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("address");
    QTest::addColumn<QString>("expected");

    QTest::newRow("global status") << false << 0 << 0 << "CMD 0x0102";
    QTest::newRow("GSM status, hex in capitals") << false << 1 << 0 << "CMD 0x010B";
    QTest::newRow("channel status") << true << 0 << 0 << "CH0 CMD 0x0106";
    QTest::newRow("channel parameters") << true << 2 << 3 << "CH3 CMD 0x010A";
    QTest::newRow("calibration, address in decimal") << true << 3 << 12 << "CH12 CMD 0x0108";
}

void TstVekStepCheck::stepNames()
{
    QFETCH(bool, channel);
    QFETCH(int, index);
    QFETCH(int, address);
    QFETCH(QString, expected);
    const auto &blocks = channel ? VekRecordBlock::channelBlocks() : VekRecordBlock::globalBlocks();
    QCOMPARE(blocks.at(index).stepName(quint8(address)), expected);
}

void TstVekStepCheck::blocksCoverTheRecord()
{
    // The eight blocks lie end to end from byte 2 to byte 1315.
    const QList<VekRecordBlock> blocks = VekRecordBlock::globalBlocks() + VekRecordBlock::channelBlocks();
    // The running sum is both the end of one block and the required start of the next, so a gap or
    // an overlap fails at the first block behind it. The sizes must add up to 1316 - 2 = 1314
    // bytes. The global blocks have to come first in the joined list for this to hold.
    int next = 2;
    for (const VekRecordBlock &block : blocks) {
        QCOMPARE(block.offset, next);
        next += block.size;
    }
    QCOMPARE(next, 1316);
}

MEROVAN_TEST_GUILESS_MAIN(TstVekStepCheck)
#include "tst_vekstepcheck.moc"
