/*
 * Builds a file image from an array of byte fields in file order, followed by the measurement
 * blocks. The setters patch bytes in place and return the builder for chaining; the two kinds of
 * count are filled in when bytes() joins the parts. Offsets are summed from the current contents,
 * so ask for them after the marker and the blocks are final. With the default marker the fields
 * take 1591 bytes, which is where the first block starts.
 */
#include "zulfilebuilder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <bit>

namespace {

// Indexed by Field, so the order must follow the enum. The 13 for Marker is the 12 characters of
// the default text and its NUL; the other sizes are also the limits that field() cuts or fills to.
constexpr int kSizes[ZulFileBuilder::FieldCount] = {3, 1, 4, 4, 4, 13, 367, 68, 86, 463, 5,
                                                     50, 35, 35, 108, 65, 108, 64, 103, 1, 4};

void putLe16(QByteArray &b, int offset, quint16 v)
{
    qToLittleEndian(v, b.data() + offset);
}

void putLe32(QByteArray &b, int offset, quint32 v)
{
    qToLittleEndian(v, b.data() + offset);
}

QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    putLe32(b, 0, v);
    return b;
}

} // namespace

ZulFileBuilder::Block::Block() : m_header(56, '\0'), m_padding(2, '\0')
{
    reference(2012, 2, 1, 10, 0, 0);
    interval(1, 1);
}

ZulFileBuilder::Block &ZulFileBuilder::Block::reference(int year, int month, int day, int hour, int minute,
                                                        int second)
{
    const int yy = year - 2000;
    const int parts[6] = {day, month, yy, hour, minute, second};
    // Each decimal digit takes one byte holding 0 to 9, not an ASCII character: the year 2012
    // becomes 12 and is stored as 1, 2. The twelve bytes lie at 20 to 31, in the order day, month,
    // year, hour, minute, second.
    for (int i = 0; i < 6; ++i) {
        m_header[20 + 2 * i] = char(parts[i] / 10);
        m_header[21 + 2 * i] = char(parts[i] % 10);
    }
    return *this;
}

ZulFileBuilder::Block &ZulFileBuilder::Block::referenceDigits(const QByteArray &datum, const QByteArray &zeit)
{
    // Overwrites the same twelve header bytes as reference(), so the later call wins. Missing
    // bytes become NUL and bytes after the sixth are ignored.
    for (int i = 0; i < 6; ++i) {
        m_header[20 + i] = i < datum.size() ? datum.at(i) : '\0';
        m_header[26 + i] = i < zeit.size() ? zeit.at(i) : '\0';
    }
    return *this;
}

ZulFileBuilder::Block &ZulFileBuilder::Block::interval(quint16 count, quint8 unit)
{
    putLe16(m_header, 10, count);
    m_header[32] = char(unit);
    return *this;
}

ZulFileBuilder::Block &ZulFileBuilder::Block::sample(quint32 ticks, double value)
{
    m_samples.append({ticks, value});
    return *this;
}

ZulFileBuilder::Block &ZulFileBuilder::Block::samples(const QList<Sample> &samples)
{
    m_samples += samples;
    return *this;
}

ZulFileBuilder::Block &ZulFileBuilder::Block::ramp(int count, quint32 step, double first, double delta)
{
    m_samples.reserve(m_samples.size() + count);
    // Ticks start at 0 on each call, even when the block already has samples. ramp(3, 10, 1.0,
    // 0.5) appends (0, 1.0), (10, 1.5) and (20, 2.0).
    for (int i = 0; i < count; ++i)
        m_samples.append({quint32(i) * step, first + i * delta});
    return *this;
}

ZulFileBuilder::Block &ZulFileBuilder::Block::byteAt(int offset, quint8 value)
{
    m_header[offset] = char(value);
    return *this;
}

ZulFileBuilder::Block &ZulFileBuilder::Block::le16At(int offset, quint16 value)
{
    putLe16(m_header, offset, value);
    return *this;
}

ZulFileBuilder::Block &ZulFileBuilder::Block::padding(quint8 first, quint8 second)
{
    m_padding[0] = char(first);
    m_padding[1] = char(second);
    return *this;
}

ZulFileBuilder::Block &ZulFileBuilder::Block::declaredCount(quint32 count)
{
    m_declaredCount = count;
    return *this;
}

QByteArray ZulFileBuilder::Block::bytes() const
{
    // A declared count changes just this number; the samples given are still written in full.
    // Header, padding and count make 56 + 2 + 4 = 62 bytes, which sampleOffset() relies on.
    QByteArray out = m_header + m_padding + le32(m_declaredCount.value_or(quint32(m_samples.size())));
    out.reserve(out.size() + m_samples.size() * 16);
    for (const Sample &s : m_samples) {
        // Ticks take bytes 0 to 3 and the value bytes 8 to 15; the four between stay zero. The
        // bit_cast gives the double's bits as an integer, so that its byte order can be fixed.
        char sample[16] = {};
        qToLittleEndian(s.ticks, sample);
        qToLittleEndian(std::bit_cast<quint64>(s.value), sample + 8);
        out.append(sample, 16);
    }
    return out;
}

