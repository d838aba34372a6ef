// The macro [clock set, stop saving, receive parameters] through the runner against the same
// workflows called one after the other (baseline), on the simulated device at zero line delay.
#include "macrorunner.h"
#include "benchfixtures.h"
#include "prompts.h"
#include "receiveparameters.h"
#include "simulatedvekdevice.h"
#include "vekdevicerecords.h"
#include "vekdevicescenario.h"
#include "veksession.h"
#include "vektesttiming.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

namespace {

// Answers each question with Ok and each file dialog with an empty path, so a timed run never
// waits for a user.
class NoPrompts final : public Prompts
{
public:
    Button information(const QString &, const QString &, Buttons, Button) override { return Ok; }
    Button warning(const QString &, const QString &, Buttons, Button) override { return Ok; }
    Button question(const QString &, const QString &, Buttons, Button) override { return Ok; }
    Button critical(const QString &, const QString &, Buttons, Button) override { return Ok; }
    QString openFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString saveFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString existingDirectory(const QString &, const QString &) override { return {}; }
};

MacroRunner::DeviceRead deviceRead(const ReceiveParamsResult &r)
{
    MacroRunner::DeviceRead d;
    d.ok = r.ok;
    d.error = r.error;
    d.placeNumber = r.placeNumber;
    d.placeName = r.placeName;
    d.channelCount = r.channelCount;
    return d;
}

// The device read back over an open transport, as after every device command.
bool readBack(Vek2Transport &transport, const QString &project)
{
    GSM_READ_DATA record;
    // Starts the record from all zero bytes, so that no indeterminate content is left in it. The
    // cast to void * marks the raw overwrite of the structure as intended.
    std::memset(static_cast<void *>(&record), 0, sizeof record);
    QString error;
    ReceiveParamsResult result;
    return readVekGlobals(transport, record, error) && readVekChannelsAndSave(transport, project, record, result, error);
}

// Runs the three workflows in the order of macro(), each on a connection of its own, and gives up
// at the first failure. The steps have to match the macro, otherwise the ratio compares different
// work.
bool directRun(SimulatedVekDevice &device, const QString &project)
{
    const Vek2Transport::Timing timing = vekTestTiming(device);
    {
        // The inner scope ends the transport before the next workflow opens the same port.
        Vek2Transport transport(timing);
        if (!transport.open(device.portPath(), 115200)
            || !transport.sendSetClockCommand(0, QDateTime::currentDateTime()).ok || !readBack(transport, project))
            return false;
    }
    {
        Vek2Transport transport(timing);
        GSM_READ_DATA record;
        std::memset(static_cast<void *>(&record), 0, sizeof record);
        QString error;
        // Stopping the storage reads the globals first, sends the command, and then reads the
        // device back in full, so the globals are read twice on this connection.
        if (!transport.open(device.portPath(), 115200) || !readVekGlobals(transport, record, error)
            || !transport.sendShortCommand(0xFF, VekCmd::CmdInterruptStorage).ok || !readBack(transport, project))
            return false;
    }
    // Takes the port path instead of an open transport, so it has to come after both scopes above
    // have closed.
    return receiveParametersWorker(device.portPath(), project, noProgress(), timing).ok;
}

// Wires the runner to the same worker functions that directRun() calls, so the measured difference
// is the runner's own overhead. The lambdas hold timing and project by value because they outlive
// this call; the device is needed only to derive the timing.
MacroRunner makeRunner(SimulatedVekDevice &device, const QString &project)
{
    const Vek2Transport::Timing timing = vekTestTiming(device);
    MacroRunner::Services s;
    s.checkedProjectFolder = [project] { return project; };
    s.checkedChannelFolders = [] { return QStringList(); };
    s.readGlobals = [](Vek2Transport &t, GSM_READ_DATA &r, QString &e, ProgressSink &p) {
        return readVekGlobals(t, r, e, p);
    };
    s.readChannelsAndSave = [](Vek2Transport &t, const QString &folder, const GSM_READ_DATA &r,
                               MacroRunner::DeviceRead &d, QString &e, ProgressSink &p) {
        ReceiveParamsResult result;
        const bool ok = readVekChannelsAndSave(t, folder, r, result, e, p);
        // Converted even when the read failed, so the caller also receives the error and whatever
        // was read.
        d = deviceRead(result);
        return ok;
    };
    s.receiveParameters = [timing](const QString &port, const QString &folder, ProgressSink &p) {
        return deviceRead(receiveParametersWorker(port, folder, p, timing));
    };
    // Each call makes a new session with the timing of the simulated device.
    s.makeSession = [timing] { return std::make_unique<VekSession>(timing); };
    return MacroRunner(std::move(s));
}

// The order of the ids is the order of execution and mirrors directRun().
QVariantList macro()
{
    QVariantList steps;
    for (const char *id : {"vek_clock_set", "stop_saving", "receive_parameters"})
        steps << QVariantMap {{QStringLiteral("commandId"), QString::fromLatin1(id)}};
    return steps;
}

// Handed from the baseline benchmark to the runner benchmark. It stays 0 when the baseline did not
// run, for example when a filter leaves it out, and the ratio is then reported as 0 instead of
// dividing by zero.
double g_baselineMs = 0;

void BM_WorkflowsDirectBaseline(benchmark::State &state)
{
    SimulatedVekDevice device;
    device.start();
    VekDeviceScenario::boilerRoom().applyTo(device);
    QTemporaryDir dir;
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        if (!directRun(device, dir.path()))
            state.SkipWithError("direct run failed");
        total += double(t.nsecsElapsed()) / 1e6;
        ++runs;
    }
    g_baselineMs = runs ? total / runs : 0;
}
// Wall-clock time is used because much of a run can be spent waiting for the device, which CPU
// time would not show.
BENCHMARK(BM_WorkflowsDirectBaseline)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_MacroRunner(benchmark::State &state)
{
    SimulatedVekDevice device;
    device.start();
    VekDeviceScenario::boilerRoom().applyTo(device);
    QTemporaryDir dir;
    // One runner serves all five runs, so building it is not part of the measured time.
    MacroRunner runner = makeRunner(device, dir.path());
    NoPrompts prompts;
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        if (!runner.run(macro(), device.portPath(), {}, prompts))
            state.SkipWithError("macro run failed");
        total += double(t.nsecsElapsed()) / 1e6;
        ++runs;
    }
    const double ms = runs ? total / runs : 0;
    // A macro run of 105 ms against a baseline of 100 ms gives 1.05, that is 5 % overhead.
    state.counters["ratio_vs_baseline"] = g_baselineMs > 0 ? ms / g_baselineMs : 0;
    std::printf("macro run %.1f ms, workflows called directly %.1f ms, ratio %.3f\n", ms, g_baselineMs,
                g_baselineMs > 0 ? ms / g_baselineMs : 0.0);
}
// Registered after the baseline because benchmarks run in registration order and this one reads
// g_baselineMs.
BENCHMARK(BM_MacroRunner)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // The application object has to exist before the benchmarks use Qt, which is why this file has
    // its own main().
    QCoreApplication app(argc, argv);
    return BenchFixtures::runBenchmarks(argc, argv);
}
