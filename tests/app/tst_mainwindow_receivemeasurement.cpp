// Receiving stored measurements from the main window: the menu actions with their boxes and
// the unattended runs with a status function, against the simulated device.
#include "teststart.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "modalanswerer.h"
#include "projectpaths.h"
#include "projecttreemanager.h"
#include "serialportsettings.h"
#include "simulatedvekdevice.h"
#include "simulatedveklink.h"
#include "vekdevicescenario.h"

#include <QAction>
#include <QApplication>
#include <QDirIterator>
#include <QGuiApplication>
#include <QSettings>
#include <QRegularExpression>
#include <QTest>

#include <memory>

namespace {

// One call of a status function. The tests append one per call, so the order, the count and the
// issue flag of the reports can be checked after the run.
struct Status {
    QString text;
    bool issue = false;
};

// Searches all subfolders, because stored files lie below device and channel folders. QDirIterator
// promises no order, so the list is sorted. A folder that does not exist gives an empty list.
QStringList binsBelow(const QString &folder)
{
    QStringList bins;
    QDirIterator it(folder, {QStringLiteral("*.bin")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        bins << it.next();
    bins.sort();
    return bins;
}

} // namespace

// Each test sets up its own device, scenario and window on the fresh project from init(). Locals
// are destroyed in reverse order, so a device declared before the window is still there while the
// window closes.
class TstMainWindowReceiveMeasurement : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void allChannelsFromTheMenu();
    void unattendedRuns();
    void channelFromTheMenu();
    void unattendedNeedsAProjectAndOneChannel();

private:
    std::unique_ptr<MainWindow> makeLoadedWindow() { return MainWindowFixture::openWindow(); }

    MainWindowFixture m_fixture;
    QString m_project;
};

void TstMainWindowReceiveMeasurement::initTestCase()
{
    MainWindowFixture::initApplication();
}

void TstMainWindowReceiveMeasurement::init()
{
    // A failed check in init() makes QtTest skip the test function, so no test runs on a half-made
    // fixture.
    QVERIFY(m_fixture.setUp());
    m_project = m_fixture.project();
}

void TstMainWindowReceiveMeasurement::cleanup()
{
    m_fixture.tearDown();
}

void TstMainWindowReceiveMeasurement::allChannelsFromTheMenu()
{
    // The scenario's stored streams are no decodable measurements: the plot rebuild that follows
    // the check of the new files says so.
    const MerovanTest::AllowWarnings rebuild(QRegularExpression(QStringLiteral("^BIN parse failed")));
    SimulatedVekDevice device;
    QVERIFY(device.start());
    VekDeviceScenario scenario = VekDeviceScenario::numbered(3);
    // Length and fill byte both depend on the code, so no two channels store the same stream: code
    // 2 would give 602 bytes of value 2.
    for (VekChannelScenario &c : scenario.channels)
        c.stream = QByteArray(600 + int(c.code), char(c.code));
    scenario.applyTo(device);
    SimulatedVekLink link(device);
    // This fault makes the run end only partly successful: the box must count two saved channels
    // and add the sentence about the others.
    link.failChannel(1, SimulatedVekLink::Fault::Silent);
    // The menu action takes no port argument, so the port has to be stored before the window is
    // opened.
    SerialPortSettings::storeChoice(device.portPath());
    auto window = makeLoadedWindow();
    QVERIFY(window);
    // A known name, compared again after the run: an operation that changes the display name and
    // leaves it changed is noticed.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Merovan test"));

    ModalAnswerer answerer;
    // Queued before the trigger, so the answer is ready whenever the box opens.
    answerer.answer(QStringLiteral("OK"));
    window->findChild<QAction *>(QStringLiteral("actionReceive_measurement_data_all_channels"))->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(answerer.seen().size(), 1, 60000);
    // An entry of seen() is the box title, a line break and the box text.
    QCOMPARE(answerer.seen().first(), QStringLiteral("Receive measurement data (all channels)\nFinished.\n"
                                                     "Saved channels: 2\n\nSome channels could not be received."));
    QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("Merovan test"));
    QVERIFY(!window->operationGate()->isBusy());

    const QStringList bins = binsBelow(m_project);
    // One file for each saved channel. The failed channel must not leave a file behind.
    QCOMPARE(bins.size(), 2);
    // Two files: both checked once the tree has them, no channel.
    QTRY_COMPARE_WITH_TIMEOUT(window->checkedBinPaths().size(), 2, 20000);
    QVERIFY(window->checkedChannelFolders().isEmpty());
}

