#pragma once

#include <QString>

// Folders of the program that depend on the user, not on where the program lies.
namespace AppFolders {

// The per-user folder of the program's own data files (project list, tree cache,
// colour map): AppLocalDataLocation + "/data", e.g.
// ~/.local/share/TalvencoInstruments/Merovan/data. Read anew on every call.
QString dataFolder();
// A file inside dataFolder().
QString dataFile(const QString &name);
// Creates dataFolder() with its parents; false when that fails.
bool ensureDataFolder();

// ~/Merovan: the Default project and the fallback data path.
QString homeDataFolder();
// ~/Merovan/Firmware and ~/Merovan/Macro: the defaults of the firmware and macro paths.
QString defaultFirmwareFolder();
QString defaultMacroFolder();
// Makes ~/Merovan with its Firmware and Macro folders (and missing parents) where they are
// not yet; the first folder that cannot be made, else empty.
QString ensureHomeFolders();

} // namespace AppFolders
