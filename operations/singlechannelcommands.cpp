/*
 * Runs three serial commands for the one checked channel of a measuring device: zero point,
 * reference comparison and alarm deletion. Each public function builds a Frame, hands it to its
 * routine and returns the result the Frame has gathered. The routines chain the Frame's steps:
 * preconditions, dialog, connection, pre-reads, global read, command and finally a re-read of the
 * device into the project. A step that fails or is declined has already recorded that in the
 * result, so the routine simply returns. The command's session must be closed before the re-read,
 * which opens the same port again.
 */
#include "singlechannelcommands.h"

#include "devicefields.h"
#include "gsmreaddata.h"
#include "importvek.h"
#include "messscaling.h"
#include "progresssink.h"
#include "prompts.h"
#include "receiveparameters.h"
#include "transmitparameters.h"
#include "vekdevicecommands.h"
#include "vekdevicerecords.h"
#include "veksession.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>

#include <cmath>

namespace {

// Pads to two digits before upper-casing, so address 10 is shown as 0A.
QString hex2(quint8 address)
{
    return QStringLiteral("%1").arg(address, 2, 16, QLatin1Char('0')).toUpper();
}

// The same form with four digits: command 0x10B is shown as 010B.
QString hex4(quint16 command)
{
    return QStringLiteral("%1").arg(command, 4, 16, QLatin1Char('0')).toUpper();
}

// Addresses the device as a whole instead of one channel, which is why preconditions() can also
// use it as the mark for "no channel chosen".
constexpr quint8 WholeDevice = 0xFF;

// Sent in this order. The index also links each command to the progress value at the same place in
// the callers' arrays of four.
const quint16 PreReads[] = {0x0102, 0x010B, 0x0103, 0x0104};

// The steps the three commands share: preconditions, progress dialog, connection,
// pre-reads, global read, failure texts, re-read and refresh.
class Frame
{
public:
    // The session made here is never opened; it keeps session() valid until connect() puts a new
    // one in its place.
    Frame(const SingleChannelContext &context, const QString &title)
        : m_context(context)
        , m_title(title)
        , m_session(std::make_unique<VekSession>(context.timing))
    {
    }

    SingleChannelResult &result() { return m_result; }
    VekSession &session() { return *m_session; }
    const QString &title() const { return m_title; }
    // Stays at the default 0xFF until preconditions() has stored the channel's address, so no
    // channel command may be built from it before that.
    quint8 address() const { return m_result.address; }

    // Tests the folders first, then asks for the port, then for the address, so nobody has to
    // choose a port when there is no project or channel to work on. Nothing is opened or sent
    // here.
    bool preconditions()
    {
        if (m_context.projectFolder.isEmpty())
            return warn(QCoreApplication::translate("MainWindow", "No checked project found."));
        if (m_context.channelFolder.isEmpty())
            return warn(QCoreApplication::translate("MainWindow", "Select exactly one channel."));
        // A missing callback, a declined choice and an empty port name all count as a cancellation
        // and show no box.
        if (!m_context.choosePort || !m_context.choosePort(m_port) || m_port.isEmpty())
            return cancel();
        // Starts as the whole-device address, so a callback that reports success without setting a
        // channel is still refused below.
        quint8 address = WholeDevice;
        QString error;
        if (!m_context.channelAddress || !m_context.channelAddress(address, error) || address == WholeDevice)
            return warn(error.isEmpty() ? QCoreApplication::translate("MainWindow", "Select exactly one channel.") : error);
        m_result.address = address;
        return true;
    }

    // A new progress dialog; the first of a run begins with "Preparing...".
    void openProgress(bool preparing = true)
    {
        // Without a factory, or when it returns null, a NullProgressSink stands in, so the calls
        // below need no test.
        m_progress = m_context.openProgress ? m_context.openProgress() : nullptr;
        if (!m_progress)
            m_progress = std::make_unique<NullProgressSink>();
        m_progress->setRange(0, 100);
        if (preparing)
            step(0, QCoreApplication::translate("MainWindow", "Preparing..."));
    }

    void closeProgress() { m_progress.reset(); }

    // Also valid after closeProgress(): it then only lets pending events run. With a dialog open,
    // those events let it repaint between two exchanges.
    void step(int value, const QString &label)
    {
        if (m_progress)
            m_progress->report(value, label);
        QCoreApplication::processEvents();
    }

