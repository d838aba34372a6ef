// Receive parameters from the main window's action against the simulated device.
#include "teststart.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "modalanswerer.h"
#include "projectpaths.h"
#include "projecttreemanager.h"
#include "serialportsettings.h"
#include "simulatedvekdevice.h"
#include "vekdevicescenario.h"

#include <QAction>
#include <QApplication>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QTest>

#include <memory>

// init() gives every test function, and every data row of one, a fresh project. A function whose
// name ends in _data supplies the rows for the function named before that ending.
class TstMainWindowReceiveParameters : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void receivesAndChecksTheChannels_data();
    void receivesAndChecksTheChannels();
    void portThatDoesNotOpen();
    void firstStartIntoTheDefaultProject_data();
    void firstStartIntoTheDefaultProject();

private:
    std::unique_ptr<MainWindow> makeLoadedWindow() { return MainWindowFixture::openWindow(); }

    MainWindowFixture m_fixture;
    QString m_project;
};

void TstMainWindowReceiveParameters::initTestCase()
{
    MainWindowFixture::initApplication();
}

void TstMainWindowReceiveParameters::init()
{
    QVERIFY(m_fixture.setUp());
    m_project = m_fixture.project();
}

void TstMainWindowReceiveParameters::cleanup()
{
    m_fixture.tearDown();
}

void TstMainWindowReceiveParameters::receivesAndChecksTheChannels_data()
{
    QTest::addColumn<QString>("placeName");
    QTest::newRow("plain") << QStringLiteral("Boiler room");
    // A place name that looks like arg() markers. Chained calls replace markers in text already
    // inserted: "%1 (%2), %3" with 12, then this name, then 2 would end as "12 (2 %2 %5), %3". The
    // name must come through unchanged in the box and in the folder.
    QTest::newRow("percent signs") << QStringLiteral("%1 %2 %5");
}

void TstMainWindowReceiveParameters::receivesAndChecksTheChannels()
{
    QFETCH(QString, placeName);
    SimulatedVekDevice device;
    QVERIFY(device.start());
    VekDeviceScenario scenario = VekDeviceScenario::boilerRoom();
    // Changed before applyTo() hands the scenario to the device.
    scenario.placeName = placeName;
    scenario.applyTo(device);
    // A pseudo-terminal is not listed as a port: it is reached as the stored choice.
    SerialPortSettings::storeChoice(device.portPath());
    auto window = makeLoadedWindow();
    QVERIFY(window);
    QCOMPARE(window->checkedProjectFolder(), m_project);

    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("OK"));
    // The action returns while the transfer is still running. That is why the progress dialog can
    // be found and the gate seen busy directly afterwards, without waiting.
    window->findChild<QAction *>(QStringLiteral("actionReceive_parameters"))->trigger();
    auto *dialog = window->findChild<QProgressDialog *>();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Receive parameters"));
    QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
    QVERIFY(window->operationGate()->isBusy());

    // Comparing the whole list checks the text and also that exactly one box was shown.
    QTRY_COMPARE_WITH_TIMEOUT(answerer.seen(),
                              QStringList{"Receive parameters\nDone.\nDevice: 12 (" + placeName + ")\nChannels saved: 2"},
                              30000);
    QVERIFY(!window->operationGate()->isBusy());
    // Joined with + and not with arg(), because the place name may itself contain markers.
    const QString deviceFolder = m_project + QStringLiteral("/12 (") + placeName + QLatin1Char(')');
    const QStringList channels {deviceFolder + QStringLiteral("/Channel 1 (Flow)"),
                                deviceFolder + QStringLiteral("/Channel 2 (Return)")};
    // Both channels must have a parameter file of the full size. What a file holds is checked
    // through the address further down.
    for (const QString &c : channels)
        QCOMPARE(QFileInfo(c + QStringLiteral("/DeviceParams.vek")).size(), 2386);
    // Nothing may appear beside the project folder, such as a second one spelled like its folder
    // key.
    QCOMPARE(QDir(m_fixture.root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             (QStringList{"Site North"}));
    QCOMPARE(window->checkedChannelFolders(),
             (QStringList{ProjectPaths::folderKey(channels.at(0)), ProjectPaths::folderKey(channels.at(1))}));
    // Two channels checked: no single-channel action.
    QVERIFY(!window->findChild<QAction *>(QStringLiteral("actionTransmit_parameters"))->isEnabled());
    // The dialog may outlive the box for a moment, so its removal is waited for.
    QTRY_VERIFY(!window->findChild<QProgressDialog *>());

    // One channel: its address comes from the file in the real folder, not from the key.
    quint8 address = 0;
    QString error;
    // Two channels are still checked here, so the call has to fail and fill in the error text.
    QVERIFY(!window->getSelectedChannelKennung(address, error));
    QCOMPARE(error, QStringLiteral("Select exactly one channel."));
    window->keepOnlyChannelChecked(ProjectPaths::folderKey(channels.at(1)));
    QVERIFY2(window->getSelectedChannelKennung(address, error), qPrintable(error));
    // Channel 2 has address 1. Since the variable started at 0, the value must have been written
    // by the call.
    QCOMPARE(address, quint8(1));
}

