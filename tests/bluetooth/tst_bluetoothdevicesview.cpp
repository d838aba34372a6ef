#include "teststart.h"
#include "bluetoothqmlcontroller.h"
#include "quickviewtesting.h"
#include "simrcscreenbuilder.h"
#include "heardbackend.h"
#include "simulatedbackend.h"
#include "simulatedvekbledevice.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQmlComponent>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThreadPool>

#include <cmath>
#include <memory>
#include <mutex>

using namespace QuickViewTesting;

namespace {

// The controller with the view's calls recorded instead of carried out, so that a test can set
// the panel's state itself; the scan is carried out when asked for.
class RecordingController : public BluetoothQmlController
{
    Q_OBJECT
public:
    explicit RecordingController(bool realScan = false)
        : m_realScan(realScan)
    {
    }

    Q_INVOKABLE void startScan()
    {
        ++scans;
        if (m_realScan)
            BluetoothQmlController::startScan();
    }
    Q_INVOKABLE void connectDevice(int row) { connects.append(row); }
    Q_INVOKABLE void cancelConnection() { ++cancels; }
    Q_INVOKABLE void backToDevices() { ++backs; }
    Q_INVOKABLE void pressRemoteButton(int tag) { presses.append(tag); }
    Q_INVOKABLE void submitRemoteEdit(int elementId, const QString &value) { edits.append({elementId, value}); }

    int scans = 0;
    QList<int> connects;
    int cancels = 0;
    int backs = 0;
    QList<int> presses;
    QList<QPair<int, QString>> edits;

private:
    bool m_realScan;
};

BluetoothDeviceEntry entry(const QString &address, const QString &name)
{
    BluetoothDeviceEntry e;
    e.address = address;
    e.label = QStringLiteral("%1 (%2)").arg(name, address);
    e.addressType = 0;
    return e;
}

QString colourOf(const QObject *object, const char *property = "color")
{
    return object->property(property).value<QColor>().name(QColor::HexArgb).remove(1, 2);
}

// A MouseArea's own enabled property, which hides the item's.
bool clickable(const QQuickItem *mouseArea)
{
    return mouseArea->property("enabled").toBool();
}

QString textOf(QQuickItem *root, const QString &name)
{
    QQuickItem *item = itemNamed(root, name);
    return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
}

// The first button "OK" (tag 16 at 5, 6, 50 x 20) and the field "12.5" (element 258 at
// 10, 40, 80 x 16) of the simulated device's first screen.
const QByteArray &firstScreen()
{
    static const QByteArray payload = SimulatedVekBleDevice::defaultScreenPayload();
    return payload;
}

// A web server on loopback that notes the path of every request and answers with a
// one-pixel image.
class RequestLog : public QObject
{
public:
    RequestLog()
    {
        QImage pixel(1, 1, QImage::Format_RGB32);
        pixel.fill(Qt::white);
        QBuffer png(&m_image);
        png.open(QIODevice::WriteOnly);
        pixel.save(&png, "PNG");
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_pending[socket] += socket->readAll();
                    if (!m_pending[socket].contains("\r\n\r\n"))
                        return;
                    const QList<QByteArray> words = m_pending.take(socket).split(' ');
                    paths.append(QString::fromLatin1(words.value(1)));
                    socket->write("HTTP/1.0 200 OK\r\nContent-Type: image/png\r\nContent-Length: "
                                  + QByteArray::number(m_image.size()) + "\r\n\r\n" + m_image);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_server.serverPort()).arg(path);
    }

    QStringList paths;

private:
    QTcpServer m_server;
    QByteArray m_image;
    QHash<QTcpSocket *, QByteArray> m_pending;
};

} // namespace

class TestBluetoothDevicesView : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void withoutController();
    void openingScansOnce();
    void rowsOfTheSimulatedScan();
    void scanButtonFollowsTheScan();
    void connectingDimsAndOffersCancel();
    void remoteScreenPlacesObjects_data();
    void remoteScreenPlacesObjects();
    void remoteScreenCoversTheList();
    void buttonClicksWithinTheLockSendOnce();
    void disabledButtonIsInert();
    void editDialog_data();
    void editDialog();
    void fieldWithoutElementIdCannotBeEdited();
    void sendWithoutElementIdOnlyCloses();
    void editDialogOutlivesTheScreen();
    void battery_data();
    void battery();
    void statusBar_data();
    void statusBar();
    void errorTextBelowTheList();
    void deviceTextsArePlain_data();
    void deviceTextsArePlain();
    void markupFromTheDeviceLoadsNothing();

