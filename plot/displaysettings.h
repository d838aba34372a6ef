#pragma once

class QSettings;

// The five display switches of the plot, kept in the main settings store.
struct DisplaySettings
{
    bool grid = false;
    bool zeroLine = true;
    bool resolution = false;
    bool targetLimits = false;
    bool curvesOverlapping = false;

    // Missing keys keep the defaults above.
    static DisplaySettings load(const QSettings &settings);
    static DisplaySettings load();
    // Always writes all five switches.
    void save(QSettings &settings) const;
    void save() const;

    bool operator==(const DisplaySettings &) const = default;
};
