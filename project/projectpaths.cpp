/*
 * Turns paths into keys for comparing and storing, builds and finds numbered folders, and decides
 * whether a path stays inside a project. folderKey first tries the cheap character checks and
 * falls back to QDir::cleanPath and lowerCase only when they fail. Write checks run from
 * checkWriteInsideProject through isPathInsideProject, which tests the path text with liesWithin
 * and then the resolved location on disk. findOnDiskIgnoringCase goes the other way, from a
 * lowered key back to the real spelling. No state is kept here; the one cache belongs to the
 * caller.
 */
#include "projectpaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <utility>

namespace ProjectPaths {

bool isCleanPath(const QString &path)
{
    const qsizetype n = path.size();
    const QChar *s = path.constData();
    // The length test lets the root "/" through, the one clean path that ends with a separator.
    if (n == 0 || s[0] == u'.' || (n > 1 && s[n - 1] == u'/'))
        return false;
    // A part that begins with a dot may be "." or ".."; such paths are cleaned.
    for (qsizetype i = 0; i + 1 < n; ++i) {
        if (s[i] == u'/' && (s[i + 1] == u'/' || s[i + 1] == u'.'))
            return false;
    }
    return true;
}

bool isPlainFolderKey(const QString &path)
{
    for (const QChar c : path) {
        const char16_t u = c.unicode();
        // The unsigned subtraction checks both ends of A to Z at once: "0" is below "A" and wraps
        // to a huge value, "a" gives 32, and "Z" gives 25, the last one accepted.
        if (u >= 0x80 || unsigned(u - u'A') < 26u)
            return false;
    }
    return isCleanPath(path);
}

namespace {

// Where the first capital of text in plain ASCII is (-1: none), or -2 when it is not plain ASCII.
qsizetype firstAsciiCapital(QStringView text)
{
    qsizetype firstCapital = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u >= 0x80)
            return -2;
        if (firstCapital < 0 && unsigned(u - u'A') < 26u)
            firstCapital = i;
    }
    return firstCapital;
}

void lowerAscii(QChar *from, QChar *end)
{
    for (; from != end; ++from) {
        const char16_t u = from->unicode();
        if (unsigned(u - u'A') < 26u)
            *from = QChar(char16_t(u + (u'a' - u'A')));
    }
}

} // namespace

QString lowerCase(QString text)
{
    const qsizetype firstCapital = firstAsciiCapital(text);
    // Beyond ASCII, lowering needs the Unicode tables and may change the length, so the in-place
    // loop cannot be used.
    if (firstCapital == -2)
        return std::move(text).toLower();
    if (firstCapital < 0)
        return text;
    // In place: a text the caller gave up is not copied.
    lowerAscii(text.data() + firstCapital, text.data() + text.size());
    return text;
}

void appendLowerCase(QString &out, QStringView text)
{
    // Plain ASCII is lowered as it is copied, in one pass; other text goes through toLower.
    const qsizetype at = out.size();
    // The resize may move the buffer, so text must not be a view into out. Characters are written
    // straight into the new tail.
    out.resize(at + text.size());
    QChar *to = out.data() + at;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x80) {
            // Drops the partly written tail, so that out holds its former content again before the
            // whole text is lowered by toLower.
            out.truncate(at);
            out.append(text.toString().toLower());
            return;
        }
        *to++ = QChar(unsigned(u - u'A') < 26u ? char16_t(u + (u'a' - u'A')) : u);
    }
}

QString folderKey(const QString &path)
{
    if (isPlainFolderKey(path))
        return path;
    return lowerCase(isCleanPath(path) ? path : QDir::cleanPath(path));
}

QString deviceFolderName(quint32 placeNumber, const QString &placeName)
{
    // The number goes in first: a name that itself contains "%1" is inserted last and is not taken
    // for a place marker.
    return sanitizeFolderName(QStringLiteral("%1 (%2)").arg(placeNumber).arg(placeName));
}

QString channelFolderName(quint32 channelCode, const QString &channelName)
{
    return sanitizeFolderName(QStringLiteral("Channel %1 (%2)").arg(channelCode).arg(channelName));
}

static QString findNumberedFolder(const QString &folder, const QString &prefix, const QString &number)
{
    if (folder.isEmpty() || number.isEmpty())
        return QString();
    const QFileInfoList entries
        = QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    // The character after the number ends it: looking for 1 finds "1 (Hall)" but not "12 (Hall)".
    const QString spaced = prefix + number + QLatin1Char(' ');
    const QString bracketed = prefix + number + QLatin1Char('(');
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        if (name.startsWith(spaced, Qt::CaseInsensitive) || name.startsWith(bracketed, Qt::CaseInsensitive))
            return entry.absoluteFilePath();
    }
    return QString();
}

