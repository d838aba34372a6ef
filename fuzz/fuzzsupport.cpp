/*
 * Prepares the process of a fuzz target once and then serves it a private folder, into which files
 * are written, against which paths are resolved, and which can be emptied again. All of this hangs
 * on g_dir, which initialize() sets. Call initialize() first: until then workDir() answers with
 * the current folder, and clearWorkDir() would empty that one.
 */
#include "fuzzsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

QTemporaryDir *g_dir = nullptr;

void silentHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Fatal messages still end the run so that the fuzzer records them.
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "fatal: %s\n", qPrintable(message));
        std::abort();
    }
}

} // namespace

namespace FuzzSupport {

void fail(const char *file, int line)
{
    std::fprintf(stderr, "property violated at %s:%d\n", file, line);
    __builtin_trap();
}

void initialize(int *argc, char ***argv, App app)
{
    // With an application already in place the whole set-up is skipped, g_dir included, so app
    // counts on the first call only.
    if (QCoreApplication::instance())
        return;
    // Set before the constructor below, since QGuiApplication picks its platform plugin there;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application keeps the argument references for its lifetime.
    static int s_argc = 1;
    static char s_name[] = "merovan-fuzz";
    static char *s_argv[] = {s_name, nullptr};
    (void)argc;
    (void)argv;
    if (app == App::Gui)
        new QGuiApplication(s_argc, s_argv);
    else
        new QCoreApplication(s_argc, s_argv);
    // QSettings and QStandardPaths build their locations from these names, which keeps them apart
    // from those of other applications.
    QCoreApplication::setOrganizationName(QStringLiteral("MerovanFuzz"));
    QCoreApplication::setApplicationName(QStringLiteral("MerovanFuzz"));
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    qInstallMessageHandler(silentHandler);

    // Memory-backed when possible: the savers sync every file they commit.
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    const QString base = shm.isDir() && shm.isWritable() ? shm.absoluteFilePath() : QDir::tempPath();
    g_dir = new QTemporaryDir(base + QStringLiteral("/merovan-fuzz-XXXXXX"));
    if (!g_dir->isValid()) {
        std::fprintf(stderr, "cannot create the working folder\n");
        std::abort();
    }
    // Removed at a normal exit; a crash leaves it for inspection.
    std::atexit([] { delete g_dir; g_dir = nullptr; });
}

QString workDir()
{
    return g_dir ? g_dir->path() : QDir::currentPath();
}

QString path(const QString &relative)
{
    return QDir(workDir()).absoluteFilePath(relative);
}

QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

void writeFile(const QString &path, const QByteArray &content)
{
    const QString absolute = FuzzSupport::path(path);
    QDir().mkpath(QFileInfo(absolute).absolutePath());
    QFile file(absolute);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(absolute));
        std::abort();
    }
}

void clearWorkDir()
{
    QDir dir(workDir());
    // Hidden and System bring in dot files and dangling links, which would otherwise survive into
    // the next input.
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        // isDir() follows links. A link to a folder is removed as a link, because
        // removeRecursively() would delete what lies in its target.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(entry.absoluteFilePath());
    }
}

} // namespace FuzzSupport
