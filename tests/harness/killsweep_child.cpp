// The write paths of the kill sweep, one per command, run in a process of their own so that
// the kill shim can end them at any file-system step:
//
//   killsweep_child append <folder>...            merges the measurements of each channel folder
//   killsweep_child start                         what the next start does about an interrupted merge
//   killsweep_child csv <folder> <export folder>   exports the folder's measurements into one file
//   killsweep_child copy <destination> <project>... copies every measurement of the projects
//   killsweep_child receive <channel folder> <stamp> stores the received measurement
//   killsweep_child transmit <channel folder>      stores what the device reports after a transmission
//   killsweep_child mail <project> <staged file>... files mailed measurements into the project
//   killsweep_child mailstart <project>            the start-up step of the mail import
//
// The fixed records and streams come from killsweepfixture.h, shared with the test.
#include "appendmeasurements.h"
#include "copyintomap.h"
#include "csvexporter.h"
#include "importhost.h"
#include "killsweepfixture.h"
#include "mailimporter.h"
#include "mergerecovery.h"
#include "operationgate.h"
#include "operationmarker.h"
#include "progresssink.h"
#include "receivemeasurement.h"
#include "transmitparameters.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <cstdio>

namespace {

class ChildHost final : public ImportHost
{
public:
    QWidget *importDialogParent() override { return nullptr; }
    OperationGate *operationGate() override { return &gate; }
    void showStatusMessage(const QString &, int) override {}
    QString checkedProjectKey() const override { return project.toLower(); }
    QString checkedProjectFolder() const override { return project; }
    void updateProjectTree() override {}
    bool restoreCheckedChannelByFolder(const QString &) override { return false; }
    void keepOnlyChannelChecked(const QString &) override {}
    void keepOnlyBinChecked(const QString &) override {}
    QStringList getCheckedBinFiles() const override { return {}; }
    QStringList getAllBinFiles() const override { return {}; }
    QStringList markedMeasurementBinPaths() const override { return {}; }
    QString projectRootForPath(const QString &) const override { return {}; }
    BinDataLoader::Result loadBinCached(const QString &path, const BinDataLoader::ProgressCallback &progress) override
    {
        return BinDataLoader::loadBin(path, progress);
    }
    void invalidateBinLoadCache(const QString &) override {}
    void rebuildCheckedBinPlots() override {}
    void clearCheckedBinAndHidePlot() override {}
    void updatePlotActionStates() override {}
    void clearParametersTable() override {}
    void setParametersPanelVisible(bool) override {}

    OperationGate gate;
    QString project;
};

class QuietSink final : public ProgressSink
{
public:
    void setLabelText(const QString &) override {}
    void setRange(int, int) override {}
    void setValue(int) override {}
    bool wasCanceled() const override { return false; }
};

QStringList binsBelow(const QString &folder)
{
    QStringList bins;
    QDirIterator it(folder, {QStringLiteral("*.bin")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        bins.append(it.next());
    bins.sort();
    return bins;
}

int say(const QString &line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputs("\n", stdout);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("TalvencoInstruments"));
    QCoreApplication::setApplicationName(QStringLiteral("Merovan"));
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return 2;
    const QString command = args.first();

    if (command == QLatin1String("append") && args.size() >= 2) {
        ChildHost host;
        QuietSink sink;
        QStringList bins;
        for (const QString &folder : args.mid(1))
            bins += binsBelow(folder);
        const AppendOutcome outcome = appendMeasurementFiles(host, bins, sink);
        return say(QStringLiteral("merged %1 errors %2").arg(outcome.mergedChannels).arg(outcome.errors.size()));
    }
    if (command == QLatin1String("start")) {
        const MergeRecovery recovery = recoverInterruptedMergeAtStart();
        removeOperationMarkerArtifacts(); // the notice, once shown
        return say(QStringLiteral("finished %1 undone %2").arg(recovery.finished).arg(recovery.undone));
    }
    if (command == QLatin1String("csv") && args.size() == 3) {
        CsvExportOptions options;
        options.exportPath = args.at(2);
        options.sharedFile = 1;
        options.allReadouts = 1;
        const QString error = CsvExporter::exportReadouts(binsBelow(args.at(1)), options, {});
        return error.isEmpty() ? say(QStringLiteral("ok")) : (say(error), 1);
    }
    if (command == QLatin1String("copy") && args.size() >= 3) {
        const QStringList projects = args.mid(2);
        QStringList entries;
        for (const QString &project : projects)
            entries += binsBelow(project);
        QuietSink sink;
        const CopyIntoMapOutcome outcome = copyMeasurementsIntoFolder(
            entries, args.at(1),
            [&projects](const QString &path) {
                for (const QString &project : projects)
                    if (path.startsWith(project + QLatin1Char('/')))
                        return project;
                return QString();
            },
            sink);
        return say(QStringLiteral("errors %1 renamed %2").arg(outcome.errors.size()).arg(outcome.renamed.size()));
    }
    if (command == QLatin1String("receive") && args.size() == 3) {
        QString bin;
        MeasurementFileSetError error;
        if (!writeMeasurementFileSet(args.at(1), args.at(1), args.at(2), KillSweepFixture::receivedParams(),
                                     KillSweepFixture::receivedSnapshot(), KillSweepFixture::receivedStream(), 0, bin,
                                     error))
            return say(QStringLiteral("failed ") + error.path), 1;
        return say(bin);
    }
    if (command == QLatin1String("transmit") && args.size() == 2) {
        // The stored record is what the channel's file holds now, as the transmission reads it.
        QFile file(args.at(1) + QStringLiteral("/DeviceParams.vek"));
        if (!file.open(QIODevice::ReadOnly))
            return 3;
        const QByteArray bytes = file.readAll();
        if (bytes.size() != GSM_READ_DATA::Size)
            return 3;
        GSM_READ_DATA stored;
        stored.clear();
        stored.assign(bytes);
        file.close();
        QString error;
        QString folder;
        if (!storeTransmittedRecord(args.at(1), stored, KillSweepFixture::transmittedRecord(), error, &folder))
            return say(QStringLiteral("failed ") + error), 1;
        return say(folder);
    }
    if ((command == QLatin1String("mail") || command == QLatin1String("mailstart")) && args.size() >= 2) {
        ChildHost host;
        host.project = args.at(1);
        MailImporter importer(host, [](const QString &, ExistingFileDecision) { return ExistingFileDecision::Overwrite; });
        if (command == QLatin1String("mailstart")) {
            importer.importStagingOnStartup();
            return say(QStringLiteral("ok"));
        }
        QStringList errors;
        int updated = 0;
        const int imported = importer.importDownloadedVekFiles(args.mid(2), &errors, &updated, nullptr, nullptr);
        return say(QStringLiteral("imported %1 updated %2 errors %3").arg(imported).arg(updated).arg(errors.size()));
    }
    return 2;
}