    // Each connection is a transport of its own.
    bool connect()
    {
        // The assignment destroys the previous session, so a reference taken from session() or its
        // transport must not be kept across this call.
        m_session = std::make_unique<VekSession>(m_context.timing);
        if (m_session->open(m_port))
            return true;
        // The dialog goes first, so that the error box does not have to compete with it.
        closeProgress();
        return critical(m_session->error());
    }

    // Only the success of each read counts; the content of the answers is dropped. The first
    // failure shows its box, closes the session and ends the sequence. values[i] is reported
    // before read i: with 10, 20, 30, 40 the third command, 0x0103, is announced at 30.
    bool preReads(const QString &prefix, const int values[4])
    {
        for (int i = 0; i < 4; ++i) {
            const quint16 command = PreReads[i];
            step(values[i], prefix + QCoreApplication::translate("MainWindow", "Reading 0x%1...").arg(hex4(command)));
            const Vek2Transport::Result answer = m_session->transport().requestShort(WholeDevice, command);
            if (!answer.ok) {
                exchangeFailed(QCoreApplication::translate("MainWindow", "Pre-read command 0x%1 failed:").arg(hex4(command)), answer);
                m_session->close();
                return false;
            }
        }
        return true;
    }

    bool globalRead()
    {
        // The record is local and discarded: the callers need the exchange to succeed, not its
        // data. On failure the port and the dialog are released before the box opens.
        GSM_READ_DATA record;
        record.clear();
        QString error;
        if (readVekGlobals(m_session->transport(), record, error))
            return true;
        m_session->close();
        closeProgress();
        return critical(error);
    }

    // Closes the progress dialog and shows label, the error and the trace.
    bool exchangeFailed(const QString &label, const Vek2Transport::Result &answer, const QString &after = QString())
    {
        // The session is left alone here; closing it is up to the caller.
        closeProgress();
        // Blank parts are skipped, so a failure without a trace gets no empty "Details" heading. A
        // closing note in "after" comes last.
        QString text = label;
        if (!answer.error.trimmed().isEmpty())
            text += QLatin1Char('\n') + answer.error;
        if (!answer.log.trimmed().isEmpty())
            text += QStringLiteral("\n\nDetails:\n") + answer.log;
        if (!after.isEmpty())
            text += QStringLiteral("\n\n") + after;
        return critical(text);
    }

    // Re-reads the device over a connection of its own; reports start + span * v / 100.
    bool reread(int start, int span, int doneValue)
    {
        // The port must be free by now, because the worker receives only its name and connects by
        // itself.
        step(start, QCoreApplication::translate("MainWindow", "Reading device parameters..."));
        RereadProgress progress(*this, start, span);
        const ReceiveParamsResult read =
            receiveParametersWorker(m_port, m_context.projectFolder, progress, m_context.timing);
        if (!read.ok) {
            closeProgress();
            return critical(read.error);
        }
        // deleteAlarm gets here twice in one run, so an issue reported by both re-reads must be
        // filtered to appear once.
        ++m_result.rereads;
        for (const QString &issue : read.issues) {
            if (!m_result.issues.contains(issue))
                m_result.issues << issue;
        }
        step(doneValue, QCoreApplication::translate("MainWindow", "Updating interface..."));
        if (m_context.refresh)
            m_context.refresh(read);
        return true;
    }

    // The command was carried out; issues of the re-reads are shown beside the success.
    bool done(const QString &text)
    {
        step(100, QCoreApplication::translate("MainWindow", "Done."));
        closeProgress();
        // Issues turn the information box into a warning but do not change the outcome: ok becomes
        // true either way.
        if (m_result.issues.isEmpty())
            information(text);
        else
            warn(textWithIssues(text, m_result.issues));
        m_result.ok = true;
        return true;
    }

    // These return false, so that a failing step can show its box and leave in one return
    // statement.
    bool warn(const QString &text) { return box(&Prompts::warning, text); }
    bool critical(const QString &text) { return box(&Prompts::critical, text); }
    void information(const QString &text) { box(&Prompts::information, text); }
    // Without prompts the answer is Cancel, so a question that needs consent counts as declined.
    Prompts::Button ask(const QString &text, Prompts::Buttons buttons, Prompts::Button defaultButton)
    {
        return m_context.prompts ? m_context.prompts->warning(m_title, text, buttons, defaultButton) : Prompts::Cancel;
    }
    // Returns false just as a failure does; the canceled flag is what tells the two apart.
    bool cancel()
    {
        m_result.canceled = true;
        return false;
    }

private:
    using BoxFn = Prompts::Button (Prompts::*)(const QString &, const QString &, Prompts::Buttons, Prompts::Button);
    // fn selects which of the prompt methods is called. The text is stored first, so a run without
    // prompts still reports it.
    bool box(BoxFn fn, const QString &text)
    {
        m_result.error = text;
        if (m_context.prompts)
            (m_context.prompts->*fn)(m_title, text, Prompts::Ok, Prompts::NoButton);
        return false;
    }

