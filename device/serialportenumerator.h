#pragma once

#include <QList>
#include <QSerialPortInfo>
#include <QString>

// One serial port as the system lists it.
struct SerialPortEntry {
    QString portName;       // ttyUSB0, COM3
    QString systemLocation; // /dev/ttyUSB0
    QString description;
    QString manufacturer;
    QString serialNumber;
    // The system's own record when the port came from it; null for a listed one.
    QSerialPortInfo info;

    static SerialPortEntry fromInfo(const QSerialPortInfo &info);
};

// Lists the serial ports present, in the system's order.
class SerialPortEnumerator
{
public:
    virtual ~SerialPortEnumerator() = default;
    virtual QList<SerialPortEntry> availablePorts() const = 0;
};
