#pragma once

#include "progresssink.h"
#include "receiveparamsresult.h"
#include "vek2transport.h"
#include "veksession.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Prompts;

// What a device-wide workflow is given by its caller. The workflows ask for the port first,
// then look at the project; every box goes through prompts.
struct VekWorkflowEnv
{
    VekSession::PortChoice choosePort;
    // The checked project's folder on disk; empty when none is checked.
    QString projectPath;
    Prompts *prompts = nullptr;
    // Opens the run's progress display under the title; empty or null: no progress shown.
    std::function<std::unique_ptr<ProgressSink>(const QString &title)> openProgress;
    Vek2Transport::Timing timing;
};

// A run that reached the device. On success the device was read back into the project and
// the caller refreshes tree and table, then calls finishVekDeviceRun for the closing box.
struct VekDeviceRun
{
    bool ok = false;
    // The device was taken to have the command although it only echoed it.
    bool acceptedOnEcho = false;
    QString title;
    QString successText;
    ReceiveParamsResult device;
    // Still open on success, at "Updating interface..."; null when the run shows no progress.
    std::unique_ptr<ProgressSink> progress;
};

// "Done.", closes the progress display and shows the success box; when the read-back met
// issues (device.issues), a warning box of the success text and the issues.
void finishVekDeviceRun(VekDeviceRun &run, Prompts &prompts);

// The closing text of a command that was carried out: text, then each issue on a line of its own.
QString textWithIssues(const QString &text, const QStringList &issues);

// The warning before anything that starts a new measurement: true only for Ok.
bool confirmNewMeasurement(Prompts &prompts);

// The texts of one short device command.
struct VekCommandTexts
{
    QString title;
    QString sendingText;
    QString successText;
    QString failureLabel;
};

// The texts of the five device-wide short commands, by command.
VekCommandTexts vekCommandTexts(VekCmd command);

// Proves the device answers, sends the short command to address, reads the device back over
// the same connection and stores every channel's DeviceParams.vek below the project.
VekDeviceRun runVekCommandWithPreRead(const VekWorkflowEnv &env, VekCmd command, quint8 address,
                                      const VekCommandTexts &texts);

// Sets the device clock to the time confirm returns (taken when the user confirms; nullopt:
// not confirmed), then re-reads the device over a connection of its own.
using VekClockConfirmation = std::function<std::optional<QDateTime>()>;
VekDeviceRun runVekClockSet(const VekWorkflowEnv &env, const VekClockConfirmation &confirm);
QString vekClockSetTitle();
// "dd.MM.yyyy HH:mm:ss", the form of every time the clock set shows.
QString vekClockTimeText(const QDateTime &time);

// Empty when the delayed start can be sent at now: the begin lies after now and, when an end
// is used, the end after the begin; otherwise the reason.
QString delayedStartProblem(const Vek2Transport::DelayedMeasurementParams &params, const QDateTime &now);
QString startMeasurementLaterTitle();

// Sends the delayed start to the whole device, then reads it back and stores it. Only an
// acknowledgement counts. Parameters that cannot be sent are refused before any port is asked.
VekDeviceRun runStartMeasurementLaterWithRefresh(const VekWorkflowEnv &env,
                                                 const Vek2Transport::DelayedMeasurementParams &params);