void TstMainWindowReceiveParameters::portThatDoesNotOpen()
{
    // Has to be set before the action runs. QtTest also fails the test when an announced message
    // does not arrive, so this line checks the warning as well.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Open serial port failed")));
    // Nothing creates this path, so opening it as a port must fail.
    const QString port = m_fixture.path(QStringLiteral("ttyGone"));
    SerialPortSettings::storeChoice(port);
    auto window = makeLoadedWindow();
    QVERIFY(window);
    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("OK"));
    window->findChild<QAction *>(QStringLiteral("actionReceive_parameters"))->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(answerer.seen(), QStringList{"Receive parameters\nCannot open port " + port}, 20000);
    QVERIFY(!window->operationGate()->isBusy());
    // A failed start leaves the project as it was, with no empty device folder in it.
    QVERIFY(QDir(m_project).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

// The second row puts a folder beside the project whose name differs only in case. Looking up the
// project without regard to case could pick that folder.
void TstMainWindowReceiveParameters::firstStartIntoTheDefaultProject_data()
{
    QTest::addColumn<bool>("caseVariant");
    QTest::newRow("plain home") << false;
    QTest::newRow("checkout of another case beside it") << true;
}

// The Default project is listed and checked, its folder not yet made.
void TstMainWindowReceiveParameters::firstStartIntoTheDefaultProject()
{
    QFETCH(bool, caseVariant);
    // Sets the fixture up a second time, now without projects. m_project still holds the value
    // from init() and is not used in this test.
    QVERIFY(m_fixture.setUp({}, -1));
    const QString defaultProject = m_fixture.path(QStringLiteral("Default"));
    const QString checkout = m_fixture.path(QStringLiteral("default"));
    if (caseVariant)
        QVERIFY(QDir().mkpath(checkout + QStringLiteral("/src")));
    // Done before the window opens, since the window takes the checked project from the stored
    // state.
    MainWindowFixture::check(defaultProject);
    QVERIFY(m_fixture.startDevice(VekDeviceScenario::boilerRoom()));
    auto window = makeLoadedWindow();
    QVERIFY(window);
    QCOMPARE(window->checkedProjectFolder(), defaultProject);

    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("OK"));
    window->findChild<QAction *>(QStringLiteral("actionReceive_parameters"))->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(answerer.seen(),
                              QStringList{"Receive parameters\nDone.\nDevice: 12 (Boiler room)\nChannels saved: 2"},
                              30000);
    // The path is spelled with a capital D: the folder must be created exactly as the project list
    // names it.
    QCOMPARE(QFileInfo(defaultProject + QStringLiteral("/12 (Boiler room)/Channel 2 (Return)/DeviceParams.vek")).size(),
             2386);
    // The neighbouring folder still contains only what the test put there, so nothing was received
    // into it.
    if (caseVariant)
        QCOMPARE(QDir(checkout).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"src"});
    QTRY_VERIFY(!window->findChild<QProgressDialog *>());
}

// As the class with Q_OBJECT is defined in this .cpp, its generated moc code is included below.
MEROVAN_TEST_MAIN(TstMainWindowReceiveParameters)
#include "tst_mainwindow_receiveparameters.moc"
