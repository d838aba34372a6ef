/*
 * Downloads measurements from a device over a serial session and stores each one as a parameter
 * file, a header snapshot and a payload file. Both receive functions read the global blocks into
 * one record, then for a channel read its blocks, download its payload and read its blocks once
 * more. The record from before the download becomes the snapshot, the one from after it
 * DeviceParams.vek. The single-channel path writes straight after its download, while the
 * whole-device path holds the payloads in memory until the last channel is done. Both store
 * through writeMeasurementFileSet, which rolls its own steps back when a later one fails.
 */
#include "receivemeasurement.h"

#include "applogger.h"
#include "atomicfile.h"
#include "channelfolders.h"
#include "projectpaths.h"
#include "vekdevicerecords.h"
#include "veksession.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QThread>

#include <cstring>

namespace {

// The channel blocks of a record: 0x0106, 0x010C, 0x010A and 0x0108.
constexpr int ChannelPartOffset = 573;
// The blocks lie side by side, so one copy of bytes 573 to 1315 (573 + 743 - 1) carries them
// together.
constexpr int ChannelPartSize = 743;

// Leaves everything outside the channel range of into untouched, so its global fields survive.
// Callers read a channel into a working copy first and merge only after the read succeeded; a read
// that breaks off halfway therefore never leaves a mix of old and new blocks in the kept record.
void mergeChannelPart(GSM_READ_DATA &into, const GSM_READ_DATA &from)
{
    std::memcpy(into.data() + ChannelPartOffset, from.data() + ChannelPartOffset, ChannelPartSize);
}

// Local time to the second, without colons, which Windows does not accept in file names. Two
// receptions within one second get the same stamp and are told apart by the number
// uniqueMeasurementFilePath appends.
QString stampNow()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("dd-MM-yyyy_HH-mm-ss"));
}

// A total below 1 is left out of the text: 12 of 40 gives "12/40", 12 of 0 gives just "12".
QString countText(int received, int total)
{
    return total >= 1 ? QStringLiteral("%1/%2").arg(received).arg(total) : QString::number(received);
}

// Rounds down but never shows less than 1: 500 and 2047 bytes give 1, 2048 gives 2, 5000 gives 4.
qint64 kilobytes(qint64 bytes)
{
    return bytes <= 2047 ? 1 : bytes / 1024;
}

// Throttles the download reports: a changed percentage, the last block, or 200 ms passed.
class DownloadReporter
{
public:
    // The sink is kept by reference and must outlive the reporter. The timer starts here because
    // elapsed() has no meaning on a timer that was never started.
    DownloadReporter(ProgressSink &report, std::function<int(int, int)> percent,
                     std::function<QString(const QString &, qint64)> text)
        : m_report(report)
        , m_percent(std::move(percent))
        , m_text(std::move(text))
    {
        m_timer.start();
    }

    void operator()(int received, int total, qint64 bytes)
    {
        const int p = m_percent(received, total);
        // The last block passes whatever the timer says, so the final count is shown even when it
        // follows the previous report at once.
        if (!(m_timer.elapsed() > 199 || p != m_last || received == total))
            return;
        // Percentage and timer are reset only when a report goes out, so the 200 ms run from the
        // last text shown and not from the last block received.
        m_last = p;
        m_timer.restart();
        m_report.report(p, m_text(countText(received, total), kilobytes(bytes)));
    }

private:
    ProgressSink &m_report;
    std::function<int(int, int)> m_percent;
    std::function<QString(const QString &, qint64)> m_text;
    QElapsedTimer m_timer;
    // Differs from every percentage the callers compute, so the first block is reported at once.
    int m_last = -1;
};

