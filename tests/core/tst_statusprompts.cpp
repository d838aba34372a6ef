/*
 * Checks the prompts used where no dialog can be shown: texts go to a status callback and
 * questions answer themselves. The callback receives each text with a flag that marks an issue,
 * and the tests collect these pairs in a list and compare the whole list, so order and duplicates
 * count too. StatusProgressSink shares the same callback form but passes on labels only.
 */
#include "teststart.h"
#include "statusprompts.h"

#include <QList>
#include <QPair>
#include <QTest>

using Status = QList<QPair<QString, bool>>;

class TestStatusPrompts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void routesEveryTextToTheStatus();
    void answersWithTheFixedDefault_data();
    void answersWithTheFixedDefault();
    void choosesNoFile();
    void progressReportsEachNewLabelOnce();
};

void TestStatusPrompts::routesEveryTextToTheStatus()
{
    Status status;
    StatusPrompts prompts([&](const QString &text, bool issue) { status.append({text, issue}); });
    Prompts &asked = prompts; // used through the interface, as the workflows do
    asked.information(QStringLiteral("Receive"), QStringLiteral("Done."));
    asked.warning(QStringLiteral("Receive"), QStringLiteral("No checked project found."));
    asked.critical(QStringLiteral("Receive"), QStringLiteral("Cannot open port /dev/ttyUSB0"));
    asked.question(QStringLiteral("Receive"), QStringLiteral("Overwrite?"));
    // Only the warning and the critical message carry the issue flag. The titles appear nowhere in
    // the status.
    const Status expected{{QStringLiteral("Done."), false},
                          {QStringLiteral("No checked project found."), true},
                          {QStringLiteral("Cannot open port /dev/ttyUSB0"), true},
                          {QStringLiteral("Overwrite?"), false}};
    QCOMPARE(status, expected);
}

void TestStatusPrompts::answersWithTheFixedDefault_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("offered");
    QTest::addColumn<int>("expected");
    QTest::newRow("fixed yes offered") << int(Prompts::Yes) << int(Prompts::Yes | Prompts::No) << int(Prompts::Yes);
    // The fixed answer counts only if it is among the offered buttons. Yes is not part of Ok and
    // Cancel, so the answer falls back to Cancel.
    QTest::newRow("fixed yes not offered: cancel") << int(Prompts::Yes) << int(Prompts::Ok | Prompts::Cancel)
                                                   << int(Prompts::Cancel);
    QTest::newRow("no fixed answer: no") << int(Prompts::NoButton) << int(Prompts::Yes | Prompts::No)
                                         << int(Prompts::No);
    QTest::newRow("only ok") << int(Prompts::NoButton) << int(Prompts::Ok) << int(Prompts::Ok);
    // With nothing offered, even a fixed Yes gives NoButton.
    QTest::newRow("no buttons") << int(Prompts::Yes) << int(Prompts::NoButton) << int(Prompts::NoButton);
}

void TestStatusPrompts::answersWithTheFixedDefault()
{
    QFETCH(int, answer);
    QFETCH(int, offered);
    QFETCH(int, expected);
    StatusPrompts prompts(nullptr, Prompts::Button(answer)); // no callback: still answers
    QCOMPARE(int(prompts.question(QStringLiteral("t"), QStringLiteral("q"), Prompts::Buttons(offered))), expected);
}

void TestStatusPrompts::choosesNoFile()
{
    int calls = 0;
    // The fixed Yes must not turn into a chosen file: each file question returns an empty path and
    // leaves the status alone.
    StatusPrompts prompts([&](const QString &, bool) { ++calls; }, Prompts::Yes);
    QVERIFY(prompts.openFileName(QStringLiteral("Open"), QStringLiteral("/tmp"), QStringLiteral("*.vek")).isEmpty());
    QVERIFY(prompts.saveFileName(QStringLiteral("Save"), QStringLiteral("/tmp"), QStringLiteral("*.csv")).isEmpty());
    QVERIFY(prompts.existingDirectory(QStringLiteral("Folder"), QStringLiteral("/tmp")).isEmpty());
    QCOMPARE(calls, 0);
}

void TestStatusPrompts::progressReportsEachNewLabelOnce()
{
    Status status;
    StatusProgressSink sink([&](const QString &text, bool issue) { status.append({text, issue}); });
    sink.report(0, QStringLiteral("Reading device state..."));
    // Only the percentage differs from the report before, so no second entry may appear.
    sink.report(10, QStringLiteral("Reading device state..."));
    sink.report(20, QStringLiteral("Reading channel 1..."));
    // An empty label is no news either: the expected list below ends with channel 1.
    sink.setLabelText(QString());
    QVERIFY(!sink.wasCanceled());
    const Status expected{{QStringLiteral("Reading device state..."), false},
                          {QStringLiteral("Reading channel 1..."), false}};
    QCOMPARE(status, expected);
}

MEROVAN_TEST_GUILESS_MAIN(TestStatusPrompts)
#include "tst_statusprompts.moc"
