#pragma once

#include <QString>

// Rules for the names of files and folders the program makes.
namespace FileNames {

// The name a file takes beside path when path is taken: "<folder>/<base>_<n><suffix>", base
// the name without its last suffix, suffix that suffix with its dot (none when there is none).
QString numberedFileName(const QString &path, quint64 n);

} // namespace FileNames