// Gives empty bytes for a missing file, a link, a file of another size or one that cannot be
// opened. Comparing the size first avoids loading large measurements that cannot match anyway.
QByteArray fileBytes(const QString &path, qint64 expectedSize)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.isSymLink() || info.size() != expectedSize)
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The base path ("<folder>/Data - <stamp>", no suffix) of what an interrupted reception of this
// very measurement left in folder: a measurement file of these bytes without its snapshot, or a
// snapshot of these bytes without its measurement file (a crash between the two). Empty when
// there is none. A whole earlier pair is a finished reception: a new one stores again.
QString earlierFileSet(const QString &folder, const QByteArray &payload, const QByteArray &snapshot)
{
    const QDir dir(folder);
    // Sorted by name, so with several incomplete sets the first in that order is chosen.
    const QStringList names = dir.entryList({QStringLiteral("Data - *.bin"), QStringLiteral("Data - *.vek")},
                                            QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        const QString base = dir.filePath(QFileInfo(name).completeBaseName());
        const QString bin = base + QStringLiteral(".bin");
        const QString vek = base + QStringLiteral(".vek");
        if (name.endsWith(QStringLiteral(".bin"))) {
            // A file that cannot be used yields empty bytes, which would equal an empty payload;
            // the second test keeps that from counting as a match.
            if (fileBytes(bin, payload.size()) != payload || payload.isEmpty())
                continue;
            // exists() follows links and is false for a link whose target is gone, so isSymLink()
            // is asked as well: a name held by a broken link is not a missing partner.
            if (!QFileInfo::exists(vek) && !QFileInfo(vek).isSymLink())
                return base;
        } else if (!QFileInfo::exists(bin) && !QFileInfo(bin).isSymLink() && fileBytes(vek, snapshot.size()) == snapshot) {
            return base;
        }
    }
    return {};
}

} // namespace

// Works in three writes, each undoing the ones before it when it fails. The parameters come first
// and are replaced in place, so their old content is read into memory beforehand. The channel
// number is used for the log lines only.
bool writeMeasurementFileSet(const QString &projectPath, const QString &folder, const QString &stamp, const GSM_READ_DATA &deviceParams,
                             const GSM_READ_DATA &snapshot, const QByteArray &payload, int channel, QString &binPath,
                             MeasurementFileSetError &error)
{
    const QString paramsPath = folder + QStringLiteral("/DeviceParams.vek");
    // Nothing is written through a link that leads out of the project.
    const auto outside = [&](const QString &path) {
        if (ProjectPaths::isPathInsideProject(projectPath, path))
            return false;
        error.outsideProject = true;
        error.path = path;
        return true;
    };
    if (outside(paramsPath))
        return false;
    QByteArray previous;
    // Kept apart from the bytes, since an old file that was read and found empty must be written
    // back as empty, not removed.
    bool hadPrevious = false;
    {
        // The inner scope closes the old file before it is replaced; Windows can refuse to replace
        // a file that is still open.
        QFile old(paramsPath);
        if (old.exists() && old.open(QIODevice::ReadOnly)) {
            previous = old.readAll();
            hadPrevious = true;
        }
    }
    const auto undoParams = [&] {
        if (hadPrevious)
            AtomicFile::write(paramsPath, previous);
        else
            QFile::remove(paramsPath);
    };

    // Nothing else has been written yet, so a failure here returns without calling undoParams.
    if (!AtomicFile::write(paramsPath, deviceParams.toByteArray())) {
        error.path = paramsPath;
        return false;
    }
    qCInfo(logFile()) << "Device parameters saved" << paramsPath << "bytes" << QFileInfo(paramsPath).size()
                      << "channel" << channel;

    // A reception repeated after a crash completes what the first one left instead of storing
    // the same data a second time.
    const QByteArray snapshotBytes = snapshot.toByteArray();
    const QString earlier = earlierFileSet(folder, payload, snapshotBytes);
    // Tells whether the snapshot comes from this call. The rollback may delete only such a
    // snapshot, never one an earlier reception left.
    bool newSnapshot = true;
    // When an earlier set is found, one of its two files exists and the checks below write just
    // the other. With only "Data - S.vek" present, binPath becomes "Data - S.bin", the snapshot
    // step is skipped and the payload is written.
    if (!earlier.isEmpty()) {
        binPath = earlier + QStringLiteral(".bin");
        qCInfo(logFile()) << "Measurement completes an earlier reception" << binPath << "channel" << channel;
    } else {
        const QString wanted = folder + QStringLiteral("/Data - %1.bin").arg(stamp);
        binPath = uniqueMeasurementFilePath(wanted);
        if (binPath.isEmpty()) {
            // DeviceParams.vek has already been replaced at this point, so it has to go back
            // before returning.
            undoParams();
            error.noFreeName = true;
            error.path = wanted;
            return false;
        }
    }

    // The snapshot goes first: a measurement file is never without its header.
    const QString vekPath = folder + QLatin1Char('/') + QFileInfo(binPath).completeBaseName() + QStringLiteral(".vek");
    // Each of the two names may itself be a link, so a folder inside the project is not enough.
    // The check stands before the first write to either path, and error keeps the first one that
    // fails.
    if (outside(binPath) || outside(vekPath)) {
        undoParams();
        return false;
    }
    // For a new name uniqueMeasurementFilePath found no such file, so a snapshot here normally
    // belongs to the earlier reception and is kept.
    if (QFileInfo::exists(vekPath)) {
        newSnapshot = false;
    } else {
        if (!AtomicFile::write(vekPath, snapshotBytes)) {
            undoParams();
            error.path = vekPath;
            return false;
        }
        qCInfo(logFile()) << "Measurement VEK snapshot saved" << vekPath << "bytes" << QFileInfo(vekPath).size()
                          << "channel" << channel;
    }

    // Reached when an earlier reception left the measurement without its snapshot. Its bytes were
    // already compared with the payload, so the set is complete now.
    if (QFileInfo::exists(binPath))
        return true;
    if (!AtomicFile::write(binPath, payload)) {
        // Without its measurement a new snapshot would look like an interrupted reception, so it
        // is removed; an older one stays for the next attempt.
        if (newSnapshot)
            QFile::remove(vekPath);
        undoParams();
        error.path = binPath;
        return false;
    }
    qCInfo(logFile()) << "Measurement BIN saved" << binPath << "bytes" << QFileInfo(binPath).size() << "dataBytes"
                      << payload.size() << "channel" << channel;
    return true;
}

