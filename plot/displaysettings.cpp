/*
 * Loads and saves the display switches through one table that pairs a settings key with a member
 * pointer, so both directions use the same keys. A switch left out of kSwitches would be neither
 * read nor written.
 */
#include "displaysettings.h"

#include <QSettings>

namespace {

struct Switch
{
    const char *key;
    bool DisplaySettings::*member;
};

constexpr Switch kSwitches[] = {
    {"Display/Grid", &DisplaySettings::grid},
    {"Display/ZeroLine", &DisplaySettings::zeroLine},
    {"Display/Resolution", &DisplaySettings::resolution},
    {"Display/TargetLimits", &DisplaySettings::targetLimits},
    {"Display/CurvesOverlapping", &DisplaySettings::curvesOverlapping},
};

} // namespace

DisplaySettings DisplaySettings::load(const QSettings &settings)
{
    DisplaySettings result;
    for (const Switch &s : kSwitches)
        result.*s.member = settings.value(QLatin1String(s.key), result.*s.member).toBool();
    return result;
}

DisplaySettings DisplaySettings::load()
{
    // A default-constructed QSettings takes its location from the organization and application
    // names, which must be set before this runs.
    const QSettings settings;
    return load(settings);
}

void DisplaySettings::save(QSettings &settings) const
{
    for (const Switch &s : kSwitches)
        settings.setValue(QLatin1String(s.key), this->*s.member);
}

void DisplaySettings::save() const
{
    QSettings settings;
    save(settings);
}
