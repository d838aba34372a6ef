/*
 * Runs pairWindowsBluetoothLeDevice against simulated backends and checks the error it returns,
 * the TX and RX lines in its log and the pair() calls it made. The expected logs show the path:
 * without a device id it looks for one by a scan and then by opening the device, it unpairs first
 * if a repair is forced, and then it makes up to six attempts until one succeeds. A test sets up
 * the backend and the simulated device before the pairing call, because the call has finished when
 * it returns. The log texts are compared word for word, so a changed wording breaks these tests.
 */
#include "teststart.h"
#include "applogger.h"
#include "bleoperationstesting.h"
#include "bletext.h"
#include "capturedlog.h"
#include "bluetoothpairing.h"
#include "simulatedbackend.h"
#include "unavailablebackend.h"

#include <QTest>

#include <mutex>
#include <thread>

using namespace BleOperationsTesting;

namespace {

// The same address in two forms: the number creates the simulated device, the text goes to the
// pairing call. Change both together, or the lookup by address no longer finds the device.
constexpr quint64 kAddress = 0x00A1B2C3D4E5ull;
const QString kAddressText = QStringLiteral("00:A1:B2:C3:D4:E5");

// In the order in which the attempts are made, since attemptOutcomes() takes the label of attempt
// i from position i. The three custom attempts come first, then the same three levels without
// custom.
const QStringList kAttemptLabels{
    QStringLiteral("Custom EncryptionAndAuthentication"), QStringLiteral("Custom Encryption"),
    QStringLiteral("Custom Default"), QStringLiteral("EncryptionAndAuthentication"),
    QStringLiteral("Encryption"), QStringLiteral("Default")};

// Records every pairing call; `failWith` makes each one fail with that text.
class PairRecordingBackend : public SimulatedBackend
{
public:
    // The arguments of one pair() call, apart from the device id and the callback.
    struct Call
    {
        bool custom;
        unsigned kinds;
        int level;
        int timeoutMs;
    };
    // Guards `calls` while pair() appends. The tests read the list without it, after the pairing
    // call has returned.
    std::mutex mutex;
    QList<Call> calls;
    // Empty means that the call goes on to the simulated device.
    QString failWith;

    // The call is recorded before its outcome is decided, so failed attempts count too. With
    // `failWith` set the simulated device is not asked: its pairing state stays as it was and the
    // callback is not run.
    BlePairResult pair(const QString &deviceId, bool custom, unsigned kinds, int protectionLevel,
                       PairingRequestCallback callback, int timeoutMs) override
    {
        {
            // The lock covers only the append. It is released before the base class runs, which
            // gets the callback and a time limit and so can take a while.
            std::lock_guard lock(mutex);
            calls.append({custom, kinds, protectionLevel, timeoutMs});
        }
        if (!failWith.isEmpty()) {
            BlePairResult failed;
            failed.error = failWith;
            return failed;
        }
        return SimulatedBackend::pair(deviceId, custom, kinds, protectionLevel, std::move(callback), timeoutMs);
    }
};

// Hears no advertisement.
class DeafBackend : public SimulatedBackend
{
public:
    // Reports success without calling back, so the scan ends with nothing found instead of with an
    // error.
    BleCallResult watchAdvertisements(int, AdvertisementCallback) override { return {true, QString()}; }
};

// Hears one advertisement of every device, from another thread.
class HeardOnceBackend : public SimulatedBackend
{
public:
    // The callback runs on a thread other than the caller's, so code that passes without locking
    // on one thread gets a second one here.
    BleCallResult watchAdvertisements(int, AdvertisementCallback callback) override
    {
        // Capturing by reference works only because the thread is joined before this function
        // returns; `callback` would be gone otherwise.
        std::thread sender([&] {
            for (const auto &device : devices())
                callback(device->nextAdvertisement());
        });
        sender.join();
        return {true, QString()};
    }
};

} // namespace

