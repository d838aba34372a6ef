// An import that ends in the middle (the process killed) leaves its marker for the notice at the
// next start.
#include "applogger.h"
#include "gsmreaddatabuilder.h"
#include "modalanswerer.h"
#include "operationmarker.h"
#include "operationmarkernotice.h"
#include "teststart.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class TestVekImportRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void killedRunLeavesItsMarkerForTheNotice();
};

void TestVekImportRun::initTestCase()
{
    // The child process sets the same two names, and the test reads the marker from its own
    // operationMarkerPath() call. Both processes must arrive at one path, so a name changed here
    // has to change in the child too.
    QCoreApplication::setOrganizationName(QStringLiteral("TalvencoInstruments"));
    QCoreApplication::setApplicationName(QStringLiteral("Merovan"));
    // A marker left by an earlier run could otherwise be taken for the one the child leaves.
    removeOperationMarkerArtifacts();
}

void TestVekImportRun::killedRunLeavesItsMarkerForTheNotice()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString project = dir.filePath(QStringLiteral("Site North"));
    QVERIFY(QDir().mkpath(project));
    const QString vek = dir.filePath(QStringLiteral("big.vek"));
    GsmReadDataBuilder header;
    header.place(4711, QStringLiteral("hall 2")).channel(3, QStringLiteral("Temperature"));
    // With data copied in chunks of 4 MiB, 9 MiB makes three of them (4 + 4 + 1), so the child's
    // timer gets its turn while data is still outstanding.
    QVERIFY(header.writeVek(vek, QByteArray(9 * 1024 * 1024, '\x05')));

    QProcess child;
    child.start(QStringLiteral(VEKIMPORTRUN_CHILD), {project, vek});
    QVERIFY(child.waitForStarted());
    QByteArray out;
    // Output is gathered across rounds because "ready" may arrive in pieces. The wait also ends
    // when the child has exited, so an early failure shows its error text at once instead of after
    // 60 seconds.
    QVERIFY(QTest::qWaitFor([&] {
        child.waitForReadyRead(100);
        out += child.readAllStandardOutput();
        return out.contains("ready") || child.state() == QProcess::NotRunning;
    }, 60000));
    QVERIFY2(out.contains("ready"), child.readAllStandardError().constData());
    child.kill();
    QVERIFY(child.waitForFinished(10000));

    QFile file(operationMarkerPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject marker = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    QCOMPARE(marker.value(QStringLiteral("operation")).toString(), QStringLiteral("Import VEK files"));
    // The default of -1 tells a missing key from a real count of 0.
    QCOMPARE(marker.value(QStringLiteral("processedItems")).toInt(-1), 0);
    QCOMPARE(marker.value(QStringLiteral("totalItems")).toInt(-1), 1);
    QCOMPARE(marker.value(QStringLiteral("details")).toString(), QDir::toNativeSeparators(project));
    // The start time differs from run to run, so the expected dialog text below is built from the
    // value in the marker.
    const QString started = marker.value(QStringLiteral("started")).toString();
    QVERIFY(!started.isEmpty());

    // The answer must be waiting before the dialog opens, since the call below returns only after
    // the dialog has been answered.
    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("OK"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Previous operation marker found")));
    showInterruptedOperationDialog(nullptr);
    QCOMPARE(answerer.seen(),
             QStringList{QStringLiteral("Previous operation was interrupted\nPrevious operation was interrupted.\n\n"
                                        "Operation: Import VEK files\nStarted: %1\nProgress: 0 of 1\nDetails: %2\nLog: %3")
                             .arg(started, QDir::toNativeSeparators(project),
                                  QDir::toNativeSeparators(AppLogger::currentLogFilePath()))});
    // Showing the notice uses the marker up, so the next start stays quiet.
    QVERIFY(!QFile::exists(operationMarkerPath()));
}

MEROVAN_TEST_MAIN(TestVekImportRun)
#include "tst_vekimportrun.moc"
