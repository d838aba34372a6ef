// The device address of the one checked channel, from its DeviceParams.vek.
#include "teststart.h"
#include "channeladdress.h"
#include "gsmreaddatabuilder.h"

#include <QDir>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>

class TstChannelAddress : public QObject
{
    Q_OBJECT

private slots:
    void fromFile_data();
    void fromFile();
    void noSingleChannel();
};

void TstChannelAddress::fromFile_data()
{
    QTest::addColumn<quint32>("code");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QByteArray>("file"); // empty: a DeviceParams.vek of code and channels
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("address");
    QTest::addColumn<QString>("errorStart");

    const QString refused = QStringLiteral("Cannot determine the channel address:\n");
    const QString unreadable = QStringLiteral("Cannot read channel file:\n");
    QTest::newRow("first channel") << 1u << 2 << QByteArray() << true << 0 << QString();
    // The address is the code minus one: code 2 of two channels gives address 1.
    QTest::newRow("second channel") << 2u << 2 << QByteArray() << true << 1 << QString();
    QTest::newRow("sixteenth") << 16u << 16 << QByteArray() << true << 15 << QString();
    QTest::newRow("count byte 0 is one channel") << 1u << 0 << QByteArray() << true << 0 << QString();
    QTest::newRow("code 0") << 0u << 2 << QByteArray() << false << 0xFF << refused;
    QTest::newRow("code 255") << 255u << 16 << QByteArray() << false << 0xFF << refused;
    QTest::newRow("code 256") << 256u << 16 << QByteArray() << false << 0xFF << refused;
    QTest::newRow("above the count") << 3u << 2 << QByteArray() << false << 0xFF << refused;
    // 257 is 0x0101, so cut to a byte it would pass as the valid code 1. The row shows that the
    // full 32-bit code is judged.
    QTest::newRow("code 257, low byte 1") << 257u << 16 << QByteArray() << false << 0xFF << refused;
    QTest::newRow("short file") << 1u << 2 << QByteArray(100, '\xFF') << false << 0xFF << unreadable;
    QTest::newRow("no signature") << 1u << 2 << QByteArray(2386, '\0') << false << 0xFF << unreadable;
    // The dash is a marker: fromFile then writes nothing, and the folder exists without a
    // DeviceParams.vek.
    QTest::newRow("missing file") << 1u << 2 << QByteArray("-") << false << 0xFF << unreadable;
}

void TstChannelAddress::fromFile()
{
    // The unreadable fixtures make the header reader complain, each in its own words.
    const MerovanTest::AllowWarnings complaints(QRegularExpression(
        QStringLiteral("^(File is too small|File format not recognized|Failed to open file)")));
    QFETCH(quint32, code);
    QFETCH(int, channels);
    QFETCH(QByteArray, file);
    QFETCH(bool, ok);
    QFETCH(int, address);
    QFETCH(QString, errorStart);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("Channel X (Y)"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/DeviceParams.vek");
    // Raw bytes are written as they are, and code and channels then play no part.
    if (file.isEmpty())
        QVERIFY(GsmReadDataBuilder().channelCount(quint8(channels)).channel(code, QStringLiteral("Y")).writeDeviceParams(folder));
    else if (file != "-")
        QVERIFY(GsmReadDataBuilder::writeFile(path, file));

    // Both outputs start with values that no row expects, so a call that leaves one of them
    // untouched is noticed.
    quint8 got = 0x42;
    QString error = QStringLiteral("old");
    QCOMPARE(channelAddressOfFolder(folder, got, error), ok);
    QCOMPARE(int(got), address);
    if (ok) {
        QVERIFY(error.isEmpty());
    } else {
        QVERIFY2(error.startsWith(errorStart), qPrintable(error));
        // An unreadable file has a fully known text, the heading followed by the path; the other
        // refusal is compared by its start.
        if (errorStart.startsWith(QStringLiteral("Cannot read")))
            QCOMPARE(error, errorStart + path);
    }
}

void TstChannelAddress::noSingleChannel()
{
    // Starts as a plausible address, so the change to 0xFF shows.
    quint8 address = 3;
    QString error;
    QVERIFY(!channelAddressOfFolder(QString(), address, error));
    QCOMPARE(address, quint8(0xFF));
    QCOMPARE(error, QStringLiteral("Select exactly one channel."));
}

MEROVAN_TEST_GUILESS_MAIN(TstChannelAddress)
#include "tst_channeladdress.moc"
