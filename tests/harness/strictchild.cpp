// A test executable with the strict start-up whose functions each provoke one kind of warning;
// tst_teststart runs it function by function.
#include "teststart.h"

#include <QRegularExpression>
#include <QThread>

class StrictChild : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void quiet() {}
    void undeclaredWarning() { qWarning("nobody expects this"); }
    void declaredWarning()
    {
        // The declaration has to come before the message and uses up one matching occurrence.
        QTest::ignoreMessage(QtWarningMsg, "expected here");
        qWarning("expected here");
    }
    // Qt Test itself fails a function whose ignored message never arrives.
    void declaredButMissing() { QTest::ignoreMessage(QtWarningMsg, "never comes"); }
    void declaredThenAnother()
    {
        QTest::ignoreMessage(QtWarningMsg, "expected here");
        qWarning("expected here");
        qWarning("but not this");
    }
    void allowedWarnings()
    {
        // One allowance covers all three messages, "retry 0" to "retry 2"; the anchors require the
        // whole text to match.
        const MerovanTest::AllowWarnings allow(QRegularExpression(QStringLiteral("^retry \\d+$")));
        for (int i = 0; i < 3; ++i)
            qWarning("retry %d", i);
    }
    void allowanceEndsWithScope()
    {
        {
            const MerovanTest::AllowWarnings allow(QRegularExpression(QStringLiteral("^retry")));
            qWarning("retry 1");
        }
        // Matches the pattern above, but the allowance was destroyed with the inner block.
        qWarning("retry 2");
    }
    void platformNote() { qWarning("This plugin does not support raise()"); }
    void warningFromThread()
    {
        QThread *thread = QThread::create([] { qWarning("from a worker"); });
        thread->start();
        // A QThread must have finished before it is deleted. On a timeout QVERIFY returns first,
        // so the delete is not reached.
        QVERIFY(thread->wait(30000));
        delete thread;
    }
    void warningInSecondRow_data()
    {
        QTest::addColumn<bool>("warn");
        // The quiet row runs first, so the warning belongs to the second row of the same function.
        QTest::newRow("quiet") << false;
        QTest::newRow("warns") << true;
    }
    void warningInSecondRow()
    {
        QFETCH(bool, warn);
        if (warn)
            qWarning("row warning");
    }
    void debugAndInfo()
    {
        // These messages are below warning level.
        qDebug("debug is fine");
        qInfo("info is fine");
    }
};

MEROVAN_TEST_GUILESS_MAIN(StrictChild)
#include "strictchild.moc"
