#pragma once

#include "bindataloader.h"

#include <QString>
#include <QStringList>

struct GSM_READ_DATA;
struct PROTOKOLLBLOCK;

// "dd.MM.yyyy HH:mm:ss" of a device time (seconds since 1970) broken down as UTC; "-" for 0.
QString FormatTimestamp(const qint64 &seconds);

// The channel's unit, trimmed: the unit of its calibration's kind, else the calibration's unit
// text, else the decoded measurement's unit text; empty when none of them names one.
QString channelUnit(const GSM_READ_DATA &header, const BinDataLoader::Result *measurement);

// The 32 cell texts of one channel column, index = row id, from the first stream record, the
// channel's header and, when not null, the decoded measurement. Choice and state words are
// already display words.
QStringList channelDisplayValues(const PROTOKOLLBLOCK &block, const GSM_READ_DATA &header,
                                 const BinDataLoader::Result *measurement);