namespace {

// With neither flag set, the failure was a write that did not succeed, and the path alone is
// named.
QString fileSetText(const MeasurementFileSetError &error)
{
    if (error.outsideProject)
        return ProjectPaths::outsideProjectText(error.path);
    return error.noFreeName ? QCoreApplication::translate("MainWindow", "No free file name for %1").arg(error.path) : QCoreApplication::translate("MainWindow", "Cannot write %1").arg(error.path);
}

// For failures after the port was opened: it closes the session and sets opened, so it must not be
// used when open() itself failed. ok keeps its default of false.
MeasurementReceiveResult failed(VekSession &session, const QString &message, const QString &details = QString())
{
    session.close();
    MeasurementReceiveResult r;
    r.opened = true;
    r.message = message;
    r.details = details;
    return r;
}

// The error text of a download that brought nothing to store, or of a failed one.
QString downloadError(const Vek2Transport::Result &result)
{
    return result.ok ? QCoreApplication::translate("MainWindow", "No measurement data stored.") : result.error;
}

} // namespace

// Looks only at what exists at the moment of the call and reserves nothing, so the caller should
// write soon after. If "Data - S.vek" exists and "Data - S_1" is unused, "Data - S.bin" becomes
// "Data - S_1.bin".
QString uniqueMeasurementFilePath(const QString &path)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix();
    // Both suffixes must be unused, because the snapshot takes its name from the measurement's
    // base name. Testing only one could pair a new measurement with a foreign snapshot.
    const auto free = [&](const QString &b) {
        return !QFileInfo::exists(folder + QLatin1Char('/') + b + QLatin1Char('.') + suffix)
            && !QFileInfo::exists(folder + QLatin1Char('/') + b + QStringLiteral(".vek"));
    };
    if (free(base))
        return path;
    for (int n = 1; n <= 9999; ++n) {
        const QString b = base + QLatin1Char('_') + QString::number(n);
        if (free(b))
            return folder + QLatin1Char('/') + b + QLatin1Char('.') + suffix;
    }
    return QString();
}

