/*
 * Offers the serial ports in a combo box and keeps the choice in m_choice, which the combo merely
 * displays. A pick by the user goes through setSelectedPortName() and is persisted; changes made
 * by the program run with the combo's signals blocked, so they do not come back as picks.
 * selectPort() serves callers that need a port now: it uses the present choice or asks for one.
 * The methods also work before createWidget() has made the combo.
 */
#include "serialportselector.h"

#include "applogger.h"
#include "serialportnaming.h"
#include "serialportsettings.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QSerialPortInfo>
#include <QSignalBlocker>
#include <QToolButton>

namespace {

QIcon bluetoothIcon()
{
    QPixmap pixmap(18, 18);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x4D, 0xA9, 0xFF), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // One upright stroke at x = 9, two points to its right and two short strokes to its left, all
    // within the 18 by 18 pixmap.
    const QLine lines[] = {{9, 2, 9, 16},  {9, 2, 14, 5},   {14, 5, 9, 9}, {9, 9, 14, 13},
                           {14, 13, 9, 16}, {5, 5, 9, 9}, {9, 9, 5, 13}};
    painter.drawLines(lines, int(std::size(lines)));
    // Painting has to end before the pixmap is copied into the icon.
    painter.end();
    return QIcon(pixmap);
}

} // namespace

SerialPortSelector::SerialPortSelector(std::shared_ptr<const SerialPortEnumerator> ports, QObject *parent)
    : QObject(parent)
    , m_choice(std::move(ports))
{
}

// The container belongs to parent and owns the label, combo and button. The optional eventFilter
// is installed on the combo alone; this object filters the container.
QWidget *SerialPortSelector::createWidget(QWidget *parent, QObject *eventFilter)
{
    auto *container = new QWidget(parent);
    m_container = container;
    container->installEventFilter(this);
    auto *layout = new QHBoxLayout(container);
    layout->setContentsMargins(8, 3, 8, 3);
    layout->setSpacing(5);
    layout->setAlignment(Qt::AlignVCenter);

    auto *label = new QLabel(container);
    m_label = label;
    label->setAlignment(Qt::AlignVCenter);
    label->setStyleSheet(QStringLiteral("color: white;"));

    m_combo = new QComboBox(container);
    m_combo->setObjectName(QStringLiteral("serialPortCombo"));
    m_combo->setMinimumWidth(220);
    m_combo->setMaximumWidth(320);
    // The width follows the 18-character minimum, not the longest entry, so a long port
    // description does not stretch the corner.
    m_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_combo->setMinimumContentsLength(18);
    m_combo->setFixedHeight(24);
    if (eventFilter)
        m_combo->installEventFilter(eventFilter);

    auto *bluetoothButton = new QToolButton(container);
    m_bluetoothButton = bluetoothButton;
    bluetoothButton->setObjectName(QStringLiteral("bluetoothButton"));
    bluetoothButton->setAutoRaise(true);
    bluetoothButton->setFixedSize(24, 24);
    bluetoothButton->setCursor(Qt::PointingHandCursor);
    bluetoothButton->setIconSize(QSize(18, 18));
    bluetoothButton->setIcon(bluetoothIcon());

    // Sets texts through the member pointers, so it comes after all three widgets exist.
    retranslate();
    layout->addWidget(label, 0, Qt::AlignVCenter);
    layout->addWidget(m_combo, 0, Qt::AlignVCenter);
    layout->addWidget(bluetoothButton, 0, Qt::AlignVCenter);

    connect(m_combo, &QComboBox::currentIndexChanged, this, [this](int) {
        // Entries coming and going during refresh() are not the user's choice.
        if (m_refreshing)
            return;
        setSelectedPortName(m_combo->currentData().toString(), true);
    });
    // The main window connects bluetoothButton's clicked to the opening of a Bluetooth panel.

    const SerialPortSettings stored = SerialPortSettings::load();
    // Not persisted, as the value has just come from the settings.
    if (stored.selected)
        setSelectedPortName(stored.port, false);
    // Fills the combo also when no choice was stored.
    refresh();
    return container;
}

void SerialPortSelector::retranslate()
{
    // The selector's texts belong to the main window's catalogue.
    if (m_label)
        m_label->setText(QCoreApplication::translate("MainWindow", "COM:"));
    if (m_combo)
        m_combo->setToolTip(QCoreApplication::translate("MainWindow", "VEK communication port"));
    if (m_bluetoothButton)
        m_bluetoothButton->setToolTip(QCoreApplication::translate("MainWindow", "Bluetooth"));
}

