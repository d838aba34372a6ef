#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

// Called after each chunk with the bytes written so far and the payload's size (at least 1).
using VekPayloadProgress = std::function<void(qint64 done, qint64 total)>;

// Writes every byte of the .vek file after its 2386-byte header into binPath, through a
// save-file in 4 MiB chunks; events other than user input are processed after each chunk.
// On failure *error (when given) gets one of "Failed to open VEK for data: %1", "Failed to
// read VEK data: %1", "Failed to create BIN: %1", "Failed to write all data to: %1" and an
// existing binPath keeps its old content. A header-only file gives an empty .bin.
bool copyVekPayloadToBin(const QString &vekPath, const QString &binPath, QString *error,
                         const VekPayloadProgress &progress = {});

// "FF 02": each byte as two upper-case hexadecimal digits.
QString formatFirstBytes(int first, int second);
