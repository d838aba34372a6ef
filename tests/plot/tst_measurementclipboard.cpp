/*
 * Checks the tab-separated text made from one measurement and the copy action that puts it on the
 * clipboard. Fixtures are written to disk as a channel folder with a .bin stream and parameter
 * files, or a ClipboardMeasurement is filled in memory where only the formatting matters. The copy
 * tests pass scripted prompts and a function returning the clipboard, so message boxes can be
 * answered and compared and the clipboard can be absent. init() puts a known text on the
 * clipboard, which shows whether a refused copy left it alone.
 */
#include "teststart.h"
#include "gsmreaddatabuilder.h"
#include "measurementclipboard.h"
#include "measurementstreambuilder.h"
#include "scriptedprompts.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QDateTime kStart(QDate(2024, 3, 4), QTime(10, 0, 0));

// Raw 1396 reads 12 mbar with this calibration (30 mbar per 30 raw steps above 1384).
GsmReadDataBuilder boilerRoomHeader()
{
    GsmReadDataBuilder header;
    header.place(12, QStringLiteral("Boiler room"))
        .channel(3, QStringLiteral("Flow"))
        .calibration(0, 30000000)
        .unitText(QStringLiteral("mbar"))
        .deviceDateTime(2024, 3, 4, 10, 0, 0);
    return header;
}

} // namespace

// The clipboard text of one measurement and the Copy action's boxes.
class TestMeasurementClipboard : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();

    void threeSamplesByteForByte();
    void withoutSnapshotTheNamesAreLeftOut();
    void unitFallsBackToTheCode();
    void textFromLoadedData_data();
    void textFromLoadedData();
    void segmentTimestamps();
    void unreadableGivesNoText();

    void copyNeedsExactlyOneMeasurement();
    void copyOfUnreadableMeasurement();
    void copyWithoutClipboard();
    void copySetsTheClipboard();
    void copyOfLargeMeasurementAsksFirst();

private:
    // A channel folder with DeviceParams.vek and a measurement with its snapshot; returns the .bin.
    QString writeFixture(const QList<quint16> &raws, bool snapshot = true, quint16 interval = 1, quint8 unit = 1);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_channel;
};

// Each test gets its own directory; assigning the new one deletes the previous one with its files.
// The folder name "Channel 3 (Flow)" matters, because it is the channel name used when there is no
// snapshot.
void TestMeasurementClipboard::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_channel = m_dir->path() + QStringLiteral("/Alpha/12 (Boiler room)/Channel 3 (Flow)");
    QVERIFY(QDir().mkpath(m_channel));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
}

// DeviceParams.vek is always written to the channel folder, while the .vek beside the .bin, the
// snapshot, is optional and must share its base name. An existing fixture in the same test is
// overwritten, as the file name is fixed.
QString TestMeasurementClipboard::writeFixture(const QList<quint16> &raws, bool snapshot, quint16 interval,
                                               quint8 unit)
{
    const QString base = m_channel + QStringLiteral("/Data - 04-03-2024_10-00-00");
    const GsmReadDataBuilder header = boilerRoomHeader();
    header.writeDeviceParams(m_channel);
    if (snapshot)
        header.writeVek(base + QStringLiteral(".vek"));
    MeasurementStreamBuilder stream;
    // The end record carries the last sample's time.
    const qint64 step = qint64(interval) * (unit == 0 ? 1 : 1000);
    // Unit 0 counts the interval in milliseconds, other units here in seconds. Three samples at 1
    // s end 2000 ms after the start, and a single sample ends at the start itself. The list must
    // not be empty, or the end would lie before the start.
    stream.start(kStart, interval, unit).samples(raws).end(kStart.addMSecs(step * (raws.size() - 1)));
    GsmReadDataBuilder::writeFile(base + QStringLiteral(".bin"), stream.data());
    return base + QStringLiteral(".bin");
}

