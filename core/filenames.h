#pragma once

#include <QString>

// Rules for the names of files and folders the program makes: one place for every character
// set that a name made from outside text (a device, a file, a mail, a folder) is cleaned of.
// Each variant replaces the characters of its set by "_"; "the nine" are \ / : * ? " < > |,
// which no file name may hold on Windows; control characters are those of the Unicode
// category Cc (below 0x20 and 0x7f to 0x9f), line feed and carriage return among them.
namespace FileNames {

// The name a file takes beside path when path is taken: "<folder>/<base>_<n><suffix>", base
// the name without its last suffix, suffix that suffix with its dot (none when there is none).
QString numberedFileName(const QString &path, quint64 n);

// A folder name of the project layout made from outside text: slash, backslash, control
// characters and the line and paragraph separators; then trimmed, and an empty or dots-only
// result becomes "_". Dots inside a name stay.
QString sanitizeFolderName(const QString &name);

// The folder form of a place or channel name: the nine and control characters; not trimmed.
QString folderSafeName(const QString &name);
// The name part of a channel folder or parameter backup: trimmed, then folderSafeName, runs of
// spaces collapsed to one; "Unnamed" when nothing is left. Not trimmed a second time.
QString sanitizedChannelFolderName(const QString &name);

// Text of a legacy file as one part of a folder name: trimmed, then the nine; blank text gives
// an empty part. Whole folder names are made with sanitizeFolderName on top.
QString sanitizedFolderNamePart(const QString &text);

// A part of an export file's name: the nine and control characters, then trimmed.
QString safeName(QString text);

// A file name from a mail: the nine and control characters; not trimmed.
QString sanitizedFileName(QString name);

} // namespace FileNames
