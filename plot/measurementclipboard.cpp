/*
 * Turns a measurement file into tab-separated text and puts it on the clipboard.
 * copyMeasurementToClipboard drives the sequence: loadClipboardMeasurement decodes the file and
 * collects the names, a large measurement needs a confirmation, and clipboardText formats the
 * result. Failure travels as ok being false, which becomes an empty text and finally a warning.
 * The clipboard itself is fetched last, so each early return leaves it untouched.
 */
#include "measurementclipboard.h"

#include "gsmreaddata.h"
#include "measurementsnapshot.h"
#include "prompts.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

// A timestamp, a tab, a value of a dozen characters and CR LF.
constexpr qsizetype kEstimatedLineLength = 40;

// Segment bounds and sample lines share this rounding, so 59.9996 seconds counts as the full 60 in
// both.
qint64 roundedMsecs(double seconds)
{
    // Half away from zero.
    return qint64(std::llround(seconds * 1000.0));
}

// Floor division, so that times before the epoch keep their milliseconds positive.
qint64 floorDiv(qint64 a, qint64 b)
{
    // For -1500 and 1000 the quotient is -1 with remainder -500; the signs differ, so the result
    // is -2 and 500 milliseconds remain.
    const qint64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

QString boxTitle()
{
    return QCoreApplication::translate("MainWindow", "Copy");
}

} // namespace