private:
    // Loads the view in a widget of that size, with controller as "bluetooth" when not null.
    QQuickWidget *load(QObject *controller, QSize size = QSize(380, 620));
    QQuickItem *root() const { return m_view->rootObject(); }
    QQuickItem *item(const QString &name) const { return itemNamed(root(), name); }
    // Sets the state of a connected panel showing the simulated device's first screen.
    void showRemote(RecordingController &c, const QByteArray &screen = firstScreen());

    std::unique_ptr<QQuickWidget> m_view;
    QList<QQmlError> m_warnings;
};

QQuickWidget *TestBluetoothDevicesView::load(QObject *controller, QSize size)
{
    m_view = std::make_unique<QQuickWidget>();
    m_view->setResizeMode(QQuickWidget::SizeRootObjectToView);
    connect(m_view->engine(), &QQmlEngine::warnings, this, [this](const QList<QQmlError> &w) { m_warnings << w; });
    if (controller)
        m_view->rootContext()->setContextProperty(QStringLiteral("bluetooth"), controller);
    m_view->resize(size);
    m_view->setSource(QUrl(QStringLiteral("qrc:/BluetoothDevicesView.qml")));
    m_view->show();
    if (!QTest::qWaitForWindowExposed(m_view.get()))
        qWarning("view not exposed");
    return m_view.get();
}

void TestBluetoothDevicesView::showRemote(RecordingController &c, const QByteArray &screen)
{
    c.applyRcScreen(screen);
    c.setConnectedName(QStringLiteral("Vek A"));
    c.setConnected(true);
    c.setRemoteVisible(true);
    c.setStatusText(QStringLiteral("Connected"));
}

void TestBluetoothDevicesView::cleanup()
{
    m_view.reset();
    for (const QQmlError &w : std::as_const(m_warnings))
        qWarning("QML: %s", qPrintable(w.toString()));
    QVERIFY(m_warnings.isEmpty());
}

void TestBluetoothDevicesView::withoutController()
{
    QQuickWidget *view = load(nullptr);
    QCOMPARE(view->status(), QQuickWidget::Ready);
    QVERIFY(!root()->property("controller").value<QObject *>());
    QCOMPARE(root()->size(), QSizeF(380, 620));
    QCOMPARE(root()->property("rcScale").toReal(), 1.0);
    QCOMPARE(root()->property("editElementId").toInt(), -1);

    QVERIFY(item(QStringLiteral("devicePage"))->isVisible());
    QVERIFY(!item(QStringLiteral("connectOverlay"))->isVisible());
    QVERIFY(!item(QStringLiteral("remoteScreen"))->isVisible());
    QVERIFY(!item(QStringLiteral("editDialog"))->isVisible());
    QCOMPARE(textOf(root(), QStringLiteral("scanCaption")), QStringLiteral("Scan"));
    QCOMPARE(textOf(root(), QStringLiteral("statusText")), QStringLiteral("Not connected"));
    QVERIFY(!item(QStringLiteral("connectionError"))->isVisible());
    QVERIFY(itemsNamed(root(), QStringLiteral("deviceRow")).isEmpty());

    // Clicks find nothing to call.
    QVERIFY(!clickable(item(QStringLiteral("scanMouse"))));
    click(view, item(QStringLiteral("scanButton")));
    QCOMPARE(textOf(root(), QStringLiteral("scanCaption")), QStringLiteral("Scan"));
}

void TestBluetoothDevicesView::openingScansOnce()
{
    RecordingController c;
    load(&c);
    QCOMPARE(root()->property("controller").value<QObject *>(), &c);
    QCOMPARE(c.scans, 1);
    QCoreApplication::processEvents();
    QCOMPARE(c.scans, 1);
}

