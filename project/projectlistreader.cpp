#include "projectlistreader.h"

#include "filestamp.h"
#include "projectpaths.h"
#include "projecttreemanager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFuture>
#include <QIcon>
#include <QJsonArray>
#include <QJsonObject>
#include <QStandardItem>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <future>
#include <memory>
#include <utility>

namespace {

const char *const kFolderIcon = ":/icon/folder_open.png";

// Project items are copied from a prototype (one copy of the role list rather than a role at
// a time; a list can hold thousands of projects). It lives for the whole run on purpose: its
// icon must not outlive the GUI.
const QStandardItem &projectPrototype()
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

QStandardItem *newPlaceholderItem(const QString &text)
{
    auto *placeholder = new QStandardItem(text);
    placeholder->setFlags(Qt::NoItemFlags);
    return placeholder;
}

QString placeholderText()
{
    return QCoreApplication::translate("ProjectTreeManager", "Loading...");
}

constexpr qsizetype kRowsPerSlice = 1024;
constexpr qsizetype kMaxRowSlices = 4;

// Reads the list and builds its rows. The rows are built from the project item's prototype:
// it exists already, or once prototypeMade is ready.
std::shared_ptr<ProjectListReader::ListedRows> listRows(const QString &filePath, const QString &loadingText,
                                                        const std::shared_future<void> &prototypeMade = {})
{
    auto rows = std::make_shared<ProjectListReader::ListedRows>();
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
    ProjectListReader::ListedRows *out = rows.get();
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
            const QString name = entry.value(QStringLiteral("name")).toString();
            QStandardItem *project = ProjectListReader::newProjectItem(name, key, realPath);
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

ProjectListReader::ListedRows::~ListedRows()
{
    qDeleteAll(items);
}

QStandardItem *ProjectListReader::newProjectItem(const QString &name, const QString &key, const QString &realPath)
{
    QStandardItem *item = projectPrototype().clone();
    item->setText(name);
    item->setData(key, ProjectTreeManager::FolderKeyRole);
    item->setData(realPath, ProjectTreeManager::RealPathRole);
    return item;
}

struct ProjectListReader::PreparedRows
{
    QString filePath;
    FileStamp stamp; // before the read
    QFuture<std::shared_ptr<ListedRows>> future;
};

std::shared_ptr<ProjectListReader::PreparedRows> ProjectListReader::prepareRows()
{
    auto prepared = std::make_shared<PreparedRows>();
    prepared->filePath = projectsFilePath();
    prepared->stamp = FileStamp::of(prepared->filePath);
    std::promise<void> prototype;
    prepared->future = QtConcurrent::run(
        [filePath = prepared->filePath, loadingText = placeholderText(), made = prototype.get_future().share()]() {
            return listRows(filePath, loadingText, made);
        });
    // Made here while the list is read (its icon belongs to the GUI thread), before its rows.
    projectPrototype();
    prototype.set_value();
    return prepared;
}

std::shared_ptr<ProjectListReader::ListedRows> ProjectListReader::takePreparedRows()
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

std::shared_ptr<ProjectListReader::ListedRows> ProjectListReader::takeRows()
{
    if (std::shared_ptr<ListedRows> rows = takePreparedRows())
        return rows;
    projectPrototype();
    return listRows(projectsFilePath(), placeholderText());
}
