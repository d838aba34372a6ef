#include "teststart.h"
#include "bleoperationstesting.h"
#include "bluetoothscan.h"
#include "simulatedbackend.h"

#include <QMutexLocker>
#include <QSet>
#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

using namespace BleOperationsTesting;

// Scans start and end on several threads while eight devices advertise from threads of their
// own and a reader copies the progress; run under ThreadSanitizer.
class TestBleScanStress : public QObject
{
    Q_OBJECT

private slots:
    void scansWhileDevicesAdvertise();
};

void TestBleScanStress::scansWhileDevicesAdvertise()
{
    constexpr int kDevices = 8;
    constexpr int kScanners = 4;
    constexpr int kRounds = 6;

    SimulatedBackend backend;
    BleTiming timing = fastTiming();
    timing.minimumScanMs = 1;
    backend.setTiming(timing);
    for (int i = 0; i < kDevices; ++i) {
        auto device = backend.addDevice(0x100 + quint64(i), QStringLiteral("Vek %1").arg(i));
        device->setAdvertisingIntervalMs(1);
        device->setRssiScript({-40, -70, -55});
        device->setEmptyNameAdvertisements(i % 3);
    }

    auto progress = QSharedPointer<BluetoothScanProgress>::create();
    std::atomic<bool> done{false};
    std::atomic<int> faults{0};
    std::thread reader([&] {
        while (!done) {
            QMutexLocker lock(&progress->mutex);
            const QList<BluetoothDeviceEntry> devices = progress->devices;
            const QStringList log = progress->log;
            lock.unlock();
            // A copy is whole: a device is listed only once its line is in the log.
            if (!devices.isEmpty() && log.isEmpty())
                ++faults;
            std::this_thread::yield();
        }
    });

    std::atomic<int> heard{0};
    std::vector<std::thread> scanners;
    for (int s = 0; s < kScanners; ++s) {
        scanners.emplace_back([&, s] {
            for (int round = 0; round < kRounds; ++round) {
                BluetoothScanResult result;
                // Half the scans publish into the shared record, half publish nothing.
                if ((s + round) % 2 == 0)
                    scanWindowsBluetoothLeAdvertisements(backend, result, 20 + 5 * round, progress);
                else
                    scanWindowsBluetoothLeAdvertisements(backend, result, 20 + 5 * round);
                if (!result.error.isEmpty())
                    ++faults;
                // Each device once, with the id and name its object gives.
                QSet<QString> addresses;
                for (const BluetoothDeviceEntry &entry : std::as_const(result.devices)) {
                    addresses.insert(entry.address);
                    if (entry.deviceId.isEmpty() || !entry.label.startsWith(QLatin1String("Vek ")))
                        ++faults;
                }
                if (addresses.size() != result.devices.size())
                    ++faults;
                heard += int(result.devices.size());
            }
        });
    }
    for (std::thread &scanner : scanners)
        scanner.join();
    done = true;
    reader.join();

    QCOMPARE(faults.load(), 0);
    QVERIFY(heard.load() > 0);
    QMutexLocker lock(&progress->mutex);
    QVERIFY(!progress->devices.isEmpty());
    QVERIFY(progress->log.size() > 1);
}

MEROVAN_TEST_GUILESS_MAIN(TestBleScanStress)
#include "tst_blescanstress.moc"
