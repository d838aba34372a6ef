#pragma once

#include "atomicfile.h"
#include "gsmreaddata.h"
#include "protokollblock.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoreApplication>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>

// How LegacyZulImporter::convertToNativeFormat writes its files.
struct LegacyConvertOptions
{
    // Without it an existing DeviceParams.vek is left as it is.
    bool writeDeviceParams = true;
    // The measurement file to write, replacing the measurement there (and its snapshot)
    // only once the new files are whole. Empty: the first free name.
    QString measurementPath;
    // When set, the folder is added here for the caller to sync, not synced here.
    QSet<QString> *deferredFolderSyncs = nullptr;
};

// Reader and converter of the measurement files (.zul) of the maker's earlier PC software.
// One file holds one device channel: a short header, a content marker, the device records
// (multi-byte fields little-endian) and the measurement blocks with their samples.
class LegacyZulImporter
{
    Q_DECLARE_TR_FUNCTIONS(LegacyZulImporter)

public:
    LegacyZulImporter() = delete;

    static constexpr char kPyx2k4Magic[] = "_PYX2k4Data_";
    static constexpr qint64 kMaxBlocks = 1000000;
    static constexpr qint64 kMaxSamplesPerBlock = 50000000;
    static constexpr int kBlockHeaderSize = 56;
    // Header, two unused bytes and the sample count.
    static constexpr int kBlockFixedSize = 62;
    static constexpr int kSampleSize = 16;

    enum class ReadMode {
        Full,
        // Same checks and results, but the samples are only counted, not kept.
        HeadersOnly,
    };

    struct Sample
    {
        // Ticks of 1/8 s after the block's reference date/time.
        quint32 time = 0;
        double value = 0.0;
    };

    struct Block
    {
        // The block header as stored (16-bit fields little-endian).
        std::array<quint8, kBlockHeaderSize> header{};
        // File order; empty when read with ReadMode::HeadersOnly.
        QList<Sample> samples;
        // The count the file gives for this block.
        quint32 sampleCount = 0;

        DATUM datum() const;
        ZEIT zeit() const;
        quint16 interval() const;
        quint8 intervalUnit() const { return header[32]; }
    };

    struct ParseResult
    {
        bool ok = false;
        QString error;
        // Image built from the device records, fields still little-endian; zero unless ok.
        GSM_READ_DATA header{};
        QList<Block> blocks;
        QString path;
        QString placeNumber;
        QString placeName;
        QString channelCode;
        QString channelName;
        QString unitText;
        qint64 totalSamples = 0;
        // False for ReadMode::HeadersOnly: blocks carry their counts, not their samples.
        bool samplesRead = true;
    };

    struct ConvertResult
    {
        bool ok = false;
        QString error;
        QStringList warnings;
        QString deviceParamsPath;
        QString binPath;
        QString vekPath;
    };

    // Reads one file; failures are reported in the result.
    static ParseResult parseZulFile(const QString &path, ReadMode mode = ReadMode::Full);
    // The same checks over bytes already in memory; path is only recorded in the result.
    static ParseResult parseZulData(QByteArrayView data, const QString &path = QString(),
                                    ReadMode mode = ReadMode::Full);

    // Files that are not measurement files: names beginning with "pt", or with P or T and a digit.
    static bool isSkippableLegacyFileName(const QString &path);

    using ConvertOptions = LegacyConvertOptions;

    // Writes DeviceParams.vek, "Data - <start>.bin" and its .vek snapshot into channelFolder.
    // A new measurement file is renamed into place after its snapshot, so that a measurement
    // never stands without one; a snapshot left alone by an interrupted run is taken over.
    static ConvertResult convertToNativeFormat(const ParseResult &parsed, const QString &channelFolder,
                                               const ConvertOptions &options = {});
    // A conversion whose files wait in a batch; finishConversion gives its result once the
    // batch is committed.
    struct PendingConversion
    {
        // Whole already when nothing was added to the batch.
        ConvertResult result;
        qsizetype group = -1;
        QStringList paths;
        QList<QString ConvertResult::*> fields;
        // A snapshot that goes again when its new measurement does not follow.
        QString binPath;
        QString vekPath;
        bool snapshotIsNew = false;
        qint64 clamped = 0;
        bool writeDeviceParams = true;
    };
    // What convertToNativeFormat does, with the files written into batch; the folder to sync
    // is the commit's concern, options.deferredFolderSyncs is not used.
    static PendingConversion convertInto(AtomicFile::Batch &batch, const ParseResult &parsed,
                                         const QString &channelFolder, const ConvertOptions &options = {});
    static ConvertResult finishConversion(const PendingConversion &pending, const AtomicFile::Batch &batch);
    // The measurement file convertToNativeFormat writes for parsed, built in memory only;
    // false when it would not convert. With header (a whole snapshot) its calibration is used.
    static bool convertedStream(const ParseResult &parsed, QByteArray &stream, const QByteArray &header = {});
    // The header convertToNativeFormat writes for parsed, from results read with either mode;
    // false when it would not convert.
    static bool convertedHeader(const ParseResult &parsed, QByteArray &header);
    // The name convertToNativeFormat gives the measurement file before numbering a taken name:
    // "Data - <start>.bin" after the earliest block with samples. Empty when it would not convert.
    // Works on results read with either mode.
    static QString measurementFileName(const ParseResult &parsed);
};

// Date and time digits as a wall-clock value (UTC, so that no zone gap can make it vanish);
// invalid when they do not form a real date and time.
QDateTime decodeBcdDateTime(const DATUM &datum, const ZEIT &zeit);
// Digits of the wall-clock date and time of dt (year modulo 100).
void encodeBcdDateTime(const QDateTime &dt, DATUM &datum, ZEIT &zeit);

// Copies size bytes at pos into out when they lie wholly inside data, and advances pos.
// Otherwise returns false and leaves pos as it was.
bool readRaw(QByteArrayView data, qint64 &pos, void *out, qint64 size);

// Writes the whole file through a save-file; an existing target is replaced only on success.
// With deferredFolderSyncs the folder is added there instead of being synced.
bool writeFileAtomic(const QString &path, const QByteArray &data, QString *error,
                     QSet<QString> *deferredFolderSyncs = nullptr);
