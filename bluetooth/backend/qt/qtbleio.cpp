/*
 * Runs the Bluetooth thread and passes work to it. post() stores a task and queues a drain() on
 * the root object, which Qt then runs in ble-io's event loop, where the tasks are taken in order.
 * One mutex guards the queue, the flags and the outcomes of calls, and one condition variable
 * wakes all waiters, so each wait tests its own condition. Ending goes in two steps: stopped
 * refuses new work, finished says that the root and its children are deleted.
 */
#include "qtbleio.h"

#include "bletext.h"
#include "qtbleerrors.h"

#include <QMetaObject>

// The root of ble-io's objects; a queued call of drain() makes it run the tasks.
class QtBleIoRoot : public QObject
{
    Q_OBJECT

public:
    explicit QtBleIoRoot(QtBleIo &io) : m_io(io) {}

public slots:
    void drain() { m_io.drain(); }

private:
    QtBleIo &m_io;
};

QtBleIo::QtBleIo()
    : m_thread(*this)
{
    m_thread.setObjectName(QStringLiteral("ble-io"));
    m_thread.start();
    std::unique_lock lock(m_mutex);
    // Waits until the root exists; before that post() would refuse every task.
    m_wake.wait(lock, [this] { return m_running; });
}

QtBleIo::~QtBleIo()
{
    stop();
}

void QtBleIo::Thread::run()
{
    // Created inside run() so that it belongs to ble-io; the QThread object itself belongs to the
    // thread that made it.
    auto root = std::make_unique<QtBleIoRoot>(m_io);
    {
        std::lock_guard lock(m_io.m_mutex);
        m_io.m_root = root.get();
        m_io.m_running = true;
        m_io.m_wake.notify_all();
    }
    exec();
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_io.m_mutex);
        m_io.m_root = nullptr;
        m_io.m_stopped = true;
        // Swapped out under the lock but destroyed after it: what a task captured may take the
        // mutex again when it is destroyed, and the mutex is not recursive.
        dropped.swap(m_io.m_tasks);
    }
    // Tasks still queued are dropped, and every Qt Bluetooth object goes with the root, here.
    dropped.clear();
    // Deleted without the lock, because a dying link answers its open requests, and finish() locks
    // the mutex. Finished is set only afterwards.
    root.reset();
    std::lock_guard lock(m_io.m_mutex);
    m_io.m_finished = true;
    m_io.m_wake.notify_all();
}

void QtBleIo::stop()
{
    Q_ASSERT_X(!onIoThread(), "QtBleIo::stop", "the Bluetooth thread cannot stop itself");
    if (onIoThread())
        return;
    {
        // Set before quit(), so no task enters a queue that nobody will drain. A second stop()
        // passes straight through.
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_wake.notify_all();
    }
    m_thread.quit();
    m_thread.wait();
    // The loop's end as our own lock saw it: what ble-io wrote is visible here.
    std::unique_lock lock(m_mutex);
    m_wake.wait(lock, [this] { return m_finished; });
}

bool QtBleIo::stopped() const
{
    std::lock_guard lock(m_mutex);
    return m_stopped;
}

bool QtBleIo::onIoThread() const
{
    return QThread::currentThread() == &m_thread;
}

bool QtBleIo::post(std::function<void()> task)
{
    std::lock_guard lock(m_mutex);
    if (m_stopped || !m_root)
        return false;
    m_tasks.push_back(std::move(task));
    // Still under the lock, which keeps the root alive: run() clears m_root under it before
    // deleting the object. Extra drains find an empty queue and return.
    return QMetaObject::invokeMethod(m_root, "drain", Qt::QueuedConnection);
}

void QtBleIo::drain()
{
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(m_mutex);
            if (m_tasks.empty())
                return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        // Runs unlocked, so a task may itself post work or finish a call.
        task();
    }
}

bool QtBleIo::runAndWait(std::function<void()> task)
{
    if (onIoThread()) {
        task();
        return true;
    }
    auto ran = std::make_shared<bool>(false);
    const bool posted = post([this, ran, task = std::move(task)] {
        task();
        std::lock_guard lock(m_mutex);
        *ran = true;
        m_wake.notify_all();
    });
    if (!posted)
        return false;
    std::unique_lock lock(m_mutex);
    // Waits for finished, not stopped: a task already running may still use references into the
    // caller's stack.
    m_wake.wait(lock, [&] { return *ran || m_finished; });
    return *ran;
}

void QtBleIo::cancelAll()
{
    std::lock_guard lock(m_mutex);
    // Nothing resets this flag. Later calls return at once with the timed-out text, while
    // runAndWait() ignores it, so devices can still be closed.
    m_cancelled = true;
    m_wake.notify_all();
}

bool QtBleIo::cancelled() const
{
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

bool QtBleIo::refuseOnIo(QString *failure) const
{
    if (!onIoThread())
        return false;
    // Ends a debug build here; with assertions off, the caller gets the failure text.
    Q_ASSERT_X(false, "QtBleIo::call", "a blocking Bluetooth call on the Bluetooth thread");
    if (failure)
        *failure = QtBleErrors::wrongThread();
    return true;
}

QString QtBleIo::timedOutText()
{
    return QString::fromLatin1(BleText::WaitTimedOut);
}

QString QtBleIo::stoppedText()
{
    return QObject::tr("The Bluetooth LE backend has been closed.");
}

#include "qtbleio.moc"
