// Helper process for the interrupted-import test: imports the .vek given as second argument into
// the project folder given as first, through a bare host, reports "ready" once the measurement
// data is being copied and then waits inside the run, so that the test can kill it there.
#include "importhost.h"
#include "modalanswerer.h"
#include "operationgate.h"
#include "operationmarker.h"
#include "projectpaths.h"
#include "vekimportrun.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

// Only a project and a window; the tree, the cache and the plot are not there.
class BareHost : public ImportHost
{
public:
    explicit BareHost(const QString &folder)
        : m_folder(folder)
    {
    }
    QWidget *importDialogParent() override { return &m_window; }
    OperationGate *operationGate() override { return &m_gate; }
    void showStatusMessage(const QString &, int) override {}
    QString checkedProjectKey() const override { return ProjectPaths::folderKey(m_folder); }
    QString checkedProjectFolder() const override { return m_folder; }
    void updateProjectTree() override {}
    bool restoreCheckedChannelByFolder(const QString &) override { return false; }
    void keepOnlyChannelChecked(const QString &) override {}
    void keepOnlyBinChecked(const QString &) override {}
    QStringList getCheckedBinFiles() const override { return {}; }
    QStringList getAllBinFiles() const override { return {}; }
    QStringList markedMeasurementBinPaths() const override { return {}; }
    QString projectRootForPath(const QString &) const override { return {}; }
    BinDataLoader::Result loadBinCached(const QString &, const BinDataLoader::ProgressCallback &) override { return {}; }
    void invalidateBinLoadCache(const QString &) override {}
    void rebuildCheckedBinPlots() override {}
    void clearCheckedBinAndHidePlot() override {}
    void updatePlotActionStates() override {}
    void clearParametersTable() override {}
    void setParametersPanelVisible(bool) override {}

private:
    QString m_folder;
    QWidget m_window;
    OperationGate m_gate;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("TalvencoInstruments"));
    QCoreApplication::setApplicationName(QStringLiteral("Merovan"));
    if (argc < 3)
        return 2;
    BareHost host(QDir::cleanPath(QString::fromLocal8Bit(argv[1])));
    ModalAnswerer answerer;
    answerer.chooseFiles({QString::fromLocal8Bit(argv[2])});

    // Events run after each chunk of measurement data; this stops the run in the middle of one.
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [] {
        auto *progress = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget());
        if (!progress || !progress->labelText().contains(QStringLiteral("Copying measurement data")))
            return;
        if (!QFile::exists(operationMarkerPath()))
            return;
        std::fputs("ready\n", stdout);
        std::fflush(stdout);
        QFile in;
        if (in.open(stdin, QIODevice::ReadOnly))
            in.readLine(); // blocks until the test kills this process
    });
    watch.start();
    runVekImport(host);
    return 0;
}
