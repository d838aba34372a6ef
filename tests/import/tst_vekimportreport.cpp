// The import report: its name, every line, and a log folder it cannot be written into.
#include "applogger.h"
#include "teststart.h"
#include "vekimportreport.h"

// Writes import reports with writeVekImportReport() into the application's log folder, reads them
// back and compares them line by line. The data rows give the counts and entries together with the
// lines expected below the fixed head, and report() checks the file name, the head and that tail.
// cleanup() removes the reports after each test, so no test finds one from another. The metatype
// is needed to pass the entries through a data column.
Q_DECLARE_METATYPE(VekImportReportEntry)

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

class TestVekImportReport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void report_data();
    void report();
    void thousandsOfRowsAreAllWritten();
    void unwritableLogFolderGivesNoPathAndTheError();

private:
    static QString reportText(const QString &path);
};

// Runs once before the first test, so the application's names are set before the log folder is
// asked for.
void TestVekImportReport::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("TalvencoInstruments"));
    QCoreApplication::setApplicationName(QStringLiteral("Merovan"));
}

void TestVekImportReport::cleanup()
{
    // Runs after each test and data row. The name pattern limits it to reports; other files in the
    // log folder stay.
    const QString logs = AppLogger::logDirectory();
    for (const QString &name : QDir(logs).entryList({QStringLiteral("vek-import-report-*")}, QDir::Files))
        QFile::remove(QDir(logs).filePath(name));
}

// Opened without the Text flag, so line ends arrive as they are on disk and report() can see a
// carriage return. A file that does not open gives an empty string, which fails the line checks.
QString TestVekImportReport::reportText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

void TestVekImportReport::report_data()
{
    QTest::addColumn<int>("empty");
    QTest::addColumn<int>("errors");
    QTest::addColumn<bool>("canceled");
    QTest::addColumn<QList<VekImportReportEntry>>("rows");
    QTest::addColumn<QStringList>("expectedTail");

    // The seven count lines in one string, with | in place of the line break; split('|') turns it
    // into the lines expected in the file.
    const QString counts = QStringLiteral("Imported: 0|Updated existing: 0|Skipped unsupported: 0|"
                                          "Legacy format not imported: 0|Empty files: %1|Errors: %2|Canceled: %3");
    QTest::newRow("one empty file")
        << 1 << 0 << false
        << QList<VekImportReportEntry>{{"Empty file", "/data/in/empty.vek", "Empty VEK file."}}
        << (counts.arg(1).arg(0).arg("no").split('|')
            + QStringList{"", "Details", "Category\tFile\tDetail", "Empty file\t/data/in/empty.vek\tEmpty VEK file."});
    // Without entries the report ends after the counts: no blank line, no "Details" and no column
    // heading.
    QTest::newRow("canceled before any event")
        << 0 << 0 << true << QList<VekImportReportEntry>() << counts.arg(0).arg(0).arg("yes").split('|');
    QTest::newRow("kept measurement counts nothing but is listed")
        << 0 << 0 << false
        << QList<VekImportReportEntry>{{"Skipped existing", "/in/a.vek",
                                        "Existing measurement was not overwritten: /p/Data - 1.bin"}}
        << (counts.arg(0).arg(0).arg("no").split('|')
            + QStringList{"", "Details", "Category\tFile\tDetail",
                          "Skipped existing\t/in/a.vek\tExisting measurement was not overwritten: /p/Data - 1.bin"});
    // "b.vek" stands before "a.vek" and the detail has quotes in it, so sorting or escaping the
    // rows would show.
    QTest::newRow("rows in their order, texts as they are")
        << 0 << 2 << false
        << QList<VekImportReportEntry>{{"Copy failed", "/in/b.vek", "Failed to copy VEK to: /p/\"b\".vek"},
                                       {"Read error", "/in/a.vek", "Cannot open VEK file: Permission denied"}}
        << (counts.arg(0).arg(2).arg("no").split('|')
            + QStringList{"", "Details", "Category\tFile\tDetail",
                          "Copy failed\t/in/b.vek\tFailed to copy VEK to: /p/\"b\".vek",
                          "Read error\t/in/a.vek\tCannot open VEK file: Permission denied"});
}

