#pragma once

// The Bluetooth panel's window: hosts the QML view and the controller behind it.

#include <QDialog>

class BluetoothQmlController;
class QQuickWidget;

class BluetoothQmlDialog : public QDialog
{
    Q_OBJECT
public:
    explicit BluetoothQmlDialog(QWidget *parent = nullptr);
    ~BluetoothQmlDialog() override;

    QQuickWidget *quickWidget() const { return m_view; }
    BluetoothQmlController *controller() const { return m_controller; }

private:
    QQuickWidget *m_view = nullptr;
    BluetoothQmlController *m_controller = nullptr;
};
