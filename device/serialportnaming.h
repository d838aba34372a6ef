#pragma once

#include <QString>

class QSerialPortInfo;
struct SerialPortEntry;

// Port names exist in two forms: the plain one that is shown and stored, and the one
// that opens the port. On Windows a COM port above 9 needs the device prefix \\.\ in
// front to open; elsewhere a name (ttyUSB0) or a device path (/dev/pts/3) is used as is.
namespace SerialPortNaming {

enum class Platform { Windows, Unix };

constexpr Platform nativePlatform()
{
#ifdef Q_OS_WIN
    return Platform::Windows;
#else
    return Platform::Unix;
#endif
}

// The four characters backslash, backslash, full stop, backslash.
QString devicePrefix();

} // namespace SerialPortNaming

// The port name inside a label such as "USB Serial Port (COM12)", or the first word of
// a bare name, in the form that opens the port.
QString normalizePortName(const QString &label,
                          SerialPortNaming::Platform platform = SerialPortNaming::nativePlatform());

// The name trimmed and without the device prefix.
QString plainSerialPortName(QString name);

// Long label: "description - manufacturer (port)", falling back to fewer parts.
QString formatDetailedPortLabel(const QString &portName, const QString &description,
                                const QString &manufacturer, const QString &serialNumber);
QString formatDetailedPortLabel(const QSerialPortInfo &port);
QString formatDetailedPortLabel(const SerialPortEntry &port);

// Short label: "serial number (port)" or "description (port)".
QString formatClockPortLabel(const QString &portName, const QString &description,
                             const QString &serialNumber);
QString formatClockPortLabel(const QSerialPortInfo &port);
QString formatClockPortLabel(const SerialPortEntry &port);
