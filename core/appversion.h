/*
 * Keeps the version and build number as compile-time constants and forms the display texts from
 * them, so both texts follow when a constant changes.
 */
#pragma once

#include <QString>

namespace AppVersion {
inline constexpr const char *kVersion = "1.0.0";
inline constexpr int kBuildNumber = 25;

// "Version 1.0.0 Build 25"
inline QString versionText()
{
    return QStringLiteral("Version %1 Build %2").arg(QString::fromLatin1(kVersion)).arg(kBuildNumber);
}

// "Merovan (Version 1.0.0 Build 25)"
inline QString displayName(const QString &applicationName)
{
    return QStringLiteral("%1 (%2)").arg(applicationName, versionText());
}
} // namespace AppVersion
