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
    // UIDVALIDITY of INBOX as selected in this run (the input's when the run ended before).
    quint64 uidValidity = 0;
    // Attachment files written in this run, in the order written; they stay on disk after a failure.
    QStringList downloadedFiles;
};
