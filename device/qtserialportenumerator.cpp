/*
 * Converts the records from one QSerialPortInfo query into plain entries, in the same order; no
 * ports gives an empty list.
 */
#include "qtserialportenumerator.h"

QList<SerialPortEntry> QtSerialPortEnumerator::availablePorts() const
{
    QList<SerialPortEntry> entries;
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : ports)
        entries.append(SerialPortEntry::fromInfo(info));
    return entries;
}
