#include "projectscanner.h"

#include "projectpaths.h"

#include <utility>

namespace {

constexpr int kProgressStep = 100;

// prefix (lower case already) followed by name in lower case, as QString::toLower makes the
// whole path, in one string. Only the name is lowered: lowering maps character by character
// and a name holds no "/", so the folder's key is not looked at again.
QString lowerKey(const QString &prefix, QStringView name)
{
    QString key;
    key.reserve(prefix.size() + name.size());
    key.append(prefix);
    ProjectPaths::appendLowerCase(key, name);
    return key;
}

} // namespace

ProjectScanner::ProjectScanner(const QSet<QString> &projectKeys, const QMap<QString, QColor> &colors,
                               QMap<QString, QColor> &newColors, QSet<QString> *seenFolders,
                               const ProjectTreeManager::CancelFlag &cancelFlag, int &processed,
                               const ProjectTreeManager::ProgressCallback &progressCallback,
                               const ProjectTreeManager::NodeCallback &nodeCallback)
    : m_projectKeys(projectKeys)
    , m_colors(colors)
    , m_newColors(newColors)
    , m_seenFolders(seenFolders)
    , m_cancelFlag(cancelFlag)
    , m_processed(processed)
    , m_progressCallback(progressCallback)
    , m_nodeCallback(nodeCallback)
{
}

bool ProjectScanner::cancelRequested(const ProjectTreeManager::CancelFlag &flag)
{
    return flag && flag->load(std::memory_order_acquire);
}

QList<ScanNode> ProjectScanner::scan(const QString &dirPath, int depth, QSet<QString> &seenFiles)
{
    const QString dirKey = ProjectPaths::folderKey(dirPath);
    // The nearest listed project holding the folder (the folder itself included), else the
    // folder itself: the folder and its parents, looked up from the deepest.
    m_projectKey = dirKey;
    for (qsizetype end = dirKey.size(); end > 0; end = dirKey.lastIndexOf(QLatin1Char('/'), end - 1)) {
        const QString candidate = dirKey.left(end);
        if (m_projectKeys.contains(candidate)) {
            m_projectKey = candidate;
            break;
        }
    }
    QList<ScanNode> nodes = scanListing(dirKey, DirectoryLister::list(dirPath), depth);
    // Sized once: a set that grows rehashes every key it holds.
    seenFiles.reserve(seenFiles.size() + m_fileKeys.size());
    for (QString &key : m_fileKeys)
        seenFiles.insert(std::move(key));
    m_fileKeys.clear();
    return nodes;
}

QColor ProjectScanner::newColor(const QString &folderKey)
{
    if (!m_usedColorsKnown) {
        m_usedColorsKnown = true;
        const QString prefix = m_projectKey + QLatin1Char('/');
        auto use = [this](const QColor &colour) {
            if (colour.isValid())
                m_usedColors.use(ColorMap::toLab(colour));
        };
        if (auto own = m_colors.constFind(m_projectKey); own != m_colors.constEnd())
            use(own.value());
        for (auto it = m_colors.lowerBound(prefix); it != m_colors.constEnd() && it.key().startsWith(prefix); ++it)
            use(it.value());
        for (auto it = m_newColors.cbegin(); it != m_newColors.cend(); ++it) {
            if (it.key() == m_projectKey || it.key().startsWith(prefix))
                use(it.value());
        }
    }
    const QColor colour = m_usedColors.farthest(folderKey);
    m_usedColors.use(ColorMap::toLab(colour));
    return colour;
}

void ProjectScanner::counted(const ScanNode &node, int depth)
{
    if (m_progressCallback) {
        ++m_processed;
        if (m_processed >= kProgressStep) {
            m_progressCallback(m_processed);
            m_processed = 0;
        }
    }
    if (depth == 0 && m_nodeCallback)
        m_nodeCallback(node);
}

// dirKey: the folder key of dirPath.
QList<ScanNode> ProjectScanner::scanListing(const QString &dirKey, const DirectoryLister::Listing &listing, int depth)
{
    QList<ScanNode> result;
    if (depth >= kMaxDepth || cancelRequested(m_cancelFlag))
        return result;
    result.reserve(listing.folders.size() + listing.binFiles.size());
    // Listed names hold no "/" and are neither "." nor "..": a child's key is the folder's key
    // plus the lower-cased name.
    const QString childPrefix = dirKey.endsWith(QLatin1Char('/')) ? dirKey : dirKey + QLatin1Char('/');

    QSet<QString> keysMet;
    for (const DirectoryLister::Entry &folder : listing.folders) {
        if (cancelRequested(m_cancelFlag))
            return result; // the folder's files are not listed then
        const QString key = lowerKey(childPrefix, folder.name());
        if ((m_projectKeys.contains(key) && key != dirKey) || keysMet.contains(key))
            continue;
        keysMet.insert(key);
        if (m_seenFolders)
            m_seenFolders->insert(key);

        const QString folderName = folder.name().toString();
        const bool isChannel = folderName.startsWith(QLatin1String("Channel"), Qt::CaseInsensitive);
        const bool descend = depth + 1 < kMaxDepth;
        DirectoryLister::Listing childListing;
        if (descend || isChannel)
            childListing = DirectoryLister::list(folder.path);

        ScanNode node;
        node.name = isChannel ? ScanDisplayTexts::channelText(folderName, childListing) : folderName;
        node.path = key;
        node.realPath = folder.path;
        node.isChannel = isChannel;
        if (descend)
            node.children = scanListing(key, childListing, depth + 1);
        result.append(std::move(node));
        counted(result.constLast(), depth);
    }

    // One colour for all measurement files of the folder.
    QColor color;
    if (!listing.binFiles.isEmpty()) {
        if (auto stored = m_colors.constFind(dirKey); stored != m_colors.constEnd()) {
            color = stored.value();
        } else if (auto made = m_newColors.constFind(dirKey); made != m_newColors.constEnd()) {
            color = made.value();
        } else {
            // Only a folder without a stored colour gets a new one; stored colours stay.
            color = newColor(dirKey);
            m_newColors.insert(dirKey, color);
        }
    }
    // Colours are kept per folder; a file has a key of its own in the map only where one was
    // stored for it, so only a folder with stored keys below it reports its files' keys.
    auto below = m_colors.lowerBound(childPrefix);
    const bool reportFileKeys = below != m_colors.constEnd() && below.key().startsWith(childPrefix);
    for (const DirectoryLister::Entry &file : listing.binFiles) {
        if (cancelRequested(m_cancelFlag))
            return result;
        if (reportFileKeys)
            m_fileKeys.append(lowerKey(childPrefix, file.name()));
        ScanNode &node = result.emplaceBack();
        node.name = m_texts.measurementText(file);
        node.binPath = file.path;
        node.realPath = file.path;
        node.isFile = true;
        node.color = color;
        counted(node, depth);
    }
    return result;
}
