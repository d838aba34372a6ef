#pragma once

// The thread "ble-io" of the Qt Bluetooth backend: it runs an event loop of its own and owns
// every Qt Bluetooth object, which live below root(). Other threads hand it work with post()
// and wait for the outcome with call(), which gives up after its time, asks ble-io to undo the
// work and returns only once ble-io has done so; no callback of that call runs afterwards.
// Blocking on ble-io itself would stop its loop and is refused.

#include <QObject>
#include <QString>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QtBleIo;

// One waited-for call, shared by the waiting thread and ble-io.
template <typename Result>
class QtBleCall
{
public:
    explicit QtBleCall(QtBleIo &io) : m_io(io) {}

    // ble-io: hands over the outcome once; false when the waiter has given up (or it was
    // handed over before), so that the caller undoes what the outcome would have carried.
    bool finish(Result result);
    // ble-io: what to undo when the waiter gives up first.
    void setCancel(std::function<void()> cancel) { m_cancel = std::move(cancel); }
    // ble-io: neither finished nor cancelled; callbacks of the call run only while it is open.
    bool open() const { return !m_ended; }

private:
    friend class QtBleIo;
    void cancelOnIo()
    {
        if (m_ended)
            return;
        m_ended = true;
        if (m_cancel)
            m_cancel();
        m_cancel = nullptr;
    }

    QtBleIo &m_io;
    // Under the io mutex.
    std::optional<Result> m_result;
    bool m_givenUp = false;
    // ble-io only.
    bool m_ended = false;
    std::function<void()> m_cancel;
};

class QtBleIo
{
public:
    QtBleIo();
    ~QtBleIo();

    QtBleIo(const QtBleIo &) = delete;
    QtBleIo &operator=(const QtBleIo &) = delete;

    // Ends the loop; the objects below root() are deleted on ble-io, every wait returns.
    void stop();
    bool stopped() const;
    bool onIoThread() const;
    // ble-io only.
    QObject *root() const { return m_root; }

    // Queues `task` on ble-io; false when the thread has stopped.
    bool post(std::function<void()> task);
    // Runs `task` on ble-io and returns once it ran (at once when called on ble-io); false
    // when the thread stopped first.
    bool runAndWait(std::function<void()> task);

    // Every wait returns at once, now and later.
    void cancelAll();
    bool cancelled() const;

    // Starts `start` on ble-io and waits `waitMs` for its outcome. Without one, `failure`
    // tells why: timed out, cancelled, stopped or called on ble-io.
    template <typename Result>
    std::optional<Result> call(int waitMs, std::function<void(const std::shared_ptr<QtBleCall<Result>> &)> start,
                               QString *failure);

    std::mutex &mutex() const { return m_mutex; }
    std::condition_variable &wake() const { return m_wake; }

    // The texts of a call that ended without an outcome.
    static QString timedOutText();
    static QString stoppedText();

private:
    class Thread : public QThread
    {
    public:
        explicit Thread(QtBleIo &io) : m_io(io) {}

    protected:
        void run() override;

    private:
        QtBleIo &m_io;
    };

    bool refuseOnIo(QString *failure) const;
    friend class QtBleIoRoot;
    // ble-io: runs the queued tasks.
    void drain();

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_wake;
    bool m_cancelled = false;
    // Stopping: no new work, waits give up. Finished: the loop and every object below root() are gone.
    bool m_stopped = false;
    bool m_finished = false;
    bool m_running = false;
    QObject *m_root = nullptr;
    // Tasks wait here rather than in Qt's event queue, so the hand-over is under our own lock.
    std::deque<std::function<void()>> m_tasks;
    Thread m_thread;
};

template <typename Result>
bool QtBleCall<Result>::finish(Result result)
{
    if (m_ended)
        return false;
    m_ended = true;
    m_cancel = nullptr;
    std::lock_guard lock(m_io.mutex());
    if (m_givenUp)
        return false;
    m_result = std::move(result);
    m_io.wake().notify_all();
    return true;
}

template <typename Result>
std::optional<Result> QtBleIo::call(int waitMs,
                                    std::function<void(const std::shared_ptr<QtBleCall<Result>> &)> start,
                                    QString *failure)
{
    if (refuseOnIo(failure))
        return std::nullopt;
    auto call = std::make_shared<QtBleCall<Result>>(*this);
    {
        std::lock_guard lock(m_mutex);
        if (m_cancelled || m_stopped) {
            if (failure)
                *failure = m_stopped ? stoppedText() : timedOutText();
            return std::nullopt;
        }
    }
    if (!post([call, start = std::move(start)] { start(call); })) {
        if (failure)
            *failure = stoppedText();
        return std::nullopt;
    }
    std::unique_lock lock(m_mutex);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(qMax(0, waitMs));
    m_wake.wait_until(lock, deadline, [&] { return call->m_result.has_value() || m_cancelled || m_stopped; });
    if (call->m_result)
        return std::move(call->m_result);
    call->m_givenUp = true;
    const bool stoppedNow = m_stopped;
    lock.unlock();
    // Whatever the call started is undone before the caller goes on.
    runAndWait([call] { call->cancelOnIo(); });
    if (failure)
        *failure = stoppedNow ? stoppedText() : timedOutText();
    return std::nullopt;
}
