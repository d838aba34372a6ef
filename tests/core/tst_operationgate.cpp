/*
 * Exercises a gate that lets one named operation run at a time and holds back work requested
 * meanwhile. tryBegin() takes the gate or refuses, runAfter() runs a function at once when idle
 * and otherwise stores it under a key, and end() releases the gate and runs what was stored. A
 * Scope does the begin and end by its lifetime. The tests record runs in a counter or a list, so
 * both the moment and the order can be checked.
 */
#include "teststart.h"
#include "operationgate.h"

#include <QStringList>
#include <QTest>

class TestOperationGate : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void oneOperationAtATime();
    void idleRunsAtOnce();
    void deferredRunOnceInOrderOfFirstRequest();
    void deferredStepThatBeginsAnOperationHoldsTheRest();
    void scopeEndsOnlyWhatItBegan();
};

void TestOperationGate::oneOperationAtATime()
{
    OperationGate gate;
    QVERIFY(!gate.isBusy());
    QVERIFY(gate.tryBegin(QStringLiteral("receive")));
    QVERIFY(gate.isBusy());
    QCOMPARE(gate.currentOperation(), QStringLiteral("receive"));
    // A refusal must leave the running operation and its name untouched, which the next line
    // confirms.
    QVERIFY(!gate.tryBegin(QStringLiteral("transmit")));
    QCOMPARE(gate.currentOperation(), QStringLiteral("receive"));
    gate.end();
    QVERIFY(!gate.isBusy());
    QVERIFY(gate.currentOperation().isEmpty());
    QVERIFY(gate.tryBegin(QStringLiteral("transmit")));
    gate.end();
    gate.end(); // ending twice is harmless
    QVERIFY(!gate.isBusy());
}

void TestOperationGate::idleRunsAtOnce()
{
    OperationGate gate;
    int runs = 0;
    gate.runAfter(QStringLiteral("tree"), [&] { ++runs; });
    // The function has run before runAfter() returns, and nothing stays stored under its key.
    QCOMPARE(runs, 1);
    QVERIFY(!gate.hasDeferred(QStringLiteral("tree")));
}

void TestOperationGate::deferredRunOnceInOrderOfFirstRequest()
{
    OperationGate gate;
    QStringList order;
    QVERIFY(gate.tryBegin(QStringLiteral("import")));
    gate.runAfter(QStringLiteral("tree"), [&] { order << QStringLiteral("tree1"); });
    gate.runAfter(QStringLiteral("plot"), [&] { order << QStringLiteral("plot"); });
    // The repeated key keeps its first place; the latest function runs.
    gate.runAfter(QStringLiteral("tree"), [&] { order << QStringLiteral("tree2"); });
    gate.runAfter(QStringLiteral("mail"), [&] { order << QStringLiteral("mail"); });
    QVERIFY(order.isEmpty());
    QVERIFY(gate.hasDeferred(QStringLiteral("tree")));
    gate.end();
    QCOMPARE(order, (QStringList{QStringLiteral("tree2"), QStringLiteral("plot"), QStringLiteral("mail")}));
    QVERIFY(!gate.hasDeferred(QStringLiteral("tree")));
    gate.runAfter(QStringLiteral("tree"), [&] { order << QStringLiteral("again"); });
    QCOMPARE(order.last(), QStringLiteral("again"));
}

void TestOperationGate::deferredStepThatBeginsAnOperationHoldsTheRest()
{
    OperationGate gate;
    QStringList order;
    QVERIFY(gate.tryBegin(QStringLiteral("first")));
    gate.runAfter(QStringLiteral("delivery"), [&] {
        order << QStringLiteral("delivery");
        // QVERIFY returns only from this lambda when it fails, so the checks after end() are
        // needed to notice it.
        QVERIFY(gate.tryBegin(QStringLiteral("delivery import")));
        // Requested while the delivery's own operation runs: waits for its end.
        gate.runAfter(QStringLiteral("tree"), [&] { order << QStringLiteral("tree from delivery"); });
    });
    gate.runAfter(QStringLiteral("plot"), [&] { order << QStringLiteral("plot"); });
    // Ending "first" starts the stored steps. The delivery begins a new operation, so the gate is
    // busy again and "plot" has to wait.
    gate.end();
    QCOMPARE(order, QStringList{QStringLiteral("delivery")});
    QVERIFY(gate.isBusy());
    gate.end();
    // "plot" was requested before the delivery added "tree", and keeps that place although its
    // turn was put off.
    QCOMPARE(order, (QStringList{QStringLiteral("delivery"), QStringLiteral("plot"), QStringLiteral("tree from delivery")}));
    QVERIFY(!gate.isBusy());
}

void TestOperationGate::scopeEndsOnlyWhatItBegan()
{
    OperationGate gate;
    int runs = 0;
    {
        OperationGate::Scope outer(gate, QStringLiteral("outer"));
        QVERIFY(bool(outer));
        {
            OperationGate::Scope inner(gate, QStringLiteral("inner"));
            // A refused scope tests as false and holds nothing, so its destructor has nothing to
            // end.
            QVERIFY(!bool(inner));
        }
        QVERIFY(gate.isBusy()); // the refused scope did not end the outer operation
        gate.runAfter(QStringLiteral("tree"), [&] { ++runs; });
        QCOMPARE(runs, 0);
    }
    QVERIFY(!gate.isBusy());
    // The destructor of outer ended the operation, and that also ran the stored function.
    QCOMPARE(runs, 1);

    // Moved on, the operation ends once: where the last holder ends it or goes.
    OperationGate::Scope held;
    QVERIFY(!bool(held));
    {
        OperationGate::Scope begun(gate, QStringLiteral("moved"));
        held = std::move(begun);
        QVERIFY(!bool(begun));
    }
    // begun has been destroyed by now, but it had handed the operation to held, so the gate stays
    // taken.
    QVERIFY(gate.isBusy());
    gate.runAfter(QStringLiteral("tree"), [&] { ++runs; });
    OperationGate::Scope next(std::move(held));
    // Ending by hand frees the gate before the scope goes and runs the stored function, which
    // brings the count from 1 to 2.
    next.end();
    QVERIFY(!gate.isBusy());
    QCOMPARE(runs, 2);
    OperationGate::Scope again(gate, QStringLiteral("again"));
    QVERIFY(bool(again));
    next.end(); // holds nothing any more: the new operation stays
    QVERIFY(gate.isBusy());
}

MEROVAN_TEST_GUILESS_MAIN(TestOperationGate)
#include "tst_operationgate.moc"
