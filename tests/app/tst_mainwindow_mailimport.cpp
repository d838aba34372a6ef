// Mailed measurement files filed into the checked project, and the start-up step over the
// staging folder, through the main window.
#include "teststart.h"
#include "appfolders.h"
#include "capturedlog.h"
#include "gsmreaddatabuilder.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "measurementstreambuilder.h"
#include "modalanswerer.h"
#include "projectfixture.h"
#include "projectpaths.h"
#include "projecttreemanager.h"
#include "savetemporary.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>

#include <memory>

namespace {
// The folder below a project where files from writeMailedVek end up: place number and name, then
// channel number and name. It begins with a slash, so it is appended straight to the project path.
const QString kChannel = QStringLiteral("/1 (Hall)/Channel 1 (Pump)");

// Builds the time part of a target name, day first: m_t0 gives 04-03-2024_10-00-00. Two
// measurements that start in the same second get the same name, which the overwrite cases build
// on.
QString stampOf(const QDateTime &start)
{
    return start.toString(QStringLiteral("dd-MM-yyyy_HH-mm-ss"));
}

// A file that is missing or cannot be opened reads as an empty array, so a comparison with
// expected data that is not empty also proves that the file exists.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Compares folder keys instead of the strings, so two spellings of a path that share a key count
// as the same file.
bool listsPath(const QStringList &paths, const QString &path)
{
    for (const QString &p : paths) {
        if (ProjectPaths::folderKey(p) == ProjectPaths::folderKey(path))
            return true;
    }
    return false;
}

// A mailed .vek of place 1 "Hall", channel 1 "Pump": header and stream; returns the stream.
QByteArray writeMailedVek(const QString &path, const QDateTime &start, int samples, quint16 first)
{
    // The start is given twice: here in the header as the device time, below as the start of the
    // stream. Both come from the same argument, so they cannot disagree.
    GsmReadDataBuilder header;
    header.place(1, QStringLiteral("Hall"))
        .channel(1, QStringLiteral("Pump"))
        .deviceDateTime(start.date().year(), start.date().month(), start.date().day(), start.time().hour(),
                        start.time().minute(), start.time().second());
    MeasurementStreamBuilder stream;
    // The end lies as many seconds after the start as there are samples: 20 samples from 10:00:00
    // end at 10:00:20.
    stream.start(start).ramp(samples, first, 3).end(start.addSecs(samples));
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Callers compare the returned stream with the filed .bin, which holds the stream without the
    // header. The filed .vek is compared with the whole mailed file instead.
    return header.writeVek(path, stream.data()) ? stream.data() : QByteArray();
}
} // namespace

// Each case starts from two fresh projects and an empty staging folder. The direct cases stage
// files after the window's start-up step and then call the import themselves. The start-up cases
// put the files in place first, some of them with the help of an earlier window, and then open the
// window whose start is tested.
class TstMainWindowMailImport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void importsNewMeasurements();
    void existingMeasurement_data();
    void existingMeasurement();
    void sameMeasurementUnderTwoNames();
    void unreadableFiles_data();
    void unreadableFiles();
    void emptyListAndNoProject();
    void startupImportsFilesThatNeverReachedAProject();
    void startupLeavesFilesThatReachedAProject_data();
    void startupLeavesFilesThatReachedAProject();
    void startupWithAnotherProjectChecked();
    void startupErrorsReachTheLogOnly();
    void startupFilesHiddenNamesAndClearsLeftovers();

private:
    std::unique_ptr<MainWindow> makeLoadedWindow(const QString &checkedProject);
    // Usable only after init has set the staging folder. It builds a path and creates nothing.
    QString staged(const QString &name) const { return m_staging + QLatin1Char('/') + name; }

    MainWindowFixture m_fixture;
    QString m_project;
    // Checked only in the case that starts with a different project than the one a file was first
    // filed into.
    QString m_other;
    QString m_staging;
    // The two starts differ, so files made with one each get separate targets. Using the same
    // start for two files is how a case provokes a clash.
    const QDateTime m_t0 {QDate(2024, 3, 4), QTime(10, 0, 0)};
    const QDateTime m_t1 {QDate(2024, 3, 5), QTime(11, 30, 0)};
};

void TstMainWindowMailImport::initTestCase()
{
    MainWindowFixture::initApplication();
}

