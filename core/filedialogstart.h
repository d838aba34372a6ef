#pragma once

#include <QString>
#include <QStringList>

// Where a file dialog opens, so that it never starts in the working directory: the folder the
// caller names when it exists, else the folder last used for this dialog, else the first
// existing folder of the fallbacks (the folder the settings name, the checked project), else
// the home folder. The last folder of each dialog is kept in the main settings store.
class FileDialogStart
{
public:
    // named may be a file (the file a dialog proposes) or a folder; it is returned as given
    // when it exists.
    static QString folder(const QString &dialog, const QStringList &fallbacks = {}, const QString &named = {});
    // Keeps the folder of a chosen file, or a chosen folder itself, for the next start.
    static void remember(const QString &dialog, const QString &chosen);
    // Several chosen files: their first one's folder.
    static void remember(const QString &dialog, const QStringList &chosen);

private:
    static QString settingsKey(const QString &dialog);
};
