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
    // Forgets the deferred work, for an owner that goes while an operation runs: what would
    // run after it has nothing left to run on.
    void discardDeferred() { m_deferred.clear(); }
    qsizetype deferredCount() const { return m_deferred.size(); }

    // Holds the gate for the lifetime of the scope when it could be taken; a moved scope hands
    // the operation on, so it ends once on every path, also where it outlives one function.
    class Scope
    {
    public:
        // Holds nothing.
        Scope() = default;
        Scope(OperationGate &gate, const QString &name);
        ~Scope();
        Scope(Scope &&other) noexcept;
        Scope &operator=(Scope &&other) noexcept;
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;
        explicit operator bool() const { return m_gate != nullptr; }

        // Ends the operation now, before the scope goes (its deferred work runs); then holds nothing.
        void end();

    private:
        OperationGate *m_gate = nullptr;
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
