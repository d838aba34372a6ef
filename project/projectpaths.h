#pragma once

#include "filenames.h"

#include <QHash>
#include <QString>
#include <QStringList>

// Path helpers shared by everything that reads or writes the project folder layout.
namespace ProjectPaths {

// The folder key: QDir::cleanPath, then lower case. Used for every comparison
// and every stored key; never for touching the disk.
QString folderKey(const QString &path);
// True when QDir::cleanPath would give path back as it is, seen without cleaning it: a path
// without repeated or trailing separators or parts that begin with a dot. Checking is far
// cheaper than cleaning; false for some clean paths too (".config" parts), which are cleaned.
bool isCleanPath(const QString &path);
// The same for the folder key: a clean path of plain ASCII without capitals.
bool isPlainFolderKey(const QString &path);
// QString::toLower; text in plain ASCII, the usual case for paths, is lowered without going
// through the Unicode tables, in place when the caller gives the text up.
QString lowerCase(QString text);
// Appends text in lower case to out, as lowerCase(text) gives it, without a string of its own.
void appendLowerCase(QString &out, QStringView text);

// A single folder or file name made from outside text (device, file or mail); a path built
// from it is still checked with isPathInsideProject.
using FileNames::sanitizeFolderName;

// "%1 (%2)" of the place number and the sanitised place name.
QString deviceFolderName(quint32 placeNumber, const QString &placeName);
// "Channel %1 (%2)" of the channel code and the sanitised channel name.
QString channelFolderName(quint32 channelCode, const QString &channelName);

// Existing folders of one device or channel, whatever names they were given when they were
// made: the first subfolder of folder (name order, ignoring case) whose name begins, ignoring
// case, with prefix + number + " " or prefix + number + "("; empty when none.
// findDeviceFolder: "<place number> (...)" below a project folder.
QString findDeviceFolder(const QString &projectFolder, const QString &placeNumber);
// findChannelFolder: "Channel <code> (...)" below a device folder.
QString findChannelFolder(const QString &deviceFolder, const QString &channelCode);

// True when path lies inside projectPath (or is it), both taken as absolute cleaned
// paths compared with case; the deepest existing part of path must also resolve
// (links followed) inside the resolved project folder.
bool isPathInsideProject(const QString &projectPath, const QString &path);

// The error of a write refused because path would lead out of its project (a link to a
// file or folder elsewhere, or a dangling one).
QString outsideProjectText(const QString &path);
// True when path may be written as part of the project; else false with error set to
// outsideProjectText(path).
bool checkWriteInsideProject(const QString &projectPath, const QString &path, QString &error);

// Looks on disk for the path a lower-cased key names, listing folders and matching each
// component without regard to case. Only for keys that come without a real path: keys
// stored by older files and legacy paths; tree items and scan nodes carry their real path.
// Empty when nothing matches. listingCache keeps folder listings between calls
// (folder path -> entry names).
QString findOnDiskIgnoringCase(const QString &key, QHash<QString, QStringList> *listingCache = nullptr);

} // namespace ProjectPaths
