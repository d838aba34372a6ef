#include "pointlist.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <new>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

namespace {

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

// malloc maps a block of more than this apart from its heap whatever its threshold has grown
// to, and unmaps it when freed (mallopt(3): the dynamic threshold stops at this size).
constexpr size_t kAlwaysMappedBytes = 4 * 1024 * 1024 * sizeof(long) + 1;

// A block from malloc for bytes of points that start on a huge-page boundary (*points), its
// first span bytes from there marked for huge pages, all its pages there handed over. The block
// is one of malloc's own mappings: the slack before the points is never touched, and the heap
// is neither grown nor marked for huge pages. Null when the memory cannot be had.
void *hugePageBlock(size_t bytes, size_t hugePage, size_t span, double **points)
{
    void *block = std::malloc(std::max(hugePage + std::max(bytes, span), kAlwaysMappedBytes));
    if (!block)
        return nullptr;
    *points = reinterpret_cast<double *>((quintptr(block) + hugePage - 1) & ~quintptr(hugePage - 1));
    // Marked before anything is written there: a page touched first would leave its range on
    // small pages.
#if defined(MADV_HUGEPAGE)
    ::madvise(*points, span, MADV_HUGEPAGE);
#endif
    populate(*points, std::max(bytes, span));
    return block;
}

} // namespace

struct PointList::Block
{
    std::atomic<int> refs{1};
    qsizetype capacity = 0;
    // What free() is given: the points may start further on.
    void *allocation = nullptr;

    ~Block() { std::free(allocation); }
};

PointList::PointList(qsizetype count)
    : PointList(count, 0.0)
{
}

PointList::PointList(qsizetype count, double value)
{
    if (count > 0) {
        allocateOrFail(count);
        std::fill_n(m_points, count, value);
        m_size = count;
    }
}

PointList::PointList(std::initializer_list<double> points)
    : PointList(points.begin(), points.end())
{
}

PointList::PointList(const PointList &other) noexcept
    : m_block(other.m_block)
    , m_points(other.m_points)
    , m_size(other.m_size)
{
    if (m_block)
        m_block->refs.fetch_add(1, std::memory_order_relaxed);
}

PointList::PointList(PointList &&other) noexcept
    : m_block(std::exchange(other.m_block, nullptr))
    , m_points(std::exchange(other.m_points, nullptr))
    , m_size(std::exchange(other.m_size, 0))
{
}

PointList &PointList::operator=(const PointList &other) noexcept
{
    if (other.m_block)
        other.m_block->refs.fetch_add(1, std::memory_order_relaxed);
    release();
    m_block = other.m_block;
    m_points = other.m_points;
    m_size = other.m_size;
    return *this;
}

PointList &PointList::operator=(PointList &&other) noexcept
{
    if (this != &other) {
        release();
        m_block = std::exchange(other.m_block, nullptr);
        m_points = std::exchange(other.m_points, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

PointList::~PointList()
{
    release();
}

qsizetype PointList::capacity() const noexcept
{
    return m_block ? m_block->capacity : 0;
}

bool PointList::shared() const noexcept
{
    return m_block && m_block->refs.load(std::memory_order_acquire) > 1;
}

void PointList::release() noexcept
{
    if (m_block && m_block->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete m_block;
    m_block = nullptr;
    m_points = nullptr;
    m_size = 0;
}

bool PointList::allocate(qsizetype capacity)
{
    release();
    if (capacity <= 0 || size_t(capacity) > std::numeric_limits<size_t>::max() / sizeof(double))
        return false;
    void *points = std::malloc(size_t(capacity) * sizeof(double));
    return points && adopt(points, static_cast<double *>(points), capacity);
}

void PointList::allocateOrFail(qsizetype capacity)
{
    if (!allocate(capacity))
        qBadAlloc();
}

void PointList::reallocate(qsizetype capacity)
{
    const qsizetype kept = std::min(m_size, capacity);
    PointList moved;
    if (capacity > 0) {
        moved.allocateOrFail(capacity);
        if (kept > 0)
            std::memcpy(moved.m_points, m_points, size_t(kept) * sizeof(double));
        moved.m_size = kept;
    }
    *this = std::move(moved);
}

void PointList::reserve(qsizetype capacity)
{
    if (capacity > this->capacity() || (shared() && capacity > 0))
        reallocate(std::max(capacity, m_size));
}

void PointList::resize(qsizetype count)
{
    count = std::max<qsizetype>(count, 0);
    if (count > capacity())
        reallocate(count);
    else
        detach();
    if (count > m_size)
        std::fill(m_points + m_size, m_points + count, 0.0);
    m_size = count;
}

void PointList::append(double point)
{
    if (m_size == capacity())
        reallocate(std::max<qsizetype>(16, m_size * 2));
    else
        detach();
    m_points[m_size++] = point;
}

void PointList::clear()
{
    if (shared())
        release();
    m_size = 0;
}

bool PointList::adopt(void *allocation, double *points, qsizetype capacity)
{
    release();
    auto *block = new (std::nothrow) Block;
    if (!block) {
        std::free(allocation);
        return false;
    }
    block->capacity = capacity;
    block->allocation = allocation;
    m_block = block;
    m_points = points;
    return true;
}

PointList PointList::uninitialized(qsizetype count)
{
    PointList list;
    if (count <= 0 || !list.allocate(count))
        return list;
    const size_t bytes = size_t(count) * sizeof(double);
    // Memory the process already holds costs no first touch; fresh pages are traded for huge ones.
    if (const size_t hugePage = transparentHugePageSize()) {
        const size_t span = hugePageSpan(bytes, hugePage);
        if (span && !lastPageResident(list.m_points, bytes)) {
            double *points = nullptr;
            if (void *block = hugePageBlock(bytes, hugePage, span, &points)) {
                if (list.adopt(block, points, count))
                    list.m_size = count;
                return list;
            }
        }
    }
    populate(list.m_points, bytes);
    list.m_size = count;
    return list;
}
