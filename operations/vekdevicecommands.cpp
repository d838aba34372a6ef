/*
 * Runs commands that address the whole device and brings the project up to date with what the
 * device then holds. A run takes its port and project first, reads the device's global record
 * before sending so that a silent device stops it early, sends one command, then reads everything
 * back into the project. Failures end in a message box and a run whose ok is false. A successful
 * run travels back to the caller with its progress display still open, if there is one;
 * finishVekDeviceRun closes it and shows the last box after the caller has refreshed its views.
 */
#include "vekdevicecommands.h"

#include "applogger.h"
#include "gsmreaddata.h"
#include "prompts.h"
#include "receiveparameters.h"
#include "vekdevicerecords.h"
#include "vekstepcheck.h"

#include <QCoreApplication>

namespace {

// Every progress step: value and label, then the interface gets its turn once.
void step(ProgressSink *progress, int value, const QString &text)
{
    // A run without a display passes null here, so callers need no check of their own. Events are
    // then not processed either.
    if (!progress)
        return;
    progress->report(value, text);
    // Runs on the interface thread between blocking exchanges. Pending events are handled inside
    // this call, so their handlers can run while a device run is still in progress.
    QCoreApplication::processEvents();
}

// A reading's reports as steps of the run, their values mapped into the run's range.
class StepSink final : public ProgressSink
{
public:
    // Borrows progress, which may be null and must outlive this sink. The map turns a reading's
    // own value into the position on the run's bar.
    StepSink(ProgressSink *progress, std::function<int(int)> map)
        : m_progress(progress)
        , m_map(std::move(map))
    {
    }
    // Only stored: the text reaches the display with the next setValue, so a label set without a
    // value after it is not shown.
    void setLabelText(const QString &text) override { m_text = text; }
    // Ignored because the map already yields values on the run's scale; passing a reading's range
    // on would rescale the whole bar.
    void setRange(int, int) override {}
    void setValue(int value) override { step(m_progress, m_map(value), m_text); }
    // A reading that goes through this sink is never told to stop, whatever the display itself
    // offers.
    bool wasCanceled() const override { return false; }

private:
    ProgressSink *m_progress;
    std::function<int(int)> m_map;
    QString m_text;
};

// "<label>:\n<error>", and the exchange's trace under "Details:" when there is one.
QString failureText(const QString &label, const Vek2Transport::Result &answer)
{
    QString text = label + QStringLiteral(":\n") + answer.error;
    // A trace of nothing but white space counts as none; otherwise it is appended untrimmed,
    // keeping its layout.
    if (!answer.log.trimmed().isEmpty())
        text += QStringLiteral("\n\nDetails:\n") + answer.log;
    return text;
}

// Pads to four lower-case hex digits: 171 becomes 0x00ab.
QString hexCommand(quint16 command)
{
    return QStringLiteral("0x%1").arg(command, 4, 16, QLatin1Char('0'));
}

// Delivered on an acknowledgement, and also when the device echoed the request and then gave
// none: that device quirk is accepted, and the log keeps that the device did not confirm.
bool delivered(const QString &title, quint16 command, const Vek2Transport::Result &answer, bool &onEcho)
{
    // Cleared first, so a plain acknowledgement or a failure never leaves an old true behind.
    onEcho = false;
    if (answer.ok)
        return true;
    if (!acceptedAfterEcho(answer))
        return false;
    onEcho = true;
    qCInfo(logVek()).noquote() << QStringLiteral("%1: the device did not confirm command %2 (%3); it echoed the "
                                                 "request, so the command is taken as delivered")
                                      .arg(title, hexCommand(command), answer.error);
    return true;
}

// The part every run shares: port first, then the project.
bool choosePortAndProject(const VekWorkflowEnv &env, const QString &title, QString &port)
{
    // A missing callback, a declined choice and an empty port name all end the run silently. Only
    // the missing project below gets a box, since the user did not cause that by cancelling.
    if (!env.choosePort || !env.choosePort(port) || port.isEmpty())
        return false;
    if (env.projectPath.isEmpty()) {
        env.prompts->warning(title, QCoreApplication::translate("MainWindow", "No checked project found."));
        return false;
    }
    return true;
}

// May return null; step and StepSink both accept that, so callers pass progress.get() on
// unchecked.
std::unique_ptr<ProgressSink> openProgress(const VekWorkflowEnv &env, const QString &title)
{
    std::unique_ptr<ProgressSink> progress = env.openProgress ? env.openProgress(title) : nullptr;
    step(progress.get(), 0, QCoreApplication::translate("MainWindow", "Preparing..."));
    return progress;
}

} // namespace

