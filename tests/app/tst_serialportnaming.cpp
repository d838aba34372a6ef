/*
 * Checks the functions that turn a port label into the name used for the port, and the ones that
 * build such labels. Qt Test calls each function ending in _data first and then runs its partner
 * once per row. Both label tests feed the built text back through normalizePortName, so the label
 * format and its parser have to change together. The platform is an argument, which lets the
 * Windows rules be tested on Unix.
 */
#include "serialportnaming.h"

#include <QTest>
#include "teststart.h"

using SerialPortNaming::Platform;

class TestSerialPortNaming : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void normalize_data();
    void normalize();
    void nativeFormOnLinuxKeepsNames();
    void plainName_data();
    void plainName();
    void detailedLabel_data();
    void detailedLabel();
    void clockLabel_data();
    void clockLabel();
};

// With the escapes resolved this is two backslashes, a dot and a backslash: the Windows device
// prefix, needed to open ports from COM10 upwards.
static const QString kPrefix = QStringLiteral("\\\\.\\");

void TestSerialPortNaming::normalize_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("platform");
    QTest::addColumn<QString>("expected");

    // The enum travels through the table as an int and is cast back in normalize, so the column
    // needs no metatype for it.
    const int win = int(Platform::Windows);
    const int unix = int(Platform::Unix);
    // The name in brackets is taken out first, then the prefix is added if the number is 10 or
    // more: COM12 gets it, COM9 below does not.
    QTest::newRow("label COM12") << "USB Serial Port (COM12)" << win << kPrefix + "COM12";
    QTest::newRow("COM9 stays") << "COM9" << win << "COM9";
    QTest::newRow("com10 any case") << "com10" << win << kPrefix + "com10";
    // The value counts, not the number of digits: 09 is 9, so there is no prefix, and the zero
    // stays in the text.
    QTest::newRow("COM09 is nine") << "COM09" << win << "COM09";
    QTest::newRow("COMX") << "COMX" << win << "COMX";
    QTest::newRow("COM without number") << "COM" << win << "COM";
    // A number that does not fit an int is left as it stands, without a prefix.
    QTest::newRow("COM number beyond int") << "COM99999999999" << win << "COM99999999999";
    QTest::newRow("prefixed unchanged") << kPrefix + "COM12" << win << kPrefix + "COM12";
    QTest::newRow("empty") << "" << win << "";
    // The first pair of brackets decides, so the result is COM3 and not x.
    QTest::newRow("second bracket") << "Port (COM3) (x)" << win << "COM3";
    // Without a closing bracket the label is treated as plain text, of which the first word is
    // taken.
    QTest::newRow("open bracket only") << "Port (COM3" << win << "Port";
    QTest::newRow("first word") << "COM4 extra words" << win << "COM4";
    // Blanks inside the brackets go before the number is judged, so COM15 still gets its prefix.
    QTest::newRow("brackets trimmed") << "Dev ( COM15 )" << win << kPrefix + "COM15";

    // Unix names are taken out of brackets by the same rule but get no prefix, whatever their
    // number.
    QTest::newRow("unix COM12 unchanged") << "COM12" << unix << "COM12";
    QTest::newRow("unix label") << "FT232R USB UART - FTDI (ttyUSB0)" << unix << "ttyUSB0";
    QTest::newRow("unix device path") << "/dev/pts/3" << unix << "/dev/pts/3";
    QTest::newRow("unix path in label") << "pty (/dev/pts/7)" << unix << "/dev/pts/7";
}

void TestSerialPortNaming::normalize()
{
    QFETCH(QString, label);
    QFETCH(int, platform);
    QFETCH(QString, expected);
    QCOMPARE(normalizePortName(label, Platform(platform)), expected);
}

void TestSerialPortNaming::nativeFormOnLinuxKeepsNames()
{
    // The calls below leave out the platform and so depend on the native one being Unix.
    QCOMPARE(SerialPortNaming::nativePlatform(), Platform::Unix);
    QCOMPARE(normalizePortName(QStringLiteral("USB Serial Port (COM12)")), QStringLiteral("COM12"));
    QCOMPARE(normalizePortName(QStringLiteral("ttyACM0")), QStringLiteral("ttyACM0"));
}

void TestSerialPortNaming::plainName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("prefixed") << kPrefix + "COM12" << "COM12";
    QTest::newRow("plain") << "COM12" << "COM12";
    QTest::newRow("blanks") << "  ttyUSB0 " << "ttyUSB0";
    // Blanks must be removed before the prefix is looked for, since it would not be at the start
    // otherwise.
    QTest::newRow("prefix after blank") << " " + kPrefix + "COM11" << "COM11";
    QTest::newRow("other case prefix kept") << "\\\\.\\com12" << "com12";
    QTest::newRow("empty") << "" << "";
}

void TestSerialPortNaming::plainName()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(plainSerialPortName(name), expected);
}

void TestSerialPortNaming::detailedLabel_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("manufacturer");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("expected");
    // Description and manufacturer are shown together, while the serial number only steps in when
    // both are empty. That is why A1 is missing from the first three results.
    QTest::newRow("all") << "USB UART" << "FTDI" << "A1" << "USB UART - FTDI (ttyUSB0)";
    QTest::newRow("description") << "USB UART" << "" << "A1" << "USB UART (ttyUSB0)";
    QTest::newRow("manufacturer") << "" << "FTDI" << "A1" << "FTDI (ttyUSB0)";
    QTest::newRow("serial") << "" << "" << "A1" << "A1 (ttyUSB0)";
    QTest::newRow("bare") << "" << "" << "" << "ttyUSB0";
}

void TestSerialPortNaming::detailedLabel()
{
    QFETCH(QString, description);
    QFETCH(QString, manufacturer);
    QFETCH(QString, serial);
    QFETCH(QString, expected);
    const QString label = formatDetailedPortLabel(QStringLiteral("ttyUSB0"), description, manufacturer, serial);
    QCOMPARE(label, expected);
    // The round trip: whatever text stands before the brackets, the label must lead back to its
    // port.
    QCOMPARE(normalizePortName(label), QStringLiteral("ttyUSB0"));
}

void TestSerialPortNaming::clockLabel_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("expected");
    // Here the serial number comes first and replaces the description, the other way round from
    // the detailed label.
    QTest::newRow("serial first") << "USB UART" << "A1" << "A1 (COM12)";
    QTest::newRow("description") << "USB UART" << "" << "USB UART (COM12)";
    QTest::newRow("bare") << "" << "" << "COM12";
}

void TestSerialPortNaming::clockLabel()
{
    QFETCH(QString, description);
    QFETCH(QString, serial);
    QFETCH(QString, expected);
    const QString label = formatClockPortLabel(QStringLiteral("COM12"), description, serial);
    QCOMPARE(label, expected);
    // Windows is named explicitly, so "A1 (COM12)" comes back as COM12 with the prefix in front.
    QCOMPARE(normalizePortName(label, Platform::Windows), kPrefix + "COM12");
}

MEROVAN_TEST_APPLESS_MAIN(TestSerialPortNaming)
#include "tst_serialportnaming.moc"
