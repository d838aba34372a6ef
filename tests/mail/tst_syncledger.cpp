// The sync's ledger file: entries written while a message's attachments are staged, and
// ledgers written before there were such entries.
#include "teststart.h"
#include "syncledger.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Covers the difference between an entry being listed and being handled: contains() answers true
// only for a complete entry, while entries() also shows partial ones.
class TstSyncLedger : public QObject
{
    Q_OBJECT

private slots:
    void completeness_data();
    void completeness();
    void partialEntryRoundTrips();
};

void TstSyncLedger::completeness_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<bool>("handled");
    // Without a "complete" field the entry counts as complete, so messages recorded by older
    // ledgers stay handled.
    QTest::newRow("written before partial entries") << QByteArray(R"({"uidValidity": 7, "uid": 3, "attachments": []})")
                                                    << true;
    QTest::newRow("complete") << QByteArray(R"({"uidValidity": 7, "uid": 3, "attachments": [], "complete": true})")
                              << true;
    QTest::newRow("attachments still being staged")
        << QByteArray(R"({"uidValidity": 7, "uid": 3, "attachments": [], "complete": false})") << false;
}

void TstSyncLedger::completeness()
{
    QFETCH(QByteArray, entry);
    QFETCH(bool, handled);
    QTemporaryDir dir;
    // The JSON is written by hand instead of through save(), because the older form without the
    // field has to be tested as well.
    QFile file(dir.filePath(SyncLedger::fileName()));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"version": 1, "entries": [)" + entry + "]}");
    file.close();
    SyncLedger ledger(dir.path());
    ledger.load();
    QCOMPARE(ledger.entries().size(), 1);
    QCOMPARE(ledger.contains(7, 3), handled);
    QCOMPARE(ledger.entries().at(0).complete, handled);
}

void TstSyncLedger::partialEntryRoundTrips()
{
    QTemporaryDir dir;
    SyncLedger ledger(dir.path());
    // The last value is the complete flag: message 3 of validity 7 starts out as partial, with one
    // attachment.
    SyncLedger::Entry entry{7, 3, {{QStringLiteral("one.vek"), 4, "ab"}}, false};
    ledger.record(entry);
    QVERIFY(ledger.save(nullptr));
    SyncLedger read(dir.path());
    read.load();
    QVERIFY(!read.contains(7, 3));
    QCOMPARE(read.entries().at(0).attachments.at(0).name, QStringLiteral("one.vek"));
    entry.complete = true;
    // Recording the same pair 7 and 3 again replaces the partial entry, hence the single entry at
    // the end.
    read.record(entry);
    QVERIFY(read.save(nullptr));
    // This object still holds the partial entry in memory, so load() must replace its entries with
    // those of the file, not add to them.
    ledger.load();
    QVERIFY(ledger.contains(7, 3));
    QCOMPARE(ledger.entries().size(), 1);
}

MEROVAN_TEST_GUILESS_MAIN(TstSyncLedger)
#include "tst_syncledger.moc"
