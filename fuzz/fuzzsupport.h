#pragma once

// Shared set-up of the fuzz targets: one application object, silent logging, and a private
// working folder in which the readers find their files.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// A property of the reader does not hold: tell where, then end the run as a crash.
#define FUZZ_FAIL() FuzzSupport::fail(__FILE__, __LINE__)

namespace FuzzSupport {

[[noreturn]] void fail(const char *file, int line);

enum class App { Core, Gui };

// Creates the application (once), silences every log category and makes a fresh temporary
// working folder that lives as long as the process. The current folder stays as it is: the
// fuzzer resolves its corpus and artifact paths after this.
void initialize(int *argc, char ***argv, App app = App::Core);

// The working folder created by initialize().
QString workDir();

// Absolute path of relative below the working folder.
QString path(const QString &relative);

QByteArray bytes(const uint8_t *data, size_t size);

// Writes content to path (relative to the working folder), creating its folder; aborts on failure,
// since a target that cannot write its input tests nothing.
void writeFile(const QString &path, const QByteArray &content);

// Removes every file and folder below the working folder.
void clearWorkDir();

} // namespace FuzzSupport
