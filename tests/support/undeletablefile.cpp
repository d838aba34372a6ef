/*
 * Blocks deletion of one file, choosing the means in make() by the effective user id. Root gets
 * chattr's immutable flag; for other users make() records the folder and its permissions, and
 * beforeRemoval() then switches the folder between those and read-only. A set m_immutable or a
 * non-empty m_folder records which means is in force, and the destructor undoes that one.
 */
#include "undeletablefile.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

namespace {
// The execute bit stays set so that files in the folder can still be reached by path.
constexpr QFileDevice::Permissions kReadOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner;
}

UndeletableFile::~UndeletableFile()
{
    if (m_immutable)
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_path});
    else if (!m_folder.isEmpty())
        setFolderWritable(true);
}

bool UndeletableFile::make(const QString &path, QString *why)
{
    m_path = QFileInfo(path).absoluteFilePath();
    if (geteuid() == 0) {
        if (QStandardPaths::findExecutable(QStringLiteral("chattr")).isEmpty()) {
            *why = QStringLiteral("root deletes any file, and chattr (e2fsprogs) is not installed");
            return false;
        }
        if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), m_path}) != 0) {
            *why = QStringLiteral("root deletes any file, and this file system has no immutable attribute");
            return false;
        }
        m_immutable = true;
        return true;
    }
    m_folder = QFileInfo(m_path).absolutePath();
    m_folderPermissions = QFile::permissions(m_folder);
    // Whether a read-only folder binds this user at all (it does not with CAP_DAC_OVERRIDE).
    setFolderWritable(false);
    QFile probe(m_folder + QStringLiteral("/undeletable-probe"));
    // Creating an entry needs the same write permission on the folder as removing one, so a
    // refused create stands for a refused removal.
    const bool binds = !probe.open(QIODevice::WriteOnly | QIODevice::NewOnly);
    if (!binds) {
        probe.close();
        probe.remove();
    }
    setFolderWritable(true);
    if (!binds) {
        // With m_folder empty, beforeRemoval() and the destructor leave the permissions alone
        // after this failure.
        m_folder.clear();
        *why = QStringLiteral("a read-only folder does not stop this user");
        return false;
    }
    return true;
}

void UndeletableFile::beforeRemoval(const QString &path)
{
    if (!m_folder.isEmpty())
        setFolderWritable(QFileInfo(path).absoluteFilePath() != m_path);
}

void UndeletableFile::setFolderWritable(bool writable)
{
    QFile::setPermissions(m_folder, writable ? m_folderPermissions : kReadOnly);
}
