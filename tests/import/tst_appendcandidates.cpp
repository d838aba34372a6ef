/*
 * Feeds one table of path lists to two tests: one asks hasAppendCandidates() about the whole list,
 * the other hands the paths one by one to an AppendCandidateFinder and compares its answer with
 * that of the list function. A new row therefore extends both, though its expected value is read
 * by the first alone.
 */
#include "teststart.h"
#include "appendcandidates.h"

#include <QDir>
#include <QTest>

// Whether a list of measurement files holds two of one folder; the disk is never read.
class TestAppendCandidates : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void candidates_data();
    void candidates();
    // Qt Test looks up rows under the test's name plus _data, so this forwards to the shared
    // table.
    void finderMatchesTheListWithoutRepeats_data() { candidates_data(); }
    void finderMatchesTheListWithoutRepeats();
};

void TestAppendCandidates::candidates_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<bool>("expected");
    QTest::newRow("empty") << QStringList{} << false;
    QTest::newRow("one file") << QStringList{"/p/Dev/Ch 1/a.bin"} << false;
    QTest::newRow("two in one folder") << QStringList{"/p/Dev/Ch 1/a.bin", "/p/Dev/Ch 1/b.bin"} << true;
    QTest::newRow("folder case and suffix case differ")
        << QStringList{"/p/Dev/CH 1/a.BIN", "/p/dev/ch 1/b.bin"} << true;
    // Both folders clean to /p/Dev/Ch 1, one by resolving x/.., the other by dropping the double
    // slash and the dot.
    QTest::newRow("uncleaned folder") << QStringList{"/p/Dev/x/../Ch 1/a.bin", "/p//Dev/Ch 1/./b.bin"} << true;
    QTest::newRow("two folders") << QStringList{"/p/Dev/Ch 1/a.bin", "/p/Dev/Ch 2/b.bin"} << false;
    // Just a.bin counts: b.bin.txt contains the suffix without ending in it, and c.bi is too
    // short.
    QTest::newRow("other suffixes ignored")
        << QStringList{"/p/Dev/Ch 1/a.bin", "/p/Dev/Ch 1/a.vek", "/p/Dev/Ch 1/b.bin.txt", "/p/Dev/Ch 1/c.bi"} << false;
    QTest::newRow("not ending in .bin") << QStringList{"/p/Dev/Ch 1/a.vek", "/p/Dev/Ch 1/b.vek"} << false;
    // Entries count as given: the same path twice counts twice.
    QTest::newRow("listed twice") << QStringList{"/p/Dev/Ch 1/a.bin", "/p/Dev/Ch 1/a.bin"} << true;
    QTest::newRow("missing files count") << QStringList{"/nowhere/x/a.bin", "/nowhere/x/b.bin"} << true;
    // The relative path has to be resolved against the current directory before the two folders
    // match.
    QTest::newRow("relative beside absolute")
        << QStringList{"rel/a.bin", QDir::currentPath() + "/rel/b.bin"} << true;
    QTest::newRow("in the root") << QStringList{"/a.bin", "//b.bin"} << true;
    QTest::newRow("dot folders") << QStringList{"/p/./Ch 1/a.bin", "/p/Ch 1/x/../b.bin"} << true;
    QTest::newRow("pair after others") << QStringList{"/a/1.bin", "/b/2.bin", "/c/3.bin", "/b/4.bin"} << true;
}

void TestAppendCandidates::candidates()
{
    QFETCH(QStringList, paths);
    QFETCH(bool, expected);
    QCOMPARE(hasAppendCandidates(paths), expected);
}

// The finder answers for the list as the tree gives it to the old question: each path once.
void TestAppendCandidates::finderMatchesTheListWithoutRepeats()
{
    QFETCH(QStringList, paths);
    QStringList once = paths;
    // The row listing a.bin twice shrinks to one path here and gives false, so the expected column
    // cannot be used.
    once.removeDuplicates();
    AppendCandidateFinder finder;
    bool found = false;
    // add() stands before the || so that it still runs after a hit; the other way round, later
    // paths would never reach the finder.
    for (const QString &path : std::as_const(paths))
        found = finder.add(path) || found;
    QCOMPARE(found, hasAppendCandidates(once));
}

MEROVAN_TEST_GUILESS_MAIN(TestAppendCandidates)
#include "tst_appendcandidates.moc"
