#pragma once

#include <QColor>
#include <QMap>
#include <QString>

// Channel colours of the earlier software.

// One of its 16 fixed colours: the index masked with 0xF.
QColor colorForLegacyIndex(int index);

// "<place>#Kanal#<channel>", the key of a channel in a pyxchannelcolors file.
QString legacyChannelColorKey(const QString &placeNumber, const QString &channelCode);

// The "key=index" lines of one pyxchannelcolors file; empty lines, lines starting with "_",
// lines without "=" and indexes that are no 32-bit whole number are passed over. A later
// line of the same key wins. A missing or unreadable file gives an empty map.
QMap<QString, int> readLegacyChannelColors(const QString &filePath);
