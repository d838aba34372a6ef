// The device menu's device-wide commands from the main window's actions against the simulated
// device: their boxes, the port traffic and the tree afterwards.
#include "teststart.h"
#include "gsmreaddata.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "modalanswerer.h"
#include "projectpaths.h"
#include "simulatedvekdevice.h"
#include "vekdevicescenario.h"
#include "vekframe.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimeEdit>

#include <memory>

// Here init prepares just the project. Each test starts the device itself and then opens the
// window, and no test reads the parameters beforehand, so the channel folders compared at the end
// come with the command's own re-read.
class TstMainWindowDeviceCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void shortCommandActions_data();
    void shortCommandActions();
    void startNewCancelledSendsNothing();
    void clockSetSendsTheTimeOfOk();
    void delayedStartDialog();

private:
    std::unique_ptr<MainWindow> makeLoadedWindow() { return MainWindowFixture::openWindow(); }
    // Reports failure as a result, because a QVERIFY in a helper would leave the helper and let
    // the test run on with a null device.
    bool startDevice();
    // Gives null for an unknown object name. The callers trigger the result directly, so a renamed
    // action has to be renamed in the tests as well.
    QAction *action(MainWindow &window, const char *name) const
    {
        return window.findChild<QAction *>(QString::fromLatin1(name));
    }
    // The keys of both channels in tree order, which is what the window must have checked after a
    // successful command.
    QStringList deviceChannels() const
    {
        const QString device = m_project + QStringLiteral("/12 (Boiler room)");
        return {ProjectPaths::folderKey(device + QStringLiteral("/Channel 1 (Flow)")),
                ProjectPaths::folderKey(device + QStringLiteral("/Channel 2 (Return)"))};
    }

    MainWindowFixture m_fixture;
    SimulatedVekDevice *m_device = nullptr;
    QString m_project;
};

void TstMainWindowDeviceCommands::initTestCase()
{
    MainWindowFixture::initApplication();
}

void TstMainWindowDeviceCommands::init()
{
    QVERIFY(m_fixture.setUp());
    m_project = m_fixture.project();
}

void TstMainWindowDeviceCommands::cleanup()
{
    m_device = nullptr;
    m_fixture.tearDown();
}

bool TstMainWindowDeviceCommands::startDevice()
{
    m_device = m_fixture.startDevice(VekDeviceScenario::boilerRoom());
    return m_device != nullptr;
}

// Each row gives the action's object name, the command expected at the device and the full text of
// the closing box, title first. The test fetches the columns by these names and types.
void TstMainWindowDeviceCommands::shortCommandActions_data()
{
    QTest::addColumn<QString>("actionName");
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("closingBox");

    QTest::newRow("start new") << "actionStart_new_measurement_immediately" << 0x020C
                               << "Start new measurement immediately\nStart new measurement completed successfully.";
    QTest::newRow("interrupt") << "actionInterrupt_storage" << 0x020E
                               << "Interrupt storage\nInterrupt storage completed successfully.";
    QTest::newRow("continue") << "actionContinue_storage" << 0x020D
                              << "Continue storage\nContinue storage completed successfully.";
    // Switching the VEK on ends power saving, so this box says "Powersave off" and the next row's
    // box says "Powersave on".
    QTest::newRow("VEK on") << "actionVEK_on" << 0x0213 << "VEK on\nPowersave off completed successfully.";
    QTest::newRow("VEK off") << "actionVEK_off" << 0x0212 << "VEK off\nPowersave on completed successfully.";
}

void TstMainWindowDeviceCommands::shortCommandActions()
{
    QFETCH(QString, actionName);
    QFETCH(int, command);
    QFETCH(QString, closingBox);
    QVERIFY(startDevice());
    auto window = makeLoadedWindow();
    QVERIFY(window);

    ModalAnswerer answerer;
    QStringList expected;
    // Starting anew deletes data on the device, so this command alone among the rows asks first
    // and needs an extra answer ahead of the closing box.
    if (command == 0x020C) {
        answerer.answer(QStringLiteral("OK"));
        expected << QStringLiteral("Merovan\nWarning!\nStarting a new measurement will delete data from the device.");
    }
    // Returning false leaves the step queued and it is tried again. If the progress dialog never
    // went away, the box would stay unanswered and the test could not finish normally.
    answerer.act([&](QWidget *modal) {
        // The progress dialog is closed before the closing box.
        if (window->findChild<QProgressDialog *>())
            return false;
        return ModalAnswerer::pressButton(modal, QStringLiteral("OK"));
    });
    expected << closingBox;
    window->findChild<QAction *>(actionName)->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(answerer.seen(), expected, 30000);
    QVERIFY(!window->operationGate()->isBusy());

    // Exactly one short command may be applied. A repeated one would make the list longer and fail
    // here.
    QCOMPARE(m_device->appliedShortCommands(), QList<quint16>{quint16(command)});
    bool toWholeDevice = false;
    // The record also holds the frames of the re-read, so one matching frame is enough: the right
    // command, addressed to channel 0xFF and not to a single channel.
    for (const QByteArray &frame : m_device->receivedFrames())
        toWholeDevice = toWholeDevice || (vekFrameCommand(frame) == command && vekFrameChannel(frame) == 0xFF);
    QVERIFY(toWholeDevice);
    QCOMPARE(window->checkedChannelFolders(), deviceChannels());
    // Looks at the second channel's file in its full size of 2386 bytes, which shows that the
    // re-read went on past the first channel.
    QCOMPARE(QFileInfo(m_project + QStringLiteral("/12 (Boiler room)/Channel 2 (Return)/DeviceParams.vek")).size(),
             2386);
}

