// The operation-in-progress marker: readOperationMarker for both forms (first byte, bit 0: JSON
// or the older INI form) and, for JSON with bit 1 set, the writer's take-over of "started" from
// an existing marker.
#include "fuzzsupport.h"

#include "operationmarker.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>

namespace {
qint64 g_serial = 0;
// Markers are a few hundred bytes; longer inputs only make the settings layer's INI reader
// spend its time on value blobs.
constexpr size_t kMaxInput = 1024;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    size = std::min(size, kMaxInput);
    const bool json = (data[0] & 1) == 0;
    const QByteArray content = FuzzSupport::bytes(data + 1, size - 1);
    // One name per form, so the settings layer's cache of INI files by path stays one entry
    // and every allocation of a run is freed by the next. The cache takes a file as unchanged
    // when size and modification time match: a time of its own per input makes it read each one.
    const QString path = FuzzSupport::path(json ? QStringLiteral("marker.json") : QStringLiteral("marker.ini"));
    FuzzSupport::writeFile(path, content);
    {
        QFile written(path);
        if (!written.open(QIODevice::ReadWrite)
            || !written.setFileTime(QDateTime::fromMSecsSinceEpoch(++g_serial, Qt::UTC), QFileDevice::FileModificationTime))
            FUZZ_FAIL();
    }
    const OperationMarkerContent marker = readOperationMarker(path);
    QFile::remove(path);
    QString text = marker.operation + marker.started + marker.details + marker.temporaryFiles.join(QLatin1Char('\n'));
    text += QString::number(marker.processed) + QString::number(marker.total);

    if (json && (data[0] & 2)) {
        QFile file(operationMarkerPath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
            FUZZ_FAIL();
        file.close();
        writeOperationMarker(QStringLiteral("fuzz"), {QStringLiteral("a.tmp")}, 1, QString(), 1, 2);
        const OperationMarkerContent written = readOperationMarker(operationMarkerPath());
        if (written.operation != QLatin1String("fuzz") || written.processed != 1 || written.total != 2)
            FUZZ_FAIL();
        removeOperationMarkerArtifacts();
    }
    return 0;
}