void TestVekImportReport::report()
{
    QFETCH(int, empty);
    QFETCH(int, errors);
    QFETCH(bool, canceled);
    QFETCH(QList<VekImportReportEntry>, rows);
    QFETCH(QStringList, expectedTail);

    VekImportStats stats;
    stats.empty = empty;
    stats.errors = errors;
    stats.canceled = canceled;
    // A marker text: a report that was written must leave the error string alone, not even clear
    // it.
    QString error = QStringLiteral("untouched");
    const QString path = writeVekImportReport(stats, rows, &error);
    QCOMPARE(error, QStringLiteral("untouched"));
    QCOMPARE(QFileInfo(path).absolutePath(), AppLogger::logDirectory());
    QVERIFY2(QRegularExpression(QStringLiteral("^vek-import-report-\\d{8}-\\d{6}\\.txt$"))
                 .match(QFileInfo(path).fileName())
                 .hasMatch(),
             qPrintable(path));

    const QString text = reportText(path);
    QVERIFY(!text.contains(QLatin1Char('\r')));
    QVERIFY(text.endsWith(QLatin1Char('\n')));
    QStringList lines = text.split(QLatin1Char('\n'));
    // The text ends with a line break, so split() gives an empty last piece that is not a line of
    // the report.
    lines.removeLast();
    QCOMPARE(lines.value(0), QStringLiteral("Merovan VEK import report"));
    QVERIFY2(QRegularExpression(QStringLiteral("^Created: \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"))
                 .match(lines.value(1))
                 .hasMatch(),
             qPrintable(lines.value(1)));
    QCOMPARE(lines.value(2), QString());
    // Title, creation time and a blank line take up 0 to 2; the counts begin at 3.
    QCOMPARE(lines.mid(3), expectedTail);
}

void TestVekImportReport::thousandsOfRowsAreAllWritten()
{
    QList<VekImportReportEntry> rows;
    for (int i = 0; i < 5000; ++i)
        rows.append({QStringLiteral("Header read failed"), QStringLiteral("/in/file %1.vek").arg(i),
                     QStringLiteral("detail %1").arg(i)});
    VekImportStats stats;
    stats.errors = int(rows.size());
    const QString path = writeVekImportReport(stats, rows, nullptr);
    const QStringList lines = reportText(path).split(QLatin1Char('\n'));
    // Three head lines, seven counts, a blank line, "Details" and the column heading make 13 lines
    // before the rows; the last 1 is the empty piece after the final line break.
    QCOMPARE(lines.size(), 13 + 5000 + 1);
    // The counts start at 3 and errors are the sixth of them: 3 + 5 = 8.
    QCOMPARE(lines.value(8), QStringLiteral("Errors: 5000"));
    QCOMPARE(lines.value(13 + 4999), QStringLiteral("Header read failed\t/in/file 4999.vek\tdetail 4999"));
}

void TestVekImportReport::unwritableLogFolderGivesNoPathAndTheError()
{
    // The log folder's place is taken by a file, so nothing can be made in it.
    const QString logs = AppLogger::logDirectory();
    // The folder has to be gone as a whole before a file can take its name.
    QVERIFY(QDir(logs).removeRecursively());
    {
        // The inner block closes the file before the report is tried, so it is there as an
        // ordinary file.
        QFile blocker(logs);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    VekImportStats stats;
    stats.canceled = true;
    QString error;
    const QString path = writeVekImportReport(stats, {}, &error);
    // Removed before the checks, so a failing one does not leave the file in the way of later
    // tests.
    QFile::remove(logs);
    QVERIFY(path.isEmpty());
    QVERIFY(!error.isEmpty());
    // With the file gone, the report can be written again, the log folder being made anew. A null
    // error pointer is allowed.
    QVERIFY(writeVekImportReport(stats, {}, nullptr).startsWith(AppLogger::logDirectory()));
}

MEROVAN_TEST_MAIN(TestVekImportReport)
#include "tst_vekimportreport.moc"
