#pragma once

#include "bindataloader.h"

#include <QFileInfo>
#include <QHash>
#include <QString>
#include <QStringList>

// Lower-cased cleaned absolute path: paths naming one place in different ways share an entry.
QString binLoadCacheKey(const QString &path);
// Last modification in UTC milliseconds since the epoch; -1 when the file does not exist.
qint64 fileLastModifiedMsecs(const QFileInfo &info);
// The cache file beside a measurement: the path as given with ".mrvc" appended.
QString persistentBinCachePath(const QString &binPath);

// Decoded measurements in memory (at most kMaxEntries, least recently used dropped first) and
// in cache files beside the measurements. An entry is valid only while the measurement file
// keeps its size and modification time. GUI thread only; no lock.
class BinLoadCache
{
public:
    static constexpr int kMaxEntries = 8;
    static constexpr qint32 kMagic = 0x4D525643; // "MRVC"
    // 8: the point lists in the byte order the header names (that of the machine that wrote
    // them), long steady times as runs where the header says so; a file in another order, of
    // a layout this build does not know or of an earlier version is rebuilt.
    // 9: a checksum of all bytes before it follows the last item.
    static constexpr qint16 kFormatVersion = 9;

    struct CachedBinData
    {
        qint64 fileSize = -1;
        qint64 modifiedMsecs = -1;
        BinDataLoader::Result result;
        quint64 lastUse = 0;
    };

    // From memory, else from the cache file, else decoded (and then cached in both).
    BinDataLoader::Result loadBinCached(const QString &path, const BinDataLoader::ProgressCallback &progress);
    // True on a valid memory entry, which then counts as used; out may be null.
    bool cachedBinResult(const QString &path, BinDataLoader::Result *out);
    // True when the cache file exists, is complete and belongs to this size and time.
    bool loadPersistentBinCache(const QString &path, qint64 fileSize, qint64 modifiedMsecs,
                                BinDataLoader::Result *out) const;
    void savePersistentBinCache(const QString &path, qint64 fileSize, qint64 modifiedMsecs,
                                const BinDataLoader::Result &result) const;
    // Shrinks the memory cache to kMaxEntries, never dropping the spared paths.
    void pruneBinLoadCache(const QStringList &spared);
    // Drops the memory entry and deletes the cache file.
    void invalidateBinLoadCache(const QString &path);

    const QHash<QString, CachedBinData> &entries() const { return m_binLoadCache; }
    quint64 useCounter() const { return m_binLoadCacheCounter; }

private:
    friend class TestBinLoadCache;

    void remember(const QString &key, qint64 fileSize, qint64 modifiedMsecs, const BinDataLoader::Result &result);
    bool memoryHit(const QString &key, qint64 fileSize, qint64 modifiedMsecs, BinDataLoader::Result *out);

    QHash<QString, CachedBinData> m_binLoadCache;
    quint64 m_binLoadCacheCounter = 0;
};
