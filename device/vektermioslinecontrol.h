#pragma once

#include "veklinecontrol.h"

#include <termios.h>

// termios and modem-line ioctls. A pseudo-terminal has no modem lines: there, and
// only there, failing RTS/DTR calls are tolerated.
class VekTermiosLineControl : public VekLineControl
{
public:
    bool readLineState(int fd) override;
    void sleepMs(int ms) override;
    bool setRts(int fd, bool on) override;
    bool waitOutputDrained(int fd, int timeoutMs) override;
    bool applyTargetState(int fd, int baud) override;
    void flush(int fd) override;

    static bool isPseudoTerminal(int fd);

private:
    bool modemLines(int fd, int request, int bits, const char *what);

    termios m_state {};
    bool m_haveState = false;
};
