/*
 * Reads, repairs and writes the JSON array of projects. read() first creates a missing file, then
 * parses it: an array goes through ensureDefaultProject, while anything else gives the default
 * list, after broken content has been copied aside by backupBrokenFile. Repairs exist only in the
 * returned list until a caller writes it. The lists and backups written here go through
 * AtomicFile.
 */
#include "projectlist.h"

#include "appfolders.h"
#include "applogger.h"
#include "atomicfile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QMutex>
#include <QSet>

namespace {
const char *const kDefaultName = "Default";
const char *const kDefaultComment = "4711_Muster-Messort";

// The list is read by the tree and by the project manager: one broken content of one file is
// complained about once per run.
bool firstComplaint(const QString &filePath, const QByteArray &content)
{
    static QMutex mutex;
    static QSet<QByteArray> seen;
    // The zero byte keeps path and content apart, so that "a" with "bc" and "ab" with "c" give
    // different keys. Keeping the hash avoids holding the whole content, and computing it before
    // the lock keeps other threads from waiting for it.
    const QByteArray key = QCryptographicHash::hash(filePath.toUtf8() + '\0' + content, QCryptographicHash::Sha256);
    const QMutexLocker lock(&mutex);
    if (seen.contains(key))
        return false;
    seen.insert(key);
    return true;
}
}

QString projectsFilePath()
{
    return AppFolders::dataFile(QStringLiteral("projects.json"));
}

QString defaultProjectPath()
{
    return AppFolders::homeDataFolder();
}

QJsonArray defaultProjectsArray()
{
    QJsonObject project;
    project.insert(QStringLiteral("name"), QString::fromLatin1(kDefaultName));
    project.insert(QStringLiteral("path"), defaultProjectPath());
    project.insert(QStringLiteral("comment"), QString::fromLatin1(kDefaultComment));
    return QJsonArray{project};
}

QJsonArray ensureDefaultProject(const QJsonArray &list)
{
    if (list.isEmpty())
        return defaultProjectsArray();
    // When the first element is not an object, the default list replaces the whole array, later
    // elements included.
    if (!list.at(0).isObject())
        return defaultProjectsArray();

    QJsonObject first = list.at(0).toObject();
    // The name is always reset, but the path only when it is blank or not a string, for which
    // toString() gives an empty text. A comment is added only when the key is missing, so one that
    // was emptied stays empty.
    first.insert(QStringLiteral("name"), QString::fromLatin1(kDefaultName));
    if (first.value(QStringLiteral("path")).toString().trimmed().isEmpty())
        first.insert(QStringLiteral("path"), defaultProjectPath());
    if (!first.contains(QStringLiteral("comment")))
        first.insert(QStringLiteral("comment"), QString::fromLatin1(kDefaultComment));

    QJsonArray repaired = list;
    repaired.replace(0, first);
    return repaired;
}

bool ensureProjectsDirectory()
{
    return AppFolders::ensureDataFolder();
}

ProjectList::ReadResult ProjectList::read(const QString &filePath)
{
    ReadResult result;
    if (!QFileInfo::exists(filePath)) {
        const QString folder = QFileInfo(filePath).absolutePath();
        if (QDir().mkpath(folder)) {
            QString error;
            // The new file is then read back below like any other. When creating it fails, read()
            // still goes on to the open, which sets the status if the file cannot be opened.
            result.createdDefault = write(defaultProjectsArray(), &error, filePath);
            result.createFailed = !result.createdDefault;
            if (result.createFailed)
                qCWarning(logFile()) << "Cannot create the project list" << filePath << error;
        } else {
            result.createFailed = true;
        }
    }

    QFile file(filePath);
    // Binary: line ends are white space to the parser, and reading in text mode costs a pass
    // over every byte.
    if (!file.open(QIODevice::ReadOnly)) {
        result.status = ReadStatus::Unreadable;
        result.list = defaultProjectsArray();
        return result;
    }
    const QByteArray content = file.readAll();
    file.close();

    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(content, &parseError);
    // A syntax error leaves a null document, which is not an array either, so both cases end here
    // and parseError tells them apart for the message.
    if (!document.isArray()) {
        result.status = ReadStatus::NotAnArray;
        result.list = defaultProjectsArray();
        // An empty or blank file has nothing worth keeping: it gets neither backup nor warning,
        // but still the status NotAnArray.
        if (!content.trimmed().isEmpty()) {
            // The backup is attempted on every read of a broken file, outside the once-per-run
            // check; an identical copy is found again, so repeated reads do not pile up files.
            const QString backup = backupBrokenFile(filePath, content);
            if (firstComplaint(filePath, content)) {
                qCWarning(logFile()).noquote()
                    << "Project list" << filePath << "is not a JSON array ("
                    << (parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                      : QStringLiteral("wrong top level"))
                    << "); using the default list; kept as"
                    << (backup.isEmpty() ? QStringLiteral("<no backup>") : backup);
            }
        }
        return result;
    }
    result.list = ensureDefaultProject(document.array());
    return result;
}

bool ProjectList::write(const QJsonArray &list, QString *error, const QString &filePath)
{
    AtomicFile::Options options;
    options.createFolder = true;
    const AtomicFile::Result result
        = AtomicFile::write(filePath, QJsonDocument(list).toJson(QJsonDocument::Indented), options);
    // The text is overwritten on success too, so callers should go by the return value.
    if (error)
        *error = result.error;
    return result.ok;
}

QString ProjectList::backupBrokenFile(const QString &filePath, const QByteArray &content)
{
    // The names tried are ".bak", ".bak1", ".bak2" and so on up to ".bak999".
    for (int n = 0; n < 1000; ++n) {
        const QString candidate = n == 0 ? filePath + QStringLiteral(".bak")
                                         : filePath + QStringLiteral(".bak%1").arg(n);
        QFile existing(candidate);
        if (existing.exists()) {
            // A backup that differs or cannot be opened counts as taken: the search moves on to
            // the next number and does not overwrite it.
            if (existing.open(QIODevice::ReadOnly) && existing.readAll() == content)
                return candidate; // already kept
            continue;
        }
        const AtomicFile::Result backup = AtomicFile::write(candidate, content);
        // A failed write ends the search instead of trying the next number.
        if (!backup.ok) {
            qCWarning(logFile()) << "Cannot keep a backup of the project list" << candidate << backup.error;
            return {};
        }
        return candidate;
    }
    // All 1000 names are taken; read() logs the empty path as "<no backup>".
    return {};
}
