/*
 * Clicks the Bluetooth button of a real main window and follows the panels it opens, once with a
 * simulated backend and once with none. The backend comes from an environment variable that each
 * test sets before it builds the window and cleanup removes again. Scans run on the global thread
 * pool, so cleanup also waits there before the next test starts.
 */
#include "bluetoothqmlcontroller.h"
#include "bluetoothqmldialog.h"
#include "fixedserialportenumerator.h"
#include "mainwindow.h"
#include "startup.h"

#include <QApplication>
#include <QMenuBar>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSettings>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>

#include <memory>
#include "teststart.h"

// The Bluetooth button beside the port selector and the panels it opens, offscreen.
class TestBluetoothButton : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void eachClickOpensOnePanel();
    void switchedOffBackendLeavesTheWindowAlone();

private:
    std::unique_ptr<MainWindow> makeWindow()
    {
        // A fixed port list keeps the window independent of the ports of the machine.
        const QList<SerialPortEntry> entries{FixedSerialPortEnumerator::entry(QStringLiteral("ttyUSB0"), QStringLiteral("Adapter"))};
        return std::make_unique<MainWindow>(nullptr, std::make_shared<FixedSerialPortEnumerator>(entries));
    }

    static QToolButton *button(MainWindow *window)
    {
        return window->menuBar()->cornerWidget(Qt::TopRightCorner)->findChild<QToolButton *>(QStringLiteral("bluetoothButton"));
    }

    static QList<BluetoothQmlDialog *> panels(MainWindow *window)
    {
        // Panels are parented to the window itself, so deeper children need no search.
        return window->findChildren<BluetoothQmlDialog *>(Qt::FindDirectChildrenOnly);
    }
};

void TestBluetoothButton::initTestCase()
{
    QCoreApplication::setOrganizationName(QString::fromLatin1(Startup::kOrganizationName));
    QCoreApplication::setApplicationName(QString::fromLatin1(Startup::kApplicationName));
}

void TestBluetoothButton::init()
{
    // Relies on the names set in initTestCase, which decide the settings that are cleared.
    QSettings().clear();
}

void TestBluetoothButton::cleanup()
{
    qunsetenv("MEROVAN_BLE_BACKEND");
    // Scans of closed panels end on their own; none outlives the test function.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(20000));
}

void TestBluetoothButton::eachClickOpensOnePanel()
{
    qputenv("MEROVAN_BLE_BACKEND", "sim");
    auto window = makeWindow();
    window->show();
    QToolButton *bluetooth = button(window.get());
    QVERIFY(bluetooth);
    QVERIFY(panels(window.get()).isEmpty());

    bluetooth->click();
    QCOMPARE(panels(window.get()).size(), 1);
    // QPointer turns null when the panel is deleted, so closing can be checked without touching
    // freed memory.
    QPointer<BluetoothQmlDialog> first = panels(window.get()).first();
    QVERIFY(first->isVisible());
    QVERIFY(!first->isModal());
    QVERIFY(first->testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(first->parentWidget(), window.get());
    // Opening started a scan.
    QVERIFY(first->controller()->scanning());

    bluetooth->click();
    const QList<BluetoothQmlDialog *> both = panels(window.get());
    QCOMPARE(both.size(), 2);
    // Picks the new panel without relying on the order of the children.
    QPointer<BluetoothQmlDialog> second = both.at(0) == first ? both.at(1) : both.at(0);
    QVERIFY(second != first);
    QVERIFY(second->isVisible());
    QVERIFY(second->controller()->scanning());

    QVERIFY(first->close());
    // Delete on close is carried out by the event loop, which QTRY_VERIFY keeps running while it
    // waits.
    QTRY_VERIFY(first.isNull());
    QCOMPARE(panels(window.get()), QList<BluetoothQmlDialog *>{second.data()});
    QVERIFY(second->isVisible());
    QVERIFY(second->close());
    QTRY_VERIFY(second.isNull());
    QVERIFY(window->isVisible());
}

void TestBluetoothButton::switchedOffBackendLeavesTheWindowAlone()
{
    // With no backend the scan fails, and the failure shows as text inside the panel.
    qputenv("MEROVAN_BLE_BACKEND", "none");
    auto window = makeWindow();
    window->show();
    button(window.get())->click();
    QCOMPARE(panels(window.get()).size(), 1);
    BluetoothQmlDialog *panel = panels(window.get()).first();
    // The error may arrive after the click has returned, so the status is polled.
    QTRY_COMPARE(panel->controller()->statusText(), QStringLiteral("Scan error"));
    QVERIFY(!panel->controller()->connectionError().isEmpty());
    // The QML item is looked up by object name to show that the controller's text reaches the
    // screen.
    QQuickItem *root = panel->quickWidget()->rootObject();
    QQuickItem *error = nullptr;
    for (QQuickItem *item : root->findChildren<QQuickItem *>()) {
        if (item->objectName() == QLatin1String("connectionError"))
            error = item;
    }
    QVERIFY(error && error->isVisible());
    QCOMPARE(error->property("text").toString(), panel->controller()->connectionError());

    // No message box, no modal state: the main window stays usable.
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(window->isEnabled());
    QVERIFY(window->isVisible());
    QVERIFY(button(window.get())->isEnabled());
    QPointer<BluetoothQmlDialog> watched = panel;
    panel->close();
    QTRY_VERIFY(watched.isNull());
}

MEROVAN_TEST_MAIN(TestBluetoothButton)
#include "tst_bluetoothbutton.moc"
