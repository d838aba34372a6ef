/*
 * Reads and writes one settings entry per dialog: remember() stores a cleaned folder path under
 * the dialog's key, and folder() tests that entry again on reading, since the folder may be gone
 * by then.
 */
#include "filedialogstart.h"

#include "mainsettings.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool isFolder(const QString &path)
{
    // A relative path is refused even when it exists, because it would resolve against the working
    // directory.
    return !path.isEmpty() && QFileInfo(path).isAbsolute() && QFileInfo(path).isDir();
}

} // namespace

QString FileDialogStart::settingsKey(const QString &dialog)
{
    return QStringLiteral("fileDialogs/") + dialog;
}

QString FileDialogStart::folder(const QString &dialog, const QStringList &fallbacks, const QString &named)
{
    if (!named.isEmpty()) {
        const QFileInfo info(named);
        if (info.isAbsolute() && info.exists())
            return named;
    }
    const QString last = mainSettingsStore().value(settingsKey(dialog)).toString();
    if (isFolder(last))
        return last;
    for (const QString &candidate : fallbacks) {
        if (isFolder(candidate))
            return candidate;
    }
    return QDir::homePath();
}

void FileDialogStart::remember(const QString &dialog, const QString &chosen)
{
    if (chosen.isEmpty())
        return;
    const QFileInfo info(chosen);
    // A file still to be saved does not exist, so isDir() is false and its parent is kept:
    // /a/new.csv gives /a.
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    mainSettingsStore().setValue(settingsKey(dialog), QDir::cleanPath(folder));
}

void FileDialogStart::remember(const QString &dialog, const QStringList &chosen)
{
    if (!chosen.isEmpty())
        remember(dialog, chosen.first());
}
