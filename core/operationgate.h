#pragma once

#include <QList>
#include <QString>

#include <functional>

// Lets one user operation run at a time. Operations pump events, so work that arrives
// meanwhile (tree reloads, plot rebuilds, deliveries) is queued by key and runs once, in
// the order of its first request, after the operation has ended. An operation therefore
// ends before its result is applied to tree, table and plot: a reload it asks for runs at end().
class OperationGate
{
public:
    OperationGate() = default;
    OperationGate(const OperationGate &) = delete;
    OperationGate &operator=(const OperationGate &) = delete;

    // False while another operation runs.
    bool tryBegin(const QString &name);
    // Ends the running operation and runs what was deferred meanwhile.
    void end();

    bool isBusy() const { return m_busy; }
    QString currentOperation() const { return m_name; }

    // Runs fn at once when idle. While an operation runs, fn is kept under key (a later
    // request with the same key replaces the function but keeps its place) and runs after end().
    void runAfter(const QString &key, std::function<void()> fn);
    bool hasDeferred(const QString &key) const;
    qsizetype deferredCount() const { return m_deferred.size(); }

    // Holds the gate for the lifetime of the scope when it could be taken.
    class Scope
    {
    public:
        Scope(OperationGate &gate, const QString &name);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;
        explicit operator bool() const { return m_owned; }

    private:
        OperationGate &m_gate;
        bool m_owned;
    };

private:
    struct Deferred
    {
        QString key;
        std::function<void()> fn;
    };

    bool m_busy = false;
    QString m_name;
    QList<Deferred> m_deferred;
};
