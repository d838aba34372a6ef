/*
 * Builds the node list of one project folder by running a ProjectScanner over it. scanProject
 * starts at depth 0 and hands the colour map and the seen sets of its output down by reference, so
 * that one ProjectScanOutput collects both the nodes and the side results. The running count
 * travels the same way and is read again once the scan has returned.
 */
#include "projecttreemanager.h"

#include "projectscanner.h"

QList<ScanNode> ProjectTreeManager::scanChildren(const QString &dirPath, const QSet<QString> &projectKeys,
                                                 const QMap<QString, QColor> &colors,
                                                 QMap<QString, QColor> &newColors, QSet<QString> &seenFiles,
                                                 int depth, const CancelFlag &cancelFlag, int &processed,
                                                 const ProgressCallback &progressCallback,
                                                 const NodeCallback &nodeCallback)
{
    if (depth >= ProjectScanner::kMaxDepth || ProjectScanner::cancelRequested(cancelFlag))
        return {};
    // The null pointer takes the place of the set of seen folders: a caller of this form gets no
    // folder keys back.
    return scanChildren(dirPath, projectKeys, colors, newColors, seenFiles, nullptr, depth, cancelFlag, processed,
                        progressCallback, nodeCallback);
}

QList<ScanNode> ProjectTreeManager::scanChildren(const QString &dirPath, const QSet<QString> &projectKeys,
                                                 const QMap<QString, QColor> &colors,
                                                 QMap<QString, QColor> &newColors, QSet<QString> &seenFiles,
                                                 QSet<QString> *seenFolders, int depth, const CancelFlag &cancelFlag,
                                                 int &processed, const ProgressCallback &progressCallback,
                                                 const NodeCallback &nodeCallback)
{
    // A depth equal to kMaxDepth is already refused. The empty list looks the same as that of an
    // empty folder, so the result alone does not tell a caller that the scan was cancelled.
    if (depth >= ProjectScanner::kMaxDepth || ProjectScanner::cancelRequested(cancelFlag))
        return {};
    ProjectScanner scanner(projectKeys, colors, newColors, seenFolders, cancelFlag, processed, progressCallback,
                           nodeCallback);
    return scanner.scan(dirPath, depth, seenFiles);
}

ProjectScanOutput ProjectTreeManager::scanProject(const QString &projectPath, const QSet<QString> &projectKeys,
                                                  const QMap<QString, QColor> &colors, const CancelFlag &cancelFlag,
                                                  const ProgressCallback &progressCallback,
                                                  const NodeCallback &nodeCallback)
{
    ProjectScanOutput output;
    int processed = 0;
    output.nodes = scanChildren(projectPath, projectKeys, colors, output.newColors, output.seenFiles,
                                &output.seenFolders, 0, cancelFlag, processed, progressCallback, nodeCallback);
    // Reports the closing total; a scan that counted nothing, such as one cancelled before it
    // began, reports nothing here.
    if (processed > 0 && progressCallback)
        progressCallback(processed);
    return output;
}
