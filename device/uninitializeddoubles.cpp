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

// The block comes from posix_memalign, so the list frees and reallocates it as it does its own.
QList<double> hugePageDoubles(qsizetype count, size_t hugePage, size_t span)
{
    const size_t blockBytes = qMax(kHeaderBytes + size_t(count) * sizeof(double), span);
    void *block = nullptr;
    if (::posix_memalign(&block, hugePage, blockBytes) != 0)
        return {};
    // Marked before anything is written: a page touched first would leave its range on small pages.
#if defined(MADV_HUGEPAGE)
    ::madvise(block, span, MADV_HUGEPAGE);
#endif
    populate(block, blockBytes);
    auto *header = static_cast<DoubleData *>(block);
    header->ref_.storeRelaxed(1);
    header->flags = {};
    header->alloc = count;
    double *data = DoubleData::dataStart(header, kAlignment);
    Q_ASSERT(reinterpret_cast<char *>(data) == static_cast<char *>(block) + kHeaderBytes);
    return QList<double>(QArrayDataPointer<double>(header, data, count));
}

} // namespace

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

size_t hugePageSpan(size_t blockBytes, size_t hugePage)
{
    size_t span = blockBytes & ~(hugePage - 1);
    if (blockBytes - span >= hugePage - hugePage / 8)
        span += hugePage;
    return span;
}

QList<double> uninitializedDoubles(qsizetype count)
{
    if (count <= 0)
        return {};
    if (const size_t hugePage = transparentHugePageSize()) {
        if (const size_t span = hugePageSpan(kHeaderBytes + size_t(count) * sizeof(double), hugePage))
            return hugePageDoubles(count, hugePage, span);
    }
    auto [header, data] = DoubleData::allocate(count);
    if (!header)
        return {};
    populate(data, size_t(count) * sizeof(double));
    return QList<double>(QArrayDataPointer<double>(header, data, count));
}
