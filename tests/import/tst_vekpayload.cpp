// The measurement data of a .vek written as its .bin: sizes around the chunk size, progress,
// and failures that must leave an existing file as it was.
#include "gsmreaddatabuilder.h"
#include "teststart.h"
#include "vekpayload.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// Being qint64, it makes sizes such as 4 * kMiB - 1 match the qint64 test column, which Qt Test
// checks by exact type.
constexpr qint64 kMiB = 1024 * 1024;

// The same size and seed give the same bytes on each run, so a failure can be repeated. Varied
// content also shows chunks that were swapped or written twice, which a constant fill would hide.
QByteArray pattern(qint64 size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char(random.bounded(256));
    return bytes;
}

// An unreadable file gives a text of its own, so it can't be mistaken for an empty one, which is a
// valid result for a header without data.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The exit code stays at -1 when the child did not finish in time, which matches none of the codes
// the child returns itself.
struct ChildResult
{
    int exitCode = -1;
    QString line;
};

// Waits up to 60 seconds for the child to end and then takes its output, with the closing line
// break trimmed. After a timeout the defaults are returned, and the QProcess destructor ends the
// child.
ChildResult runChild(const QStringList &args)
{
    QProcess child;
    child.start(QStringLiteral(VEKIMPORT_CHILD), args);
    ChildResult result;
    if (!child.waitForFinished(60000))
        return result;
    result.exitCode = child.exitCode();
    result.line = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    return result;
}

} // namespace

class TestVekPayload : public QObject
{
    Q_OBJECT

private slots:
    void payloadSizes_data();
    void payloadSizes();
    void replacesAnExistingFile();
    void missingVekIsReported();
    void failingWriteLeavesTheTarget_data();
    void failingWriteLeavesTheTarget();
    void firstBytes_data();
    void firstBytes();
};

void TestVekPayload::payloadSizes_data()
{
    QTest::addColumn<qint64>("payload");
    QTest::newRow("header only") << qint64(0);
    QTest::newRow("one byte") << qint64(1);
    QTest::newRow("one byte short of a chunk") << 4 * kMiB - 1;
    QTest::newRow("one chunk") << 4 * kMiB;
    QTest::newRow("one byte over a chunk") << 4 * kMiB + 1;
}

void TestVekPayload::payloadSizes()
{
    QFETCH(qint64, payload);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The size serves as the seed as well, so the rows differ in content and not just in length.
    const QByteArray data = pattern(payload, quint32(payload));
    const QString vek = dir.filePath(QStringLiteral("m.vek"));
    QVERIFY(GsmReadDataBuilder().writeVek(vek, data));
    const QString bin = dir.filePath(QStringLiteral("Data - m.bin"));

    QList<QPair<qint64, qint64>> calls;
    QString error;
    // Each progress call is recorded, so that number, order and final value can be checked after
    // the copy.
    QVERIFY(copyVekPayloadToBin(vek, bin, &error, [&calls](qint64 done, qint64 total) { calls.append({done, total}); }));
    QVERIFY(error.isEmpty());
    QCOMPARE(QFileInfo(bin).size(), payload);
    QVERIFY(readAll(bin) == data);

    // Rounds up to whole chunks: 0 bytes give 0, 1 byte gives 1, exactly 4 MiB gives 1 and 4 MiB +
    // 1 gives 2.
    const qint64 chunks = (payload + 4 * kMiB - 1) / (4 * kMiB);
    QCOMPARE(calls.size(), int(chunks));
    for (int i = 1; i < calls.size(); ++i)
        QVERIFY(calls[i].first > calls[i - 1].first);
    // Without data there is no progress call, and last() must not be used on an empty list.
    if (payload > 0)
        QCOMPARE(calls.last(), qMakePair(payload, payload));
    // Nothing but the two files is left in the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             (QStringList{QStringLiteral("Data - m.bin"), QStringLiteral("m.vek")}));
}