void TstMainWindowMailImport::init()
{
    QVERIFY(m_fixture.setUp({QStringLiteral("Site North"), QStringLiteral("Site South")}, -1));
    m_project = m_fixture.project(0);
    m_other = m_fixture.project(1);
    // The folder is a sibling of the data folder: absolutePath drops the last part of the path, so
    // /x/data leads to /x/mail-imports. The first import case checks that the window works out the
    // same path.
    m_staging = QFileInfo(AppFolders::dataFolder()).absolutePath() + QStringLiteral("/mail-imports");
    // Removed here as well as in cleanup, because a run that was aborted never got to its cleanup,
    // and a file left behind would be imported by the next window's start.
    QDir(m_staging).removeRecursively();
    QVERIFY(QDir().mkpath(m_staging));
}

void TstMainWindowMailImport::cleanup()
{
    QDir(m_staging).removeRecursively();
    m_fixture.tearDown();
}

// Returns a window on the given project whose start-up import is over. The project is checked
// before the window opens, so the start already works with it. Callers test the pointer before
// they use it.
std::unique_ptr<MainWindow> TstMainWindowMailImport::makeLoadedWindow(const QString &checkedProject)
{
    MainWindowFixture::check(checkedProject);
    // The window files what is staged half a second after its start. The cases stage their
    // files once that step has run, so that only the import they start reads them.
    CapturedLog app("merovan.app");
    MainWindowFixture::WindowOptions options;
    // The log is created before the window, so the message of the step cannot be missed. The
    // predicate holds the log by reference, which is fine because it is needed only while
    // openWindow waits.
    options.ready = [&app](MainWindow &) {
        return !app.matching(QStringLiteral("Deferred start-up step mail staging import")).isEmpty();
    };
    return MainWindowFixture::openWindow(options);
}

void TstMainWindowMailImport::importsNewMeasurements()
{
    auto window = makeLoadedWindow(m_project);
    QVERIFY(window);
    QCOMPARE(window->mailStagingDirectory(), m_staging);
    const QString first = staged(QStringLiteral("Data - first.vek"));
    // The suffix in capitals must be accepted too, and the copy in the channel folder must keep
    // this spelling.
    const QString second = staged(QStringLiteral("second.VEK"));
    const QByteArray firstData = writeMailedVek(first, m_t0, 20, 1500);
    const QByteArray secondData = writeMailedVek(second, m_t1, 30, 2500);

    CapturedLog log("merovan.file");
    QStringList errors;
    // A value the import never reports, so the 0 compared below must have been written by the
    // call.
    int updated = -1;
    QStringList importedNames;
    QStringList updatedNames;
    // The return value counts only new measurements. Replaced ones are counted in the updated
    // output, and each count has its own list of names.
    QCOMPARE(window->importDownloadedVekFiles({first, second}, &errors, &updated, &importedNames, &updatedNames), 2);
    QCOMPARE(errors, QStringList());
    QCOMPARE(updated, 0);
    QCOMPARE(importedNames, (QStringList{"Data - first.vek", "second.VEK"}));
    QCOMPARE(updatedNames, QStringList());

    const QString channel = m_project + kChannel;
    // The .bin is named after the start of the measurement, whatever the mailed file was called.
    // The .vek beside it keeps the mailed name.
    const QString firstBin = channel + QStringLiteral("/Data - ") + stampOf(m_t0) + QStringLiteral(".bin");
    const QString secondBin = channel + QStringLiteral("/Data - ") + stampOf(m_t1) + QStringLiteral(".bin");
    QCOMPARE(readAll(firstBin), firstData);
    QCOMPARE(readAll(secondBin), secondData);
    QCOMPARE(readAll(channel + QStringLiteral("/Data - first.vek")), readAll(first));
    QCOMPARE(readAll(channel + QStringLiteral("/second.VEK")), readAll(second));
    // Staged files stay.
    QVERIFY(QFile::exists(first) && QFile::exists(second));

    // One line for each file in the order of the list, then the totals. Comparing the whole list
    // also rules out further lines. The two-argument form of arg fills both places in one pass, so
    // a percent sign in a path is not taken for a placeholder.
    QCOMPARE(log.matching(QStringLiteral("Mail import")),
             (QStringList{QStringLiteral("Mail import imported measurement file \"%1\" target \"%2\"").arg(first, firstBin),
                          QStringLiteral("Mail import imported measurement file \"%1\" target \"%2\"").arg(second, secondBin),
                          QStringLiteral("Mail import finished imported 2 updated 0 errors 0")}));

    // The reload shows them, unchecked; nothing is plotted.
    QTRY_VERIFY_WITH_TIMEOUT(listsPath(window->getAllBinFiles(), firstBin) && listsPath(window->getAllBinFiles(), secondBin),
                             20000);
    // Asked only after both files are listed. Before the reload an empty answer would prove
    // nothing.
    QCOMPARE(window->checkedBinPaths(), QStringList());
    QCOMPARE(window->checkedChannelFolders(), QStringList());
}

