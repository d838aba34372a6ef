/*
 * Reads and writes the port choice as two keys that belong together: the name and the flag that
 * says it was chosen. Names are stored plain and gain the opening form only when the chosen port
 * is asked for.
 */
#include "serialportsettings.h"

#include "serialportnaming.h"
#include "startup.h"

#include <QSettings>

namespace {

const QString kComKey = QStringLiteral("vek/com");
const QString kComSelectedKey = QStringLiteral("vek/comSelected");

// The main store, whatever names the running application carries.
QSettings mainStore()
{
    // QSettings cannot be copied; the returned temporary is built directly in the caller.
    return QSettings(QString::fromLatin1(Startup::kOrganizationName), QString::fromLatin1(Startup::kApplicationName));
}

} // namespace

SerialPortSettings SerialPortSettings::load()
{
    const QSettings settings = mainStore();
    SerialPortSettings stored;
    stored.hasPort = settings.contains(kComKey);
    stored.port = settings.value(kComKey).toString();
    stored.selected = settings.value(kComSelectedKey, false).toBool();
    return stored;
}

QString SerialPortSettings::chosenPort() const
{
    // A stored port without the flag is ignored. With it, "COM12" comes back as \\.\COM12 on
    // Windows.
    return selected ? normalizePortName(port) : QString();
}

void SerialPortSettings::storeChoice(const QString &name)
{
    QSettings settings = mainStore();
    const QString plain = plainSerialPortName(name);
    if (!plain.isEmpty()) {
        settings.setValue(kComKey, plain);
        settings.setValue(kComSelectedKey, true);
    } else {
        settings.remove(kComKey);
        settings.setValue(kComSelectedKey, false);
    }
}

void SerialPortSettings::storePort(const QString &name)
{
    // Stores the name as given and leaves the flag alone.
    mainStore().setValue(kComKey, name);
}
