#pragma once

#include <QtGlobal>

#include <cstddef>

// A 64-bit checksum of bytes fed in pieces of any size; the same bytes give the same value
// however they are cut. Made to catch damaged cache files at memory speed, not to withstand
// anyone who crafts a file: eight lanes take 64 bytes at a time, each adding the 32 by 32 bit
// product of its data mixed with a key and its neighbour's plain data, scrambled every KiB.
class CacheChecksum
{
public:
    CacheChecksum();

    void add(const void *data, size_t bytes);
    // Of everything added so far; adding may go on afterwards.
    quint64 value() const;

    static quint64 of(const void *data, size_t bytes);

private:
    void addStripes(const unsigned char *data, size_t stripes);

    quint64 m_lanes[8];
    unsigned char m_pending[64];
    size_t m_pendingBytes = 0;
    unsigned m_stripe = 0; // within the current KiB
    quint64 m_total = 0;
};
