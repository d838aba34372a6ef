/*
 * Checks the macro file format: which bytes saving writes, what loading accepts, drops or refuses,
 * and how files on disk are treated. Input comes from stored fixtures or is put together with the
 * two stream helpers, then goes through the parser, whose result holds an ok flag, the steps and a
 * count of dropped ones. Both a binary stream and JSON can be read, while saved bytes are compared
 * with stream fixtures.
 */
#include "teststart.h"
#include "macrofile.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

using namespace MacroCatalogue;

namespace {

QByteArray fixture(const char *name)
{
    // MACRO_FIXTURES must expand to a string literal, since it is joined to the slash at compile
    // time. A missing fixture ends the run, because empty bytes could pass for a file that is
    // rightly rejected.
    QFile file(QStringLiteral(MACRO_FIXTURES "/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return file.readAll();
}

MacroStep scheduledStep(const QString &commandId)
{
    MacroStep step;
    step.commandId = commandId;
    step.params.insert(QStringLiteral("start"), QStringLiteral("2024-01-01T10:00:00"));
    step.params.insert(QStringLiteral("stop"), QStringLiteral("2024-01-01T11:00:00"));
    // The explicit 32-bit type fixes the type number and width written to the stream, on which the
    // byte comparisons depend.
    step.params.insert(QStringLiteral("repeat"), qint32(0));
    return step;
}

// Puts the highest byte first, as QDataStream does by default: 0x01020304 becomes 01 02 03 04
// through shifts of 24, 16, 8 and 0.
QByteArray be32(quint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (24 - 8 * i)) & 0xFF);
    return b;
}

// Builds a text as QDataStream writes a QString: the length in bytes, then the UTF-16 units, high
// byte first. "steps" gives 0000000A, then 0073 for its first letter. An empty text gives length
// 0, not the null marker FFFFFFFF.
QByteArray streamText(const QString &s)
{
    QByteArray b = be32(quint32(s.size() * 2));
    for (QChar c : s) {
        b.append(char(c.unicode() >> 8));
        b.append(char(c.unicode() & 0xFF));
    }
    return b;
}

} // namespace

class TestMacroFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void emptyMacroBytes();
    void oneStepBytes();
    void loads_data();
    void loads();
    void rejected_data();
    void rejected();
    void jsonStepsLoadAndKeepTheirTypes();
    void hostileCountsAreRefused_data();
    void hostileCountsAreRefused();
    void roundTrip();
    void writeAndReadFile();
    void failedSaveKeepsThePreviousFile();
    void oversizedFileIsNotRead();
};

void TestMacroFile::emptyMacroBytes()
{
    const QByteArray bytes = MacroFile::toBytes({});
    QCOMPARE(bytes.size(), 125);
    // The first four bytes are the magic and the next two the format version, here 1.
    QCOMPARE(bytes.left(6).toHex(), QByteArray("4d4d43580001"));
    QCOMPARE(bytes.toHex(), fixture("empty.mcx").toHex());
}

void TestMacroFile::oneStepBytes()
{
    const QByteArray bytes = MacroFile::toBytes({scheduledStep(QStringLiteral("vek_on"))});
    QCOMPARE(bytes.size(), 406);
    QCOMPARE(bytes.toHex(), fixture("vek-on-all-channels.mcx").toHex());
    // The list of one map of four entries, and the null channel text.
    QVERIFY(bytes.contains(QByteArray::fromHex("000000090000000001000000080000000004")));
    // Type 10 is a string, 00 says the variant is not null, and FFFFFFFF in place of a length
    // marks a null QString, unlike the length 0 of an empty one.
    QVERIFY(bytes.contains(streamText(QStringLiteral("channel")) + QByteArray::fromHex("0000000A00FFFFFFFF")));
}

void TestMacroFile::loads_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<int>("dropped");
    QTest::newRow("empty stream form") << fixture("empty.mcx") << QStringList() << 0;
    QTest::newRow("stream form with an unknown step")
        << fixture("two-steps-and-unknown.mcx") << QStringList{"transmit_parameters", "receive_measurement"} << 1;
    QTest::newRow("stream form without steps") << fixture("no-steps.mcx") << QStringList() << 0;
    QTest::newRow("json without steps") << fixture("no-steps.json") << QStringList() << 0;
    // A "steps" value of the wrong kind reads as no steps, whereas a wrong kind at the top level
    // is refused, as the rows of rejected_data show.
    QTest::newRow("json steps not a list") << QByteArray("{\"steps\":{\"a\":1}}") << QStringList() << 0;
}