QString formatClipboardSegmentTimestamp(double seconds)
{
    // The format cuts the milliseconds off after rounding: 12.9994 seconds becomes 12999 ms and
    // shows second 12.
    return QDateTime::fromMSecsSinceEpoch(roundedMsecs(seconds)).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

ClipboardMeasurement loadClipboardMeasurement(const QString &binPath)
{
    ClipboardMeasurement m;
    m.data = BinDataLoader::loadBin(binPath, {});
    if (!m.data.ok || m.data.times.isEmpty() || m.data.values.isEmpty())
        return m;
    m.ok = true;
    // The folder name and the file's own unit are fallbacks that the snapshot may replace. Without
    // a snapshot, location and both codes stay empty and clipboardText leaves out their lines.
    const QString folder = QFileInfo(binPath).absolutePath();
    m.channelName = QDir(folder).dirName();
    m.unit = m.data.unitText.trimmed();

    GSM_READ_DATA header;
    if (loadMeasurementSnapshot(binPath, header)) {
        m.location = MeasurementSnapshot::placeName(header);
        m.deviceCode = QString::number(MeasurementSnapshot::placeNumber(header));
        const QString channel = MeasurementSnapshot::channelName(header);
        if (!channel.isEmpty())
            m.channelName = channel;
        m.channelCode = QString::number(MeasurementSnapshot::channelCode(header));
        const QString text = MeasurementSnapshot::unitText(header);
        const QString fromCode = MeasurementSnapshot::unitFromCode(header);
        // The snapshot's unit text comes first, then the unit of its code; if both are empty, the
        // file's unit stays.
        if (!text.isEmpty())
            m.unit = text;
        else if (!fromCode.isEmpty())
            m.unit = fromCode;
    }
    return m;
}

QString clipboardText(const ClipboardMeasurement &m)
{
    if (!m.ok)
        return QString();
    const PointList &times = m.data.times;
    const PointList &values = m.data.values;
    const qsizetype lines = m.sampleLines();

    QString header;
    if (!m.location.isEmpty())
        header += QObject::tr("Location:\t%1\r\n").arg(m.location);
    if (!m.deviceCode.isEmpty())
        header += QObject::tr("Device code:\t%1\r\n").arg(m.deviceCode);
    header += QObject::tr("Channel name:\t%1\r\n").arg(m.channelName);
    if (!m.channelCode.isEmpty())
        header += QObject::tr("Channel code:\t%1\r\n").arg(m.channelCode);
    if (!m.unit.isEmpty())
        header += QObject::tr("Unit:\t%1\r\n").arg(m.unit);
    if (!m.data.segments.isEmpty()) {
        // ok implies at least one time, so last is never below 0, as std::clamp requires. A
        // segment end of 1200 over 1000 loaded points is taken from index 999.
        const int last = int(times.size()) - 1;
        QStringList starts;
        QStringList ends;
        for (const QPair<int, int> &segment : m.data.segments) {
            starts << formatClipboardSegmentTimestamp(times.at(std::clamp(segment.first, 0, last)));
            ends << formatClipboardSegmentTimestamp(times.at(std::clamp(segment.second, 0, last)));
        }
        header += QObject::tr("Segment start:\t%1\r\n").arg(starts.join(QLatin1Char('\t')));
        header += QObject::tr("Segment end:\t%1\r\n").arg(ends.join(QLatin1Char('\t')));
    }

    QString text;
    // Reserving an estimate up front avoids repeated reallocation while the lines are appended.
    text.reserve(header.size() + lines * kEstimatedLineLength);
    text += header;
    // Samples of one second share the date and time; only the milliseconds change.
    qint64 cachedSecond = 0;
    QString cachedPrefix;
    // A separate flag is needed because second 0 is a real time, so cachedSecond alone cannot tell
    // that nothing is cached yet.
    bool cached = false;
    for (qsizetype i = 0; i < lines; ++i) {
        const qint64 msecs = roundedMsecs(times.at(i));
        const qint64 second = floorDiv(msecs, 1000);
        if (!cached || second != cachedSecond) {
            cachedPrefix = QDateTime::fromMSecsSinceEpoch(second * 1000).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss."));
            cachedSecond = second;
            cached = true;
        }
        // floorDiv keeps this within 0 to 999, which the three digits below rely on: 7 is written
        // as 007.
        const int millis = int(msecs - second * 1000);
        text += cachedPrefix;
        text += QLatin1Char(char('0' + millis / 100));
        text += QLatin1Char(char('0' + millis / 10 % 10));
        text += QLatin1Char(char('0' + millis % 10));
        text += QLatin1Char('\t');
        // QString::number ignores the user's locale, so the decimal separator is a point on every
        // system.
        text += QString::number(values.at(i), 'f', 3);
        text += QLatin1String("\r\n");
    }
    return text;
}

QString measurementClipboardTextForBin(const QString &binPath)
{
    return clipboardText(loadClipboardMeasurement(binPath));
}

void copyMeasurementToClipboard(const QStringList &checkedBins, Prompts &prompts,
                                const std::function<QClipboard *()> &clipboard)
{
    if (checkedBins.size() != 1) {
        prompts.information(boxTitle(), QCoreApplication::translate("MainWindow", "Select exactly one measurement first."));
        return;
    }
    const QString &path = checkedBins.constFirst();
    const ClipboardMeasurement measurement = loadClipboardMeasurement(path);
    // A failed load skips the question and ends in the warning below.
    if (measurement.ok && measurement.sampleCount() > kLargeClipboardSamples) {
        const QString question =
            QCoreApplication::translate("MainWindow",
                                        "The measurement holds %1 samples. Its clipboard text takes a while to build "
                                        "and needs much memory.\n\nCopy it anyway?")
                .arg(measurement.sampleCount());
        if (prompts.question(boxTitle(), question, Prompts::Yes | Prompts::No, Prompts::No) != Prompts::Yes)
            return;
    }
    const QString text = clipboardText(measurement);
    // A loaded measurement yields at least the channel name line, so an empty text means that
    // loading failed.
    if (text.isEmpty()) {
        prompts.warning(boxTitle(),
                        QCoreApplication::translate("MainWindow", "Could not read measurement data:\n%1").arg(path));
        return;
    }
    // Calling an empty std::function would throw, so it is tested first and treated like a missing
    // clipboard.
    QClipboard *board = clipboard ? clipboard() : nullptr;
    if (!board) {
        prompts.warning(boxTitle(), QCoreApplication::translate("MainWindow", "Clipboard is not available."));
        return;
    }
    board->setText(text, QClipboard::Clipboard);
}
