#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into a regular quit of the event loop, so that the
// shutdown order and the log's closing banner also happen when we are stopped.
class QuitSignals : public QObject
{
    Q_OBJECT
public:
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;

    bool isInstalled() const { return m_notifier != nullptr; }

Q_SIGNALS:
    void quitRequested(int signalNumber);

private:
    void onReadable();

    QSocketNotifier *m_notifier = nullptr;
};