// Each row is the button pressed in the question about the existing file and whether that replaces
// the measurement. With a single file, Yes All has to act like Yes.
void TstMainWindowMailImport::existingMeasurement_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("overwrites");
    QTest::newRow("Yes") << QStringLiteral("Yes") << true;
    QTest::newRow("Yes All") << QStringLiteral("Yes All") << true;
    QTest::newRow("No") << QStringLiteral("No") << false;
    QTest::newRow("Skip") << QStringLiteral("Skip") << false;
}

void TstMainWindowMailImport::existingMeasurement()
{
    QFETCH(QString, button);
    QFETCH(bool, overwrites);
    const QString channel = m_project + kChannel;
    const QString bin = ProjectFixture::writeMeasurement(channel, m_t0, 20, QStringLiteral("Hall"), QStringLiteral("Pump"));
    const QString oldSnapshot = channel + QStringLiteral("/Data - ") + stampOf(m_t0) + QStringLiteral(".vek");
    const QByteArray oldData = readAll(bin);
    auto window = makeLoadedWindow(m_project);
    QVERIFY(window);
    // Loading the file leaves the .mrvc cache beside it. Without that cache the later checks on
    // its removal would have nothing to show.
    QVERIFY(window->loadBinCached(bin, {}).ok);
    QVERIFY(QFile::exists(bin + QStringLiteral(".mrvc")));

    const QString mailed = staged(QStringLiteral("mailed.vek"));
    // 40 samples from 3000 against the 20 already filed, so the bytes tell which measurement is in
    // place afterwards.
    const QByteArray newData = writeMailedVek(mailed, m_t0, 40, 3000);
    CapturedLog log("merovan.file");
    ModalAnswerer answerer;
    // Queued before the import, because the call does not return until its modal question has been
    // answered.
    answerer.answer(button);
    QStringList errors;
    int updated = -1;
    QStringList importedNames;
    QStringList updatedNames;
    QCOMPARE(window->importDownloadedVekFiles({mailed}, &errors, &updated, &importedNames, &updatedNames), 0);
    // Nothing pending and one question seen: the import asked exactly once, and it took the queued
    // answer.
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.seen().size(), 1);
    // The question may show the path with native separators or with forward slashes.
    QVERIFY(answerer.seen().constFirst().contains(QDir::toNativeSeparators(bin)) || answerer.seen().constFirst().contains(bin));
    QCOMPARE(errors, QStringList());
    QCOMPARE(importedNames, QStringList());
    if (overwrites) {
        QCOMPARE(updated, 1);
        QCOMPARE(updatedNames, QStringList{"mailed.vek"});
        QCOMPARE(readAll(bin), newData);
        // The cache was built from the replaced data and would show the old 20 samples, so it has
        // to go together with the old .vek.
        QVERIFY(!QFile::exists(bin + QStringLiteral(".mrvc")));
        QVERIFY(!QFile::exists(oldSnapshot));
        QCOMPARE(readAll(channel + QStringLiteral("/mailed.vek")), readAll(mailed));
        QCOMPARE(log.matching(QStringLiteral("Mail import")),
                 (QStringList{QStringLiteral("Mail import updated measurement file \"%1\" target \"%2\"").arg(mailed, bin),
                              QStringLiteral("Mail import finished imported 0 updated 1 errors 0")}));
    } else {
        QCOMPARE(updated, 0);
        QCOMPARE(updatedNames, QStringList());
        QCOMPARE(readAll(bin), oldData);
        QVERIFY(QFile::exists(bin + QStringLiteral(".mrvc")));
        QVERIFY(QFile::exists(oldSnapshot));
        QVERIFY(!QFile::exists(channel + QStringLiteral("/mailed.vek")));
        // A declined file is neither imported, updated nor an error, and with all three at zero no
        // closing line is written either.
        QCOMPARE(log.matching(QStringLiteral("Mail import")), QStringList());
    }
}

