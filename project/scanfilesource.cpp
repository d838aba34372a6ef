/*
 * Holds one process-wide pointer; release and acquire let a reader on another thread see the
 * finished source.
 */
#include "scanfilesource.h"

#include <atomic>

namespace {

std::atomic<const ScanFileSource *> g_source {nullptr};

} // namespace

void ScanFileSource::setCurrent(const ScanFileSource *source)
{
    g_source.store(source, std::memory_order_release);
}

const ScanFileSource *ScanFileSource::current()
{
    return g_source.load(std::memory_order_acquire);
}
