#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

// Rewrites the operation marker for a run of many small steps without a synced
// write per step: the first update is written at once, later ones at most once per
// interval, and flush() writes the last state when it is still pending.
class OperationMarkerThrottle
{
public:
    static constexpr int kDefaultIntervalMs = 250;

    OperationMarkerThrottle(const QString &operation, const QString &details,
                            int intervalMs = kDefaultIntervalMs);

    void update(int processedItems, int totalItems, const QStringList &temporaryFiles = {},
                qint64 copiedBytes = 0);
    void flush();

    int writes() const { return m_writes; }

private:
    void write();

    QString m_operation;
    QString m_details;
    int m_intervalMs;
    QElapsedTimer m_sinceWrite;
    bool m_pending = false;
    int m_writes = 0;
    int m_processed = -1;
    int m_total = -1;
    QStringList m_temporaryFiles;
    qint64 m_copiedBytes = 0;
};
