/*
 * Parses a ZUL measurement file into a ParseResult, from bytes in memory or from an open file.
 * Both entry points end in parseWith, which runs one Parser over a source offering size() and a
 * bounds-checked read(). The parser walks forward with a single position: fixed prefix, marker,
 * device records, format flag, block count, then the blocks. Each step relies on the one before
 * having left the position exactly at its end, so the order and the skipped byte counts are part
 * of the format. The header image and the names are derived last, once every block has been read.
 */
#include "legacyzulimporter.h"

#include "devicefields.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtEndian>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>

namespace {

constexpr qint64 kMarkerOffset = 16;
// The marker's NUL must lie within bytes 16..271.
constexpr qint64 kMarkerWindow = 256;

// Byte images of the device records in file order.
struct DeviceRecords
{
    // readRecords and buildHeader take these lengths through sizeof, so changing one shifts
    // everything read after it and also breaks the layout of the header image.
    quint8 place[367];
    quint8 configuration[68];
    quint8 globalStatus[86];
    quint8 calibration[463];
    quint8 gsmStatus[50];
    quint8 konfigRegister[2][35];
    quint8 channelStatus[108];
    quint8 channelParameters[108];
    quint8 channelDetail[64];
};

// Bytes already in memory.
class ByteSource
{
public:
    explicit ByteSource(QByteArrayView data) : m_data(data) {}
    qint64 size() const { return m_data.size(); }
    // pos is this function's own copy, so the advance readRaw makes is dropped here; Parser::take
    // moves the parser's position itself.
    bool read(qint64 pos, void *out, qint64 n) const { return readRaw(m_data, pos, out, n); }

private:
    QByteArrayView m_data;
};

// An open file read piece by piece, for reading the headers in constant memory. The size is
// taken once; a file that shrinks meanwhile reads as cut at the first piece that is missing.
class FileSource
{
public:
    explicit FileSource(QFile &file) : m_file(file), m_size(file.size()) {}
    qint64 size() const { return m_size; }
    bool read(qint64 pos, void *out, qint64 n) const
    {
        // The last test subtracts instead of adding pos and n, so a huge n cannot overflow; pos <=
        // m_size is tested first and keeps the difference from being negative.
        if (pos < 0 || n < 0 || pos > m_size || n > m_size - pos)
            return false;
        // With no buffer only the range is checked, against the size taken at the start, and the
        // file is not touched. Skipped bytes therefore cost no disk access.
        if (!out || n == 0)
            return true;
        // Seeks before each read because the parser's position, not the file's, decides where to
        // read. A short read counts as failure.
        return m_file.seek(pos) && m_file.read(static_cast<char *>(out), n) == n;
    }

private:
    QFile &m_file;
    qint64 m_size;
};

quint32 le32(const quint8 *p)
{
    // Reads through a pointer because the fields are not aligned: the channel code, for example,
    // starts at byte 45 of its record.
    return qFromLittleEndian<quint32>(p);
}

// Good for one run: the position starts at 0 and is never reset. The source is held by reference
// and must outlive the parser.
template <class Source>
class Parser
{
public:
    Parser(const Source &source, LegacyZulImporter::ReadMode mode) : m_src(source), m_mode(mode) {}

    void run(LegacyZulImporter::ParseResult &r)
    {
        // Set before parsing so that a failed result also tells which mode was used.
        r.samplesRead = m_mode == LegacyZulImporter::ReadMode::Full;
        if (!parse(r)) {
            // Only blocks read completely stay; everything derived from the records stays empty.
            r.ok = false;
            r.header.clear();
        }
    }

private:
    // Returns false so that a caller can record the error and leave in one statement.
    bool fail(LegacyZulImporter::ParseResult &r, const QString &error)
    {
        r.error = error;
        return false;
    }

    // Reads n bytes at the position (or only checks that they are there when out is null).
    bool take(void *out, qint64 n)
    {
        // The position moves only on success, so after a failure it still marks where the missing
        // piece should have begun.
        if (!m_src.read(m_pos, out, n))
            return false;
        m_pos += n;
        return true;
    }

    qint64 remaining() const { return m_src.size() - m_pos; }

