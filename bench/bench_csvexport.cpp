/*
 * Times the CSV export of a generated measurement and, in the same iteration, a plain loop that
 * computes its values instead of reading the input file. One fixture, built on first use, supplies
 * the input, the calibration and the output folder to both. Heap use is tracked around the export
 * alone, and the output folder is emptied after each iteration so that every export starts with an
 * empty one.
 */
#include "benchmemory.h"
#include "csvexporter.h"
#include "csvtimezone.h"
#include "gsmreaddatabuilder.h"
#include "measurementstreambuilder.h"
#include "messscaling.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

// A 1,000,000-sample measurement exported on its own 1 s grid, against a bare loop that
// formats the same rows with std::to_chars and writes them, timed in the same run.

namespace {

constexpr qint64 kSamples = 1000000;

struct Fixture
{
    // Removes the whole tree when the fixture is destroyed, which for the static instance is at
    // program exit.
    QTemporaryDir dir;
    QString bin;
    QString out;
    GSM_READ_DATA header{};
    qint64 binSize = 0;

    Fixture()
    {
        const QString channel = dir.filePath(QStringLiteral("P/4711 (hall 2)/Channel 3 (Temperature)"));
        QDir().mkpath(channel);
        GsmReadDataBuilder h;
        h.rate(1, 1).unitCode(3).calibration(0, 30000);
        header = h.build();
        h.writeVek(channel + QStringLiteral("/Data - 15-01-2025_08-00-00.vek"));
        const QDateTime start(QDate(2025, 1, 15), QTime(8, 0, 0));
        MeasurementStreamBuilder s;
        // One million samples 1 s apart span 999,999 s, hence the - 1: the end falls on 26 January
        // 2025 at 21:46:39.
        s.start(start).ramp(kSamples, 1384, 7).end(start.addSecs(kSamples - 1));
        bin = channel + QStringLiteral("/Data - 15-01-2025_08-00-00.bin");
        GsmReadDataBuilder::writeFile(bin, s.data());
        binSize = s.size();
        out = dir.filePath(QStringLiteral("out"));
        QDir().mkpath(out);
    }
};

Fixture &fixture()
{
    // Built once and shared by both benchmark arguments, so generating the input stays out of the
    // loop timing.
    static Fixture f;
    return f;
}

// Writes exactly two digits and returns the position behind them: 7 becomes "07". Valid for 0 to
// 99 only.
char *pad2(char *p, int v)
{
    *p++ = char('0' + v / 10);
    *p++ = char('0' + v % 10);
    return p;
}

// The same rows, formatted field by field with std::to_chars and written with stdio.
void bareLoop(const Fixture &f)
{
    const QString path = f.out + QStringLiteral("/bare.csv");
    FILE *file = std::fopen(path.toLocal8Bit().constData(), "wb");
    std::vector<char> buffer(1 << 20);
    char *w = buffer.data();
    const char tail[] = ";Hall 2;Temperature\n";
    // Read as UTC, so that day and time of day come from plain division and 08:00 stays 08:00
    // whatever the zone of the machine.
    const qint64 start = QDateTime(QDate(2025, 1, 15), QTime(8, 0, 0), Qt::UTC).toMSecsSinceEpoch();
    for (qint64 i = 0; i < kSamples; ++i) {
        const qint64 t = start + i * 1000;
        int year = 0;
        int month = 0;
        int day = 0;
        csvCivilFromDays(t / 86400000, year, month, day);
        const qint64 ms = t % 86400000;
        auto r = std::to_chars(w, w + 8, year);
        w = r.ptr;
        *w++ = '.';
        w = pad2(w, month);
        *w++ = '.';
        w = pad2(w, day);
        *w++ = ' ';
        w = pad2(w, int(ms / 3600000));
        *w++ = ':';
        w = pad2(w, int(ms / 60000 % 60));
        *w++ = ':';
        w = pad2(w, int(ms / 1000 % 60));
        *w++ = '.';
        const int milli = int(ms % 1000);
        *w++ = char('0' + milli / 100);
        w = pad2(w, milli % 100);
        *w++ = ';';
        // Rebuilds the ramp value from the index, wrapping at 15 bits: i = 4483 gives 32765, and i
        // = 4484 gives 32772, which the mask turns into 4.
        const int raw = int(1384 + (i * 7) % 32768) & 0x7FFF;
        r = std::to_chars(w, w + 64, MESS_GetScaledFloatValue(f.header.calibration(), raw, 0).value,
                          std::chars_format::fixed, 8);
        w = r.ptr;
        // The - 1 leaves out the terminating zero of the literal.
        std::memcpy(w, tail, sizeof tail - 1);
        w += sizeof tail - 1;
        // Checked after each row, so the next one finds at least 256 bytes free. A row needs at
        // most 112: 28 for the timestamp with its semicolon, 64 for the value and 20 for the tail.
        if (w - buffer.data() > (1 << 20) - 256) {
            std::fwrite(buffer.data(), 1, size_t(w - buffer.data()), file);
            w = buffer.data();
        }
    }
    std::fwrite(buffer.data(), 1, size_t(w - buffer.data()), file);
    std::fclose(file);
}

void BM_CsvExportVsBareLoop(benchmark::State &state)
{
    Fixture &f = fixture();
    CsvExportOptions options;
    options.exportPath = f.out;
    options.dstCorrection = state.range(0) != 0;

    using Clock = std::chrono::steady_clock;
    double exportSecs = 0;
    double bareSecs = 0;
    long long peak = 0;
    for (auto _ : state) {
        // The level before the export is subtracted from the peak, leaving only what the export
        // added.
        const long long before = BenchMemory::current();
        BenchMemory::resetPeak();
        const auto t0 = Clock::now();
        const QString result = CsvExporter::exportReadouts({f.bin}, options);
        exportSecs += std::chrono::duration<double>(Clock::now() - t0).count();
        peak = qMax(peak, BenchMemory::peak() - before);
        // An empty string means success; otherwise the text is passed on as the error.
        if (!result.isEmpty())
            state.SkipWithError(result.toLocal8Bit().constData());
        const auto b0 = Clock::now();
        bareLoop(f);
        bareSecs += std::chrono::duration<double>(Clock::now() - b0).count();
        state.PauseTiming();
        QDir(f.out).removeRecursively();
        QDir().mkpath(f.out);
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["export_ms"] = exportSecs / n * 1000;
    state.counters["bare_ms"] = bareSecs / n * 1000;
    state.counters["ratio"] = exportSecs / bareSecs;
    state.counters["peak_MiB"] = double(peak) / 1048576.0;
    // The size of the input file is taken off first, so this is the heap per sample beyond one
    // full copy of the file.
    state.counters["bytes_per_sample"] = double(peak - f.binSize) / double(kSamples);
}
BENCHMARK(BM_CsvExportVsBareLoop)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