// Progress runs from 0 through 10 to 35 for the global blocks, 40 for the channel blocks, 55 to 79
// for the download and 80 for saving. Every failure ends the reception, since there is no other
// channel to go on with.
MeasurementReceiveResult receiveMeasurementOfChannel(const QString &port, const QString &projectPath,
                                                     const QString &channelFolder,
                                                     quint8 address, ProgressSink &report,
                                                     const Vek2Transport::Timing &timing)
{
    const auto step = [&](int value, const QString &text) { report.report(value, text); };
    // Refused before the download rather than after it.
    QString error;
    if (!ProjectPaths::checkWriteInsideProject(projectPath, channelFolder + QStringLiteral("/DeviceParams.vek"),
                                               error)) {
        // opened stays false, which tells the caller that the connection was never made.
        MeasurementReceiveResult r;
        r.message = error;
        return r;
    }
    VekSession session(timing);
    if (!session.open(port)) {
        MeasurementReceiveResult r;
        r.message = session.error();
        return r;
    }
    Vek2Transport &transport = session.transport();

    step(0, QCoreApplication::translate("MainWindow", "Reading device state..."));
    GSM_READ_DATA state;
    state.clear();
    // Squeezes 0 to 100 into 10 to 35: 60 becomes 10 + 15 = 25.
    MappedProgressSink globalsProgress(report, [](int p) { return qMin(35, 10 + p / 4); });
    if (!readVekGlobals(transport, state, error, globalsProgress))
        return failed(session, error);

    GSM_READ_DATA work = state;
    step(40, QCoreApplication::translate("MainWindow", "Reading selected channel state..."));
    if (!readSingleChannelForRefresh(transport, address, work, error))
        return failed(session, error);
    mergeChannelPart(state, work);

    step(55, QCoreApplication::translate("MainWindow", "Receiving measurement data..."));
    DownloadReporter progress(
        report,
        [](int r, int n) {
            if (n < 1)
                return 55;
            // Maps the frames onto 55 to 79: 100 of 200 gives 100 * 24 / 200 = 12, so 67. The
            // 64-bit product cannot overflow for large frame numbers, and the limits hold the bar
            // below the 80 used for saving.
            const int q = int(qint64(r) * 24 / n);
            return q < 0 ? 55 : (q >= 25 ? 79 : 55 + q);
        },
        [](const QString &count, qint64 kb) {
            return QCoreApplication::translate("MainWindow", "Receiving measurement data...\nReceived %1 frames, %2 KB").arg(count).arg(kb);
        });
    const Vek2Transport::Result download = transport.requestMeasurementData(
        address, [&progress](int r, int n, qint64 b) { progress(r, n, b); });
    // A download that succeeds without data counts as a failure too, so no empty measurement file
    // is created.
    if (!download.ok || download.payload.isEmpty())
        return failed(session, QCoreApplication::translate("MainWindow", "Receive measurement data failed:\n%1").arg(downloadError(download)),
                      download.log);

    // Taken before the second read, so the header stored beside the data holds the channel values
    // read before the download.
    const GSM_READ_DATA snapshot = state;
    QThread::msleep(250);
    work = state;
    // This second read is optional: if it fails, the values from before the download stay in state
    // and DeviceParams.vek gets the same content as the snapshot.
    if (readSingleChannelForRefresh(transport, address, work, error))
        mergeChannelPart(state, work);

    step(80, QCoreApplication::translate("MainWindow", "Saving files..."));
    const QString stamp = stampNow();
    QString binPath;
    MeasurementFileSetError fileError;
    if (!writeMeasurementFileSet(projectPath, channelFolder, stamp, state, snapshot, download.payload, address, binPath, fileError))
        return failed(session, fileSetText(fileError));

    session.close();
    MeasurementReceiveResult r;
    r.ok = true;
    r.opened = true;
    r.savedChannels = 1;
    r.writtenBins << binPath;
    return r;
}

