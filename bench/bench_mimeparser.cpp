#include "benchmemory.h"
#include "mimeparser.h"

#include <QByteArray>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>

// Heap accounting for the peak-memory figure: every allocation of the process passes here.

namespace {

using Clock = std::chrono::steady_clock;

struct Mail
{
    QByteArray message;
    QByteArray base64; // the attachment's body as it stands in the message
};

// A device mail of about the given size: a short text part and one base64 .vek attachment
// in lines of 76 characters.
Mail deviceMail(qint64 messageBytes)
{
    QByteArray payload(qsizetype(messageBytes * 3 / 4 * 76 / 78), Qt::Uninitialized);
    quint32 state = 12345;
    for (char &c : payload) {
        state = state * 1103515245u + 12345u;
        c = char(state >> 16);
    }
    const QByteArray encoded = payload.toBase64();
    Mail mail;
    mail.base64.reserve(encoded.size() / 76 * 78 + 78);
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        mail.base64 += encoded.mid(i, 76) + "\r\n";
    mail.message = "From: logger@example.net\r\nMIME-Version: 1.0\r\n"
                   "Content-Type: multipart/mixed; boundary=\"==b==\"\r\n\r\n"
                   "--==b==\r\nContent-Type: text/plain\r\n\r\nMeasurement data attached.\r\n"
                   "--==b==\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
                   "Content-Disposition: attachment; filename=\"Data - 01-02-2024_10-00-00.vek\"\r\n\r\n" +
                   mail.base64 + "--==b==--\r\n";
    return mail;
}

double secondsToParse(const QByteArray &message, qsizetype *decoded = nullptr)
{
    const auto t0 = Clock::now();
    const QList<VekAttachment> found = MimeParser::extractVekAttachments(message);
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    if (decoded)
        *decoded = found.isEmpty() ? -1 : found.first().content.size();
    benchmark::DoNotOptimize(found.size());
    return secs;
}

// The whole parse against QByteArray::fromBase64 of the attachment's body, in the same run.
void BM_ParseVsFromBase64(benchmark::State &state)
{
    const Mail mail = deviceMail(state.range(0) * 1000 * 1000);
    double parseSecs = 0;
    double baselineSecs = 0;
    long long peak = 0;
    qsizetype decoded = 0;
    for (auto _ : state) {
        const long long before = BenchMemory::current();
        BenchMemory::resetPeak();
        parseSecs += secondsToParse(mail.message, &decoded);
        peak = qMax(peak, BenchMemory::peak() - before);
        state.PauseTiming();
        const auto b0 = Clock::now();
        const QByteArray direct = QByteArray::fromBase64(mail.base64);
        baselineSecs += std::chrono::duration<double>(Clock::now() - b0).count();
        benchmark::DoNotOptimize(direct.size());
        if (direct.size() != decoded)
            state.SkipWithError("attachment not decoded whole");
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["message_MB"] = double(mail.message.size()) / 1e6;
    state.counters["parse_ms"] = parseSecs / n * 1000;
    state.counters["fromBase64_ms"] = baselineSecs / n * 1000;
    state.counters["parse_vs_fromBase64"] = parseSecs / baselineSecs;
    // The message itself plus everything the parse allocates on top of it.
    state.counters["peak_vs_message"] = double(mail.message.size() + peak) / double(mail.message.size());
}
BENCHMARK(BM_ParseVsFromBase64)->Arg(25)->Arg(50)->Iterations(5)->Unit(benchmark::kMillisecond);

// Time of a 50 MB message against a 25 MB one, measured alternately in the same run; the best
// of each, so that a busy machine disturbs the ratio less.
void BM_Scaling(benchmark::State &state)
{
    const Mail small = deviceMail(25 * 1000 * 1000);
    const Mail large = deviceMail(50 * 1000 * 1000);
    double smallSecs = 1e9;
    double largeSecs = 1e9;
    for (auto _ : state) {
        smallSecs = qMin(smallSecs, secondsToParse(small.message));
        largeSecs = qMin(largeSecs, secondsToParse(large.message));
    }
    state.counters["best_25_ms"] = smallSecs * 1000;
    state.counters["best_50_ms"] = largeSecs * 1000;
    state.counters["ratio_50_vs_25"] = largeSecs / smallSecs;
}
BENCHMARK(BM_Scaling)->Iterations(8)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
