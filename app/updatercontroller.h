#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;
class Updater;

// The main window's side of update checks: the one Updater, created at the
// first check with the window as parent, the busy flag of a background check
// and the single background check after the first complete tree scan.
class UpdaterController : public QObject
{
    Q_OBJECT
public:
    explicit UpdaterController(QWidget *window);

    Updater *updater() const { return m_updater; }
    bool updateCheckRunning() const { return m_updateCheckRunning; }
    bool startupUpdateCheckStarted() const { return m_startupUpdateCheckStarted; }

    // Called once on each new Updater before its first check (tests point it at their server).
    void setUpdaterSetup(std::function<void(Updater *)> setup);

    void startUpdateCheck(bool interactive);
    // The slot of actionCheckUpdate.
    void checkForUpdates() { startUpdateCheck(true); }
    // After each complete scan: starts the background check the first time only.
    void onAllScansFinished();

    // "Updater error: "<message>"" as a warning of the default category.
    static void onUpdaterError(const QString &message);

Q_SIGNALS:
    // The busy flag changed; the main window updates its scan notice.
    void updateCheckRunningChanged(bool running);

private:
    void onCheckFinished();
    void setRunning(bool running);

    QPointer<QWidget> m_window;
    QPointer<Updater> m_updater;
    bool m_updateCheckRunning = false;
    bool m_startupUpdateCheckStarted = false;
    std::function<void(Updater *)> m_setup;
};
