/*
 * Gathers what one channel column shows from a single folder: title, measurement file, header and
 * first record. The order of the steps matters. The measurement file is chosen first because its
 * stamp selects the matching header, and the header is loaded before the measurement because a
 * scan writes its point count into the loaded header. A cached result makes the scan unnecessary,
 * and a header that cannot be read ends the work early.
 */
#include "channelcolumnsource.h"

#include "applogger.h"
#include "binloadcache.h"
#include "binparser.h"
#include "importvek.h"
#include "measurementfilenames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtDebug>

#include <cstring>

namespace {

// Absolute, cleaned and lower-case, so that spellings of one folder differing in case or redundant
// parts compare equal. Symbolic links are not resolved.
QString folderKeyOf(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath()).toLower();
}

// The header snapshot of the measurement with this stamp among the listed .vek files: by file
// name first, then by the header's date-time.
QString vekForStamp(const QFileInfoList &vekFiles, const QString &stamp)
{
    // An empty stamp would equal that of any file whose own stamp is empty, so it is turned away
    // first.
    if (stamp.isEmpty())
        return QString();
    QFileInfoList candidates;
    for (const QFileInfo &info : vekFiles) {
        if (!info.fileName().startsWith(QLatin1String("DeviceParams"), Qt::CaseInsensitive))
            candidates.append(info);
    }
    // Every name is tried before the first LoadHeader call, so a match by name wins over a match
    // by header content.
    for (const QFileInfo &info : std::as_const(candidates)) {
        if (measurementStampFromBinPath(info.filePath()).compare(stamp, Qt::CaseInsensitive) == 0)
            return info.filePath();
    }
    for (const QFileInfo &info : std::as_const(candidates)) {
        GSM_READ_DATA header{};
        ImportVek reader;
        if (reader.LoadHeader(info.filePath(), header) && measurementDateTimeStamp(header) == stamp)
            return info.filePath();
    }
    return QString();
}

} // namespace

QString channelColumnTitle(const QString &folderPath)
{
    const QString name = QFileInfo(QDir::cleanPath(folderPath)).fileName();
    // "channel 3 ( Pump )" gives the captures "3" and " Pump ", and the title "Channel 3 (Pump)"
    // before translation. A name of another shape is returned unchanged.
    static const QRegularExpression pattern(QStringLiteral("^Channel\\s+(\\d+)\\s*\\((.*)\\)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch())
        return name;
    // Both values go into one arg() call, so a "%1" inside the folder's own text is not taken for
    // a placeholder.
    return QCoreApplication::translate("MainWindow", "Channel %1 (%2)")
        .arg(match.captured(1), match.captured(2).trimmed());
}

ChannelColumnSource loadChannelColumnSource(const QString &folderPath, const QStringList &checkedBinPaths,
                                            BinLoadCache *cache, bool preferDeviceParams)
{
    ChannelColumnSource source;
    const QString folder = QDir::cleanPath(folderPath);
    source.title = channelColumnTitle(folder);

    // One listing serves the measurement choice and the header choice.
    const QFileInfoList entries = QDir(folder).entryInfoList({QStringLiteral("*.vek"), QStringLiteral("*.bin")},
                                                             QDir::Files, QDir::Name);
    QFileInfoList vekFiles;
    QFileInfoList binFiles;
    for (const QFileInfo &info : entries) {
        if (info.suffix().compare(QLatin1String("vek"), Qt::CaseInsensitive) == 0)
            vekFiles.append(info);
        else
            binFiles.append(info);
    }

    // The checked paths are made absolute before the comparison but this key is not, so folderPath
    // has to be absolute for a checked file to match.
    const QString key = folder.toLower();
    for (const QString &bin : checkedBinPaths) {
        if (folderKeyOf(QFileInfo(bin).absolutePath()) == key) {
            source.measurementFile = bin;
            break;
        }
    }
    // The comparison is strict and the listing is sorted by name, so of two files with the same
    // time the first by name is kept.
    if (source.measurementFile.isEmpty() && !binFiles.isEmpty()) {
        const QFileInfo *newest = &binFiles.first();
        for (const QFileInfo &info : std::as_const(binFiles)) {
            if (info.lastModified() > newest->lastModified())
                newest = &info;
        }
        source.measurementFile = newest->absoluteFilePath();
    }

    if (!source.measurementFile.isEmpty() && !preferDeviceParams)
        source.headerFile = vekForStamp(vekFiles, measurementStampFromBinPath(source.measurementFile));
    // Reached with an empty headerFile when no snapshot matched, when there is no measurement
    // file, or when preferDeviceParams skipped the lookup.
    if (source.headerFile.isEmpty()) {
        for (const QFileInfo &info : std::as_const(vekFiles)) {
            if (info.fileName().compare(QLatin1String("DeviceParams.vek"), Qt::CaseInsensitive) == 0) {
                source.headerFile = info.filePath();
                break;
            }
        }
    }
    if (source.headerFile.isEmpty() && !vekFiles.isEmpty())
        source.headerFile = vekFiles.first().filePath();

    if (source.headerFile.isEmpty()) {
        qCWarning(logFile()) << "[VEK] No VEK file found in:" << folder;
    } else {
        ImportVek reader;
        if (!reader.LoadHeader(source.headerFile, source.header)) {
            qCWarning(logFile()) << "[VEK] Failed to read:" << source.headerFile;
            // Clears whatever the failed read may have written. The measurement is not looked up
            // after this, though measurementFile stays set.
            std::memset(source.header.data(), 0, GSM_READ_DATA::Size);
            source.headerRead = false;
            return source;
        }
    }

    if (source.measurementFile.isEmpty())
        return source;
    const QFileInfo info(source.measurementFile);
    BinDataLoader::Result found;
    // The cache's own result is asked for first. The persistent one is looked up with the file's
    // size and modification time, with -1 as the size of a missing file.
    bool haveResult = cache && cache->cachedBinResult(source.measurementFile, &found);
    if (!haveResult && cache)
        haveResult = cache->loadPersistentBinCache(source.measurementFile, info.exists() ? info.size() : -1,
                                                   fileLastModifiedMsecs(info), &found);
    // A result whose ok is false counts as no result and falls through to the scan.
    if (haveResult && found.ok) {
        source.measurement = found;
        if (found.hasFirstBlock)
            source.block = found.firstBlock;
        return source;
    }
    if (info.exists() && info.size() <= kMaxScannedMeasurementBytes) {
        const BinSummary summary = BinParser::parseFile(source.measurementFile);
        if (summary.found) {
            source.block = summary.block;
            // Stores the count big-endian at the offset from which channelDisplayValues reads row
            // 31 when it has no decoded measurement.
            RecordBytes::setBe32(source.header.data() + 686, summary.pointCount);
        }
    }
    return source;
}
