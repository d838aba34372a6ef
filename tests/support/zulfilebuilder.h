#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// Builds legacy .zul files for test fixtures, field by field of the file layout. Numbers are
// written little-endian as the legacy software stores them. The default is a complete, valid
// file: magic "ZUL", version 0, the expected content marker, format flag 1 and no blocks.
class ZulFileBuilder
{
public:
    // The stretches of the file up to the blocks, in file order.
    enum Field {
        Magic,
        Version,
        Unexamined,
        HeaderSize,
        DataSize,
        Marker, // the marker text and its NUL
        PlaceRecord,
        ConfigurationBlock,
        GlobalStatusBlock,
        CalibrationBlock,
        UnusedAfterCalibration,
        GsmStatusBlock,
        KonfigRegister1,
        KonfigRegister2,
        ChannelStatus,
        UnusedAfterChannelStatus,
        ChannelParameters,
        ChannelDetail,
        UnusedAfterChannelDetail,
        FormatFlag,
        BlockCount,
        FieldCount
    };

    struct Sample
    {
        quint32 ticks = 0;
        double value = 0.0;
    };

    // One measurement block; its header is 56 bytes laid out as stored.
    class Block
    {
    public:
        Block();
        // Reference date and time as digits; the parts are written as given, so any value goes.
        Block &reference(int year, int month, int day, int hour, int minute, int second);
        // The six DATUM and six ZEIT bytes exactly as given.
        Block &referenceDigits(const QByteArray &datum, const QByteArray &zeit);
        Block &interval(quint16 count, quint8 unit);
        Block &sample(quint32 ticks, double value);
        Block &samples(const QList<Sample> &samples);
        // count samples at 0, step, 2 step, ... with values first, first + delta, ...
        Block &ramp(int count, quint32 step, double first, double delta);
        Block &byteAt(int offset, quint8 value);
        Block &le16At(int offset, quint16 value);
        Block &padding(quint8 first, quint8 second);
        // The sample count written into the file, when it is to differ from the samples given.
        Block &declaredCount(quint32 count);

        QByteArray header() const { return m_header; }
        QList<Sample> sampleList() const { return m_samples; }
        QByteArray bytes() const;

    private:
        QByteArray m_header;
        QByteArray m_padding;
        QList<Sample> m_samples;
        std::optional<quint32> m_declaredCount;
    };

    ZulFileBuilder();

    // Replaces a whole field; the bytes are cut or zero-filled to the field's size, except
    // for the marker, which takes the bytes as given.
    ZulFileBuilder &field(Field f, const QByteArray &bytes);
    ZulFileBuilder &byteAt(Field f, int offset, quint8 value);
    ZulFileBuilder &le16At(Field f, int offset, quint16 value);
    ZulFileBuilder &le32At(Field f, int offset, quint32 value);
    ZulFileBuilder &latin1At(Field f, int offset, int width, const QByteArray &text);
    // Fills a field with first, first + 1, ... (modulo 256).
    ZulFileBuilder &distinctBytes(Field f, quint8 first);

    ZulFileBuilder &version(quint8 v);
    // The marker text; terminated adds its NUL.
    ZulFileBuilder &marker(const QByteArray &text, bool terminated = true);
    ZulFileBuilder &place(quint32 number, const QByteArray &name);
    ZulFileBuilder &channel(quint32 code, const QByteArray &name);
    ZulFileBuilder &unit(quint8 code, const QByteArray &text);
    ZulFileBuilder &calibration(quint32 low, quint32 high);
    ZulFileBuilder &formatFlag(quint8 flag);
    // The block count written into the file, when it is to differ from the blocks given.
    ZulFileBuilder &declaredBlockCount(quint32 count);
    ZulFileBuilder &block(const Block &block);

    static int fieldSize(Field f);
    // Offset of a field in the built file (the marker's length moves what follows it).
    qint64 offsetOf(Field f) const;
    qint64 blockOffset(int index) const;
    qint64 sampleOffset(int block, int sample) const;

    QByteArray bytes() const;
    // The file cut after length bytes.
    QByteArray truncated(qint64 length) const { return bytes().left(length); }
    bool write(const QString &path) const;
    static bool writeFile(const QString &path, const QByteArray &content);

private:
    QByteArray m_fields[FieldCount];
    QList<Block> m_blocks;
    std::optional<quint32> m_declaredBlocks;
};
