/*
 * Plays a list of macro steps against one device and reports through the editor's callbacks, the
 * log and message boxes. run() refuses what cannot run before a step starts, then takes the steps
 * in order and stops at the first that fails. The data of a run sits in a Context on run()'s
 * stack, reached through m_run, so the step functions work only while run() is active. Device
 * commands go through deviceStep(), which opens the port, runs the exchange and reads the device
 * back; receptions are handed to the services.
 */
#include "macrorunner.h"

#include "applogger.h"
#include "macrocatalogue.h"
#include "operationgate.h"
#include "prompts.h"
#include "serialportnaming.h"
#include "veksession.h"
#include "vekstepcheck.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <cstring>
#include <optional>

namespace {

// A step that is no map, or has no id, gives an empty string, which matches none of the known ids.
QString commandIdOf(const QVariant &step)
{
    return step.toMap().value(QStringLiteral("commandId")).toString();
}

bool anyStep(const QVariantList &steps, std::initializer_list<const char *> ids)
{
    for (const QVariant &step : steps) {
        const QString id = commandIdOf(step);
        for (const char *wanted : ids) {
            if (id == QLatin1String(wanted))
                return true;
        }
    }
    return false;
}

// The channel number of "CH3", or of a folder "Channel 3 (…)"; -1 when the text has none.
int channelNumber(const QString &text, const QRegularExpression &pattern)
{
    // The pattern must hold the digits in its first group. "CH3" gives 3; digits too long for an
    // int give 0, not -1.
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

} // namespace

// The state of one run. It lives on the stack of run(); projectPath and port stay empty until
// checksPass() has filled them.
struct MacroRunner::Context
{
    Editor editor;
    // Borrowed from the caller of run() and set before the checks, which already show boxes.
    Prompts *prompts = nullptr;
    QString boxTitle;
    QString projectPath;
    QString port;
    int stepCount = 0;
    // Zero-based row of the step at work, shown to the user plus one. It is -1 until the first
    // step starts, which tells stepFailure() that there is no row to finish.
    int current = -1;
    // A step finished but said it had issues (a reception that saved only some channels).
    bool issues = false;
};

MacroRunner::MacroRunner(Services services)
    : m_services(std::move(services))
{
}

QString MacroRunner::stepTitle(const QString &commandId)
{
    return MacroCatalogue::runnerStepTitle(commandId);
}

QString MacroRunner::failureDetails(const Vek2Transport::Result &result)
{
    QString text = result.error;
    // Trimming serves only the test for a blank trace; the trace itself is appended with its own
    // line breaks and indentation.
    if (!result.log.trimmed().isEmpty())
        text += QStringLiteral("\n\nDetails:\n") + result.log;
    return text;
}

Vek2Transport::DelayedMeasurementParams MacroRunner::delayedStartRequest(const QVariantMap &params)
{
    Vek2Transport::DelayedMeasurementParams request;
    request.start = QDateTime::fromString(params.value(QStringLiteral("start")).toString(), Qt::ISODate);
    request.end = QDateTime::fromString(params.value(QStringLiteral("stop")).toString(), Qt::ISODate);
    // A missing or unreadable "stop" leaves the end invalid, and the request then goes out without
    // an end.
    request.useEnd = request.end.isValid();
    const int repeat = params.value(QStringLiteral("repeat")).toInt();
    // Only 1 and 2 pass through; a missing value, 0 or, say, 3 becomes 0.
    request.repetition = (repeat == 1 || repeat == 2) ? quint8(repeat) : quint8(0);
    return request;
}

void MacroRunner::setStatus(const QString &text, bool issue, bool progressText)
{
    // There is no editor to report to outside a run, so the text is dropped.
    if (!m_run)
        return;
    // The steps and the outcome go to the log; the workflows' progress only when debugging.
    if (progressText)
        qCDebug(logApp()).noquote() << QStringLiteral("Macro: %1").arg(text);
    else
        qCInfo(logApp()).noquote() << QStringLiteral("Macro: %1").arg(text);
    if (m_run->editor.setRunStatus)
        m_run->editor.setRunStatus(text, issue);
}

// The run blocks the calling thread, so pending events are handled here to let the window repaint.
// User input is handled as well: a second run() started from it is turned away by m_running.
void MacroRunner::pump() const
{
    QCoreApplication::processEvents();
}

void MacroRunner::StepProgress::setLabelText(const QString &text)
{
    // Logged as progress, at debug level, and never marked as an issue.
    m_runner.setStatus(text, false, true);
    m_runner.pump();
}

QString MacroRunner::stepText(const QString &pattern, const QString &label) const
{
    // The three texts are filled in by one arg() call, so a "%1" inside a label is left as it
    // stands. With current = 1 and 5 steps, "Step %1/%2: %3" becomes "Step 2/5: ...".
    return pattern.arg(QString::number(m_run->current + 1), QString::number(m_run->stepCount), label);
}

bool MacroRunner::run(const QVariantList &steps, const QString &portName, const Editor &editor, Prompts &prompts)
{
    if (m_running)
        return false;
    // Set ahead of the checks, so that a call arriving while they or the steps are still at work
    // is refused.
    m_running = true;
    Context context;
    context.editor = editor;
    context.prompts = &prompts;
    context.boxTitle = tr("Run macro");
    m_run = &context;
    // Clears the run on each way out. Being declared after context, it is destroyed before it, so
    // m_run never points at a dead Context.
    struct Reset
    {
        MacroRunner *runner;
        ~Reset()
        {
            runner->m_run = nullptr;
            runner->m_running = false;
        }
    } reset {this};

    if (!checksPass(steps, portName))
        return false;

    setStatus(tr("Running..."), false);
    pump();
    context.stepCount = int(steps.size());
    for (int i = 0; i < steps.size(); ++i) {
        const QVariantMap step = steps.at(i).toMap();
        // Must precede runStep(): the status texts and stepFailure() take the row from here.
        context.current = i;
        if (editor.setRunningStep)
            editor.setRunningStep(i);
        pump();
        // Finishing the row here covers steps that fail without stepFailure(), such as a
        // reception. After stepFailure() the editor gets the same row a second time.
        if (!runStep(step)) {
            if (editor.finishRunningSteps)
                editor.finishRunningSteps(i);
            return false;
        }
        pump();
    }
    // The row of the last step: 4 for five steps. The list is not empty here, as checksPass()
    // refuses that.
    if (editor.finishRunningSteps)
        editor.finishRunningSteps(int(steps.size()) - 1);
    // Steps with issues do not stop the run, but its result is still false.
    if (context.issues) {
        setStatus(tr("Completed with issues"), true);
        return false;
    }
    setStatus(tr("Completed"), false);
    return true;
}

// The first check that fails ends the run. The checks of the step list come first, then the
// question about deleting data, then project and port, which are stored in the Context for the
// steps to use.
bool MacroRunner::checksPass(const QVariantList &steps, const QString &portName)
{
    Context &run = *m_run;
    // Reports the reason as status and as a box, and returns false so that a check can return it
    // directly.
    auto refuse = [&](const QString &status, const QString &box) {
        setStatus(status, true);
        run.prompts->warning(run.boxTitle, box);
        return false;
    };
    if (steps.isEmpty())
        return refuse(tr("Macro sequence is empty."), tr("Macro sequence is empty."));
    // One such step anywhere in the list refuses the whole macro, so the steps before it do not
    // reach the device either.
    if (anyStep(steps, {"firmware_update"}))
        return refuse(tr("Firmware Update is not available."),
                      tr("Firmware Update cannot be run from the macro editor yet. The current Qt backend has no "
                         "firmware loading implementation."));
    if (anyStep(steps, {"transmit_parameters"}))
        return refuse(tr("Transmit parameters is not available."),
                      tr("Transmit parameters from macro values is not available yet. Use the regular Transmit "
                         "parameters command until parameter mapping is implemented."));
    // Asked once, however many start steps there are; no status either way.
    if (anyStep(steps, {"start_immediate", "start_later"})
        && run.prompts->warning(QStringLiteral("Merovan"),
                                tr("Warning!\nStarting a new measurement will delete data from the device."),
                                Prompts::Buttons(Prompts::Ok) | Prompts::Cancel, Prompts::Cancel)
               != Prompts::Ok)
        return false;
    // A missing service counts as no checked project.
    run.projectPath = m_services.checkedProjectFolder ? m_services.checkedProjectFolder() : QString();
    if (run.projectPath.isEmpty())
        return refuse(tr("No checked project found."), tr("No checked project found."));
    // From here on the steps use this normalized name and not portName.
    run.port = normalizePortName(portName);
    // Just a status text here, without the box that refuse() shows.
    if (run.port.isEmpty()) {
        setStatus(tr("Select COM port."), true);
        return false;
    }
    return true;
}

// Picks the step function by command id. The "params" map serves the delayed start alone; a
// measurement reception reads its channel settings from the step itself.
bool MacroRunner::runStep(const QVariantMap &step)
{
    const QString id = step.value(QStringLiteral("commandId")).toString();
    const QVariantMap params = step.value(QStringLiteral("params")).toMap();
    if (id == QLatin1String("receive_parameters"))
        return receiveParametersStep();
    if (id == QLatin1String("receive_measurement"))
        return receiveMeasurementStep(step);
    if (id == QLatin1String("start_immediate"))
        return shortCommandStep(VekCmd::CmdStartNewMeasurement, stepTitle(id));
    if (id == QLatin1String("start_later"))
        return delayedStartStep(params);
    if (id == QLatin1String("vek_clock_set"))
        return clockSetStep();
    // Both commands run under the same step number, and the device is read back after each of
    // them.
    if (id == QLatin1String("low_high_delete")) {
        // The refresh command only after the delete went through; each opens its own port.
        return shortCommandStep(VekCmd::CmdDeleteAlarm, tr("Low-High delete"))
               && shortCommandStep(VekCmd::CmdNextCommand, tr("Low-High delete refresh"));
    }
    if (id == QLatin1String("stop_saving"))
        return shortCommandStep(VekCmd::CmdInterruptStorage, stepTitle(id));
    if (id == QLatin1String("continue_saving"))
        return shortCommandStep(VekCmd::CmdContinueStorage, stepTitle(id));
    // The pairing is crossed: vek_on ends power saving and vek_off starts it.
    if (id == QLatin1String("vek_on"))
        return shortCommandStep(VekCmd::CmdPowersaveOff, stepTitle(id));
    if (id == QLatin1String("vek_off"))
        return shortCommandStep(VekCmd::CmdPowersaveOn, stepTitle(id));
    return stepFailure(tr("Unsupported macro command: %1").arg(stepTitle(id)));
}

// The common end of a failed step. The message goes to the log and the box, while the status line
// just says that the step failed. Returns false for the caller to pass on.
bool MacroRunner::stepFailure(const QString &message)
{
    Context &run = *m_run;
    // The row and the status are updated before the box, so the editor already shows the failure
    // behind it.
    if (run.current >= 0 && run.editor.finishRunningSteps)
        run.editor.finishRunningSteps(run.current);
    setStatus(tr("Failed"), true);
    qCInfo(logApp()).noquote() << QStringLiteral("Macro step %1 failed: %2").arg(run.current + 1).arg(message);
    run.prompts->critical(run.boxTitle, message);
    return false;
}

// Does not use deviceStep(), as the service gets the port's name instead of an open session. The
// gate is therefore taken here.
bool MacroRunner::receiveParametersStep()
{
    Context &run = *m_run;
    setStatus(tr("Step %1/%2: Receive parameters").arg(run.current + 1).arg(run.stepCount), false);
    pump();
    DeviceRead result;
    {
        // Without a gate no scope exists and the step goes ahead. A scope that tests false means
        // the gate was not obtained; this is reported like a port that could not be opened. The
        // block ends before the result is handled, so the gate is free again when a box is shown
        // or the tree reloads.
        std::optional<OperationGate::Scope> scope;
        if (m_services.gate)
            scope.emplace(*m_services.gate, run.boxTitle);
        if (scope && !*scope)
            result.error = VekSession::openFailureText(run.port);
        else if (m_services.receiveParameters)
            result = m_services.receiveParameters(run.port, run.projectPath, progress());
    }
    if (!result.ok)
        return stepFailure(result.error);
    noteIssues(result);
    if (m_services.showDevice)
        m_services.showDevice(run.projectPath, result.placeNumber, result.placeName);
    return true;
}

// Each issue replaces the one before it in the editor's status, while the log keeps them all. Once
// set, the run's issue flag stays set through later steps.
void MacroRunner::noteIssues(const DeviceRead &device)
{
    for (const QString &issue : device.issues)
        setStatus(issue, true);
    m_run->issues = m_run->issues || !device.issues.isEmpty();
}

bool MacroRunner::receiveMeasurementStep(const QVariantMap &step)
{
    Context &run = *m_run;
    setStatus(stepText(tr("Step %1/%2: %3"), stepTitle(QStringLiteral("receive_measurement"))), false);
    pump();
    // A step that does not say otherwise receives all channels.
    const bool allChannels = step.value(QStringLiteral("allChannels"), true).toBool();
    if (!allChannels) {
        // The reception takes the channel checked in the tree: refused when that is another one.
        const QString channel = step.value(QStringLiteral("channel")).toString().trimmed();
        // Anchored at both ends: "ch3" is read as 3, but "CH3a" has no number.
        static const QRegularExpression stepPattern(QStringLiteral("^CH(\\d+)$"),
                                                    QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression folderPattern(QStringLiteral("^Channel (\\d+) \\("),
                                                      QRegularExpression::CaseInsensitiveOption);
        const QStringList checked = m_services.checkedChannelFolders ? m_services.checkedChannelFolders()
                                                                      : QStringList();
        const int wanted = channelNumber(channel, stepPattern);
        // Compared only when one folder is checked and both numbers can be read; otherwise the
        // reception goes on. A step for CH2 with the folder "Channel 3 (...)" checked fails, as 3
        // is not 2.
        if (checked.size() == 1 && wanted >= 0) {
            const int inTree = channelNumber(QFileInfo(checked.first()).fileName(), folderPattern);
            if (inTree >= 0 && inTree != wanted)
                return stepFailure(tr("Receive measurement: %1 is not the channel checked in the project tree.")
                                       .arg(channel));
        }
    }
    bool issue = false;
    // Holds a reference to the local flag, so a receiver must not keep this sink after it returns.
    // Issues are logged as information, the other texts as progress.
    const StatusSink status = [this, &issue](const QString &text, bool isIssue) {
        issue = issue || isIssue;
        setStatus(text, isIssue, !isIssue);
    };
    const auto &receive = allChannels ? m_services.receiveMeasurementAll : m_services.receiveMeasurementCurrent;
    if (!receive || !receive(run.port, status))
        return false; // the workflow's own text is the status
    run.issues = run.issues || issue;
    return true;
}

// The order matters: take the gate, open the port, run the exchange, read the device back, close.
// The exchange returns false and fills the message to fail the step.
bool MacroRunner::deviceStep(const std::function<bool(Vek2Transport &, QString &)> &exchange)
{
    Context &run = *m_run;
    QString message;
    DeviceRead device;
    bool ok = false;
    {
        // Declared before the session and so destroyed after it: the session is gone before the
        // gate is released.
        std::optional<OperationGate::Scope> scope;
        if (m_services.gate)
            scope.emplace(*m_services.gate, run.boxTitle);
        // A missing factory and one that returns null both lead to the default session.
        std::unique_ptr<VekSession> session = m_services.makeSession ? m_services.makeSession() : nullptr;
        if (!session)
            session = std::make_unique<VekSession>();
        if (scope && !*scope) {
            message = VekSession::openFailureText(run.port);
        } else if (!session->open(run.port)) {
            message = session->error();
        } else {
            // The read-back is skipped after a failed exchange. If the read-back itself fails, so
            // does the step, even though the command went through.
            ok = exchange(session->transport(), message) && refresh(session->transport(), device, message);
            session->close();
        }
    }
    // Outside the block on purpose: the box would otherwise hold the port and the gate until it is
    // answered.
    if (!ok)
        return stepFailure(message);
    noteIssues(device);
    if (m_services.showDevice)
        m_services.showDevice(run.projectPath, device.placeNumber, device.placeName);
    return true;
}

bool MacroRunner::refresh(Vek2Transport &transport, DeviceRead &device, QString &message)
{
    GSM_READ_DATA record;
    // Zeroed first, so that fields the read does not fill are 0 and not leftovers from the stack.
    std::memset(static_cast<void *>(&record), 0, sizeof record);
    if (!m_services.readGlobals || !m_services.readGlobals(transport, record, message, progress()))
        return false;
    return m_services.readChannelsAndSave
           && m_services.readChannelsAndSave(transport, m_run->projectPath, record, device, message, progress());
}

bool MacroRunner::shortCommandStep(VekCmd command, const QString &label)
{
    setStatus(stepText(tr("Step %1/%2: %3"), label), false);
    pump();
    return deviceStep([this, command, label](Vek2Transport &transport, QString &message) {
        GSM_READ_DATA record;
        std::memset(static_cast<void *>(&record), 0, sizeof record);
        // The globals are read before the command, and a failed read ends the step with the
        // command unsent. The record is not used further; refresh() reads a new one afterwards.
        if (!m_services.readGlobals || !m_services.readGlobals(transport, record, message, progress()))
            return false;
        setStatus(stepText(tr("Step %1/%2: sending %3"), label), false);
        pump();
        const Vek2Transport::Result answer = transport.sendShortCommand(0xFF, command);
        if (answer.ok)
            return true;
        // An unconfirmed command that passes this test counts as a success, and the read-back
        // follows as usual.
        if (acceptedAfterEcho(answer)) {
            // The command appears with at least four hex digits: 26 is logged as 0x001a.
            qCInfo(logVek()).noquote() << QStringLiteral("Macro: %1: the device did not confirm command 0x%2 (%3); it "
                                                         "echoed the request, so the command is taken as carried out")
                                              .arg(label,
                                                   QString::number(quint16(command), 16).rightJustified(4, QLatin1Char('0')),
                                                   answer.error);
            return true;
        }
        message = tr("%1 failed:\n%2").arg(label, failureDetails(answer));
        return false;
    });
}

bool MacroRunner::delayedStartStep(const QVariantMap &params)
{
    const Vek2Transport::DelayedMeasurementParams request = delayedStartRequest(params);
    setStatus(tr("Step %1/%2: Start measurement later").arg(m_run->current + 1).arg(m_run->stepCount), false);
    pump();
    return deviceStep([this, request](Vek2Transport &transport, QString &message) {
        GSM_READ_DATA record;
        std::memset(static_cast<void *>(&record), 0, sizeof record);
        // This read reports nothing, so the status keeps the step's title; the read-back
        // afterwards does show its progress.
        if (!m_services.readGlobals || !m_services.readGlobals(transport, record, message, noProgress()))
            return false;
        // Only an acknowledgement counts here.
        const Vek2Transport::Result answer = transport.sendStartMeasurementLaterCommand(0xFF, request);
        if (answer.ok)
            return true;
        message = tr("Start measurement later failed:\n%1").arg(failureDetails(answer));
        return false;
    });
}

bool MacroRunner::clockSetStep()
{
    // The time of the step's start, before the port is opened.
    const QDateTime now = m_services.clock ? m_services.clock() : QDateTime::currentDateTime();
    setStatus(tr("Step %1/%2: VEK Clock set").arg(m_run->current + 1).arg(m_run->stepCount), false);
    pump();
    // No globals are read first, unlike in the other commands: setting the clock is the first
    // exchange on the open port.
    return deviceStep([now](Vek2Transport &transport, QString &message) {
        const Vek2Transport::Result answer = transport.sendSetClockCommand(0, now);
        if (answer.ok)
            return true;
        if (acceptedAfterEcho(answer)) {
            qCInfo(logVek()).noquote() << QStringLiteral("Macro: VEK Clock set: the device did not confirm (%1); it "
                                                         "echoed the request, so the clock is taken as set")
                                              .arg(answer.error);
            return true;
        }
        message = tr("VEK Clock set failed:\n%1").arg(failureDetails(answer));
        return false;
    });
}
