// Measurement streams: parseRawMeasurementStream with a calibration taken from the input.
//   bytes 0..3 lower calibration point, 4..7 upper point (big-endian), 8 unit code,
//   9 bits 4-7 k: the stream is repeated up to about k KiB, so that long runs and many
//   blocks are reached; then the stream.
// Inputs stay small so that each run is quick; the decimation of files past 1 MB and the
// progress reports every 512 KiB are left to the unit tests.
#include "fuzzsupport.h"

#include "bindataloader.h"
#include "binparser.h"
#include "gsmreaddata.h"
#include "recordbytes.h"

namespace {
constexpr size_t kPrefix = 10;
constexpr qsizetype kStep = 1024;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < kPrefix)
        return 0;
    GSM_READ_DATA header;
    header.clear();
    header.setSignature();
    header.calibration()->setLowerPoint(qint32(RecordBytes::be32(data)));
    header.calibration()->setUpperPoint(qint32(RecordBytes::be32(data + 4)));
    header.calibration()->setUnitCode(data[8]);
    const qsizetype target = qsizetype(data[9] >> 4) * kStep;
    const QByteArray body = FuzzSupport::bytes(data + kPrefix, size - kPrefix);
    QByteArray stream = body;
    if (!body.isEmpty() && target > body.size())
        stream = body.repeated(target / body.size());

    BinDataLoader::Result result;
    const bool ok = parseRawMeasurementStream(stream, header, result, {});

    // What the plot relies on: equal lengths, segments inside the points, ok only with points.
    if (result.times.size() != result.values.size())
        FUZZ_FAIL();
    if (ok && (!result.ok || result.times.isEmpty()))
        FUZZ_FAIL();
    for (const auto &segment : std::as_const(result.segments)) {
        if (segment.first < 0 || segment.first > segment.second || segment.second >= result.times.size())
            FUZZ_FAIL();
    }
    if (quint64(result.times.size()) > quint64(stream.size()))
        FUZZ_FAIL();
    // The statistics parser walks the same way and must count the same points.
    const BinSummary summary = BinParser::parse(stream);
    if (!stream.isEmpty() && summary.found != result.hasFirstBlock)
        FUZZ_FAIL();
    if (summary.found && quint64(summary.pointCount) != qMin<quint64>(result.pointCount, 0xFFFFFFFFull))
        FUZZ_FAIL();
    return 0;
}
