// Counts the bytes held on the heap and their peak, for the benchmarks that report memory:
// malloc and its relatives are replaced by counting wrappers around glibc's own.
#include "benchmemory.h"

#include <atomic>
#include <cstddef>
#include <malloc.h>

extern "C" {
// The wrappers must call these entry points, because calling malloc from inside malloc would
// recurse without end.
void *__libc_malloc(size_t);
void __libc_free(void *);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *__libc_memalign(size_t, size_t);
}

namespace {
std::atomic<long long> g_current{0};
std::atomic<long long> g_peak{0};

// Counts the usable size, which may exceed the request; uncounted() subtracts the same measure, so
// the two balance.
void counted(void *p)
{
    if (!p)
        return;
    // fetch_add returns the total before the addition, so the size is added again to get the new
    // one.
    const long long now = g_current.fetch_add(static_cast<long long>(malloc_usable_size(p))) +
                          static_cast<long long>(malloc_usable_size(p));
    long long peak = g_peak.load();
    // A failed exchange reloads peak, and the loop ends once another thread has stored a value at
    // least as high.
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
}

void uncounted(void *p)
{
    if (p)
        g_current.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
}
} // namespace

extern "C" {
void *malloc(size_t n)
{
    void *p = __libc_malloc(n);
    counted(p);
    return p;
}
void free(void *p)
{
    // Must come before the release, since the block's size cannot be read afterwards.
    uncounted(p);
    __libc_free(p);
}
void *calloc(size_t n, size_t s)
{
    void *p = __libc_calloc(n, s);
    counted(p);
    return p;
}
void *realloc(void *old, size_t n)
{
    uncounted(old);
    void *p = __libc_realloc(old, n);
    // A failed realloc leaves the old block valid, so it is counted again; with n of 0, null means
    // it was freed.
    if (p)
        counted(p);
    else if (old && n != 0)
        counted(old);
    return p;
}
void *memalign(size_t a, size_t n)
{
    void *p = __libc_memalign(a, n);
    counted(p);
    return p;
}
void *aligned_alloc(size_t a, size_t n)
{
    // Goes through the wrapper above, which does the counting, so counting here too would double
    // it.
    return memalign(a, n);
}
int posix_memalign(void **out, size_t a, size_t n)
{
    *out = memalign(a, n);
    return *out ? 0 : 12;
}
}

namespace BenchMemory {

long long current()
{
    return g_current.load();
}

void resetPeak()
{
    g_peak.store(g_current.load());
}

long long peak()
{
    return g_peak.load();
}

} // namespace BenchMemory
