#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "applogger.h"
#include "serialportnaming.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QSerialPortInfo>
#include <QSettings>
#include <QSignalBlocker>
#include <QToolButton>

namespace {

const QString kComKey = QStringLiteral("vek/com");
const QString kComSelectedKey = QStringLiteral("vek/comSelected");

QIcon bluetoothIcon()
{
    QPixmap pixmap(18, 18);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x4D, 0xA9, 0xFF), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QLine lines[] = {{9, 2, 9, 16},  {9, 2, 14, 5},   {14, 5, 9, 9}, {9, 9, 14, 13},
                           {14, 13, 9, 16}, {5, 5, 9, 9}, {9, 9, 5, 13}};
    painter.drawLines(lines, int(std::size(lines)));
    painter.end();
    return QIcon(pixmap);
}

// The stored port, when the user chose one.
QString storedPort()
{
    QSettings settings;
    if (!settings.value(kComSelectedKey, false).toBool())
        return {};
    return MainWindow::normalizePortName(settings.value(kComKey).toString());
}

} // namespace

QString MainWindow::normalizePortName(const QString &label)
{
    return ::normalizePortName(label);
}

void MainWindow::setupSerialPortSelector()
{
    auto *container = new QWidget(m_ui->menubar);
    auto *layout = new QHBoxLayout(container);
    layout->setContentsMargins(8, 3, 8, 3);
    layout->setSpacing(5);
    layout->setAlignment(Qt::AlignVCenter);

    auto *label = new QLabel(tr("COM:"), container);
    label->setAlignment(Qt::AlignVCenter);
    label->setStyleSheet(QStringLiteral("color: white;"));

    m_serialPortCombo = new QComboBox(container);
    m_serialPortCombo->setObjectName(QStringLiteral("serialPortCombo"));
    m_serialPortCombo->setMinimumWidth(220);
    m_serialPortCombo->setMaximumWidth(320);
    m_serialPortCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_serialPortCombo->setMinimumContentsLength(18);
    m_serialPortCombo->setFixedHeight(24);
    m_serialPortCombo->setToolTip(tr("VEK communication port"));
    m_serialPortCombo->installEventFilter(this);

    auto *bluetoothButton = new QToolButton(container);
    bluetoothButton->setObjectName(QStringLiteral("bluetoothButton"));
    bluetoothButton->setAutoRaise(true);
    bluetoothButton->setFixedSize(24, 24);
    bluetoothButton->setToolTip(tr("Bluetooth"));
    bluetoothButton->setCursor(Qt::PointingHandCursor);
    bluetoothButton->setIconSize(QSize(18, 18));
    bluetoothButton->setIcon(bluetoothIcon());

    layout->addWidget(label, 0, Qt::AlignVCenter);
    layout->addWidget(m_serialPortCombo, 0, Qt::AlignVCenter);
    layout->addWidget(bluetoothButton, 0, Qt::AlignVCenter);
    m_ui->menubar->setCornerWidget(container, Qt::TopRightCorner);

    connect(m_serialPortCombo, &QComboBox::currentIndexChanged, this, [this](int) {
        if (m_refreshingSerialPortSelector)
            return;
        setSelectedSerialPortName(m_serialPortCombo->currentData().toString(), true);
    });
    // bluetoothButton's clicked opens a new Bluetooth remote panel once the Bluetooth
    // subsystem lands; until then the button does nothing.

    QSettings settings;
    if (settings.value(kComSelectedKey, false).toBool())
        setSelectedSerialPortName(settings.value(kComKey).toString(), false);
    refreshSerialPortSelector();
}

