// Measurement cache files (.mrvc): BinLoadCache::loadPersistentBinCache, then a save and a load
// of what it read. The size and time the file must belong to are taken from its own header
// (bytes 6..21), as for a measurement file of that size (below 2 GiB). Each input is read as it
// is and once more with its checksum appended, so that inputs whose items end there get past
// the checksum to the round trip.
#include "fuzzsupport.h"

#include "binloadcache.h"
#include "cachechecksum.h"
#include "recordbytes.h"

#include <QFile>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace {

bool sameDoubles(const PointList &a, const PointList &b)
{
    return a.size() == b.size() && (a.isEmpty() || std::memcmp(a.constData(), b.constData(), size_t(a.size()) * sizeof(double)) == 0);
}

void loadAndRoundTrip(const QString &bin, const QByteArray &bytes, qint64 fileSize, qint64 modified)
{
    FuzzSupport::writeFile(persistentBinCachePath(bin), bytes);
    BinLoadCache cache;
    BinDataLoader::Result result;
    if (!cache.loadPersistentBinCache(bin, fileSize, modified, &result))
        return;
    if (!result.ok || result.times.size() != result.values.size() || result.times.size() > fileSize / 2)
        FUZZ_FAIL();
    for (const auto &segment : std::as_const(result.segments)) {
        if (segment.first < 0 || segment.first > segment.second || segment.second >= result.times.size())
            FUZZ_FAIL();
    }

    // What was read must be written and read back unchanged.
    cache.savePersistentBinCache(bin, fileSize, modified, result);
    BinDataLoader::Result again;
    if (!cache.loadPersistentBinCache(bin, fileSize, modified, &again))
        FUZZ_FAIL();
    if (!sameDoubles(again.times, result.times) || !sameDoubles(again.values, result.values))
        FUZZ_FAIL();
    if (again.segments != result.segments || again.pointCount != result.pointCount)
        FUZZ_FAIL();
    if (again.unitText != result.unitText)
        FUZZ_FAIL();
    // Damaged date-times come back as whatever the stream makes of them; they must only be usable.
    for (const QDateTime &when : {again.start, again.end, again.minimumTime, again.maximumTime})
        (void)(when.toString(Qt::ISODate).size() + when.toMSecsSinceEpoch());
    if (std::memcmp(again.firstBlock.bytes, result.firstBlock.bytes, sizeof result.firstBlock.bytes) != 0)
        FUZZ_FAIL();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString bin = FuzzSupport::path(QStringLiteral("Data - 01-02-2024_10-00-00.bin"));
    qint64 fileSize = 0;
    qint64 modified = 0;
    if (size >= 22) {
        fileSize = qint64((quint64(RecordBytes::be32(data + 6)) << 32) | RecordBytes::be32(data + 10));
        modified = qint64((quint64(RecordBytes::be32(data + 14)) << 32) | RecordBytes::be32(data + 18));
    }
    if (fileSize < 0 || fileSize >= kMaxMeasurementStreamBytes)
        fileSize = 0;

    const QByteArray input = FuzzSupport::bytes(data, size);
    loadAndRoundTrip(bin, input, fileSize, modified);
    QByteArray summed = input;
    summed.resize(input.size() + 8);
    qToBigEndian(CacheChecksum::of(input.constData(), size_t(input.size())), summed.data() + input.size());
    loadAndRoundTrip(bin, summed, fileSize, modified);
    return 0;
}
