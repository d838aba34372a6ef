#pragma once

#include <QList>
#include <QString>

#include <functional>

// Keeps a re-entrant operation (one that processes events) from running inside itself. A run
// asked for while one is going on runs once after it; other work asked for meanwhile under a
// key (a clear, say) is held back until then, the latest request of a key last.
class RebuildGuard
{
public:
    bool isRunning() const { return m_running; }

    // Runs fn now, or once after the running operation (then under key).
    void run(const QString &key, const std::function<void()> &fn);
    // Runs fn now when nothing runs, else once after the running operation.
    void runAfter(const QString &key, const std::function<void()> &fn);

private:
    struct Deferred
    {
        QString key;
        std::function<void()> fn;
        bool exclusive = false;
    };
    void defer(const QString &key, const std::function<void()> &fn, bool exclusive);
    void drain();

    bool m_running = false;
    QList<Deferred> m_deferred;
};