void TstMainWindowMailImport::sameMeasurementUnderTwoNames()
{
    auto window = makeLoadedWindow(m_project);
    QVERIFY(window);
    const QString first = staged(QStringLiteral("first.vek"));
    const QString second = staged(QStringLiteral("second.vek"));
    writeMailedVek(first, m_t0, 20, 1500);
    const QByteArray secondData = writeMailedVek(second, m_t0, 25, 4000);
    ModalAnswerer answerer;
    answerer.answer(QStringLiteral("Yes"));
    QStringList errors;
    int updated = -1;
    QStringList importedNames;
    QStringList updatedNames;
    QCOMPARE(window->importDownloadedVekFiles({first, second}, &errors, &updated, &importedNames, &updatedNames), 1);
    QCOMPARE(updated, 1);
    QCOMPARE(errors, QStringList());
    QCOMPARE(importedNames, QStringList{"first.vek"});
    QCOMPARE(updatedNames, QStringList{"second.vek"});
    QCOMPARE(answerer.seen().size(), 1);
    const QString channel = m_project + kChannel;
    QCOMPARE(readAll(channel + QStringLiteral("/Data - ") + stampOf(m_t0) + QStringLiteral(".bin")), secondData);
    // The copy of first.vek goes when its data is replaced, although its name carries no time
    // stamp. So the .vek that remains always belongs to the .bin.
    QCOMPARE(QDir(channel).entryList({QStringLiteral("*.vek")}, QDir::Files), QStringList{"second.vek"});
}

// Each row is the content of a bad file and the start of the warning it must cause. The patterns
// stop at the bracket, since what follows depends on the file.
void TstMainWindowMailImport::unreadableFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("loaderWarning");
    // This row must be refused for its signature and not for its size, so 40 more bytes follow the
    // header.
    QByteArray older = GsmReadDataBuilder().signature(0x14, 0x02).bytes();
    older.append(QByteArray(40, '\0'));
    QTest::newRow("older format 14 02") << older << QStringLiteral("^File format not recognized \\(first bytes:");
    QTest::newRow("empty") << QByteArray() << QStringLiteral("^File is too small to contain a valid header \\(");
    QTest::newRow("shorter than the header") << GsmReadDataBuilder().bytes().left(100)
                                             << QStringLiteral("^File is too small to contain a valid header \\(");
}

void TstMainWindowMailImport::unreadableFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, loaderWarning);
    auto window = makeLoadedWindow(m_project);
    QVERIFY(window);
    const QString bad = staged(QStringLiteral("bad.vek"));
    QVERIFY(GsmReadDataBuilder::writeFile(bad, content));
    const QString good = staged(QStringLiteral("good.vek"));
    writeMailedVek(good, m_t1, 10, 1500);

    // Announced before the import. Each call covers one message, and the case fails if that
    // message does not come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(loaderWarning));
    QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("Mail import failed to read header file \"%1\"").arg(bad)));
    CapturedLog log("merovan.file");
    QStringList errors;
    int updated = -1;
    // A failing file does not stop the next one.
    QCOMPARE(window->importDownloadedVekFiles({bad, good}, &errors, &updated, nullptr, nullptr), 1);
    QCOMPARE(errors, QStringList{QStringLiteral("Failed to read downloaded VEK: %1").arg(bad)});
    QCOMPARE(updated, 0);
    // The bad file leaves no copy in the project, while the good one is filed as usual.
    QCOMPARE(QDir(m_project + kChannel).entryList({QStringLiteral("*.vek")}, QDir::Files), QStringList{"good.vek"});
    const QStringList lines = log.matching(QStringLiteral("Mail import"));
    // The line in the middle is the one for good.vek. The refused file comes first, as in the
    // list, and is counted in the totals.
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(0), QStringLiteral("Mail import failed to read header file \"%1\"").arg(bad));
    QCOMPARE(lines.at(2), QStringLiteral("Mail import finished imported 1 updated 0 errors 1"));
}

