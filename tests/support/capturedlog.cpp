#include "capturedlog.h"

#include <QMutexLocker>

#include <atomic>

namespace {
std::atomic<CapturedLog *> g_active {nullptr};
}

CapturedLog::CapturedLog(const char *category)
    : m_category(category)
{
    g_active = this;
    m_previous = qInstallMessageHandler(&CapturedLog::handler);
}

CapturedLog::~CapturedLog()
{
    qInstallMessageHandler(m_previous);
    g_active = nullptr;
}

void CapturedLog::handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    CapturedLog *self = g_active.load();
    if (!self)
        return;
    if (context.category && self->m_category == context.category) {
        QMutexLocker lock(&self->m_mutex);
        self->m_entries.append({type, message});
    }
    if (self->m_previous)
        self->m_previous(type, context, message);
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
