#pragma once

#include <QColor>
#include <QMap>
#include <QSet>
#include <QString>

// The colour map file, colors.json: folder key -> curve colour of the folder's measurement files.
class ColorMap
{
public:
    ColorMap() = delete;

    // colors.json in the per-user data folder.
    static QString filePath();
    // Empty when missing, unreadable or not an object; bad colour texts give invalid colours.
    static QMap<QString, QColor> load(const QString &path = filePath());
    // Indented "#rrggbb" values through a save file; false with *error on failure.
    static bool save(const QMap<QString, QColor> &colors, QString *error = nullptr,
                     const QString &path = filePath());

    // The colour derived from a folder key; the same key gives the same colour on every run.
    static QColor generateColor(const QString &folderKey);

    // Adds the new colours that colors lacks and drops the keys of projectKey's project
    // whose files or folders are gone (found without regard to case). True when changed.
    static bool mergeAndPrune(QMap<QString, QColor> &colors, const QString &projectKey,
                              const QMap<QString, QColor> &newColors, const QSet<QString> &seenFiles,
                              const QSet<QString> &seenFolders = {});
};
