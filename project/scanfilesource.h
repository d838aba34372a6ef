#pragma once

#include <QList>
#include <QString>

struct GSM_READ_DATA;

// Where the project scan reads its folders and parameter headers. The scan reads the file
// system unless a source is set; a source holds a tree in memory (fuzzing, tests).
class ScanFileSource
{
public:
    enum class Kind {
        Folder,
        File,
        LinkedFolder, // left out, as linked folders are on disk
        Other,        // neither folder nor regular file, or a dangling link
    };
    struct Entry
    {
        QString name;
        Kind kind = Kind::Other;
    };

    virtual ~ScanFileSource() = default;
    // The entries of folder (an absolute path) in listing order; false when it cannot be read.
    virtual bool list(const QString &folder, QList<Entry> &entries) const = 0;
    // The 2386-byte header of a parameter file; false when there is none.
    virtual bool readHeader(const QString &path, GSM_READ_DATA &record) const = 0;

    // Process-wide. Set it while no scan runs; nullptr goes back to the file system.
    static void setCurrent(const ScanFileSource *source);
    static const ScanFileSource *current();
};
