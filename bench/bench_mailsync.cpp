// A sync with nothing new against the first sync of the same mailbox: 51 messages of 5 MB each
// in a Dovecot on loopback. Baseline: the first sync. Counters: the time ratio and the message
// bytes the second sync fetched.
//
// Staging under one reused file name against distinct names: 150 messages with one 1 MiB
// attachment each are staged, then 10 more; the cost per attachment of those last 10 is what
// a device that always mails "Messung.vek" pays once the folder holds 150 of them. Baseline:
// distinct names. Counters: seconds per attachment at the end for both, and their ratio.
#include "dovecotserver.h"
#include "benchfixtures.h"
#include "imapsyncservice.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {
using Clock = std::chrono::steady_clock;

QByteArray message(int index, qsizetype attachmentBytes, const QByteArray &name = {})
{
    QByteArray content(attachmentBytes, char('a' + index % 26));
    content.prepend(QByteArray::number(index));
    content.truncate(attachmentBytes);
    QByteArray m = "Subject: data\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                   "--b\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
                   "Content-Disposition: attachment; filename=\""
        + (name.isEmpty() ? "m" + QByteArray::number(index) + ".vek" : name) + "\"\r\n\r\n";
    const QByteArray encoded = content.toBase64();
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        m += encoded.mid(i, 76) + "\r\n";
    return m + "--b--\r\n";
}

void BM_SecondSyncNothingNew(benchmark::State &state)
{
    constexpr int messages = 51;
    constexpr qsizetype attachmentBytes = qsizetype(5) << 20;
    DovecotServer server;
    if (!server.start()) {
        state.SkipWithError(qPrintable(server.error()));
        return;
    }
    TestCertificates::trustInProcess(server.certificates().ca());
    qsizetype messageBytes = 0;
    for (int i = 0; i < messages; ++i) {
        const QByteArray m = message(i, attachmentBytes);
        messageBytes = m.size();
        if (!server.appendMessage(m)) {
            state.SkipWithError("append failed");
            return;
        }
    }
    QTemporaryDir download;
    MailAccountSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.login = DovecotServer::login();
    s.password = DovecotServer::password();
    s.port = server.tlsPort();
    s.downloadDirectory = download.path();

    double firstSecs = 0;
    double secondSecs = 0;
    qsizetype secondFetches = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const SyncResult first = ImapSyncService::synchronize(s);
        firstSecs = std::chrono::duration<double>(Clock::now() - t0).count();
        if (!first.success || first.downloadedCount != messages) {
            state.SkipWithError(qPrintable(first.message));
            return;
        }
        MailAccountSettings again = s;
        again.lastSeenUid = first.lastSeenUid;
        again.uidValidity = first.uidValidity;
        const qsizetype fetchesBefore = server.clientInput().count("UID FETCH");
        const auto t1 = Clock::now();
        const SyncResult second = ImapSyncService::synchronize(again);
        secondSecs = std::chrono::duration<double>(Clock::now() - t1).count();
        // The raw log is written by the server process: wait (bounded) for the second LOGOUT.
        for (int i = 0; i < 100 && server.clientInput().count(" LOGOUT\r\n") < 2; ++i)
            QThread::msleep(50);
        secondFetches = server.clientInput().count("UID FETCH") - fetchesBefore;
        if (!second.success) {
            state.SkipWithError(qPrintable(second.message));
            return;
        }
    }
    state.counters["first_sync_s"] = firstSecs;
    state.counters["second_sync_s"] = secondSecs;
    state.counters["ratio_second_vs_first"] = secondSecs / firstSecs;
    state.counters["second_fetches"] = double(secondFetches);
    state.counters["second_bytes_fetched"] = double(secondFetches * messageBytes);
}
BENCHMARK(BM_SecondSyncNothingNew)->Iterations(1)->Unit(benchmark::kMillisecond);

// Seconds per attachment of the last `tail` of `staged + tail` messages, each with one
// attachment of attachmentBytes, named "Messung.vek" (reused) or after the message; negative
// on failure with *error set.
double endCostPerAttachment(bool reused, int staged, int tail, qsizetype attachmentBytes, QString *error)
{
    DovecotServer server;
    if (!server.start()) {
        *error = server.error();
        return -1;
    }
    TestCertificates::trustInProcess(server.certificates().ca());
    const auto append = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            if (!server.appendMessage(message(i, attachmentBytes, reused ? QByteArray("Messung.vek") : QByteArray())))
                return false;
        }
        return true;
    };
    QTemporaryDir download;
    MailAccountSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.login = DovecotServer::login();
    s.password = DovecotServer::password();
    s.port = server.tlsPort();
    s.downloadDirectory = download.path();
    if (!append(0, staged)) {
        *error = QStringLiteral("append failed");
        return -1;
    }
    const SyncResult first = ImapSyncService::synchronize(s);
    if (!first.success || first.downloadedCount != staged) {
        *error = first.message;
        return -1;
    }
    if (!append(staged, staged + tail)) {
        *error = QStringLiteral("append failed");
        return -1;
    }
    s.lastSeenUid = first.lastSeenUid;
    s.uidValidity = first.uidValidity;
    const auto t0 = Clock::now();
    const SyncResult second = ImapSyncService::synchronize(s);
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    if (!second.success || second.downloadedCount != tail) {
        *error = second.message;
        return -1;
    }
    return secs / tail;
}

void BM_StagingOneReusedName(benchmark::State &state)
{
    constexpr int staged = 150;
    constexpr int tail = 10;
    constexpr qsizetype attachmentBytes = qsizetype(1) << 20;
    double distinct = 0;
    double reused = 0;
    for (auto _ : state) {
        QString error;
        distinct = endCostPerAttachment(false, staged, tail, attachmentBytes, &error);
        reused = distinct < 0 ? -1 : endCostPerAttachment(true, staged, tail, attachmentBytes, &error);
        if (reused < 0) {
            state.SkipWithError(qPrintable(error));
            return;
        }
    }
    state.counters["distinct_s_per_attachment"] = distinct;
    state.counters["reused_s_per_attachment"] = reused;
    state.counters["ratio_reused_vs_distinct"] = reused / distinct;
}
BENCHMARK(BM_StagingOneReusedName)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return BenchFixtures::runBenchmarks(argc, argv);
}