// The old file is far longer than the new data (10000 bytes against 3), so a target overwritten in
// place without being shortened would show old bytes at its end. The null error pointer also
// checks that the error text is optional.
void TestVekPayload::replacesAnExistingFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString vek = dir.filePath(QStringLiteral("m.vek"));
    const QString bin = dir.filePath(QStringLiteral("m.bin"));
    QVERIFY(GsmReadDataBuilder().writeVek(vek, "new"));
    QVERIFY(GsmReadDataBuilder::writeFile(bin, QByteArray(10000, 'o')));
    QVERIFY(copyVekPayloadToBin(vek, bin, nullptr));
    QCOMPARE(readAll(bin), QByteArray("new"));
}

// A source that can't be opened must be noticed before the target is touched, so the old content
// has to be there afterwards.
void TestVekPayload::missingVekIsReported()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString vek = dir.filePath(QStringLiteral("gone.vek"));
    const QString bin = dir.filePath(QStringLiteral("m.bin"));
    QVERIFY(GsmReadDataBuilder::writeFile(bin, "old"));
    QString error;
    QVERIFY(!copyVekPayloadToBin(vek, bin, &error));
    QCOMPARE(error, QStringLiteral("Failed to open VEK for data: %1").arg(vek));
    QCOMPARE(readAll(bin), QByteArray("old"));
}

void TestVekPayload::failingWriteLeavesTheTarget_data()
{
    // The options go to the child process as they are; the %1 in the expected text is filled with
    // the path of the target.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("expected");
    // The limit lets the first bytes through, so the write fails in the middle of a chunk.
    QTest::newRow("file-size limit") << QStringList{"--fsize", QString::number(kMiB)} << "Failed to write all data to: %1";
    QTest::newRow("read-only folder") << QStringList{"--unprivileged"} << "Failed to create BIN: %1";
}

void TestVekPayload::failingWriteLeavesTheTarget()
{
    QFETCH(QStringList, options);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The unprivileged child must reach the files.
    QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                  | QFileDevice::ReadOther | QFileDevice::ExeOther
                                                  | QFileDevice::ReadGroup | QFileDevice::ExeGroup));
    const QString folder = dir.filePath(QStringLiteral("channel"));
    QVERIFY(QDir().mkpath(folder));
    const QString vek = dir.filePath(QStringLiteral("m.vek"));
    QVERIFY(GsmReadDataBuilder().writeVek(vek, pattern(6 * kMiB, 7)));
    const QString bin = folder + QStringLiteral("/Data - m.bin");
    const QByteArray old = pattern(3000, 9);
    // The old file has to be written before the folder loses its write permission below.
    QVERIFY(GsmReadDataBuilder::writeFile(bin, old));
    // Mode 0555 lets everyone list and enter the folder, but nobody except root can create a file
    // in it.
    if (options.contains(QStringLiteral("--unprivileged")))
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);

    const ChildResult result = runChild(options + QStringList{QStringLiteral("payload"), vek, bin});
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    // The child returns 4 when it runs as root and can't switch to the other user. Root would
    // write in spite of the folder mode, so the case proves nothing then.
    if (result.exitCode == 4)
        QSKIP("cannot give up root rights here");
    // A failed copy still ends the child with 0; the failure is reported in the printed line.
    // Other codes mean the set-up went wrong.
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.line, QStringLiteral("error\t") + expected.arg(bin));
    QVERIFY(readAll(bin) == old);
    // Hidden files are listed too, so a leftover partial file shows up under any name.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Data - m.bin")});
}

void TestVekPayload::firstBytes_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<QString>("text");
    QTest::newRow("current") << 0xFF << 0x02 << "FF 02";
    QTest::newRow("legacy") << 0x14 << 0x02 << "14 02";
    QTest::newRow("one byte") << 0xFF << 0 << "FF 00";
    QTest::newRow("letters") << 0xab << 0x0c << "AB 0C";
    // Where char is signed, char(0xFE) becomes -2 as an int. The expected "FE" requires that just
    // the low eight bits are printed, not FFFFFFFE.
    QTest::newRow("char values") << int(char(0xFE)) << 0x7F << "FE 7F";
}

void TestVekPayload::firstBytes()
{
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(QString, text);
    QCOMPARE(formatFirstBytes(first, second), text);
}

MEROVAN_TEST_MAIN(TestVekPayload)
#include "tst_vekpayload.moc"
