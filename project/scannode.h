#pragma once

#include <QByteArray>
#include <QColor>
#include <QJsonArray>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QSet>
#include <QString>

// One item of the project tree as the scan or the tree cache delivers it.
struct ScanNode
{
    QString name;       // display text
    QString path;       // folder nodes: the folder key; empty for file nodes
    QString binPath;    // file nodes: absolute path of the .bin file as listed
    bool isChannel = false;
    bool isFile = false;
    QColor color;       // file nodes: curve colour
    QList<ScanNode> children; // sub-folders first, then files
    // The path on disk (folders: the real folder path, files: binPath); the key
    // is lower case and cannot be used on a file system that respects case.
    QString realPath;
};

// What one project's scan task hands back.
struct ProjectScanOutput
{
    QList<ScanNode> nodes;
    QMap<QString, QColor> newColors;
    QSet<QString> seenFiles;
    // The keys of every folder that the scan met: they exist, the prune need not look.
    QSet<QString> seenFolders;
    // The nodes in the tree cache's form and as the cache file's member, made on the
    // pool thread so that the GUI thread only stores them.
    QJsonArray cacheNodes;
    QByteArray cacheMember;
};

// One listed project of a tree load.
struct ProjectScanJob
{
    int row = -1;
    QString key;
    QString realPath;
};

Q_DECLARE_METATYPE(ScanNode)
