/*
 * Finds a device's existing channel folder through the shared project path lookup.
 */
#include "channelfolders.h"

#include "projectpaths.h"

QString findExistingChannelFolder(const QString &deviceFolder, const QString &channelNumber)
{
    return ProjectPaths::findChannelFolder(deviceFolder, channelNumber);
}
