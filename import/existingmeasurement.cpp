/*
 * Finds the header files in a channel folder that describe a given measurement, and tells whether
 * the user's answer allows overwriting. Each candidate header is loaded and compared by its
 * contents, so a renamed file is still recognised, at the cost of reading every candidate in the
 * folder.
 */
#include "existingmeasurement.h"

#include "gsmreaddata.h"
#include "importvek.h"
#include "measurementfilenames.h"

#include <QDir>

bool decisionOverwrites(ExistingFileDecision decision)
{
    return decision == ExistingFileDecision::Overwrite || decision == ExistingFileDecision::OverwriteAll;
}

bool isSameMeasurement(const GSM_READ_DATA &a, const GSM_READ_DATA &b)
{
    return a.globalParameters.placeNumber() == b.globalParameters.placeNumber()
           && a.channelParameters.channelCode() == b.channelParameters.channelCode()
           && measurementDateTimeStamp(a) == measurementDateTimeStamp(b);
}

QStringList findImportedMeasurementVekFiles(const QString &channelFolder, const GSM_READ_DATA &header)
{
    QStringList found;
    const QDir dir(channelFolder);
    if (channelFolder.isEmpty() || !dir.exists())
        return found;
    // Name filters match without regard to case.
    const QStringList names = dir.entryList({QStringLiteral("*.vek")}, QDir::Files, QDir::Name);
    ImportVek reader;
    for (const QString &name : names) {
        if (name.startsWith(QLatin1String("DeviceParams"), Qt::CaseInsensitive))
            continue;
        const QString path = dir.filePath(name);
        GSM_READ_DATA other;
        // Each file gets a newly cleared header, so no value of an earlier file can take part in
        // the comparison.
        other.clear();
        if (!reader.LoadHeader(path, other))
            continue;
        if (isSameMeasurement(other, header))
            found.append(path);
    }
    return found;
}
