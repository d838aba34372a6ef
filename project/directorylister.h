#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// Lists one folder in one pass of readdir (or through the scan's file source in tests): its
// sub-folders and measurement files in the scan's order, its parameter files sorted by name.
// Save temporaries that a killed write left are removed on the way.
class DirectoryLister
{
public:
    DirectoryLister() = delete;

    struct Entry
    {
        QString path; // real absolute path
        qsizetype nameAt = 0;
        qint64 stamp = -1; // measurement files: the time stamp's sort key
        QStringView name() const { return QStringView(path).mid(nameAt); }
    };
    struct Listing
    {
        QList<Entry> folders;
        QList<Entry> binFiles;
        QList<Entry> paramFiles;
    };

    // Hidden entries and linked folders are left out, linked files count as files, and anything
    // that is neither folder nor regular file is ignored. Empty when the folder cannot be listed.
    static Listing list(const QString &dirPath);
};
