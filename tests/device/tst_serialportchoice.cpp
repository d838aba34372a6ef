// The port choice over a fixed list of ports: the selector's entries, the selection
// rules and the stored keys, plugged and unplugged alike.
#include "teststart.h"
#include "fixedserialportenumerator.h"
#include "serialportchoice.h"
#include "serialportnaming.h"
#include "serialportsettings.h"
#include "startup.h"

#include <QSettings>
#include <QTest>

#include <memory>

namespace {

// QSettings cannot be copied, so the object is built straight in the caller's variable and the
// return has to stay a plain constructor call. The two names from Startup select the store; with
// other names the tests would write and read somewhere else.
QSettings mainStore()
{
    return QSettings(QString::fromLatin1(Startup::kOrganizationName), QString::fromLatin1(Startup::kApplicationName));
}

// "name|description|manufacturer|serial" per port.
QList<SerialPortEntry> portsFrom(const QStringList &descriptions)
{
    QList<SerialPortEntry> ports;
    for (const QString &line : descriptions) {
        const QStringList f = line.split(QLatin1Char('|'));
        // value() gives an empty string for a missing field, so "ttyS0" yields a port with a name
        // and nothing else, just as "ttyUSB1|||" does.
        ports << FixedSerialPortEnumerator::entry(f.value(0), f.value(1), f.value(2), f.value(3));
    }
    return ports;
}

// Stored keys: "" none, "COM7" chosen, "-COM7" present but not chosen.
void storeKeys(const QString &stored)
{
    QSettings settings = mainStore();
    // Wiping the store first keeps the keys of an earlier row out of this one. With an empty
    // argument the function stops right after that, and both keys are absent rather than empty.
    settings.clear();
    if (stored.isEmpty())
        return;
    const bool chosen = !stored.startsWith(QLatin1Char('-'));
    // The name is written without its marker: "-ttyS0" becomes vek/com = "ttyS0" with
    // vek/comSelected = false, while "ttyS0" gives the same name with true.
    settings.setValue(QStringLiteral("vek/com"), chosen ? stored : stored.mid(1));
    settings.setValue(QStringLiteral("vek/comSelected"), chosen);
}

} // namespace

// The tests build their own SerialPortChoice over a fixed port list, so an outcome depends on
// three sources alone: the entry handed in, the port chosen in that object, and the stored keys.
class TstSerialPortChoice : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void list_data();
    void list();
    void portPluggedInLater();
    void choose_data();
    void choose();
    void portToUse_data();
    void portToUse();
    void pickEntries_data();
    void pickEntries();
};

// Qt Test runs this before each test function and again before each data row, so pickEntries(),
// which stores nothing itself, also starts without keys.
void TstSerialPortChoice::init()
{
    storeKeys(QString());
}

