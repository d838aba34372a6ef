// The commands for the one checked channel from the main window's actions, against the
// simulated device: the boxes, the value dialog and the tree after the re-read.
#include "teststart.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "measurementtable.h"
#include "modalanswerer.h"
#include "projectpaths.h"
#include "receivemeasurement.h"
#include "receiveparameters.h"
#include "simulatedvekdevice.h"
#include "vekdevicescenario.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTest>

#include <memory>

// Each test gets its own project and simulated device from init, with the device's parameters
// already read, so that both channel folders exist before a window opens. A test then checks
// Channel 1 alone, queues its answers to the coming boxes and triggers the action.
class TstMainWindowChannelCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void zeroPointFromTheAction();
    void referenceValueDialog();
    void transmitFromTheAction();
    void tableShowsTransmittedValuesUntilChecksChange();

private:
    // Returns null when no window could be opened. Callers check that before anything else, as the
    // helper itself cannot end the test.
    std::unique_ptr<MainWindow> makeWindowWithOneChannelChecked();

    MainWindowFixture m_fixture;
    // Obtained from the fixture and set back to null before the fixture is torn down, so it must
    // not be used beyond one test.
    SimulatedVekDevice *m_device = nullptr;
    QString m_project;
    // Plain folder paths, Channel 1 at index 0 and Channel 2 at index 1. The window's checks are
    // compared as folder keys, so each use passes through ProjectPaths::folderKey first.
    QStringList m_channels;
};

void TstMainWindowChannelCommands::initTestCase()
{
    MainWindowFixture::initApplication();
}

void TstMainWindowChannelCommands::init()
{
    QVERIFY(m_fixture.setUp());
    m_project = m_fixture.project();
    VekDeviceScenario scenario = VekDeviceScenario::boilerRoom();
    // Must be changed before startDevice takes the scenario. The reference value test depends on
    // this range: its label ends at 100.00, 250 is refused and 50 is exactly half.
    scenario.channels[0].rangeHigh = 100000; // 0 .. 100 mbar
    m_device = m_fixture.startDevice(scenario);
    QVERIFY(m_device);
    // Creates the device and channel folders in the project. Without this read the window would
    // have no channel to check.
    const ReceiveParamsResult read = receiveParametersWorker(m_device->portPath(), m_project, noProgress());
    QVERIFY2(read.ok, qPrintable(read.error));
    const QString deviceFolder = m_project + QStringLiteral("/12 (Boiler room)");
    m_channels = {deviceFolder + QStringLiteral("/Channel 1 (Flow)"), deviceFolder + QStringLiteral("/Channel 2 (Return)")};
    // Clears what the parameter read above left recorded, so that a test starts with an empty
    // record of traffic.
    m_device->clearReceived();
}

void TstMainWindowChannelCommands::cleanup()
{
    m_device = nullptr;
    m_fixture.tearDown();
}

std::unique_ptr<MainWindow> TstMainWindowChannelCommands::makeWindowWithOneChannelChecked()
{
    auto window = MainWindowFixture::openWindow();
    if (!window)
        return nullptr;
    // The checks are narrowed first and the actions updated after that. The other way round, the
    // actions would still reflect the checks the window opened with.
    window->keepOnlyChannelChecked(ProjectPaths::folderKey(m_channels.at(0)));
    window->updateSingleChannelActions();
    return window;
}

