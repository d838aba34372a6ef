// The record of what became of each staged mail file.
#include "teststart.h"
#include "mailimportledger.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class TstMailImportLedger : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip();
    void unreadableFiles_data();
    void unreadableFiles();
};

void TstMailImportLedger::roundTrip()
{
    QTemporaryDir dir;
    MailImportLedger ledger(dir.path());
    // Loading from a fresh directory, where no ledger has been saved, has to leave an empty list.
    ledger.load();
    QVERIFY(ledger.entries().isEmpty());
    ledger.record({QStringLiteral("a.vek"), MailImportLedger::Imported, QStringLiteral("/p/north")});
    ledger.record({QStringLiteral("b.vek"), MailImportLedger::Kept, QStringLiteral("/p/north")});
    // A later outcome of the same file replaces the earlier one.
    ledger.record({QStringLiteral("a.vek"), MailImportLedger::Updated, QStringLiteral("/p/south")});
    QString error;
    QVERIFY2(ledger.save(&error), qPrintable(error));

    MailImportLedger again(dir.path());
    again.load();
    // Three records give two entries. The second record for a.vek overwrites the first in place,
    // so index 0 is a.vek with Updated and /p/south, and b.vek stays at index 1.
    QCOMPARE(again.entries().size(), 2);
    QVERIFY(again.contains(QStringLiteral("a.vek")));
    QVERIFY(again.contains(QStringLiteral("b.vek")));
    // File names are matched with their case, so A.vek is a different file.
    QVERIFY(!again.contains(QStringLiteral("A.vek")));
    QCOMPARE(again.entries().at(0).outcome, MailImportLedger::Updated);
    QCOMPARE(again.entries().at(0).projectKey, QStringLiteral("/p/south"));
    QCOMPARE(again.entries().at(1).outcome, MailImportLedger::Kept);
}

void TstMailImportLedger::unreadableFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<bool>("warns");
    // Broken JSON and a root that is not an object both give an empty ledger and a warning.
    QTest::newRow("not JSON") << QByteArray("{\"files\": [") << QStringList() << true;
    QTest::newRow("an array") << QByteArray("[]") << QStringList() << true;
    // Bad entries are dropped one by one: "lost" is no known outcome and the second entry has no
    // file name, which leaves c.vek. No warning is expected for this.
    QTest::newRow("unknown outcome and no name")
        << QByteArray(R"({"files":[{"file":"a.vek","outcome":"lost"},{"outcome":"imported"},)"
                      R"({"file":"c.vek","outcome":"kept","project":"/p"}]})")
        << QStringList{"c.vek"} << false;
}

void TstMailImportLedger::unreadableFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, kept);
    QFETCH(bool, warns);
    QTemporaryDir dir;
    QFile file(dir.filePath(MailImportLedger::fileName()));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    // The expectation has to be set before load(); Qt Test fails the row if the announced warning
    // does not come.
    if (warns)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Mail import ledger not read ")));
    MailImportLedger ledger(dir.path());
    ledger.load();
    QStringList names;
    for (const MailImportLedger::Entry &entry : ledger.entries())
        names << entry.file;
    QCOMPARE(names, kept);
}

MEROVAN_TEST_GUILESS_MAIN(TstMailImportLedger)
#include "tst_mailimportledger.moc"
