/*
 * Reads the entries of one folder and sorts them into sub-folders, measurements and parameter
 * files. When a scan file source is set, its entries replace the disk altogether; otherwise
 * readdir supplies them, and lstat and stat settle the types it leaves open. Both ways build paths
 * with makeEntry, pass files through addFile and end in finishListing, which does the sorting.
 * Only the disk way removes leftover temporaries.
 */
#include "directorylister.h"

#include "leftovers.h"
#include "scanfilesource.h"
#include "scanorder.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include <dirent.h>
#include <sys/stat.h>

namespace {

using Entry = DirectoryLister::Entry;
using FolderListing = DirectoryLister::Listing;

// prefix followed by name (a QStringView or a QLatin1String), built in one allocation.
template <typename Name>
Entry joinedEntry(const QString &prefix, Name name)
{
    QString path;
    path.reserve(prefix.size() + name.size());
    path.append(prefix);
    path.append(name);
    // The name begins right after the prefix, so Entry::name() is a view into path and needs no
    // second string. For "/d/" and "x.bin" nameAt is 3.
    return {std::move(path), prefix.size()};
}

Entry makeEntry(const QString &prefix, QStringView name)
{
    return joinedEntry(prefix, name);
}

// A listed name as a path in the folder. Names in plain ASCII, the usual case, are
// widened in place; others are decoded as QFile::decodeName does.
Entry makeEntry(const QString &prefix, const char *name)
{
    const size_t length = std::strlen(name);
    for (size_t i = 0; i < length; ++i) {
        // The cast matters where char is signed: bytes from 0x80 up would be negative there, and
        // the test would never find them.
        if (static_cast<unsigned char>(name[i]) >= 0x80)
            return joinedEntry(prefix, QStringView(QFile::decodeName(name)));
    }
    return joinedEntry(prefix, QLatin1String(name, qsizetype(length)));
}

// A cache file's save temporary ("x.bin.mrvc.AbC123") older than this was left by a crash.
constexpr qint64 kStaleTemporarySecs = 3600;
// Length of the ending ".AbC123", the dot and six characters.
constexpr qsizetype kSaveSuffix = 7;

bool isCacheTemporaryName(QStringView name)
{
    // The length test comes first because at() needs a valid index. ".bin.mrvc" has 9 characters,
    // so a name needs more than 16: "x.bin.mrvc.AbC123" has 17 and passes. The cheap tests on the
    // view spare most names the two string copies in the last one.
    return name.size() > kSaveSuffix + 9 && name.at(name.size() - kSaveSuffix) == QLatin1Char('.')
        && name.chopped(kSaveSuffix).endsWith(QLatin1String(".bin.mrvc"), Qt::CaseInsensitive)
        && Leftovers::isSaveTemporaryOf(name.toString(), name.chopped(kSaveSuffix).toString());
}

// Folders by name; measurements by their time stamp, oldest first, then those without one.
void sortListing(FolderListing &listing)
{
    std::sort(listing.folders.begin(), listing.folders.end(),
              [](const Entry &a, const Entry &b) { return ScanOrder::naturalLess(a.name(), b.name()); });
    // A negative stamp means none. Left as it is, -1 would sort before every real stamp; as the
    // largest value it goes last, so 20, -1, 10 become 10, 20, -1.
    const auto sortKey = [](const Entry &e) { return e.stamp < 0 ? std::numeric_limits<qint64>::max() : e.stamp; };
    std::sort(listing.binFiles.begin(), listing.binFiles.end(), [&sortKey](const Entry &a, const Entry &b) {
        const qint64 ka = sortKey(a);
        const qint64 kb = sortKey(b);
        if (ka != kb)
            return ka < kb;
        // Equal stamps, and files without one, fall back to the name, as std::sort does not keep
        // the order of equal elements.
        return ScanOrder::naturalLess(a.name(), b.name());
    });
}

// Files by their names: measurements, parameter files, and cache temporaries left by a crash.
void addFile(FolderListing &listing, Entry &&file, bool onDisk)
{
    // This view looks into file.path, so it must not be used after file has been moved into a
    // list; the stamp is therefore set before the move.
    const QStringView name = file.name();
    if (name.endsWith(QLatin1String(".bin"), Qt::CaseInsensitive)) {
        file.stamp = ScanOrder::stampSortKey(name);
        listing.binFiles.append(std::move(file));
    } else if (name.startsWith(QLatin1String("DeviceParams"), Qt::CaseInsensitive)
               && name.endsWith(QLatin1String(".vek"), Qt::CaseInsensitive)) {
        listing.paramFiles.append(std::move(file));
    } else if (onDisk && isCacheTemporaryName(name)) {
        // Entries of a file source never get here, as onDisk is false for them and their paths
        // need not exist on disk. For "x.bin.mrvc.AbC123" the second argument is "x.bin.mrvc".
        Leftovers::removeOldSaveTemporary(file.path, name.chopped(kSaveSuffix).toString(), kStaleTemporarySecs);
    }
}

void finishListing(FolderListing &listing)
{
    // A plain comparison by character code, unlike the natural order used for folders and
    // measurements: upper case comes before lower case, and "10" before "2".
    std::sort(listing.paramFiles.begin(), listing.paramFiles.end(),
              [](const Entry &a, const Entry &b) { return a.name() < b.name(); });
    sortListing(listing);
}

FolderListing listSourceFolder(const ScanFileSource &source, const QString &dirPath)
{
    FolderListing listing;
    QList<ScanFileSource::Entry> entries;
    if (!source.list(dirPath, entries))
        return listing;
    // The root "/" already ends in a slash and must not get a second one.
    const QString prefix = dirPath.endsWith(QLatin1Char('/')) ? dirPath : dirPath + QLatin1Char('/');
    for (const ScanFileSource::Entry &entry : std::as_const(entries)) {
        // A name with a slash would not be a direct child of this folder. readdir cannot return
        // one, but a source could.
        if (entry.name.isEmpty() || entry.name.startsWith(QLatin1Char('.')) || entry.name.contains(QLatin1Char('/')))
            continue;
        if (entry.kind == ScanFileSource::Kind::Folder)
            listing.folders.append(makeEntry(prefix, entry.name));
        else if (entry.kind == ScanFileSource::Kind::File)
            addFile(listing, makeEntry(prefix, entry.name), false);
    }
    finishListing(listing);
    return listing;
}

} // namespace

