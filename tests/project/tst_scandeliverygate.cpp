/*
 * Posts closures to a ScanDeliveryGate and records in what order they run compared with other
 * events queued for the same target object. Results run on the target's thread in slices, and
 * sliceMs bears on how long a slice goes on before the event loop gets its turn. The tests set
 * target before the first post, and the event loop must turn, here through QTRY_COMPARE or
 * processEvents, before posted work runs. Closing the gate ends delivery and releases what was
 * waiting.
 */
#include "scandeliverygate.h"

#include "teststart.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <memory>
#include <thread>
#include <vector>

// The gate through which the scans' pool tasks hand their results to the window's thread.
class TestScanDeliveryGate : public QObject
{
    Q_OBJECT

private slots:
    void postingOrderPerThreadOnTheTargetsThread();
    void slicesLetOtherWorkIn();
    void sliceLengthFollowsTheRestBetweenSlices_data();
    void sliceLengthFollowsTheRestBetweenSlices();
    void closeDropsWhatIsWaiting();
};

void TestScanDeliveryGate::postingOrderPerThreadOnTheTargetsThread()
{
    QObject target;
    ScanDeliveryGate gate;
    gate.target = &target;
    constexpr int kThreads = 6;
    constexpr int kEach = 500;
    // Neither ran nor allOnTarget has a lock: the posted closures touch them on the target's
    // thread alone, and the posting threads only pass references along.
    QList<QPair<int, int>> ran;
    bool allOnTarget = true;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&gate, &ran, &allOnTarget, &target, t]() {
            for (int i = 0; i < kEach; ++i) {
                gate.post([&ran, &allOnTarget, &target, t, i]() {
                    allOnTarget = allOnTarget && QThread::currentThread() == target.thread();
                    ran.append({t, i});
                });
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    QTRY_COMPARE(ran.size(), kThreads * kEach);
    QVERIFY(allOnTarget);
    // next holds the index each thread should deliver next. Threads may interleave, as in (0,0),
    // (3,0), (0,1), but (0,1) before (0,0) fails.
    QList<int> next(kThreads, 0);
    for (const auto &[thread, index] : std::as_const(ran)) {
        QCOMPARE(index, next[thread]);
        ++next[thread];
    }
}

void TestScanDeliveryGate::slicesLetOtherWorkIn()
{
    // Every result its own slice: what is queued while one runs comes before the next.
    QObject target;
    ScanDeliveryGate gate;
    gate.target = &target;
    gate.sliceMs = 0;
    QStringList ran;
    gate.post([&ran, &target]() {
        ran.append(QStringLiteral("a"));
        // Queued while a runs, with b and c already waiting in the gate; it still comes second
        // because the gate goes back to the event loop after each result.
        QMetaObject::invokeMethod(&target, [&ran]() { ran.append(QStringLiteral("other")); }, Qt::QueuedConnection);
    });
    for (const QString &name : {QStringLiteral("b"), QStringLiteral("c")})
        gate.post([&ran, name]() { ran.append(name); });
    QTRY_COMPARE(ran.size(), 4);
    QCOMPARE(ran, (QStringList{"a", "other", "b", "c"}));
}

void TestScanDeliveryGate::sliceLengthFollowsTheRestBetweenSlices_data()
{
    QTest::addColumn<bool>("resultsWait");
    QTest::addColumn<QStringList>("expected");
    // The window's work between two slices took long: the next slice takes more results.
    QTest::newRow("long rest while results wait") << true << QStringList{"a", "rest", "a2", "b", "c", "mark"};
    // Time without results is no rest: a new flood starts with a short slice.
    QTest::newRow("long quiet time with none waiting") << false << QStringList{"a", "a2", "rest", "b", "mark", "c"};
}

// With sliceMs at 0 a slice normally takes one result. In the first row a queues the 30 ms rest,
// and the next slice then takes a2, b and c together, so the mark queued by b comes last. In the
// second row the rest falls where nothing waits, b gets a slice of its own and mark comes before
// c.
void TestScanDeliveryGate::sliceLengthFollowsTheRestBetweenSlices()
{
    QFETCH(bool, resultsWait);
    QFETCH(QStringList, expected);
    QObject target;
    ScanDeliveryGate gate;
    gate.target = &target;
    gate.sliceMs = 0;
    QStringList ran;
    // As the layout of a large tree after a change: work, not waiting.
    const auto rest = [&ran]() {
        QElapsedTimer busy;
        busy.start();
        while (busy.elapsed() < 30) {
        }
        ran.append(QStringLiteral("rest"));
    };
    const auto postTheOthers = [&ran, &gate, &target]() {
        gate.post([&ran, &target]() {
            ran.append(QStringLiteral("b"));
            QMetaObject::invokeMethod(&target, [&ran]() { ran.append(QStringLiteral("mark")); }, Qt::QueuedConnection);
        });
        gate.post([&ran]() { ran.append(QStringLiteral("c")); });
    };
    if (resultsWait) {
        gate.post([&ran, &target, &rest]() {
            ran.append(QStringLiteral("a"));
            QMetaObject::invokeMethod(&target, rest, Qt::QueuedConnection);
        });
        gate.post([&ran]() { ran.append(QStringLiteral("a2")); });
        postTheOthers();
    } else {
        // Two slices, then none waiting.
        gate.post([&ran]() { ran.append(QStringLiteral("a")); });
        gate.post([&ran]() { ran.append(QStringLiteral("a2")); });
        QTRY_COMPARE(ran.size(), 2);
        rest();
        postTheOthers();
    }
    QTRY_COMPARE(ran.size(), 6);
    QCOMPARE(ran, expected);
}

void TestScanDeliveryGate::closeDropsWhatIsWaiting()
{
    QObject target;
    ScanDeliveryGate gate;
    gate.target = &target;
    auto held = std::make_shared<int>(7);
    bool ran = false;
    gate.post([held, &ran]() { ran = true; });
    gate.post([held, &ran]() { ran = true; });
    // One reference is held here and one by each of the two waiting closures.
    QCOMPARE(held.use_count(), 3);
    gate.close();
    QCOMPARE(held.use_count(), 1);
    // After close() a posted closure is destroyed at once and not stored, so the count stays 1.
    gate.post([held, &ran]() { ran = true; });
    QCOMPARE(held.use_count(), 1);
    // Gives a delivery event queued before close() the chance to run; without it ran would be
    // false in any case.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QVERIFY(!ran);
}

MEROVAN_TEST_GUILESS_MAIN(TestScanDeliveryGate)
#include "tst_scandeliverygate.moc"