void TestBluetoothDevicesView::rowsOfTheSimulatedScan()
{
    auto backend = std::make_shared<HeardBackend>();
    backend->addDevice(0x00A1B2C3D4E5ull, QStringLiteral("Vek Near"))->setRssiScript({-50});
    backend->addDevice(0x001122334455ull, QStringLiteral("Vek Three"))->setRssiScript({-72});
    RecordingController c(true);
    c.setBackend(backend);
    QQuickWidget *view = load(&c);
    QVERIFY(c.scanning());
    QTRY_VERIFY_WITH_TIMEOUT(!c.scanning(), 20000);
    QCOMPARE(c.statusText(), QStringLiteral("Scan"));

    const QList<QQuickItem *> rows = itemsNamed(root(), QStringLiteral("deviceRow"));
    QCOMPARE(rows.size(), 2);
    QHash<QString, QQuickItem *> byName;
    for (QQuickItem *row : rows) {
        QCOMPARE(row->height(), 34.0);
        QCOMPARE(row->width(), 380.0);
        QCOMPARE(colourOf(row), QStringLiteral("#d77d0b"));
        byName.insert(textOf(row, QStringLiteral("deviceName")), row);
    }
    QVERIFY(byName.contains(QStringLiteral("Vek Near")));
    QVERIFY(byName.contains(QStringLiteral("Vek Three")));

    const QStringList nearBars{5, QStringLiteral("#ffffff")};
    const QStringList threeBars{QStringLiteral("#ffffff"), QStringLiteral("#ffffff"), QStringLiteral("#ffffff"),
                                QStringLiteral("#81551c"), QStringLiteral("#81551c")};
    for (const auto &[name, expected] : {std::pair{QStringLiteral("Vek Near"), nearBars},
                                         std::pair{QStringLiteral("Vek Three"), threeBars}}) {
        QStringList colours;
        for (int i = 0; i < 5; ++i) {
            QQuickItem *bar = childNamed(byName.value(name), QStringLiteral("bar%1").arg(i));
            QVERIFY(bar);
            QCOMPARE(bar->width(), 7.0);
            QCOMPARE(bar->height(), 5.0 + 4 * i);
            // Bottoms in one line, 17 below the group's top.
            QCOMPARE(bar->y() + bar->height(), 17.0);
            colours << colourOf(bar);
        }
        QCOMPARE(colours, expected);
        QQuickItem *last = childNamed(byName.value(name), QStringLiteral("bar4"));
        QCOMPARE(last->mapToItem(byName.value(name), QPointF(last->width(), 0)).x(), 380.0 - 28);
    }

    // The second row's click asks for the second row.
    const int threeRow = rows.indexOf(byName.value(QStringLiteral("Vek Three")));
    click(view, byName.value(QStringLiteral("Vek Three")));
    QCOMPARE(c.connects, QList<int>{threeRow});
    QCOMPARE(byName.value(QStringLiteral("Vek Three"))->y() + 158, 158.0 + 34 * threeRow);
}

void TestBluetoothDevicesView::scanButtonFollowsTheScan()
{
    RecordingController c;
    QQuickWidget *view = load(&c);
    QQuickItem *scan = item(QStringLiteral("scanButton"));
    QCOMPARE(scan->position(), QPointF(28, 70));
    QCOMPARE(scan->size(), QSizeF(108, 28));
    QCOMPARE(colourOf(scan), QStringLiteral("#d77d0b"));
    QCOMPARE(colourOf(item(QStringLiteral("scanCaption"))), QStringLiteral("#ffffff"));
    click(view, scan);
    QCOMPARE(c.scans, 2);

    c.setScanning(true);
    QCOMPARE(colourOf(scan), QStringLiteral("#d4d4d4"));
    QCOMPARE(textOf(root(), QStringLiteral("scanCaption")), QStringLiteral("Scanning..."));
    QCOMPARE(colourOf(item(QStringLiteral("scanCaption"))), QStringLiteral("#202020"));
    click(view, scan);
    QCOMPARE(c.scans, 2);

    c.setScanning(false);
    QCOMPARE(textOf(root(), QStringLiteral("scanCaption")), QStringLiteral("Scan"));
    click(view, scan);
    QCOMPARE(c.scans, 3);
}

void TestBluetoothDevicesView::connectingDimsAndOffersCancel()
{
    RecordingController c;
    c.devices()->upsert(entry(QStringLiteral("00:A1:B2:C3:D4:E5"), QStringLiteral("Vek A")), -50);
    QQuickWidget *view = load(&c);
    QQuickItem *row = item(QStringLiteral("deviceRow"));
    QVERIFY(row);
    QVERIFY(clickable(item(QStringLiteral("rowMouse"))));

    c.setConnectingDeviceName(QStringLiteral("Vek A"));
    c.setStatusText(QStringLiteral("Connecting..."));
    c.setConnecting(true);
    QQuickItem *scan = item(QStringLiteral("scanButton"));
    QCOMPARE(scan->opacity(), 0.45);
    QVERIFY(!clickable(item(QStringLiteral("scanMouse"))));
    QVERIFY(!clickable(item(QStringLiteral("rowMouse"))));

    QQuickItem *overlay = item(QStringLiteral("connectOverlay"));
    QVERIFY(overlay->isVisible());
    QCOMPARE(overlay->size(), QSizeF(380, 620));
    QCOMPARE(overlay->property("color").value<QColor>().name(QColor::HexArgb), QStringLiteral("#aa001c2d"));
    QQuickItem *box = item(QStringLiteral("connectBox"));
    QCOMPARE(box->position(), QPointF((380 - 170) / 2.0, 260));
    QQuickItem *spinner = item(QStringLiteral("spinner"));
    QCOMPARE(spinner->size(), QSizeF(54, 54));
    QObject *turning = root()->findChild<QObject *>(QStringLiteral("spinnerAnimation"));
    QVERIFY(turning);
    QVERIFY(turning->property("running").toBool());
    QTRY_VERIFY(spinner->rotation() > 0);
    QCOMPARE(textOf(root(), QStringLiteral("connectionText")), QStringLiteral("Connecting..."));

    // Neither the dimmed Scan button nor the row below the overlay takes the click.
    click(view, scan);
    click(view, row);
    QCOMPARE(c.scans, 1);
    QVERIFY(c.connects.isEmpty());

    click(view, item(QStringLiteral("cancelButton")));
    QCOMPARE(c.cancels, 1);

    c.setConnecting(false);
    QVERIFY(!overlay->isVisible());
    QVERIFY(!turning->property("running").toBool());
    QCOMPARE(scan->opacity(), 1.0);
    QVERIFY(clickable(item(QStringLiteral("rowMouse"))));
}

