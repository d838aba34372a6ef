#include "legacychannelfolder.h"

#include "projectpaths.h"

#include <QDir>

QString legacyChannelFolder(const QString &projectFolder, const LegacyZulImporter::ParseResult &parsed)
{
    if (!parsed.ok || projectFolder.trimmed().isEmpty())
        return QString();
    bool placeOk = false;
    bool channelOk = false;
    const quint32 place = parsed.placeNumber.toUInt(&placeOk);
    const quint32 channel = parsed.channelCode.toUInt(&channelOk);
    if (!placeOk || !channelOk)
        return QString();
    // The device and channel names come from the file: control characters, dots and
    // separators are dealt with by the project's own folder-name rules on top.
    const QString device = ProjectPaths::deviceFolderName(place, sanitizedFolderNamePart(parsed.placeName));
    const QString channelName = ProjectPaths::channelFolderName(channel, sanitizedFolderNamePart(parsed.channelName));
    const QString folder = QDir::cleanPath(projectFolder + QLatin1Char('/') + device + QLatin1Char('/') + channelName);
    if (!ProjectPaths::isPathInsideProject(projectFolder, folder))
        return QString();
    return folder;
}