    bool parse(LegacyZulImporter::ParseResult &r)
    {
        const qint64 size = m_src.size();
        if (size < 8)
            return fail(r, LegacyZulImporter::tr("File too small to contain a ZUL header."));
        quint8 head[8];
        if (!take(head, 8))
            return fail(r, LegacyZulImporter::tr("File too small to contain a ZUL header."));
        if (std::memcmp(head, "ZUL", 3) != 0)
            return fail(r, LegacyZulImporter::tr("Not a ZUL file (missing 'ZUL' marker)."));
        if (head[3] != 0)
            return fail(r, LegacyZulImporter::tr("Unsupported ZUL version: %1").arg(head[3]));
        // readMarker subtracts 16 from the size, so a smaller file must be turned away before it.
        if (size < 16)
            return fail(r, LegacyZulImporter::tr("Truncated ZUL file (header/data size)."));

        if (!readMarker(r))
            return false;
        if (!readRecords())
            return fail(r, LegacyZulImporter::tr("Truncated ZUL file (device/channel headers)."));

        quint8 flag = 0;
        if (!take(&flag, 1))
            return fail(r, LegacyZulImporter::tr("Truncated ZUL file (format flag)."));
        if (flag == 0)
            return fail(r, LegacyZulImporter::tr(
                               "Pre-2010 raw legacy data format is not supported by the migration importer."));

        quint8 countBytes[4];
        if (!take(countBytes, 4))
            return fail(r, LegacyZulImporter::tr("Truncated ZUL file (block count)."));
        const quint32 blockCount = le32(countBytes);
        // Checked before anything is reserved or looped over; a count of exactly kMaxBlocks still
        // passes.
        if (blockCount > LegacyZulImporter::kMaxBlocks)
            return fail(r, LegacyZulImporter::tr("Implausible measurement block count (%1); file likely corrupt.")
                               .arg(blockCount));
        // No more than the remaining bytes can hold: a cut or forged count costs nothing.
        r.blocks.reserve(qMin<qint64>(blockCount, remaining() / LegacyZulImporter::kBlockFixedSize));

        for (quint32 i = 0; i < blockCount; ++i) {
            if (!readBlock(r, i))
                return false;
        }

        // Done only after the last block, so a file cut anywhere earlier yields its complete
        // blocks but no header or names.
        buildHeader(r.header);
        // The name fills bytes 0 to 29 of the place record and the number follows at 30. In the
        // channel parameters the name fills 15 to 44 and the code follows at 45.
        r.placeNumber = QString::number(le32(m_records.place + 30));
        r.placeName = decodeLatin1Field(m_records.place, 30);
        r.channelCode = QString::number(le32(m_records.channelParameters + 45));
        r.channelName = decodeLatin1Field(m_records.channelParameters + 15, 30);
        r.unitText = decodeLatin1Field(m_records.calibration + 7, 8);
        r.ok = true;
        return true;
    }

    // Looks from byte 16 whatever the current position is; bytes 8 to 15 are not examined. A file
    // of 20 bytes gives a window of 4, and one of exactly 16 gives an empty window, which fails
    // for want of a NUL.
    bool readMarker(LegacyZulImporter::ParseResult &r)
    {
        const qint64 window = qMin(kMarkerWindow, m_src.size() - kMarkerOffset);
        QByteArray bytes(window, Qt::Uninitialized);
        if (!m_src.read(kMarkerOffset, bytes.data(), window))
            return fail(r, LegacyZulImporter::tr("Truncated ZUL file (magic marker)."));
        const qsizetype nul = bytes.indexOf('\0');
        if (nul < 0)
            return fail(r, LegacyZulImporter::tr("Truncated ZUL file (magic marker)."));
        const QByteArray marker = bytes.left(nul);
        if (marker != QByteArrayView(LegacyZulImporter::kPyx2k4Magic))
            return fail(r, LegacyZulImporter::tr("Unrecognized ZUL content marker: %1").arg(QString::fromLatin1(marker)));
        // Continues just behind the NUL. The accepted marker has 12 characters, so its NUL is at
        // byte 28 and the records start at 29.
        m_pos = kMarkerOffset + nul + 1;
        return true;
    }

    // Consumes 1557 bytes in file order, 173 of them skipped in three gaps. The && chain stops at
    // the first piece that is missing, and its left-to-right order is the order in the file.
    bool readRecords()
    {
        DeviceRecords &d = m_records;
        return take(d.place, sizeof d.place) && take(d.configuration, sizeof d.configuration)
               && take(d.globalStatus, sizeof d.globalStatus) && take(d.calibration, sizeof d.calibration)
               && take(nullptr, 5) && take(d.gsmStatus, sizeof d.gsmStatus)
               && take(d.konfigRegister[0], sizeof d.konfigRegister[0])
               && take(d.konfigRegister[1], sizeof d.konfigRegister[1])
               && take(d.channelStatus, sizeof d.channelStatus) && take(nullptr, 65)
               && take(d.channelParameters, sizeof d.channelParameters)
               && take(d.channelDetail, sizeof d.channelDetail) && take(nullptr, 103);
    }

