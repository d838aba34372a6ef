// Turns a read legacy file into DeviceParams.vek, the measurement stream and its snapshot.
#include "legacyzulimporter.h"

#include "atomicfile.h"

#include "messscaling.h"
#include "recordbytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

constexpr int kMaxNameNumber = 9999;
constexpr quint64 kShortGapMax = 0x3FFF;
constexpr quint64 kLongGapMax = 0x1FFFFFFF;

void reverse(quint8 *p, int width)
{
    std::reverse(p, p + width);
}

// The reader's image with the fields the program reads turned into the device's order.
GSM_READ_DATA nativeHeader(const LegacyZulImporter::ParseResult &parsed, const QDateTime &start)
{
    GSM_READ_DATA h = parsed.header;
    quint8 *b = h.data();
    static constexpr std::pair<int, int> kReversed[] = {
        {16, 2},  {168, 4}, {579, 2}, {589, 2}, {591, 2}, {614, 4}, {618, 4}, {622, 4}, {626, 4}, {690, 4},
        {745, 2}, {747, 2}, {751, 2}, {753, 2}, {790, 4}, {795, 2}, {797, 2}, {872, 4}, {876, 4}, {886, 2},
    };
    for (const auto &[offset, width] : kReversed)
        reverse(b + offset, width);

    const QDate d = start.date();
    const QTime t = start.time();
    b[88] = quint8(t.second());
    b[89] = quint8(t.minute());
    b[90] = quint8(t.hour());
    b[91] = quint8(d.day());
    b[93] = quint8(d.month());
    RecordBytes::setBe16(b + 94, quint16(d.year()));
    // The field holds 32 bits; a larger total reads as the largest count.
    RecordBytes::setBe32(b + 686, quint32(qMin<qint64>(parsed.totalSamples, 0xFFFFFFFFLL)));
    return h;
}

// A start or end record from the legacy block header.
PROTOKOLLBLOCK streamRecord(const LegacyZulImporter::Block &block, const QDateTime &when, quint8 type)
{
    const quint8 *l = block.header.data();
    PROTOKOLLBLOCK r;
    r.clear();
    r.setHead();
    auto swapped16 = [&](int offset) {
        r.bytes[offset] = l[offset + 1];
        r.bytes[offset + 1] = l[offset];
    };
    for (int offset = 4; offset <= 12; offset += 2)
        swapped16(offset);
    std::copy(l + 14, l + 20, r.bytes + 14);
    encodeBcdDateTime(when, r.datum(), r.zeit());
    r.bytes[32] = l[32];
    r.bytes[33] = l[33];
    r.setRecordType(type);
    r.bytes[35] = l[35];
    r.bytes[36] = l[36];
    swapped16(37);
    swapped16(39);
    r.bytes[41] = l[41];
    r.bytes[42] = l[42];
    r.setSampleCount(quint16(qMin<qint64>(block.samples.size(), 0xFFFF)));
    return r;
}

quint64 intervalTicks(const LegacyZulImporter::Block &block)
{
    const quint64 interval = block.interval();
    switch (block.intervalUnit()) {
    case 0: return interval / 125;
    case 2: return interval * 480;
    case 3: return interval * 28800;
    default: return interval * 8;
    }
}

// A four-byte record starts with 0xC0..0xDF: the stream reader takes 0xE0 and above for its
// end or a block record. Larger counts go out as several records, whose counts add up.
qsizetype gapBytes(quint64 count)
{
    const quint64 longRecords = count == 0 ? 0 : (count - 1) / kLongGapMax;
    const quint64 rest = count - longRecords * kLongGapMax;
    return qsizetype(longRecords * 4 + (rest <= kShortGapMax ? 2 : 4));
}