void TstMainWindowMailImport::emptyListAndNoProject()
{
    auto window = makeLoadedWindow(m_project);
    QVERIFY(window);
    CapturedLog log("merovan.file");
    QStringList errors;
    // A value neither path would produce by counting. An empty list sets it to 0, whereas an
    // import given up for want of a project leaves it at 7.
    int updated = 7;
    QCOMPARE(window->importDownloadedVekFiles({}, &errors, &updated, nullptr, nullptr), 0);
    QCOMPARE(updated, 0);
    QCOMPARE(errors, QStringList());
    QVERIFY2(log.messages().isEmpty(), qPrintable(log.messages().join(QLatin1Char('\n'))));

    // The checked project deleted: none is checked.
    const QString mailed = staged(QStringLiteral("mailed.vek"));
    writeMailedVek(mailed, m_t0, 10, 1500);
    window->projectTreeManager()->clearSelectionState();
    // Announced twice because two calls below run without a project, and each announcement is used
    // up by one warning.
    QTest::ignoreMessage(QtWarningMsg, "Mail import aborted: no project selected");
    QTest::ignoreMessage(QtWarningMsg, "Mail import aborted: no project selected");
    // The list is added to, not cleared.
    errors = QStringList{QStringLiteral("earlier")};
    updated = 7;
    QStringList importedNames;
    QCOMPARE(window->importDownloadedVekFiles({mailed}, &errors, &updated, &importedNames, nullptr), 0);
    QCOMPARE(errors, (QStringList{"earlier", "No project selected for mail import."}));
    QCOMPARE(updated, 7);
    QCOMPARE(importedNames, QStringList());
    QCOMPARE(log.matching(QStringLiteral("Mail import")), QStringList{"Mail import aborted: no project selected"});
    // The import gives up before it creates any folder.
    QVERIFY(!QDir(m_project + QStringLiteral("/1 (Hall)")).exists());
    // Null outputs are fine.
    QCOMPARE(window->importDownloadedVekFiles({mailed}, nullptr, nullptr, nullptr, nullptr), 0);
}

// The first window stands for an earlier run: one file is tried without a project, the other is
// never handed to the import. Its scope ends before the second window opens, so the two never run
// together.
void TstMainWindowMailImport::startupImportsFilesThatNeverReachedAProject()
{
    // Downloaded while no project was checked, and one left by a sync that failed.
    const QString noProject = staged(QStringLiteral("no project.vek"));
    const QString leftOver = staged(QStringLiteral("left over.vek"));
    QByteArray noProjectData;
    QByteArray leftOverData;
    {
        auto window = makeLoadedWindow(m_project);
        QVERIFY(window);
        // Staged only now, since the start-up step of this first window would otherwise file both.
        noProjectData = writeMailedVek(noProject, m_t0, 10, 1500);
        leftOverData = writeMailedVek(leftOver, m_t1, 12, 2500);
        window->projectTreeManager()->clearSelectionState();
        QTest::ignoreMessage(QtWarningMsg, "Mail import aborted: no project selected");
        QStringList errors;
        QCOMPARE(window->importDownloadedVekFiles({noProject}, &errors, nullptr, nullptr, nullptr), 0);
        QCOMPARE(errors.size(), 1);
    }
    // The project is emptied, so whatever is found in it later was put there by the second start.
    QDir(m_project).removeRecursively();
    QVERIFY(QDir().mkpath(m_project));

    // The next start, 500 ms after construction.
    auto window = makeLoadedWindow(m_project);
    QVERIFY(window);
    QTRY_COMPARE_WITH_TIMEOUT(window->statusBar()->currentMessage(),
                              QStringLiteral("Recovered mail imports on startup: 2."), 20000);
    const QString channel = m_project + kChannel;
    QCOMPARE(readAll(channel + QStringLiteral("/Data - ") + stampOf(m_t0) + QStringLiteral(".bin")), noProjectData);
    QCOMPARE(readAll(channel + QStringLiteral("/Data - ") + stampOf(m_t1) + QStringLiteral(".bin")), leftOverData);
    QTRY_VERIFY_WITH_TIMEOUT(
        listsPath(window->getAllBinFiles(), channel + QStringLiteral("/Data - ") + stampOf(m_t1) + QStringLiteral(".bin")),
        20000);

    // Filed now: a second run finds nothing to do.
    window->statusBar()->clearMessage();
    // The message is cleared first, as the old text would otherwise still stand there. An empty
    // status bar then shows that nothing was recovered again.
    window->importMailStagingOnStartup();
    QCOMPARE(window->statusBar()->currentMessage(), QString());
}

