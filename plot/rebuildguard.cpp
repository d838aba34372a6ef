/*
 * Serializes re-entrant work with one flag and one queue. Requests that arrive while the flag is
 * set are queued by key, and the run that set it drains them in order once its own work is done.
 */
#include "rebuildguard.h"

void RebuildGuard::run(const QString &key, const std::function<void()> &fn)
{
    if (m_running) {
        defer(key, fn, true);
        return;
    }
    m_running = true;
    fn();
    m_running = false;
    drain();
}

void RebuildGuard::runAfter(const QString &key, const std::function<void()> &fn)
{
    if (m_running) {
        defer(key, fn, false);
        return;
    }
    fn();
}

void RebuildGuard::defer(const QString &key, const std::function<void()> &fn, bool exclusive)
{
    for (qsizetype i = 0; i < m_deferred.size(); ++i) {
        if (m_deferred.at(i).key == key) {
            // Removing and appending moves a repeated key to the back and replaces its older
            // function.
            m_deferred.removeAt(i);
            break;
        }
    }
    m_deferred.append({key, fn, exclusive});
}

void RebuildGuard::drain()
{
    // Work held back by a deferred run queues up again and is taken in the next round.
    while (!m_running && !m_deferred.isEmpty()) {
        // Taken out before it is called, since the call may change the queue.
        const Deferred next = m_deferred.takeFirst();
        if (next.exclusive) {
            m_running = true;
            next.fn();
            m_running = false;
        } else {
            // The flag stays clear here, so a run started inside this function executes at once.
            next.fn();
        }
    }
}
