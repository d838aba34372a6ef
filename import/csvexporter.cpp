/*
 * Turns measurement files into semicolon-separated rows on a regular time grid, each row showing
 * the latest value known at its time. exportReadouts builds titles and file names, then
 * writeExportFile opens a file that is put in place only when its fill function returns true, and
 * writeMeasurementRows fills it from a CsvPointSource. A RowContext lives as long as one export
 * and carries the row total and the left-out points from one measurement to the next. A cancel
 * returns false through the fill function and so discards the file being written, while a
 * measurement that cannot be read ends the export but keeps that file.
 */
#include "csvexporter.h"

#include "atomicfile.h"
#include "csvtimezone.h"
#include "failurereason.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

#include <charconv>
#include <cstring>
#include <functional>
#include <limits>

namespace {

// Written with a length of 3, which leaves out the string's terminating zero.
const char kBom[] = "\xEF\xBB\xBF";
// Rows are collected up to this size before they are written; progress is reported and a cancel
// noticed at the same points.
constexpr qsizetype kChunk = 256 * 1024;

// Failed comes before any row of the measurement is written. Canceled can come after some rows are
// out, so the caller has to discard the file.
enum class RowsOutcome { Written, Failed, Canceled };

// Where the rows of one export go: straight to the stream's device, or into its string.
class RowOutput
{
public:
    // Rows bypass the stream and go to its device, so text still buffered in the stream must be
    // flushed first to stay ahead of them. A stream over a string has no device, and m_device is
    // null.
    explicit RowOutput(QTextStream &stream)
        : m_stream(stream)
        , m_device(stream.device())
    {
        m_stream.flush();
    }

