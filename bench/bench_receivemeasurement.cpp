// A stored measurement received through the simulated device at zero line delay: the
// transport's download alone (baseline) against the whole one-channel reception, and the
// memory held while a 16-channel device is received.
#include "receivemeasurement.h"
#include "benchfixtures.h"
#include "simulatedvekdevice.h"
#include "vekdevicescenario.h"
#include "vektesttiming.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// Payload size in bytes for all the benchmarks here, so the baseline and the full reception move
// the same amount and their times can be divided.
constexpr int Stream = 1024 * 1024;

// Fills the buffer with a repeating pattern: 13 shares no factor with 256, so all 256 byte values
// occur before it starts over.
QByteArray stream(int size)
{
    QByteArray s(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        s[i] = char(i * 13);
    return s;
}

// Returns the process's peak resident memory in KiB, or -1 if it can't be read. The kernel's
// high-water mark doesn't fall when memory is freed, so a later reading also covers peaks in
// between.
long peakRssKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        // "VmHWM:    20480 kB" loses its six-character label, is trimmed to "20480 kB" and yields
        // 20480.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Download time of the baseline's last iteration. BM_ReceiveChannel divides by it, so the baseline
// has to be registered and run first; while it is 0, the ratio is reported as 0.
double g_baselineMs = 0;

void BM_TransportDownloadBaseline(benchmark::State &state)
{
    SimulatedVekDevice device;
    device.start();
    VekDeviceScenario scenario = VekDeviceScenario::boilerRoom();
    scenario.channels[0].stream = stream(Stream);
    scenario.applyTo(device);
    int blocks = 0;
    for (auto _ : state) {
        // Opened before the timer starts, so g_baselineMs holds the download alone, although the
        // benchmark's own time includes the opening.
        auto transport = openTestTransport(device, 2000);
        QElapsedTimer t;
        t.start();
        const Vek2Transport::Result r =
            transport->requestMeasurementData(0, [&blocks](int, int n, qint64) { blocks = n; });
        g_baselineMs = double(t.nsecsElapsed()) / 1e6;
        if (!r.ok || r.payload.size() != Stream)
            state.SkipWithError("download failed");
    }
    state.counters["blocks"] = blocks;
    state.counters["ms_per_block"] = blocks ? g_baselineMs / blocks : 0;
}
BENCHMARK(BM_TransportDownloadBaseline)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The whole reception; its own time beyond the baseline's download is the reads before and
// after it, the pause between them and the files.
void BM_ReceiveChannel(benchmark::State &state)
{
    SimulatedVekDevice device;
    device.start();
    VekDeviceScenario scenario = VekDeviceScenario::boilerRoom();
    scenario.channels[0].stream = stream(Stream);
    scenario.applyTo(device);
    QTemporaryDir dir;
    double lastMs = 0;
    qint64 downloadNs = 0;
    int blocks = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // Times the download from its first report to "Saving files..." and reads the block count.
        class DownloadClock final : public ProgressSink
        {
        public:
            // Keeps references to the caller's variables, because the sink lasts one iteration and
            // the figures are read after the loop.
            DownloadClock(qint64 &downloadNs, int &blocks)
                : m_downloadNs(downloadNs)
                , m_blocks(blocks)
            {
            }
            void setLabelText(const QString &text) override { m_text = text; }
            void setRange(int, int) override {}
            // Interprets each value by the label set before it. The bare label starts the clock;
            // block reports append a newline and more text, so they don't match and leave it
            // running.
            void setValue(int v) override
            {
                if (m_text == QStringLiteral("Receiving measurement data..."))
                    m_dl.start();
                if (v == 80)
                    m_downloadNs = m_dl.nsecsElapsed();
                // Takes the number between the first slash and the next space: "3/64 blocks" gives
                // 64.
                if (m_text.startsWith(QStringLiteral("Receiving measurement data...\n")))
                    m_blocks = m_text.section(QLatin1Char('/'), 1).section(QLatin1Char(' '), 0, 0).toInt();
            }
            bool wasCanceled() const override { return false; }

        private:
            qint64 &m_downloadNs;
            int &m_blocks;
            QElapsedTimer m_dl;
            QString m_text;
        } clock(downloadNs, blocks);
        const MeasurementReceiveResult r = receiveMeasurementOfChannel(device.portPath(), dir.path(), dir.path(), 0,
                                                                       clock, vekTestTiming(device, 2000));
        lastMs = double(t.nsecsElapsed()) / 1e6;
        if (!r.ok)
            state.SkipWithError("reception failed");
    }
    // The download inside the run includes the 250 ms pause and the re-read before "Saving files...".
    const double downloadMs = double(downloadNs) / 1e6 - 250.0;
    state.counters["ratio_vs_baseline"] = g_baselineMs > 0 ? lastMs / g_baselineMs : 0;
    // With 1300 ms measured, 1050 ms remain after the pause; against a 1000 ms baseline and 50
    // blocks that is 1 ms per block.
    state.counters["own_ms_per_block"] = blocks ? (downloadMs - g_baselineMs) / blocks : 0;
    std::printf("reception %.1f ms, download baseline %.1f ms, ratio %.2f\n", lastMs, g_baselineMs,
                g_baselineMs > 0 ? lastMs / g_baselineMs : 0.0);
}
BENCHMARK(BM_ReceiveChannel)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_SixteenChannelsMemory(benchmark::State &state)
{
    SimulatedVekDevice device;
    device.start();
    VekDeviceScenario scenario = VekDeviceScenario::numbered(16);
    for (VekChannelScenario &c : scenario.channels)
        c.stream = stream(Stream);
    scenario.applyTo(device);
    QTemporaryDir dir;
    // Read once the sixteen streams exist, so building them isn't counted as growth. Only memory
    // beyond the peak the process has already reached shows up.
    const long before = peakRssKiB();
    for (auto _ : state) {
        const MeasurementReceiveResult r =
            receiveMeasurementOfAllChannels(device.portPath(), dir.path(), noProgress(), vekTestTiming(device, 2000));
        if (r.savedChannels != 16)
            state.SkipWithError("reception failed");
    }
    state.counters["peak_rss_growth_MiB"] = double(peakRssKiB() - before) / 1024.0;
}
// One iteration is enough, since a repeat would start from a mark that the first had already
// raised.
BENCHMARK(BM_SixteenChannelsMemory)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // Created before any benchmark runs, because Qt's event handling depends on the application
    // object.
    QCoreApplication app(argc, argv);
    return BenchFixtures::runBenchmarks(argc, argv);
}
