/*
 * Turns a backend choice into a ready BleBackend object. create() normalises the name and branches
 * on it; the system branch runs the installed maker. A missing maker, a failed one or an unknown
 * name gives an UnavailableBackend with a reason, so callers get an object and not null. The maker
 * sits in one shared slot behind a mutex, and installing another affects later create() calls
 * only.
 */
#include "blebackendfactory.h"

#include "simulatedbackend.h"
#include "unavailablebackend.h"

#include <QObject>

#include <mutex>

namespace {

std::mutex &makerMutex()
{
    static std::mutex mutex;
    return mutex;
}

BleBackendFactory::Maker &systemMaker()
{
    static BleBackendFactory::Maker maker;
    return maker;
}

std::unique_ptr<BleBackend> systemBackend(bool explicitChoice)
{
    BleBackendFactory::Maker maker;
    {
        // The maker is copied under the lock and called after its release, so a slow maker holds
        // up nobody and may itself call setSystemBackendMaker().
        std::lock_guard lock(makerMutex());
        maker = systemMaker();
    }
    if (!maker)
        return std::make_unique<UnavailableBackend>(QObject::tr("Bluetooth LE support is not built into this program."));
    std::unique_ptr<BleBackend> backend = maker();
    if (!backend)
        return std::make_unique<UnavailableBackend>(QObject::tr("No Bluetooth LE adapter found."));
    // Asked for by name, the system's backend is kept even without an adapter, to show its reason.
    // One still finding out is kept too: it answers as unavailable if it turns out so.
    if (!explicitChoice && backend->availabilityKnown() && !backend->available())
        return std::make_unique<UnavailableBackend>(backend->unavailableReason());
    return backend;
}

} // namespace

void BleBackendFactory::setSystemBackendMaker(Maker maker)
{
    std::lock_guard lock(makerMutex());
    systemMaker() = std::move(maker);
}

std::unique_ptr<BleBackend> BleBackendFactory::create(const QString &choice)
{
    // The variable is read only for a truly empty choice: " SIM " becomes "sim", while a choice of
    // blanks trims to nothing and selects the system's backend without reading it.
    const QString name = (choice.isEmpty() ? qEnvironmentVariable("MEROVAN_BLE_BACKEND") : choice).trimmed().toLower();
    if (name.isEmpty())
        return systemBackend(false);
    if (name == QLatin1String("qt"))
        return systemBackend(true);
    if (name == QLatin1String("sim"))
        return createDemoSimulation();
    if (name == QLatin1String("none"))
        return std::make_unique<UnavailableBackend>(QObject::tr("Bluetooth LE is switched off."));
    return std::make_unique<UnavailableBackend>(QObject::tr("Unknown Bluetooth LE backend: %1").arg(name));
}

std::unique_ptr<BleBackend> BleBackendFactory::createDemoSimulation()
{
    auto backend = std::make_unique<SimulatedBackend>();
    auto device = backend->addDevice(0x00A0B0C0D0E1ull, QStringLiteral("Vek Simulator"));
    device->setAdvertisingIntervalMs(300);
    auto farther = backend->addDevice(0x00A0B0C0D0E2ull, QStringLiteral("Vek Simulator 2"));
    farther->setAdvertisingIntervalMs(300);
    farther->setRssiScript({-72});
    return backend;
}
