#pragma once

// Native line operations that programming the IrDA converter needs beyond what
// QSerialPort offers. Each call gets the port's native descriptor.
class VekLineControl
{
public:
    virtual ~VekLineControl() = default;

    // Reads the current line settings; false when the descriptor has none.
    virtual bool readLineState(int fd) = 0;
    virtual void sleepMs(int ms) = 0;
    // Sets (on) or clears the RTS line.
    virtual bool setRts(int fd, bool on) = 0;
    // Waits until the output queue is empty, at most timeoutMs.
    virtual bool waitOutputDrained(int fd, int timeoutMs) = 0;
    // Applies the target rate to the settings read before, without hardware or
    // software flow control, and asserts DTR and RTS.
    virtual bool applyTargetState(int fd, int baud) = 0;
    // Discards both queues; the result is not evaluated.
    virtual void flush(int fd) = 0;
};
