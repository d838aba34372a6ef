// Preloaded into a helper process: counts the steps that change what is seen below one folder
// (creating a name, writing into a named file, linking, renaming, removing) and kills the
// process with SIGKILL just before a chosen one, as a killed program would stop there. Writes
// into an unnamed temporary and syncs are not counted: a kill before one of them leaves the
// same folder as a kill before the next counted step. Syncs are left out (a killed process
// loses nothing that reached the kernel), which keeps the runs quick.
//   MEROVAN_KILL_ROOT   the folder whose files count (absolute path)
//   MEROVAN_KILL_AT     the step (from 1) before which the process dies; 0 or unset: none
//   MEROVAN_KILL_COUNT  a file that receives the number of steps when the process ends
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Descriptors from this number up are not tracked, so writes through them would pass uncounted.
constexpr int kMaxFd = 4096;
// Descriptors of named files below the folder, opened for writing.
std::atomic<bool> g_tracked[kMaxFd];
// Atomic, like the marks above, because the helper may open and write files from several threads.
std::atomic<long> g_steps{0};

// RTLD_NEXT looks up the definition that follows this library in the search order, normally the
// one in libc. Calling the function by its plain name would land in the wrapper here again.
template<typename F>
F real(const char *name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// Read from the environment at first use and then kept. An unset variable gives an empty text, for
// which below() rejects each path, so no step is counted.
const std::string &root()
{
    static const std::string value = [] {
        const char *r = std::getenv("MEROVAN_KILL_ROOT");
        return std::string(r ? r : "");
    }();
    return value;
}

long killAt()
{
    static const long value = [] {
        const char *k = std::getenv("MEROVAN_KILL_AT");
        return k ? std::atol(k) : 0L;
    }();
    return value;
}

// Gives the absolute folder that a relative path starts from, or an empty text when it can't be
// found. For a real descriptor the kernel's link under /proc/self/fd names the folder.
std::string folderOf(int dirfd)
{
    if (dirfd == AT_FDCWD) {
        char cwd[4096];
        return ::getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string();
    }
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
    char target[4096];
    // readlink() does not terminate its result, so the string is built from the returned length.
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    return n > 0 ? std::string(target, size_t(n)) : std::string();
}

// Compares path text only; links and ".." are not resolved. The slash added to the root keeps out
// siblings: with root /tmp/d, /tmp/d/a is below it but /tmp/d2/a is not. A relative "a" opened
// from /tmp/d is first completed to /tmp/d/a.
bool below(int dirfd, const char *path)
{
    if (root().empty() || !path)
        return false;
    const std::string full = path[0] == '/' ? std::string(path) : folderOf(dirfd) + "/" + path;
    return full == root() || full.compare(0, root().size() + 1, root() + "/") == 0;
}

bool tracked(int fd)
{
    return fd >= 0 && fd < kMaxFd && g_tracked[fd].load();
}

void track(int fd, bool written)
{
    if (fd >= 0 && fd < kMaxFd)
        g_tracked[fd].store(written);
}

// Has to be called before the real function. With a kill step of 3, two changes have been made and
// the third has not. The increment hands each number to one thread only, and a step counts even if
// the real call then fails.
void step()
{
    const long n = ++g_steps;
    if (killAt() > 0 && n == killAt())
        ::kill(::getpid(), SIGKILL);
}

// O_TMPFILE is made of several bits and includes O_DIRECTORY, so all of them must match; a plain
// test for non-zero would also catch opening a folder.
bool unnamed(int flags)
{
    return (flags & O_TMPFILE) == O_TMPFILE;
}

// O_RDONLY is zero, so a plain open for reading has none of these bits. Unnamed files are excluded
// first because they are opened for writing too.
bool changes(int flags)
{
    return !unnamed(flags) && (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0;
}

// The wrappers for open, openat and creat all end here. The mark is stored for uncounted opens as
// well, so that a reused descriptor number does not keep the mark of an earlier file.
int openAt(int dirfd, const char *path, int flags, mode_t mode)
{
    static const auto next = real<int (*)(int, const char *, int, ...)>("openat");
    const bool mine = below(dirfd, path) && changes(flags);
    if (mine)
        step();
    const int fd = next(dirfd, path, flags, mode);
    track(fd, mine);
    return fd;
}

// Callers pass a mode only with these flags; reading the argument without them would be undefined.
mode_t modeOf(int flags, va_list args)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(args, int)) : 0;
}

// The destructor of the global object writes the total at a normal exit. A process killed by
// step() never gets here and leaves no count.
struct CountAtExit
{
    ~CountAtExit()
    {
        const char *path = std::getenv("MEROVAN_KILL_COUNT");
        if (!path)
            return;
        // The real openat is used so that writing the count is neither counted as a step nor
        // tracked.
        static const auto next = real<int (*)(int, const char *, int, ...)>("openat");
        const int fd = next(AT_FDCWD, path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return;
        const std::string text = std::to_string(g_steps.load()) + "\n";
        static const auto write = real<ssize_t (*)(int, const void *, size_t)>("write");
        (void)write(fd, text.data(), text.size());
        ::close(fd);
    }
} g_countAtExit;

} // namespace

