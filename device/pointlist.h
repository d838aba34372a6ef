#pragma once

#include <QtGlobal>

#include <initializer_list>
#include <iterator>

// The points of one curve (times or values): doubles in one block of their own. Copies share the
// block until one of them is changed. A list from uninitialized() gets its pages from the kernel
// in one call, and large ones on huge pages.
class PointList
{
public:
    using value_type = double;
    using size_type = qsizetype;
    using iterator = double *;
    using const_iterator = const double *;

    PointList() noexcept = default;
    // count zeros.
    explicit PointList(qsizetype count);
    PointList(qsizetype count, double value);
    PointList(std::initializer_list<double> points);
    template<std::forward_iterator It>
    PointList(It first, It last)
    {
        const qsizetype count = qsizetype(std::distance(first, last));
        if (count > 0) {
            allocateOrFail(count);
            for (double *out = m_points; first != last; ++first)
                *out++ = double(*first);
            m_size = count;
        }
    }
    PointList(const PointList &other) noexcept;
    PointList(PointList &&other) noexcept;
    PointList &operator=(const PointList &other) noexcept;
    PointList &operator=(PointList &&other) noexcept;
    ~PointList();

    // Exactly count doubles whose contents are left for the caller to write, its pages handed
    // over by the kernel in one call: a fresh process pays for every page it touches, so the list
    // is not zero-filled first. A list of about a huge page or more that would get fresh pages
    // gets them as huge pages from a huge-page boundary on (one fault per huge page instead of
    // one per small page); memory the process already holds is used as it is. Empty when the
    // memory cannot be had.
    static PointList uninitialized(qsizetype count);

    qsizetype size() const noexcept { return m_size; }
    bool isEmpty() const noexcept { return m_size == 0; }
    qsizetype capacity() const noexcept;

    const double *constData() const noexcept { return m_points; }
    const double *data() const noexcept { return m_points; }
    double *data()
    {
        detach();
        return m_points;
    }

    double at(qsizetype i) const
    {
        Q_ASSERT(i >= 0 && i < m_size);
        return m_points[i];
    }
    double operator[](qsizetype i) const { return at(i); }
    double &operator[](qsizetype i)
    {
        Q_ASSERT(i >= 0 && i < m_size);
        return data()[i];
    }
    double first() const { return at(0); }
    double last() const { return at(m_size - 1); }
    double constFirst() const { return at(0); }
    double constLast() const { return at(m_size - 1); }

    const_iterator begin() const noexcept { return m_points; }
    const_iterator end() const noexcept { return m_points + m_size; }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }
    iterator begin() { return data(); }
    iterator end() { return data() + m_size; }

    // Room for capacity points in a block of this list's own.
    void reserve(qsizetype capacity);
    // New points are zeros.
    void resize(qsizetype count);
    void append(double point);
    void clear();

    friend bool operator==(const PointList &a, const PointList &b) noexcept
    {
        if (a.m_size != b.m_size)
            return false;
        if (a.m_points == b.m_points)
            return true;
        for (qsizetype i = 0; i < a.m_size; ++i) {
            if (!(a.m_points[i] == b.m_points[i]))
                return false;
        }
        return true;
    }
    friend bool operator!=(const PointList &a, const PointList &b) noexcept { return !(a == b); }

private:
    struct Block;

    // A fresh block of room for capacity points in place of this list's; its points are not set.
    bool allocate(qsizetype capacity);
    // The same, but a list that cannot have its memory fails as a QList does.
    void allocateOrFail(qsizetype capacity);
    // Takes over a block from malloc whose points start at points; frees it when that fails.
    bool adopt(void *allocation, double *points, qsizetype capacity);
    // Moves the points kept into a block of room for capacity points of this list's own.
    void reallocate(qsizetype capacity);
    void detach()
    {
        if (shared())
            reallocate(capacity());
    }
    bool shared() const noexcept;
    void release() noexcept;

    Block *m_block = nullptr;
    double *m_points = nullptr;
    qsizetype m_size = 0;
};
