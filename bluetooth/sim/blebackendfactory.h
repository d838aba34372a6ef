#pragma once

// Chooses the Bluetooth LE backend: MEROVAN_BLE_BACKEND = qt | sim | none; without it the
// system's backend when it is built and an adapter exists, else none.

#include "blebackend.h"

#include <functional>
#include <memory>

namespace BleBackendFactory {

using Maker = std::function<std::unique_ptr<BleBackend>()>;

// The system's backend, installed by the code that provides it; none by default.
void setSystemBackendMaker(Maker maker);

// `choice` as the variable would give it; an empty choice reads the variable.
std::unique_ptr<BleBackend> create(const QString &choice = QString());

// A simulated backend with two devices, a near and a farther one, to try the panel without a
// radio.
std::unique_ptr<BleBackend> createDemoSimulation();

} // namespace BleBackendFactory
