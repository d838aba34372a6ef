#pragma once

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

// Makes every write that grows a file past maxBytes fail with EFBIG ("File too large") for
// the life of the object, as a full disk would: the limit holds for root as well, needs no
// mount and touches nothing outside the process. The signal the kernel sends with it is
// ignored, so the write reports the error instead of ending the process.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t maxBytes)
    {
        m_valid = ::getrlimit(RLIMIT_FSIZE, &m_previous) == 0;
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_previous;
        limit.rlim_cur = maxBytes;
        m_valid = m_valid && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    bool isValid() const { return m_valid; }

    // What the system says about such a write, as the program reports it.
    static const char *reason() { return std::strerror(EFBIG); }

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = SIG_DFL;
    bool m_valid = false;
};
