#pragma once

// The answer timeouts of the panel's exchanges with a device, in milliseconds. The defaults are
// the panel's own values; tests pass shorter ones. Pauses between frames are part of the
// sequences and stay fixed.

struct BlePanelTiming
{
    // Connect start-up.
    int nameMs = 3600;
    int startupWakeupMs = 2600;
    int authMs = 2600;
    int serialMs = 2600;
    int initialRcMs = 3200;

    // Remote-control commands.
    int idleWakeupMs = 1900;
    int buttonDrainMs = 1800;
    int buttonRefreshMs = 2200;
    int editDrainMs = 1800;
    int editFirstRefreshMs = 2400;
    int editRefreshMs = 4200;
    int pollMs = 1500;
    int refreshMs = 4200;
};
