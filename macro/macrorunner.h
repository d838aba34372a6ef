#pragma once

// Runs the steps of a macro, one after the other, against one device on a serial port. The
// main window's workflows, tree and table reach it as function objects; every device step
// opens a session of its own and closes it before the step ends.

#include "gsmreaddata.h"
#include "progresssink.h"
#include "vek2transport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>

class OperationGate;
class Prompts;
class VekSession;

class MacroRunner
{
    Q_DECLARE_TR_FUNCTIONS(MainWindow)
public:
    // A device read into the project.
    struct DeviceRead
    {
        bool ok = false;
        QString error;
        QString placeNumber;
        QString placeName;
        int channelCount = 0;
        QStringList issues; // channels read but not saved
    };

    // The editor's side of a run; an empty call is skipped (no editor).
    struct Editor
    {
        StatusSink setRunStatus;
        std::function<void(int row)> setRunningStep;
        std::function<void(int row)> finishRunningSteps;
    };

    // What a run uses of the main window.
    struct Services
    {
        // The checked project's folder on disk; empty when none is checked.
        std::function<QString()> checkedProjectFolder;
        // The checked channels' folders.
        std::function<QStringList()> checkedChannelFolders;
        std::function<bool(Vek2Transport &, GSM_READ_DATA &, QString &error, ProgressSink &)> readGlobals;
        std::function<bool(Vek2Transport &, const QString &project, const GSM_READ_DATA &, DeviceRead &,
                           QString &error, ProgressSink &)>
            readChannelsAndSave;
        std::function<DeviceRead(const QString &port, const QString &project, ProgressSink &)> receiveParameters;
        std::function<bool(const QString &port, const StatusSink &)> receiveMeasurementAll;
        std::function<bool(const QString &port, const StatusSink &)> receiveMeasurementCurrent;
        // After a device was read: the tree is reloaded and, once scanned, the device's channels
        // are checked and table and actions refreshed.
        std::function<void(const QString &project, const QString &placeNumber, const QString &placeName)> showDevice;
        // A closed session for one device step; empty: one with the protocol's timing.
        std::function<std::unique_ptr<VekSession>()> makeSession;
        // The local time the clock set sends; empty: the PC clock.
        std::function<QDateTime()> clock;
        // Held while a device step uses the port.
        OperationGate *gate = nullptr;
    };

    explicit MacroRunner(Services services);
    MacroRunner(const MacroRunner &) = delete;
    MacroRunner &operator=(const MacroRunner &) = delete;

    Services &services() { return m_services; }
    bool isRunning() const { return m_running; }

    // True when every step succeeded; false at once while a run is in progress.
    bool run(const QVariantList &steps, const QString &portName, const Editor &editor, Prompts &prompts);

    // The step's name in status texts: the catalogue's title, an unknown id as itself.
    static QString stepTitle(const QString &commandId);
    // The error, then the trace after "Details:" when the trace is not blank.
    static QString failureDetails(const Vek2Transport::Result &result);
    // The delayed start a step's parameters ask for.
    static Vek2Transport::DelayedMeasurementParams delayedStartRequest(const QVariantMap &params);

private:
    struct Context;
    // The workflows' reports during a run: each text a status line, events pumped.
    class StepProgress final : public ProgressSink
    {
    public:
        explicit StepProgress(MacroRunner &runner)
            : m_runner(runner)
        {
        }
        void setLabelText(const QString &text) override;
        void setRange(int, int) override {}
        void setValue(int) override {}
        bool wasCanceled() const override { return false; }

    private:
        MacroRunner &m_runner;
    };

    bool checksPass(const QVariantList &steps, const QString &portName);
    bool runStep(const QVariantMap &step);
    bool receiveParametersStep();
    bool receiveMeasurementStep(const QVariantMap &step);
    bool shortCommandStep(VekCmd command, const QString &label);
    bool delayedStartStep(const QVariantMap &params);
    bool clockSetStep();
    // Opens the port, runs the exchange on it and the read-back of the device, closes it and
    // shows the device in the tree; a failure message otherwise.
    bool deviceStep(const std::function<bool(Vek2Transport &, QString &message)> &exchange);
    bool refresh(Vek2Transport &transport, DeviceRead &device, QString &message);
    bool stepFailure(const QString &message);
    void setStatus(const QString &text, bool issue, bool progressText = false);
    // A device read that saved only some channels: its issues as status, the run with issues.
    void noteIssues(const DeviceRead &device);
    void pump() const;
    ProgressSink &progress() { return m_progress; }
    // pattern with %1 the step's number, %2 the step count, %3 label.
    QString stepText(const QString &pattern, const QString &label) const;

    Services m_services;
    bool m_running = false;
    Context *m_run = nullptr;
    StepProgress m_progress {*this};
};