// The slots share no state: each builds its own backend, so they can run alone or in another
// order.
class TestBluetoothPairing : public QObject
{
    Q_OBJECT

private slots:
    void pairedNeedsNoAttempt();
    void forcedRepair_data();
    void forcedRepair();
    void attemptOutcomes_data();
    void attemptOutcomes();
    void attemptsFailWithAnError();
    void pairingRequests_data();
    void pairingRequests();
    void idFromTheRefreshScan();
    void idByOpening();
    void noDeviceId();
    void unavailableBackend();
    void startLineInAppCategory();
};

// Without a forced repair, a paired device ends the run after its state has been read: two log
// lines, no error and no pair() call.
void TestBluetoothPairing::pairedNeedsNoAttempt()
{
    PairRecordingBackend backend;
    backend.setTiming(fastTiming());
    auto sim = backend.addDevice(kAddress, QStringLiteral("Vek"));
    sim->setPaired(true);

    const BluetoothConnectResult result = pairWindowsBluetoothLeDevice(backend, kAddressText, 0, sim->deviceId(), false);
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    QCOMPARE(lineTexts(result.log),
             (QStringList{QStringLiteral("TX PAIR addr=%1").arg(kAddressText), QStringLiteral("RX PAIR paired=yes canPair=yes")}));
    QVERIFY(backend.calls.isEmpty());
}

// An unpair step is expected only where there is a pairing to remove. Forcing a repair on an
// unpaired device goes straight to the attempts.
void TestBluetoothPairing::forcedRepair_data()
{
    QTest::addColumn<bool>("paired");
    QTest::addColumn<bool>("unpairs");
    QTest::newRow("paired device") << true << true;
    QTest::newRow("device not paired") << false << false;
}

void TestBluetoothPairing::forcedRepair()
{
    QFETCH(bool, paired);
    QFETCH(bool, unpairs);
    PairRecordingBackend backend;
    backend.setTiming(fastTiming());
    auto sim = backend.addDevice(kAddress, QStringLiteral("Vek"));
    sim->setPaired(paired);

    const BluetoothConnectResult result = pairWindowsBluetoothLeDevice(backend, kAddressText, 0, sim->deviceId(), true);
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    const QStringList texts = lineTexts(result.log);
    // The index is -1 when the line is missing, so `unpair >= 0` tells whether the step took
    // place.
    const qsizetype unpair = texts.indexOf(QStringLiteral("TX PAIR forceRepair=unpair"));
    QCOMPARE(unpair >= 0, unpairs);
    if (unpairs) {
        // The answer has to follow its request directly, and the first custom attempt has to come
        // later. An attempt made before the unpairing would meet the old pairing.
        QCOMPARE(texts.value(unpair + 1), QStringLiteral("RX PAIR forceRepair=unpair ok=true error=none"));
        QVERIFY(texts.indexOf(QStringLiteral("TX PAIR custom=Custom EncryptionAndAuthentication kinds=ConfirmOnly|DisplayPin|ConfirmPinMatch")) > unpair);
    }
    // The first attempt succeeds in both rows, so the other five must not be made.
    QCOMPARE(backend.calls.size(), 1);
    QCOMPARE(texts.last(), QStringLiteral("RX PAIR protection=Custom EncryptionAndAuthentication status=Paired used=Encryption"));
    QVERIFY(sim->paired());
}

// `statuses` holds what the simulated device answers, one entry for each attempt. The run stops at
// the first Paired or AlreadyPaired: Failed, AlreadyPaired gives 2 attempts and no error.
void TestBluetoothPairing::attemptOutcomes_data()
{
    QTest::addColumn<QList<int>>("statuses");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<QString>("error");

    using S = QList<int>;
    QTest::newRow("first") << S{BlePairingStatus::Paired} << 1 << QString();
    QTest::newRow("already paired counts") << S{BlePairingStatus::Failed, BlePairingStatus::AlreadyPaired} << 2 << QString();
    // Five statuses that do not end the run, then Paired, so the sixth and last attempt decides
    // the result.
    QTest::newRow("plain default last")
        << S{9, 9, 9, 9, 9, BlePairingStatus::Paired} << 6 << QString();
    // The last status differs from the five before it. The error can name AuthenticationTimeout
    // only if it is taken from the last attempt and not from the first.
    QTest::newRow("all fail: last status")
        << S{BlePairingStatus::Failed, BlePairingStatus::Failed, BlePairingStatus::Failed, BlePairingStatus::Failed,
             BlePairingStatus::Failed, BlePairingStatus::AuthenticationTimeout}
        << 6 << QStringLiteral("PAIR status=AuthenticationTimeout");
}