// Does not look at run.ok, so it must be called for successful runs only. The display is released
// before the box opens, so the two are never on screen together.
void finishVekDeviceRun(VekDeviceRun &run, Prompts &prompts)
{
    step(run.progress.get(), 100, QCoreApplication::translate("MainWindow", "Done."));
    run.progress.reset();
    // The command was carried out; what the read-back could not save is told beside it, so
    // that nobody repeats a command such as a new start that deletes the device's data.
    if (run.device.issues.isEmpty())
        prompts.information(run.title, run.successText);
    else
        prompts.warning(run.title, textWithIssues(run.successText, run.device.issues));
}

// Two issues a and b after the text T give T, an empty line, a, then b. Without issues the text
// comes back unchanged.
QString textWithIssues(const QString &text, const QStringList &issues)
{
    QString out = text;
    if (!issues.isEmpty())
        out += QStringLiteral("\n\n") + issues.join(QLatin1Char('\n'));
    return out;
}

// Everything except Ok, including a dismissed box, counts as a refusal, because the command
// deletes data.
bool confirmNewMeasurement(Prompts &prompts)
{
    return prompts.warning(QStringLiteral("Merovan"),
                           QCoreApplication::translate("MainWindow", "Warning!\nStarting a new measurement will delete data from the device."),
                           Prompts::Buttons(Prompts::Ok) | Prompts::Cancel, Prompts::Cancel)
        == Prompts::Ok;
}

// The texts are translated at each call, so they follow the language installed at that moment.
VekCommandTexts vekCommandTexts(VekCmd command)
{
    switch (command) {
    case VekCmd::CmdStartNewMeasurement:
        return {QCoreApplication::translate("MainWindow", "Start new measurement immediately"), QCoreApplication::translate("MainWindow", "Sending start new measurement command..."),
                QCoreApplication::translate("MainWindow", "Start new measurement completed successfully."), QCoreApplication::translate("MainWindow", "Start new measurement failed")};
    case VekCmd::CmdInterruptStorage:
        return {QCoreApplication::translate("MainWindow", "Interrupt storage"), QCoreApplication::translate("MainWindow", "Sending interrupt storage command..."),
                QCoreApplication::translate("MainWindow", "Interrupt storage completed successfully."), QCoreApplication::translate("MainWindow", "Interrupt storage failed")};
    case VekCmd::CmdContinueStorage:
        return {QCoreApplication::translate("MainWindow", "Continue storage"), QCoreApplication::translate("MainWindow", "Sending continue storage command..."),
                QCoreApplication::translate("MainWindow", "Continue storage completed successfully."), QCoreApplication::translate("MainWindow", "Continue storage failed")};
    // The titles name the device's state, the opposite of the power-save mode: switching power
    // save off is shown as VEK on, and the next case the other way round.
    case VekCmd::CmdPowersaveOff:
        return {QCoreApplication::translate("MainWindow", "VEK on"), QCoreApplication::translate("MainWindow", "Sending powersave off command..."), QCoreApplication::translate("MainWindow", "Powersave off completed successfully."),
                QCoreApplication::translate("MainWindow", "Powersave off failed")};
    case VekCmd::CmdPowersaveOn:
        return {QCoreApplication::translate("MainWindow", "VEK off"), QCoreApplication::translate("MainWindow", "Sending powersave on command..."), QCoreApplication::translate("MainWindow", "Powersave on completed successfully."),
                QCoreApplication::translate("MainWindow", "Powersave on failed")};
    // Other commands get four empty texts.
    default:
        return {};
    }
}

