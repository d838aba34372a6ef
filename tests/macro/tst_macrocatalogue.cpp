/*
 * Checks the command catalogue of the macro feature, the translation of its titles, and the
 * conversion between macro steps and the variant maps they are stored as. The table in
 * catalogueInOrder() fixes each command's flags, and the later tests build on them: a command
 * marked once-for-device or all-channels-only loses its single channel both when a step is read
 * and when it is written. Unknown ids run through most of the tests, because they must be passed
 * on unchanged and not be rejected or altered. The tests expect English titles except in
 * germanTitles(), which installs a translator and takes it out again.
 */
#include "teststart.h"
#include "macrocatalogue.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTest>
#include <QTranslator>

using namespace MacroCatalogue;

class TestMacroCatalogue : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void catalogueInOrder();
    void lookup();
    void stepMaps_data();
    void stepMaps();
    void stepWrittenBack();
    void titles();
    void newStepCarriesSchedule();
    void germanTitles();
};

void TestMacroCatalogue::catalogueInOrder()
{
    struct Expected
    {
        const char *id;
        const char *title;
        const char *category;
        int page;
        bool once;
        bool all;
    };
    // The position in this table counts as well: the loop compares entry by entry, so a reordered
    // catalogue fails even with the same commands.
    const Expected expected[] = {
        {"transmit_parameters", "Transmit parameters", "Parameters", 2, false, false},
        {"receive_parameters", "Receive parameters", "Parameters", 1, false, false},
        {"receive_measurement", "Receive measurement", "Measurement", 1, false, false},
        {"start_immediate", "Start new measurement", "Measurement", 1, false, true},
        {"start_later", "Start measurement later", "Measurement", 3, false, true},
        {"vek_clock_set", "VEK Clock set", "Device", 1, true, false},
        {"low_high_delete", "Low-High delete", "Parameters", 1, false, false},
        {"stop_saving", "Stop saving", "Measurement", 1, false, true},
        {"continue_saving", "Continue saving", "Measurement", 1, false, true},
        {"vek_on", "VEK on", "Device", 1, true, false},
        {"vek_off", "VEK off", "Device", 1, true, false},
        {"firmware_update", "Firmware Update", "Firmware", 4, true, false},
    };
    const QList<CommandDefinition> &list = commands();
    // A failed comparison leaves the function, so the loop below can't read past the end of the
    // expected table when the catalogue grows.
    QCOMPARE(list.size(), int(std::size(expected)));
    for (int i = 0; i < list.size(); ++i) {
        QCOMPARE(list[i].id, QLatin1String(expected[i].id));
        QCOMPARE(list[i].title, QLatin1String(expected[i].title));
        QCOMPARE(list[i].category, QLatin1String(expected[i].category));
        QCOMPARE(list[i].settingsPage, expected[i].page);
        QCOMPARE(list[i].onceForDevice, expected[i].once);
        QCOMPARE(list[i].allChannelsOnly, expected[i].all);
    }
}

void TestMacroCatalogue::lookup()
{
    // The namespace must be written out here: inside this method a plain lookup would find the
    // test method of the same name, which takes no arguments.
    QCOMPARE(MacroCatalogue::lookup(QStringLiteral("vek_off")).title, QStringLiteral("VEK off"));
    // A wrong case, an empty id and an unknown one must all give a default definition: empty
    // texts, page 1 and no flags set.
    for (const QString &other : {QStringLiteral("VEK_OFF"), QString(), QStringLiteral("bogus")}) {
        const CommandDefinition def = MacroCatalogue::lookup(other);
        QVERIFY(def.id.isEmpty() && def.title.isEmpty() && def.category.isEmpty());
        QCOMPARE(def.settingsPage, 1);
        QVERIFY(!def.onceForDevice && !def.allChannelsOnly);
    }
}

// Each row gives a stored map and the step expected from it. The ok column says whether the
// command id is known, not whether the map was complete.
void TestMacroCatalogue::stepMaps_data()
{
    QTest::addColumn<QVariantMap>("map");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("commandId");
    QTest::addColumn<bool>("allChannels");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QVariantMap>("params");

    const QVariantMap params{{QStringLiteral("repeat"), 2}, {QStringLiteral("name"), QStringLiteral("Boiler")}};
    // vek_on applies once for the whole device, so the stored single channel is overruled and its
    // name cleared.
    QTest::newRow("vek_on with CH2 becomes all channels")
        << QVariantMap{{"commandId", "vek_on"}, {"allChannels", false}, {"channel", "CH2"}} << true
        << QStringLiteral("vek_on") << true << QString() << QVariantMap();
    // The same correction, reached through the other flag: stop_saving is not once-for-device but
    // all-channels-only.
    QTest::newRow("all-channels-only command")
        << QVariantMap{{"commandId", "stop_saving"}, {"allChannels", false}, {"channel", "CH3"}} << true
        << QStringLiteral("stop_saving") << true << QString() << QVariantMap();
    QTest::newRow("single channel kept")
        << QVariantMap{{"commandId", "receive_parameters"}, {"allChannels", false}, {"channel", "CH3"}, {"params", params}}
        << true << QStringLiteral("receive_parameters") << false << QStringLiteral("CH3") << params;
    QTest::newRow("no allChannels means all")
        << QVariantMap{{"commandId", "receive_measurement"}} << true << QStringLiteral("receive_measurement") << true
        << QString() << QVariantMap();
    // The flag reports the unknown id, yet the step still carries the stored scope and channel, so
    // nothing is lost for a command the catalogue doesn't know.
    QTest::newRow("unknown id untouched")
        << QVariantMap{{"commandId", "bogus"}, {"allChannels", false}, {"channel", "CH4"}} << false
        << QStringLiteral("bogus") << false << QStringLiteral("CH4") << QVariantMap();
    // Parameters of the wrong type turn into an empty map and don't make the step invalid.
    QTest::newRow("params not a map")
        << QVariantMap{{"commandId", "transmit_parameters"}, {"params", QStringLiteral("x")}} << true
        << QStringLiteral("transmit_parameters") << true << QString() << QVariantMap();
    // In capitals the id is unknown, so unlike vek_on above the step is not forced to all
    // channels.
    QTest::newRow("case-sensitive id") << QVariantMap{{"commandId", "VEK_ON"}, {"allChannels", false}} << false
                                       << QStringLiteral("VEK_ON") << false << QString() << QVariantMap();
}