// Runs in two passes: the first reads and downloads channel by channel, the second writes the
// files. Failures before the first channel end the reception; from then on a problem becomes an
// issue and the loop continues.
MeasurementReceiveResult receiveMeasurementOfAllChannels(const QString &port, const QString &projectPath,
                                                         ProgressSink &report,
                                                         const Vek2Transport::Timing &timing)
{
    const auto step = [&](int value, const QString &text) { report.report(value, text); };
    VekSession session(timing);
    if (!session.open(port)) {
        MeasurementReceiveResult r;
        r.message = session.error();
        return r;
    }
    Vek2Transport &transport = session.transport();

    step(0, QCoreApplication::translate("MainWindow", "Reading device state..."));
    GSM_READ_DATA state;
    state.clear();
    QString error;
    // Limits the global part to 20, where the share of the first channel begins.
    MappedProgressSink globalsProgress(report, [](int p) { return qMin(20, p); });
    if (!readVekGlobals(transport, state, error, globalsProgress))
        return failed(session, error);

    const QString placeNumber = VekRecordFields::placeNumber(state);
    const QString placeName = folderSafeName(VekRecordFields::placeName(state));
    const QString deviceFolder = vekDeviceFolderPath(projectPath, placeNumber, placeName);
    if (deviceFolder.isEmpty() || !QDir().mkpath(deviceFolder)) {
        return failed(session, QCoreApplication::translate("MainWindow", "Cannot create/find device folder:\n%1")
                                     .arg(projectPath + QLatin1Char('/') + placeNumber + QStringLiteral(" (")
                                          + placeName + QLatin1Char(')')));
    }

    MeasurementReceiveResult r;
    r.opened = true;
    QList<ReceivedChannelData> received;
    QHash<quint32, int> codes; // channel code -> address of the channel that took it
    const int n = VekRecordFields::channelCount(state);
    // With a channel count of 0 the loop body, and with it the division by n, is not reached, and
    // the result ends with ok false.
    for (int i = 0; i < n; ++i) {
        // Splits 70 percent among the channels, starting at 20. With three channels the bounds are
        // 0, 23, 46 and 70, so the channels begin at 20, 43 and 66.
        const int lo = i * 70 / n;
        const int hi = (i + 1) * 70 / n;
        const int base = lo + 20;
        const int span = qMax(1, hi - lo);
        const QString number = QString::number(i + 1);
        step(base, QCoreApplication::translate("MainWindow", "Reading channel %1...").arg(number));

        // Each channel starts from the global record, which the loop does not change, so no values
        // of the previous channel can remain in it.
        GSM_READ_DATA channel = state;
        if (!readSingleChannelForRefresh(transport, quint8(i), channel, error)) {
            r.issues << QCoreApplication::translate("MainWindow", "Channel %1: %2").arg(number, error);
            continue;
        }

        // Folders are named and found by the channel's code, as every workflow files them; a
        // second channel of one code would land in the first one's folder.
        const quint32 channelCode = VekRecordFields::channelCode(channel);
        if (codes.contains(channelCode)) {
            r.issues << QCoreApplication::translate("MainWindow",
                                                    "Channels %1 and %2 of the device report the same channel "
                                                    "code %3; channel %2 was not saved.")
                            .arg(QString::number(codes.value(channelCode) + 1), number,
                                 QString::number(channelCode));
            continue;
        }
        // Entered before the folder and the download are tried, so the code stays taken even if
        // this channel fails later. A following channel with the same code is refused in that case
        // too.
        codes.insert(channelCode, i);
        const QString code = QString::number(channelCode);
        QString folder = findExistingChannelFolder(deviceFolder, code);
        // The channel name matters only for a new folder; one found by its code keeps the name it
        // has.
        if (folder.isEmpty()) {
            folder = deviceFolder + QStringLiteral("/Channel %1 (%2)")
                                        .arg(code, sanitizedChannelFolderName(VekRecordFields::channelName(channel)));
        }
        // The location is checked before mkpath, so no folder is created outside the project.
        if (!ProjectPaths::isPathInsideProject(projectPath, folder) || !QDir().mkpath(folder)) {
            r.issues << QCoreApplication::translate("MainWindow", "Channel %1: cannot create folder").arg(number);
            continue;
        }

        // The first third of the channel's share is left to reading its blocks. For the first of
        // three channels start is 20 + 23 / 3 = 27 and width is 23 + 19 - 27 = 15, so the download
        // ends at 42, just before the next channel's 43.
        const int start = hi - lo <= 5 ? base + 1 : base + span / 3;
        const int width = qMax(1, hi + 19 - start);
        step(start, QCoreApplication::translate("MainWindow", "Receiving measurement data for channel %1...").arg(number));
        DownloadReporter progress(
            report,
            [start, width](int rcv, int total) {
                // 12 of 40 frames with a width of 15 give 12 * 15 / 40 = 4, so the bar stands at
                // start + 4. Without a usable total it stays at start.
                const int q = total >= 1 ? int(qint64(rcv) * width / total) : 0;
                return q > 0 ? start + qMin(width, q) : start;
            },
            [number](const QString &count, qint64 kb) {
                return QCoreApplication::translate("MainWindow", "Receiving measurement data for channel %1...\nReceived %2 frames, %3 KB")
                    .arg(number, count)
                    .arg(kb);
            });
        const Vek2Transport::Result download = transport.requestMeasurementData(
            quint8(i), [&progress](int rcv, int total, qint64 b) { progress(rcv, total, b); });
        if (download.ok && !download.payload.isEmpty()) {
            ReceivedChannelData data;
            data.channelIndex = i;
            data.channelFolder = folder;
            data.headerSnapshot = state;
            mergeChannelPart(data.headerSnapshot, channel);
            // Begins as a copy of the snapshot, so it is complete even when the read after the
            // download fails.
            data.deviceParams = data.headerSnapshot;
            data.payload = download.payload;
            QThread::msleep(250);
            GSM_READ_DATA work = data.deviceParams;
            if (readSingleChannelForRefresh(transport, quint8(i), work, error))
                mergeChannelPart(data.deviceParams, work);
            received << data;
            // Counted provisionally; the writing pass takes it back if the files cannot be stored.
            ++r.savedChannels;
        } else {
            QString text = downloadError(download);
            if (!download.log.trimmed().isEmpty())
                text += QLatin1Char('\n') + download.log;
            r.issues << QCoreApplication::translate("MainWindow", "Channel %1: %2").arg(number, text);
        }
    }

    // One stamp for all channels, so the files of one reception can be recognised across the
    // channel folders.
    const QString stamp = stampNow();
    for (ReceivedChannelData &data : received) {
        QString binPath;
        MeasurementFileSetError fileError;
        const QString number = QString::number(data.channelIndex + 1);
        if (writeMeasurementFileSet(projectPath, data.channelFolder, stamp, data.deviceParams, data.headerSnapshot,
                                    data.payload, data.channelIndex, binPath, fileError)) {
            r.writtenBins << binPath;
        } else {
            --r.savedChannels;
            if (fileError.outsideProject) {
                r.issues << QCoreApplication::translate("MainWindow", "Channel %1: %2")
                                .arg(number, ProjectPaths::outsideProjectText(fileError.path));
            } else {
                r.issues << (fileError.noFreeName ? QCoreApplication::translate("MainWindow", "Channel %1: no free file name for %2")
                                                  : QCoreApplication::translate("MainWindow", "Channel %1: cannot write %2"))
                                .arg(number, fileError.path);
            }
        }
        data.payload.clear(); // the written payloads are not held any longer
    }

    session.close();
    // One stored channel is enough for success, so callers have to look at issues as well to learn
    // of the others.
    r.ok = r.savedChannels > 0;
    return r;
}