void TestBluetoothDevicesView::remoteScreenPlacesObjects_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("scale");
    // Content of 94 x 120: s = min(1.3, (W - 24) / 94, (H - 144) / 120).
    QTest::newRow("panel's first size") << QSize(380, 620) << 1.3;
    QTest::newRow("narrow") << QSize(120, 620) << 96.0 / 94;
    QTest::newRow("low") << QSize(380, 250) << 106.0 / 120;
}

void TestBluetoothDevicesView::remoteScreenPlacesObjects()
{
    QFETCH(QSize, size);
    QFETCH(double, scale);
    RecordingController c;
    QQuickWidget *view = load(&c, size);
    QCOMPARE(firstScreen().size(), 77);
    showRemote(c);
    QCOMPARE(c.rcMaxX(), 94);
    QCOMPARE(c.rcMaxY(), 120);
    QVERIFY(item(QStringLiteral("remoteScreen"))->isVisible());
    QCOMPARE(item(QStringLiteral("remoteScreen"))->z(), 20.0);
    QVERIFY(qAbs(root()->property("rcScale").toReal() - scale) < 1e-9);

    const QList<QQuickItem *> objects = itemsNamed(root(), QStringLiteral("screenObject"));
    QCOMPARE(objects.size(), 2);
    auto place = [scale](double x, double y, double w, double h) {
        return QRectF(std::round(12 + x * scale), std::round(96 + y * scale), qMax(1.0, std::round(w * scale)),
                      qMax(1.0, std::round(h * scale)));
    };
    const int textSize = qMax(11, int(std::round(11 * scale)));

    QQuickItem *button = objects.at(0);
    QCOMPARE(QRectF(button->position(), button->size()), place(5, 6, 50, 20));
    QQuickItem *buttonBack = childNamed(button, QStringLiteral("objectBackground"));
    QVERIFY(buttonBack->isVisible());
    QCOMPARE(buttonBack->property("radius").toReal(), 4.0);
    QCOMPARE(colourOf(buttonBack), QStringLiteral("#d77d0b"));
    QCOMPARE(colourOf(buttonBack->property("border").value<QObject *>()), QStringLiteral("#7a3f00"));
    QQuickItem *caption = childNamed(button, QStringLiteral("objectText"));
    QCOMPARE(caption->property("text").toString(), QStringLiteral("OK"));
    QCOMPARE(caption->property("horizontalAlignment").toInt(), int(Qt::AlignHCenter));
    QCOMPARE(caption->property("font").value<QFont>().pixelSize(), textSize);
    QCOMPARE(colourOf(caption), QStringLiteral("#ffffff"));
    QVERIFY(!childNamed(button, QStringLiteral("editMark"))->isVisible());
    QVERIFY(clickable(childNamed(button, QStringLiteral("buttonMouse"))));

    QQuickItem *field = objects.at(1);
    QCOMPARE(QRectF(field->position(), field->size()), place(10, 40, 80, 16));
    QQuickItem *fieldBack = childNamed(field, QStringLiteral("objectBackground"));
    QVERIFY(fieldBack->isVisible());
    QCOMPARE(fieldBack->property("radius").toReal(), 1.0);
    QCOMPARE(colourOf(fieldBack), QStringLiteral("#ffffff"));
    QQuickItem *value = childNamed(field, QStringLiteral("objectText"));
    QCOMPARE(value->property("text").toString(), QStringLiteral("12.5"));
    QCOMPARE(value->property("horizontalAlignment").toInt(), int(Qt::AlignLeft));
    QCOMPARE(colourOf(value), QStringLiteral("#202020"));
    QCOMPARE(value->x(), double(qMax(6, int(std::round(5 * scale)))));
    QCOMPARE(field->width() - value->x() - value->width(), double(qMax(28, int(std::round(26 * scale)))));
    QQuickItem *mark = childNamed(field, QStringLiteral("editMark"));
    QVERIFY(mark->isVisible());
    QCOMPARE(mark->property("text").toString(), QStringLiteral("\u270e"));
    QCOMPARE(colourOf(mark), QStringLiteral("#f28000"));
    QVERIFY(clickable(childNamed(field, QStringLiteral("fieldMouse"))));

    QCOMPARE(textOf(root(), QStringLiteral("remoteTitle")), QStringLiteral("Vek A"));
    QCOMPARE(textOf(root(), QStringLiteral("remoteErrorText")), QStringLiteral("Error 256"));
    QCOMPARE(item(QStringLiteral("remoteErrorLine"))->z(), 1000.0);
    QCOMPARE(item(QStringLiteral("batteryIndicator"))->position(), QPointF(size.width() - 64, 66));

    // The button and the field answer their clicks.
    click(view, button);
    QCOMPARE(c.presses, QList<int>{16});
    click(view, field);
    QVERIFY(item(QStringLiteral("editDialog"))->isVisible());
    QCOMPARE(root()->property("editElementId").toInt(), 258);
    QCOMPARE(root()->property("editValue").toString(), QStringLiteral("12.5"));

    // Back goes to the controller.
    item(QStringLiteral("editDialog"))->setVisible(false);
    click(view, item(QStringLiteral("backButton")));
    QCOMPARE(c.backs, 1);
}

