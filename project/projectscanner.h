#pragma once

#include "colormap.h"
#include "directorylister.h"
#include "projecttreemanager.h"
#include "scandisplaytexts.h"

#include <QColor>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

// One scan of a folder and its sub-folders into nodes: folder keys, display texts, the
// colours new folders get, the keys of the measurement files met, progress and the nodes of
// the top level as they are finished.
class ProjectScanner
{
public:
    static constexpr int kMaxDepth = 64;

    ProjectScanner(const QSet<QString> &projectKeys, const QMap<QString, QColor> &colors,
                   QMap<QString, QColor> &newColors, QSet<QString> *seenFolders,
                   const ProjectTreeManager::CancelFlag &cancelFlag, int &processed,
                   const ProjectTreeManager::ProgressCallback &progressCallback,
                   const ProjectTreeManager::NodeCallback &nodeCallback);

    // The nodes of the folder at dirPath (its real path), depth levels below its project;
    // the keys of its measurement files that colours are stored below go into seenFiles
    // (a stored key the scan does not report is looked for on disk before it is dropped).
    QList<ScanNode> scan(const QString &dirPath, int depth, QSet<QString> &seenFiles);

    static bool cancelRequested(const ProjectTreeManager::CancelFlag &flag);

private:
    // dirKey: the folder key of the listed folder.
    QList<ScanNode> scanListing(const QString &dirKey, const DirectoryLister::Listing &listing, int depth);
    QColor newColor(const QString &folderKey);
    void counted(const ScanNode &node, int depth);

    const QSet<QString> &m_projectKeys;
    const QMap<QString, QColor> &m_colors;
    QMap<QString, QColor> &m_newColors;
    QSet<QString> *m_seenFolders;
    const ProjectTreeManager::CancelFlag &m_cancelFlag;
    int &m_processed;
    const ProjectTreeManager::ProgressCallback &m_progressCallback;
    const ProjectTreeManager::NodeCallback &m_nodeCallback;
    // The keys of seenFiles, gathered here and put into the set at once.
    QStringList m_fileKeys;
    ScanDisplayTexts m_texts;
    // The project the scan lies in, and the colours its folders have, gathered on first need.
    QString m_projectKey;
    ColorMap::Spread m_usedColors;
    bool m_usedColorsKnown = false;
};