    // The block is appended, and its samples added to the total, only at the end, so a cut block
    // leaves no trace in the result except the error.
    bool readBlock(LegacyZulImporter::ParseResult &r, quint32 index)
    {
        LegacyZulImporter::Block block;
        if (!take(block.header.data(), LegacyZulImporter::kBlockHeaderSize))
            return fail(r, LegacyZulImporter::tr("Truncated ZUL file (protocol block %1).").arg(index));
        if (!take(nullptr, 2))
            return fail(r, LegacyZulImporter::tr("Truncated ZUL file (block padding %1).").arg(index));
        quint8 countBytes[4];
        if (!take(countBytes, 4))
            return fail(r, LegacyZulImporter::tr("Truncated ZUL file (sample count, block %1).").arg(index));
        const quint32 count = le32(countBytes);
        if (count > LegacyZulImporter::kMaxSamplesPerBlock)
            return fail(r, LegacyZulImporter::tr("Implausible sample count (%1) in block %2; file likely corrupt.")
                               .arg(count)
                               .arg(index));
        block.sampleCount = count;

        // Samples wholly present; the first one that is not ends the read.
        const qint64 present = qMin<qint64>(count, remaining() / LegacyZulImporter::kSampleSize);
        if (m_mode == LegacyZulImporter::ReadMode::Full) {
            block.samples.reserve(present);
            if (!readSamples(block.samples, present))
                return fail(r, LegacyZulImporter::tr("Truncated ZUL file (sample %1 in block %2).")
                                   .arg(block.samples.size())
                                   .arg(index));
        } else {
            // No bytes are read here, but the position must still pass the samples for the next
            // block header to be found.
            m_pos += present * LegacyZulImporter::kSampleSize;
        }
        // Tested after both branches so that the two modes report a cut file with the same text.
        if (present < count)
            return fail(r, LegacyZulImporter::tr("Truncated ZUL file (sample %1 in block %2).").arg(present).arg(index));

        r.totalSamples += count;
        r.blocks.append(std::move(block));
        return true;
    }

    // Sized once and filled in place; on a failure out holds the samples read before it.
    bool readSamples(QList<LegacyZulImporter::Sample> &out, qint64 count)
    {
        constexpr qint64 kChunk = 4096;
        quint8 buffer[kChunk * LegacyZulImporter::kSampleSize];
        const qsizetype start = out.size();
        // Must come before the pointer is taken, since resizing may move the storage. The loop
        // resizes again only when it is about to return.
        out.resize(start + qsizetype(count));
        LegacyZulImporter::Sample *to = out.data() + start;
        for (qint64 done = 0; done < count;) {
            // 10000 samples, for example, are read as 4096, 4096 and 1808, through a buffer of 64
            // KiB.
            const qint64 n = qMin(kChunk, count - done);
            if (!take(buffer, n * LegacyZulImporter::kSampleSize)) {
                out.resize(start + qsizetype(done));
                return false;
            }
            for (qint64 i = 0; i < n; ++i) {
                const quint8 *p = buffer + i * LegacyZulImporter::kSampleSize;
                to->time = le32(p);
                // A sample is 16 bytes: time in bytes 0 to 3, value in 8 to 15, with 4 to 7 passed
                // over. The byte order is settled on the integer before its bits are taken as a
                // double.
                to->value = std::bit_cast<double>(qFromLittleEndian<quint64>(p + 8));
                ++to;
            }
            done += n;
        }
        return true;
    }

    // The image orders the records differently from the file. From byte 2 on the copies join
    // without gaps, each offset being the previous one plus its size: 2 + 86 = 88, 88 + 50 = 138,
    // up to 853 + 463 = 1316. The konfigRegister bytes are not copied.
    void buildHeader(GSM_READ_DATA &h) const
    {
        const DeviceRecords &d = m_records;
        // Clearing has to precede the signature, which it would otherwise wipe.
        h.clear();
        h.setSignature();
        quint8 *out = h.data();
        std::memcpy(out + 2, d.globalStatus, sizeof d.globalStatus);
        std::memcpy(out + 88, d.gsmStatus, sizeof d.gsmStatus);
        std::memcpy(out + 138, d.place, sizeof d.place);
        std::memcpy(out + 505, d.configuration, sizeof d.configuration);
        std::memcpy(out + 573, d.channelStatus, sizeof d.channelStatus);
        std::memcpy(out + 681, d.channelDetail, sizeof d.channelDetail);
        std::memcpy(out + 745, d.channelParameters, sizeof d.channelParameters);
        std::memcpy(out + 853, d.calibration, sizeof d.calibration);
    }