    // Must be given whole rows: a multi-byte character cut between two calls would be decoded
    // wrongly in the string case.
    void write(const char *data, qsizetype size)
    {
        // A failed write stays on the device, which then refuses to commit.
        if (m_device)
            writeFully(*m_device, data, size);
        else
            m_stream << QString::fromUtf8(data, size);
    }

private:
    QTextStream &m_stream;
    QIODevice *m_device;
};

// progress must point to a function object, which may itself be empty. rowsBefore holds the rows
// of finished measurements, rowsWritten adds those of the current one.
struct RowContext
{
    const CsvExporter::RowProgress *progress = nullptr;
    qint64 rowsBefore = 0;
    qint64 rowsWritten = 0;
    qint64 pointsLeftOut = 0;
};

// Walks grid and points side by side, holding the last value until a newer point is due. With a
// step of 1000 ms, a start at 0 and points at 0 (1.5) and 2500 (2.0), the rows at 0, 1000 and 2000
// show 1.50000000 and the row at 3000 shows 2.00000000.
RowsOutcome writeMeasurementRows(QTextStream &out, const QString &binPath, const CsvExportOptions &options,
                                 const QString &deviceTitle, const QString &channelTitle, RowContext &ctx)
{
    const CsvMeasurement m = CsvExporter::readMeasurement(binPath, options, false);
    // Counted when nothing is left either: then they are why the measurement fails.
    ctx.pointsLeftOut += m.pointsLeftOut;
    if (!m.ok)
        return RowsOutcome::Failed;

    const CsvTimeZone zone = options.dstCorrection ? CsvTimeZone::system() : CsvTimeZone::utc();
    const qint64 step = CsvExporter::stepMilliseconds(options);
    const qint64 rows = m.rowCount(step);
    // The titles are the same in every row of the measurement, so they are quoted and encoded
    // once.
    const QByteArray tail = ';' + CsvExporter::csvField(deviceTitle).toUtf8() + ';'
                            + CsvExporter::csvField(channelTitle).toUtf8() + '\n';
    const char decimal = options.decimalComma == 1 ? ',' : '.';

    RowOutput output(out);
    // Room for the longest row: time, the longest fixed-point double, the titles.
    const qsizetype rowRoom = 24 + 400 + tail.size();
    // The fill level is tested after a row is complete, so a row may begin just below flushAt and
    // needs its full room beyond it. The 24 bytes are 23 for the time and one for the semicolon.
    QByteArray buffer(kChunk + rowRoom, Qt::Uninitialized);
    char *const begin = buffer.data();
    char *const flushAt = begin + kChunk;
    char *w = begin;

    // The largest double takes 309 digits before the point; with sign, point and 8 decimals that
    // is 319 characters, so the conversion always fits.
    char value[400];
    qsizetype valueSize = 1;
    // Rows before the first point show "-" instead of a value.
    value[0] = '-';
    CsvPointSource source(m);
    CurvePoint held;
    CurvePoint pending;
    bool hasPending = source.next(pending);

    // The lowest possible limits make the first row look up the zone offset and format the date.
    qint64 validUntil = std::numeric_limits<qint64>::min();
    qint64 offset = 0;
    qint64 dayFrom = 0;
    qint64 dayTo = std::numeric_limits<qint64>::min();
    char date[23];

    qint64 t = m.startMs;
    for (qint64 row = 0; row < rows; ++row, t += step) {
        bool changed = false;
        // When several points fall within one step, the last of them wins.
        while (hasPending && pending.time <= t) {
            held = pending;
            changed = true;
            hasPending = source.next(pending);
        }
        if (changed) {
            const auto res = std::to_chars(value, value + sizeof value, held.value, std::chars_format::fixed, 8);
            valueSize = res.ptr - value;
            if (decimal != '.') {
                // The text of an infinite or undefined number has no point, so the search may find
                // nothing.
                if (char *dot = static_cast<char *>(std::memchr(value, '.', size_t(valueSize))))
                    *dot = decimal;
            }
        }
        // The zone's offset holds until its next transition.
        if (t >= validUntil)
            offset = zone.offsetAt(t, &validUntil);
        const qint64 local = t + offset;
        // The lower bound matters as well: an offset that drops at a zone transition can move
        // local time back across midnight.
        if (local < dayFrom || local >= dayTo) {
            csvFormatWallClock(local, date);
            // The double remainder rounds down for times before 1970 too: for local = -1 it is
            // 86399999, so the day starts at -86400000 and not at 0.
            dayFrom = local - (local % 86400000 + 86400000) % 86400000;
            dayTo = dayFrom + 86400000;
        }
        // The first 11 characters stay the same for a whole local day; only the remaining 12 are
        // formatted for each row.
        std::memcpy(w, date, 11);
        csvFormatTimeOfDay(local - dayFrom, w + 11);
        w += 23;
        *w++ = ';';
        std::memcpy(w, value, size_t(valueSize));
        w += valueSize;
        std::memcpy(w, tail.constData(), size_t(tail.size()));
        w += tail.size();
        if (w >= flushAt) {
            output.write(begin, w - begin);
            w = begin;
            ctx.rowsWritten = ctx.rowsBefore + row + 1;
            if (*ctx.progress && !(*ctx.progress)(ctx.rowsWritten))
                return RowsOutcome::Canceled;
        }
    }
    output.write(begin, w - begin);
    ctx.rowsWritten = ctx.rowsBefore + rows;
    ctx.rowsBefore = ctx.rowsWritten;
    // Asked once more after the last row, so a measurement smaller than one chunk also reports and
    // can be canceled.
    if (*ctx.progress && !(*ctx.progress)(ctx.rowsWritten))
        return RowsOutcome::Canceled;
    return RowsOutcome::Written;
}

struct Titles
{
    QString device;
    QString channel;
};

// Takes the channel from the file's folder and the device from the folder above: "D:/Map/Pump
// (P1)/temp/a.bin" gives "P1" and "Temp". The fallbacks apply to missing folder names only; a
// folder named "()" still yields an empty title.
Titles titlesFor(const QString &binPath)
{
    const QString channelPath = QFileInfo(binPath).absolutePath();
    QString channelName = QFileInfo(channelPath).fileName();
    if (channelName.isEmpty() || channelName == QLatin1String("."))
        channelName = QStringLiteral("Channel");
    // The root has no parent, and its own name is empty.
    QString deviceName;
    if (!QDir(channelPath).isRoot())
        deviceName = QFileInfo(QFileInfo(channelPath).absolutePath()).fileName();
    if (deviceName.isEmpty() || deviceName == QLatin1String("."))
        deviceName = QStringLiteral("Messort");
    return {titleize(deviceName), titleize(channelName)};
}

// Writes one export file: never over a file already there, not even one another export made
// in the same second, but under the first free of "<base>.csv", "<base>_1.csv", ... An
// interrupted export leaves nothing. fill false: nothing is put in place.
AtomicFile::Result writeExportFile(const QString &path, const std::function<bool(QTextStream &)> &fill)
{
    AtomicFile::Options options;
    options.existing = AtomicFile::Options::Existing::NextFreeName;
    return AtomicFile::write(
        path,
        [&fill](QIODevice &device, QString *) {
            // A failed write stays on the device, which then refuses to commit and says why.
            device.write(kBom, 3);
            QTextStream stream(&device);
            stream.setEncoding(QStringConverter::Utf8);
            if (!fill(stream))
                return false;
            stream.flush();
            return true;
        },
        options);
}

QString cannotWrite(const QString &path, const QString &reason)
{
    return withFailureReason(QStringLiteral("Cannot write: ") + QFileInfo(path).absoluteFilePath(), reason);
}

QString failedToExport(const QString &binPath)
{
    return QStringLiteral("Failed to export: ") + binPath;
}

} // namespace