ZulFileBuilder::ZulFileBuilder()
{
    // Fields get their full size at once because the in-place setters do not grow them.
    for (int f = 0; f < FieldCount; ++f)
        m_fields[f] = QByteArray(kSizes[f], '\0');
    m_fields[Magic] = QByteArrayLiteral("ZUL");
    marker(QByteArrayLiteral("_PYX2k4Data_"));
    formatFlag(1);
}

ZulFileBuilder &ZulFileBuilder::field(Field f, const QByteArray &bytes)
{
    if (f == Marker) {
        m_fields[f] = bytes;
        return *this;
    }
    QByteArray b = bytes.left(kSizes[f]);
    b.append(QByteArray(kSizes[f] - b.size(), '\0'));
    m_fields[f] = b;
    return *this;
}

ZulFileBuilder &ZulFileBuilder::byteAt(Field f, int offset, quint8 value)
{
    m_fields[f][offset] = char(value);
    return *this;
}

ZulFileBuilder &ZulFileBuilder::le16At(Field f, int offset, quint16 value)
{
    // Writes through a raw pointer, so offset + 2 must not exceed the field's size; le32At() needs
    // offset + 4 likewise.
    putLe16(m_fields[f], offset, value);
    return *this;
}

ZulFileBuilder &ZulFileBuilder::le32At(Field f, int offset, quint32 value)
{
    putLe32(m_fields[f], offset, value);
    return *this;
}

ZulFileBuilder &ZulFileBuilder::latin1At(Field f, int offset, int width, const QByteArray &text)
{
    for (int i = 0; i < width; ++i)
        m_fields[f][offset + i] = i < text.size() ? text.at(i) : '\0';
    return *this;
}

ZulFileBuilder &ZulFileBuilder::distinctBytes(Field f, quint8 first)
{
    // Uses the field's current length, which for the marker may differ from its entry in kSizes.
    // Starting at 254 gives 254, 255, 0, 1.
    for (int i = 0; i < m_fields[f].size(); ++i)
        m_fields[f][i] = char(quint8(first + i));
    return *this;
}

ZulFileBuilder &ZulFileBuilder::version(quint8 v)
{
    return byteAt(Version, 0, v);
}

ZulFileBuilder &ZulFileBuilder::marker(const QByteArray &text, bool terminated)
{
    return field(Marker, terminated ? text + QByteArray(1, '\0') : text);
}

ZulFileBuilder &ZulFileBuilder::place(quint32 number, const QByteArray &name)
{
    latin1At(PlaceRecord, 0, 30, name);
    return le32At(PlaceRecord, 30, number);
}

ZulFileBuilder &ZulFileBuilder::channel(quint32 code, const QByteArray &name)
{
    // Name and code have the same offsets as in the device's channel parameter record, but the
    // code is little-endian here.
    latin1At(ChannelParameters, 15, 30, name);
    return le32At(ChannelParameters, 45, code);
}

ZulFileBuilder &ZulFileBuilder::unit(quint8 code, const QByteArray &text)
{
    byteAt(CalibrationBlock, 6, code);
    return latin1At(CalibrationBlock, 7, 8, text);
}

ZulFileBuilder &ZulFileBuilder::calibration(quint32 low, quint32 high)
{
    le32At(CalibrationBlock, 19, low);
    return le32At(CalibrationBlock, 23, high);
}

ZulFileBuilder &ZulFileBuilder::formatFlag(quint8 flag)
{
    return byteAt(FormatFlag, 0, flag);
}

ZulFileBuilder &ZulFileBuilder::declaredBlockCount(quint32 count)
{
    m_declaredBlocks = count;
    return *this;
}

ZulFileBuilder &ZulFileBuilder::block(const Block &block)
{
    // Stores a copy, so later changes to the argument do not reach the file.
    m_blocks.append(block);
    return *this;
}

int ZulFileBuilder::fieldSize(Field f)
{
    return kSizes[f];
}

qint64 ZulFileBuilder::offsetOf(Field f) const
{
    // Sums actual sizes: PlaceRecord starts at 29 by default, but at 22 with a marker of five
    // characters and its NUL. FieldCount as argument gives the start of the first block.
    qint64 offset = 0;
    for (int i = 0; i < f; ++i)
        offset += m_fields[i].size();
    return offset;
}

qint64 ZulFileBuilder::blockOffset(int index) const
{
    qint64 offset = offsetOf(FieldCount);
    // An index at or past the number of blocks gives the end of the file.
    for (int i = 0; i < index && i < m_blocks.size(); ++i)
        offset += m_blocks.at(i).bytes().size();
    return offset;
}

qint64 ZulFileBuilder::sampleOffset(int block, int sample) const
{
    return blockOffset(block) + 62 + qint64(sample) * 16;
}

QByteArray ZulFileBuilder::bytes() const
{
    QByteArray out;
    // The stored bytes of BlockCount are not used: a value put there by field() or le32At() is
    // lost, and declaredBlockCount() is the way to set a different count.
    for (int f = 0; f < FieldCount; ++f)
        out += f == BlockCount ? le32(m_declaredBlocks.value_or(quint32(m_blocks.size()))) : m_fields[f];
    for (const Block &b : m_blocks)
        out += b.bytes();
    return out;
}

bool ZulFileBuilder::write(const QString &path) const
{
    return writeFile(path, bytes());
}

bool ZulFileBuilder::writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A short write counts as failure. The result of mkpath() is not needed, since open() fails
    // when the folder is missing.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}