void TestBluetoothPairing::attemptOutcomes()
{
    QFETCH(QList<int>, statuses);
    QFETCH(int, attempts);
    QFETCH(QString, error);

    PairRecordingBackend backend;
    backend.setTiming(fastTiming());
    auto sim = backend.addDevice(kAddress, QStringLiteral("Vek"));
    sim->setPairingStatuses(statuses);

    const BluetoothConnectResult result = pairWindowsBluetoothLeDevice(backend, kAddressText, 2, sim->deviceId(), false);
    QCOMPARE(result.error, error);
    QCOMPARE(backend.calls.size(), attempts);
    const QStringList outcomes = linesStartingWith(result.log, QStringLiteral("RX PAIR protection="));
    // Has to hold before the loop, which indexes `outcomes` up to `attempts`.
    QCOMPARE(outcomes.size(), attempts);
    for (int i = 0; i < attempts; ++i)
        QVERIFY2(outcomes[i].startsWith(QStringLiteral("RX PAIR protection=%1 status=%2 used=")
                                            .arg(kAttemptLabels[i], devicePairingStatusText(statuses.value(i, statuses.last())))),
                 qPrintable(outcomes[i]));
    // The hint closes the log only when all attempts have failed; after a success the last line is
    // an outcome.
    const bool hint = lineTexts(result.log).last() == QStringLiteral("RX PAIR hint=Pairing failed in application; see statuses above");
    QCOMPARE(hint, !error.isEmpty());
}

void TestBluetoothPairing::attemptsFailWithAnError()
{
    // The attempts in their order, with their waits; every one fails, the last with a wait's text.
    PairRecordingBackend backend;
    // The device is there and could be paired, so the failures come from `failWith` alone.
    backend.addDevice(kAddress, QStringLiteral("Vek"));
    backend.setTiming(fastTiming());
    const QString id = backend.devices().first()->deviceId();
    backend.failWith = QString::fromLatin1(BleText::WaitTimedOut);

    BluetoothConnectResult result = pairWindowsBluetoothLeDevice(backend, kAddressText, 0, id, false);
    QCOMPARE(result.error, QStringLiteral("PAIR error=%1").arg(backend.failWith));
    QCOMPARE(backend.calls.size(), 6);
    // Attempts 0 to 2 are custom and 3 to 5 are not, both with the levels 3, 2, -1. The -1 goes
    // with the two attempts labelled Default.
    const QList<int> levels{3, 2, -1, 3, 2, -1};
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(backend.calls[i].custom, i < 3);
        QCOMPARE(backend.calls[i].level, levels[i]);
        QCOMPARE(backend.calls[i].timeoutMs, 60000);
        // 11 is 8 + 2 + 1, three bits for the three kinds named in the log line that
        // forcedRepair() looks for. The kinds of the plain attempts are left unchecked.
        if (i < 3)
            QCOMPARE(backend.calls[i].kinds, 11u);
    }
    // Comparing whole lists also proves that the attempt has exactly one line with this prefix.
    QCOMPARE(linesStartingWith(result.log, QStringLiteral("RX PAIR protection=Custom Default")),
             QStringList{QStringLiteral("RX PAIR protection=Custom Default error=%1").arg(backend.failWith)});

    // A refused call of a custom attempt has a line of its own.
    PairRecordingBackend refusing;
    refusing.addDevice(kAddress, QStringLiteral("Vek"));
    refusing.setTiming(fastTiming());
    // The text of a failed call instead of a wait's. It makes the custom attempts log under
    // "custom=", while the plain ones keep "protection=".
    refusing.failWith = hresultText(long(BleText::CodeFail));
    result = pairWindowsBluetoothLeDevice(refusing, kAddressText, 0, id, false);
    QCOMPARE(result.error, QStringLiteral("PAIR error=%1").arg(refusing.failWith));
    QVERIFY(lineTexts(result.log).contains(QStringLiteral("RX PAIR custom=Custom Encryption error=%1").arg(refusing.failWith)));
    QVERIFY(lineTexts(result.log).contains(QStringLiteral("RX PAIR protection=Encryption error=%1").arg(refusing.failWith)));
}