void TestMacroFile::loads()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, commands);
    QFETCH(int, dropped);
    const MacroFile::ReadResult result = MacroFile::fromBytes(bytes);
    QVERIFY(result.ok);
    QStringList got;
    for (const MacroStep &step : result.steps)
        got.append(step.commandId);
    QCOMPARE(got, commands);
    QCOMPARE(result.dropped, dropped);
}

void TestMacroFile::rejected_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("format version 2") << fixture("format-version-2.mcx");
    QTest::newRow("json array") << fixture("top-level-array.json");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("wrong magic") << QByteArray("MMCY") + fixture("empty.mcx").mid(4);
    // This keeps 300 of the 406 bytes. The next row adds one byte instead, as a stream has to end
    // exactly where the data ends.
    QTest::newRow("cut stream") << fixture("vek-on-all-channels.mcx").left(300);
    QTest::newRow("trailing bytes") << fixture("empty.mcx") + "x";
    QTest::newRow("json scalar") << QByteArray("42");
}

void TestMacroFile::rejected()
{
    QFETCH(QByteArray, bytes);
    const MacroFile::ReadResult result = MacroFile::fromBytes(bytes);
    QVERIFY(!result.ok);
    QVERIFY(result.steps.isEmpty());
    QCOMPARE(MacroFile::invalidFileText(), QStringLiteral("The selected file is not a valid macro file."));
}

void TestMacroFile::jsonStepsLoadAndKeepTheirTypes()
{
    const MacroFile::ReadResult result = MacroFile::fromBytes(fixture("mixed-steps.json"));
    QVERIFY(result.ok);
    QCOMPARE(result.dropped, 1);
    QCOMPARE(result.steps.size(), 2);
    QCOMPARE(result.steps[0].commandId, QStringLiteral("vek_clock_set"));
    QVERIFY(result.steps[0].allChannels);
    QVERIFY(result.steps[0].channel.isEmpty());
    QCOMPARE(result.steps[1].commandId, QStringLiteral("start_later"));
    QVERIFY(result.steps[1].allChannels);
    const QVariant repeat = result.steps[1].params.value(QStringLiteral("repeat"));
    QCOMPARE(repeat.toInt(), 1);

    // Written again, repeat keeps the numeric type the JSON conversion gave it.
    const MacroFile::ReadResult again = MacroFile::fromBytes(MacroFile::toBytes(result.steps));
    QVERIFY(again.ok);
    QCOMPARE(again.steps.size(), 2);
    const QVariant repeatAgain = again.steps[1].params.value(QStringLiteral("repeat"));
    // QVariants of different numeric types can compare equal, so the type needs a check of its
    // own.
    QCOMPARE(repeatAgain.metaType(), repeat.metaType());
    QCOMPARE(repeatAgain.toInt(), 1);

    // Every value the JSON conversion gives survives a save.
    const QByteArray json = R"({"steps":[{"commandId":"transmit_parameters","allChannels":false,"channel":"CH1",
        "params":{"a":null,"b":1.5,"c":[1,"x",true],"d":{"e":-7},"f":12345678901}}]})";
    // The values cover null, a fraction, a nested list and map, a negative number, and
    // 12345678901, which does not fit in 32 bits.
    const MacroFile::ReadResult fromJson = MacroFile::fromBytes(json);
    QVERIFY(fromJson.ok);
    const MacroFile::ReadResult saved = MacroFile::fromBytes(MacroFile::toBytes(fromJson.steps));
    QVERIFY(saved.ok);
    QCOMPARE(saved.steps.size(), 1);
    QCOMPARE(saved.steps[0].params, fromJson.steps[0].params);
}

void TestMacroFile::hostileCountsAreRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray head = QByteArray::fromHex("4D4D43580001");
    // Root map claiming one entry whose value is a list of four billion entries.
    QTest::newRow("huge list") << head + be32(1) + streamText(QStringLiteral("steps")) + be32(9) + QByteArray(1, '\0')
                                          + be32(0xFFFFFFF0u);
    // No bytes follow the claimed 4294967280 entries, so the reader has to fail at the end of the
    // data and must not reserve room by the count.
    QTest::newRow("huge map") << head + be32(0xFFFFFFF0u);
    QTest::newRow("odd text length") << head + be32(1) + be32(3) + "abc";
    QByteArray deep = head + be32(1) + streamText(QStringLiteral("steps"));
    // Each level is a type, a null flag and a count of 1, nine bytes in all, so the loop adds
    // 900000 bytes. The number at the bottom completes the data, which leaves the depth as the
    // reason to refuse. A reader that recursed without a limit could run out of stack.
    for (int i = 0; i < 100000; ++i)
        deep += be32(9) + QByteArray(1, '\0') + be32(1);
    deep += be32(2) + QByteArray(1, '\0') + be32(0);
    QTest::newRow("nested 100000 deep") << deep;
    QTest::newRow("unknown variant type") << head + be32(1) + streamText(QStringLiteral("steps")) + be32(64)
                                                 + QByteArray(1, '\0') + be32(0);
}