void TestMacroCatalogue::stepMaps()
{
    QFETCH(QVariantMap, map);
    QFETCH(bool, ok);
    QFETCH(QString, commandId);
    QFETCH(bool, allChannels);
    QFETCH(QString, channel);
    QFETCH(QVariantMap, params);
    // Starts with the opposite of the expected value, so a function that never sets the flag fails
    // in each row.
    bool gotOk = !ok;
    const MacroStep step = stepFromObject(map, &gotOk);
    QCOMPARE(gotOk, ok);
    // The maps hold no step id, so a step that has just been read has the id 0.
    QCOMPARE(step.id, 0);
    QCOMPARE(step.commandId, commandId);
    QCOMPARE(step.allChannels, allChannels);
    QCOMPARE(step.channel, channel);
    QCOMPARE(step.params, params);
    stepFromObject(map); // ok is optional
}

// Uses a step that contradicts the catalogue, a single channel for vek_on, to show that the
// correction is made in the written map while the step itself stays as it was.
void TestMacroCatalogue::stepWrittenBack()
{
    MacroStep step;
    step.id = 77;
    step.commandId = QStringLiteral("vek_on");
    step.allChannels = false;
    step.channel = QStringLiteral("CH2");
    step.params.insert(QStringLiteral("repeat"), 1);
    const QVariantMap map = stepToObject(step);
    // QVariantMap returns its keys sorted. The step's id of 77 is not among them, as it isn't
    // stored.
    QCOMPARE(map.keys(), (QStringList{"allChannels", "channel", "commandId", "params"}));
    QCOMPARE(map.value("allChannels").toBool(), true);
    QVERIFY(map.value("channel").toString().isNull());
    QCOMPARE(map.value("params").toMap(), step.params);
    // The source step is not changed.
    QCOMPARE(step.channel, QStringLiteral("CH2"));
}

// The fallbacks differ: for an unknown id commandTitle() gives an empty text, while
// runnerStepTitle() gives the id itself, so a running macro has something to show. An unknown
// category is returned as it is.
void TestMacroCatalogue::titles()
{
    QCOMPARE(commandTitle(QStringLiteral("start_later")), QStringLiteral("Start measurement later"));
    QCOMPARE(commandTitle(QStringLiteral("bogus")), QString());
    QCOMPARE(runnerStepTitle(QStringLiteral("firmware_update")), QStringLiteral("Firmware Update"));
    QCOMPARE(runnerStepTitle(QStringLiteral("bogus")), QStringLiteral("bogus"));
    QCOMPARE(categoryTitle(QStringLiteral("Device")), QStringLiteral("Device"));
    QCOMPARE(categoryTitle(QStringLiteral("Something else")), QStringLiteral("Something else"));
}

void TestMacroCatalogue::newStepCarriesSchedule()
{
    // This is local time. In Berlin the clock jumps from 02:00 to 03:00 that night, so 3600 real
    // seconds after 01:30:05 it reads 03:30:05; in a zone without that change it would read
    // 02:30:05.
    const QDateTime now(QDate(2026, 3, 29), QTime(1, 30, 5));
    const MacroStep step = newStep(QStringLiteral("start_later"), now);
    QVERIFY(step.allChannels);
    QVERIFY(step.channel.isEmpty());
    QCOMPARE(step.params.size(), 3);
    QCOMPARE(step.params.value("start").toString(), QStringLiteral("2026-03-29T01:30:05"));
    // One hour later across the spring clock change in Berlin.
    QCOMPARE(step.params.value("stop").toString(), QStringLiteral("2026-03-29T03:30:05"));
    // The stored type is checked separately because toInt() would turn the text "0" into 0 as
    // well.
    QCOMPARE(step.params.value("repeat").metaType().id(), int(QMetaType::Int));
    QCOMPARE(step.params.value("repeat").toInt(), 0);
}

void TestMacroCatalogue::germanTitles()
{
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/translations/merovan_de.qm")));
    QCoreApplication::installTranslator(&translator);
    QCOMPARE(commandTitle(QStringLiteral("vek_clock_set")), QStringLiteral("VEK-Uhr stellen"));
    QCOMPARE(categoryTitle(QStringLiteral("Device")), QStringLiteral("Gerät"));
    QCOMPARE(runnerStepTitle(QStringLiteral("stop_saving")), QStringLiteral("Speicherung unterbrechen"));
    QCOMPARE(runnerStepTitle(QStringLiteral("bogus")), QStringLiteral("bogus"));
    // The other tests compare English titles, so the translator must not stay installed.
    QCoreApplication::removeTranslator(&translator);
}

MEROVAN_TEST_GUILESS_MAIN(TestMacroCatalogue)
#include "tst_macrocatalogue.moc"
