#include "projecttreemanager.h"

#include "applogger.h"
#include "colormap.h"
#include "filestamp.h"
#include "importvek.h"
#include "leftovers.h"
#include "operationgate.h"
#include "projectlist.h"
#include "projectpaths.h"
#include "projectsettings.h"
#include "scanfilesource.h"
#include "scandeliverygate.h"
#include "scanorder.h"
#include "treecache.h"
#include "treecacheload.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QIcon>
#include <QJsonArray>
#include <QPointer>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <future>
#include <limits>
#include <memory>
#include <utility>

#include <dirent.h>
#include <sys/stat.h>

namespace {

constexpr int kMaxDepth = 64;
constexpr int kProgressStep = 100;
constexpr qint64 kMinimumEstimate = 50;
const char *const kFolderIcon = ":/icon/folder_open.png";

struct Entry
{
    QString path; // real absolute path
    qsizetype nameAt = 0;
    qint64 stamp = -1; // measurement files: the time stamp's sort key
    QStringView name() const { return QStringView(path).mid(nameAt); }
};

// prefix followed by name (a QStringView or a QLatin1String), built in one allocation.
template <typename Name>
Entry joinedEntry(const QString &prefix, Name name)
{
    QString path;
    path.reserve(prefix.size() + name.size());
    path.append(prefix);
    path.append(name);
    return {std::move(path), prefix.size()};
}

Entry makeEntry(const QString &prefix, QStringView name)
{
    return joinedEntry(prefix, name);
}

// A listed name as a path in the folder. Names in plain ASCII, the usual case, are
// widened in place; others are decoded as QFile::decodeName does.
Entry makeEntry(const QString &prefix, const char *name)
{
    const size_t length = std::strlen(name);
    for (size_t i = 0; i < length; ++i) {
        if (static_cast<unsigned char>(name[i]) >= 0x80)
            return joinedEntry(prefix, QStringView(QFile::decodeName(name)));
    }
    return joinedEntry(prefix, QLatin1String(name, qsizetype(length)));
}

// One folder, listed once: sub-folders and measurement files in listing order,
// parameter files sorted by name.
struct FolderListing
{
    QList<Entry> folders;
    QList<Entry> binFiles;
    QList<Entry> paramFiles;
};

// A cache file's save temporary ("x.bin.mrvc.AbC123") older than this was left by a crash.
constexpr qint64 kStaleTemporarySecs = 3600;
constexpr qsizetype kSaveSuffix = 7;

bool isCacheTemporaryName(QStringView name)
{
    return name.size() > kSaveSuffix + 9 && name.at(name.size() - kSaveSuffix) == QLatin1Char('.')
        && name.chopped(kSaveSuffix).endsWith(QLatin1String(".bin.mrvc"), Qt::CaseInsensitive)
        && Leftovers::isSaveTemporaryOf(name.toString(), name.chopped(kSaveSuffix).toString());
}

bool cancelRequested(const ProjectTreeManager::CancelFlag &flag)
{
    return flag && flag->load(std::memory_order_acquire);
}

// Folders by name; measurements by their time stamp, oldest first, then those without one.
void sortListing(FolderListing &listing)
{
    std::sort(listing.folders.begin(), listing.folders.end(),
              [](const Entry &a, const Entry &b) { return ScanOrder::naturalLess(a.name(), b.name()); });
    const auto sortKey = [](const Entry &e) { return e.stamp < 0 ? std::numeric_limits<qint64>::max() : e.stamp; };
    std::sort(listing.binFiles.begin(), listing.binFiles.end(), [&sortKey](const Entry &a, const Entry &b) {
        const qint64 ka = sortKey(a);
        const qint64 kb = sortKey(b);
        if (ka != kb)
            return ka < kb;
        return ScanOrder::naturalLess(a.name(), b.name());
    });
}

// Files by their names: measurements, parameter files, and cache temporaries left by a crash.
void addFile(FolderListing &listing, Entry &&file, bool onDisk)
{
    const QStringView name = file.name();
    if (name.endsWith(QLatin1String(".bin"), Qt::CaseInsensitive)) {
        file.stamp = ScanOrder::stampSortKey(name);
        listing.binFiles.append(std::move(file));
    } else if (name.startsWith(QLatin1String("DeviceParams"), Qt::CaseInsensitive)
               && name.endsWith(QLatin1String(".vek"), Qt::CaseInsensitive)) {
        listing.paramFiles.append(std::move(file));
    } else if (onDisk && isCacheTemporaryName(name)) {
        Leftovers::removeOldSaveTemporary(file.path, name.chopped(kSaveSuffix).toString(), kStaleTemporarySecs);
    }
}

void finishListing(FolderListing &listing)
{
    std::sort(listing.paramFiles.begin(), listing.paramFiles.end(),
              [](const Entry &a, const Entry &b) { return a.name() < b.name(); });
    sortListing(listing);
}

FolderListing listSourceFolder(const ScanFileSource &source, const QString &dirPath)
{
    FolderListing listing;
    QList<ScanFileSource::Entry> entries;
    if (!source.list(dirPath, entries))
        return listing;
    const QString prefix = dirPath.endsWith(QLatin1Char('/')) ? dirPath : dirPath + QLatin1Char('/');
    for (const ScanFileSource::Entry &entry : std::as_const(entries)) {
        if (entry.name.isEmpty() || entry.name.startsWith(QLatin1Char('.')) || entry.name.contains(QLatin1Char('/')))
            continue;
        if (entry.kind == ScanFileSource::Kind::Folder)
            listing.folders.append(makeEntry(prefix, entry.name));
        else if (entry.kind == ScanFileSource::Kind::File)
            addFile(listing, makeEntry(prefix, entry.name), false);
    }
    finishListing(listing);
    return listing;
}

// One pass of readdir over the folder. Like the QDir filters of the design: hidden
// entries (leading dot) are left out, linked folders are left out, linked files count
// as files, and anything that is neither folder nor regular file is ignored.
FolderListing listFolder(const QString &dirPath)
{
    if (const ScanFileSource *source = ScanFileSource::current())
        return listSourceFolder(*source, dirPath);
    FolderListing listing;
    const QByteArray encodedDir = QFile::encodeName(dirPath);
    DIR *dir = ::opendir(encodedDir.constData());
    if (!dir)
        return listing;
    const QString prefix = dirPath.endsWith(QLatin1Char('/')) ? dirPath : dirPath + QLatin1Char('/');
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') {
            // A save temporary a killed write left (hidden, so never part of the tree).
            if (Leftovers::isSaveTemporary(QFile::decodeName(entry->d_name)))
                Leftovers::removeStaleSaveTemporary(QFile::decodeName(encodedDir + '/' + entry->d_name));
            continue;
        }
        unsigned char type = entry->d_type;
        bool viaLink = false;
        if (type == DT_UNKNOWN || type == DT_LNK) {
            const QByteArray full = encodedDir + '/' + entry->d_name;
            struct stat info;
            if (::lstat(full.constData(), &info) != 0)
                continue;
            if (S_ISLNK(info.st_mode)) {
                viaLink = true;
                if (::stat(full.constData(), &info) != 0)
                    continue; // dangling
            }
            type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_DIR) {
            if (viaLink)
                continue;
            listing.folders.append(makeEntry(prefix, entry->d_name));
        } else if (type == DT_REG) {
            addFile(listing, makeEntry(prefix, entry->d_name), true);
        }
    }
    ::closedir(dir);
    finishListing(listing);
    return listing;
}

