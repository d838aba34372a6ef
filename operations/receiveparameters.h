#pragma once

#include "receiveparamsresult.h"
#include "vek2transport.h"
#include "vekdevicerecords.h"

#include <QByteArray>
#include <QString>

// Writes a whole file in one go; readers see the old or the new content, never a part.
// On failure error = "Cannot write <path>" and the previous file stays whole.
bool writeWholeFile(const QString &path, const QByteArray &bytes, QString &error);

// Reads the device on port into projectPath (the project's folder on disk): the device
// folder, one channel folder per channel (an existing one of the same code is reused) with
// its DeviceParams.vek, and a backup "DeviceParams_<old name>.vek" of a renamed channel's
// previous parameters. Opens and closes its own connection; touches no widget, so it runs
// on any thread and reports only through progress.
ReceiveParamsResult receiveParametersWorker(const QString &port, const QString &projectPath,
                                            ProgressSink &progress,
                                            const Vek2Transport::Timing &timing = Vek2Transport::Timing());
