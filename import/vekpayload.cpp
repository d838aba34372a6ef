/*
 * Copies the part of a VEK file behind its header into another file, and formats two bytes for
 * display. The source is opened and positioned before AtomicFile is called, so a source that can't
 * be read leaves the target untouched. The copying runs in a callback, whose captured locals tell
 * the code after it which message fits.
 */
#include "vekpayload.h"

#include "atomicfile.h"
#include "gsmreaddata.h"
#include "rangecopy.h"

#include <QCoreApplication>
#include <QFile>

namespace {

constexpr qint64 kChunkSize = 4 * 1024 * 1024;

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

bool copyVekPayloadToBin(const QString &vekPath, const QString &binPath, QString *error,
                         const VekPayloadProgress &progress)
{
    QFile vek(vekPath);
    if (!vek.open(QIODevice::ReadOnly))
        return fail(error, QCoreApplication::translate("VekImport", "Failed to open VEK for data: %1").arg(vekPath));
    if (!vek.seek(GSM_READ_DATA::Size))
        return fail(error, QCoreApplication::translate("VekImport", "Failed to read VEK data: %1").arg(vekPath));

    // A header-only file would give 0; the floor of 1 lets a progress callback divide by the
    // total.
    const qint64 total = qMax<qint64>(vek.size() - GSM_READ_DATA::Size, 1);
    // Still false afterwards if AtomicFile failed before calling the writer, which is reported as
    // a create failure.
    bool writerRan = false;
    QString writeError;
    const AtomicFile::Result result = AtomicFile::write(binPath, [&](QIODevice &bin, QString *) {
        writerRan = true;
        bool readFailed = false;
        const auto afterChunk = [&progress, total](qint64 done) {
            if (progress)
                progress(qMin(done, total), total);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        };
        if (copyFileRange(vek, GSM_READ_DATA::Size, bin, kChunkSize, afterChunk, &readFailed) >= 0)
            return true;
        writeError = readFailed ? QCoreApplication::translate("VekImport", "Failed to read VEK data: %1").arg(vekPath)
                                : QCoreApplication::translate("VekImport", "Failed to write all data to: %1").arg(binPath);
        return false;
    });
    if (result)
        return true;
    if (!writerRan)
        return fail(error, QCoreApplication::translate("VekImport", "Failed to create BIN: %1").arg(binPath));
    // An empty writeError means the copy itself succeeded and the save failed after it.
    return fail(error, writeError.isEmpty() ? QCoreApplication::translate("VekImport", "Failed to write all data to: %1").arg(binPath) : writeError);
}

QString formatFirstBytes(int first, int second)
{
    const QChar zero(QLatin1Char('0'));
    // The mask keeps each value to two digits: 20 and 2 give "14 02", and -1 would give "FF".
    return QStringLiteral("%1 %2").arg(uint(first) & 0xFFu, 2, 16, zero).arg(uint(second) & 0xFFu, 2, 16, zero).toUpper();
}