// `firstOutcome` is the status of the first attempt only. A number comparison ends that one with
// RejectedByHandler, yet the run as a whole still succeeds through a later attempt.
void TestBluetoothPairing::pairingRequests_data()
{
    QTest::addColumn<unsigned>("kind");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("firstOutcome");

    const QString ok = hresultText(long(BleText::CodeOk));
    QTest::newRow("confirm only: accepted")
        << unsigned(BlePairingKind::ConfirmOnly) << QString()
        << QStringLiteral("RX PAIR request kind=ConfirmOnly pin=<empty> accept=%1").arg(ok) << QStringLiteral("Paired");
    QTest::newRow("number comparison: left to the user")
        << unsigned(BlePairingKind::ConfirmPinMatch) << QStringLiteral("123456")
        << QStringLiteral("RX PAIR request kind=ConfirmPinMatch pin=123456 accept=%1").arg(ok)
        << QStringLiteral("RejectedByHandler");
    QTest::newRow("display pin: only logged")
        << unsigned(BlePairingKind::DisplayPin) << QStringLiteral("0042")
        << QStringLiteral("RX PAIR request kind=DisplayPin pin=0042 accept=%1").arg(ok) << QStringLiteral("Paired");
}

void TestBluetoothPairing::pairingRequests()
{
    QFETCH(unsigned, kind);
    QFETCH(QString, pin);
    QFETCH(QString, request);
    QFETCH(QString, firstOutcome);

    PairRecordingBackend backend;
    backend.setTiming(fastTiming());
    auto sim = backend.addDevice(kAddress, QStringLiteral("Vek"));
    sim->setPairingRequest(kind, pin);

    const BluetoothConnectResult result = pairWindowsBluetoothLeDevice(backend, kAddressText, 0, sim->deviceId(), false);
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    const QStringList texts = lineTexts(result.log);
    QVERIFY(texts.contains(request));
    const QStringList outcomes = linesStartingWith(result.log, QStringLiteral("RX PAIR protection="));
    // The space after the status makes the match a whole word, so a longer status that begins with
    // the same text does not pass.
    QVERIFY(outcomes.first().contains(QStringLiteral(" status=%1 ").arg(firstOutcome)));
    // For the number comparison this shows that an attempt after the rejected one did pair the
    // device.
    QVERIFY(sim->paired());

    std::mutex mutex;
    BluetoothConnectResult direct;
    // The handler called on its own, without a backend. It returns true for ConfirmOnly alone, and
    // appends the same request line to the result it is given, whatever it returns.
    QCOMPARE(devicePairingRequestedInvoke({kind, pin}, direct, mutex), kind == BlePairingKind::ConfirmOnly);
    QCOMPARE(lineTexts(direct.log), QStringList{request});
}

