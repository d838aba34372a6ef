/*
 * Finds the measurement files of the selected projects, reads each one's headers and shows them as
 * a tree of project, device, channel and file. runScan first gives every file to one project, then
 * scans the files in path order, filling the wizard's scannedFiles and the tree side by side. A
 * file row stores its index in scannedFiles, so list and tree must be cleared and filled together.
 * validatePage follows those indexes to turn ticks into selected flags. A return to the page
 * repeats the scan only when the projects or their ticks have changed.
 */
#include "scanpreviewpage.h"

#include "migrationwizard.h"
#include "treecolumnfit.h"
#include "zulfilesearch.h"

#include <QBrush>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QMap>
#include <QMessageBox>
#include <QSet>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The project owning one file: the one with the longest cleaned folder path.
struct Attribution
{
    // The path as the search returned it, used to open and show the file; the lower-case form
    // serves only as the map key.
    QString path;
    int projectIndex = -1;
    // Length of the project's cleaned folder path in characters, compared when two projects
    // contain the same file.
    int rootLength = 0;
};

// Project, device, channel and unreadable-file rows carry no check box.
QTreeWidgetItem *plainRow(QTreeWidgetItem *row)
{
    row->setFlags(row->flags() & ~(Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate));
    return row;
}

} // namespace

ScanPreviewPage::ScanPreviewPage(QWidget *parent) : QWizardPage(parent)
{
    setTitle(tr("Scan Results"));
    m_summary = new QLabel(this);
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setObjectName(QStringLiteral("summaryLabel"));
    m_summary->setWordWrap(true);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("scanTree"));
    m_tree->setColumnCount(3);
    m_tree->setHeaderLabels({tr("Device / Channel / File"), tr("Samples"), tr("Status")});
    m_tree->setColumnWidth(0, 400);
    m_treeFit = TreeColumnFit::attach(m_tree);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_summary);
    layout->addWidget(m_tree);
}

ScanPreviewPage::~ScanPreviewPage() = default;

// Order counts in the comparison made with this list: the same projects in another order lead to a
// new scan.
QList<QPair<QString, bool>> ScanPreviewPage::projectChoice() const
{
    QList<QPair<QString, bool>> choice;
    if (auto *owner = qobject_cast<MigrationWizard *>(wizard())) {
        for (const LegacyProjectEntry &entry : std::as_const(owner->projects))
            choice.append({entry.path, entry.selected});
    }
    return choice;
}

void ScanPreviewPage::initializePage()
{
    // Coming back keeps the preview and its ticks, unless the project choice changed since.
    if (m_scanned && m_scannedChoice == projectChoice())
        return;
    // The flag is needed beside the stored choice: without projects the current choice is empty
    // and equals the initial m_scannedChoice, although nothing has been scanned yet.
    m_scanned = true;
    runScan();
}

