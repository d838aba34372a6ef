#pragma once

#include <QString>

// Tells whether this is the only running instance of the program. Every instance holds a
// shared lock on one file for its lifetime; the kernel drops it when the process ends, however
// it ends. At start an instance asks for the lock exclusively first: it gets it only when no
// other instance runs, and only then may the leftovers of a crash be cleared away.
class InstanceLock
{
public:
    explicit InstanceLock(const QString &path);
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    // Takes the lock exclusively when nobody else holds it, else shares it. False only when
    // the file cannot be opened or locked at all.
    bool acquire();
    // After acquire(): no other instance was running.
    bool isAlone() const { return m_alone; }
    // Turns an exclusive lock into a shared one, so that later instances can start.
    void share();

private:
    QString m_path;
    int m_fd = -1;
    bool m_alone = false;
};
