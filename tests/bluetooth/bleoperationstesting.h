#pragma once

// What the tests of scanning, opening and pairing share: short waits and the texts of log lines.

#include "bletiming.h"

#include <QStringList>

namespace BleOperationsTesting {

// Every listening time and wait short, so that a whole operation ends quickly.
inline BleTiming fastTiming()
{
    BleTiming timing;
    timing.panelScanMs = 60;
    timing.connectScanMs = 60;
    timing.pairScanMs = 60;
    timing.diagnosticScanMs = 60;
    timing.minimumScanMs = 20;
    timing.deviceWatcherMs = 20;
    timing.unpairPauseMs = 0;
    return timing;
}

// The lines without their time stamps.
inline QStringList lineTexts(const QStringList &log)
{
    QStringList texts;
    for (const QString &line : log)
        texts.append(line.mid(14));
    return texts;
}

inline QStringList linesStartingWith(const QStringList &log, const QString &prefix)
{
    QStringList texts;
    for (const QString &text : lineTexts(log)) {
        if (text.startsWith(prefix))
            texts.append(text);
    }
    return texts;
}

} // namespace BleOperationsTesting