bool readParameterHeader(const QString &path, GSM_READ_DATA &record)
{
    if (const ScanFileSource *source = ScanFileSource::current())
        return source->readHeader(path, record);
    ImportVek reader;
    return reader.LoadHeader(path, record);
}

QString channelDisplayText(const QString &folderName, const FolderListing &listing)
{
    static const QRegularExpression codePattern(QStringLiteral("^Channel\\s+(\\d+)"),
                                                QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression namePattern(QStringLiteral("^Channel\\s+\\d+\\s*\\((.*)\\)$"),
                                                QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch codeMatch = codePattern.match(folderName);
    const QString code = codeMatch.hasMatch() ? codeMatch.captured(1) : QStringLiteral("?");

    QStringList names;
    for (const Entry &param : listing.paramFiles) {
        GSM_READ_DATA record;
        record.clear();
        if (!readParameterHeader(param.path, record))
            continue;
        const QString name = record.channelParameters.channelName();
        if (!name.isEmpty() && !names.contains(name, Qt::CaseInsensitive))
            names.append(name);
    }
    if (names.isEmpty()) {
        const QRegularExpressionMatch nameMatch = namePattern.match(folderName);
        if (nameMatch.hasMatch()) {
            const QString name = nameMatch.captured(1).trimmed();
            if (!name.isEmpty())
                names.append(name);
        }
    }
    return ProjectTreeManager::tr("Channel %1 (%2)").arg(code, names.join(QStringLiteral(", ")));
}

// "Data - %1" (translated), split once around its place holder.
struct StampTemplate
{
    QString text = ProjectTreeManager::tr("Data - %1");
    QString before;
    QString after;
    bool split = false;

    StampTemplate()
    {
        const qsizetype at = text.indexOf(QLatin1String("%1"));
        if (at >= 0 && text.count(QLatin1Char('%')) == 1) {
            before = text.left(at);
            after = text.mid(at + 2);
            split = true;
        }
    }
    QString fill(const QString &shown) const { return split ? before + shown + after : QString(text).arg(shown); }
};

// The file name without its extension; "Data - " and a valid time stamp are shown as
// "Data - dd/MM/yyyy hh:mm:ss", followed by what a merge or a unique name added ("_Merged").
QString measurementDisplayText(const Entry &file, const StampTemplate &stampTemplate)
{
    const QStringView fileName = file.name();
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QStringView base = dot < 0 ? fileName : fileName.left(dot);
    constexpr qsizetype prefixSize = 7; // "Data - "
    // The stamp's sort key is there when the name starts with a valid one.
    if (file.stamp >= 0 && base.size() >= prefixSize + 19
        && (base.size() == prefixSize + 19 || base.at(prefixSize + 19) == QLatin1Char('_'))) {
        const QStringView stamp = base.mid(prefixSize);
        // "dd/MM/yyyy hh:mm:ss": the same digits, other separators, written in one go.
        QString shown;
        if (stampTemplate.split) {
            shown.reserve(stampTemplate.before.size() + stamp.size() + stampTemplate.after.size());
            shown.append(stampTemplate.before);
        }
        const qsizetype at = shown.size();
        shown.append(stamp);
        shown[at + 2] = shown[at + 5] = QLatin1Char('/');
        shown[at + 10] = QLatin1Char(' ');
        shown[at + 13] = shown[at + 16] = QLatin1Char(':');
        if (!stampTemplate.split)
            return stampTemplate.fill(shown);
        shown.append(stampTemplate.after);
        return shown;
    }
    return base.toString();
}

// prefix (lower case already) followed by name in lower case, as QString::toLower makes it,
// in one string.
QString lowerKey(const QString &prefix, QStringView name)
{
    QString key;
    key.reserve(prefix.size() + name.size());
    key.append(prefix);
    key.append(name);
    return ProjectPaths::lowerCase(std::move(key));
}

struct ScanContext
{
    const QSet<QString> &projectKeys;
    const QMap<QString, QColor> &colors;
    QMap<QString, QColor> &newColors;
    // The keys of seenFiles, gathered here and put into the set at once.
    QStringList fileKeys;
    QSet<QString> *seenFolders;
    const ProjectTreeManager::CancelFlag &cancelFlag;
    int &processed;
    const ProjectTreeManager::ProgressCallback &progressCallback;
    const ProjectTreeManager::NodeCallback &nodeCallback;
    // Translated once per scan rather than once per file.
    StampTemplate stampTemplate;
    // The project the scan lies in, and the colours its folders have, gathered on first need.
    QString projectKey;
    QList<ColorMap::Lab> usedColors;
    bool usedColorsKnown = false;

    QColor newColor(const QString &folderKey)
    {
        if (!usedColorsKnown) {
            usedColorsKnown = true;
            const QString prefix = projectKey + QLatin1Char('/');
            auto use = [this](const QColor &colour) {
                if (colour.isValid())
                    usedColors.append(ColorMap::toLab(colour));
            };
            if (auto own = colors.constFind(projectKey); own != colors.constEnd())
                use(own.value());
            for (auto it = colors.lowerBound(prefix); it != colors.constEnd() && it.key().startsWith(prefix); ++it)
                use(it.value());
            for (auto it = newColors.cbegin(); it != newColors.cend(); ++it) {
                if (it.key() == projectKey || it.key().startsWith(prefix))
                    use(it.value());
            }
        }
        const QColor colour = ColorMap::farthestColor(usedColors, folderKey);
        usedColors.append(ColorMap::toLab(colour));
        return colour;
    }

    void counted(const ScanNode &node, int depth)
    {
        if (progressCallback) {
            ++processed;
            if (processed >= kProgressStep) {
                progressCallback(processed);
                processed = 0;
            }
        }
        if (depth == 0 && nodeCallback)
            nodeCallback(node);
    }
};

// dirKey: the folder key of dirPath.
QList<ScanNode> scanListing(const QString &dirKey, const FolderListing &listing, int depth, ScanContext &context)
{
    QList<ScanNode> result;
    if (depth >= kMaxDepth || cancelRequested(context.cancelFlag))
        return result;
    result.reserve(listing.folders.size() + listing.binFiles.size());
    // Listed names hold no "/" and are neither "." nor "..": a child's key is the folder's key
    // plus the lower-cased name.
    const QString childPrefix = dirKey.endsWith(QLatin1Char('/')) ? dirKey : dirKey + QLatin1Char('/');

    QSet<QString> keysMet;
    for (const Entry &folder : listing.folders) {
        if (cancelRequested(context.cancelFlag))
            return result; // the folder's files are not listed then
        const QString key = lowerKey(childPrefix, folder.name());
        if ((context.projectKeys.contains(key) && key != dirKey) || keysMet.contains(key))
            continue;
        keysMet.insert(key);
        if (context.seenFolders)
            context.seenFolders->insert(key);

        const QString folderName = folder.name().toString();
        const bool isChannel = folderName.startsWith(QLatin1String("Channel"), Qt::CaseInsensitive);
        const bool descend = depth + 1 < kMaxDepth;
        FolderListing childListing;
        if (descend || isChannel)
            childListing = listFolder(folder.path);

        ScanNode node;
        node.name = isChannel ? channelDisplayText(folderName, childListing) : folderName;
        node.path = key;
        node.realPath = folder.path;
        node.isChannel = isChannel;
        if (descend)
            node.children = scanListing(key, childListing, depth + 1, context);
        result.append(std::move(node));
        context.counted(result.constLast(), depth);
    }

    // One colour for all measurement files of the folder.
    QColor color;
    if (!listing.binFiles.isEmpty()) {
        if (auto stored = context.colors.constFind(dirKey); stored != context.colors.constEnd()) {
            color = stored.value();
        } else if (auto made = context.newColors.constFind(dirKey); made != context.newColors.constEnd()) {
            color = made.value();
        } else {
            // Only a folder without a stored colour gets a new one; stored colours stay.
            color = context.newColor(dirKey);
            context.newColors.insert(dirKey, color);
        }
    }
    for (const Entry &file : listing.binFiles) {
        if (cancelRequested(context.cancelFlag))
            return result;
        context.fileKeys.append(lowerKey(childPrefix, file.name()));
        ScanNode &node = result.emplaceBack();
        node.name = measurementDisplayText(file, context.stampTemplate);
        node.binPath = file.path;
        node.realPath = file.path;
        node.isFile = true;
        node.color = color;
        context.counted(node, depth);
    }
    return result;
}

} // namespace

QList<ScanNode> ProjectTreeManager::scanChildren(const QString &dirPath, const QSet<QString> &projectKeys,
                                                 const QMap<QString, QColor> &colors,
                                                 QMap<QString, QColor> &newColors, QSet<QString> &seenFiles,
                                                 int depth, const CancelFlag &cancelFlag, int &processed,
                                                 const ProgressCallback &progressCallback,
                                                 const NodeCallback &nodeCallback)
{
    if (depth >= kMaxDepth || cancelRequested(cancelFlag))
        return {};
    return scanChildren(dirPath, projectKeys, colors, newColors, seenFiles, nullptr, depth, cancelFlag, processed,
                        progressCallback, nodeCallback);
}

QList<ScanNode> ProjectTreeManager::scanChildren(const QString &dirPath, const QSet<QString> &projectKeys,
                                                 const QMap<QString, QColor> &colors,
                                                 QMap<QString, QColor> &newColors, QSet<QString> &seenFiles,
                                                 QSet<QString> *seenFolders, int depth, const CancelFlag &cancelFlag,
                                                 int &processed, const ProgressCallback &progressCallback,
                                                 const NodeCallback &nodeCallback)
{
    if (depth >= kMaxDepth || cancelRequested(cancelFlag))
        return {};
    ScanContext context{projectKeys, colors,    newColors,        {},           seenFolders,
                        cancelFlag,  processed, progressCallback, nodeCallback, StampTemplate(),
                        QString(),   {},        false};
    const QString dirKey = ProjectPaths::folderKey(dirPath);
    // The nearest listed project holding the folder (the folder itself included), else the
    // folder itself: the folder and its parents, looked up from the deepest.
    context.projectKey = dirKey;
    for (qsizetype end = dirKey.size(); end > 0; end = dirKey.lastIndexOf(QLatin1Char('/'), end - 1)) {
        const QString candidate = dirKey.left(end);
        if (projectKeys.contains(candidate)) {
            context.projectKey = candidate;
            break;
        }
    }
    QList<ScanNode> nodes = scanListing(dirKey, listFolder(dirPath), depth, context);
    // Sized once: a set that grows rehashes every key it holds.
    seenFiles.reserve(seenFiles.size() + context.fileKeys.size());
    for (QString &key : context.fileKeys)
        seenFiles.insert(std::move(key));
    return nodes;
}

ProjectScanOutput ProjectTreeManager::scanProject(const QString &projectPath, const QSet<QString> &projectKeys,
                                                  const QMap<QString, QColor> &colors, const CancelFlag &cancelFlag,
                                                  const ProgressCallback &progressCallback,
                                                  const NodeCallback &nodeCallback)
{
    ProjectScanOutput output;
    int processed = 0;
    output.nodes = scanChildren(projectPath, projectKeys, colors, output.newColors, output.seenFiles,
                                &output.seenFolders, 0, cancelFlag, processed, progressCallback, nodeCallback);
    if (processed > 0 && progressCallback)
        progressCallback(processed);
    return output;
}

// Project items are copied from a prototype (one copy of the role list rather than a role at
// a time; a list can hold thousands of projects). It lives for the whole run on purpose: its
// icon must not outlive the GUI.
static const QStandardItem &projectPrototype()
{
    static const QStandardItem *const prototype = [] {
        auto *item = new QStandardItem(QString());
        item->setData(QString(), ProjectTreeManager::FolderKeyRole);
        item->setData(QString(), ProjectTreeManager::RealPathRole);
        item->setData(QIcon(QString::fromLatin1(kFolderIcon)), Qt::DecorationRole);
        item->setCheckable(true);
        item->setCheckState(Qt::Unchecked);
        return item;
    }();
    return *prototype;
}

static QStandardItem *newProjectItem(const QString &name, const QString &key, const QString &realPath)
{
    QStandardItem *item = projectPrototype().clone();
    item->setText(name);
    item->setData(key, ProjectTreeManager::FolderKeyRole);
    item->setData(realPath, ProjectTreeManager::RealPathRole);
    return item;
}

static QStandardItem *newPlaceholderItem(const QString &text)
{
    auto *placeholder = new QStandardItem(text);
    placeholder->setFlags(Qt::NoItemFlags);
    return placeholder;
}


struct ProjectTreeManager::PendingTreeCache
{
    QFuture<TreeCacheLoad::LoadedTreeCache> future;
};

// One load's rows: one project item per listed project, each with its placeholder, in list
// order. Built without a model on any thread; the items not handed to the model go with it.
struct ProjectTreeManager::ListedRows
{
    ProjectList::ReadResult read;
    QList<ProjectScanJob> jobs;
    QSet<QString> keys;
    QList<QStandardItem *> items;

    ListedRows() = default;
    ListedRows(const ListedRows &) = delete;
    ListedRows &operator=(const ListedRows &) = delete;
    ~ListedRows() { qDeleteAll(items); }
};

namespace {

constexpr qsizetype kRowsPerSlice = 1024;
constexpr qsizetype kMaxRowSlices = 4;

// Reads the list and builds its rows. The rows are built from the project item's prototype:
// it exists already, or once prototypeMade is ready.
std::shared_ptr<ProjectTreeManager::ListedRows> listRows(const QString &filePath, const QString &loadingText,
                                                         const std::shared_future<void> &prototypeMade = {})
{
    auto rows = std::make_shared<ProjectTreeManager::ListedRows>();
    rows->read = ProjectList::read(filePath);
    if (rows->read.status == ProjectList::ReadStatus::Unreadable)
        return rows;
    if (prototypeMade.valid())
        prototypeMade.wait();
    QJsonArray list = std::exchange(rows->read.list, QJsonArray());
    const qsizetype count = list.size();
    rows->jobs.resize(count);
    rows->items.resize(count);
    // Slices of the list on threads of their own: a list of thousands of projects is built in a
    // fraction of the time the window takes to be made. Each slice has its own copy of the list.
    QList<std::pair<qsizetype, qsizetype>> slices;
    const qsizetype sliceCount = qBound<qsizetype>(1, count / kRowsPerSlice, kMaxRowSlices);
    for (qsizetype s = 0; s < sliceCount; ++s)
        slices.append({count * s / sliceCount, count * (s + 1) / sliceCount});
    ProjectTreeManager::ListedRows *out = rows.get();
    // Each slice's rows are handed back through this count, seen by the thread sanitizer too.
    std::atomic<qsizetype> slicesBuilt{0};
    const auto buildSlice = [out, &list, &loadingText, &slicesBuilt](const std::pair<qsizetype, qsizetype> &slice) {
        const QJsonArray entries = list;
        // Copies share the placeholder's data.
        const std::unique_ptr<QStandardItem> placeholder(newPlaceholderItem(loadingText));
        for (qsizetype i = slice.first; i < slice.second; ++i) {
            const QJsonObject entry = entries.at(i).toObject();
            const QString storedPath = entry.value(QStringLiteral("path")).toString();
            const QString realPath = ProjectPaths::isCleanPath(storedPath) ? storedPath : QDir::cleanPath(storedPath);
            const QString key = ProjectPaths::lowerCase(realPath);
            out->jobs[i] = {int(i), key, realPath};
            QStandardItem *project = newProjectItem(entry.value(QStringLiteral("name")).toString(), key, realPath);
            project->appendRow(placeholder->clone());
            out->items[i] = project;
        }
        slicesBuilt.fetch_add(1, std::memory_order_release);
    };
    if (slices.size() == 1)
        buildSlice(slices.first());
    else
        QtConcurrent::blockingMap(slices, buildSlice);
    [[maybe_unused]] const qsizetype built = slicesBuilt.load(std::memory_order_acquire);
    Q_ASSERT(built == slices.size());
    rows->keys.reserve(count);
    for (const ProjectScanJob &job : std::as_const(rows->jobs)) {
        if (!job.key.isEmpty())
            rows->keys.insert(job.key);
    }
    // The parsed list is freed on a pool thread of its own: the load waits for these rows, not
    // for the freeing.
    (void)QtConcurrent::run([doomed = std::move(list)]() {});
    return rows;
}

} // namespace

struct ProjectTreeManager::PreparedRows
{
    QString filePath;
    FileStamp stamp; // before the read
    QFuture<std::shared_ptr<ListedRows>> future;
};

std::shared_ptr<ProjectTreeManager::PreparedRows> ProjectTreeManager::prepareRows()
{
    auto prepared = std::make_shared<PreparedRows>();
    prepared->filePath = projectsFilePath();
    prepared->stamp = FileStamp::of(prepared->filePath);
    std::promise<void> prototype;
    prepared->future = QtConcurrent::run(
        [filePath = prepared->filePath, loadingText = tr("Loading..."), made = prototype.get_future().share()]() {
            return listRows(filePath, loadingText, made);
        });
    // Made here while the list is read (its icon belongs to the GUI thread), before its rows.
    projectPrototype();
    prototype.set_value();
    return prepared;
}

std::shared_ptr<ProjectTreeManager::ListedRows> ProjectTreeManager::takePreparedRows()
{
    const std::shared_ptr<PreparedRows> prepared = std::exchange(m_preparedRows, nullptr);
    if (!prepared)
        return nullptr;
    std::shared_ptr<ListedRows> rows = prepared->future.result();
    // Written (or made) since the read began: what was read may be the older content.
    if (!prepared->stamp.exists || prepared->filePath != projectsFilePath()
        || FileStamp::of(prepared->filePath) != prepared->stamp)
        return nullptr;
    return rows;
}

namespace {

// The loaded file under what this load's finished scans stored meanwhile; returns the
// loaded items.
QHash<QString, QList<QStandardItem *>> mergeLoaded(TreeCacheLoad::LoadedTreeCache &loaded, QJsonObject &cache,
                                                   QHash<QString, QByteArray> &members)
{
    for (auto it = cache.constBegin(); it != cache.constEnd(); ++it)
        loaded.cache.insert(it.key(), it.value());
    for (auto it = members.constBegin(); it != members.constEnd(); ++it)
        loaded.members.insert(it.key(), it.value());
    cache = std::move(loaded.cache);
    members = std::move(loaded.members);
    return std::move(loaded.items);
}

} // namespace

void ProjectTreeManager::buildFallbackTree(const QJsonArray &list)
{
    for (const QJsonValue &value : list) {
        const QJsonObject entry = value.toObject();
        const QString path = entry.value(QStringLiteral("path")).toString();
        m_treeModel->appendRow(newProjectItem(entry.value(QStringLiteral("name")).toString(),
                                              ProjectPaths::folderKey(path), QDir::cleanPath(path)));
    }
    if (QStandardItem *first = m_treeModel->item(0, 0)) {
        first->setCheckState(Qt::Checked);
        m_checkedProjectItem = first;
    }
    emit treeModelRebuilt();
    m_treeModel->blockSignals(false);
    connectItemChanged();
    emit projectTreeReady();
    emit allScansFinished();
}

void ProjectTreeManager::loadProjectsToTree(CachedItems cachedItems)
{
    dropPendingTreeCache();

    // 1. The project to check again.
    if (m_checkedProjectItem)
        m_rememberedProjectKey = m_checkedProjectItem->data(FolderKeyRole).toString();
    if (m_rememberedProjectKey.isEmpty())
        m_rememberedProjectKey = ProjectPaths::folderKey(ProjectSettings::lastCheckedPath());

    // 2. A fresh model content.
    m_checkedProjectItem = nullptr;
    m_deliveries.clear();
    m_treeModel->blockSignals(true);
    m_treeModel->clear();
    m_treeModel->setHorizontalHeaderLabels({tr("Projects list")});

    // 3.-5. The project list, 6. keys of all of them, and one item per project: built while
    // the window was made, or now.
    std::shared_ptr<ListedRows> rows = takePreparedRows();
    if (!rows) {
        projectPrototype();
        rows = listRows(projectsFilePath(), tr("Loading..."));
    }
    if (rows->read.status == ProjectList::ReadStatus::Unreadable) {
        buildFallbackTree(rows->read.list);
        return;
    }
    const QList<ProjectScanJob> &jobs = rows->jobs;
    m_projectRootKeys = std::move(rows->keys);

    // The generation and the scans. A load that parses the cache here starts them first, so
    // that they run meanwhile; one that parses it in the background starts them once the rows
    // are built, which the scans would otherwise compete with. Everything they report arrives
    // queued, after this load has returned.
    const qint64 generation = ++m_scanGeneration;
    if (cachedItems == CachedItems::Now)
        startScans(jobs, generation);

    // 7. The cache: read now, or on a thread of its own while the event loop runs.
    flushTreeCache();
    TreeCacheLoad::LoadedTreeCache loaded;
    if (cachedItems == CachedItems::Now) {
        loaded = TreeCacheLoad::loadTreeCacheWithItems(m_projectRootKeys);
        m_treeCache = std::move(loaded.cache);
        m_treeCacheMembers = std::move(loaded.members);
    } else {
        m_treeCache = QJsonObject();
        m_treeCacheMembers.clear();
        auto pending = std::make_shared<PendingTreeCache>();
        pending->future = QtConcurrent::run(m_cacheReader, [keys = m_projectRootKeys]() {
            return TreeCacheLoad::loadTreeCacheWithItems(keys);
        });
        auto *watcher = new QFutureWatcher<TreeCacheLoad::LoadedTreeCache>(this);
        const std::weak_ptr<PendingTreeCache> weak = pending;
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, weak]() {
            watcher->deleteLater();
            const auto apply = [this, weak]() {
                const std::shared_ptr<PendingTreeCache> current = weak.lock();
                if (current && current == m_pendingCache)
                    applyPendingTreeCache();
            };
            if (!deferDelivery(apply))
                apply();
        });
        watcher->setFuture(pending->future);
        m_pendingCache = std::move(pending);
    }

    // 8. The projects that the cache fills get its items in place of their placeholders.
    const QString rememberedKey = m_rememberedProjectKey.toLower();
    // Put in once the project is in the model, one at a time: appendRows gives the model to the
    // rows but not to their children.
    QList<std::pair<QStandardItem *, QList<QStandardItem *>>> cachedRows;
    for (int row = 0; row < jobs.size(); ++row) {
        const QString &key = jobs.at(row).key;
        QStandardItem *project = rows->items.at(row);
        // Items built with the cache are used once; a project listed twice builds its own.
        const auto built = loaded.items.find(key);
        if (built != loaded.items.end() && !built->isEmpty()) {
            project->removeRow(0);
            cachedRows.append({project, std::move(*built)});
            loaded.items.erase(built);
        } else if (!m_treeCache.isEmpty()) {
            const QJsonArray cached = m_treeCache.value(key).toArray();
            if (!cached.isEmpty()) {
                project->removeRow(0);
                QList<QStandardItem *> items;
                for (const QJsonValue &node : cached)
                    items.append(materializeNode(scanNodeFromJson(node.toObject())));
                cachedRows.append({project, std::move(items)});
            }
        }
        if (!rememberedKey.isEmpty() && rememberedKey == key) {
            project->setCheckState(Qt::Checked);
            m_checkedProjectItem = project;
        }
    }
    m_treeModel->invisibleRootItem()->appendRows(std::exchange(rows->items, {}));
    for (const auto &[project, items] : std::as_const(cachedRows)) {
        for (QStandardItem *item : items)
            project->appendRow(item);
    }

    for (const QList<QStandardItem *> &unused : std::as_const(loaded.items))
        qDeleteAll(unused);
    // The last listed folder as stored, not its key: readers use it as a path.
    if (!jobs.isEmpty())
        QSettings(QStringLiteral("Talvenco"), QStringLiteral("Merovan")).setValue(QStringLiteral("paths/data"), jobs.last().realPath);

    if (cachedItems != CachedItems::Now)
        startScans(jobs, generation);

    // 9.-10. Default when nothing was checked; remember the choice.
    if (!m_checkedProjectItem) {
        const QList<QStandardItem *> defaults = m_treeModel->findItems(QStringLiteral("Default"), Qt::MatchExactly | Qt::MatchCaseSensitive, 0);
        if (!defaults.isEmpty()) {
            defaults.first()->setCheckState(Qt::Checked);
            m_checkedProjectItem = defaults.first();
        }
    }
    if (m_checkedProjectItem)
        ProjectSettings::setLastCheckedPath(m_checkedProjectItem->data(FolderKeyRole).toString());

    // 11. Show it.
    emit treeModelRebuilt();
    m_treeModel->blockSignals(false);
    connectItemChanged();

    // Progress.
    m_scanProcessed = 0;
    m_scanTotal = 0;
    m_pendingScans = qint32(jobs.size());
    for (const ProjectScanJob &job : std::as_const(jobs))
        m_scanTotal += std::max<qint64>(kMinimumEstimate, countCachedNodes(m_treeCache.value(job.key).toArray()));
    if (m_pendingScans != 0)
        emit scanProgressChanged(0);
    else
        emit allScansFinished();
}

