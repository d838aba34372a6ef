/*
 * Keeps callbacks in a table keyed by token and records which threads are currently inside each
 * one. invoke() notes its thread under the mutex, runs the callback unlocked and then signals
 * m_idle through finish(). remove() erases the entry first, so no new call can start, and then
 * waits for the calls already running on other threads.
 */
#pragma once

// Registrations of callbacks that other threads invoke. Once remove() has returned, the
// callback neither runs nor will run, so it may capture plain references to its owner.
// remove() called from inside the callback itself does not wait for that call.

#include <QtGlobal>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

template <typename Arg>
class BleCallbackGate
{
public:
    using Callback = std::function<void(const Arg &)>;

    quint64 add(Callback callback)
    {
        std::lock_guard lock(m_mutex);
        // The increment comes first, so the first token is 1 and 0 never names a registration.
        const quint64 token = ++m_lastToken;
        auto entry = std::make_shared<Entry>();
        entry->callback = std::move(callback);
        m_entries.emplace(token, std::move(entry));
        return token;
    }

    void remove(quint64 token)
    {
        std::unique_lock lock(m_mutex);
        auto it = m_entries.find(token);
        if (it == m_entries.end())
            return;
        // This copy keeps runningOn alive for the wait below after the map has let go of the
        // entry.
        std::shared_ptr<Entry> entry = it->second;
        m_entries.erase(it);
        const std::thread::id self = std::this_thread::get_id();
        // If threads A and B both run the callback and A calls remove() from inside it, runningOn
        // has 2 ids and `own` is 1, so A waits until B has finished.
        m_idle.wait(lock, [&] {
            int own = 0;
            for (const std::thread::id &id : entry->runningOn)
                own += id == self ? 1 : 0;
            return int(entry->runningOn.size()) == own;
        });
    }

    void removeAll()
    {
        std::vector<quint64> tokens;
        {
            std::lock_guard lock(m_mutex);
            for (const auto &pair : m_entries)
                tokens.push_back(pair.first);
        }
        // remove() locks the mutex itself, so the tokens are copied first and the lock is
        // released.
        for (quint64 token : tokens)
            remove(token);
    }

    bool empty() const
    {
        std::lock_guard lock(m_mutex);
        return m_entries.empty();
    }

    bool contains(quint64 token) const
    {
        std::lock_guard lock(m_mutex);
        return m_entries.count(token) != 0;
    }

    // Runs the callback of `token` on the calling thread; false when it is not registered.
    bool invoke(quint64 token, const Arg &arg)
    {
        std::shared_ptr<Entry> entry;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_entries.find(token);
            if (it == m_entries.end())
                return false;
            entry = it->second;
            entry->runningOn.push_back(std::this_thread::get_id());
        }
        // The mutex is free here, so a callback may call add(), remove() or invoke() on this gate.
        entry->callback(arg);
        finish(entry);
        return true;
    }

    void invokeAll(const Arg &arg)
    {
        std::vector<quint64> tokens;
        {
            std::lock_guard lock(m_mutex);
            for (const auto &pair : m_entries)
                tokens.push_back(pair.first);
        }
        for (quint64 token : tokens)
            invoke(token, arg);
    }

private:
    struct Entry
    {
        Callback callback;
        std::vector<std::thread::id> runningOn;
    };

    void finish(const std::shared_ptr<Entry> &entry)
    {
        std::lock_guard lock(m_mutex);
        const std::thread::id self = std::this_thread::get_id();
        for (auto it = entry->runningOn.begin(); it != entry->runningOn.end(); ++it) {
            // A nested invoke() lists the same thread twice; only one of its ids goes per finished
            // call.
            if (*it == self) {
                entry->runningOn.erase(it);
                break;
            }
        }
        m_idle.notify_all();
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_idle;
    std::map<quint64, std::shared_ptr<Entry>> m_entries;
    quint64 m_lastToken = 0;
};