void TstSerialPortChoice::list_data()
{
    // "stored" uses the notation of storeKeys(), "chosen" is set through choose() unless it is
    // empty, and "currentData" is what the selector held before the list was rebuilt. "texts",
    // "data" and "current" describe the rebuilt list, with the placeholder at index 0.
    QTest::addColumn<QStringList>("ports");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("currentData");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("data");
    QTest::addColumn<int>("current");

    const QString placeholder = QStringLiteral("Select COM port");
    const QStringList two {QStringLiteral("ttyUSB0|FT232R USB UART|FTDI|A1"), QStringLiteral("ttyS0")};
    const QStringList twoTexts {placeholder, QStringLiteral("FT232R USB UART - FTDI (ttyUSB0)"), QStringLiteral("ttyS0")};
    const QStringList twoData {QString(), QStringLiteral("ttyUSB0"), QStringLiteral("ttyS0")};

    QTest::newRow("no ports, nothing stored") << QStringList() << "" << "" << "" << QStringList {placeholder}
                                              << QStringList {QString()} << 0;
    // A stored port that is not plugged in gets an entry of its own, but with empty data, and the
    // placeholder stays current. The entry informs the user without being taken for a usable port.
    QTest::newRow("no ports, stored port absent")
        << QStringList() << "COM7" << "" << "" << QStringList {placeholder, QStringLiteral("COM7 (not found)")}
        << QStringList {QString(), QString()} << 0;
    QTest::newRow("ports, nothing stored") << two << "" << "" << "" << twoTexts << twoData << 0;
    QTest::newRow("stored port present") << two << "ttyS0" << "" << "" << twoTexts << twoData << 2;
    // Names are matched without regard to case: "TTYUSB0" selects ttyUSB0 at index 1, and the
    // entry keeps the spelling of the plugged-in port.
    QTest::newRow("stored port differs in case") << two << "TTYUSB0" << "" << "" << twoTexts << twoData << 1;
    QTest::newRow("stored device path") << two << "/dev/ttyS0" << "" << "" << twoTexts << twoData << 2;
    QTest::newRow("stored port absent among others")
        << two << "ttyACM3" << "" << "" << (twoTexts + QStringList {QStringLiteral("ttyACM3 (not found)")})
        << (twoData + QStringList {QString()}) << 0;
    // The port is present and so gets no "(not found)" entry, yet it is not selected either,
    // because vek/comSelected is false.
    QTest::newRow("stored port not chosen") << two << "-ttyS0" << "" << "" << twoTexts << twoData << 0;
    // Both ports exist, so the index shows the order of precedence: the port chosen in this object
    // gives 1, the stored one would give 2.
    QTest::newRow("chosen port before the stored one") << two << "ttyS0" << "ttyUSB0" << "" << twoTexts << twoData << 1;
    // The blanks around " ttyS0 " are dropped before matching; the entry then beats the chosen
    // ttyUSB0 and gives index 2.
    QTest::newRow("current entry before the chosen port")
        << two << "" << "ttyUSB0" << " ttyS0 " << twoTexts << twoData << 2;
    // Both names match "ttyacm0" once case is ignored. The search does not stop at index 1, so
    // index 2 is expected.
    QTest::newRow("a later match wins")
        << QStringList {QStringLiteral("ttyACM0|A"), QStringLiteral("TTYACM0|B")} << "ttyacm0" << "" << ""
        << QStringList {placeholder, QStringLiteral("A (ttyACM0)"), QStringLiteral("B (TTYACM0)")}
        << QStringList {QString(), QStringLiteral("ttyACM0"), QStringLiteral("TTYACM0")} << 2;
    QTest::newRow("bare port under its name")
        << QStringList {QStringLiteral("ttyUSB1|||")} << "" << "" << ""
        << QStringList {placeholder, QStringLiteral("ttyUSB1")} << QStringList {QString(), QStringLiteral("ttyUSB1")}
        << 0;
}

void TstSerialPortChoice::list()
{
    QFETCH(QStringList, ports);
    QFETCH(QString, stored);
    QFETCH(QString, chosen);
    QFETCH(QString, currentData);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, data);
    QFETCH(int, current);

    storeKeys(stored);
    SerialPortChoice choice(std::make_shared<FixedSerialPortEnumerator>(portsFrom(ports)));
    // Passing false leaves the stored keys alone, so the stored and the chosen port can differ
    // within one row.
    if (!chosen.isEmpty())
        choice.choose(chosen, false);

    const SerialPortChoice::List list = choice.buildList(currentData);
    QStringList gotTexts;
    QStringList gotData;
    for (const SerialPortChoice::Item &item : list.items) {
        gotTexts << item.text;
        gotData << item.data;
    }
    QCOMPARE(gotTexts, texts);
    QCOMPARE(gotData, data);
    QCOMPARE(list.current, current);
    // The chosen port follows the current entry; the keys stay as they were.
    QCOMPARE(choice.chosen(), data.at(current));
    const SerialPortSettings after = SerialPortSettings::load();
    // hasPort tells whether a port name is stored, not whether it is selected: the row with
    // "-ttyS0" expects true here as well.
    QCOMPARE(after.hasPort, !stored.isEmpty());
}

