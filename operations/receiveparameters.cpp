/*
 * Reads the parameters of a whole device over one serial session and saves them channel by channel
 * below the project folder. The worker builds a Run and executes it once: global blocks go into a
 * base record, the device folder is made from its place fields, and each channel then fills its
 * own copy of that record. A failed read or save ends the run, while a repeated channel code only
 * adds an issue.
 */
#include "receiveparameters.h"

#include "atomicfile.h"
#include "failurereason.h"
#include "channelfolders.h"
#include "gsmreaddata.h"
#include "projectpaths.h"
#include "veksession.h"
#include "vekstepcheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cstring>

namespace {

// Every command not listed gets the 0x0104 text, so another global block would need its own case
// here.
QString globalText(quint16 command)
{
    switch (command) {
    case 0x0102: return QCoreApplication::translate("MainWindow", "Reading global status (0x0102)...");
    case 0x010B: return QCoreApplication::translate("MainWindow", "Reading GSM-Parameter (0x010B)...");
    case 0x0103: return QCoreApplication::translate("MainWindow", "Reading global parameters (0x0103)...");
    default: return QCoreApplication::translate("MainWindow", "Reading global configuration (0x0104)...");
    }
}

// Shows the address as passed, so the first channel appears as channel 0.
QString channelText(quint16 command, int address)
{
    switch (command) {
    case 0x0106: return QCoreApplication::translate("MainWindow", "Reading channel %1 status (0x0106)...").arg(address);
    case 0x010C: return QCoreApplication::translate("MainWindow", "Reading channel %1 status detail (0x010C)...").arg(address);
    case 0x010A: return QCoreApplication::translate("MainWindow", "Reading channel %1 parameters (0x010A)...").arg(address);
    default: return QCoreApplication::translate("MainWindow", "Reading channel %1 calibration (0x0108)...").arg(address);
    }
}

class Run
{
public:
    Run(const QString &port, const QString &projectPath, ProgressSink &progress,
        const Vek2Transport::Timing &timing)
        : m_port(port)
        , m_project(projectPath)
        , m_progress(progress)
        , m_session(timing)
    {
    }

    ReceiveParamsResult exec();

private:
    void report(int percent, const QString &text) { m_progress.report(percent, text); }
    // Valid once m_steps is known: with two channels it is 15, and step 7 gives 700 / 15 = 46
    // percent.
    void step(int s, const QString &text) { report(qMin(100, 100 * s / m_steps), text); }
    // Used only after the session was opened. Channels saved before the failure stay on disk.
    ReceiveParamsResult fail(const QString &error)
    {
        m_session.close();
        ReceiveParamsResult r;
        r.error = error;
        return r;
    }
    bool readChannel(int i, GSM_READ_DATA &copy, QString &error);

    QString m_port;
    QString m_project;
    ProgressSink &m_progress;
    VekSession m_session;
    // Starts at 1 so that step() cannot divide by zero before the channel count has been read.
    int m_steps = 1;
};

// Stops at the first block that fails and leaves copy partly filled, so the caller must discard it
// then.
bool Run::readChannel(int i, GSM_READ_DATA &copy, QString &error)
{
    const QList<VekRecordBlock> &blocks = VekRecordBlock::channelBlocks();
    // Five steps per channel, after step 4 for the device folder: channel 0 starts at 5, channel 1
    // at 10. The last of the five, s0 + 4, is reported by exec when saving.
    const int s0 = 5 + 5 * i;
    for (int b = 0; b < blocks.size(); ++b) {
        step(s0 + b, channelText(blocks.at(b).command, i));
        if (!m_session.readBlock(quint8(i), blocks.at(b), copy, error))
            return false;
    }
    return true;
}

ReceiveParamsResult Run::exec()
{
    report(0, QCoreApplication::translate("MainWindow", "Opening serial port..."));
    if (!m_session.open(m_port)) {
        ReceiveParamsResult r;
        r.error = m_session.error();
        return r;
    }

    GSM_READ_DATA global;
    global.clear();
    // Set on the base record, so the copy made for each channel carries the signature too.
    global.setSignature();
    QString error;
    const QList<VekRecordBlock> &globals = VekRecordBlock::globalBlocks();
    for (int b = 0; b < globals.size(); ++b) {
        report(2 + 4 * b, globalText(globals.at(b).command));
        if (!m_session.readBlock(0x00, globals.at(b), global, error))
            return fail(error);
    }

    const int n = VekRecordFields::channelCount(global);
    m_steps = 5 * (n + 1);
    const QString placeNumber = VekRecordFields::placeNumber(global);
    const QString placeName = folderSafeName(VekRecordFields::placeName(global));

    step(4, QCoreApplication::translate("MainWindow", "Creating device folder..."));
    const QString deviceFolder = vekDeviceFolderPath(m_project, placeNumber, placeName);
    if (deviceFolder.isEmpty() || !QDir().mkpath(deviceFolder)) {
        return fail(QCoreApplication::translate("MainWindow", "Cannot create device folder:\n%1")
                        .arg(m_project + QLatin1Char('/') + placeNumber + QStringLiteral(" (") + placeName
                             + QLatin1Char(')')));
    }

    QHash<quint32, int> codes;
    QStringList issues;
    for (int i = 0; i < n; ++i) {
        // A fresh copy per channel keeps the blocks of one channel out of the next one's file.
        GSM_READ_DATA copy = global;
        if (!readChannel(i, copy, error))
            return fail(error);

        const quint32 code = VekRecordFields::channelCode(copy);
        step(5 + 5 * i + 4, QCoreApplication::translate("MainWindow", "Saving channel %1 parameters...").arg(i));
        // The first channel with a code keeps the folder; saving a second one would overwrite its
        // parameters.
        if (codes.contains(code)) {
            issues << duplicateChannelCodeText(codes.value(code), i, code);
            continue;
        }
        codes.insert(code, i);

        if (!saveChannelParameters(m_project, deviceFolder, copy, error))
            return fail(error);
    }

    m_session.close();
    report(100, QCoreApplication::translate("MainWindow", "Done."));
    ReceiveParamsResult r;
    r.ok = true;
    r.placeNumber = placeNumber;
    r.placeName = vekDeviceFolderPlaceName(deviceFolder, placeNumber, placeName);
    // Each issue stands for exactly one skipped channel, so 4 channels with 1 repeated code give
    // 3. An issue added for a channel that is still saved would make this count wrong.
    r.channelCount = n - int(issues.size());
    r.issues = issues;
    return r;
}

} // namespace

// Sets error only on failure, adding the reason the write reported to the path.
bool writeWholeFile(const QString &path, const QByteArray &bytes, QString &error)
{
    const AtomicFile::Result written = AtomicFile::write(path, bytes);
    if (written)
        return true;
    error = withFailureReason(QCoreApplication::translate("MainWindow", "Cannot write %1").arg(path), written.error);
    return false;
}

// Each call gets its own Run, so no session or step count carries over from an earlier reading.
ReceiveParamsResult receiveParametersWorker(const QString &port, const QString &projectPath,
                                            ProgressSink &progress, const Vek2Transport::Timing &timing)
{
    return Run(port, projectPath, progress, timing).exec();
}
