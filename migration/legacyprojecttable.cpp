/*
 * Builds legacy project entries from two sources: the rows of a tab-separated table, or a single
 * folder that becomes an entry of its own. The file reader only opens the table and hands it to
 * the device reader.
 */
#include "legacyprojecttable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

QList<LegacyProjectEntry> readLegacyProjectTable(QIODevice *device)
{
    static const QRegularExpression firstRow(QStringLiteral("^([A-Za-z]:[\\\\/]|\\\\\\\\|/)"));
    QList<LegacyProjectEntry> rows;
    QTextStream in(device);
    bool accepted = false;
    QString line;
    while (in.readLineInto(&line)) {
        if (line.trimmed().isEmpty())
            continue;
        // Split untrimmed, so that a leading tab still counts as an empty name and the folder
        // stays in field 1.
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() < 2)
            continue;
        const QString folder = fields.at(1).trimmed();
        // Passes over headings such as "Name", tab, "Path"; after the first accepted row even an
        // empty folder is kept.
        if (!accepted && !firstRow.match(folder).hasMatch())
            continue;
        accepted = true;
        LegacyProjectEntry entry;
        entry.name = fields.at(0).trimmed();
        entry.path = folder;
        if (fields.size() > 2)
            entry.description = fields.at(2).trimmed();
        rows.append(entry);
    }
    return rows;
}

bool readLegacyProjectTableFile(const QString &path, QList<LegacyProjectEntry> *rows)
{
    rows->clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    *rows = readLegacyProjectTable(&file);
    return true;
}

LegacyProjectEntry sourceFolderProject(const QString &folder)
{
    LegacyProjectEntry entry;
    // cleanPath drops a trailing slash, which would leave fileName() empty: "/data/Line1/" gives
    // "Line1".
    entry.name = QFileInfo(QDir::cleanPath(folder)).fileName();
    if (entry.name.isEmpty())
        entry.name = folder;
    entry.path = folder;
    entry.exists = true;
    entry.duplicate = false;
    entry.selected = true;
    return entry;
}