void TstSerialPortChoice::portPluggedInLater()
{
    storeKeys(QStringLiteral("ttyUSB4"));
    // The test keeps its own pointer to the enumerator, since the port list has to change later
    // underneath the same SerialPortChoice.
    auto ports = std::make_shared<FixedSerialPortEnumerator>(portsFrom({QStringLiteral("ttyS0")}));
    SerialPortChoice choice(ports);

    SerialPortChoice::List list = choice.buildList(QString());
    QCOMPARE(list.current, 0);
    QCOMPARE(list.items.last().text, QStringLiteral("ttyUSB4 (not found)"));
    QVERIFY(choice.chosen().isEmpty());
    // A workflow still gets the stored port.
    QCOMPARE(choice.portToUse(list.items.at(list.current).data), QStringLiteral("ttyUSB4"));

    ports->setPorts(portsFrom({QStringLiteral("ttyS0"), QStringLiteral("ttyUSB4|Adapter")}));
    // The current entry is the placeholder, so its data is empty and nothing is chosen yet. That
    // leaves the stored name to decide, and it now matches a plugged-in port.
    list = choice.buildList(list.items.at(list.current).data);
    // Placeholder, ttyS0 and the adapter: the "(not found)" entry has made way for the real one
    // instead of standing beside it.
    QCOMPARE(list.items.size(), 3);
    QCOMPARE(list.items.at(list.current).text, QStringLiteral("Adapter (ttyUSB4)"));
    QCOMPARE(choice.chosen(), QStringLiteral("ttyUSB4"));
}

void TstSerialPortChoice::choose_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("persist");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("storedCom"); // "<none>": vek/com absent
    QTest::addColumn<bool>("storedSelected");

    const QString prefix = SerialPortNaming::devicePrefix();
    QTest::newRow("plain name") << "ttyUSB0" << true << "ttyUSB0" << "ttyUSB0" << true;
    QTest::newRow("label") << "FT232R USB UART - FTDI (ttyUSB0)" << true << "ttyUSB0" << "ttyUSB0" << true;
    // The two expectations differ on purpose: chosen() keeps the device prefix, while the key
    // holds the bare "COM12". Taking the prefix from SerialPortNaming keeps the row valid whatever
    // the platform's prefix is.
    QTest::newRow("prefixed name stored plain") << prefix + "COM12" << true << prefix + "COM12" << "COM12" << true;
    // An empty name removes vek/com and drops the selection, so the port stored before does not
    // come back.
    QTest::newRow("placeholder forgets") << "" << true << "" << "<none>" << false;
    // The key still names ttyS9 from the start of the test, while the object itself already
    // answers with ttyUSB0.
    QTest::newRow("without persistence") << "ttyUSB0" << false << "ttyUSB0" << "ttyS9" << true;
}

void TstSerialPortChoice::choose()
{
    QFETCH(QString, name);
    QFETCH(bool, persist);
    QFETCH(QString, chosen);
    QFETCH(QString, storedCom);
    QFETCH(bool, storedSelected);

    storeKeys(QStringLiteral("ttyS9"));
    // No ports are listed here, so choose() has to accept a name that the enumerator does not
    // know.
    SerialPortChoice choice(std::make_shared<FixedSerialPortEnumerator>());
    choice.choose(name, persist);
    QCOMPARE(choice.chosen(), chosen);

    const QSettings settings = mainStore();
    // contains() tells a removed key from one that holds an empty string; value() alone would
    // return an empty string for both.
    if (storedCom == QLatin1String("<none>"))
        QVERIFY(!settings.contains(QStringLiteral("vek/com")));
    else
        QCOMPARE(settings.value(QStringLiteral("vek/com")).toString(), storedCom);
    // A missing vek/comSelected also reads as false, so the placeholder row accepts a removed flag
    // as well as one set to false.
    QCOMPARE(settings.value(QStringLiteral("vek/comSelected")).toBool(), storedSelected);
}

