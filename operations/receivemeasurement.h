#pragma once

#include "gsmreaddata.h"
#include "progresssink.h"
#include "vek2transport.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// The path to write a new measurement at: path itself when neither it nor its ".vek"
// snapshot exists, else the first "<base>_<n>.<suffix>" (n 1 .. 9999, suffix after the last
// dot) for which neither exists. Empty when every number is taken.
QString uniqueMeasurementFilePath(const QString &path);

// One downloaded channel of a whole-device reception, held until the files are written.
struct ReceivedChannelData {
    int channelIndex = 0; // also the device address; shown as index + 1
    QString channelFolder;
    GSM_READ_DATA headerSnapshot;
    GSM_READ_DATA deviceParams;
    QByteArray payload;
};

// Why a measurement's files could not be written, and at which path.
struct MeasurementFileSetError {
    bool noFreeName = false;
    // The path leads out of the project (a link): nothing was written through it.
    bool outsideProject = false;
    QString path;
};

// Writes a received measurement into folder: DeviceParams.vek, then the snapshot
// "Data - <stamp>.vek", then the measurement "Data - <stamp>.bin" (the stamp numbered when
// taken). What an interrupted reception of the same bytes left there (a measurement or a
// snapshot alone) is completed and reused rather than stored twice. On a failure the files
// this call wrote are removed again and a replaced DeviceParams.vek gets its previous content
// back. binPath receives the measurement's path. Every path must lie inside projectPath.
bool writeMeasurementFileSet(const QString &projectPath, const QString &folder, const QString &stamp, const GSM_READ_DATA &deviceParams,
                             const GSM_READ_DATA &snapshot, const QByteArray &payload, int channel, QString &binPath,
                             MeasurementFileSetError &error);

struct MeasurementReceiveResult {
    bool ok = false;
    // The port was opened; a failure after it closes with message and details.
    bool opened = false;
    QString message;
    QString details;
    QStringList writtenBins; // measurement files written, in channel order
    int savedChannels = 0;
    QStringList issues; // one text per problem met, in order (whole-device reception)
};

// Downloads the measurement of the channel at address into channelFolder: DeviceParams.vek,
// "Data - <stamp>.bin" and its ".vek" snapshot. Opens and closes its own connection; reports
// through report (55 .. 80 for the download). Blocks the calling thread. projectPath is the
// project the channel folder belongs to: no file is written that would lie outside it.
MeasurementReceiveResult receiveMeasurementOfChannel(const QString &port, const QString &projectPath,
                                                     const QString &channelFolder,
                                                     quint8 address, ProgressSink &report,
                                                     const Vek2Transport::Timing &timing = Vek2Transport::Timing());

// Downloads every channel of the device into its folders below projectPath (the project's
// folder on disk); a channel that fails becomes an issue and the others go on. ok when at
// least one channel's files were written.
MeasurementReceiveResult receiveMeasurementOfAllChannels(const QString &port, const QString &projectPath,
                                                         ProgressSink &report,
                                                         const Vek2Transport::Timing &timing = Vek2Transport::Timing());
