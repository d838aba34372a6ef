/*
 * Sends edited table cells to one channel and stores what the device reports afterwards. The edits
 * are first tried on the stored record, so invalid or missing changes end the run before the port
 * is opened. They are then applied again to a record freshly read from the device, whose global
 * and channel blocks are sent. A second reading supplies the record that goes into the project,
 * where storeTransmittedRecord keeps a backup, replaces the file and renames the folders. Run
 * carries the result, the boxes and the progress dialog through all of this.
 */
#include "transmitparameters.h"

#include "atomicfile.h"
#include "channelfolders.h"
#include "gsmreaddata.h"
#include "importvek.h"
#include "messscaling.h"
#include "progresssink.h"
#include "projectpaths.h"
#include "prompts.h"
#include "transmitfolders.h"
#include "vekdevicerecords.h"
#include "veksession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <cstring>


namespace {

constexpr quint8 WholeDevice = 0xFF;

// The keys under which the table delivers its cells, so they cannot be renumbered here alone. A
// cell with another id is ignored by applyTransmitEdits.
enum RowId {
    AverageFactor = 0,
    ChannelCode = 2,
    ChannelName = 3,
    PlaceNumber = 7,
    PlaceName = 8,
    LowerAlarm = 11,
    StoreWithinLimits = 16,
    MeasuringRate = 17,
    UpperTarget = 24,
    LowerTarget = 25,
    UpperAlarm = 29,
};

// Digits only: no sign, no blanks, no exponent.
bool parseUnsigned(const QString &text, quint64 limit, quint64 &value)
{
    // Ten digits are enough for 4294967295 but also allow 9999999999, so the limit must be tested
    // on the 64-bit value before a caller narrows it.
    static const QRegularExpression digits(QStringLiteral("^\\d{1,10}$"));
    if (!digits.match(text).hasMatch())
        return false;
    bool ok = false;
    // value can be changed even when false is returned, so callers use it only after true.
    value = text.toULongLong(&ok, 10);
    return ok && value <= limit;
}

// The raw value of a physical one, or false when the calibration cannot represent it.
bool rawLimit(const KALIBRIERUNG *calibration, const QString &text, quint16 &raw)
{
    // raw is written only when both the parsing and the checked conversion succeed.
    double value = 0.0;
    int r = 0;
    if (!parseScaledNumber(text, value) || !rawValueFromScaledFloatChecked(calibration, value, r))
        return false;
    raw = quint16(r);
    return true;
}

// Takes a whole number with an optional unit in either case, blanks allowed: "5 M" gives rate 5
// and unit code 2. A missing unit is read as ms, code 0, while "5 min" is refused.
bool parseRate(const QString &text, quint16 &rate, quint8 &unit)
{
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d+)\\s*(ms|s|m|h)?\\s*$"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return false;
    bool ok = false;
    // More digits than an int can hold clear ok, so such an entry is refused instead of wrapping
    // round.
    const int n = m.captured(1).toInt(&ok, 10);
    // A rate of 0 would stop the device from storing at all.
    if (!ok || n < 1 || n > 65535)
        return false;
    const QString u = m.captured(2).toLower();
    unit = u == QLatin1String("s") ? 1 : u == QLatin1String("m") ? 2 : u == QLatin1String("h") ? 3 : 0;
    rate = quint16(n);
    return true;
}

// Any other text means no, even "yes" with a blank after it. This field therefore never appears
// among the invalid ones.
bool yesWord(const QString &text)
{
    const QString t = text.toLower();
    return t == QLatin1String("yes") || t == QLatin1String("on") || t == QLatin1String("ja")
        || t == QLatin1String("ein") || t == QLatin1String("1");
}

// Holds what one transmission shares between its steps. The box methods record and show a text but
// do not end the run; the caller still has to return the result.
class Run
{
public:
    explicit Run(const TransmitContext &context) : m_context(context) {}

    TransmitResult result;

    bool warn(const QString &text) { return box(&Prompts::warning, text); }
    // Closes the progress dialog, then the critical box.
    bool showTransmitFailure(const QString &text)
    {
        m_progress.reset();
        return box(&Prompts::critical, text);
    }
    void information(const QString &text) { box(&Prompts::information, text); }

    void openProgress()
    {
        m_progress = m_context.openProgress ? m_context.openProgress() : nullptr;
        if (!m_progress)
            m_progress = std::make_unique<NullProgressSink>();
        m_progress->setRange(0, 100);
        step(0, QCoreApplication::translate("MainWindow", "Opening serial port..."));
    }