// One pass of readdir over the folder, filtered as the header says.
DirectoryLister::Listing DirectoryLister::list(const QString &dirPath)
{
    if (const ScanFileSource *source = ScanFileSource::current())
        return listSourceFolder(*source, dirPath);
    FolderListing listing;
    const QByteArray encodedDir = QFile::encodeName(dirPath);
    DIR *dir = ::opendir(encodedDir.constData());
    if (!dir)
        return listing;
    const QString prefix = dirPath.endsWith(QLatin1Char('/')) ? dirPath : dirPath + QLatin1Char('/');
    while (const dirent *entry = ::readdir(dir)) {
        // This also drops "." and "..", which would otherwise be listed as sub-folders.
        if (entry->d_name[0] == '.') {
            // A save temporary a killed write left (hidden, so never part of the tree).
            if (Leftovers::isSaveTemporary(QFile::decodeName(entry->d_name)))
                Leftovers::removeStaleSaveTemporary(QFile::decodeName(encodedDir + '/' + entry->d_name));
            continue;
        }
        unsigned char type = entry->d_type;
        bool viaLink = false;
        // Some file systems do not fill in d_type, and for a link it says nothing about the
        // target.
        if (type == DT_UNKNOWN || type == DT_LNK) {
            const QByteArray full = encodedDir + '/' + entry->d_name;
            struct stat info;
            // lstat looks at the link itself. With stat alone, a link reported as DT_UNKNOWN would
            // pass for a real folder and viaLink would stay false.
            if (::lstat(full.constData(), &info) != 0)
                continue;
            if (S_ISLNK(info.st_mode)) {
                viaLink = true;
                if (::stat(full.constData(), &info) != 0)
                    continue; // dangling
            }
            type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_DIR) {
            // A link may lead back to a folder above it, and descending through it could then go
            // round without end.
            if (viaLink)
                continue;
            // makeEntry copies the name, which is needed because the next readdir may overwrite
            // the entry.
            listing.folders.append(makeEntry(prefix, entry->d_name));
        } else if (type == DT_REG) {
            addFile(listing, makeEntry(prefix, entry->d_name), true);
        }
    }
    ::closedir(dir);
    finishListing(listing);
    return listing;
}
