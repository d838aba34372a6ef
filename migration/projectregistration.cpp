/*
 * Keeps a project entry in the JSON project list for a given folder. The list is read into an
 * array, searched by path, extended if no entry matches and handed to ProjectList::write. The
 * helpers pick a name no other entry has, so they need the list in its final state before the new
 * entry joins it.
 */
#include "projectregistration.h"

#include "projectlist.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Compares without regard to case, so "Lab" and "lab" count as one name. An entry without a name
// reads as an empty string.
bool nameTaken(const QJsonArray &list, const QString &name)
{
    for (const QJsonValue &value : list) {
        if (value.toObject().value(QStringLiteral("name")).toString().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Two projects of one name would stand twice in the tree: a taken name gets " (2)", " (3)", ...
QString unusedProjectName(const QJsonArray &list, const QString &name)
{
    if (!nameTaken(list, name))
        return name;
    // With "Lab" and "lab (2)" in the list, "Lab" gives n = 2, which is taken, then "Lab (3)". The
    // loop ends because the list is finite.
    for (int n = 2;; ++n) {
        // Both values go into one arg() call, so a "%2" inside a project name is left as it is.
        const QString numbered = QStringLiteral("%1 (%2)").arg(name, QString::number(n));
        if (!nameTaken(list, numbered))
            return numbered;
    }
}

} // namespace

bool appendOrUpdateProject(const QString &name, const QString &path, const QString &comment, QString *error,
                           QString *keptBackup)
{
    // Cleared before anything can return, so the caller never reads a name left from an earlier
    // call.
    if (keptBackup)
        keptBackup->clear();
    ensureProjectsDirectory();
    const QString filePath = projectsFilePath();

    QJsonArray list;
    QFile file(filePath);
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        const QByteArray content = file.readAll();
        file.close();
        const QJsonDocument document = QJsonDocument::fromJson(content);
        // A blank file is no array either, but holds nothing worth keeping: the list stays empty
        // and no copy is made.
        if (document.isArray()) {
            list = document.array();
        } else if (!content.trimmed().isEmpty()) {
            // Nothing is written over a list that could not be kept aside.
            const QString backup = ProjectList::backupBrokenFile(filePath, content);
            if (backup.isEmpty()) {
                if (error)
                    *error = QCoreApplication::translate("ProjectList", "Cannot keep a copy of the unreadable file %1.")
                                 .arg(filePath);
                return false;
            }
            // Set before the write below, so the caller learns of the copy even if that write
            // fails.
            if (keptBackup)
                *keptBackup = backup;
        }
    }

    // Both sides are cleaned before comparing: "C:/Data/x/../A/" and "c:/data/a" name the same
    // project.
    const QString key = QDir::cleanPath(path);
    bool listed = false;
    for (const QJsonValue &value : std::as_const(list)) {
        const QString other = QDir::cleanPath(value.toObject().value(QStringLiteral("path")).toString());
        if (other.compare(key, Qt::CaseInsensitive) == 0) {
            listed = true;
            break;
        }
    }
    if (!listed) {
        // The default entries go in before the name is chosen, so that unusedProjectName() also
        // sees their names.
        if (list.isEmpty())
            list = defaultProjectsArray();
        QJsonObject project;
        project.insert(QStringLiteral("name"), unusedProjectName(list, name));
        project.insert(QStringLiteral("path"), path);
        project.insert(QStringLiteral("comment"), comment);
        list.append(project);
    }
    return ProjectList::write(list, error, filePath);
}
