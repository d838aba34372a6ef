#include "teststart.h"
#include "blesessiontesting.h"
#include "bleprotocol.h"

#include <QTest>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

using namespace BleSessionTesting;

// Sends, drains and keepalives run on three threads while a fourth closes the session, and the
// device's answers arrive from the simulator's delivery thread, round after round; run under
// ThreadSanitizer.
class TestBleSessionStress : public QObject
{
    Q_OBJECT

private slots:
    void closeAgainstSends();
};

void TestBleSessionStress::closeAgainstSends()
{
    constexpr int kRounds = 2000;
    const QString notOpen = QStringLiteral("BLE session is not open");

    CountingBackend backend;
    BleTiming timing = sessionTiming();
    timing.sendPauseMs = 0;
    backend.setTiming(timing);
    auto sim = backend.addDevice(kAddress, QStringLiteral("Vek"));
    sim->setLatencyMs(0);
    sim->setChunkSize(7);

    std::atomic<int> faults{0};
    std::atomic<int> answered{0};
    std::atomic<int> refused{0};
    std::mt19937 random(20261227);
    for (int round = 0; round < kRounds; ++round) {
        BleSessionResult opened = bleOpenSession(backend, addressText(), BleAddressType::Public, sim->deviceId());
        QVERIFY2(opened.session, qPrintable(opened.error));
        const int closeAfter = int(random() % 4);
        // Half the rounds close by hand; in the others the last reference closes.
        const bool closeByHand = round % 2 == 0;
        std::atomic<int> started{0};

        auto worker = [&](std::shared_ptr<BleSession> session, int kind) {
            ++started;
            for (int i = 0; i < 4; ++i) {
                const bool closedBefore = session->closed;
                BleSessionResult result;
                if (kind == 0)
                    result = bleSendOnSession(session, BleProtocol::buildDeviceSerialRequest(), 5000, true);
                else if (kind == 1)
                    result = bleSendOnSessionAndDrain(session, BleProtocol::buildDeviceSerialRequest(), 5000);
                else
                    bleSessionKeepalive(session);
                if (kind == 2)
                    continue;
                if (closedBefore && result.error != notOpen)
                    ++faults;
                if (result.error.isEmpty()) {
                    // One command at a time: each gets its own whole answer.
                    if (result.payload == QByteArray("SIM00001", 9))
                        ++answered;
                    else
                        ++faults;
                } else if (result.error == notOpen) {
                    ++refused;
                } else {
                    ++faults;
                }
            }
            // After the close every call is refused.
            if (session->closed && bleSendOnSession(session, BleProtocol::buildRcRequest(), 10, true).error != notOpen)
                ++faults;
        };

        std::vector<std::thread> threads;
        for (int kind = 0; kind < 3; ++kind)
            threads.emplace_back(worker, opened.session, kind);
        std::thread closer([&, session = opened.session]() mutable {
            while (started < closeAfter)
                std::this_thread::yield();
            if (closeByHand)
                bleCloseSession(session);
            else
                session.reset();
        });
        opened.session.reset();
        closer.join();
        for (std::thread &t : threads)
            t.join();
    }

    QCOMPARE(faults.load(), 0);
    // Both sides of the race were met: commands answered, and commands refused after a close.
    QVERIFY(answered.load() > 0);
    QVERIFY(refused.load() > 0);
    // Every session closed exactly once: three subscriptions ended and switched off each.
    QCOMPARE(backend.counters->unsubscribes.load(), 3 * kRounds);
    QCOMPARE(backend.counters->configurationsOff.load(), 3 * kRounds);
}

MEROVAN_TEST_GUILESS_MAIN(TestBleSessionStress)
#include "tst_blesessionstress.moc"
