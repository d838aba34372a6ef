// Preloaded into a child process: counts the file-system steps that change files below one
// folder and kills the process just before step N, as a crash or a power cut would.
//
//   MEROVAN_KILL_ROOT  absolute folder whose files are watched (nothing else counts)
//   MEROVAN_KILL_AT    the step before which the process is killed; 0 or unset: never
//   MEROVAN_KILL_LOG   optional file that receives one line "<n> <call> <path>" per step
//
// Steps: opens that may create or change a file, write, pwrite, writev, fsync, fdatasync,
// ftruncate, rename, link, unlink, mkdir, rmdir, copy_file_range and sendfile.
#undef _FORTIFY_SOURCE
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdarg.h>
#include <atomic>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

// Size of the descriptor table; descriptors at or above it count as unwatched.
#define MAX_TRACKED_FD 65536

// Watched folder without trailing slashes; stays empty when the variable is missing, relative or
// too long.
static char s_root[PATH_MAX];
extern "C" {

// Zero means no folder is set, and then no path matches.
static size_t s_rootLength;
static long s_killAt;
static int s_logFd = -1;
// Shared by all threads of the process, hence atomic; static storage starts it at 0.
static std::atomic<long> s_steps;
// One mark per descriptor number: nonzero when it was opened below the root. Calls that get only a
// descriptor rely on it.
static std::atomic<char> s_tracked[MAX_TRACKED_FD];
static int s_ready;

// Finds the next definition of the symbol after this library. Calling the plain name inside a
// wrapper would call the wrapper itself again without end.
#define REAL(name) (reinterpret_cast<decltype(&name)>(dlsym(RTLD_NEXT, #name)))

// Reads the environment once. Besides the constructor, openCommon and step call it, because
// another library's initialisation may open files before this library's constructor has run.
static void setUp(void)
{
    if (s_ready)
        return;
    s_ready = 1;
    const char *root = getenv("MEROVAN_KILL_ROOT");
    if (root && root[0] == '/' && strlen(root) < sizeof s_root) {
        strcpy(s_root, root);
        s_rootLength = strlen(s_root);
        // underRoot expects a slash or the end right after the root, so "/tmp/x//" has to become
        // "/tmp/x". The loop stops at one character to keep "/" itself.
        while (s_rootLength > 1 && s_root[s_rootLength - 1] == '/')
            s_root[--s_rootLength] = '\0';
    }
    const char *at = getenv("MEROVAN_KILL_AT");
    // Text that is not a number gives 0, which means never kill.
    s_killAt = at ? strtol(at, nullptr, 10) : 0;
    const char *log = getenv("MEROVAN_KILL_LOG");
    // The raw system call goes round the open wrapper, so the log is neither counted nor tracked.
    // O_APPEND adds to lines that are already there.
    if (log && log[0])
        s_logFd = (int)syscall(SYS_openat, AT_FDCWD, log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

__attribute__((constructor)) static void killShimInit(void)
{
    setUp();
}

// Compares path text after putting the working directory before a relative path. Dots and symbolic
// links are not resolved, so the root must be spelled the way the process spells its paths.
static int underRoot(const char *path)
{
    if (!s_rootLength || !path)
        return 0;
    char absolute[PATH_MAX];
    if (path[0] != '/') {
        if (!getcwd(absolute, sizeof absolute))
            return 0;
        size_t n = strlen(absolute);
        // Room is needed for the joining slash and the final zero byte; a path that does not fit
        // counts as outside.
        if (n + 1 + strlen(path) >= sizeof absolute)
            return 0;
        absolute[n] = '/';
        strcpy(absolute + n + 1, path);
        path = absolute;
    }
    // The check of the next character keeps "/tmp/ab" from matching the root "/tmp/a".
    return strncmp(path, s_root, s_rootLength) == 0 && (path[s_rootLength] == '/' || path[s_rootLength] == '\0');
}

static int tracked(int fd)
{
    return fd >= 0 && fd < MAX_TRACKED_FD && s_tracked[fd].load();
}

// An absolute path ignores dirfd, as the kernel does. Otherwise the folder's mark decides, which
// works because openCommon also marks folders opened for reading.
static int atUnderRoot(int dirfd, const char *path)
{
    if (!path)
        return 0;
    if (path[0] == '/' || dirfd == AT_FDCWD)
        return underRoot(path);
    return tracked(dirfd);
}

static void track(int fd, int on)
{
    if (fd >= 0 && fd < MAX_TRACKED_FD)
        s_tracked[fd].store(char(on));
}

// One step: logged, and the process ends here when it is the chosen one.
static void step(const char *call, const char *path)
{
    setUp();
    // fetch_add returns the old value, so the first step is 1, and threads that arrive together
    // get different numbers.
    const long n = s_steps.fetch_add(1) + 1;
    // The line is written before the kill, so the last line of a killed run names the call that
    // did not happen.
    if (s_logFd >= 0) {
        char line[PATH_MAX + 64];
        // snprintf returns the length the full text would have had, so the write below is capped
        // at what the buffer holds.
        const int length = snprintf(line, sizeof line, "%ld %s %s\n", n, call, path ? path : "-");
        if (length > 0)
            (void)syscall(SYS_write, s_logFd, line, (size_t)(length < (int)sizeof line ? length : (int)sizeof line - 1));
    }
    // SIGKILL can't be caught: no exit handlers run and unflushed stdio buffers are lost, while
    // data already handed to the kernel stays.
    if (s_killAt > 0 && n == s_killAt)
        syscall(SYS_kill, getpid(), SIGKILL);
}

static int changesFile(int flags)
{
    // O_RDONLY is 0, so a pure read open is no step. __O_TMPFILE is compared in full because a
    // test for any shared bit could also match other flags.
    return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0 || (flags & __O_TMPFILE) == __O_TMPFILE;
}

static const char *fdName(int fd, char *buffer, size_t size)
{
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    // readlink adds no terminating zero, hence size - 1 and the line below; on failure the name is
    // empty.
    const ssize_t n = readlink(link, buffer, size - 1);
    buffer[n > 0 ? n : 0] = '\0';
    return buffer;
}

static void fdStep(const char *call, int fd)
{
    char name[PATH_MAX];
    step(call, fdName(fd, name, sizeof name));
}

static int openCommon(const char *call, int dirfd, const char *path, int flags, mode_t mode)
{
    setUp();
    // Decided once, for both the step before the open and the mark after it.
    const int watched = atUnderRoot(dirfd, path);
    if (watched && changesFile(flags))
        step(call, path);
    const int fd = (int)syscall(SYS_openat, dirfd, path, flags, mode);
    if (fd < 0)
        return -1; // errno set by syscall()
    // Read-only opens are marked too, so an fsync on a folder counts. Storing 0 for unwatched
    // files clears a mark left from an earlier use of the number.
    track(fd, watched);
    return fd;
}

static mode_t modeArgument(int flags, va_list args)
{
    // The mode argument exists only with these flags; fetching it otherwise would be undefined
    // behaviour.
    return (flags & O_CREAT) || (flags & __O_TMPFILE) == __O_TMPFILE ? (mode_t)va_arg(args, int) : 0;
}

int open(const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    return openCommon("open", AT_FDCWD, path, flags, mode);
}

int open64(const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    // The 64-bit variant logs the same call name and differs only in O_LARGEFILE.
    return openCommon("open", AT_FDCWD, path, flags | O_LARGEFILE, mode);
}

int openat(int dirfd, const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    return openCommon("openat", dirfd, path, flags, mode);
}

int openat64(int dirfd, const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeArgument(flags, args);
    va_end(args);
    return openCommon("openat", dirfd, path, flags | O_LARGEFILE, mode);
}

int creat(const char *path, mode_t mode)
{
    return openCommon("creat", AT_FDCWD, path, O_CREAT | O_WRONLY | O_TRUNC, mode);
}

int creat64(const char *path, mode_t mode)
{
    return openCommon("creat", AT_FDCWD, path, O_CREAT | O_WRONLY | O_TRUNC | O_LARGEFILE, mode);
}

int close(int fd)
{
    // Cleared before the real close: afterwards another thread could already have received the
    // same number, and its new mark would be wiped.
    track(fd, 0);
    return REAL(close)(fd);
}

ssize_t write(int fd, const void *buffer, size_t count)
{
    // The step comes before the real call, so a kill at step N leaves this write undone; a call
    // that then fails has still been counted.
    if (tracked(fd))
        fdStep("write", fd);
    return REAL(write)(fd, buffer, count);
}

ssize_t pwrite(int fd, const void *buffer, size_t count, off_t offset)
{
    if (tracked(fd))
        fdStep("pwrite", fd);
    return REAL(pwrite)(fd, buffer, count, offset);
}

ssize_t pwrite64(int fd, const void *buffer, size_t count, off64_t offset)
{
    if (tracked(fd))
        fdStep("pwrite", fd);
    return REAL(pwrite64)(fd, buffer, count, offset);
}

ssize_t writev(int fd, const struct iovec *iov, int count)
{
    if (tracked(fd))
        fdStep("writev", fd);
    return REAL(writev)(fd, iov, count);
}

int fsync(int fd)
{
    if (tracked(fd))
        fdStep("fsync", fd);
    return REAL(fsync)(fd);
}

int fdatasync(int fd)
{
    if (tracked(fd))
        fdStep("fdatasync", fd);
    return REAL(fdatasync)(fd);
}

int ftruncate(int fd, off_t length)
{
    if (tracked(fd))
        fdStep("ftruncate", fd);
    return REAL(ftruncate)(fd, length);
}

int ftruncate64(int fd, off64_t length)
{
    if (tracked(fd))
        fdStep("ftruncate", fd);
    return REAL(ftruncate64)(fd, length);
}

ssize_t copy_file_range(int in, loff_t *inOffset, int out, loff_t *outOffset, size_t length, unsigned int flags)
{
    // Only the destination is checked, since the source is merely read.
    if (tracked(out))
        fdStep("copy_file_range", out);
    return REAL(copy_file_range)(in, inOffset, out, outOffset, length, flags);
}

ssize_t sendfile(int out, int in, off_t *offset, size_t count)
{
    if (tracked(out))
        fdStep("sendfile", out);
    return REAL(sendfile)(out, in, offset, count);
}

ssize_t sendfile64(int out, int in, off64_t *offset, size_t count)
{
    if (tracked(out))
        fdStep("sendfile", out);
    return REAL(sendfile64)(out, in, offset, count);
}

int rename(const char *from, const char *to)
{
    // Moving into or out of the root changes it as well, so either side is enough; the log names
    // the target only.
    if (underRoot(from) || underRoot(to))
        step("rename", to);
    return REAL(rename)(from, to);
}

int renameat(int fromDir, const char *from, int toDir, const char *to)
{
    if (atUnderRoot(fromDir, from) || atUnderRoot(toDir, to))
        step("renameat", to);
    return REAL(renameat)(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char *from, int toDir, const char *to, unsigned int flags)
{
    if (atUnderRoot(fromDir, from) || atUnderRoot(toDir, to))
        step("renameat2", to);
    return REAL(renameat2)(fromDir, from, toDir, to, flags);
}

int link(const char *from, const char *to)
{
    if (underRoot(from) || underRoot(to))
        step("link", to);
    return REAL(link)(from, to);
}

int linkat(int fromDir, const char *from, int toDir, const char *to, int flags)
{
    if (atUnderRoot(fromDir, from) || atUnderRoot(toDir, to))
        step("linkat", to);
    return REAL(linkat)(fromDir, from, toDir, to, flags);
}

int unlink(const char *path)
{
    if (underRoot(path))
        step("unlink", path);
    return REAL(unlink)(path);
}

int unlinkat(int dirfd, const char *path, int flags)
{
    if (atUnderRoot(dirfd, path))
        step("unlinkat", path);
    return REAL(unlinkat)(dirfd, path, flags);
}

int remove(const char *path)
{
    // remove() takes files and empty folders alike and is one step under its own name.
    if (underRoot(path))
        step("remove", path);
    return REAL(remove)(path);
}

int mkdir(const char *path, mode_t mode)
{
    if (underRoot(path))
        step("mkdir", path);
    return REAL(mkdir)(path, mode);
}

int mkdirat(int dirfd, const char *path, mode_t mode)
{
    if (atUnderRoot(dirfd, path))
        step("mkdirat", path);
    return REAL(mkdirat)(dirfd, path, mode);
}

int rmdir(const char *path)
{
    if (underRoot(path))
        step("rmdir", path);
    return REAL(rmdir)(path);
}

} // extern "C"
