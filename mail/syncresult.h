#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Outcome of one mailbox synchronisation.
struct SyncResult
{
    bool success = false;
    QString message;
    int downloadedCount = 0;
    quint64 lastSeenUid = 0;
    // Attachment files written in this run, in the order written; they stay on disk after a failure.
    QStringList downloadedFiles;
};
