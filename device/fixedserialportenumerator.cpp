/*
 * Answers port queries from a stored list that the caller can replace at any time.
 */
#include "fixedserialportenumerator.h"

FixedSerialPortEnumerator::FixedSerialPortEnumerator(QList<SerialPortEntry> ports)
    : m_ports(std::move(ports))
{
}

void FixedSerialPortEnumerator::setPorts(QList<SerialPortEntry> ports)
{
    // Lists handed out earlier by availablePorts() are separate values and keep their old entries.
    m_ports = std::move(ports);
}

QList<SerialPortEntry> FixedSerialPortEnumerator::availablePorts() const
{
    return m_ports;
}

SerialPortEntry FixedSerialPortEnumerator::entry(const QString &name, const QString &description,
                                                 const QString &manufacturer, const QString &serialNumber)
{
    SerialPortEntry e;
    e.portName = name;
    // The name goes in without its directory: "ttyUSB0" gives "/dev/ttyUSB0".
    e.systemLocation = QStringLiteral("/dev/") + name;
    e.description = description;
    e.manufacturer = manufacturer;
    e.serialNumber = serialNumber;
    return e;
}