void TstMainWindowDeviceCommands::startNewCancelledSendsNothing()
{
    QVERIFY(startDevice());
    auto window = makeLoadedWindow();
    QVERIFY(window);
    ModalAnswerer answerer;
    bool cancelIsDefault = false;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    answerer.act([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box)
            return false;
        // Cancel as default keeps a hasty Enter from deleting the measurements on the device.
        cancelIsDefault = box->defaultButton() == box->button(QMessageBox::Cancel);
        icon = box->icon();
        return ModalAnswerer::pressButton(modal, QStringLiteral("Cancel"));
    });
    action(*window, "actionStart_new_measurement_immediately")->trigger();
    QTRY_COMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.seen(),
             QStringList{"Merovan\nWarning!\nStarting a new measurement will delete data from the device."});
    QVERIFY(cancelIsDefault);
    QCOMPARE(icon, QMessageBox::Warning);
    // Canceling must also release the operation gate, or later commands would find the window
    // busy.
    QVERIFY(!window->operationGate()->isBusy());
    QVERIFY(!window->findChild<QProgressDialog *>());
    // The port was never opened: not even the converter byte reached the device.
    QVERIFY(m_device->receivedBytes().isEmpty());
}

void TstMainWindowDeviceCommands::clockSetSendsTheTimeOfOk()
{
    QVERIFY(startDevice());
    auto window = makeLoadedWindow();
    QVERIFY(window);
    ModalAnswerer answerer;
    QString firstTime;
    QDateTime before;
    answerer.act([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box)
            return false;
        // The shown PC time runs on while the box is open.
        if (firstTime.isEmpty())
            firstTime = box->informativeText();
        // Waits for the shown time to change at least once before pressing OK. That separates the
        // time of opening from the time of OK, so sending the former would be noticed below.
        if (box->informativeText() == firstTime)
            return false;
        before = QDateTime::currentDateTime();
        return ModalAnswerer::pressButton(modal, QStringLiteral("OK"));
    });
    answerer.answer(QStringLiteral("OK"));
    action(*window, "actionVEK_clock_set")->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(answerer.seen(),
                              (QStringList{"VEK-clock set\nThe VEK will be set to the current PC time.",
                                           "VEK-clock set\nVEK clock set completed successfully."}),
                              30000);
    QVERIFY(firstTime.startsWith(QStringLiteral("Current PC-time:\n")));

    // The time sent is the one of Ok, seconds and weekday (Sunday 1) as the device counts them.
    const QByteArray payload = m_device->clockPayload();
    // The bytes are second, minute, hour, day, month and weekday, then the year with its high byte
    // first: 2024 is 0x07E8, sent as 07 and E8.
    QCOMPARE(payload.size(), 8);
    const QDateTime sent(QDate((quint8(payload[6]) << 8) | quint8(payload[7]), payload[4], payload[3]),
                         QTime(payload[2], payload[1], payload[0]));
    // "Current PC-time:" and its line break are 17 characters, so the date starts at index 17.
    const QDateTime shown = QDateTime::fromString(firstTime.mid(17), QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    QVERIFY2(sent > shown, qPrintable(sent.toString() + QLatin1Char(' ') + shown.toString()));
    // The second can change between noting the time and building the payload, so a difference of
    // one is accepted.
    QVERIFY(qAbs(sent.secsTo(before)) <= 1);
    // Qt counts Monday as 1 to Sunday as 7. Sunday gives 7 % 7 + 1 = 1, Monday 2 and Saturday 7.
    QCOMPARE(int(payload[5]), sent.date().dayOfWeek() % 7 + 1);

    // The device clock read back afterwards is the one set.
    QFile file(m_project + QStringLiteral("/12 (Boiler room)/Channel 1 (Flow)/DeviceParams.vek"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QCOMPARE(bytes.size(), 2386);
    // Second, minute, hour and day lie at 88 to 91, the month at 93 and the year at 94 and 95.
    // Byte 92 and the weekday are not compared. Exact equality needs a simulated clock that stands
    // still between setting and reading.
    QCOMPARE(bytes.mid(88, 4), payload.left(4));
    QCOMPARE(bytes.at(93), payload.at(4));
    QCOMPARE(bytes.mid(94, 2), payload.mid(6, 2));
    QCOMPARE(window->checkedChannelFolders(), deviceChannels());
}

void TstMainWindowDeviceCommands::delayedStartDialog()
{
    QVERIFY(startDevice());
    auto window = makeLoadedWindow();
    QVERIFY(window);
    ModalAnswerer answerer;
    // Taken once and used for both the entry and the expected payload. The odd minute and second
    // would reveal a field that was dropped or swapped.
    const QDateTime tomorrow(QDate::currentDate().addDays(1), QTime(7, 15, 30));
    answerer.answer(QStringLiteral("OK")); // the warning
    // First a begin in the past: the dialog refuses it and stays open, and nothing is sent.
    answerer.act([&](QWidget *modal) {
        // The message boxes carry the same title as the dialog, so the title alone does not tell
        // them apart.
        if (modal->windowTitle() != QStringLiteral("Start measurement later") || qobject_cast<QMessageBox *>(modal))
            return false;
        const auto dates = modal->findChildren<QDateEdit *>();
        const auto times = modal->findChildren<QTimeEdit *>();
        auto *useEnd = modal->findChild<QCheckBox *>();
        if (dates.size() != 2 || times.size() != 2 || !useEnd)
            return false;
        // Index 0 is the begin and index 1 the end. The end fields must be disabled as long as the
        // check box is not set.
        if (dates.at(1)->isEnabled() || times.at(1)->isEnabled())
            return false;
        dates.at(0)->setDate(QDate::currentDate().addDays(-1));
        // OK opens the refusal box in a nested event loop. The press is queued so that this step
        // returns first; pressed directly, it would still be running when the next step is needed
        // to answer that box.
        QMetaObject::invokeMethod(modal, [modal] { ModalAnswerer::pressButton(modal, QStringLiteral("OK")); },
                                  Qt::QueuedConnection);
        return true;
    });
    bool quietBeforeOk = false;
    answerer.act([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box)
            return false;
        // Noted while the refusal is on screen, since by the end of the test the accepted start
        // has put traffic on the port.
        quietBeforeOk = m_device->receivedBytes().isEmpty();
        return ModalAnswerer::pressButton(modal, QStringLiteral("OK"));
    });
    // Then tomorrow, with an end the day after and weekly repetition.
    answerer.act([&](QWidget *modal) {
        if (qobject_cast<QMessageBox *>(modal))
            return false;
        const auto times = modal->findChildren<QTimeEdit *>();
        const auto dates = modal->findChildren<QDateEdit *>();
        // Setting the box must enable the end fields at once, which is checked before they are
        // filled in.
        modal->findChild<QCheckBox *>()->setChecked(true);
        if (!dates.at(1)->isEnabled() || !times.at(1)->isEnabled())
            return false;
        dates.at(0)->setDate(tomorrow.date());
        times.at(0)->setTime(tomorrow.time());
        dates.at(1)->setDate(tomorrow.date().addDays(1));
        times.at(1)->setTime(QTime(8, 0, 0));
        for (QRadioButton *radio : modal->findChildren<QRadioButton *>()) {
            if (radio->text() == QStringLiteral("weekly"))
                radio->setChecked(true);
        }
        QMetaObject::invokeMethod(modal, [modal] { ModalAnswerer::pressButton(modal, QStringLiteral("OK")); },
                                  Qt::QueuedConnection);
        return true;
    });
    answerer.answer(QStringLiteral("OK"));
    action(*window, "actionStart_new_measurement_later")->trigger();
    // The dialog's bare title is expected twice, before and after the refusal, because each of the
    // two steps handles the dialog once.
    QTRY_COMPARE_WITH_TIMEOUT(
        answerer.seen(),
        (QStringList{"Merovan\nWarning!\nStarting a new measurement will delete data from the device.",
                     "Start measurement later", "Start measurement later\nThe begin of the measurement must lie in the future.",
                     "Start measurement later",
                     "Start measurement later\nStart measurement later completed successfully."}),
        30000);
    QVERIFY(quietBeforeOk);
    const QByteArray payload = m_device->delayedStartPayload();
    // 8 bytes for the begin, 8 for the end and one for the repetition, where weekly is 2.
    QCOMPARE(payload.size(), 17);
    QCOMPARE(payload.left(8), buildDelayedDatePayload(tomorrow));
    QCOMPARE(payload.mid(8, 8), buildDelayedDatePayload(QDateTime(tomorrow.date().addDays(1), QTime(8, 0, 0))));
    QCOMPARE(int(payload.at(16)), 2);
    QCOMPARE(m_device->acksAfterDelayedStart(), 1);
    QCOMPARE(window->checkedChannelFolders(), deviceChannels());
}

MEROVAN_TEST_MAIN(TstMainWindowDeviceCommands)
#include "tst_mainwindow_devicecommands.moc"
