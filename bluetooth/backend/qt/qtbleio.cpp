#include "qtbleio.h"

#include "bletext.h"
#include "qtbleerrors.h"

#include <QMetaObject>

QtBleIo::QtBleIo()
    : m_thread(*this)
{
    m_thread.setObjectName(QStringLiteral("ble-io"));
    m_thread.start();
    std::unique_lock lock(m_mutex);
    m_wake.wait(lock, [this] { return m_running; });
}

QtBleIo::~QtBleIo()
{
    stop();
}

void QtBleIo::Thread::run()
{
    auto root = std::make_unique<QObject>();
    {
        std::lock_guard lock(m_io.m_mutex);
        m_io.m_root = root.get();
        m_io.m_running = true;
        m_io.m_wake.notify_all();
    }
    exec();
    {
        std::lock_guard lock(m_io.m_mutex);
        m_io.m_root = nullptr;
        m_io.m_stopped = true;
    }
    // Tasks still queued go with the root, and every Qt Bluetooth object with it, here.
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
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_wake.notify_all();
    }
    m_thread.quit();
    m_thread.wait();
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
    return QMetaObject::invokeMethod(m_root, std::move(task), Qt::QueuedConnection);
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
    m_wake.wait(lock, [&] { return *ran || m_finished; });
    return *ran;
}

void QtBleIo::cancelAll()
{
    std::lock_guard lock(m_mutex);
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