void writeGap(char *&out, quint64 count)
{
    while (count > kLongGapMax) {
        std::memcpy(out, "\xDF\xFF\xFF\xFF", 4);
        out += 4;
        count -= kLongGapMax;
    }
    if (count <= kShortGapMax) {
        *out++ = char(0x80 | (count >> 8));
        *out++ = char(count & 0xFF);
        return;
    }
    *out++ = char(0xC0 | (count >> 24));
    *out++ = char((count >> 16) & 0xFF);
    *out++ = char((count >> 8) & 0xFF);
    *out++ = char(count & 0xFF);
}

// Raw stream value of a physical value; counts the values that do not fit.
quint16 rawSample(const KALIBRIERUNG *cal, double value, qint64 &clamped)
{
    if (!std::isfinite(value)) {
        ++clamped;
        return value < 0 ? 0 : 0x7FFF;
    }
    const int raw = MESS_GetRawValueFromScaledFloat(cal, value, 0);
    if (raw >= 0x8000) {
        ++clamped;
        return 0x7FFF;
    }
    return quint16(raw);
}

constexpr quint64 kNoGap = ~quint64(0);

// Calls visit(gap, sample) for each sample in time order; gap is the count of the gap record
// that goes before the sample, kNoGap when it needs none.
template<typename Visit>
void forEachSample(const QList<LegacyZulImporter::Sample> &samples, quint64 interval, Visit &&visit)
{
    const quint64 step = interval == 0 ? 1 : interval;
    quint64 running = 0;
    bool first = true;
    for (const LegacyZulImporter::Sample &s : samples) {
        const quint64 offset = s.time;
        const quint64 expected = first ? 0 : running + interval;
        first = false;
        quint64 gap = kNoGap;
        if (offset == expected) {
            running = offset;
        } else if (offset < running) {
            gap = 0;
        } else {
            // Nearest interval point, a half rounded up; less than half a step is no step.
            const quint64 ahead = offset - running;
            gap = 2 * ahead < step ? 0 : (2 * ahead + step) / (2 * step);
            running += gap * step;
        }
        visit(gap, s);
    }
}

// The bytes appendBlock writes for the samples; *inOrder says whether they were in time order
// (the count holds only then).
qsizetype blockBytes(const QList<LegacyZulImporter::Sample> &samples, const LegacyZulImporter::Block &block,
                     bool *inOrder)
{
    qsizetype bytes = 2 * PROTOKOLLBLOCK::Size + 2 * samples.size();
    quint32 previous = 0;
    bool sorted = true;
    forEachSample(samples, intervalTicks(block), [&](quint64 gap, const LegacyZulImporter::Sample &s) {
        sorted = sorted && s.time >= previous;
        previous = s.time;
        if (gap != kNoGap)
            bytes += gapBytes(gap);
    });
    *inOrder = sorted;
    return bytes;
}

// The samples in time order and the bytes appendBlock writes for them.
QList<LegacyZulImporter::Sample> samplesByTime(const LegacyZulImporter::Block &block, qsizetype *bytes)
{
    QList<LegacyZulImporter::Sample> samples = block.samples;
    bool inOrder = true;
    *bytes = blockBytes(samples, block, &inOrder);
    if (!inOrder) {
        std::sort(samples.begin(), samples.end(),
                  [](const LegacyZulImporter::Sample &a, const LegacyZulImporter::Sample &b) { return a.time < b.time; });
        *bytes = blockBytes(samples, block, &inOrder);
    }
    return samples;
}

// Start record, samples (time order) with the gap records they need, end record; out moves on.
void appendBlock(char *&out, const QList<LegacyZulImporter::Sample> &samples, const LegacyZulImporter::Block &block,
                 const QDateTime &reference, const KALIBRIERUNG *cal, qint64 &clamped)
{
    const PROTOKOLLBLOCK start = streamRecord(block, reference, PROTOKOLLBLOCK::Start);
    std::memcpy(out, start.bytes, PROTOKOLLBLOCK::Size);
    out += PROTOKOLLBLOCK::Size;

    forEachSample(samples, intervalTicks(block), [&](quint64 gap, const LegacyZulImporter::Sample &s) {
        if (gap != kNoGap)
            writeGap(out, gap);
        const quint16 raw = rawSample(cal, s.value, clamped);
        *out++ = char(raw >> 8);
        *out++ = char(raw & 0xFF);
    });

    const QDateTime endTime = reference.addMSecs(qint64(samples.constLast().time) * 125);
    const PROTOKOLLBLOCK end = streamRecord(block, endTime, PROTOKOLLBLOCK::End);
    std::memcpy(out, end.bytes, PROTOKOLLBLOCK::Size);
    out += PROTOKOLLBLOCK::Size;
}

