#include "restrictionsettings.h"

#include <QSettings>

namespace {

constexpr RestrictionSettings::Limit kLimits[RestrictionSettings::kCount] = {
    {"restrictions/maxParameterSets", 15, 1, 128},
    {"restrictions/maxCurves", 100, 1, 256},
    // The default lies above the dialog's range; it is shown and kept as loaded.
    {"restrictions/maxOverlappingCurves", 99, 1, 64},
};

} // namespace

const RestrictionSettings::Limit &RestrictionSettings::limit(Kind kind)
{
    return kLimits[kind];
}

int RestrictionSettings::value(Kind kind)
{
    return QSettings().value(key(kind), limit(kind).defaultValue).toInt();
}

void RestrictionSettings::setValue(Kind kind, int value)
{
    QSettings().setValue(key(kind), value);
}
