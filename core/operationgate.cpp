/*
 * Keeps a busy flag and a list of deferred functions: runAfter() runs a function directly or
 * queues it, and end() clears the flag before draining the list. Scope pairs tryBegin() with end()
 * and holds a null gate when the operation was refused. There is no locking, so calls belong on
 * one thread.
 */
#include "operationgate.h"

#include <utility>

bool OperationGate::tryBegin(const QString &name)
{
    if (m_busy)
        return false;
    m_busy = true;
    m_name = name;
    return true;
}

void OperationGate::end()
{
    if (!m_busy)
        return;
    m_busy = false;
    m_name.clear();
    // A deferred step may begin an operation of its own; what is left then waits for its end.
    while (!m_busy && !m_deferred.isEmpty()) {
        // Taken out before it runs, because the function may itself call runAfter() or end() and
        // change the list.
        const Deferred next = m_deferred.takeFirst();
        if (next.fn)
            next.fn();
    }
}

void OperationGate::runAfter(const QString &key, std::function<void()> fn)
{
    if (!m_busy) {
        if (fn)
            fn();
        return;
    }
    for (Deferred &waiting : m_deferred) {
        if (waiting.key == key) {
            // Requests a, b, a run as a, b, with the second function given for a.
            waiting.fn = std::move(fn);
            return;
        }
    }
    m_deferred.append({key, std::move(fn)});
}

bool OperationGate::hasDeferred(const QString &key) const
{
    for (const Deferred &waiting : m_deferred) {
        if (waiting.key == key)
            return true;
    }
    return false;
}

OperationGate::Scope::Scope(OperationGate &gate, const QString &name)
    : m_gate(gate.tryBegin(name) ? &gate : nullptr)
{
}

OperationGate::Scope::~Scope()
{
    end();
}

OperationGate::Scope::Scope(Scope &&other) noexcept
    : m_gate(std::exchange(other.m_gate, nullptr))
{
}

OperationGate::Scope &OperationGate::Scope::operator=(Scope &&other) noexcept
{
    if (this != &other) {
        end();
        m_gate = std::exchange(other.m_gate, nullptr);
    }
    return *this;
}

void OperationGate::Scope::end()
{
    // m_gate is cleared before deferred work runs, so a repeated call or the destructor does not
    // end the operation twice.
    if (OperationGate *gate = std::exchange(m_gate, nullptr))
        gate->end();
}
