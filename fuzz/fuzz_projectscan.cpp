// The scan of a project folder (ProjectTreeManager::scanProject) over a folder tree made from
// the input, one entry per line:
//   d<path>          a folder
//   f<path>          an empty file (measurement files end in .bin)
//   v<path>=<name>   a parameter file whose header carries the channel name
//   l<path>><target> a symbolic link to target (relative, absolute or dangling)
// Path components are cut to sane names; "." and ".." are dropped.
#include "fuzzsupport.h"

#include "gsmreaddata.h"
#include "projectpaths.h"
#include "projecttreemanager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Small trees keep a run quick; depth and breadth beyond these add no new paths through the scan.
constexpr int kMaxEntries = 4;
constexpr int kMaxComponents = 3;

QString cleanRelative(const QByteArray &raw)
{
    QStringList parts;
    for (QByteArray part : raw.split('/')) {
        part.replace('\0', '_');
        part = part.left(60);
        if (part.isEmpty() || part == "." || part == "..")
            continue;
        parts << QString::fromUtf8(part);
        if (parts.size() >= kMaxComponents)
            break;
    }
    return parts.join(QLatin1Char('/'));
}

QByteArray header(const QByteArray &channelName)
{
    GSM_READ_DATA record;
    record.clear();
    record.setSignature();
    record.channelParameters.setChannelName(QString::fromLatin1(channelName));
    return record.toByteArray();
}

int countNodes(const QList<ScanNode> &nodes)
{
    int n = 0;
    for (const ScanNode &node : nodes)
        n += 1 + countNodes(node.children);
    return n;
}

void checkNodes(const QList<ScanNode> &nodes, const QString &root)
{
    for (const ScanNode &node : nodes) {
        // Everything the tree will touch lies inside the project folder.
        if (!node.realPath.startsWith(root + QLatin1Char('/')))
            FUZZ_FAIL();
        if (node.isFile) {
            if (!node.binPath.endsWith(QLatin1String(".bin"), Qt::CaseInsensitive) || !node.children.isEmpty())
                FUZZ_FAIL();
        } else if (node.path != ProjectPaths::folderKey(node.realPath)) {
            FUZZ_FAIL();
        }
        checkNodes(node.children, root);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString root = FuzzSupport::path(QStringLiteral("Project"));
    QDir().mkpath(root);
    // Everything made below root, relative; links are never walked through, so nothing is
    // written outside the working folder.
    QSet<QString> made;
    QSet<QString> links;
    const auto underLink = [&links](const QString &relative) {
        for (qsizetype at = relative.indexOf(QLatin1Char('/')); at >= 0; at = relative.indexOf(QLatin1Char('/'), at + 1)) {
            if (links.contains(relative.left(at)))
                return true;
        }
        return false;
    };
    const QList<QByteArray> lines = FuzzSupport::bytes(data, size).split('\n');
    int entries = 0;
    for (const QByteArray &line : lines) {
        if (line.size() < 2 || entries >= kMaxEntries)
            continue;
        const char kind = line.at(0);
        if (kind != 'd' && kind != 'f' && kind != 'v' && kind != 'l')
            continue;
        QByteArray rest = line.mid(1);
        QByteArray extra;
        const char separator = kind == 'v' ? '=' : (kind == 'l' ? '>' : '\0');
        if (separator != '\0') {
            const qsizetype at = rest.indexOf(separator);
            if (at >= 0) {
                extra = rest.mid(at + 1);
                rest.truncate(at);
            }
        }
        const QString relative = cleanRelative(rest);
        if (relative.isEmpty() || underLink(relative) || links.contains(relative))
            continue;
        ++entries;
        for (qsizetype at = relative.indexOf(QLatin1Char('/')); at >= 0; at = relative.indexOf(QLatin1Char('/'), at + 1))
            made.insert(relative.left(at));
        made.insert(relative);
        const QString path = root + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        switch (kind) {
        case 'd':
            QDir().mkpath(path);
            break;
        case 'f':
            QFile(path).open(QIODevice::WriteOnly);
            break;
        case 'v': {
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write(header(extra.left(40)));
            break;
        }
        default:
            if (QFile::link(QString::fromUtf8(extra.replace('\0', '_')), path))
                links.insert(relative);
            break;
        }
    }

    // What lies below root: the entries made and the folders on their way.
    QList<QByteArray> present;
    for (const QString &relative : std::as_const(made)) {
        const QByteArray local = QFile::encodeName(root + QLatin1Char('/') + relative);
        struct stat info {};
        if (::lstat(local.constData(), &info) == 0)
            present.append(local);
    }
    const int onDisk = int(present.size());

    int progressed = 0;
    int topLevel = 0;
    const auto cancel = std::make_shared<std::atomic_bool>(false);
    const QString rootKey = ProjectPaths::folderKey(root);
    const ProjectScanOutput output = ProjectTreeManager::scanProject(
        root, {rootKey}, {}, cancel, [&](int n) { progressed += n; }, [&](const ScanNode &) { ++topLevel; });

    checkNodes(output.nodes, root);
    const int nodes = countNodes(output.nodes);
    // Links to folders are not followed, so no entry is listed twice.
    if (nodes > onDisk || progressed > nodes || topLevel != output.nodes.size())
        FUZZ_FAIL();
    for (const QString &key : output.seenFiles) {
        if (!key.startsWith(rootKey + QLatin1Char('/')) || key != key.toLower())
            FUZZ_FAIL();
    }

    // Deepest first; a listing of the whole tree would cost more than the scan itself.
    std::sort(present.begin(), present.end(), [](const QByteArray &a, const QByteArray &b) { return a.size() > b.size(); });
    for (const QByteArray &local : std::as_const(present)) {
        if (::unlink(local.constData()) != 0)
            ::rmdir(local.constData());
    }
    if (::rmdir(QFile::encodeName(root).constData()) != 0)
        FuzzSupport::clearWorkDir();
    return 0;
}
