#pragma once

#include <QByteArray>
#include <QIODevice>

// The device an AtomicFile writer fills: a buffered writer of the temporary file's descriptor
// that keeps the system's reason of a failed write (Qt's own buffered flush only knows
// "Unknown error"). Kernel-side copies may write handle() directly and report a failure here.
class AtomicFileDevice final : public QIODevice
{
public:
    explicit AtomicFileDevice(int fd);

    bool isSequential() const override { return true; }

    // The temporary file's descriptor; the buffer is written out first. -1 after a failure.
    int handle();
    // Writes out what is buffered; false when a write failed, now or before.
    bool flushBuffer();
    // Records a failed write done on handle(); the first failure is kept.
    void setFailure(int errorNumber);
    // errno of the first failed write, 0 while none failed.
    int failure() const { return m_failure; }

    // The errno every write is made to fail with (tests), 0 normally.
    static int injectedFailure();
    static void setInjectedFailure(int errorNumber);

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override;

private:
    bool writeOut(const char *data, qint64 size);

    int m_fd;
    QByteArray m_buffer;
    int m_failure = 0;
};
