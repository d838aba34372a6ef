// Helper process for the kill cases of an atomic write: a process killed at a step of
// AtomicFile::write, as a crash or a kill -9 ends it.
//
//   atomicwrite_child <step> <target> <bytes>
//
// Writes <bytes> bytes of 'n' to <target> (more than 512 KiB for mid-write). <step>:
//   none          writes and exits 0
//   mid-write     SIGKILL after half of the content was written
//   before-rename SIGKILL once the temporary is named, before it replaces the target
//   hold          prints "linked" once the temporary is named, then waits for its end
#include "atomicfile.h"

#include <QByteArray>
#include <QIODevice>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
const char *g_step = "none";
}

// The rename of the temporary over its target: the last step of a write. Defined here, it
// takes the place of the C library's for the writer linked into this program.
extern "C" int rename(const char *from, const char *to)
{
    if (std::strcmp(g_step, "before-rename") == 0)
        ::raise(SIGKILL);
    if (std::strcmp(g_step, "hold") == 0) {
        std::fputs("linked\n", stdout);
        std::fflush(stdout);
        for (;;)
            ::pause();
    }
    return ::renameat(AT_FDCWD, from, AT_FDCWD, to);
}

int main(int argc, char **argv)
{
    if (argc != 4)
        return 2;
    g_step = argv[1];
    const QByteArray content(QByteArray(argv[3]).toLongLong(), 'n');
    const bool midWrite = std::strcmp(g_step, "mid-write") == 0;
    const AtomicFile::Result result = AtomicFile::write(QString::fromLocal8Bit(argv[2]), [&](QIODevice &device, QString *) {
        const qsizetype half = content.size() / 2;
        if (device.write(content.constData(), half) != half)
            return false;
        // A half larger than the device's buffer is in the file by now.
        if (midWrite)
            ::raise(SIGKILL);
        return device.write(content.constData() + half, content.size() - half) == content.size() - half;
    });
    return result.ok ? 0 : 1;
}
