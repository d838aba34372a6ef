#pragma once

// What both far ends of the serial fuzz targets share: the script format, the timing that
// leaves every pause out, and the frame rules they apply to what goes over the line.

#include "vek2transport.h"

#include <QByteArray>
#include <QList>

#include <functional>

// When the next chunk goes out: at every clock reading, or for every frame the transport
// has written (a device answering each request and acknowledgement).
enum class LineTrigger { EachClockReading, EachFrame };

// Chunks of [length high, length low, bytes...]; a short last chunk is cut. Read at every
// clock reading, an empty chunk would only stall the line until the deadline: those are left out.
QList<QByteArray> lineScriptChunks(const QByteArray &script, LineTrigger trigger);

// The frames lying back to back from the start of bytes get their CRC set, so that mutations
// reach what lies behind the CRC check.
void fixLeadingFrameCrcs(QByteArray &bytes);

// Zero pauses, frameMs for every frame wait, and clock as the transport's clock.
Vek2Transport::Timing lineTiming(int frameMs, std::function<qint64()> clock);

// Whether buffer holds a whole frame as the frame cutter sees it: the first plausible
// length field and that many bytes from it.
bool lineHasWholeFrame(const QByteArray &buffer);

// Cuts the frames the transport wrote out of pending, the way the device does (wake bytes are
// noise), appending each to frames; returns how many were cut.
int cutTransportFrames(QByteArray &pending, QList<QByteArray> &frames);