void ProjectTreeManager::dropPendingTreeCache()
{
    if (!m_pendingCache)
        return;
    const std::shared_ptr<PendingTreeCache> pending = std::exchange(m_pendingCache, nullptr);
    TreeCacheLoad::LoadedTreeCache loaded = pending->future.result();
    for (const QList<QStandardItem *> &unused : mergeLoaded(loaded, m_treeCache, m_treeCacheMembers))
        qDeleteAll(unused);
}

void ProjectTreeManager::applyPendingTreeCache()
{
    if (!m_pendingCache)
        return;
    const std::shared_ptr<PendingTreeCache> pending = std::exchange(m_pendingCache, nullptr);
    TreeCacheLoad::LoadedTreeCache loaded = pending->future.result();
    const QHash<QString, int> counts = loaded.counts;
    QHash<QString, QList<QStandardItem *>> items = mergeLoaded(loaded, m_treeCache, m_treeCacheMembers);

    bool added = false;
    disconnectItemChanged();
    for (int row = 0; row < m_treeModel->rowCount(); ++row) {
        QStandardItem *project = m_treeModel->item(row, 0);
        // A project whose scan has finished keeps the scan's items.
        if (!project || row >= m_deliveries.size() || m_deliveries.at(row)->finished)
            continue;
        const QString key = project->data(FolderKeyRole).toString();
        QList<QStandardItem *> rows;
        const auto built = items.find(key);
        if (built != items.end() && !built->isEmpty()) {
            rows = std::move(*built);
            items.erase(built);
        } else {
            for (const QJsonValue &node : m_treeCache.value(key).toArray())
                rows.append(materializeNode(scanNodeFromJson(node.toObject())));
        }
        if (rows.isEmpty())
            continue; // nothing cached: the placeholder stays
        addCachedRows(project, *m_deliveries.at(row), rows);
        added = true;
    }
    connectItemChanged();
    for (const QList<QStandardItem *> &unused : std::as_const(items))
        qDeleteAll(unused);

    // The estimate the load could not make without the cache.
    qint64 total = 0;
    for (int row = 0; row < m_treeModel->rowCount(); ++row) {
        if (const QStandardItem *project = m_treeModel->item(row, 0))
            total += std::max<qint64>(kMinimumEstimate, counts.value(project->data(FolderKeyRole).toString()));
    }
    m_scanTotal = std::max(m_scanTotal, total);

    // Scans that finished meanwhile left their write to now.
    if (m_treeCacheDirty && m_pendingScans <= 0)
        flushTreeCache();
    else if (m_treeCacheDirty && !m_treeCacheTimer->isActive())
        m_treeCacheTimer->start();
    if (added)
        emit projectTreeReady();
}