void TstMainWindowChannelCommands::zeroPointFromTheAction()
{
    auto window = makeWindowWithOneChannelChecked();
    QVERIFY(window);
    auto *action = window->findChild<QAction *>(QStringLiteral("actionZero_point_setting"));
    QVERIFY(action->isEnabled());

    ModalAnswerer answerer;
    // The answers are queued before the trigger because the action runs its modal boxes inside
    // that call. Once it returns, the command is over and the boxes can be compared directly.
    answerer.answerAll({QStringLiteral("OK"), QStringLiteral("OK"), QStringLiteral("OK")});
    action->trigger();
    QCOMPARE(answerer.seen().size(), 3);
    QVERIFY(answerer.seen().at(0).startsWith("Zero point setting\nSaving of the measurement data will be stopped."));
    QCOMPARE(answerer.seen().at(1), QStringLiteral("Zero point setting\nYou can now put the VEK back under pressure.\n"
                                                   "Saving of the measurement data will resume."));
    QCOMPARE(answerer.seen().at(2), QStringLiteral("Zero point setting\nZero point setting completed successfully."));
    // The order matters: the zero point command goes first, then 0x020D, which is also what the
    // Continue storage action sends. This is the resuming of storage that the second box
    // announces.
    QCOMPARE(m_device->appliedShortCommands(), (QList<quint16>{0x020F, 0x020D}));
    QVERIFY(!window->operationGate()->isBusy());

    // After the tree's reload the device's channels are checked, so the action is off again.
    QTRY_COMPARE_WITH_TIMEOUT(window->checkedChannelFolders(),
                              (QStringList{ProjectPaths::folderKey(m_channels.at(0)),
                                           ProjectPaths::folderKey(m_channels.at(1))}),
                              20000);
    QVERIFY(!action->isEnabled());
}

void TstMainWindowChannelCommands::referenceValueDialog()
{
    auto window = makeWindowWithOneChannelChecked();
    QVERIFY(window);
    QString label;
    // Builds one dialog step per text. The inner lambda copies the text, since it runs later, but
    // writes the label through a reference to the test's variable. Returning false means the modal
    // is not the number dialog, and the step stays queued.
    const auto type = [&label](const QString &text) {
        return [&label, text](QWidget *modal) {
            auto *edit = modal->findChild<QLineEdit *>(QStringLiteral("numberEdit"));
            if (!edit)
                return false;
            const QList<QLabel *> labels = modal->findChildren<QLabel *>();
            label = labels.isEmpty() ? QString() : labels.first()->text();
            edit->setText(text);
            return ModalAnswerer::pressRole(modal, QDialogButtonBox::AcceptRole);
        };
    };
    ModalAnswerer answerer;
    // 250 lies outside 0 to 100 mbar, so a range box must follow. After its OK the dialog is
    // answered again with 50, which is accepted and leads to the success box.
    answerer.act(type(QStringLiteral("250")));
    answerer.answer(QStringLiteral("OK"));
    answerer.act(type(QStringLiteral("50")));
    answerer.answer(QStringLiteral("OK"));
    window->findChild<QAction *>(QStringLiteral("actionReference_comparison"))->trigger();

    QCOMPARE(label, QStringLiteral("Please enter new reference value: \n 0.00 ...  100.00  mbar"));
    QVERIFY(answerer.seen().contains("Reference comparison\nValue must be in range 0.00 ... 100.00 mbar."));
    QCOMPARE(answerer.seen().last(),
             QStringLiteral("Reference comparison\nReference comparison completed successfully."));
    // 50 of 100 mbar is half the range. The raw value 0x4000 is 16384, so on a linear scale from
    // zero the full range would be 0x8000, or 32768.
    QCOMPARE(m_device->referenceRaw(), 0x4000);
    // Shows that all four queued steps were used, so the refusal and the second entry both took
    // place.
    QCOMPARE(answerer.pending(), 0);
}