void TstMainWindowMailImport::startupLeavesFilesThatReachedAProject_data()
{
    QTest::addColumn<QString>("fate");
    QTest::newRow("imported, then deleted") << QStringLiteral("deleted");
    QTest::newRow("imported, then merged away") << QStringLiteral("merged");
    QTest::newRow("kept out with No, then deleted") << QStringLiteral("kept");
}

// The staged file is still there and its .bin is gone from the project, so neither folder shows
// that the file was dealt with. The start must know it from the earlier import, and a No counts as
// dealt with just like an import.
void TstMainWindowMailImport::startupLeavesFilesThatReachedAProject()
{
    QFETCH(QString, fate);
    const QString channel = m_project + kChannel;
    const QString bin = channel + QStringLiteral("/Data - ") + stampOf(m_t0) + QStringLiteral(".bin");
    // Only this row needs a measurement in place beforehand, to bring up the question that is
    // answered with No.
    if (fate == QLatin1String("kept"))
        ProjectFixture::writeMeasurement(channel, m_t0, 20, QStringLiteral("Hall"), QStringLiteral("Pump"));
    const QString mailed = staged(QStringLiteral("mailed.vek"));
    {
        auto window = makeLoadedWindow(m_project);
        QVERIFY(window);
        writeMailedVek(mailed, m_t0, 10, 1500);
        ModalAnswerer answerer;
        if (fate == QLatin1String("kept"))
            answerer.answer(QStringLiteral("No"));
        QStringList errors;
        int updated = 0;
        // A declined file returns 0 and an imported one 1. The .bin exists in either case, as the
        // old measurement or as the new one.
        QCOMPARE(window->importDownloadedVekFiles({mailed}, &errors, &updated, nullptr, nullptr),
                 fate == QLatin1String("kept") ? 0 : 1);
        QCOMPARE(errors, QStringList());
        QCOMPARE(answerer.pending(), 0);
        QVERIFY(QFile::exists(bin));
    }
    // Gone from the project: deleted, or merged into one file under another name.
    for (const QString &name : QDir(channel).entryList({QStringLiteral("Data - *"), QStringLiteral("*.vek")}, QDir::Files))
        QVERIFY(QFile::remove(channel + QLatin1Char('/') + name));
    // The merged file starts at m_t0 but is stamped 05-03-2024, so the target name
    // 04-03-2024_10-00-00 is free. A start that only looked for that name would import the file
    // again.
    if (fate == QLatin1String("merged"))
        QVERIFY(GsmReadDataBuilder::writeFile(channel + QStringLiteral("/Data - 05-03-2024_10-00-00_Merged.bin"),
                                              MeasurementStreamBuilder().start(m_t0).ramp(5, 1500).data()));

    auto window = makeLoadedWindow(m_project);
    QVERIFY(window);
    // The step of the start (run here as well, so that it certainly has run).
    window->importMailStagingOnStartup();
    QVERIFY(!QFile::exists(bin));
    // Only the beginning is compared, so a recovery message with any count fails the case.
    QVERIFY(!window->statusBar()->currentMessage().startsWith(QStringLiteral("Recovered")));
    QVERIFY(QFile::exists(mailed));
}

// One file is filed into the first project, the other is only staged. With the second project
// checked, the start must take just the stranded one: having reached any project is enough, it
// need not be the checked one.
void TstMainWindowMailImport::startupWithAnotherProjectChecked()
{
    const QString reached = staged(QStringLiteral("reached.vek"));
    const QString stranded = staged(QStringLiteral("stranded.vek"));
    QByteArray strandedData;
    {
        auto window = makeLoadedWindow(m_project);
        QVERIFY(window);
        writeMailedVek(reached, m_t0, 10, 1500);
        strandedData = writeMailedVek(stranded, m_t1, 10, 2500);
        QCOMPARE(window->importDownloadedVekFiles({reached}, nullptr, nullptr, nullptr, nullptr), 1);
    }

    auto window = makeLoadedWindow(m_other);
    QVERIFY(window);
    QTRY_COMPARE_WITH_TIMEOUT(window->statusBar()->currentMessage(),
                              QStringLiteral("Recovered mail imports on startup: 1."), 20000);
    const QString channel = m_other + kChannel;
    QCOMPARE(readAll(channel + QStringLiteral("/Data - ") + stampOf(m_t1) + QStringLiteral(".bin")), strandedData);
    QVERIFY(!QFile::exists(channel + QStringLiteral("/Data - ") + stampOf(m_t0) + QStringLiteral(".bin")));
    // The file that had reached the first project is still there; the later start did not move it.
    QVERIFY(QFile::exists(m_project + kChannel + QStringLiteral("/Data - ") + stampOf(m_t0) + QStringLiteral(".bin")));
}

