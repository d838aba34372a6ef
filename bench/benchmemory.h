#pragma once

// Heap use of the running benchmark; linking benchmemory.cpp replaces malloc and its relatives.
namespace BenchMemory {

// Bytes held now.
long long current();
// Starts a new peak at what is held now.
void resetPeak();
// The most bytes held since the last resetPeak().
long long peak();

} // namespace BenchMemory
