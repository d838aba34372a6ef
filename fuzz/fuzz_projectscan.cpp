// The scan of a project folder (ProjectTreeManager::scanProject) over a folder tree in memory,
// made from the input, one entry per line:
//   d<path>          a folder
//   f<path>          a file (measurement files end in .bin)
//   v<path>=<name>   a parameter file whose header carries the channel name ("!": unreadable)
//   l<path>><kind>   a symbolic link: to a folder ('d'), to a file ('f'), else dangling
// Path components are cut to sane names; "." and ".." are dropped.
#include "fuzzsupport.h"

#include "gsmreaddata.h"
#include "projectpaths.h"
#include "projecttreemanager.h"
#include "scanfilesource.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

// Depth and breadth beyond these add no new paths through the scan.
constexpr int kMaxEntries = 8;
constexpr int kMaxComponents = 5;

// The components of a relative path, cut to sane names.
QStringList cleanParts(const QByteArray &raw)
{
    QStringList parts;
    for (qsizetype start = 0; start < raw.size() && parts.size() < kMaxComponents;) {
        qsizetype end = raw.indexOf('/', start);
        if (end < 0)
            end = raw.size();
        QByteArray part = raw.mid(start, std::min<qsizetype>(end - start, 24));
        start = end + 1;
        part.replace('\0', '_');
        if (part.isEmpty() || part == "." || part == "..")
            continue;
        parts << QString::fromUtf8(part);
    }
    return parts;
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

// The tree the input describes, as the scan sees it.
class MemoryTree final : public ScanFileSource
{
public:
    QHash<QString, QList<Entry>> folders; // absolute folder path -> its entries
    QHash<QString, QByteArray> headers;   // parameter file path -> its content
    QSet<QString> files;                  // paths of regular files and links to files
    int entries = 0;

    void clear()
    {
        folders.clear();
        headers.clear();
        files.clear();
        entries = 0;
    }

    bool list(const QString &folder, QList<Entry> &out) const override
    {
        const auto it = folders.constFind(folder);
        if (it == folders.constEnd())
            return false;
        out = it.value();
        return true;
    }

    bool readHeader(const QString &path, GSM_READ_DATA &record) const override
    {
        const auto it = headers.constFind(path);
        if (it == headers.constEnd() || it->size() < GSM_READ_DATA::Size)
            return false;
        record.assign(it.value());
        return true;
    }

    // Adds name below parent (a folder of the tree); false when the name is taken.
    bool add(const QString &parent, const QString &name, Kind kind)
    {
        QList<Entry> &list = folders[parent];
        for (const Entry &e : std::as_const(list)) {
            if (e.name == name)
                return e.kind == Kind::Folder && kind == Kind::Folder;
        }
        list.append({name, kind});
        ++entries;
        const QString path = parent + QLatin1Char('/') + name;
        if (kind == Kind::Folder)
            folders.insert(path, {});
        else if (kind == Kind::File)
            files.insert(path);
        return true;
    }

    // The folders on the way to relative's last component; false when one of them is no folder.
    bool makeParents(const QString &root, const QStringList &parts, QString &parent)
    {
        parent = root;
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
            if (!add(parent, parts.at(i), Kind::Folder))
                return false;
            parent += QLatin1Char('/') + parts.at(i);
        }
        return true;
    }
};

MemoryTree &tree()
{
    static MemoryTree instance;
    return instance;
}

// rootSlash: the project folder followed by "/".
void checkNodes(const QList<ScanNode> &nodes, const QString &rootSlash, const MemoryTree &memory)
{
    for (const ScanNode &node : nodes) {
        // Everything the tree will touch lies inside the project folder.
        if (!node.realPath.startsWith(rootSlash))
            FUZZ_FAIL();
        if (node.isFile) {
            if (!node.binPath.endsWith(QLatin1String(".bin"), Qt::CaseInsensitive) || !node.children.isEmpty()
                || !memory.files.contains(node.realPath))
                FUZZ_FAIL();
        } else if (node.path != ProjectPaths::folderKey(node.realPath) || !memory.folders.contains(node.realPath)) {
            FUZZ_FAIL();
        }
        checkNodes(node.children, rootSlash, memory);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::initialize(argc, argv);
    ScanFileSource::setCurrent(&tree());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString root = FuzzSupport::path(QStringLiteral("Project"));
    MemoryTree &memory = tree();
    memory.clear();
    memory.folders.insert(root, {});

    // Lines are cut off the input one at a time: the ones past the last entry cost nothing.
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    int made = 0;
    for (qsizetype start = 0; start < input.size() && made < kMaxEntries;) {
        qsizetype end = input.indexOf('\n', start);
        if (end < 0)
            end = input.size();
        const QByteArray line = input.mid(start, end - start);
        start = end + 1;
        if (line.size() < 2)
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
        const QStringList parts = cleanParts(rest);
        if (parts.isEmpty())
            continue;
        ++made;
        QString parent;
        if (!memory.makeParents(root, parts, parent))
            continue;
        const QString &name = parts.constLast();
        const QString path = parent + QLatin1Char('/') + name;
        switch (kind) {
        case 'd':
            memory.add(parent, name, ScanFileSource::Kind::Folder);
            break;
        case 'f':
            memory.add(parent, name, ScanFileSource::Kind::File);
            break;
        case 'v':
            if (memory.add(parent, name, ScanFileSource::Kind::File))
                memory.headers.insert(path, extra.startsWith('!') ? extra : header(extra.left(40)));
            break;
        default: {
            const char target = extra.isEmpty() ? '\0' : extra.at(0);
            memory.add(parent, name,
                       target == 'd'   ? ScanFileSource::Kind::LinkedFolder
                       : target == 'f' ? ScanFileSource::Kind::File
                                       : ScanFileSource::Kind::Other);
            break;
        }
        }
    }

    int progressed = 0;
    int topLevel = 0;
    const auto cancel = std::make_shared<std::atomic_bool>(false);
    static const QString rootKey = ProjectPaths::folderKey(root);
    const ProjectScanOutput output = ProjectTreeManager::scanProject(
        root, {rootKey}, {}, cancel, [&](int n) { progressed += n; }, [&](const ScanNode &) { ++topLevel; });

    static const QString rootSlash = root + QLatin1Char('/');
    checkNodes(output.nodes, rootSlash, memory);
    const int nodes = countNodes(output.nodes);
    // Linked folders are not followed, so no entry is listed twice.
    if (nodes > memory.entries || progressed > nodes || topLevel != output.nodes.size())
        FUZZ_FAIL();
    static const QString rootKeySlash = rootKey + QLatin1Char('/');
    for (const QString &key : output.seenFiles) {
        if (!key.startsWith(rootKeySlash) || key != key.toLower())
            FUZZ_FAIL();
    }
    // Nothing stays allocated between inputs, so libFuzzer's leak check stays cheap.
    memory.clear();
    return 0;
}
