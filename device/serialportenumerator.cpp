/*
 * Copies the port's texts into plain fields and keeps the system record beside them for callers
 * that need it.
 */
#include "serialportenumerator.h"

SerialPortEntry SerialPortEntry::fromInfo(const QSerialPortInfo &info)
{
    SerialPortEntry entry;
    entry.portName = info.portName();
    entry.systemLocation = info.systemLocation();
    entry.description = info.description();
    entry.manufacturer = info.manufacturer();
    entry.serialNumber = info.serialNumber();
    entry.info = info;
    return entry;
}
