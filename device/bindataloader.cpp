#include "bindataloader.h"

#include "gsmreaddata.h"
#include "importvek.h"
#include "measurementfilenames.h"
#include "messscaling.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QObject>

#include <cmath>

namespace {

bool report(const BinDataLoader::ProgressCallback &progress, int percent, const QString &text)
{
    return !progress || progress(percent, text);
}

bool loadHeader(const QString &path, GSM_READ_DATA &header)
{
    header.clear();
    return !path.isEmpty() && ImportVek(nullptr).LoadHeader(path, header);
}

// The header snapshot of a measurement: the .vek of the same stamp (by file name, then by its
// header date-time), else DeviceParams.vek, else the first .vek of the folder. Received files
// carry the PC time in their name and the device time in their header, so the name comes first.
bool chooseHeader(const QString &binPath, GSM_READ_DATA &header)
{
    const QFileInfo binInfo(binPath);
    const QDir dir = binInfo.absoluteDir();
    const QString stamp = measurementStampFromBinPath(binPath);

    if (loadHeader(findVekForMeasurementStamp(dir.path(), stamp), header))
        return true;

    const QStringList names = dir.entryList({QStringLiteral("*.vek")}, QDir::Files, QDir::Name);
    const QString deviceParams = QStringLiteral("DeviceParams.vek");
    QString chosen;
    if (QFileInfo::exists(dir.filePath(deviceParams))) {
        chosen = dir.filePath(deviceParams);
    } else {
        for (const QString &name : names) {
            if (name.compare(deviceParams, Qt::CaseInsensitive) == 0) {
                chosen = dir.filePath(name);
                break;
            }
        }
    }
    if (chosen.isEmpty() && !names.isEmpty())
        chosen = dir.filePath(names.constFirst());
    return loadHeader(chosen, header);
}

} // namespace

BinDataLoader::Result BinDataLoader::loadBin(const QString &binPath, const ProgressCallback &progress)
{
    Result result;
    if (!report(progress, 0, QObject::tr("Preparing measurement...")))
        return Result();

    GSM_READ_DATA header;
    if (!chooseHeader(binPath, header))
        return Result();

    const KALIBRIERUNG *cal = header.calibration();
    result.rangeLow = MESS_GetScaledFloatValue(cal, cal->lowerPoint(), 1).value;
    result.rangeHigh = MESS_GetScaledFloatValue(cal, cal->upperPoint(), 1).value;
    result.unitText = cal->unitText();
    const quint16 upperRaw = header.channelParameters.upperTargetLimit();
    const quint16 lowerRaw = header.channelParameters.lowerTargetLimit();
    result.upperTargetLimit = MESS_GetScaledFloatValue(cal, upperRaw, 0).value;
    result.lowerTargetLimit = MESS_GetScaledFloatValue(cal, lowerRaw, 0).value;
    result.targetLimitsValid = (upperRaw != 0 || lowerRaw != 0) && upperRaw != lowerRaw
        && std::isfinite(result.upperTargetLimit) && std::isfinite(result.lowerTargetLimit)
        && result.upperTargetLimit > result.lowerTargetLimit;
    result.calibration = MeasurementProcessor::makeCalibration(header);

    QFile file(binPath);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    // Refuse what the decoder would refuse before reading it into memory.
    if (file.size() >= kMaxMeasurementStreamBytes)
        return result;
    if (!report(progress, 5, QObject::tr("Reading measurement file...")))
        return result;

    // The file is decoded a window at a time, so a load never holds the whole file while its
    // lists grow; the rate is that of the first window.
    QElapsedTimer timer;
    timer.start();
    const qint64 size = file.size();
    QByteArray first(qMin(size, kMeasurementReadWindow), Qt::Uninitialized);
    qint64 got = 0;
    while (got < first.size()) {
        const qint64 n = file.read(first.data() + got, first.size() - got);
        if (n <= 0)
            break;
        got += n;
    }
    // A file that came up short ends where its bytes end.
    const qint64 streamSize = got < first.size() ? got : size;
    first.truncate(got);
    const double seconds = qMax(0.001, double(timer.elapsed()) / 1000.0);
    const QString rate = formatRate(double(first.size()) / 1048576.0 / seconds, QObject::tr("MB/s"));
    if (!report(progress, 10, QObject::tr("Reading measurement file... %1").arg(rate)))
        return result;

    const bool decoded = parseMeasurementFile(file, streamSize, first, header, result, progress);
    file.close();
    if (decoded)
        report(progress, 100, QObject::tr("Measurement loaded."));
    return result;
}
