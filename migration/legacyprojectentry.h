#pragma once

#include <QString>

// One legacy project: a row of a project table, or a source folder that no row names.
struct LegacyProjectEntry
{
    QString name;
    // As written in the table (backslashes allowed), or the source folder as listed.
    QString path;
    QString description;
    bool exists = false;
    bool duplicate = false;
    bool selected = true;
};
