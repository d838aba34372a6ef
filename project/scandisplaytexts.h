#pragma once

#include "directorylister.h"

#include <QString>

// The texts the tree shows for channel folders and measurement files, in the interface
// language of the scan.
class ScanDisplayTexts
{
public:
    // Translates "Data - %1" once, rather than once per file.
    ScanDisplayTexts();

    // "Channel %1 (%2)": the code from the folder name, the names from its parameter files or,
    // without any, from the folder name.
    static QString channelText(const QString &folderName, const DirectoryLister::Listing &listing);
    // The file name without its extension, a valid time stamp after "Data - " shown as a date.
    QString measurementText(const DirectoryLister::Entry &file) const;

private:
    QString fill(const QString &shown) const;

    // "Data - %1", split once around its place holder.
    QString m_text;
    QString m_before;
    QString m_after;
    bool m_split = false;
};