    // A re-read's reports inside start .. start + span, each one a step of the run.
    class RereadProgress final : public ProgressSink
    {
    public:
        RereadProgress(Frame &frame, int start, int span)
            : m_frame(frame)
            , m_start(start)
            , m_span(span)
        {
        }
        // The label is only kept here and appears with the next value, because step() reports both
        // together.
        void setLabelText(const QString &text) override { m_text = text; }
        // The worker's range is ignored; setValue() takes its values as percentages.
        void setRange(int, int) override {}
        // With start 75 and span 20, a report of 50 becomes 75 + 20 * 50 / 100 = 85. The division
        // is in integers and drops the remainder.
        void setValue(int value) override { m_frame.step(m_start + m_span * value / 100, m_text); }
        // The worker is never told to stop, so this sink cannot end a re-read half-way.
        bool wasCanceled() const override { return false; }

    private:
        Frame &m_frame;
        int m_start;
        int m_span;
        QString m_text;
    };

    // Held by reference: the context must outlive the Frame.
    const SingleChannelContext &m_context;
    QString m_title;
    QString m_port;
    std::unique_ptr<VekSession> m_session;
    // Null whenever no dialog is open, which step() tests for.
    std::unique_ptr<ProgressSink> m_progress;
    SingleChannelResult m_result;
};

// For the commands with a single connection. deleteAlarm has values of its own because it goes
// through the pre-reads twice.
const int PlainPreReadValues[4] = {10, 20, 30, 40};

// Asks for the VEK to be depressurised, sets the zero point, asks for pressure again and has the
// device go on storing. Once the zero point command has been tried, both outcomes lead to a
// continue command, so that the device is not left without storing.
bool zeroPoint(Frame &f)
{
    if (!f.preconditions())
        return false;
    f.openProgress();
    if (!f.connect() || !f.preReads(QString(), PlainPreReadValues) || !f.globalRead())
        return false;

    // Only reads have gone out so far, so declining here needs no continue command.
    const Prompts::Button depressurised =
        f.ask(QCoreApplication::translate("MainWindow", "Saving of the measurement data will be stopped. You must now\n depressurize the VEK.\n"
                 "Attention: If the VEK is not depressurized, you will receive\n incorrect measurement readings."),
              Prompts::Buttons(Prompts::Ok) | Prompts::Cancel, Prompts::Ok);
    if (depressurised != Prompts::Ok) {
        f.session().close();
        f.closeProgress();
        return f.cancel();
    }

    Vek2Transport &transport = f.session().transport();
    f.step(50, QCoreApplication::translate("MainWindow", "Sending zero point command (0x020F) to channel 0x%1...").arg(hex2(f.address())));
    const Vek2Transport::Result zero = transport.sendShortCommand(f.address(), VekCmd::CmdZeroPoint);
    if (!zero.ok) {
        // The device may have stopped storing: it is told to go on all the same.
        f.step(65, QCoreApplication::translate("MainWindow", "Sending continue measurement command (0x020D)..."));
        f.result().storageResumed = transport.sendShortCommand(WholeDevice, VekCmd::CmdContinueStorage).ok;
        // The port is released before the box opens, so it is not held while the user reads.
        f.session().close();
        return f.exchangeFailed(QCoreApplication::translate("MainWindow", "Zero point command failed:"), zero,
                                f.result().storageResumed
                                    ? QCoreApplication::translate("MainWindow", "Saving of the measurement data was resumed.")
                                    : QCoreApplication::translate("MainWindow", "Saving of the measurement data could not be resumed."));
    }

    // The answer is not used: storing resumes however the box is closed. What matters is the
    // order, since the continue command must wait until the user has been told to restore the
    // pressure.
    f.ask(QCoreApplication::translate("MainWindow", "You can now put the VEK back under pressure.\nSaving of the measurement data will resume."),
          Prompts::Ok, Prompts::Ok);

    f.step(65, QCoreApplication::translate("MainWindow", "Sending continue measurement command (0x020D)..."));
    const Vek2Transport::Result resume = transport.sendShortCommand(WholeDevice, VekCmd::CmdContinueStorage);
    f.session().close();
    if (!resume.ok)
        return f.exchangeFailed(QCoreApplication::translate("MainWindow", "Resume measurement command failed:"), resume);
    // Set on acknowledgement, before the re-read. If that fails, the result has storageResumed
    // true beside ok false.
    f.result().storageResumed = true;

    // The re-read fills 75 to 95, 97 marks the interface update and done() reports 100.
    if (!f.reread(75, 20, 97))
        return false;
    return f.done(QCoreApplication::translate("MainWindow", "Zero point setting completed successfully."));
}

// The two calibration points in physical units, with a copy of the calibration they come from. The
// same copy later converts the entered value into the raw scale.
struct ReferenceRange
{
    KALIBRIERUNG calibration;
    double low = 0.0;
    double high = 0.0;
    QString unitText;
};

// Takes the range from the channel's stored file, so an unreadable file or an unusable calibration
// ends the run before the port is opened. The session then stays open while the value is typed,
// and the command uses the same connection as the pre-reads.
bool referenceComparison(Frame &f, const SingleChannelContext &context)
{
    if (!f.preconditions())
        return false;

    const QString file = QDir(context.channelFolder).filePath(QStringLiteral("DeviceParams.vek"));
    GSM_READ_DATA header;
    header.clear();
    ImportVek reader;
    if (!reader.LoadHeader(file, header))
        return f.critical(QCoreApplication::translate("MainWindow", "Cannot read channel file:\n%1").arg(file));

    ReferenceRange range;
    range.calibration = *header.calibration();
    range.unitText = range.calibration.unitText();
    range.low = MESS_GetScaledFloatValue(&range.calibration, range.calibration.lowerPoint(), 1).value;
    range.high = MESS_GetScaledFloatValue(&range.calibration, range.calibration.upperPoint(), 1).value;
    // Without two distinct points no value can be converted into the raw scale.
    if (!std::isfinite(range.low) || !std::isfinite(range.high) || !(range.low < range.high))
        return f.critical(QCoreApplication::translate("MainWindow", "The channel's calibration has no usable range:\n%1").arg(file));

    f.openProgress();
    if (!f.connect() || !f.preReads(QString(), PlainPreReadValues) || !f.globalRead())
        return false;
    f.closeProgress();
    QCoreApplication::processEvents();

    Prompts::NumberRequest request;
    request.label = QCoreApplication::translate("MainWindow", "Please enter new reference value: \n %1 %2 %3")
                        .arg(shownReferenceNumber(range.low) + QStringLiteral(" ... "),
                             shownReferenceNumber(range.high), getMeasurementUnit(range.calibration.unitCode()));
    request.placeholder = QCoreApplication::translate("MainWindow", "Enter value");
    request.unit = range.unitText;
    request.minimum = range.low;
    request.maximum = range.high;
    request.decimals = 6;
    double value = 0.0;
    // Uses the same bounds as the request above. range is captured by reference and must live
    // until number() returns.
    const Prompts::NumberCheck check = [&range](const QString &text, double &out) {
        return checkReferenceValue(text, range.low, range.high, range.unitText, out);
    };
    // Missing prompts count as declining. The session is still open from the pre-reads and has to
    // be closed here.
    if (!context.prompts || !context.prompts->number(f.title(), request, check, value)) {
        f.session().close();
        return f.cancel();
    }

    const int raw = MESS_GetRawValueFromScaledFloat(&range.calibration, value, 0);
    // Recorded before sending, so the value is in the result even when the command fails.
    f.result().raw = raw;
    // Input is held back between the closed prompt and the new dialog, so that no click reaches
    // the window in this gap.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    // The second dialog of this run: it skips "Preparing..." and goes on at 55, after the 40 of
    // the last pre-read.
    f.openProgress(false);
    f.step(55, QCoreApplication::translate("MainWindow", "Sending reference comparison command (0x0200) to channel 0x%1...").arg(hex2(f.address())));
    const Vek2Transport::Result sent = f.session().transport().sendReferenceComparisonCommand(f.address(), quint16(raw));
    f.session().close();
    if (!sent.ok)
        return f.exchangeFailed(QCoreApplication::translate("MainWindow", "Reference comparison command failed:"), sent);

    if (!f.reread(75, 20, 97))
        return false;
    return f.done(QCoreApplication::translate("MainWindow", "Reference comparison completed successfully."));
}

// Goes twice through connection, pre-reads, global read, command and re-read, first for 0x0221,
// then for 0x0211. The second round starts only when the first has been re-read successfully. If
// its command fails, the first stays in effect and the result shows one re-read with ok false.
bool deleteAlarm(Frame &f)
{
    if (!f.preconditions())
        return false;
    f.openProgress();
    if (!f.connect())
        return false;

    const QString first = QCoreApplication::translate("MainWindow", "Step 1/2: ");
    const int firstValues[4] = {5, 10, 15, 20};
    if (!f.preReads(first, firstValues) || !f.globalRead())
        return false;
    f.step(30, first + QCoreApplication::translate("MainWindow", "Sending alarm delete command (0x0221) to channel 0x%1...").arg(hex2(f.address())));
    const Vek2Transport::Result deleted = f.session().transport().sendShortCommand(WholeDevice, VekCmd::CmdDeleteAlarm);
    f.session().close();
    if (!deleted.ok)
        return f.exchangeFailed(QCoreApplication::translate("MainWindow", "Alarm delete command (0x0221) failed:"), deleted);
    // Runs from 35 to 35 + 15 = 50, where the second round takes over at 55.
    if (!f.reread(35, 15, 50))
        return false;
    QCoreApplication::processEvents();

    // The first session was closed to free the port for the re-read, so the second command needs a
    // new connection.
    if (!f.connect())
        return false;
    const QString second = QCoreApplication::translate("MainWindow", "Step 2/2: ");
    const int secondValues[4] = {55, 60, 65, 70};
    if (!f.preReads(second, secondValues) || !f.globalRead())
        return false;
    f.step(80, second + QCoreApplication::translate("MainWindow", "Sending next VEK command (0x0211) to channel 0x%1...").arg(hex2(f.address())));
    const Vek2Transport::Result next = f.session().transport().sendShortCommand(WholeDevice, VekCmd::CmdNextCommand);
    f.session().close();
    if (!next.ok)
        return f.exchangeFailed(QCoreApplication::translate("MainWindow", "Next VEK command (0x0211) failed:"), next);
    if (!f.reread(85, 10, 95))
        return false;
    QCoreApplication::processEvents();
    return f.done(QCoreApplication::translate("MainWindow", "Delete alarm completed successfully."));
}

} // namespace

