#pragma once

// The .mcx macro file: a Qt data stream (version 13) of a magic, a format version and a root map
// holding the step maps; a JSON text of the same content is read as a fallback.

#include "macrocatalogue.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace MacroFile {

constexpr qint32 Magic = 0x4D4D4358; // "MMCX"
constexpr qint16 FormatVersion = 1;
constexpr int StreamVersion = 13;
// Larger files are refused before they are read.
constexpr qint64 MaxFileSize = 16 * 1024 * 1024;
// A macro of more steps is refused: the editor shows a row for each.
constexpr int MaxSteps = 1000;

struct ReadResult
{
    bool ok = false;
    // Steps of catalogue commands, in file order.
    QList<MacroCatalogue::MacroStep> steps;
    // Steps whose command is not in the catalogue.
    int dropped = 0;
    // The number of steps in a file refused for holding more than MaxSteps, else 0.
    int tooManySteps = 0;
    // Set when the path is there but no regular file (a pipe, a device, a folder).
    bool notRegularFile = false;
};

struct WriteResult
{
    bool ok = false;
    QString error;
};

// The file bytes of a macro made of these steps, in order.
QByteArray toBytes(const QList<MacroCatalogue::MacroStep> &steps);
// The steps of a file's bytes; ok is false when they are neither form.
ReadResult fromBytes(const QByteArray &bytes);

// Reads a regular file from disk (not at all when it is too large); anything else at the path
// (a pipe that would block, a device) is not opened.
ReadResult readFile(const QString &path, bool *opened = nullptr);
// Writes through a temporary file, so that a failure leaves the previous file whole.
WriteResult writeFile(const QString &path, const QList<MacroCatalogue::MacroStep> &steps);

// The text shown for a file that is no macro (general context).
QString invalidFileText();

} // namespace MacroFile