void MainWindow::refreshSerialPortSelector()
{
    if (!m_serialPortCombo)
        return;

    QString wanted = m_serialPortCombo->currentData().toString().trimmed();
    if (wanted.isEmpty())
        wanted = m_selectedSerialPort;
    if (wanted.isEmpty())
        wanted = storedPort();

    const bool wasBlocked = m_serialPortCombo->blockSignals(true);
    m_refreshingSerialPortSelector = true;

    m_serialPortCombo->clear();
    m_serialPortCombo->addItem(tr("Select COM port"), QString());

    int selectedIndex = -1;
    QStringList listed;
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &port : ports) {
        const QString name = normalizePortName(port.portName());
        m_serialPortCombo->addItem(formatDetailedPortLabel(port), name);
        // A stored device path (/dev/ttyUSB0) names the same port as its listed name.
        if (!wanted.isEmpty()
            && (wanted.compare(name, Qt::CaseInsensitive) == 0
                || wanted.compare(port.systemLocation(), Qt::CaseInsensitive) == 0))
            selectedIndex = m_serialPortCombo->count() - 1;
        listed.append(QStringLiteral("%1 %2").arg(name, port.description().trimmed()));
    }

    if (!wanted.isEmpty() && selectedIndex < 0)
        m_serialPortCombo->addItem(tr("%1 (not found)").arg(plainSerialPortName(wanted)), QString());

    m_serialPortCombo->setCurrentIndex(selectedIndex >= 0 ? selectedIndex : 0);
    m_selectedSerialPort = m_serialPortCombo->currentData().toString().trimmed();

    qCInfo(logSerial) << "Available ports" << listed << "selected" << m_selectedSerialPort;

    m_refreshingSerialPortSelector = false;
    m_serialPortCombo->blockSignals(wasBlocked);
}

QString MainWindow::selectedSerialPortName() const
{
    if (m_serialPortCombo) {
        const QString current = m_serialPortCombo->currentData().toString().trimmed();
        if (!current.isEmpty())
            return current;
    }
    if (!m_selectedSerialPort.isEmpty())
        return m_selectedSerialPort;
    return storedPort();
}

void MainWindow::setSelectedSerialPortName(const QString &name, bool persist)
{
    m_selectedSerialPort = normalizePortName(name);
    qCInfo(logSerial) << "Selected COM port" << m_selectedSerialPort << "persist"
                      << (persist ? "true" : "false");

    if (persist) {
        QSettings settings;
        const QString plain = plainSerialPortName(m_selectedSerialPort);
        if (!plain.isEmpty()) {
            settings.setValue(kComKey, plain);
            settings.setValue(kComSelectedKey, true);
        } else {
            settings.remove(kComKey);
            settings.setValue(kComSelectedKey, false);
        }
    }

    if (!m_serialPortCombo || m_refreshingSerialPortSelector)
        return;
    const int index = m_serialPortCombo->findData(m_selectedSerialPort, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) {
        refreshSerialPortSelector();
        return;
    }
    const QSignalBlocker blocker(m_serialPortCombo);
    m_serialPortCombo->setCurrentIndex(index);
}

bool MainWindow::selectSerialPort(const QString &title, QString &port,
                                  const std::function<QString(const QSerialPortInfo &)> &label,
                                  QWidget *parent)
{
    const QString stored = selectedSerialPortName();
    if (!stored.isEmpty()) {
        port = stored;
        qCInfo(logSerial) << "Using stored COM port" << port << "for" << title;
        return true;
    }

    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    QWidget *owner = parent ? parent : this;
    if (ports.isEmpty()) {
        QMessageBox::warning(owner, title, tr("No serial ports found."), QMessageBox::Ok);
        return false;
    }

    QStringList entries;
    for (const QSerialPortInfo &info : ports)
        entries.append(label ? label(info) : info.portName());

    bool accepted = false;
    const QString chosen =
        QInputDialog::getItem(owner, title, tr("Select COM port:"), entries, 0, false, &accepted);
    if (!accepted || chosen.isEmpty())
        return false;

    port = normalizePortName(chosen);
    setSelectedSerialPortName(port, true);
    qCInfo(logSerial) << "User selected COM port" << port << "for" << title;
    return !port.isEmpty();
}
