#pragma once

#include "serialportenumerator.h"

// A list of ports given by the caller; a machine's real ports play no part.
class FixedSerialPortEnumerator : public SerialPortEnumerator
{
public:
    FixedSerialPortEnumerator() = default;
    explicit FixedSerialPortEnumerator(QList<SerialPortEntry> ports);

    void setPorts(QList<SerialPortEntry> ports);
    QList<SerialPortEntry> availablePorts() const override;

    // A port named name at /dev/name.
    static SerialPortEntry entry(const QString &name, const QString &description = {},
                                 const QString &manufacturer = {}, const QString &serialNumber = {});

private:
    QList<SerialPortEntry> m_ports;
};
