#pragma once

#include <QString>

// The user's display limits in the settings group "restrictions": the keys, their defaults
// and the ranges the dialog accepts. Every read goes to the settings store.
class RestrictionSettings
{
public:
    enum Kind { MaxParameterSets, MaxCurves, MaxOverlappingCurves };
    static constexpr int kCount = 3;

    struct Limit
    {
        const char *key;
        int defaultValue;
        int bottom;
        int top;
    };

    static const Limit &limit(Kind kind);
    static QString key(Kind kind) { return QLatin1String(limit(kind).key); }

    static int value(Kind kind);
    static void setValue(Kind kind, int value);

    // The cap on checked channels, 15 when unset.
    static int maxParameterSets() { return value(MaxParameterSets); }
    static int maxCurves() { return value(MaxCurves); }
    static int maxOverlappingCurves() { return value(MaxOverlappingCurves); }
};