// The blocks with samples in the order they are written; an invalid date-time sorts first, so
// that it stops the conversion.
struct StreamEntry
{
    const LegacyZulImporter::Block *block;
    QDateTime reference;
    QList<LegacyZulImporter::Sample> samples;
    qsizetype bytes = 0;
};

QList<StreamEntry> streamEntries(const LegacyZulImporter::ParseResult &parsed)
{
    QList<StreamEntry> entries;
    for (const LegacyZulImporter::Block &block : parsed.blocks) {
        if (block.samples.isEmpty())
            continue;
        StreamEntry entry{&block, decodeBcdDateTime(block.datum(), block.zeit()), {}, 0};
        entry.samples = samplesByTime(block, &entry.bytes);
        entries.append(std::move(entry));
    }
    std::sort(entries.begin(), entries.end(), [](const StreamEntry &a, const StreamEntry &b) {
        if (a.reference.isValid() != b.reference.isValid())
            return !a.reference.isValid();
        return a.reference < b.reference;
    });
    return entries;
}

// The measurement stream, sized once and written through a pointer.
QByteArray buildStream(const QList<StreamEntry> &entries, const KALIBRIERUNG *cal, qint64 &clamped)
{
    qsizetype streamBytes = 0;
    for (const StreamEntry &e : entries)
        streamBytes += e.bytes;
    QByteArray stream(streamBytes, Qt::Uninitialized);
    char *out = stream.data();
    for (const StreamEntry &e : entries)
        appendBlock(out, e.samples, *e.block, e.reference, cal, clamped);
    Q_ASSERT(out == stream.constData() + stream.size());
    return stream;
}

bool holdsBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.size() != bytes.size() || !file.open(QIODevice::ReadOnly))
        return false;
    return file.readAll() == bytes;
}

// First usable "<folder>/<base>.<suffix>" or "<folder>/<base>_<n>.<suffix>" from n = 1; empty
// when all up to the limit are taken. A name is taken by its measurement file, or by a snapshot
// other than header: one equal to it is what an interrupted conversion left, and is reused.
QString freeFileName(const QString &path, const QByteArray &header)
{
    auto present = [](const QString &p) {
        const QFileInfo info(p);
        return info.exists() || info.isSymLink();
    };
    const QFileInfo info(path);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (int n = 0; n <= kMaxNameNumber; ++n) {
        const QString base = n == 0 ? info.completeBaseName() : info.completeBaseName() + QLatin1Char('_') + QString::number(n);
        const QString candidate = info.absolutePath() + QLatin1Char('/') + base + suffix;
        const QString snapshot = info.absolutePath() + QLatin1Char('/') + base + QStringLiteral(".vek");
        if (present(candidate))
            continue;
        if (present(snapshot) && (QFileInfo(snapshot).isSymLink() || !holdsBytes(snapshot, header)))
            continue;
        return n == 0 ? path : candidate;
    }
    return QString();
}

} // namespace

void encodeBcdDateTime(const QDateTime &dt, DATUM &datum, ZEIT &zeit)
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    datum.set(2000 + d.year() % 100, d.month(), d.day());
    zeit.set(t.hour(), t.minute(), t.second());
}

