#pragma once

#include <QString>
#include <QStringList>

namespace Startup {

inline constexpr const char *kOrganizationName = "TalvencoInstruments";
inline constexpr const char *kApplicationName = "Merovan";

// The first argument after the program path whose suffix is "mcx" (any case),
// made absolute against baseDir; empty when there is none.
QString macroFileFromArguments(const QStringList &arguments, const QString &baseDir);

// Lets the allocator's heaps grow in large steps; called first thing in the process. The start
// builds a large tree on many threads at once, and a heap that grows a page at a time changes
// the process's memory map each time, which stalls every other thread's page faults.
void growHeapsInLargeSteps();

} // namespace Startup
