/*
 * Serves decoded measurements from the cheapest place that has them: memory first, then the cache
 * file, then a fresh decode that fills both. Each lookup compares the file's present size and
 * modification time with those stored, so a changed file misses. A running counter stamps entries
 * on each use, and pruning drops the lowest stamp first.
 */
#include "binloadcache.h"

#include "applogger.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QSet>

#include <sys/stat.h>


QString binLoadCacheKey(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath()).toLower();
}

qint64 fileLastModifiedMsecs(const QFileInfo &info)
{
    // From the file's status itself: a time in UTC needs no local time zone, whose first use
    // costs a process more than the rest of this check.
    struct stat status;
    // Nanoseconds are cut to whole milliseconds: 5 s and 123456789 ns give 5123.
    if (info.filePath().isEmpty() || ::stat(QFile::encodeName(info.absoluteFilePath()).constData(), &status) != 0)
        return -1;
    return qint64(status.st_mtim.tv_sec) * 1000 + qint64(status.st_mtim.tv_nsec) / 1000000;
}

QString persistentBinCachePath(const QString &binPath)
{
    return binPath + QStringLiteral(".mrvc");
}

bool BinLoadCache::memoryHit(const QString &key, qint64 fileSize, qint64 modifiedMsecs, BinDataLoader::Result *out)
{
    const auto it = m_binLoadCache.find(key);
    // An outdated entry is left in place; remember() replaces it under the same key after the next
    // successful load.
    if (it == m_binLoadCache.end() || it->fileSize != fileSize || it->modifiedMsecs != modifiedMsecs)
        return false;
    it->lastUse = ++m_binLoadCacheCounter;
    if (out)
        *out = it->result;
    return true;
}

// Does not limit the cache itself: callers prune afterwards and spare the path just added.
void BinLoadCache::remember(const QString &key, qint64 fileSize, qint64 modifiedMsecs,
                            const BinDataLoader::Result &result)
{
    CachedBinData entry;
    entry.fileSize = fileSize;
    entry.modifiedMsecs = modifiedMsecs;
    entry.result = result;
    entry.lastUse = ++m_binLoadCacheCounter;
    m_binLoadCache.insert(key, std::move(entry));
}

BinDataLoader::Result BinLoadCache::loadBinCached(const QString &path, const BinDataLoader::ProgressCallback &progress)
{
    const QString key = binLoadCacheKey(path);
    const QFileInfo info(path);
    // Size and time are taken before the decode. If the file changes meanwhile, the entry carries
    // the old pair and the next lookup misses instead of serving mixed data.
    const qint64 size = info.exists() ? info.size() : -1;
    const qint64 modified = fileLastModifiedMsecs(info);

    BinDataLoader::Result result;
    if (memoryHit(key, size, modified, &result)) {
        qCInfo(logGraph()) << "BIN memory cache hit" << path << "points" << result.pointCount << "bytes" << size;
        if (progress)
            progress(100, QObject::tr("Measurement loaded."));
        return result;
    }

    if (loadPersistentBinCache(path, size, modified, &result)) {
        remember(key, size, modified, result);
        pruneBinLoadCache({path});
        qCInfo(logGraph()) << "BIN persistent cache hit" << path << "points" << result.pointCount << "bytes" << size
                           << "cache" << persistentBinCachePath(path);
        if (progress)
            progress(100, QObject::tr("Measurement loaded."));
        return result;
    }

    qCInfo(logGraph()) << "BIN parse start" << path << "bytes" << size;
    result = BinDataLoader::loadBin(path, progress);
    // Failures are not cached, so the next call decodes again.
    if (result.ok) {
        remember(key, size, modified, result);
        pruneBinLoadCache({path});
        savePersistentBinCache(path, size, modified, result);
        qCInfo(logGraph()) << "BIN parse finished" << path << "points" << result.pointCount << "displayPoints"
                           << result.times.size() << "segments" << result.segments.size();
    } else {
        qCWarning(logGraph()) << "BIN parse failed" << path;
    }
    return result;
}

bool BinLoadCache::cachedBinResult(const QString &path, BinDataLoader::Result *out)
{
    const QFileInfo info(path);
    return memoryHit(binLoadCacheKey(path), info.exists() ? info.size() : -1, fileLastModifiedMsecs(info), out);
}

void BinLoadCache::pruneBinLoadCache(const QStringList &spared)
{
    QSet<QString> sparedKeys;
    for (const QString &p : spared)
        sparedKeys.insert(binLoadCacheKey(p));
    // Each round scans for the lowest stamp that is not spared: of nine entries stamped 3 to 11,
    // the one with 3 goes.
    while (m_binLoadCache.size() > kMaxEntries) {
        auto oldest = m_binLoadCache.end();
        for (auto it = m_binLoadCache.begin(); it != m_binLoadCache.end(); ++it) {
            if (sparedKeys.contains(it.key()))
                continue;
            if (oldest == m_binLoadCache.end() || it->lastUse < oldest->lastUse)
                oldest = it;
        }
        // All entries left are spared, so the cache stays above its limit rather than looping
        // forever.
        if (oldest == m_binLoadCache.end())
            return;
        m_binLoadCache.erase(oldest);
    }
}

void BinLoadCache::invalidateBinLoadCache(const QString &path)
{
    // Both copies have to go: with the cache file left, an unchanged measurement would be loaded
    // from it again.
    m_binLoadCache.remove(binLoadCacheKey(path));
    QFile::remove(persistentBinCachePath(path));
}