extern "C" {

int open(const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    return openAt(AT_FDCWD, path, flags, mode);
}

int open64(const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    return openAt(AT_FDCWD, path, flags, mode);
}

int openat(int dirfd, const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    return openAt(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    return openAt(dirfd, path, flags, mode);
}

int creat(const char *path, mode_t mode)
{
    return openAt(AT_FDCWD, path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}

int close(int fd)
{
    static const auto next = real<int (*)(int)>("close");
    // Cleared before the real close: afterwards another thread could be given the same number by
    // an open, and its fresh mark would be wiped.
    track(fd, false);
    return next(fd);
}

// Reports success without syncing, and failure only for a negative descriptor. The two functions
// below do the same.
int fsync(int fd)
{
    return fd < 0 ? -1 : 0;
}

int fdatasync(int fd)
{
    return fd < 0 ? -1 : 0;
}

int sync_file_range(int fd, off64_t offset, off64_t count, unsigned int flags)
{
    (void)offset;
    (void)count;
    (void)flags;
    return fd < 0 ? -1 : 0;
}

// Each call on a tracked descriptor is one step, whatever its size, so a file written in three
// calls offers three places to stop.
ssize_t write(int fd, const void *buffer, size_t size)
{
    static const auto next = real<ssize_t (*)(int, const void *, size_t)>("write");
    if (tracked(fd))
        step();
    return next(fd, buffer, size);
}

ssize_t pwrite64(int fd, const void *buffer, size_t size, off_t offset)
{
    static const auto next = real<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite64");
    if (tracked(fd))
        step();
    return next(fd, buffer, size, offset);
}

int ftruncate(int fd, off_t length)
{
    static const auto next = real<int (*)(int, off_t)>("ftruncate");
    if (tracked(fd))
        step();
    return next(fd, length);
}

int fchmod(int fd, mode_t mode)
{
    static const auto next = real<int (*)(int, mode_t)>("fchmod");
    if (tracked(fd))
        step();
    return next(fd, mode);
}

// Only the new name matters, since the old one stays as it is. This is also where an unnamed
// temporary becomes visible in the folder.
int linkat(int olddirfd, const char *oldpath, int newdirfd, const char *newpath, int flags)
{
    static const auto next = real<int (*)(int, const char *, int, const char *, int)>("linkat");
    if (below(newdirfd, newpath))
        step();
    return next(olddirfd, oldpath, newdirfd, newpath, flags);
}

// Goes through the wrapper above, which does the counting; a step() here would count the link
// twice.
int link(const char *oldpath, const char *newpath)
{
    return linkat(AT_FDCWD, oldpath, AT_FDCWD, newpath, 0);
}

// Either end below the folder makes it a step, as a name appears or vanishes there. With both ends
// inside it is still one step, because the rename is a single change.
int renameat2(int olddirfd, const char *oldpath, int newdirfd, const char *newpath, unsigned flags)
{
    static const auto next = real<int (*)(int, const char *, int, const char *, unsigned)>("renameat2");
    if (below(olddirfd, oldpath) || below(newdirfd, newpath))
        step();
    return next(olddirfd, oldpath, newdirfd, newpath, flags);
}

int renameat(int olddirfd, const char *oldpath, int newdirfd, const char *newpath)
{
    static const auto next = real<int (*)(int, const char *, int, const char *)>("renameat");
    if (below(olddirfd, oldpath) || below(newdirfd, newpath))
        step();
    return next(olddirfd, oldpath, newdirfd, newpath);
}

int rename(const char *oldpath, const char *newpath)
{
    static const auto next = real<int (*)(const char *, const char *)>("rename");
    if (below(AT_FDCWD, oldpath) || below(AT_FDCWD, newpath))
        step();
    return next(oldpath, newpath);
}

int unlinkat(int dirfd, const char *path, int flags)
{
    static const auto next = real<int (*)(int, const char *, int)>("unlinkat");
    if (below(dirfd, path))
        step();
    return next(dirfd, path, flags);
}

int unlink(const char *path)
{
    static const auto next = real<int (*)(const char *)>("unlink");
    if (below(AT_FDCWD, path))
        step();
    return next(path);
}

// Folders count like files: a kill before this step leaves the new folder absent.
int mkdirat(int dirfd, const char *path, mode_t mode)
{
    static const auto next = real<int (*)(int, const char *, mode_t)>("mkdirat");
    if (below(dirfd, path))
        step();
    return next(dirfd, path, mode);
}

int mkdir(const char *path, mode_t mode)
{
    static const auto next = real<int (*)(const char *, mode_t)>("mkdir");
    if (below(AT_FDCWD, path))
        step();
    return next(path, mode);
}

int rmdir(const char *path)
{
    static const auto next = real<int (*)(const char *)>("rmdir");
    if (below(AT_FDCWD, path))
        step();
    return next(path);
}

} // extern "C"