// Scans unconditionally; the test whether a scan is needed is in initializePage. Ticks from an
// earlier scan are dropped.
void ScanPreviewPage::runScan()
{
    auto *owner = qobject_cast<MigrationWizard *>(wizard());
    m_tree->clear();
    if (!owner)
        return;
    owner->scannedFiles.clear();
    m_scannedChoice = projectChoice();

    // Keyed by the cleaned lower-case path, so a file found through two projects is scanned and
    // counted once. The map's sorting also sets the order in which files are scanned and rows
    // appear.
    QMap<QString, Attribution> owners;
    for (int i = 0; i < owner->projects.size(); ++i) {
        const LegacyProjectEntry &project = owner->projects.at(i);
        if (!project.selected)
            continue;
        const QString folder = legacyProjectFolder(project);
        const int rootLength = int(QDir::cleanPath(folder).size());
        for (const QString &file : findZulFilesRecursive(folder, false)) {
            const QString key = QDir::cleanPath(file).toLower();
            const auto found = owners.constFind(key);
            // The deepest project folder wins, whatever the project order. With projects at /data
            // (length 5) and /data/lab (length 9), /data/lab/a.zul goes to the second, since 5 <
            // 9. At equal length the first project keeps the file.
            if (found == owners.constEnd() || found->rootLength < rootLength)
                owners.insert(key, Attribution{file, i, rootLength});
        }
    }

    const int total = int(owners.size());
    int readable = 0;
    int unreadable = 0;
    qint64 samples = 0;
    QHash<int, QTreeWidgetItem *> projectRows;
    QHash<QString, QTreeWidgetItem *> deviceRows;
    QHash<QString, QTreeWidgetItem *> channelRows;
    int k = 0;
    for (const Attribution &attribution : std::as_const(owners)) {
        ++k;
        // All three values go in with one arg call, so a file name that itself contains %2 is not
        // taken for a placeholder.
        m_summary->setText(tr("Scanning file %2 of %3: %1")
                               .arg(QFileInfo(attribution.path).fileName(), QString::number(k),
                                    QString::number(total)));
        // Lets the label repaint during a long scan. User input is held back, so a click cannot
        // leave the page or start another action while this loop is filling the list and the tree.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

        owner->scannedFiles.append(scanZulFile(attribution.path, attribution.projectIndex));
        // This reference is good for the current pass only; the next append may move the list's
        // storage.
        const ScannedZulFile &scanned = owner->scannedFiles.constLast();
        const qint64 index = owner->scannedFiles.size() - 1;

        // A reference to the hash slot: operator[] inserts a null pointer for a new key, and
        // assigning through the reference stores the new row. The device and channel rows below
        // work the same way.
        QTreeWidgetItem *&projectRow = projectRows[attribution.projectIndex];
        if (!projectRow)
            projectRow = plainRow(new QTreeWidgetItem(m_tree, {owner->projects.at(attribution.projectIndex).name}));

        const LegacyZulImporter::ParseResult &parse = scanned.parse;
        if (parse.ok) {
            ++readable;
            samples += parse.totalSamples;
            // The project index is part of the key, so the same device in two projects gets two
            // rows. Device 17 gives 0/17 and 1/17, and its channel 2 in the first project gives
            // 0/17/2.
            const QString deviceKey = QString::number(attribution.projectIndex) + QLatin1Char('/') + parse.placeNumber;
            QTreeWidgetItem *&deviceRow = deviceRows[deviceKey];
            if (!deviceRow)
                deviceRow = plainRow(new QTreeWidgetItem(
                    projectRow, {QStringLiteral("%1 (%2)").arg(parse.placeNumber, parse.placeName)}));
            const QString channelKey = deviceKey + QLatin1Char('/') + parse.channelCode;
            QTreeWidgetItem *&channelRow = channelRows[channelKey];
            if (!channelRow)
                channelRow = plainRow(new QTreeWidgetItem(
                    deviceRow, {tr("Channel %1 (%2)").arg(parse.channelCode, parse.channelName)}));
            auto *fileRow = new QTreeWidgetItem(channelRow, {QFileInfo(scanned.path).fileName(),
                                                             QString::number(parse.totalSamples), tr("Valid")});
            fileRow->setFlags(fileRow->flags() | Qt::ItemIsUserCheckable);
            fileRow->setCheckState(0, Qt::Checked);
            fileRow->setData(0, Qt::UserRole, index);
        } else {
            ++unreadable;
            // Unreadable files hang directly below the project, with the full path as there is no
            // device or channel to place them by. They have no children, so the walk in
            // validatePage passes them by.
            auto *errorRow = plainRow(
                new QTreeWidgetItem(projectRow, {scanned.path, QString(), tr("Read error: %1").arg(parse.error)}));
            errorRow->setForeground(2, QBrush(QColor(QStringLiteral("#b00020"))));
        }
    }
    m_tree->expandAll();
    m_treeFit->refit();
    // Projects counts those in which at least one file was found, readable or not; a selected
    // project without files is not included. Measurement files and samples cover readable files
    // only.
    m_summary->setText(tr("Projects: %1\n\nDevice/Channel pairs: %2\n\nMeasurement files: %3\n\nTotal samples: "
                          "%4\n\nFiles with errors: %5")
                           .arg(projectRows.size())
                           .arg(channelRows.size())
                           .arg(readable)
                           .arg(samples)
                           .arg(unreadable));
}

bool ScanPreviewPage::validatePage()
{
    auto *owner = qobject_cast<MigrationWizard *>(wizard());
    if (!owner)
        return false;
    // Indexes into scannedFiles, collected from the file rows, which sit exactly four levels deep.
    // A change to the tree's nesting needs the same change in these loops.
    QSet<qint64> ticked;
    for (int p = 0; p < m_tree->topLevelItemCount(); ++p) {
        const QTreeWidgetItem *project = m_tree->topLevelItem(p);
        for (int d = 0; d < project->childCount(); ++d) {
            const QTreeWidgetItem *device = project->child(d);
            for (int c = 0; c < device->childCount(); ++c) {
                const QTreeWidgetItem *channel = device->child(c);
                for (int f = 0; f < channel->childCount(); ++f) {
                    const QTreeWidgetItem *file = channel->child(f);
                    if (file->checkState(0) == Qt::Checked)
                        ticked.insert(file->data(0, Qt::UserRole).toLongLong());
                }
            }
        }
    }
    bool any = false;
    for (qint64 i = 0; i < owner->scannedFiles.size(); ++i) {
        ScannedZulFile &file = owner->scannedFiles[i];
        // A file that failed to parse keeps the selected value true from scanZulFile, so that flag
        // alone does not tell that a file is readable.
        if (!file.parse.ok)
            continue;
        file.selected = ticked.contains(i);
        any = any || file.selected;
    }
    if (!any) {
        QMessageBox::warning(this, tr("PyxWin III Migration"), tr("No valid measurement files were found."),
                             QMessageBox::Ok);
        return false;
    }
    return true;
}