void TstSerialPortChoice::portToUse_data()
{
    QTest::addColumn<QString>("currentData");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");

    // The first three rows take away one source after the other: current entry, then chosen port,
    // then stored port. The blanks around the name are trimmed on the way.
    QTest::newRow("current entry") << " ttyUSB0 " << "ttyS1" << "ttyS2" << "ttyUSB0";
    QTest::newRow("chosen port") << "" << "ttyS1" << "ttyS2" << "ttyS1";
    QTest::newRow("stored port") << "" << "" << "ttyS2" << "ttyS2";
    QTest::newRow("stored label normalised") << "" << "" << "Adapter (ttyS2)" << "ttyS2";
    // A name that is stored but not selected is not handed out; the result is empty, the same as
    // with no keys.
    QTest::newRow("stored but not chosen") << "" << "" << "-ttyS2" << "";
    QTest::newRow("nothing") << "" << "" << "" << "";
}

void TstSerialPortChoice::portToUse()
{
    QFETCH(QString, currentData);
    QFETCH(QString, chosen);
    QFETCH(QString, stored);
    QFETCH(QString, expected);

    storeKeys(stored);
    // The enumerator is empty, so the ports expected here are returned without being plugged in.
    SerialPortChoice choice(std::make_shared<FixedSerialPortEnumerator>());
    if (!chosen.isEmpty())
        choice.choose(chosen, false);
    QCOMPARE(choice.portToUse(currentData), expected);
}

void TstSerialPortChoice::pickEntries_data()
{
    QTest::addColumn<int>("labelKind"); // 0 none, 1 detailed, 2 clock
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("bare names") << 0 << QStringList {QStringLiteral("ttyUSB0"), QStringLiteral("ttyS0")};
    // The plain ttyS0 has neither description nor manufacturer, so its label falls back to the
    // bare name in this row and the next.
    QTest::newRow("detailed labels") << 1
                                     << QStringList {QStringLiteral("FT232R - FTDI (ttyUSB0)"), QStringLiteral("ttyS0")};
    QTest::newRow("clock labels") << 2 << QStringList {QStringLiteral("A1 (ttyUSB0)"), QStringLiteral("ttyS0")};
}

void TstSerialPortChoice::pickEntries()
{
    QFETCH(int, labelKind);
    QFETCH(QStringList, expected);

    SerialPortChoice choice(std::make_shared<FixedSerialPortEnumerator>(
        portsFrom({QStringLiteral("ttyUSB0|FT232R|FTDI|A1"), QStringLiteral("ttyS0")})));
    // For kind 0 the label stays default-constructed, and pickEntries() then returns bare names.
    SerialPortChoice::EntryLabel label;
    if (labelKind == 1)
        label = [](const SerialPortEntry &port) { return formatDetailedPortLabel(port); };
    if (labelKind == 2)
        label = [](const SerialPortEntry &port) { return formatClockPortLabel(port); };
    const QStringList entries = choice.pickEntries(label);
    QCOMPARE(entries, expected);
    // The picked text gives its port back.
    QCOMPARE(normalizePortName(entries.at(0)), QStringLiteral("ttyUSB0"));
    QCOMPARE(normalizePortName(entries.at(1)), QStringLiteral("ttyS0"));

    SerialPortChoice none(std::make_shared<FixedSerialPortEnumerator>());
    // Unlike buildList(), this list has no placeholder, so without ports it is empty.
    QVERIFY(none.pickEntries(label).isEmpty());
}

MEROVAN_TEST_GUILESS_MAIN(TstSerialPortChoice)
#include "tst_serialportchoice.moc"
