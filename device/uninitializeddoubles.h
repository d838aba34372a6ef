#pragma once

#include <QList>

#include <cstddef>

// A list of exactly count doubles whose contents are left for the caller to write, its pages
// handed over by the kernel in one call: a fresh process pays for every page it touches, so
// the list is not zero-filled first. A list of about a huge page or more that would get fresh
// pages gets them as huge pages from a huge-page boundary on (one fault per huge page instead
// of one per small page); memory the process already holds is used as it is. Empty when the
// memory cannot be had.
QList<double> uninitializedDoubles(qsizetype count);

// The size of a transparent huge page, 0 when the kernel offers none.
size_t transparentHugePageSize();

// How many bytes from the start of a list's points of pointBytes go on huge pages of hugePage
// bytes: the whole ones, and a last partial one when at most an eighth of it would stay unused.
size_t hugePageSpan(size_t pointBytes, size_t hugePage);