    const Source &m_src;
    LegacyZulImporter::ReadMode m_mode;
    qint64 m_pos = 0;
    DeviceRecords m_records{};
};

template <class Source>
LegacyZulImporter::ParseResult parseWith(const Source &source, const QString &path, LegacyZulImporter::ReadMode mode)
{
    LegacyZulImporter::ParseResult result;
    result.path = path;
    Parser<Source>(source, mode).run(result);
    return result;
}

} // namespace

DATUM LegacyZulImporter::Block::datum() const
{
    DATUM d;
    std::memcpy(d.digits, header.data() + 20, sizeof d.digits);
    return d;
}

ZEIT LegacyZulImporter::Block::zeit() const
{
    ZEIT z;
    std::memcpy(z.digits, header.data() + 26, sizeof z.digits);
    return z;
}

quint16 LegacyZulImporter::Block::interval() const
{
    return qFromLittleEndian<quint16>(header.data() + 10);
}

bool readRaw(QByteArrayView data, qint64 &pos, void *out, qint64 size)
{
    // Compares by subtraction so that pos + size cannot overflow. A size of 0 at the very end of
    // data succeeds.
    if (pos < 0 || size < 0 || pos > data.size() || size > data.size() - pos)
        return false;
    if (out && size > 0)
        std::memcpy(out, data.data() + pos, size_t(size));
    pos += size;
    return true;
}

LegacyZulImporter::ParseResult LegacyZulImporter::parseZulData(QByteArrayView data, const QString &path, ReadMode mode)
{
    return parseWith(ByteSource(data), path, mode);
}

LegacyZulImporter::ParseResult LegacyZulImporter::parseZulFile(const QString &path, ReadMode mode)
{
    const auto failed = [&](const QString &reason) {
        ParseResult result;
        result.path = path;
        // Filled in as the parser would, so callers can treat a file that would not open like one
        // that would not parse.
        result.samplesRead = mode == ReadMode::Full;
        result.error = tr("Cannot open file: %1").arg(reason);
        return result;
    };
    // Only a regular file (a link is followed), read up to the size it has: a link to a
    // device or a pipe would be read without end, or block.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return failed(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat status = {};
    // Asks the descriptor rather than the path, so the answer holds for the file actually opened
    // even if the path is changed meanwhile.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return failed(tr("not a regular file"));
    }
    QFile file;
    // On success the QFile owns the descriptor and closes it; when open fails it does not, hence
    // the explicit close below.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return failed(file.errorString());
    }
    if (mode == ReadMode::HeadersOnly)
        return parseWith(FileSource(file), path, mode);
    // Bounded by the size from fstat, so a file still growing is read only that far. If it shrank,
    // the shorter data fails in the parser as truncated.
    const QByteArray data = file.read(qint64(status.st_size));
    file.close();
    return parseZulData(data, path, mode);
}

bool LegacyZulImporter::isSkippableLegacyFileName(const QString &path)
{
    // Only the character after the first letter decides: "P1.zul" and "t07.zul" match, "Place.zul"
    // does not.
    static const QRegularExpression pattern(QStringLiteral("^[pt][0-9]"), QRegularExpression::CaseInsensitiveOption);
    const QString name = QFileInfo(path).fileName();
    return name.startsWith(QLatin1String("pt"), Qt::CaseInsensitive) || pattern.match(name).hasMatch();
}

QDateTime decodeBcdDateTime(const DATUM &datum, const ZEIT &zeit)
{
    // Each element holds one decimal digit, in the order day, month, year: 0,5,1,1,2,3 is 5
    // November 2023. Two year digits are taken as 2000 onwards.
    const QDate date(2000 + 10 * datum.digits[4] + datum.digits[5], 10 * datum.digits[2] + datum.digits[3],
                     10 * datum.digits[0] + datum.digits[1]);
    const QTime time(10 * zeit.digits[0] + zeit.digits[1], 10 * zeit.digits[2] + zeit.digits[3],
                     10 * zeit.digits[4] + zeit.digits[5]);
    // Checked apart so that a bad time does not come back as a plausible date, nor a bad date with
    // a plausible time.
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::UTC);
}
