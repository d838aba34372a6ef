#include "uninitializeddoubles.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

using DoubleData = QTypedArrayData<double>;
constexpr size_t kAlignment = alignof(DoubleData::AlignmentDummy);
constexpr size_t kHeaderBytes = (sizeof(QArrayData) + kAlignment - 1) & ~(kAlignment - 1);

// Asks the kernel for all pages of a range in one call rather than one fault per page.
void populate(const void *begin, size_t bytes)
{
#if defined(MADV_POPULATE_WRITE)
    const quintptr page = quintptr(::sysconf(_SC_PAGESIZE));
    const quintptr first = (quintptr(begin) + page - 1) & ~(page - 1);
    const quintptr last = (quintptr(begin) + quintptr(bytes)) & ~(page - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void *>(first), last - first, MADV_POPULATE_WRITE);
#else
    Q_UNUSED(begin);
    Q_UNUSED(bytes);
#endif
}

// Whether the last whole page of a range is in memory already; true for a range without one.
// The last: an allocator may have written the first bytes of a fresh block (a sanitizer's does).
bool lastPageResident(const void *begin, size_t bytes)
{
    const quintptr page = quintptr(::sysconf(_SC_PAGESIZE));
    const quintptr last = (quintptr(begin) + quintptr(bytes)) & ~(page - 1);
    if (last < quintptr(begin) + page)
        return true;
    unsigned char state = 0;
    return ::mincore(reinterpret_cast<void *>(last - page), page, &state) != 0 || (state & 1);
}

// malloc maps a block of more than this apart from its heap whatever its threshold has grown
// to, and unmaps it when freed (mallopt(3): the dynamic threshold stops at this size).
constexpr size_t kAlwaysMappedBytes = 4 * 1024 * 1024 * sizeof(long) + 1;

// The points from a huge-page boundary on, the list's header in the slack before it, all in one
// block from malloc that the list frees and reallocates as it does its own; to the list the
// slack is room to prepend. The block is one of malloc's own mappings: its slack is never
// touched but for the header's page, and the heap is neither grown nor marked for huge pages.
QList<double> hugePageDoubles(qsizetype count, size_t hugePage, size_t span)
{
    const size_t bytes = size_t(count) * sizeof(double);
    void *block = std::malloc(qMax(kHeaderBytes + hugePage + qMax(bytes, span), kAlwaysMappedBytes));
    if (!block)
        return {};
    auto *header = static_cast<DoubleData *>(block);
    double *start = DoubleData::dataStart(header, kAlignment);
    auto *data = reinterpret_cast<double *>((quintptr(start) + hugePage - 1) & ~quintptr(hugePage - 1));
    // Marked before anything is written there: a page touched first would leave its range on
    // small pages.
#if defined(MADV_HUGEPAGE)
    ::madvise(data, span, MADV_HUGEPAGE);
#endif
    populate(data, qMax(bytes, span));
    header->ref_.storeRelaxed(1);
    header->flags = {};
    header->alloc = (data - start) + count;
    return QList<double>(QArrayDataPointer<double>(header, data, count));
}

// The size of a transparent huge page, 0 when the kernel offers none.
size_t transparentHugePageSize()
{
#if defined(MADV_HUGEPAGE)
    static const size_t size = [] {
        const int fd = ::open("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return size_t(0);
        char text[32] = {};
        const ssize_t got = ::read(fd, text, sizeof text - 1);
        ::close(fd);
        if (got <= 0)
            return size_t(0);
        const unsigned long long value = std::strtoull(text, nullptr, 10);
        // Page sizes are powers of two; anything else is no size to align to.
        return value && !(value & (value - 1)) ? size_t(value) : size_t(0);
    }();
    return size;
#else
    return 0;
#endif
}

// How many bytes from the start of a list's points of pointBytes go on huge pages of hugePage
// bytes: the whole ones, and a last partial one when at most an eighth of it would stay unused.
size_t hugePageSpan(size_t pointBytes, size_t hugePage)
{
    size_t span = pointBytes & ~(hugePage - 1);
    if (pointBytes - span >= hugePage - hugePage / 8)
        span += hugePage;
    return span;
}

} // namespace

QList<double> uninitializedDoubles(qsizetype count)
{
    if (count <= 0)
        return {};
    auto [header, data] = DoubleData::allocate(count);
    if (!header)
        return {};
    const size_t bytes = size_t(count) * sizeof(double);
    // Memory the process already holds costs no first touch; fresh pages are traded for huge ones.
    if (const size_t hugePage = transparentHugePageSize()) {
        const size_t span = hugePageSpan(bytes, hugePage);
        if (span && !lastPageResident(data, bytes)) {
            QList<double> huge = hugePageDoubles(count, hugePage, span);
            if (huge.size() == count) {
                DoubleData::deallocate(header);
                return huge;
            }
        }
    }
    populate(data, bytes);
    return QList<double>(QArrayDataPointer<double>(header, data, count));
}
