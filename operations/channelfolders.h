#pragma once

#include "filenames.h"

#include <QString>

// Folder form of a place or channel name, so the name stays one folder name.
using FileNames::folderSafeName;
// Name part of a channel folder or parameter backup.
using FileNames::sanitizedChannelFolderName;

// Absolute path of the first subfolder of deviceFolder (name order, ignoring case) whose
// name begins, ignoring case, with "Channel <n> " or "Channel <n>("; empty when none.
QString findExistingChannelFolder(const QString &deviceFolder, const QString &channelNumber);