bool writeFileAtomic(const QString &path, const QByteArray &data, QString *error, QSet<QString> *deferredFolderSyncs)
{
    auto setError = [error](const QString &text) {
        if (error)
            *error = text;
    };
    AtomicFile::Options options;
    options.deferredFolderSyncs = deferredFolderSyncs;
    const AtomicFile::Result written = AtomicFile::write(path, data, options);
    if (!written.ok) {
        setError(LegacyZulImporter::tr("Cannot write %1: %2").arg(path, written.error));
        return false;
    }
    return true;
}

namespace {

// The start the converter names the measurement after: the earliest reference of the blocks
// with samples. Invalid when it would not convert.
QDateTime conversionStart(const LegacyZulImporter::ParseResult &parsed)
{
    if (!parsed.ok)
        return QDateTime();
    QDateTime start;
    for (const LegacyZulImporter::Block &block : parsed.blocks) {
        const bool hasSamples = parsed.samplesRead ? !block.samples.isEmpty() : block.sampleCount > 0;
        if (!hasSamples)
            continue;
        const QDateTime reference = decodeBcdDateTime(block.datum(), block.zeit());
        // An invalid reference stops the conversion.
        if (!reference.isValid())
            return QDateTime();
        if (!start.isValid() || reference < start)
            start = reference;
    }
    return start;
}

} // namespace

QString LegacyZulImporter::measurementFileName(const ParseResult &parsed)
{
    const QDateTime start = conversionStart(parsed);
    if (!start.isValid())
        return QString();
    return QStringLiteral("Data - %1.bin").arg(start.toString(QStringLiteral("dd-MM-yyyy_HH-mm-ss")));
}

LegacyZulImporter::ConvertResult LegacyZulImporter::convertToNativeFormat(const ParseResult &parsed,
                                                                          const QString &channelFolder,
                                                                          const ConvertOptions &options)
{
    AtomicFile::Batch batch;
    const PendingConversion pending = convertInto(batch, parsed, channelFolder, options);
    AtomicFile::Options writeOptions;
    writeOptions.deferredFolderSyncs = options.deferredFolderSyncs;
    batch.commit(writeOptions);
    return finishConversion(pending, batch);
}

LegacyZulImporter::PendingConversion LegacyZulImporter::convertInto(AtomicFile::Batch &batch, const ParseResult &parsed,
                                                                     const QString &channelFolder,
                                                                     const ConvertOptions &options)
{
    PendingConversion pending;
    ConvertResult &result = pending.result;
    // A result read without its samples cannot be written out.
    if (!parsed.ok || !parsed.samplesRead) {
        result.error = tr("Cannot convert an unparsed/invalid measurement.");
        return pending;
    }
    if (!QDir().mkpath(channelFolder)) {
        result.error = tr("Cannot create channel folder: %1").arg(channelFolder);
        return pending;
    }

    const QList<StreamEntry> entries = streamEntries(parsed);
    if (entries.isEmpty()) {
        result.error = tr("Measurement contains no samples.");
        return pending;
    }
    const QDateTime start = entries.constFirst().reference;
    if (!start.isValid()) {
        result.error = tr("First measurement block has an invalid reference date/time.");
        return pending;
    }

    const QDir folder(channelFolder);
    const GSM_READ_DATA header = nativeHeader(parsed, start);
    const QByteArray headerBytes = header.toByteArray();
    // Looked for before anything is written, so that a full folder leaves every file as it was.
    const QString wanted = folder.filePath(measurementFileName(parsed));
    const QString binPath = options.measurementPath.isEmpty() ? freeFileName(wanted, headerBytes) : options.measurementPath;
    if (binPath.isEmpty()) {
        result.error = tr("Cannot find a free file name for: %1").arg(wanted);
        return pending;
    }
    const QString vekPath = folder.filePath(QFileInfo(binPath).completeBaseName() + QStringLiteral(".vek"));

    qint64 clamped = 0;
    const QByteArray stream = buildStream(entries, header.calibration(), clamped);

    // DeviceParams.vek first. A new measurement follows its snapshot, so that a measurement
    // never stands without one; a replaced one goes first, so that an interruption leaves the
    // new measurement with a snapshot that the next run puts right. A file that already holds
    // its content is not written again.
    const QFileInfo binInfo(binPath);
    const bool replacing = binInfo.exists() || binInfo.isSymLink();
    const bool vekExisted = QFileInfo(vekPath).exists() || QFileInfo(vekPath).isSymLink();
    const bool binDone = replacing && !binInfo.isSymLink() && holdsBytes(binPath, stream);
    const bool vekDone = vekExisted && !QFileInfo(vekPath).isSymLink() && holdsBytes(vekPath, headerBytes);
    QList<AtomicFile::Entry> files;
    const auto add = [&](const QString &path, const QByteArray &bytes, QString ConvertResult::*field) {
        files.append({path, bytes});
        pending.paths.append(path);
        pending.fields.append(field);
    };
    if (options.writeDeviceParams)
        add(folder.filePath(QStringLiteral("DeviceParams.vek")), headerBytes, &ConvertResult::deviceParamsPath);
    const auto addBin = [&] {
        if (binDone)
            result.binPath = binPath;
        else
            add(binPath, stream, &ConvertResult::binPath);
    };
    const auto addVek = [&] {
        if (vekDone)
            result.vekPath = vekPath;
        else
            add(vekPath, headerBytes, &ConvertResult::vekPath);
    };
    if (replacing) {
        addBin();
        addVek();
    } else {
        addVek();
        addBin();
    }
    pending.group = batch.add(files);
    pending.binPath = binPath;
    pending.vekPath = vekPath;
    pending.snapshotIsNew = !replacing && !vekExisted;
    pending.clamped = clamped;
    pending.writeDeviceParams = options.writeDeviceParams;
    return pending;
}