bool SerialPortSelector::eventFilter(QObject *watched, QEvent *event)
{
    // Qt sends LanguageChange to the container, which this plain QObject would not receive itself.
    // The list is rebuilt too, so that buildList() supplies its texts anew.
    if (watched == m_container && event->type() == QEvent::LanguageChange) {
        retranslate();
        refresh();
    }
    return QObject::eventFilter(watched, event);
}

void SerialPortSelector::refresh()
{
    if (!m_combo)
        return;

    // The former blocking state is put back at the end, so a caller that had blocked the signals
    // itself keeps them blocked.
    const bool wasBlocked = m_combo->blockSignals(true);
    m_refreshing = true;

    // The current entry's data is read before clear() discards it, so the new list can take it
    // into account.
    const SerialPortChoice::List list = m_choice.buildList(m_combo->currentData().toString());
    m_combo->clear();
    for (const SerialPortChoice::Item &item : list.items)
        m_combo->addItem(item.text, item.data);
    m_combo->setCurrentIndex(list.current);

    m_refreshing = false;
    m_combo->blockSignals(wasBlocked);
}

QString SerialPortSelector::selectedPortName() const
{
    // Before the combo exists, an empty name is passed and m_choice decides alone.
    return m_choice.portToUse(m_combo ? m_combo->currentData().toString() : QString());
}

void SerialPortSelector::setSelectedPortName(const QString &name, bool persist)
{
    // The choice is recorded first, even without a combo or during a refresh; only the display
    // below is skipped then.
    m_choice.choose(name, persist);
    if (!m_combo || m_refreshing)
        return;
    // Searches for what m_choice now holds, by whole name and case: "COM3" matches neither "com3"
    // nor "COM30".
    const int index = m_combo->findData(m_choice.chosen(), Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // The port is not among the entries, so the list is rebuilt around the new choice.
    if (index < 0) {
        refresh();
        return;
    }
    // Otherwise the index change would call this method again with persist set to true, storing a
    // choice that was meant to be temporary.
    const QSignalBlocker blocker(m_combo);
    m_combo->setCurrentIndex(index);
}

void SerialPortSelector::applyStoredChoice()
{
    const SerialPortSettings stored = SerialPortSettings::load();
    // With nothing stored, an empty name replaces the earlier choice.
    setSelectedPortName(stored.selected ? stored.port : QString(), false);
}

// Returns true with a usable name in port, or false when there are no ports, the user cancels or
// the name comes out empty. The user is asked only if no port is chosen yet.
bool SerialPortSelector::selectPort(const QString &title, QString &port, const SerialPortChoice::EntryLabel &label,
                                    QWidget *owner)
{
    const QString stored = selectedPortName();
    if (!stored.isEmpty()) {
        port = stored;
        qCInfo(logSerial) << "Using stored COM port" << port << "for" << title;
        return true;
    }

    const QStringList entries = m_choice.pickEntries(label);
    if (entries.isEmpty()) {
        QMessageBox::warning(owner, title, QCoreApplication::translate("MainWindow", "No serial ports found."), QMessageBox::Ok);
        return false;
    }

    bool accepted = false;
    // The first entry is preselected and free typing is off, so the result is one of the entries.
    const QString chosen = QInputDialog::getItem(owner, title, QCoreApplication::translate("MainWindow", "Select COM port:"), entries,
                                                 0, false, &accepted);
    if (!accepted || chosen.isEmpty())
        return false;

    // The picked text is an entry made for display, so it is turned into a port name before being
    // stored and returned.
    port = normalizePortName(chosen);
    // Persisted, so the next call finds it and does not ask again.
    setSelectedPortName(port, true);
    qCInfo(logSerial) << "User selected COM port" << port << "for" << title;
    return !port.isEmpty();
}

bool SerialPortSelector::selectPort(const QString &title, QString &port,
                                    const std::function<QString(const QSerialPortInfo &)> &label, QWidget *owner)
{
    // Stays empty when label is empty; wrapping an empty function would throw
    // std::bad_function_call once called.
    SerialPortChoice::EntryLabel entryLabel;
    if (label) {
        // A listed port without a system record is looked up by its name.
        entryLabel = [label](const SerialPortEntry &entry) {
            return label(entry.info.isNull() ? QSerialPortInfo(entry.portName) : entry.info);
        };
    }
    return selectPort(title, port, entryLabel, owner);
}
