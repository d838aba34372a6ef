#pragma once

#include <QList>

// A list of exactly count doubles whose contents are left for the caller to write, its pages
// handed over by the kernel in one call: a fresh process pays for every page it touches, so
// the list is not zero-filled first. A list of about a huge page or more that would get fresh
// pages gets them as huge pages from a huge-page boundary on (one fault per huge page instead
// of one per small page); memory the process already holds is used as it is. Empty when the
// memory cannot be had.
QList<double> uninitializedDoubles(qsizetype count);
