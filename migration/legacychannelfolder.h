#pragma once

#include "filenames.h"
#include "legacyzulimporter.h"

#include <QString>

// Text of a legacy file as one part of a folder name.
using FileNames::sanitizedFolderNamePart;

// The channel folder of a read legacy file below projectFolder:
// "<project>/<place number> (<place name>)/Channel <channel code> (<channel name>)", the names
// made safe as folder names. Empty when the file was not read or the folder would not lie
// inside projectFolder.
QString legacyChannelFolder(const QString &projectFolder, const LegacyZulImporter::ParseResult &parsed);