void TstMainWindowMailImport::startupErrorsReachTheLogOnly()
{
    const QString mailed = staged(QStringLiteral("mailed.vek"));
    writeMailedVek(mailed, m_t0, 10, 1500);
    // A file where the device folder belongs.
    const QString blocker = m_project + QStringLiteral("/1 (Hall)");
    // A plain file with the folder's name makes creating the folder fail at the first level,
    // before any measurement is written.
    QVERIFY(GsmReadDataBuilder::writeFile(blocker, "not a folder"));

    const QString error = QStringLiteral("Failed to create device folder: %1").arg(blocker);
    // Both allowances and the log come before the window, because the start-up import already runs
    // while makeLoadedWindow waits.
    const MerovanTest::AllowWarnings failed(QRegularExpression(QStringLiteral("^Mail import failed to create device folder ")));
    const MerovanTest::AllowWarnings startup(QRegularExpression(QStringLiteral("^Startup mail import: ")));
    CapturedLog log("default");
    auto window = makeLoadedWindow(m_project);
    QVERIFY(window);
    // The whole list is compared, so the error has to appear exactly once.
    QTRY_COMPARE_WITH_TIMEOUT(log.matching(QStringLiteral("Startup mail import:")),
                              QStringList{QStringLiteral("Startup mail import: ") + error}, 20000);
    QVERIFY(!window->statusBar()->currentMessage().startsWith(QStringLiteral("Recovered")));
    // At start-up nobody asked for the import, so a failure must not open a dialog.
    QVERIFY(!QApplication::activeModalWidget());
}

void TstMainWindowMailImport::startupFilesHiddenNamesAndClearsLeftovers()
{
    // Staged under a name that begins with a dot, as earlier versions staged "..\\..\\win.vek".
    const QString hidden = staged(QStringLiteral(".._.._win.vek"));
    const QByteArray data = writeMailedVek(hidden, m_t0, 10, 1500);
    // Save temporaries of attachments: one of a sync that was killed, one of a sync that runs.
    QProcess ended;
    ended.start(QStringLiteral("/bin/true"));
    QVERIFY(ended.waitForStarted());
    // Read before waitForFinished, because QProcess reports 0 once the process has ended. The
    // result is the number of a process that did exist and is now gone.
    const qint64 endedPid = ended.processId();
    QVERIFY(ended.waitForFinished());
    // The name carries the host tag and the process number: for tag h and process 1 it is
    // .mrvsave.h.1.Xy12Zw. That is how a leftover is told from a save still under way.
    const auto temporary = [](qint64 pid) {
        return QStringLiteral(".mrvsave.%1.%2.Xy12Zw").arg(QString::fromLatin1(SaveTemporary::hostTag())).arg(pid);
    };
    const QString killed = staged(temporary(endedPid));
    // Process 1 runs as long as the system does, so this temporary belongs to a living process.
    const QString running = staged(temporary(1));
    // Both temporaries get the same content, so only the process number in the name can decide
    // what happens to them.
    QVERIFY(GsmReadDataBuilder::writeFile(killed, data));
    QVERIFY(GsmReadDataBuilder::writeFile(running, data));

    auto window = makeLoadedWindow(m_project);
    QVERIFY(window);
    // The count is 1 although three files are staged: neither temporary is taken for a mailed
    // measurement.
    QTRY_COMPARE_WITH_TIMEOUT(window->statusBar()->currentMessage(),
                              QStringLiteral("Recovered mail imports on startup: 1."), 20000);
    QCOMPARE(readAll(m_project + kChannel + QStringLiteral("/Data - ") + stampOf(m_t0) + QStringLiteral(".bin")), data);
    QVERIFY(QFile::exists(hidden));
    QVERIFY(!QFileInfo::exists(killed));
    QVERIFY(QFileInfo::exists(running));
}

MEROVAN_TEST_MAIN(TstMainWindowMailImport)
#include "tst_mainwindow_mailimport.moc"
