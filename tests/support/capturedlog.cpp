/*
 * Qt messages are captured for tests by one static handler that serves a chain of live logs,
 * linked through m_outer from the newest to the outermost. A message walks the chain, is stored by
 * each log whose category matches, and then goes on to the handler that was installed before. Logs
 * must be destroyed in reverse order of creation, because the destructor puts m_outer back as the
 * head.
 */
#include "capturedlog.h"

#include <QMutexLocker>

#include <atomic>

namespace {
std::atomic<CapturedLog *> g_active {nullptr};
}

CapturedLog::CapturedLog(const char *category)
    : m_category(category)
{
    m_outer = g_active.exchange(this);
    // The outermost log puts the handler in place; the inner ones join it.
    if (!m_outer)
        m_previous = qInstallMessageHandler(&CapturedLog::handler);
}

CapturedLog::~CapturedLog()
{
    if (!m_outer)
        qInstallMessageHandler(m_previous);
    g_active = m_outer;
}

void CapturedLog::handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QtMessageHandler next = nullptr;
    for (CapturedLog *log = g_active.load(); log; log = log->m_outer) {
        if (context.category && log->m_category == context.category) {
            QMutexLocker lock(&log->m_mutex);
            log->m_entries.append({type, message});
        }
        // Just the outermost log saved an earlier handler, so the walk runs to the chain's end,
        // and nested logs still forward a message once.
        if (!log->m_outer)
            next = log->m_previous;
    }
    if (next)
        next(type, context, message);
}

QList<CapturedLog::Entry> CapturedLog::entries() const
{
    QMutexLocker lock(&m_mutex);
    return m_entries;
}

QStringList CapturedLog::messages() const
{
    QStringList out;
    for (const Entry &e : entries())
        out << e.message;
    return out;
}

QStringList CapturedLog::messages(QtMsgType type) const
{
    QStringList out;
    for (const Entry &e : entries()) {
        if (e.type == type)
            out << e.message;
    }
    return out;
}

QStringList CapturedLog::matching(const QString &prefix) const
{
    QStringList out;
    for (const Entry &e : entries())
        if (e.message.startsWith(prefix))
            out << e.message;
    return out;
}

void CapturedLog::clear()
{
    QMutexLocker lock(&m_mutex);
    m_entries.clear();
}