// Fixes the whole format: CRLF after each line including the last, a tab between fields, segment
// times in whole seconds, sample times with milliseconds and values with three decimals.
void TestMeasurementClipboard::threeSamplesByteForByte()
{
    const QString bin = writeFixture({1396, 1396, 1396});
    const QString expected = QStringLiteral("Location:\tBoiler room\r\n"
                                            "Device code:\t12\r\n"
                                            "Channel name:\tFlow\r\n"
                                            "Channel code:\t3\r\n"
                                            "Unit:\tmbar\r\n"
                                            "Segment start:\t04.03.2024 10:00:00\r\n"
                                            "Segment end:\t04.03.2024 10:00:02\r\n"
                                            "04.03.2024 10:00:00.000\t12.000\r\n"
                                            "04.03.2024 10:00:01.000\t12.000\r\n"
                                            "04.03.2024 10:00:02.000\t12.000\r\n");
    QCOMPARE(measurementClipboardTextForBin(bin), expected);
}

// With only DeviceParams.vek present, the location and both codes disappear and the channel name
// is the folder's name. The unit and the calibrated values stay the same as with a snapshot.
void TestMeasurementClipboard::withoutSnapshotTheNamesAreLeftOut()
{
    const QString bin = writeFixture({1396, 1396, 1396}, false);
    const QString expected = QStringLiteral("Channel name:\tChannel 3 (Flow)\r\n"
                                            "Unit:\tmbar\r\n"
                                            "Segment start:\t04.03.2024 10:00:00\r\n"
                                            "Segment end:\t04.03.2024 10:00:02\r\n"
                                            "04.03.2024 10:00:00.000\t12.000\r\n"
                                            "04.03.2024 10:00:01.000\t12.000\r\n"
                                            "04.03.2024 10:00:02.000\t12.000\r\n");
    QCOMPARE(measurementClipboardTextForBin(bin), expected);
}

// Replaces the snapshot written by the fixture with one that has an empty unit text and unit code
// 0x02. DeviceParams.vek still says mbar, so finding bar shows that the code in the snapshot wins.
// The tab in front of it keeps mbar from matching.
void TestMeasurementClipboard::unitFallsBackToTheCode()
{
    const QString bin = writeFixture({1396});
    // A snapshot without the unit text: the unit of its code (bar), not the loaded one.
    GsmReadDataBuilder header = boilerRoomHeader();
    header.unitText(QString()).unitCode(0x02);
    header.writeVek(m_channel + QStringLiteral("/Data - 04-03-2024_10-00-00.vek"));
    QVERIFY(measurementClipboardTextForBin(bin).contains(QStringLiteral("\r\nUnit:\tbar\r\n")));
}

// Values never switch to exponent notation, so 1e-7 becomes 0.000. Times are rounded to
// milliseconds with a carry: 0.9996 s becomes the next full second. When the lists differ in
// length, the shorter one sets the number of lines.
void TestMeasurementClipboard::textFromLoadedData_data()
{
    QTest::addColumn<QList<double>>("times");
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<QStringList>("lines");
    const double t0 = QDateTime(QDate(2024, 7, 1), QTime(12, 30, 0)).toMSecsSinceEpoch() / 1000.0;
    QTest::newRow("fixed notation") << QList<double>{t0, t0 + 1, t0 + 2} << QList<double>{1e-7, 123456789012.0, -2.5}
                                    << QStringList{"01.07.2024 12:30:00.000\t0.000", "01.07.2024 12:30:01.000\t123456789012.000",
                                                   "01.07.2024 12:30:02.000\t-2.500"};
    QTest::newRow("milliseconds") << QList<double>{t0 + 0.125, t0 + 0.9996, t0 + 59.5}
                                  << QList<double>{1.0, 2.0, 3.0}
                                  << QStringList{"01.07.2024 12:30:00.125\t1.000", "01.07.2024 12:30:01.000\t2.000",
                                                 "01.07.2024 12:30:59.500\t3.000"};
    QTest::newRow("shorter values") << QList<double>{t0, t0 + 1, t0 + 2} << QList<double>{7.0}
                                    << QStringList{"01.07.2024 12:30:00.000\t7.000"};
    QTest::newRow("shorter times") << QList<double>{t0} << QList<double>{7.0, 8.0}
                                   << QStringList{"01.07.2024 12:30:00.000\t7.000"};
    // 1.5 s before the epoch is 23:59:58.500 UTC. The expected 00:59:58.500 on 1 January holds
    // only in a local zone one hour ahead of UTC at that time.
    QTest::newRow("before the epoch") << QList<double>{-1.5} << QList<double>{0.0}
                                      << QStringList{"01.01.1970 00:59:58.500\t0.000"};
}