void TestMacroFile::hostileCountsAreRefused()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(!MacroFile::fromBytes(bytes).ok);
}

void TestMacroFile::roundTrip()
{
    MacroStep a = scheduledStep(QStringLiteral("transmit_parameters"));
    a.allChannels = false;
    a.channel = QStringLiteral("CH3");
    a.params.insert(QStringLiteral("name"), QStringLiteral("Kessel ä"));
    MacroStep b = scheduledStep(QStringLiteral("firmware_update"));
    b.params.insert(QStringLiteral("firmwarePath"), QStringLiteral("/home/u/fw.bin"));
    // Equal steps must survive as separate entries in their own places, so the first one is saved
    // a second time.
    const MacroStep c = a;
    const MacroFile::ReadResult result = MacroFile::fromBytes(MacroFile::toBytes({a, b, c}));
    QVERIFY(result.ok);
    QCOMPARE(result.steps.size(), 3);
    QCOMPARE(result.steps[0].channel, QStringLiteral("CH3"));
    QVERIFY(!result.steps[0].allChannels);
    QCOMPARE(result.steps[0].params, a.params);
    QCOMPARE(result.steps[1].params, b.params);
    QCOMPARE(result.steps[2].commandId, c.commandId);
    QVERIFY(!MacroFile::toBytes({a}).contains(QByteArray("\"id\"")));
}

void TestMacroFile::writeAndReadFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("m.mcx"));
    QVERIFY(MacroFile::writeFile(path, {scheduledStep(QStringLiteral("vek_on"))}).ok);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), fixture("vek-on-all-channels.mcx"));
    bool opened = false;
    QCOMPARE(MacroFile::readFile(path, &opened).steps.size(), 1);
    QVERIFY(opened);
    // The flag is still true from the read above, so this shows that a failed open sets it to
    // false.
    MacroFile::readFile(dir.filePath(QStringLiteral("missing.mcx")), &opened);
    QVERIFY(!opened);
}

void TestMacroFile::failedSaveKeepsThePreviousFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("m.mcx"));
    QVERIFY(MacroFile::writeFile(path, {}).ok);
    const QByteArray before = fixture("empty.mcx");

    // A file size limit below the new macro's size makes the write fail, also as root.
    QList<MacroStep> many(20, scheduledStep(QStringLiteral("vek_on")));
    // The default action of SIGXFSZ ends the process. With the signal ignored, a write over the
    // limit returns an error instead. It stays ignored for the rest of the run.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // An empty macro takes 125 bytes and one such step adds 281, so twenty come to about 5745,
    // well over 1000. Only the soft limit is lowered, since an unprivileged process cannot raise a
    // lowered hard limit again.
    small.rlim_cur = 1000;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const MacroFile::WriteResult result = MacroFile::writeFile(path, many);
    // The limit is restored before the result is checked, because a failing check returns from the
    // test and would leave the whole process limited.
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &old), 0);

    QVERIFY(!result.ok);
    QVERIFY(!result.error.isEmpty());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);

    const QString inMissingFolder = dir.filePath(QStringLiteral("no/such/folder/m.mcx"));
    QVERIFY(!MacroFile::writeFile(inMissingFolder, {}).ok);
}

void TestMacroFile::oversizedFileIsNotRead()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.mcx"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(MacroFile::MaxFileSize + 1));
    file.close();
    bool opened = false;
    // The file is one byte over the limit. It counts as opened but not ok, so a caller can tell it
    // from a file that could not be opened.
    QVERIFY(!MacroFile::readFile(path, &opened).ok);
    QVERIFY(opened);
    QVERIFY(!MacroFile::fromBytes(QByteArray(MacroFile::MaxFileSize + 1, ' ')).ok);
}

MEROVAN_TEST_GUILESS_MAIN(TestMacroFile)
#include "tst_macrofile.moc"