QString findDeviceFolder(const QString &projectFolder, const QString &placeNumber)
{
    return findNumberedFolder(projectFolder, QString(), placeNumber);
}

QString findChannelFolder(const QString &deviceFolder, const QString &channelCode)
{
    return findNumberedFolder(deviceFolder, QStringLiteral("Channel "), channelCode);
}

static bool liesWithin(const QString &root, const QString &path)
{
    if (root.isEmpty() || path.isEmpty())
        return false;
    if (path == root)
        return true;
    // The separator keeps "/data/ab" from counting as inside "/data/a". A root of "/" already ends
    // with one, and a second would match nothing.
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return path.startsWith(prefix);
}

bool isPathInsideProject(const QString &projectPath, const QString &path)
{
    if (projectPath.trimmed().isEmpty() || path.trimmed().isEmpty())
        return false;
    const QString root = QDir::cleanPath(QFileInfo(projectPath).absoluteFilePath());
    const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (!liesWithin(root, target))
        return false;

    // A link below the project may lead elsewhere: resolve the deepest existing part.
    const QString realRoot = QFileInfo(root).canonicalFilePath();
    if (realRoot.isEmpty())
        return true; // nothing exists yet, so nothing can point outside
    QString existing = target;
    // Climbs to the nearest existing ancestor, since a path about to be created cannot be resolved
    // itself. With only "/p/a" on disk, "/p/a/b/c" is cut to "/p/a/b" and then to "/p/a".
    while (!QFileInfo::exists(existing) && existing != root && existing != QLatin1String("/")) {
        const int slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            break;
        existing = slash == 0 ? QStringLiteral("/") : existing.left(slash);
    }
    // A dangling link counts as outside: it may be created anywhere.
    const QFileInfo lastInfo(target);
    if (lastInfo.isSymLink() && !lastInfo.exists())
        return false;
    const QString realExisting = QFileInfo(existing).canonicalFilePath();
    if (realExisting.isEmpty())
        return false;
    // Both sides are resolved here, so a project that is itself reached through a link still
    // matches its own content.
    return liesWithin(realRoot, realExisting);
}

QString outsideProjectText(const QString &path)
{
    return QCoreApplication::translate("ProjectPaths", "Cannot write %1: the path leads out of the project.")
        .arg(QDir::toNativeSeparators(path));
}

bool checkWriteInsideProject(const QString &projectPath, const QString &path, QString &error)
{
    if (isPathInsideProject(projectPath, path))
        return true;
    // error is written only on refusal; on success the caller's text stays as it was.
    error = outsideProjectText(path);
    return false;
}

QString findOnDiskIgnoringCase(const QString &key, QHash<QString, QStringList> *listingCache)
{
    const QString clean = QDir::cleanPath(key);
    if (clean.isEmpty())
        return {};
    if (QFileInfo::exists(clean))
        return clean;
    // The walk below starts at "/", so a key that is not absolute in that form finds nothing
    // unless it exists as spelled.
    if (!clean.startsWith(QLatin1Char('/')))
        return {};

    QString current = QStringLiteral("/");
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const QString candidate = current.endsWith(QLatin1Char('/')) ? current + part
                                                                      : current + QLatin1Char('/') + part;
        // An exact match needs no listing and wins over names that differ only in case.
        if (QFileInfo::exists(candidate)) {
            current = candidate;
            continue;
        }
        QStringList names;
        // A cached listing is used as it is, even an empty one, so entries made after it was
        // stored are not seen through the same cache.
        if (listingCache && listingCache->contains(current)) {
            names = listingCache->value(current);
        } else {
            names = QDir(current).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                            | QDir::NoDotAndDotDot, QDir::NoSort);
            if (listingCache)
                listingCache->insert(current, names);
        }
        QString found;
        // The listing is unsorted: of several names that differ only in case, the first one listed
        // is taken.
        for (const QString &name : std::as_const(names)) {
            if (name.compare(part, Qt::CaseInsensitive) == 0) {
                found = name;
                break;
            }
        }
        if (found.isEmpty())
            return {};
        current = current.endsWith(QLatin1Char('/')) ? current + found : current + QLatin1Char('/') + found;
    }
    return current;
}

} // namespace ProjectPaths