void TestMeasurementClipboard::textFromLoadedData()
{
    QFETCH(QList<double>, times);
    QFETCH(QList<double>, values);
    QFETCH(QStringList, lines);
    // Unit, codes and segments stay unset, so the channel name is the only header line in front of
    // the samples.
    ClipboardMeasurement m;
    m.ok = true;
    m.channelName = QStringLiteral("Ch");
    m.data.times = PointList(times.begin(), times.end());
    m.data.values = PointList(values.begin(), values.end());
    QString expected = QStringLiteral("Channel name:\tCh\r\n");
    for (const QString &line : lines)
        expected += line + QStringLiteral("\r\n");
    QCOMPARE(clipboardText(m), expected);
}

void TestMeasurementClipboard::segmentTimestamps()
{
    const double t0 = QDateTime(QDate(2024, 7, 1), QTime(12, 30, 0)).toMSecsSinceEpoch() / 1000.0;
    ClipboardMeasurement m;
    m.ok = true;
    m.unit = QStringLiteral("bar");
    // The last sample is at 61.4 s. Index 9 is past the last index 3, so the second segment ends
    // there and is shown as 12:31:01. Both segments share one line, with a tab between their
    // times.
    m.data.times = {t0, t0 + 1, t0 + 60, t0 + 61.4};
    m.data.values = {1, 2, 3, 4};
    // The second segment's end lies beyond the samples: the last sample stands for it.
    m.data.segments = {{0, 1}, {2, 9}};
    const QStringList lines = clipboardText(m).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.at(2), QStringLiteral("Segment start:\t01.07.2024 12:30:00\t01.07.2024 12:31:00"));
    QCOMPARE(lines.at(3), QStringLiteral("Segment end:\t01.07.2024 12:30:01\t01.07.2024 12:31:01"));
    // Four header lines, four samples and the empty piece that split() leaves after the final
    // CRLF.
    QCOMPARE(lines.size(), 4 + 4 + 1);
    // The time is rounded to milliseconds first and then cut to seconds. 59.9996 becomes 60.000
    // and moves to the next minute, while 59.9994 becomes 59.999 and stays in second 59.
    QCOMPARE(formatClipboardSegmentTimestamp(t0 + 59.9996), QStringLiteral("01.07.2024 12:31:00"));
    QCOMPARE(formatClipboardSegmentTimestamp(t0 + 59.9994), QStringLiteral("01.07.2024 12:30:59"));
}

// Four ways to end up with no text: content that is not a measurement, a file that does not exist,
// a stream without samples, and data whose ok flag was never set. The last one has a complete
// sample, so the flag alone decides.
void TestMeasurementClipboard::unreadableGivesNoText()
{
    const QString bin = writeFixture({1396});
    QVERIFY(GsmReadDataBuilder::writeFile(bin, QByteArray(64, '\x7f')));
    QVERIFY(measurementClipboardTextForBin(bin).isEmpty());
    QVERIFY(measurementClipboardTextForBin(m_channel + QStringLiteral("/missing.bin")).isEmpty());
    // A measurement without samples gives no text either.
    MeasurementStreamBuilder empty;
    empty.start(kStart).end(kStart.addSecs(1));
    QVERIFY(GsmReadDataBuilder::writeFile(bin, empty.data()));
    QVERIFY(measurementClipboardTextForBin(bin).isEmpty());
    ClipboardMeasurement notOk;
    notOk.data.times = {1.0};
    notOk.data.values = {1.0};
    QVERIFY(clipboardText(notOk).isEmpty());
}

void TestMeasurementClipboard::copyNeedsExactlyOneMeasurement()
{
    const QString bin = writeFixture({1396});
    // Listing the same path twice counts as two measurements; duplicates are not merged.
    for (const QStringList &checked : {QStringList{}, QStringList{bin, bin}}) {
        ScriptedPrompts prompts;
        copyMeasurementToClipboard(checked, prompts, [] { return QGuiApplication::clipboard(); });
        QCOMPARE(prompts.seen(), QStringList{QStringLiteral("Copy\nSelect exactly one measurement first.")});
        QCOMPARE(prompts.asks().at(0).kind, ScriptedPrompts::Kind::Information);
    }
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
}

