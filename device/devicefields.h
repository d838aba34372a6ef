#pragma once

#include <QString>
#include <QtGlobal>

// Text of a fixed-width Latin-1 field: up to width bytes or the first NUL, trimmed.
QString decodeLatin1Field(const quint8 *field, int width);
QString decodeLatin1Field(const char *field, int width);

// " ms", " s", " m", " h" for rate unit codes 0 to 3, else empty.
QString getTimeUnit(quint8 code);
// Unit text of a calibration unit code, beginning with a blank; empty for unknown codes.
QString getMeasurementUnit(quint8 code);
