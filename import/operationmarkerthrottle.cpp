/*
 * Holds the newest state of a run in members and hands it to writeOperationMarker() at once or
 * later. An update that comes too early only replaces that state, so states in between may never
 * reach the disk.
 */
#include "operationmarkerthrottle.h"

#include "operationmarker.h"

OperationMarkerThrottle::OperationMarkerThrottle(const QString &operation, const QString &details, int intervalMs)
    : m_operation(operation)
    , m_details(details)
    , m_intervalMs(intervalMs)
{
}

void OperationMarkerThrottle::update(int processedItems, int totalItems, const QStringList &temporaryFiles,
                                     qint64 copiedBytes)
{
    m_processed = processedItems;
    m_total = totalItems;
    m_temporaryFiles = temporaryFiles;
    m_copiedBytes = copiedBytes;
    m_pending = true;
    // The timer is invalid until the first write. With an interval of 250, an update 100 ms after
    // a write stays pending until a later update() or flush().
    if (!m_sinceWrite.isValid() || m_sinceWrite.elapsed() >= m_intervalMs)
        write();
}

void OperationMarkerThrottle::flush()
{
    if (m_pending)
        write();
}

void OperationMarkerThrottle::write()
{
    writeOperationMarker(m_operation, m_temporaryFiles, m_copiedBytes, m_details, m_processed, m_total);
    m_pending = false;
    ++m_writes;
    m_sinceWrite.start();
}