    void step(int value, const QString &label)
    {
        // There is no dialog before openProgress() or after a failure has closed it; the step is
        // then dropped.
        if (!m_progress)
            return;
        m_progress->setValue(value);
        m_progress->setLabelText(label);
        // Input is held back, so the user cannot start another action while this run is under way.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

    void closeProgress() { m_progress.reset(); }

private:
    using BoxFn = Prompts::Button (Prompts::*)(const QString &, const QString &, Prompts::Buttons, Prompts::Button);
    bool box(BoxFn fn, const QString &text)
    {
        // Every box text is recorded, those of information boxes included.
        result.error = text;
        if (m_context.prompts)
            (m_context.prompts->*fn)(QCoreApplication::translate("MainWindow", "Transmit parameters"), text, Prompts::Ok, Prompts::NoButton);
        return false;
    }

    // Held by reference: the context must outlive the Run.
    const TransmitContext &m_context;
    std::unique_ptr<ProgressSink> m_progress;
};

// Compares the two blocks that applyTransmitEdits can change and that are sent; the rest of the
// record has no bearing on whether there is something to transmit.
bool blocksEqual(const GSM_READ_DATA &a, const GSM_READ_DATA &b)
{
    return std::memcmp(a.globalParameters.bytes, b.globalParameters.bytes, sizeof a.globalParameters.bytes) == 0
        && std::memcmp(a.channelParameters.bytes, b.channelParameters.bytes, sizeof a.channelParameters.bytes) == 0;
}

QString invalidText(const QStringList &names)
{
    return QCoreApplication::translate("MainWindow", "Invalid values in fields:\n- %1").arg(names.join(QStringLiteral("\n- ")));
}

QString hex2(quint8 value)
{
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

QString hex4(quint16 value)
{
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
}

// The label arrives as a literal marked for translation and is looked up here. Error and trace are
// filled in by a single arg() call, so a "%2" inside the error text is not replaced by the trace.
QString sendFailure(const char *label, const Vek2Transport::Result &answer)
{
    return QCoreApplication::translate("MainWindow", label).arg(answer.error, answer.log);
}

} // namespace

bool parseScaledNumber(const QString &text, double &number)
{
    QString t = text.trimmed();
    // "3,5" is read as 3.5. A number with group separators such as "1,234.5" becomes "1.234.5" and
    // is refused.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    double v = QLocale::c().toDouble(t, &ok);
    if (!ok)
        v = t.toDouble(&ok);
    // Words such as "inf" and "nan" can parse as numbers and would upset the range tests of the
    // callers. number is written only on success.
    if (!ok || !std::isfinite(v))
        return false;
    number = v;
    return true;
}

QByteArray recordBytes(const GSM_READ_DATA &record)
{
    return record.toByteArray();
}

// Writes the valid edited cells into record and returns the display names of the invalid ones. A
// bad cell leaves its field alone but does not stop the others, so with a non-empty list the
// record is partly changed and must not be sent.
QStringList applyTransmitEdits(const TransmitCells &cells, GSM_READ_DATA &record)
{
    QStringList invalid;
    PARAMETER_GLOBAL_STAT &global = record.globalParameters;
    PARAMETER_KANAL &channel = record.channelParameters;
    // Taken from the record being edited: in the second call of a run that is the record filled
    // over the connection, not the one from the file.
    const KALIBRIERUNG *calibration = record.calibration();
    // text is set only for a cell that is present and edited; for other cells the field keeps the
    // record's value.
    auto edited = [&cells](int id, QString &text) {
        const auto it = cells.constFind(id);
        if (it == cells.constEnd() || !it->edited())
            return false;
        text = it->text;
        return true;
    };
    QString text;
    quint64 n = 0;
    if (edited(AverageFactor, text)) {
        // A factor of 0 means no values are averaged into one: nothing would be stored.
        if (parseUnsigned(text, 65535, n) && n > 0)
            channel.setAverageFactor(quint16(n));
        else
            invalid << QCoreApplication::translate("MainWindow", "Average factor");
    }
    if (edited(ChannelCode, text)) {
        if (parseUnsigned(text, 0xFFFFFFFFull, n))
            channel.setChannelCode(quint32(n));
        else
            invalid << QCoreApplication::translate("MainWindow", "Channel code");
    }
    if (edited(ChannelName, text))
        channel.setChannelName(text);
    if (edited(PlaceNumber, text)) {
        // The limit is the largest 32-bit value, so the narrowing below loses nothing.
        if (parseUnsigned(text, 0xFFFFFFFFull, n))
            RecordBytes::setBe32(global.bytes + 30, quint32(n));
        else
            invalid << QCoreApplication::translate("MainWindow", "Measurement place number");
    }
    if (edited(PlaceName, text))
        RecordBytes::setLatin1(global.bytes, 30, text, 29);
    quint16 raw = 0;
    // Limits are typed in physical units and stored raw. A value that the calibration cannot
    // represent is listed as invalid instead of being clipped, and the other three limits work the
    // same way.
    if (edited(LowerAlarm, text)) {
        if (rawLimit(calibration, text, raw))
            channel.setLowerAlarmLimit(raw);
        else
            invalid << QCoreApplication::translate("MainWindow", "Lower alarm limit");
    }
    if (edited(StoreWithinLimits, text))
        channel.setStoreOnlyWithinLimits(yesWord(text));
    if (edited(MeasuringRate, text)) {
        quint16 rate = 0;
        quint8 unit = 0;
        if (parseRate(text, rate, unit)) {
            // Rate and unit are set together or not at all: a 5 stored without its hour code could
            // otherwise be taken as 5 ms.
            channel.setMeasuringRate(rate);
            channel.setRateUnit(unit);
        } else {
            invalid << QCoreApplication::translate("MainWindow", "Measuring rate");
        }
    }
    if (edited(UpperTarget, text)) {
        if (rawLimit(calibration, text, raw))
            channel.setUpperTargetLimit(raw);
        else
            invalid << QCoreApplication::translate("MainWindow", "Upper target limit");
    }
    if (edited(LowerTarget, text)) {
        if (rawLimit(calibration, text, raw))
            channel.setLowerTargetLimit(raw);
        else
            invalid << QCoreApplication::translate("MainWindow", "Lower target limit");
    }
    if (edited(UpperAlarm, text)) {
        if (rawLimit(calibration, text, raw))
            channel.setUpperAlarmLimit(raw);
        else
            invalid << QCoreApplication::translate("MainWindow", "Upper alarm limit");
    }
    return invalid;
}

// Backup, file and folders follow in this order. A failure while renaming comes after the new
// parameters have been written, so false does not mean that nothing was saved.
bool storeTransmittedRecord(const QString &channelFolder, const GSM_READ_DATA &stored, const GSM_READ_DATA &working,
                            QString &error, QString *newChannelFolder, const std::function<void()> &beforeRenames)
{
    const QString paramsPath = QDir(channelFolder).filePath(QStringLiteral("DeviceParams.vek"));
    const QString previousName = VekRecordFields::channelName(stored);
    // The previous parameters are kept before they are replaced: a re-run after a crash in
    // between sees the new name and would keep nothing.
    if (!writeTransmitBackup(channelFolder, previousName, VekRecordFields::channelName(working), recordBytes(stored),
                             error))
        return false;
    // The previous file stays whole until the new one is complete.
    if (!AtomicFile::write(paramsPath, recordBytes(working))) {
        error = QCoreApplication::translate("MainWindow", "Cannot write %1").arg(paramsPath);
        return false;
    }
    // Optional; called when the file is in place, so the caller can announce the next stage.
    if (beforeRenames)
        beforeRenames();
    return renameFoldersAfterTransmit(channelFolder, working, previousName, recordBytes(stored), error,
                                      newChannelFolder);
}

// Works with separate records: stored is the project's file, working is what the device reports,
// and toSend is working with the edits applied. An early exit returns a result already filled by a
// box, or one marked as canceled.
TransmitResult runTransmitParameters(const TransmitContext &context)
{
    Run run(context);
    TransmitResult &result = run.result;

    if (context.channelFolder.isEmpty()) {
        run.warn(QCoreApplication::translate("MainWindow", "Select exactly one channel."));
        return result;
    }
    if (!context.tableHasChannel) {
        run.warn(QCoreApplication::translate("MainWindow", "Parameters table is empty."));
        return result;
    }
    QString port;
    if (!context.choosePort || !context.choosePort(port) || port.isEmpty()) {
        result.canceled = true;
        return result;
    }

    const QString paramsPath = QDir(context.channelFolder).filePath(QStringLiteral("DeviceParams.vek"));
    GSM_READ_DATA stored;
    stored.clear();
    ImportVek reader;
    // A missing file has size 0 and is refused by the same test as a truncated one.
    if (QFileInfo(paramsPath).size() < GSM_READ_DATA::Size || !reader.LoadHeader(paramsPath, stored)) {
        run.showTransmitFailure(QCoreApplication::translate("MainWindow", "Cannot read channel file:\n%1").arg(paramsPath));
        return result;
    }

    // The check before any traffic, over the stored record.
    GSM_READ_DATA edited = stored;
    // A trial copy: it serves this check and the comparison below and is never sent.
    const QStringList invalid = applyTransmitEdits(context.cells, edited);
    if (!invalid.isEmpty()) {
        run.showTransmitFailure(invalidText(invalid));
        return result;
    }
    // The bytes decide, not the edited marks, so typing the value that is already stored also ends
    // here. ok stays false in that case.
    if (blocksEqual(edited, stored)) {
        run.information(QCoreApplication::translate("MainWindow", "No editable changes to transmit."));
        return result;
    }

    quint8 address = WholeDevice;
    QString error;
    if (!context.channelAddress || !context.channelAddress(address, error)) {
        run.showTransmitFailure(error);
        return result;
    }
    if (context.projectFolder.isEmpty()) {
        run.showTransmitFailure(QCoreApplication::translate("MainWindow", "No checked project found."));
        return result;
    }
    // The record read back is written here: refused before any traffic when it leads out.
    if (!ProjectPaths::checkWriteInsideProject(context.projectFolder, paramsPath, error)) {
        run.showTransmitFailure(error);
        return result;
    }

    run.openProgress();
    VekSession session(context.timing);
    if (!session.open(port)) {
        run.showTransmitFailure(session.error());
        return result;
    }
    // Closes the port before the box opens and hands back the result, so that each failing
    // exchange can leave with one return statement.
    const auto failed = [&](const QString &text) {
        session.close();
        run.showTransmitFailure(text);
        return result;
    };

    // The edits go over what the device holds now, so that untouched fields keep its values.
    GSM_READ_DATA working = stored;
    // The hook indexes this array by block number, so it needs an entry for each of the global
    // blocks; refreshValues below is bound by the same rule.
    const int preReadValues[] = {5, 10, 15, 20};
    const auto preReadHook = [&](int i, const VekRecordBlock &block) {
        run.step(preReadValues[i], QCoreApplication::translate("MainWindow", "Reading 0x%1...").arg(hex4(block.command)));
    };
    if (!session.readBlocks(WholeDevice, VekRecordBlock::globalBlocks(), working, error, preReadHook))
        return failed(error);
    run.step(25, QCoreApplication::translate("MainWindow", "Reading 0x0106 / 0x010C / 0x010A / 0x0108..."));
    if (!readSingleChannelForRefresh(session.transport(), address, working, error))
        return failed(error);

    GSM_READ_DATA toSend = working;
    // Checked again, because a limit that fitted the stored calibration may not fit the record
    // just read. Nothing has been written to the device yet, so stopping here changes nothing on
    // it.
    const QStringList invalidNow = applyTransmitEdits(context.cells, toSend);
    if (!invalidNow.isEmpty())
        return failed(invalidText(invalidNow));

    run.step(30, QCoreApplication::translate("MainWindow", "Sending global parameters (0x0205)..."));
    const Vek2Transport::Result global = session.transport().sendParameterGlobalCommand(toSend.globalParameters);
    if (!global.ok)
        return failed(sendFailure(QT_TRANSLATE_NOOP("MainWindow", "Global parameter transmit failed:\n%1\n\nDetails:\n%2"), global));
    // If this command fails, the device has already acknowledged the global block, while the
    // project's file is still unchanged.
    run.step(35, QCoreApplication::translate("MainWindow", "Sending channel parameters (0x020A) to channel 0x%1...").arg(hex2(address)));
    const Vek2Transport::Result channel =
        session.transport().sendParameterKanalCommand(address, toSend.channelParameters);
    if (!channel.ok)
        return failed(sendFailure(QT_TRANSLATE_NOOP("MainWindow", "Channel parameter transmit failed:\n%1\n\nDetails:\n%2"), channel));

    const int refreshValues[] = {45, 50, 55, 60};
    const auto refreshHook = [&](int i, const VekRecordBlock &block) {
        run.step(refreshValues[i], QCoreApplication::translate("MainWindow", "Refreshing 0x%1...").arg(hex4(block.command)));
    };
    // Overwrites working with the device's present values. If this reading fails, the device has
    // been sent the edits but the project still holds the former parameters.
    if (!session.readBlocks(WholeDevice, VekRecordBlock::globalBlocks(), working, error, refreshHook))
        return failed(error);
    run.step(65, QCoreApplication::translate("MainWindow", "Refreshing 0x0106 / 0x010C / 0x010A / 0x0108..."));
    if (!readSingleChannelForRefresh(session.transport(), address, working, error))
        return failed(error);
    // The rest is work on files and the window, so the port is released first.
    session.close();

    if (!storeTransmittedRecord(context.channelFolder, stored, working, error, &result.channelFolder, [&] {
            run.step(80, QCoreApplication::translate("MainWindow", "Renaming folders..."));
        })) {
        run.showTransmitFailure(error);
        return result;
    }

    run.step(90, QCoreApplication::translate("MainWindow", "Updating interface..."));
    // The folder passed on is the one after the renames, which may differ from the one the run
    // started with.
    if (context.refresh)
        context.refresh(VekRecordFields::placeNumber(working), folderSafeName(VekRecordFields::placeName(working)),
                        result.channelFolder);
    run.closeProgress();
    run.information(QCoreApplication::translate("MainWindow", "Transmit parameters completed successfully."));
    // The success box has left its text in error, so it is emptied before the run is marked as
    // successful.
    result.error.clear();
    result.ok = true;
    return result;
}
