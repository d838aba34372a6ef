/*
 * Combines one remembered port name with the live port list and the stored settings. The
 * selector's current data outranks the remembered name, which outranks the stored choice. Building
 * the list replaces the remembered name with the selected entry's data, so a port that has
 * vanished is forgotten here while the stored choice stays for the next build.
 */
#include "serialportchoice.h"

#include "applogger.h"
#include "qtserialportenumerator.h"
#include "serialportnaming.h"
#include "serialportsettings.h"

#include <QCoreApplication>

// A null enumerator is replaced at once, so the other methods dereference m_ports unchecked.
SerialPortChoice::SerialPortChoice(std::shared_ptr<const SerialPortEnumerator> ports)
    : m_ports(ports ? std::move(ports) : std::make_shared<QtSerialPortEnumerator>())
{
}

SerialPortChoice::List SerialPortChoice::buildList(const QString &currentData)
{
    QString wanted = currentData.trimmed();
    if (wanted.isEmpty())
        wanted = m_chosen;
    if (wanted.isEmpty())
        wanted = SerialPortSettings::load().chosenPort();

    // The selector's texts belong to the main window's catalogue.
    List list;
    list.items.append({QCoreApplication::translate("MainWindow", "Select COM port"), QString()});
    // -1 means no match yet. Index 0 is the placeholder, so the first port has index 1.
    int selectedIndex = -1;
    QStringList listed;
    const QList<SerialPortEntry> ports = m_ports->availablePorts();
    for (const SerialPortEntry &port : ports) {
        const QString name = normalizePortName(port.portName);
        // The data is the opening form: on Windows COM12 carries \\.\COM12, and wanted is compared
        // in that form.
        list.items.append({formatDetailedPortLabel(port), name});
        // A stored device path (/dev/ttyUSB0) names the same port as its listed name.
        if (!wanted.isEmpty()
            && (wanted.compare(name, Qt::CaseInsensitive) == 0
                || wanted.compare(port.systemLocation, Qt::CaseInsensitive) == 0))
            selectedIndex = int(list.items.size()) - 1;
        listed.append(QStringLiteral("%1 %2").arg(name, port.description.trimmed()));
    }
    // The missing port is only shown: its data is empty and the index falls back to the
    // placeholder.
    if (!wanted.isEmpty() && selectedIndex < 0)
        list.items.append({QCoreApplication::translate("MainWindow", "%1 (not found)").arg(plainSerialPortName(wanted)), QString()});

    list.current = selectedIndex >= 0 ? selectedIndex : 0;
    m_chosen = list.items.at(list.current).data.trimmed();
    qCInfo(logSerial) << "Available ports" << listed << "selected" << m_chosen;
    return list;
}

QString SerialPortChoice::portToUse(const QString &currentData) const
{
    const QString current = currentData.trimmed();
    if (!current.isEmpty())
        return current;
    if (!m_chosen.isEmpty())
        return m_chosen;
    return SerialPortSettings::load().chosenPort();
}

void SerialPortChoice::choose(const QString &name, bool persist)
{
    m_chosen = normalizePortName(name);
    qCInfo(logSerial) << "Selected COM port" << m_chosen << "persist" << (persist ? "true" : "false");
    // Without persist the choice lives only in this object and the stored one is unchanged.
    if (persist)
        SerialPortSettings::storeChoice(m_chosen);
}

QStringList SerialPortChoice::pickEntries(const EntryLabel &label) const
{
    QStringList entries;
    const QList<SerialPortEntry> ports = m_ports->availablePorts();
    // An empty label function falls back to the bare port name.
    for (const SerialPortEntry &port : ports)
        entries.append(label ? label(port) : port.portName);
    return entries;
}