void TestBluetoothDevicesView::remoteScreenCoversTheList()
{
    RecordingController c;
    c.devices()->upsert(entry(QStringLiteral("00:A1:B2:C3:D4:E5"), QStringLiteral("Vek A")), -50);
    QQuickWidget *view = load(&c);
    showRemote(c);
    QVERIFY(!clickable(item(QStringLiteral("rowMouse"))));
    // A click on the screen's empty part where the row lies reaches no row.
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(300, 158 + 17));
    QTest::mouseClick(view, Qt::RightButton, Qt::NoModifier, QPoint(300, 158 + 17));
    QVERIFY(c.connects.isEmpty());

    // The screen going away gives the rows back.
    c.setRemoteVisible(false);
    QVERIFY(clickable(item(QStringLiteral("rowMouse"))));
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(300, 158 + 17));
    QCOMPARE(c.connects, QList<int>{0});
}

void TestBluetoothDevicesView::buttonClicksWithinTheLockSendOnce()
{
    RecordingController c;
    QQuickWidget *view = load(&c);
    showRemote(c);
    QQuickItem *button = itemsNamed(root(), QStringLiteral("screenObject")).at(0);
    // No event is processed between the two clicks, so the lock's 250 ms cannot have passed.
    click(view, button);
    click(view, button);
    QCOMPARE(c.presses, QList<int>{16});
    QVERIFY(button->property("clickLock").toBool());
    QTRY_VERIFY(!button->property("clickLock").toBool());
    click(view, button);
    QCOMPARE(c.presses, (QList<int>{16, 16}));
}

void TestBluetoothDevicesView::disabledButtonIsInert()
{
    RecordingController c;
    QQuickWidget *view = load(&c);
    showRemote(c, SimRcScreenBuilder()
                      .button({5, 6, 50, 20}, 0xD77D0B, 0x777777, false, 0, 0xFFFFFF, 9, false, QStringLiteral("Off"))
                      .text({5, 40, 60, 16}, 0xFFFFFF, 0, false, QStringLiteral("Label"))
                      .payload());
    const QList<QQuickItem *> objects = itemsNamed(root(), QStringLiteral("screenObject"));
    QCOMPARE(objects.size(), 2);
    QVERIFY(!childNamed(objects.at(0), QStringLiteral("objectBackground"))->isVisible());
    QVERIFY(!clickable(childNamed(objects.at(0), QStringLiteral("buttonMouse"))));
    click(view, objects.at(0));
    QVERIFY(c.presses.isEmpty());
    // A label has no background and opens nothing.
    QVERIFY(!childNamed(objects.at(1), QStringLiteral("objectBackground"))->isVisible());
    click(view, objects.at(1));
    QVERIFY(!item(QStringLiteral("editDialog"))->isVisible());
}

void TestBluetoothDevicesView::editDialog_data()
{
    QTest::addColumn<int>("elementId");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("sent");
    QTest::newRow("send") << 258 << "send" << true;
    QTest::newRow("enter") << 258 << "enter" << true;
    QTest::newRow("keypad enter") << 258 << "keypad" << true;
    QTest::newRow("cancel") << 258 << "cancel" << false;
    QTest::newRow("element 0") << 0 << "send" << true;
}

