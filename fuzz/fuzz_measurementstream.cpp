// Measurement streams: parseRawMeasurementStream with a calibration taken from the input.
//   bytes 0..3 lower calibration point, 4..7 upper point (big-endian), 8 unit code,
//   9 mode: bits 0-1 progress (0 none, 1 always continue, 2 stop at the second report),
//   bits 4-7 k: the stream is repeated up to about k * 128 KiB, so that progress reports and
//   the decimation of large files are reached; then the stream.
#include "fuzzsupport.h"

#include "bindataloader.h"
#include "binparser.h"
#include "gsmreaddata.h"
#include "recordbytes.h"

#include <cmath>

namespace {
constexpr size_t kPrefix = 10;
}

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
    const int mode = (data[9] & 3) % 3;
    const qsizetype target = qsizetype(data[9] >> 4) * 128 * 1024;
    const QByteArray body = FuzzSupport::bytes(data + kPrefix, size - kPrefix);
    QByteArray stream = body;
    if (!body.isEmpty() && target > body.size())
        stream = body.repeated(target / body.size());

    int reports = 0;
    BinDataLoader::ProgressCallback progress;
    if (mode != 0) {
        progress = [&reports, mode](int percent, const QString &) {
            if (percent < 0 || percent > 100)
                FUZZ_FAIL();
            ++reports;
            return mode == 1 || reports < 2;
        };
    }
    BinDataLoader::Result result;
    const bool ok = parseRawMeasurementStream(stream, header, result, progress);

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
    if (mode != 2 || reports < 2) {
        const BinSummary summary = BinParser::parse(stream);
        if (!stream.isEmpty() && summary.found != result.hasFirstBlock)
            FUZZ_FAIL();
        if (summary.found && quint64(summary.pointCount) != qMin<quint64>(result.pointCount, 0xFFFFFFFFull))
            FUZZ_FAIL();
    }
    return 0;
}