// The box names the path, and the clipboard keeps its earlier text because the copy stops before
// writing to it.
void TestMeasurementClipboard::copyOfUnreadableMeasurement()
{
    const QString bin = writeFixture({1396});
    QVERIFY(GsmReadDataBuilder::writeFile(bin, QByteArray(64, '\x7f')));
    ScriptedPrompts prompts;
    copyMeasurementToClipboard({bin}, prompts, [] { return QGuiApplication::clipboard(); });
    QCOMPARE(prompts.seen(), QStringList{QStringLiteral("Copy\nCould not read measurement data:\n") + bin});
    QCOMPARE(prompts.asks().at(0).kind, ScriptedPrompts::Kind::Warning);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
}

void TestMeasurementClipboard::copyWithoutClipboard()
{
    const QString bin = writeFixture({1396});
    ScriptedPrompts prompts;
    // The cast gives the lambda the pointer type the real provider returns. The measurement itself
    // is readable, so the box can only be about the clipboard.
    copyMeasurementToClipboard({bin}, prompts, [] { return static_cast<QClipboard *>(nullptr); });
    QCOMPARE(prompts.seen(), QStringList{QStringLiteral("Copy\nClipboard is not available.")});
    QCOMPARE(prompts.asks().at(0).kind, ScriptedPrompts::Kind::Warning);
}

void TestMeasurementClipboard::copySetsTheClipboard()
{
    // Two samples are far from the size that needs a confirmation, so no box may appear.
    const QString bin = writeFixture({1396, 1397});
    ScriptedPrompts prompts;
    copyMeasurementToClipboard({bin}, prompts, [] { return QGuiApplication::clipboard(); });
    QVERIFY(prompts.asks().isEmpty());
    QCOMPARE(QGuiApplication::clipboard()->text(QClipboard::Clipboard), measurementClipboardTextForBin(bin));
}

// Uses one sample more than kLargeClipboardSamples, which is enough for the question. The raws
// alternate between 1396 and 1397, that is 12.000 and 13.000.
void TestMeasurementClipboard::copyOfLargeMeasurementAsksFirst()
{
    const int samples = int(kLargeClipboardSamples) + 1;
    QList<quint16> raws(samples);
    for (int i = 0; i < samples; ++i)
        raws[i] = quint16(1396 + i % 2);
    const QString bin = writeFixture(raws);
    const ClipboardMeasurement loaded = loadClipboardMeasurement(bin);
    QCOMPARE(loaded.sampleCount(), qsizetype(samples));
    {
        ScriptedPrompts prompts;
        prompts.answer(Prompts::No);
        copyMeasurementToClipboard({bin}, prompts, [] { return QGuiApplication::clipboard(); });
        QCOMPARE(prompts.asks().size(), 1);
        QCOMPARE(prompts.asks().at(0).kind, ScriptedPrompts::Kind::Question);
        QVERIFY(prompts.asks().at(0).text.contains(QString::number(samples)));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    }
    // A new set of prompts, so the earlier answer and question play no part in the second run.
    ScriptedPrompts prompts;
    prompts.answer(Prompts::Yes);
    copyMeasurementToClipboard({bin}, prompts, [] { return QGuiApplication::clipboard(); });
    const QString text = QGuiApplication::clipboard()->text();
    // Seven header lines come before the samples: location, device code, channel name, channel
    // code, unit, segment start and segment end.
    QCOMPARE(text.count(QStringLiteral("\r\n")), loaded.sampleLines() + 7);
    QCOMPARE(text, clipboardText(loaded));
    // The last sample has index kLargeClipboardSamples. It is 12.000 only while that constant is
    // even; an odd one would end in 13.000.
    QVERIFY(text.endsWith(QStringLiteral("\t12.000\r\n")));
}

MEROVAN_TEST_MAIN(TestMeasurementClipboard)
#include "tst_measurementclipboard.moc"
