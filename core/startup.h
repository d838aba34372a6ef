#pragma once

#include <QString>
#include <QStringList>

namespace Startup {

inline constexpr const char *kOrganizationName = "TalvencoInstruments";
inline constexpr const char *kApplicationName = "Merovan";

// The first argument after the program path whose suffix is "mcx" (any case),
// made absolute against baseDir; empty when there is none.
QString macroFileFromArguments(const QStringList &arguments, const QString &baseDir);

} // namespace Startup
