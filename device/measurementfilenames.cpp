/*
 * Links measurement files to their header snapshots through a date-time stamp, and builds rate
 * texts and unused file names.
 */
#include "measurementfilenames.h"

#include "filenames.h"
#include "gsmreaddata.h"
#include "importvek.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace {
const QLatin1String kDataPrefix("Data - ");
const QLatin1String kDeviceParamsPrefix("DeviceParams");
} // namespace

// 5 March 2024, 07:08:09 gives "05-03-2024_07-08-09". The year is not padded.
QString measurementDateTimeStamp(const GSM_READ_DATA &header)
{
    const DEVICE_DATETIME &dt = header.gsmStatus.deviceDateTime();
    const QChar zero(QLatin1Char('0'));
    return QStringLiteral("%1-%2-%3_%4-%5-%6")
        .arg(dt.day(), 2, 10, zero)
        .arg(dt.month(), 2, 10, zero)
        .arg(dt.year())
        .arg(dt.hour(), 2, 10, zero)
        .arg(dt.minute(), 2, 10, zero)
        .arg(dt.second(), 2, 10, zero);
}

// "Data - 05-03-2024_07-08-09.bin" gives "05-03-2024_07-08-09"; without the prefix the whole base
// name is the stamp.
QString measurementStampFromBinPath(const QString &path)
{
    QString base = QFileInfo(path).completeBaseName();
    if (base.startsWith(kDataPrefix, Qt::CaseInsensitive))
        base.remove(0, kDataPrefix.size());
    return base.trimmed();
}

QString findVekForMeasurementStamp(const QString &folder, const QString &stamp)
{
    if (stamp.isEmpty())
        return QString();
    const QDir dir(folder);
    const QStringList names = dir.entryList({QStringLiteral("*.vek")}, QDir::Files, QDir::Name);
    QStringList snapshots;
    for (const QString &name : names) {
        if (!name.startsWith(kDeviceParamsPrefix, Qt::CaseInsensitive))
            snapshots.append(name);
    }
    // File names are compared first, since that opens no file. Only if none matches are the
    // headers read.
    for (const QString &name : snapshots) {
        const QString path = dir.filePath(name);
        if (measurementStampFromBinPath(path).compare(stamp, Qt::CaseInsensitive) == 0)
            return path;
    }
    for (const QString &name : snapshots) {
        const QString path = dir.filePath(name);
        GSM_READ_DATA header;
        header.clear();
        // Finds a renamed snapshot by the device clock in its header. Files that LoadHeader()
        // rejects are passed over.
        if (ImportVek(nullptr).LoadHeader(path, header) && measurementDateTimeStamp(header) == stamp)
            return path;
    }
    return QString();
}

// 12.34 becomes "12.3" and 250.4 becomes "250". The choice is made before rounding, so 99.96 gives
// "100.0". Negative, infinite and NaN rates show as "0.0".
QString formatRate(double rate, const QString &unit)
{
    QString number;
    if (!std::isfinite(rate) || rate < 0.0)
        number = QString::number(0.0, 'f', 1);
    else
        number = QString::number(rate, 'f', rate < 100.0 ? 1 : 0);
    return number + QLatin1Char(' ') + unit;
}

QString ensureUniqueFilePath(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one, so isSymLink() is needed to treat
    // that name as taken.
    if (!info.exists() && !info.isSymLink())
        return path;
    for (quint64 n = 1;; ++n) {
        const QString candidate = FileNames::numberedFileName(path, n);
        const QFileInfo c(candidate);
        if (!c.exists() && !c.isSymLink())
            return candidate;
    }
}
