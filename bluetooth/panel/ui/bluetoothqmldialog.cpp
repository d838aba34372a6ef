/*
 * Builds a non-modal window that a single QQuickWidget fills edge to edge, and connects the QML
 * shown there to its controller.
 */
#include "bluetoothqmldialog.h"

#include "bluetoothqmlcontroller.h"

#include <QQmlContext>
#include <QQuickWidget>
#include <QUrl>
#include <QVBoxLayout>

BluetoothQmlDialog::BluetoothQmlDialog(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Bluetooth"));
    setModal(false);
    resize(380, 620);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_view = new QQuickWidget(this);
    m_view->setResizeMode(QQuickWidget::SizeRootObjectToView);
    // The controller goes with the view, so that the view never outlives it.
    m_controller = new BluetoothQmlController(m_view);
    // Set before setSource(), because bindings evaluated while the QML loads already look up
    // `bluetooth`.
    m_view->rootContext()->setContextProperty(QStringLiteral("bluetooth"), m_controller);
    m_view->setSource(QUrl(QStringLiteral("qrc:/BluetoothDevicesView.qml")));
    layout->addWidget(m_view);
}

BluetoothQmlDialog::~BluetoothQmlDialog() = default;