VekDeviceRun runVekCommandWithPreRead(const VekWorkflowEnv &env, VekCmd command, quint8 address,
                                      const VekCommandTexts &texts)
{
    VekDeviceRun run;
    run.title = texts.title;
    run.successText = texts.successText;
    // Refers to the caller's texts rather than to run.title, because fail moves run away.
    const QString &title = texts.title;
    QString port;
    if (!choosePortAndProject(env, title, port))
        return run;

    std::unique_ptr<ProgressSink> progress = openProgress(env, title);
    VekSession session(env.timing);
    if (!session.open(port)) {
        progress.reset();
        env.prompts->critical(title, session.error());
        return run;
    }
    // Closes the port, then the progress, then shows the failure.
    auto fail = [&](const QString &text) {
        // The port is released before the box waits for the user. Moving run out is required since
        // it owns a unique_ptr; it must not be used after fail, hence each call is a return.
        session.close();
        progress.reset();
        env.prompts->critical(title, text);
        return std::move(run);
    };

    GSM_READ_DATA before;
    GSM_READ_DATA after;
    ReceiveParamsResult result;
    QString error;
    step(progress.get(), 5, QCoreApplication::translate("MainWindow", "Reading current device state..."));
    StepSink beforeProgress(progress.get(), [](int value) { return value; });
    // The content of this record is not needed further on; the successful read is what permits
    // sending.
    if (!readVekGlobals(session.transport(), before, error, beforeProgress))
        return fail(error);

    step(progress.get(), 30, texts.sendingText);
    const Vek2Transport::Result answer = session.transport().sendShortCommand(address, command);
    // Sets run.acceptedOnEcho before any later failure can move run out, so the flag survives in
    // the returned run.
    if (!delivered(title, quint16(command), answer, run.acceptedOnEcho))
        return fail(failureText(texts.failureLabel, answer));

    step(progress.get(), 40, QCoreApplication::translate("MainWindow", "Reading updated device state..."));
    // Squeezes a reading's 0 to 100 into 40 to 90: 0 gives 40, 50 gives 65, 100 gives 90.
    StepSink afterProgress(progress.get(), [](int value) { return value / 2 + 40; });
    if (!readVekGlobals(session.transport(), after, error, afterProgress))
        return fail(error);
    // Capped at 95 so that the closing interface step is not overtaken: 80 stays 80, 100 becomes
    // 95.
    StepSink channelsProgress(progress.get(), [](int value) { return qMin(value, 95); });
    // Works on the globals read after the command, so the stored files reflect its effect.
    if (!readVekChannelsAndSave(session.transport(), env.projectPath, after, result, error, channelsProgress))
        return fail(error);

    session.close();
    step(progress.get(), 95, QCoreApplication::translate("MainWindow", "Updating interface..."));
    run.ok = true;
    run.device = result;
    // Hands the open display to the caller; finishVekDeviceRun releases it.
    run.progress = std::move(progress);
    return run;
}

QString vekClockSetTitle()
{
    return QCoreApplication::translate("MainWindow", "VEK-clock set");
}

