#pragma once

#include <QJsonArray>
#include <QString>

// The project list, projects.json: one JSON array of {"comment", "name", "path"}
// objects, element 0 always the built-in Default project.

// projects.json in the per-user data folder (AppFolders::dataFolder()), so that an
// installed copy can write it and every user has a list of their own.
QString projectsFilePath();
// The built-in Default project's data folder (~/Merovan).
QString defaultProjectPath();
// A new one-element list holding the built-in Default project.
QJsonArray defaultProjectsArray();
// A copy of list whose element 0 is the Default project; never touches the file.
QJsonArray ensureDefaultProject(const QJsonArray &list);
// Creates the per-user data folder.
bool ensureProjectsDirectory();

class ProjectList
{
public:
    ProjectList() = delete;

    enum class ReadStatus {
        Ok,             // the file was read; the list is its repaired array
        NotAnArray,     // read, but not a JSON array: the default list is used
        Unreadable,     // cannot be opened: the default list is used
    };

    struct ReadResult {
        ReadStatus status = ReadStatus::Ok;
        QJsonArray list;        // repaired, or the default list
        bool createdDefault = false;    // the file was missing and has been written
        bool createFailed = false;      // the file was missing and could not be written
    };

    // Reads the list as the tree does: writes the default file when it is missing,
    // repairs what was read, keeps an unparsable file as a backup beside it.
    static ReadResult read(const QString &filePath = projectsFilePath());

    // Writes list in indented form through a save file; false with *error on failure.
    static bool write(const QJsonArray &list, QString *error = nullptr,
                      const QString &filePath = projectsFilePath());

    // Copies an unparsable list file to "<file>.bak" (or "<file>.bak<n>" when another
    // backup exists) unless an identical backup is already there. Returns the backup's path.
    static QString backupBrokenFile(const QString &filePath, const QByteArray &content);
};