QString CsvExporter::canceledText()
{
    return QStringLiteral("Export canceled.");
}

// The apostrophe goes in before the quoting, so it ends up inside the quotes: =A;"b" becomes
// "'=A;""b""".
QString CsvExporter::csvField(const QString &input)
{
    // A spreadsheet reads a cell that starts like this as a formula; names from a device or a
    // folder must stay text there. Numbers stay numbers.
    static const QString kFormulaStart = QStringLiteral("=+-@\t\r");
    // Anchored at both ends, so "-12,5" stays as it is while "-12 bar" gets the apostrophe.
    static const QRegularExpression kNumber(QStringLiteral("\\A[+-]?(\\d+([.,]\\d*)?|[.,]\\d+)([eE][+-]?\\d+)?\\z"));
    QString text = input;
    if (!text.isEmpty() && kFormulaStart.contains(text.front()) && !kNumber.match(text).hasMatch())
        text.prepend(QLatin1Char('\''));

    static const QString kSpecial = QStringLiteral(";\"\r\n");
    bool special = false;
    for (QChar c : std::as_const(text)) {
        if (kSpecial.contains(c)) {
            special = true;
            break;
        }
    }
    if (!special)
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

qint64 CsvExporter::estimateRows(const QStringList &binFiles, const Options &options)
{
    const qint64 step = stepMilliseconds(options);
    qint64 total = 0;
    for (const QString &bin : binFiles) {
        const qint64 rows = readMeasurement(bin, options, false).rowCount(step);
        // The sum stops at the largest value instead of overflowing; comparing with what is left
        // below the maximum avoids the overflow in the test itself.
        total = rows > std::numeric_limits<qint64>::max() - total ? std::numeric_limits<qint64>::max() : total + rows;
    }
    return total;
}

QString CsvExporter::exportReadouts(const QStringList &binFiles, const Options &options, const RowProgress &progress,
                                    qint64 *pointsLeftOut)
{
    // Set before the early return below, so the caller gets 0 for an empty list too.
    if (pointsLeftOut)
        *pointsLeftOut = 0;
    if (binFiles.isEmpty())
        return QStringLiteral("No BIN files to export.");
    const QString folder = options.exportPath.isEmpty() ? QDir::currentPath() : options.exportPath;
    QDir().mkpath(folder);
    // Taken once, so the files of one export carry the same stamp even when writing them takes
    // longer than a second.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy.MM.dd_hh.mm.ss"))
                          + (options.allReadouts == 1 ? QStringLiteral("_all_readings")
                                                      : QStringLiteral("_selected_readings"));
    const QDir dir(folder);
    RowContext ctx;
    ctx.progress = &progress;
    // Reported however the export ends.
    struct LeftOutReport {
        const RowContext &ctx;
        qint64 *out;
        // Declared after ctx and therefore destroyed before it, so the count can still be read on
        // every return path.
        ~LeftOutReport()
        {
            if (out)
                *out = ctx.pointsLeftOut;
        }
    } report{ctx, pointsLeftOut};

    // Every file is written under a temporary name and appears complete or not at all; a file
    // that an export ends in (failed) keeps what was written before the failure.
    if (options.sharedFile == 1) {
        const QString path = dir.filePath(stamp + QStringLiteral(".csv"));
        QString failure;
        bool canceled = false;
        const AtomicFile::Result written = writeExportFile(path, [&](QTextStream &stream) {
            for (const QString &bin : binFiles) {
                const Titles titles = titlesFor(bin);
                const RowsOutcome outcome = writeMeasurementRows(stream, bin, options, titles.device, titles.channel, ctx);
                if (outcome == RowsOutcome::Canceled) {
                    canceled = true;
                    return false;
                }
                // Leaves the loop but still returns true: the rows of the earlier measurements are
                // put in place, and the failure text is returned afterwards.
                if (outcome == RowsOutcome::Failed) {
                    failure = failedToExport(bin);
                    break;
                }
            }
            return true;
        });
        // Checked before written, because a cancel also makes the write unsuccessful and would
        // otherwise be reported as a write error.
        if (canceled)
            return canceledText();
        if (!written)
            return cannotWrite(path, written.error);
        return failure;
    }

    // Files of measurements finished before a cancel or a failure stay in the folder.
    for (const QString &bin : binFiles) {
        const Titles titles = titlesFor(bin);
        const QString name = stamp + QLatin1Char('_') + safeName(titles.device) + QLatin1Char('_')
                             + safeName(titles.channel) + QLatin1Char('_')
                             + safeName(QFileInfo(bin).completeBaseName()) + QStringLiteral(".csv");
        const QString path = dir.filePath(name);
        RowsOutcome outcome = RowsOutcome::Written;
        const AtomicFile::Result written = writeExportFile(path, [&](QTextStream &stream) {
            outcome = writeMeasurementRows(stream, bin, options, titles.device, titles.channel, ctx);
            // A failed measurement still returns true and leaves a file holding only the byte
            // order mark.
            return outcome != RowsOutcome::Canceled;
        });
        if (outcome == RowsOutcome::Canceled)
            return canceledText();
        if (!written)
            return cannotWrite(path, written.error);
        if (outcome == RowsOutcome::Failed)
            return failedToExport(bin);
    }
    return QString();
}

bool writeRows(QTextStream &out, const QString &binPath, const CsvExportOptions &options, const QString &deviceTitle,
               const QString &channelTitle)
{
    // An empty function skips the progress calls, so the rows cannot be canceled and false can
    // only mean that the measurement was not readable.
    const CsvExporter::RowProgress none;
    RowContext ctx;
    ctx.progress = &none;
    return writeMeasurementRows(out, binPath, options, deviceTitle, channelTitle, ctx) == RowsOutcome::Written;
}

// "Motor (loadtest)" is cut to "loadtest", then becomes "Loadtest" and finally "LoadTest".
QString titleize(QString folderName)
{
    QString text = folderName.trimmed();
    if (text.isEmpty())
        return QString();
    const qsizetype open = text.lastIndexOf(QLatin1Char('('));
    const qsizetype close = text.lastIndexOf(QLatin1Char(')'));
    // A missing or reversed pair, as in "a (b" or ")a(", leaves the whole name in use.
    if (open >= 0 && close >= 0 && open < close) {
        text = text.mid(open + 1, close - open - 1).trimmed();
        if (text.isEmpty())
            return QString();
    }
    // The text cannot be empty here; both empty cases have returned above.
    text[0] = text[0].toUpper();
    if (text.toLower().endsWith(QLatin1String("test"))) {
        const qsizetype at = text.size() - 4;
        text[at] = text[at].toUpper();
    }
    return text;
}