QString vekClockTimeText(const QDateTime &time)
{
    return time.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

VekDeviceRun runVekClockSet(const VekWorkflowEnv &env, const VekClockConfirmation &confirm)
{
    VekDeviceRun run;
    run.title = vekClockSetTitle();
    run.successText = QCoreApplication::translate("MainWindow", "VEK clock set completed successfully.");
    const QString title = run.title;
    QString port;
    if (!choosePortAndProject(env, title, port))
        return run;
    // Asked only after port and project are settled, so the time is taken as late as possible. An
    // unset callback counts as not confirmed, and the run ends without a box.
    const std::optional<QDateTime> confirmed = confirm ? confirm() : std::nullopt;
    if (!confirmed)
        return run;
    const QDateTime time = *confirmed;

    std::unique_ptr<ProgressSink> progress = openProgress(env, title);
    step(progress.get(), 5, QCoreApplication::translate("MainWindow", "Sending current PC time:\n%1").arg(vekClockTimeText(time)));
    VekSession session(env.timing);
    if (!session.open(port)) {
        progress.reset();
        env.prompts->critical(title, session.error());
        return run;
    }
    GSM_READ_DATA record;
    QString error;
    // Nothing is sent to the clock unless this read succeeds.
    if (!readVekGlobals(session.transport(), record, error)) {
        session.close();
        progress.reset();
        env.prompts->critical(title, error);
        return run;
    }
    const Vek2Transport::Result answer = session.transport().sendSetClockCommand(0x00, time);
    // Closed before the answer is judged: the re-read below opens the same port itself and could
    // not share it.
    session.close();
    if (!delivered(title, VekCommand::CmdSetClock, answer, run.acceptedOnEcho)) {
        progress.reset();
        env.prompts->critical(title, failureText(QCoreApplication::translate("MainWindow", "VEK clock set failed"), answer));
        return run;
    }

    // The re-read counts from 0 to 100 on its own, so the bar starts over here.
    if (progress)
        progress->setRange(0, 100);
    step(progress.get(), 0, QCoreApplication::translate("MainWindow", "Reading device parameters..."));
    StepSink readProgress(progress.get(), [](int value) { return value; });
    const ReceiveParamsResult result = receiveParametersWorker(port, env.projectPath, readProgress, env.timing);
    if (!result.ok) {
        progress.reset();
        env.prompts->critical(title, result.error);
        return run;
    }
    step(progress.get(), 95, QCoreApplication::translate("MainWindow", "Updating interface..."));
    run.ok = true;
    run.device = result;
    run.progress = std::move(progress);
    return run;
}

QString startMeasurementLaterTitle()
{
    return QCoreApplication::translate("MainWindow", "Start measurement later");
}

// Equality is refused in both checks: at 10:00 a start of 10:00 is too late, and an end equal to
// the start is no measurement. The end is ignored unless useEnd is set.
QString delayedStartProblem(const Vek2Transport::DelayedMeasurementParams &params, const QDateTime &now)
{
    if (!params.start.isValid() || params.start <= now)
        return QCoreApplication::translate("MainWindow", "The begin of the measurement must lie in the future.");
    if (params.useEnd && (!params.end.isValid() || params.end <= params.start))
        return QCoreApplication::translate("MainWindow", "The end of the measurement must lie after its begin.");
    return QString();
}

// Opens no progress display, so run.progress stays null, which finishVekDeviceRun tolerates.
VekDeviceRun runStartMeasurementLaterWithRefresh(const VekWorkflowEnv &env,
                                                 const Vek2Transport::DelayedMeasurementParams &params)
{
    VekDeviceRun run;
    run.title = startMeasurementLaterTitle();
    run.successText = QCoreApplication::translate("MainWindow", "Start measurement later completed successfully.");
    const QString title = run.title;
    const QString problem = delayedStartProblem(params, QDateTime::currentDateTime());
    if (!problem.isEmpty()) {
        env.prompts->warning(title, problem);
        return run;
    }
    QString port;
    if (!choosePortAndProject(env, title, port))
        return run;

    VekSession session(env.timing);
    if (!session.open(port)) {
        env.prompts->critical(title, session.error());
        return run;
    }
    auto fail = [&](const QString &text) {
        session.close();
        env.prompts->critical(title, text);
        return std::move(run);
    };
    GSM_READ_DATA before;
    GSM_READ_DATA after;
    ReceiveParamsResult result;
    QString error;
    if (!readVekGlobals(session.transport(), before, error))
        return fail(error);
    const Vek2Transport::Result answer = session.transport().sendStartMeasurementLaterCommand(0xFF, params);
    // Tests ok directly instead of calling delivered, so a mere echo is a failure here and
    // acceptedOnEcho stays false.
    if (!answer.ok)
        return fail(failureText(QCoreApplication::translate("MainWindow", "Start measurement later failed"), answer));
    if (!readVekGlobals(session.transport(), after, error))
        return fail(error);
    // The outcome is kept so that the port can be closed once for both cases, ahead of any box.
    const bool saved = readVekChannelsAndSave(session.transport(), env.projectPath, after, result, error);
    session.close();
    if (!saved) {
        env.prompts->critical(title, error);
        return run;
    }
    run.ok = true;
    run.device = result;
    return run;
}