void TestBluetoothDevicesView::editDialog()
{
    QFETCH(int, elementId);
    QFETCH(QString, how);
    QFETCH(bool, sent);
    RecordingController c;
    QQuickWidget *view = load(&c);
    showRemote(c, SimRcScreenBuilder()
                      .universal(0, quint16(elementId), {10, 40, 80, 16}, 0x202020, 0xFFFFFF, true,
                                 QStringLiteral("12.5"))
                      .payload());
    view->setFocus();
    QQuickItem *field = item(QStringLiteral("screenObject"));
    click(view, field);

    QQuickItem *dialog = item(QStringLiteral("editDialog"));
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->z(), 100.0);
    QCOMPARE(item(QStringLiteral("editBox"))->size(), QSizeF(320, 168));
    QQuickItem *input = item(QStringLiteral("editInput"));
    QCOMPARE(input->property("text").toString(), QStringLiteral("12.5"));
    QCOMPARE(input->property("selectedText").toString(), QStringLiteral("12.5"));
    QTRY_VERIFY(input->hasActiveFocus());
    QCOMPARE(item(QStringLiteral("sendEditButton"))->position(), QPointF(320 - 134, 112));

    // Typing replaces the selected value.
    QTest::keyClicks(view, QStringLiteral("7.25"));
    QCOMPARE(input->property("text").toString(), QStringLiteral("7.25"));
    if (how == QLatin1String("send"))
        click(view, item(QStringLiteral("sendEditButton")));
    else if (how == QLatin1String("enter"))
        QTest::keyClick(view, Qt::Key_Return);
    else if (how == QLatin1String("keypad"))
        QTest::keyClick(view, Qt::Key_Enter, Qt::KeypadModifier);
    else
        click(view, item(QStringLiteral("editCancelButton")));

    QVERIFY(!dialog->isVisible());
    using Edit = QPair<int, QString>;
    const QList<Edit> expected = sent ? QList<Edit>{{elementId, QStringLiteral("7.25")}} : QList<Edit>();
    QCOMPARE(c.edits, expected);

    // Opened again, the dialog shows the field's value, not the text typed last time.
    click(view, field);
    QCOMPARE(input->property("text").toString(), QStringLiteral("12.5"));
}

void TestBluetoothDevicesView::fieldWithoutElementIdCannotBeEdited()
{
    RecordingController c;
    QQuickWidget *view = load(&c);
    showRemote(c, SimRcScreenBuilder().text({10, 40, 80, 16}, 0x202020, 0xFFFFFF, true, QStringLiteral("abc")).payload());
    QQuickItem *field = item(QStringLiteral("screenObject"));
    QVERIFY(childNamed(field, QStringLiteral("editMark"))->isVisible());
    QVERIFY(!clickable(childNamed(field, QStringLiteral("fieldMouse"))));
    click(view, field);
    QVERIFY(!item(QStringLiteral("editDialog"))->isVisible());
}

void TestBluetoothDevicesView::sendWithoutElementIdOnlyCloses()
{
    RecordingController c;
    QQuickWidget *view = load(&c);
    QQuickItem *dialog = item(QStringLiteral("editDialog"));
    dialog->setVisible(true);
    QCOMPARE(root()->property("editElementId").toInt(), -1);
    click(view, item(QStringLiteral("sendEditButton")));
    QVERIFY(!dialog->isVisible());
    QVERIFY(c.edits.isEmpty());
}

void TestBluetoothDevicesView::editDialogOutlivesTheScreen()
{
    RecordingController c;
    QQuickWidget *view = load(&c);
    showRemote(c);
    click(view, itemsNamed(root(), QStringLiteral("screenObject")).at(1));
    QQuickItem *dialog = item(QStringLiteral("editDialog"));
    QVERIFY(dialog->isVisible());

    // The connection goes; the dialog stays over the device page until it is answered.
    c.disconnectDevice();
    QVERIFY(!item(QStringLiteral("remoteScreen"))->isVisible());
    QVERIFY(itemsNamed(root(), QStringLiteral("screenObject")).isEmpty());
    QVERIFY(dialog->isVisible());
    // Its cover keeps the click from the Scan button below.
    click(view, item(QStringLiteral("scanButton")));
    QCOMPARE(c.scans, 1);
    click(view, item(QStringLiteral("sendEditButton")));
    QVERIFY(!dialog->isVisible());
    QCOMPARE(c.edits, (QList<QPair<int, QString>>{{258, QStringLiteral("12.5")}}));
}

void TestBluetoothDevicesView::battery_data()
{
    QTest::addColumn<QByteArray>("screen");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("charging");
    QTest::addColumn<int>("fill");
    auto with = [](quint8 percent, bool charging) {
        return SimRcScreenBuilder().text({0, 0, 40, 16}, 0xFFFFFF, 0, false, QStringLiteral("x"))
            .battery(percent, charging)
            .payload();
    };
    QTest::newRow("80 charging") << with(80, true) << "80%+" << true << 18;
    QTest::newRow("55") << with(55, false) << "55%" << false << 13;
    QTest::newRow("above 100") << with(150, false) << "150%" << false << 23;
    QTest::newRow("0 charging") << with(0, true) << "0%+" << true << 0;
    QTest::newRow("no battery") << SimRcScreenBuilder().text({0, 0, 40, 16}, 0xFFFFFF, 0, false, QStringLiteral("x")).payload()
                                << "" << false << 0;
}