QString shownReferenceNumber(double value)
{
    // The decimal separator of the system's language, no group separators: as typed.
    QLocale locale;
    // Without this, 1234.5 could appear with a thousands separator, which checkReferenceValue does
    // not accept. It is shown as 1234.50 or 1234,50.
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', 2);
}

// value is written only on success. The comparison uses the exact bounds and the two decimals
// serve the message alone: in a range of 0 to 9.996 the entry "9,99" is read as 9.99 and passes.
QString checkReferenceValue(const QString &text, double low, double high, const QString &unitText, double &value)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QCoreApplication::translate("MainWindow", "Enter a value.");
    // A decimal point or a decimal comma, whatever the system's language; no group separators.
    double number = 0.0;
    if (!parseScaledNumber(trimmed, number))
        return QCoreApplication::translate("MainWindow", "Invalid number.");
    if (number < low || number > high) {
        return QCoreApplication::translate("MainWindow", "Value must be in range %1 ... %2 %3.")
            .arg(shownReferenceNumber(low), shownReferenceNumber(high), unitText);
    }
    value = number;
    return QString();
}

SingleChannelResult runVekZeroPointSetting(const SingleChannelContext &context)
{
    Frame f(context, QCoreApplication::translate("MainWindow", "Zero point setting"));
    // The return value can be ignored because the result carries the outcome. The dialog and the
    // session end with the Frame.
    zeroPoint(f);
    return f.result();
}

SingleChannelResult runVekReferenceComparison(const SingleChannelContext &context)
{
    Frame f(context, QCoreApplication::translate("MainWindow", "Reference comparison"));
    referenceComparison(f, context);
    return f.result();
}

SingleChannelResult runVekDeleteAlarmLowHigh(const SingleChannelContext &context)
{
    Frame f(context, QCoreApplication::translate("MainWindow", "Delete alarm (Low-High delete)"));
    deleteAlarm(f);
    return f.result();
}