LegacyZulImporter::ConvertResult LegacyZulImporter::finishConversion(const PendingConversion &pending,
                                                                     const AtomicFile::Batch &batch)
{
    ConvertResult result = pending.result;
    if (pending.group < 0)
        return result;
    qsizetype written = 0;
    const AtomicFile::Result outcome = batch.result(pending.group, &written);
    for (qsizetype i = 0; i < pending.paths.size() && i <= written; ++i)
        result.*pending.fields.at(i) = pending.paths.at(i);
    if (pending.clamped > 0 && (!pending.writeDeviceParams || written > 0))
        result.warnings.append(
            tr("%1 sample value(s) were outside the representable range and were clamped.").arg(pending.clamped));
    if (!outcome.ok) {
        const QString &failed = pending.paths.at(qMin(written, pending.paths.size() - 1));
        // A snapshot written for a measurement that did not follow goes again.
        if (pending.snapshotIsNew && failed == pending.binPath)
            QFile::remove(pending.vekPath);
        result.error = tr("Cannot write %1: %2").arg(failed, outcome.error);
        return result;
    }
    result.ok = true;
    return result;
}

bool LegacyZulImporter::convertedStream(const ParseResult &parsed, QByteArray &stream, const QByteArray &header)
{
    stream.clear();
    if (!parsed.ok || !parsed.samplesRead)
        return false;
    const QList<StreamEntry> entries = streamEntries(parsed);
    if (entries.isEmpty() || !entries.constFirst().reference.isValid())
        return false;
    GSM_READ_DATA image = nativeHeader(parsed, entries.constFirst().reference);
    if (!header.isEmpty()) {
        if (header.size() != GSM_READ_DATA::Size)
            return false;
        image.assign(header);
    }
    qint64 clamped = 0;
    stream = buildStream(entries, image.calibration(), clamped);
    return true;
}

bool LegacyZulImporter::convertedHeader(const ParseResult &parsed, QByteArray &header)
{
    header.clear();
    const QDateTime start = conversionStart(parsed);
    if (!start.isValid())
        return false;
    header = nativeHeader(parsed, start).toByteArray();
    return true;
}