void TstMainWindowChannelCommands::transmitFromTheAction()
{
    auto window = makeWindowWithOneChannelChecked();
    QVERIFY(window);
    QStandardItemModel *model = window->measurementTable()->model();
    // The table fills some time after the window opens. Column 1 holds the channel's values, so at
    // least two columns are needed, and the row lookup is negative until parameter 3 is shown.
    QTRY_VERIFY_WITH_TIMEOUT(model->columnCount() >= 2 && window->measurementTable()->visualRowForParameter(3) >= 0,
                             20000);
    QStandardItem *name = model->item(window->measurementTable()->visualRowForParameter(3), 1);
    QVERIFY(name);
    QCOMPARE(name->text(), QStringLiteral("Flow"));
    // Changing the model item takes the place of a user's edit in the cell. The transmission must
    // pick up this text.
    name->setText(QStringLiteral("Inlet"));

    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("OK"));
    window->findChild<QAction *>(QStringLiteral("actionTransmit_parameters"))->trigger();
    QCOMPARE(answerer.seen(), QStringList {"Transmit parameters\nTransmit parameters completed successfully."});

    // The channel name is part of its folder name, so sending Inlet turns "Channel 1 (Flow)" into
    // "Channel 1 (Inlet)". The old path must be gone afterwards, not left beside the new one.
    const QString renamed = m_project + QStringLiteral("/12 (Boiler room)/Channel 1 (Inlet)");
    QVERIFY(QFileInfo(renamed + QStringLiteral("/DeviceParams.vek")).isFile());
    QVERIFY(QFileInfo(renamed + QStringLiteral("/DeviceParams_Flow.vek")).isFile());
    QVERIFY(!QFileInfo::exists(m_channels.at(0)));
    // The tree shows the renamed folder with the device's channels checked.
    QTRY_COMPARE_WITH_TIMEOUT(window->checkedChannelFolders(),
                              (QStringList{ProjectPaths::folderKey(renamed), ProjectPaths::folderKey(m_channels.at(1))}),
                              20000);
    QVERIFY(!window->operationGate()->isBusy());
}

// The channel holds a measurement whose snapshot still names the old values: after the
// transmission the table shows what was sent, until the checks change.
void TstMainWindowChannelCommands::tableShowsTransmittedValuesUntilChecksChange()
{
    // Received before the window opens and before the rename, so the measurement's snapshot
    // carries the name Flow.
    const MeasurementReceiveResult received =
        receiveMeasurementOfChannel(m_device->portPath(), m_project, m_channels.at(0), 0, noProgress());
    QVERIFY2(received.ok, qPrintable(received.message));
    auto window = makeWindowWithOneChannelChecked();
    QVERIFY(window);
    MeasurementTable *table = window->measurementTable();
    QStandardItemModel *model = table->model();
    QTRY_VERIFY_WITH_TIMEOUT(model->columnCount() >= 2 && table->visualRowForParameter(3) >= 0, 20000);
    // Looks the row up anew on every call, because reloads can move or remove it. A missing item
    // gives an empty string, which lets the waiting comparisons below keep trying instead of
    // crashing.
    const auto nameCell = [&] {
        const QStandardItem *item = model->item(table->visualRowForParameter(3), 1);
        return item ? item->text() : QString();
    };
    QCOMPARE(nameCell(), QStringLiteral("Flow"));
    model->item(table->visualRowForParameter(3), 1)->setText(QStringLiteral("Inlet"));

    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("OK"));
    window->findChild<QAction *>(QStringLiteral("actionTransmit_parameters"))->trigger();
    QCOMPARE(answerer.seen(), QStringList{"Transmit parameters\nTransmit parameters completed successfully."});
    const QString renamed = m_project + QStringLiteral("/12 (Boiler room)/Channel 1 (Inlet)");
    QTRY_COMPARE_WITH_TIMEOUT(window->checkedChannelFolders(),
                              (QStringList{ProjectPaths::folderKey(renamed), ProjectPaths::folderKey(m_channels.at(1))}),
                              20000);
    QTRY_COMPARE_WITH_TIMEOUT(nameCell(), QStringLiteral("Inlet"), 20000);

    // A new choice of channels shows the measurement's own snapshot again.
    window->keepOnlyChannelChecked(ProjectPaths::folderKey(renamed));
    // The rename changed the folder and the device parameters but not the stored snapshot, so Flow
    // comes back once the checks are set anew.
    QTRY_COMPARE_WITH_TIMEOUT(nameCell(), QStringLiteral("Flow"), 20000);
}

// The moc include that follows is needed because the Q_OBJECT class is declared in this source
// file and not in a header.
MEROVAN_TEST_MAIN(TstMainWindowChannelCommands)
#include "tst_mainwindow_channelcommands.moc"