// With an empty id, the id comes from the advertisement heard in the scan.
void TestBluetoothPairing::idFromTheRefreshScan()
{
    HeardOnceBackend backend;
    backend.setTiming(fastTiming());
    auto sim = backend.addDevice(kAddress, QStringLiteral("Vek"));
    // Being paired already keeps the rest of the run short; only the first three lines matter
    // here.
    sim->setPaired(true);

    // The address is given in lower case: it still has to match the device, and the log repeats it
    // as it was given.
    const BluetoothConnectResult result =
        pairWindowsBluetoothLeDevice(backend, kAddressText.toLower(), 0, QString(), false);
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    QCOMPARE(lineTexts(result.log).mid(0, 3),
             (QStringList{QStringLiteral("TX PAIR refresh=scan"), QStringLiteral("RX PAIR refresh id=ok"),
                          QStringLiteral("TX PAIR addr=%1").arg(kAddressText.toLower())}));
}

void TestBluetoothPairing::idByOpening()
{
    // Not heard in the refresh scan: the id comes from opening the device.
    DeafBackend backend;
    backend.setTiming(fastTiming());
    auto sim = backend.addDevice(kAddress, QStringLiteral("Vek"));
    // Leaves the device a single way to be opened, so the id can come only from there.
    sim->setOpenWays(SimulatedVekBleDevice::OpenByAddressRandom);

    const BluetoothConnectResult result = pairWindowsBluetoothLeDevice(backend, kAddressText, 2, QString(), false);
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    const QStringList texts = lineTexts(result.log);
    QCOMPARE(texts.mid(0, 5),
             (QStringList{QStringLiteral("TX PAIR refresh=scan"), QStringLiteral("RX PAIR refresh id=<empty>"),
                          QStringLiteral("TX PAIR via=open type=Unknown"), QStringLiteral("RX PAIR via=open id=ok"),
                          QStringLiteral("TX PAIR addr=%1").arg(kAddressText)}));
    // The device started unpaired, so the id found by opening also served for the attempts.
    QVERIFY(sim->paired());
}

// No device exists and the text is no address, so both the scan and the opening end without an id.
// The run then stops before any attempt.
void TestBluetoothPairing::noDeviceId()
{
    SimulatedBackend backend;
    backend.setTiming(fastTiming());
    const BluetoothConnectResult result = pairWindowsBluetoothLeDevice(backend, QStringLiteral("not an address"), 2, QString(), false);
    QCOMPARE(result.error, QStringLiteral("PAIR error=no DeviceId for not an address"));
    // Skips the two lines of the refresh scan. The last line is the returned error with "RX " in
    // front.
    QCOMPARE(lineTexts(result.log).mid(2),
             (QStringList{QStringLiteral("TX PAIR via=open type=Unknown"), QStringLiteral("RX PAIR via=open id=<empty>"),
                          QStringLiteral("RX PAIR error=no DeviceId for not an address")}));
}

// Even with an id given, the run stops at once: no TX line, and a fixed error text that leaves out
// the backend's own reason, "no adapter".
void TestBluetoothPairing::unavailableBackend()
{
    UnavailableBackend backend(QStringLiteral("no adapter"));
    BluetoothConnectResult result = pairWindowsBluetoothLeDevice(backend, kAddressText, 0, QStringLiteral("id"), false);
    QCOMPARE(result.error, QStringLiteral("Bluetooth LE runtime is not available."));
    QCOMPARE(lineTexts(result.log), QStringList{QStringLiteral("RX PAIR error=Bluetooth LE runtime is not available.")});
}

// The start line is written before the backend is found to be unavailable, so failed runs leave a
// trace too. It shows the address type as a number and the flag as 1.
void TestBluetoothPairing::startLineInAppCategory()
{
    UnavailableBackend backend(QStringLiteral("no adapter"));
    CapturedLog messages("merovan.app");
    pairWindowsBluetoothLeDevice(backend, kAddressText, 1, QStringLiteral("id"), true);
    QCOMPARE(messages.messages(QtInfoMsg),
             QStringList{QStringLiteral("BLE pair start addr=%1 type=1 forceRepair=1").arg(kAddressText)});
}

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// after it.
MEROVAN_TEST_GUILESS_MAIN(TestBluetoothPairing)
#include "tst_bluetoothpairing.moc"