void TestBluetoothDevicesView::battery()
{
    QFETCH(QByteArray, screen);
    QFETCH(QString, text);
    QFETCH(bool, charging);
    QFETCH(int, fill);
    RecordingController c;
    load(&c);
    showRemote(c, screen);
    QCOMPARE(c.rcBatteryText(), text);
    QQuickItem *battery = item(QStringLiteral("batteryIndicator"));
    QCOMPARE(battery->size(), QSizeF(44, 18));
    QCOMPARE(childNamed(battery, QStringLiteral("chargingMark"))->isVisible(), charging);
    QQuickItem *body = childNamed(battery, QStringLiteral("batteryBody"));
    QVERIFY(body->isVisible());
    QCOMPARE(QRectF(body->position(), body->size()), QRectF(12, 3, 27, 12));
    QQuickItem *bar = childNamed(battery, QStringLiteral("batteryFill"));
    QCOMPARE(bar->width(), double(fill));
    QCOMPARE(bar->height(), 8.0);
}

void TestBluetoothDevicesView::statusBar_data()
{
    QTest::addColumn<bool>("scanning");
    QTest::addColumn<bool>("connecting");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("loading");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("textColour");
    QTest::addColumn<QString>("dotColour");
    QTest::addColumn<bool>("pulsing");
    QTest::addColumn<bool>("rippling");
    QTest::newRow("idle") << false << false << false << false << "" << "Not connected" << "#6b7280" << "#4b5563" << false << false;
    QTest::newRow("idle while loading") << false << false << false << true << "" << "Not connected" << "#6b7280" << "#4b5563" << false << false;
    QTest::newRow("scanning") << true << false << false << false << "" << "Scanning..." << "#93c5fd" << "#3b82f6" << true << false;
    QTest::newRow("connecting") << false << true << false << true << "Vek A" << "Connecting \u00b7 Vek A" << "#fcd34d" << "#f59e0b" << true << false;
    QTest::newRow("connecting unnamed") << false << true << false << true << "" << "Connecting..." << "#fcd34d" << "#f59e0b" << true << false;
    // The text asks for connecting first, the colours for scanning first.
    QTest::newRow("connecting while scanning") << true << true << false << false << "Vek A" << "Connecting \u00b7 Vek A" << "#93c5fd" << "#3b82f6" << true << false;
    QTest::newRow("sending") << false << false << true << true << "Vek A" << "Sending..." << "#fdba74" << "#f97316" << true << false;
    QTest::newRow("connected") << false << false << true << false << "Vek A" << "Vek A" << "#86efac" << "#22c55e" << false << true;
    QTest::newRow("connected unnamed") << false << false << true << false << "" << "Connected" << "#86efac" << "#22c55e" << false << true;
}

void TestBluetoothDevicesView::statusBar()
{
    QFETCH(bool, scanning);
    QFETCH(bool, connecting);
    QFETCH(bool, connected);
    QFETCH(bool, loading);
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, textColour);
    QFETCH(QString, dotColour);
    QFETCH(bool, pulsing);
    QFETCH(bool, rippling);
    RecordingController c;
    load(&c);
    QQuickItem *bar = item(QStringLiteral("statusBar"));
    QCOMPARE(QRectF(bar->position(), bar->size()), QRectF(0, 620 - 26, 380, 26));
    QCOMPARE(bar->z(), 60.0);

    c.setScanning(scanning);
    c.setConnecting(connecting);
    c.setConnected(connected);
    c.setRcLoading(loading);
    c.setConnectingDeviceName(connecting ? name : QString());
    c.setConnectedName(connected ? name : QString());
    QCOMPARE(textOf(root(), QStringLiteral("statusText")), text);
    QCOMPARE(colourOf(item(QStringLiteral("statusText"))), textColour);
    QCOMPARE(colourOf(item(QStringLiteral("coreDot"))), dotColour);
    QCOMPARE(colourOf(item(QStringLiteral("ripple"))->property("border").value<QObject *>()), dotColour);
    QObject *pulse = root()->findChild<QObject *>(QStringLiteral("pulseAnimation"));
    QObject *ripple = root()->findChild<QObject *>(QStringLiteral("rippleAnimation"));
    QVERIFY(pulse && ripple);
    QCOMPARE(pulse->property("running").toBool(), pulsing);
    QCOMPARE(ripple->property("running").toBool(), rippling);
    if (pulsing)
        QTRY_VERIFY(item(QStringLiteral("coreDot"))->opacity() < 1.0);

    // At rest again, the dot is whole and the ripple unseen.
    c.setScanning(false);
    c.setConnecting(false);
    c.setConnected(false);
    QVERIFY(!pulse->property("running").toBool());
    QCOMPARE(item(QStringLiteral("coreDot"))->opacity(), 1.0);
    QCOMPARE(item(QStringLiteral("ripple"))->opacity(), 0.0);
    QCOMPARE(textOf(root(), QStringLiteral("statusText")), QStringLiteral("Not connected"));
}

