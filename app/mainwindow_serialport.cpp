// Serial port selection: the window's members forward to its SerialPortSelector.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "bluetoothqmldialog.h"
#include "menubarcornerfit.h"
#include "serialportnaming.h"
#include "serialportselector.h"

#include <QToolButton>

QString MainWindow::normalizePortName(const QString &label)
{
    // The leading colons select the free function; without them this member would call itself.
    return ::normalizePortName(label);
}

void MainWindow::setupSerialPortSelector()
{
    QWidget *container = m_serialPortSelector->createWidget(m_ui->menubar, this);
    m_ui->menubar->setCornerWidget(container, Qt::TopRightCorner);
    m_serialPortCombo = m_serialPortSelector->combo();

    // Found by its object name, so renaming the button there would silently leave it without a
    // click handler here. The result can be null, which is why it is tested before the connection.
    auto *bluetoothButton = container->findChild<QToolButton *>(QStringLiteral("bluetoothButton"));
    // In a narrow window the selector gives way to the menus.
    new MenuBarCornerFit(m_ui->menubar, m_serialPortSelector->combo(), bluetoothButton, this);

    // Every click opens one more Bluetooth panel, which deletes itself when closed.
    if (bluetoothButton) {
        connect(bluetoothButton, &QToolButton::clicked, this, [this] {
            auto *panel = new BluetoothQmlDialog(this);
            panel->setAttribute(Qt::WA_DeleteOnClose);
            // show() returns at once and the panel stays open beside the window, so it has to live
            // on the heap and be deleted by its close attribute.
            panel->show();
            panel->raise();
            panel->activateWindow();
        });
    }
}

void MainWindow::refreshSerialPortSelector()
{
    m_serialPortSelector->refresh();
}

QString MainWindow::selectedSerialPortName() const
{
    return m_serialPortSelector->selectedPortName();
}

void MainWindow::setSelectedSerialPortName(const QString &name, bool persist)
{
    m_serialPortSelector->setSelectedPortName(name, persist);
}

bool MainWindow::selectSerialPort(const QString &title, QString &port,
                                  const std::function<QString(const QSerialPortInfo &)> &label,
                                  QWidget *parent)
{
    // A null parent falls back to the window. The result is false when no port was selected, and
    // the receive runs then stop; the name is handed back through the port argument.
    return m_serialPortSelector->selectPort(title, port, label, parent ? parent : this);
}
