// Helper process for the reader test: reads each legacy file given as argument in both modes
// with the process's data segment limited to 128 MB, and prints the error texts and the
// largest single allocation that was asked for while reading.
#include "legacyzulimporter.h"

#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZUL_CHILD_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZUL_CHILD_SANITIZED 1
#endif
#endif

namespace {
std::atomic<size_t> g_largest{0};
std::atomic<bool> g_counting{false};
} // namespace

// The sanitizers own malloc; the test does not run this helper under them.
#ifndef ZUL_CHILD_SANITIZED
// Every malloc and realloc of the process, Qt's included, passes here: a failed request
// counts as well, since a release build of Qt lets a failed reserve go by unnoticed.
extern "C" void *__libc_malloc(size_t size);
extern "C" void *__libc_realloc(void *ptr, size_t size);

namespace {
void note(size_t size)
{
    if (!g_counting.load(std::memory_order_relaxed))
        return;
    size_t seen = g_largest.load(std::memory_order_relaxed);
    while (size > seen && !g_largest.compare_exchange_weak(seen, size)) {
    }
}
} // namespace

extern "C" void *malloc(size_t size)
{
    note(size);
    return __libc_malloc(size);
}

extern "C" void *realloc(void *ptr, size_t size)
{
    note(size);
    return __libc_realloc(ptr, size);
}
#endif

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    const rlim_t limit = rlim_t(128) << 20;
    const rlimit lim{limit, limit};
    if (setrlimit(RLIMIT_DATA, &lim) != 0)
        return 3;
    // Shows that the limit bites: twice the limit cannot be had.
    void *probe = std::malloc(size_t(limit) * 2);
    if (probe) {
        std::free(probe);
        return 4;
    }
    std::puts("limit holds");
    for (int i = 1; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        for (LegacyZulImporter::ReadMode mode : {LegacyZulImporter::ReadMode::Full, LegacyZulImporter::ReadMode::HeadersOnly}) {
            g_counting = true;
            const LegacyZulImporter::ParseResult r = LegacyZulImporter::parseZulFile(path, mode);
            g_counting = false;
            std::puts(r.ok ? "ok" : r.error.toUtf8().constData());
        }
    }
    std::printf("largest allocation %zu\n", g_largest.load());
    return 0;
}