void TestBluetoothDevicesView::errorTextBelowTheList()
{
    RecordingController c;
    load(&c);
    QQuickItem *error = item(QStringLiteral("connectionError"));
    QVERIFY(!error->isVisible());
    c.setConnectionError(QStringLiteral("Connect failed: no answer"));
    QVERIFY(error->isVisible());
    QCOMPARE(error->property("text").toString(), QStringLiteral("Connect failed: no answer"));
    QCOMPARE(error->position(), QPointF(28, 158 + 34 + 44));
    QCOMPARE(error->width(), 380.0 - 56);
    QCOMPARE(colourOf(error), QStringLiteral("#ffb7a8"));

    // Two rows push it down by their height beyond the first.
    c.devices()->upsert(entry(QStringLiteral("00:A1:B2:C3:D4:E5"), QStringLiteral("Vek A")), -50);
    c.devices()->upsert(entry(QStringLiteral("00:11:22:33:44:55"), QStringLiteral("Vek B")), -80);
    QTRY_COMPARE(error->y(), 158.0 + 68 + 44);
}

void TestBluetoothDevicesView::deviceTextsArePlain_data()
{
    QTest::addColumn<QString>("name");
    // Every text item whose text the device, the scan or the link decides.
    for (const char *name : {"deviceName", "connectionError", "connectionText", "remoteTitle", "remoteErrorText",
                             "objectText", "statusText"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestBluetoothDevicesView::deviceTextsArePlain()
{
    QFETCH(QString, name);
    RecordingController c;
    c.devices()->upsert(entry(QStringLiteral("00:A1:B2:C3:D4:E5"), QStringLiteral("Vek A")), -50);
    load(&c);
    showRemote(c);
    QQuickItem *text = item(name);
    QVERIFY(text);
    QCOMPARE(text->property("textFormat").toInt(), 0); // Text.PlainText
}

void TestBluetoothDevicesView::markupFromTheDeviceLoadsNothing()
{
    RequestLog web;
    const auto hostile = [&web](const QString &road) {
        return QStringLiteral("<b>x</b><img src=\"%1\">").arg(web.url(road));
    };
    RecordingController c;
    c.devices()->upsert(entry(QStringLiteral("00:A1:B2:C3:D4:E5"), hostile(QStringLiteral("name"))), -50);
    c.setConnectionError(hostile(QStringLiteral("error")));
    load(&c);
    c.setStatusText(hostile(QStringLiteral("connecting")));
    c.setConnectingDeviceName(hostile(QStringLiteral("connectingName")));
    c.setConnecting(true);
    QCOMPARE(textOf(root(), QStringLiteral("connectionText")), hostile(QStringLiteral("connecting")));
    QCOMPARE(textOf(root(), QStringLiteral("statusText")),
             QStringLiteral("Connecting \u00b7 ") + hostile(QStringLiteral("connectingName")));
    c.setConnecting(false);
    showRemote(c, SimRcScreenBuilder()
                      .text({5, 40, 90, 16}, 0xFFFFFF, 0, false, hostile(QStringLiteral("screen")))
                      .payload());
    c.setConnectedName(hostile(QStringLiteral("title")));

    // Each text reads as it came, markup and all.
    QCOMPARE(textOf(root(), QStringLiteral("deviceName")), hostile(QStringLiteral("name")));
    QCOMPARE(textOf(root(), QStringLiteral("connectionError")), hostile(QStringLiteral("error")));
    QCOMPARE(textOf(root(), QStringLiteral("remoteTitle")), hostile(QStringLiteral("title")));
    QCOMPARE(textOf(root(), QStringLiteral("statusText")), hostile(QStringLiteral("title")));
    QCOMPARE(textOf(root(), QStringLiteral("objectText")), hostile(QStringLiteral("screen")));

    // A rich text of our own in the same engine, loaded after all of them, marks the point by
    // which their requests would have arrived.
    QQmlComponent marker(m_view->engine());
    marker.setData(QStringLiteral("import QtQuick 2.15\nText { textFormat: Text.RichText; text: \"<img src='%1'>\" }")
                       .arg(web.url(QStringLiteral("marker")))
                       .toUtf8(),
                   QUrl());
    std::unique_ptr<QObject> shown(marker.create());
    QVERIFY2(shown, qPrintable(marker.errorString()));
    qobject_cast<QQuickItem *>(shown.get())->setParentItem(root());
    QTRY_VERIFY_WITH_TIMEOUT(web.paths.contains(QStringLiteral("/marker")), 20000);
    QCOMPARE(web.paths, QStringList{QStringLiteral("/marker")});
}

MEROVAN_TEST_MAIN(TestBluetoothDevicesView)
#include "tst_bluetoothdevicesview.moc"
