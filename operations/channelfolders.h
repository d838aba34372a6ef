#pragma once

#include <QString>

// Folder form of a place or channel name: the characters a folder name cannot hold
// (\ / : * ? " < > | and line breaks) become "_", so the name stays one folder name.
QString folderSafeName(const QString &name);

// Name part of a channel folder or parameter backup: trimmed, the same characters
// replaced by "_", runs of spaces collapsed to one; "Unnamed" when nothing is left.
QString sanitizedChannelFolderName(const QString &name);

// Absolute path of the first subfolder of deviceFolder (name order, ignoring case) whose
// name begins, ignoring case, with "Channel <n> " or "Channel <n>("; empty when none.
QString findExistingChannelFolder(const QString &deviceFolder, const QString &channelNumber);
