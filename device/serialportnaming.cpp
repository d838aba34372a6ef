/*
 * Translates between port labels, plain names and the names that open a port, and builds the
 * labels. Normalizing undoes a label: it pulls the name out of the brackets and adds the device
 * prefix where Windows needs it. The plain form takes that prefix off again. The overloads for
 * port records pass their fields to the text versions, so each fallback order is kept in one
 * place.
 */
#include "serialportnaming.h"

#include "serialportenumerator.h"

#include <QSerialPortInfo>

QString SerialPortNaming::devicePrefix()
{
    return QStringLiteral("\\\\.\\");
}

QString normalizePortName(const QString &label, SerialPortNaming::Platform platform)
{
    QString name;
    // The first bracketed group counts: "USB Serial Port (COM3) - Maker (COM3)" leaves "COM3"
    // after the cuts at the next opening and the first closing bracket.
    const qsizetype open = label.indexOf(QLatin1Char('('));
    if (open >= 0 && label.contains(QLatin1Char(')'))) {
        QString inner = label.mid(open + 1);
        const qsizetype nextOpen = inner.indexOf(QLatin1Char('('));
        if (nextOpen >= 0)
            inner.truncate(nextOpen);
        const qsizetype close = inner.indexOf(QLatin1Char(')'));
        if (close >= 0)
            inner.truncate(close);
        name = inner.trimmed();
    } else {
        // Without a bracket pair the name ends at the first blank: "COM3 USB" gives "COM3".
        const qsizetype blank = label.indexOf(QLatin1Char(' '));
        name = (blank >= 0 ? label.left(blank) : label).trimmed();
    }

    // COM12 becomes \\.\COM12 and COM9 stays as it is. A name that already has the prefix does not
    // start with COM, so normalizing twice adds nothing.
    if (platform == SerialPortNaming::Platform::Windows
        && name.startsWith(QLatin1String("COM"), Qt::CaseInsensitive)) {
        const QString digits = name.mid(3);
        bool ok = !digits.isEmpty();
        // Checked digit by digit because toInt would also take a sign, as in "COM+12".
        for (const QChar c : digits)
            ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        // toInt clears ok when the number overflows an int, and the name is then left unchanged.
        const int number = ok ? digits.toInt(&ok, 10) : 0;
        if (ok && number > 9)
            name.prepend(SerialPortNaming::devicePrefix());
    }
    return name;
}

QString plainSerialPortName(QString name)
{
    name = name.trimmed();
    if (name.startsWith(SerialPortNaming::devicePrefix()))
        name.remove(0, SerialPortNaming::devicePrefix().size());
    return name;
}

// Both values go into one arg call, so a "%2" inside a description is not taken for the port's
// place.
static QString withPort(const QString &text, const QString &portName)
{
    return QStringLiteral("%1 (%2)").arg(text, portName);
}

// The serial number is used only when description and manufacturer are both empty; with nothing
// but a port name, the label has no brackets.
QString formatDetailedPortLabel(const QString &portName, const QString &description,
                                const QString &manufacturer, const QString &serialNumber)
{
    if (!description.isEmpty() && !manufacturer.isEmpty())
        return withPort(description + QStringLiteral(" - ") + manufacturer, portName);
    if (!description.isEmpty())
        return withPort(description, portName);
    if (!manufacturer.isEmpty())
        return withPort(manufacturer, portName);
    if (!serialNumber.isEmpty())
        return withPort(serialNumber, portName);
    return portName;
}

QString formatDetailedPortLabel(const QSerialPortInfo &port)
{
    return formatDetailedPortLabel(port.portName(), port.description(), port.manufacturer(),
                                   port.serialNumber());
}

// Here the serial number comes before the description, the reverse of the detailed label.
QString formatClockPortLabel(const QString &portName, const QString &description,
                             const QString &serialNumber)
{
    if (!serialNumber.isEmpty())
        return withPort(serialNumber, portName);
    if (!description.isEmpty())
        return withPort(description, portName);
    return portName;
}

QString formatClockPortLabel(const QSerialPortInfo &port)
{
    return formatClockPortLabel(port.portName(), port.description(), port.serialNumber());
}

QString formatDetailedPortLabel(const SerialPortEntry &port)
{
    return formatDetailedPortLabel(port.portName, port.description, port.manufacturer, port.serialNumber);
}

QString formatClockPortLabel(const SerialPortEntry &port)
{
    return formatClockPortLabel(port.portName, port.description, port.serialNumber);
}
