/*
 * Hands each measurement cache call with unchanged arguments to m_binLoadCache and returns its
 * answer, adding no check or state of its own.
 */
#include "mainwindow.h"

// The measurement cache lives in BinLoadCache; these keep the window's names for its callers.

BinDataLoader::Result MainWindow::loadBinCached(const QString &path, const BinDataLoader::ProgressCallback &progress)
{
    return m_binLoadCache.loadBinCached(path, progress);
}

// The return value comes straight from the cache, and the result itself travels through out.
bool MainWindow::cachedBinResult(const QString &path, BinDataLoader::Result *out)
{
    return m_binLoadCache.cachedBinResult(path, out);
}

// File size and modification time are the caller's values; the file is not examined here to obtain
// them.
bool MainWindow::loadPersistentBinCache(const QString &path, qint64 fileSize, qint64 modifiedMsecs,
                                        BinDataLoader::Result *out) const
{
    return m_binLoadCache.loadPersistentBinCache(path, fileSize, modifiedMsecs, out);
}

void MainWindow::savePersistentBinCache(const QString &path, qint64 fileSize, qint64 modifiedMsecs,
                                        const BinDataLoader::Result &result) const
{
    m_binLoadCache.savePersistentBinCache(path, fileSize, modifiedMsecs, result);
}

void MainWindow::pruneBinLoadCache(const QStringList &spared)
{
    m_binLoadCache.pruneBinLoadCache(spared);
}

void MainWindow::invalidateBinLoadCache(const QString &path)
{
    m_binLoadCache.invalidateBinLoadCache(path);
}