// Unlike the menu action, the unattended calls return a result when the run is over, so the
// reports can be read at once. Only the tree still has to be waited for.
void TstMainWindowReceiveMeasurement::unattendedRuns()
{
    // The scenario's stored streams are no decodable measurements: the plot rebuild that follows
    // the check of the new files says so.
    const MerovanTest::AllowWarnings rebuild(QRegularExpression(QStringLiteral("^BIN parse failed")));
    SimulatedVekDevice device;
    QVERIFY(device.start());
    VekDeviceScenario scenario = VekDeviceScenario::boilerRoom();
    // Only the second channel gets this stream. 2100 bytes are a little over 2 KB, and the
    // progress text of its own run below is expected to end in "2 KB".
    scenario.channels[1].stream = QByteArray(2100, '\x33');
    scenario.applyTo(device);
    auto window = makeLoadedWindow();
    QVERIFY(window);

    QList<Status> seen;
    // Holds a reference to the list, so the same function serves both runs and the list can be
    // cleared between them.
    const auto status = [&seen](const QString &text, bool issue) { seen << Status {text, issue}; };
    QVERIFY(window->runReceiveMeasurementDataAllChannels(device.portPath(), status));
    QVERIFY(!seen.isEmpty());
    QCOMPARE(seen.last().text, QStringLiteral("Measurement data received successfully. Saved channels: 2"));
    QVERIFY(!seen.last().issue);
    QCOMPARE(seen.first().text, QStringLiteral("Reading device state..."));
    // The last three reports have a fixed order. With ten reports they are 7 "Updating
    // interface...", 8 "Done." and 9 the summary. The number of progress reports before them is
    // left open.
    QCOMPARE(seen.at(seen.size() - 3).text, QStringLiteral("Updating interface..."));
    QCOMPARE(seen.at(seen.size() - 2).text, QStringLiteral("Done."));
    // Stops before the last report, whose flag was checked above.
    for (int i = 0; i + 1 < seen.size(); ++i)
        QVERIFY(!seen.at(i).issue);

    // Then the second channel alone, once the tree shows the new folders.
    const QString channel = m_project + QStringLiteral("/12 (Boiler room)/Channel 2 (Return)");
    QTRY_COMPARE_WITH_TIMEOUT(window->checkedBinPaths().size(), 2, 20000);
    // The new files being checked does not mean that every scan is over. The tree has to settle
    // before the checks are changed.
    QTRY_VERIFY_WITH_TIMEOUT(window->projectTreeManager()->pendingScans() == 0, 20000);
    // The run for the current channel refuses to start unless exactly one channel is checked. The
    // tree is addressed by folder key, the disk by the path itself.
    window->keepOnlyChannelChecked(ProjectPaths::folderKey(channel));
    // Without this, at(1) below would read a report of the first run.
    seen.clear();
    QVERIFY(window->runReceiveMeasurementDataCurrentChannel(device.portPath(), status));
    QCOMPARE(seen.last().text, QStringLiteral("Measurement data received successfully."));
    QVERIFY(!seen.last().issue);
    QCOMPARE(seen.at(1).text, QStringLiteral("Reading global status (0x0102)..."));
    // The number of frames is not fixed here, so only the text around it is compared.
    QVERIFY(std::any_of(seen.begin(), seen.end(), [](const Status &s) {
        return s.text.startsWith(QStringLiteral("Receiving measurement data...\nReceived "))
            && s.text.endsWith(QStringLiteral(" frames, 2 KB"));
    }));
    // One file from the run over all channels and one from this run.
    QCOMPARE(binsBelow(channel).size(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(window->checkedBinPaths().size() == 1, 20000);
}

void TstMainWindowReceiveMeasurement::channelFromTheMenu()
{
    const MerovanTest::AllowWarnings rebuild(QRegularExpression(QStringLiteral("^BIN parse failed")));
    SimulatedVekDevice device;
    QVERIFY(device.start());
    VekDeviceScenario scenario = VekDeviceScenario::boilerRoom();
    scenario.applyTo(device);
    SerialPortSettings::storeChoice(device.portPath());
    auto window = makeLoadedWindow();
    QVERIFY(window);
    // The channel folders do not exist until something has been received. This first run creates
    // them, so that one of them can be checked; its reports are of no interest.
    QVERIFY(window->runReceiveMeasurementDataAllChannels(device.portPath(), [](const QString &, bool) {}));
    QTRY_COMPARE_WITH_TIMEOUT(window->checkedBinPaths().size(), 2, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(window->projectTreeManager()->pendingScans() == 0, 20000);
    const QString channel = m_project + QStringLiteral("/12 (Boiler room)/Channel 1 (Flow)");
    window->keepOnlyChannelChecked(ProjectPaths::folderKey(channel));
    QAction *action = window->findChild<QAction *>(QStringLiteral("actionReceive_measurement_data_current_channel"));
    // trigger() does nothing on a disabled action, and the test would then only fail at the long
    // timeout below.
    QVERIFY(action->isEnabled());

    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("OK"));
    const QStringList before = binsBelow(channel);
    action->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(answerer.seen().size(), 1, 60000);
    const QStringList after = binsBelow(channel);
    QCOMPARE(after.size(), before.size() + 1);
    // The name of the new file is not known beforehand, so it is found as the one path missing
    // from the earlier list. The box must name exactly this file.
    QString added;
    for (const QString &bin : after) {
        if (!before.contains(bin))
            added = bin;
    }
    QCOMPARE(answerer.seen().first(), QStringLiteral("Receive measurement data (current channel)\n"
                                                     "Measurement data received successfully.\n\nBIN saved:\n")
                                          + QDir::toNativeSeparators(added));
    QVERIFY(!window->operationGate()->isBusy());
}

void TstMainWindowReceiveMeasurement::unattendedNeedsAProjectAndOneChannel()
{
    // Makes the project the checked one at start, so the missing channel is the only reason left
    // to refuse.
    QSettings().setValue(QStringLiteral("projects/lastCheckedPath"), ProjectPaths::folderKey(m_project));
    auto window = makeLoadedWindow();
    QVERIFY(window);
    QList<Status> seen;
    const auto status = [&seen](const QString &text, bool issue) { seen << Status {text, issue}; };
    // No channel checked: ends before the port is touched.
    QVERIFY(!window->runReceiveMeasurementDataCurrentChannel(m_fixture.path(QStringLiteral("ttyNone")), status));
    // A refusal is a single report with the issue flag set, together with the result false.
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.first().text, QStringLiteral("Select exactly one channel."));
    QVERIFY(seen.first().issue);
}

// The Q_OBJECT class is defined in this .cpp, so the code moc generates for it has to be included
// after it.
MEROVAN_TEST_MAIN(TstMainWindowReceiveMeasurement)
#include "tst_mainwindow_receivemeasurement.moc"
