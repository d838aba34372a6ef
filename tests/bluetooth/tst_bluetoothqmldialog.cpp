/*
 * Builds the real Bluetooth panel, shows it and checks its window, its QML items and the
 * controller behind them. The tests get their dialog from open(), which picks the backend through
 * an environment variable: "none" for a switched-off one, "sim" for simulated devices. QML
 * warnings gather in a member that the tests share, and cleanup() fails the test if there are any.
 */
#include "teststart.h"
#include "bluetoothqmlcontroller.h"
#include "bluetoothqmldialog.h"
#include "quickviewtesting.h"

#include <QLayout>
#include <QPointer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QTest>

#include <memory>

using namespace QuickViewTesting;

// The panel's window with the controller that chooses its backend as the program does.
class TestBluetoothQmlDialog : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void hostsTheViewAndItsController();
    void switchedOffBackendShowsTheScanError();
    void simulatedDevicesAppear();
    void closingWithAScanRunning();

private:
    std::unique_ptr<BluetoothQmlDialog> open(const QByteArray &backend);
    QList<QQmlError> m_warnings;
};

// The variable is set before the dialog is built, because the controller created with it chooses
// the backend. The caller owns the dialog, so it is destroyed when the test returns, before
// cleanup() runs.
std::unique_ptr<BluetoothQmlDialog> TestBluetoothQmlDialog::open(const QByteArray &backend)
{
    qputenv("MEROVAN_BLE_BACKEND", backend);
    auto dialog = std::make_unique<BluetoothQmlDialog>(nullptr);
    connect(dialog->quickWidget()->engine(), &QQmlEngine::warnings, this,
            [this](const QList<QQmlError> &w) { m_warnings << w; });
    dialog->show();
    if (!QTest::qWaitForWindowExposed(dialog.get()))
        qWarning("panel not exposed");
    return dialog;
}

// Qt Test calls this after each test function, failed ones included. Unsetting the variable keeps
// one test's backend from reaching the next.
void TestBluetoothQmlDialog::cleanup()
{
    qunsetenv("MEROVAN_BLE_BACKEND");
    for (const QQmlError &w : std::as_const(m_warnings))
        qWarning("QML: %s", qPrintable(w.toString()));
    QVERIFY(m_warnings.isEmpty());
    m_warnings.clear();
}

void TestBluetoothQmlDialog::hostsTheViewAndItsController()
{
    std::unique_ptr<BluetoothQmlDialog> dialog = open("none");
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Bluetooth"));
    QVERIFY(!dialog->isModal());
    QCOMPARE(dialog->size(), QSize(380, 620));
    QCOMPARE(dialog->layout()->contentsMargins(), QMargins(0, 0, 0, 0));

    QQuickWidget *view = dialog->quickWidget();
    QCOMPARE(view->parentWidget(), dialog.get());
    QCOMPARE(view->resizeMode(), QQuickWidget::SizeRootObjectToView);
    QCOMPARE(view->source(), QUrl(QStringLiteral("qrc:/BluetoothDevicesView.qml")));
    QCOMPARE(view->status(), QQuickWidget::Ready);
    BluetoothQmlController *controller = dialog->controller();
    // The view as parent means that the controller is deleted together with it.
    QCOMPARE(controller->parent(), view);
    QCOMPARE(view->rootContext()->contextProperty(QStringLiteral("bluetooth")).value<QObject *>(), controller);
    QCOMPARE(view->rootObject()->property("controller").value<QObject *>(), controller);

    // The root item fills the window and follows it.
    QCOMPARE(view->rootObject()->size(), QSizeF(380, 620));
    dialog->resize(420, 700);
    // The new size may reach the root item only through the event loop, hence the retrying
    // compare.
    QTRY_COMPARE(view->rootObject()->size(), QSizeF(420, 700));

    // Both go with the dialog.
    QPointer<BluetoothQmlController> watched = controller;
    // After this the raw view and controller pointers dangle. Only the QPointer may still be
    // asked, as it turns null when its object dies.
    dialog.reset();
    QVERIFY(watched.isNull());
}

void TestBluetoothQmlDialog::switchedOffBackendShowsTheScanError()
{
    std::unique_ptr<BluetoothQmlDialog> dialog = open("none");
    BluetoothQmlController *controller = dialog->controller();
    // The failure may arrive after open() has returned, so wait for it; the checks below rely on
    // this end state.
    QTRY_COMPARE(controller->statusText(), QStringLiteral("Scan error"));
    QVERIFY(!controller->scanning());
    QQuickItem *root = dialog->quickWidget()->rootObject();
    QQuickItem *error = itemNamed(root, QStringLiteral("connectionError"));
    QVERIFY(error->isVisible());
    QVERIFY(!controller->connectionError().isEmpty());
    QCOMPARE(error->property("text").toString(), controller->connectionError());
    QCOMPARE(itemNamed(root, QStringLiteral("scanCaption"))->property("text").toString(), QStringLiteral("Scan"));
    // The item named statusText shows the connection state here, not the controller's
    // statusText(), which is "Scan error" at this point.
    QCOMPARE(itemNamed(root, QStringLiteral("statusText"))->property("text").toString(), QStringLiteral("Not connected"));
}

void TestBluetoothQmlDialog::simulatedDevicesAppear()
{
    std::unique_ptr<BluetoothQmlDialog> dialog = open("sim");
    BluetoothQmlController *controller = dialog->controller();
    // Opening the panel started the scan.
    QVERIFY(controller->scanning());
    QQuickItem *root = dialog->quickWidget()->rootObject();
    QCOMPARE(itemNamed(root, QStringLiteral("statusText"))->property("text").toString(), QStringLiteral("Scanning..."));
    QTRY_COMPARE_WITH_TIMEOUT(itemsNamed(root, QStringLiteral("deviceRow")).size(), 2, 20000);
    QStringList names;
    for (QQuickItem *row : itemsNamed(root, QStringLiteral("deviceRow")))
        names << childNamed(row, QStringLiteral("deviceName"))->property("text").toString();
    // Sorting keeps the check independent of the order in which the devices were found.
    names.sort();
    QCOMPARE(names, (QStringList{QStringLiteral("Vek Simulator"), QStringLiteral("Vek Simulator 2")}));
    QTRY_VERIFY_WITH_TIMEOUT(!controller->scanning(), 20000);
    QCOMPARE(controller->statusText(), QStringLiteral("Scan"));
    QVERIFY(!itemNamed(root, QStringLiteral("connectionError"))->isVisible());
}

void TestBluetoothQmlDialog::closingWithAScanRunning()
{
    std::unique_ptr<BluetoothQmlDialog> dialog = open("sim");
    QVERIFY(dialog->controller()->scanning());
    dialog->close();
    // The dialog and its controller are destroyed here while the scan may still be under way.
    dialog.reset();
    // The scan ends on its own and its result is dropped.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(20000));
}

MEROVAN_TEST_MAIN(TestBluetoothQmlDialog)
#include "tst_bluetoothqmldialog.moc"
