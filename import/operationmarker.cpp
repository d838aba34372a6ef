/*
 * Keeps a JSON file in the log folder that describes the running operation, so that the next start
 * can report an interruption and finish or undo a merge. Each write replaces the whole file but
 * keeps the start time found in it. Reading takes this file or the INI form, and the final cleanup
 * removes the markers by name pattern.
 */
#include "operationmarker.h"

#include "applogger.h"
#include "atomicfile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

namespace {

std::function<void(const QStringList &)> &writeHook()
{
    // Created on first use and shared by the setter and the writer. No lock guards it, so it must
    // not be set while another thread writes a marker.
    static std::function<void(const QStringList &)> hook;
    return hook;
}

QString carriedOverStarted(const QString &path)
{
    QFile existing(path);
    if (!existing.exists() || !existing.open(QIODevice::ReadOnly))
        return QString();
    // Contents that are not a JSON object give an empty object and so an empty time, and the
    // caller then uses the current one.
    const QJsonObject old = QJsonDocument::fromJson(existing.readAll()).object();
    existing.close();
    return old.value(QStringLiteral("started")).toString();
}

} // namespace

OperationMarkerContent readOperationMarker(const QString &path)
{
    OperationMarkerContent content;
    // Stands in when the file cannot be opened or names no operation.
    content.operation = QCoreApplication::translate("OperationMarker", "operation");
    if (path.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return content;
        const QJsonObject obj = QJsonDocument::fromJson(file.readAll()).object();
        content.operation = obj.value(QStringLiteral("operation")).toString(content.operation);
        content.started = obj.value(QStringLiteral("started")).toString();
        content.details = obj.value(QStringLiteral("details")).toString();
        content.processed = obj.value(QStringLiteral("processedItems")).toInt(-1);
        content.total = obj.value(QStringLiteral("totalItems")).toInt(-1);
        const QJsonArray files = obj.value(QStringLiteral("temporaryFiles")).toArray();
        for (const QJsonValue &value : files)
            content.temporaryFiles.append(value.toString());
        content.merge.target = obj.value(QStringLiteral("mergeTarget")).toString();
        const QJsonArray sources = obj.value(QStringLiteral("mergeSources")).toArray();
        for (const QJsonValue &value : sources) {
            const QJsonObject source = value.toObject();
            content.merge.sources.append(source.value(QStringLiteral("path")).toString());
            // One size is added per source to keep both lists in step. A missing size becomes -1,
            // which the merge recovery takes as proof that the merged file is not whole.
            content.merge.sizes.append(source.value(QStringLiteral("size")).toInteger(-1));
        }
        return content;
    }
    // No merge is read from this form, so its target stays empty and the recovery leaves all files
    // alone.
    const QSettings ini(path, QSettings::IniFormat);
    content.operation = ini.value(QStringLiteral("operation"), content.operation).toString();
    content.started = ini.value(QStringLiteral("started")).toString();
    content.details = ini.value(QStringLiteral("details")).toString();
    content.processed = ini.value(QStringLiteral("processedItems"), -1).toInt();
    content.total = ini.value(QStringLiteral("totalItems"), -1).toInt();
    content.temporaryFiles = ini.value(QStringLiteral("temporaryFiles")).toStringList();
    return content;
}

QString operationMarkerPath()
{
    return QDir(AppLogger::logDirectory()).filePath(QStringLiteral("operation-in-progress.json"));
}

QString legacyOperationMarkerPath()
{
    return QDir(AppLogger::logDirectory()).filePath(QStringLiteral("operation-in-progress.ini"));
}

void setOperationMarkerWriteHookForTesting(std::function<void(const QStringList &temporaryFiles)> hook)
{
    // An empty function switches the hook off again.
    writeHook() = std::move(hook);
}

void writeOperationMarker(const QString &operation, const QStringList &temporaryFiles, qint64 copiedBytes,
                          const QString &details, int processedItems, int totalItems,
                          const OperationMarkerMerge &merge)
{
    // Runs before the marker is touched, so the hook still finds the previous marker on disk.
    if (writeHook())
        writeHook()(temporaryFiles);
    const QString path = operationMarkerPath();
    QString started = QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
    // Repeated progress updates thus keep the time of the first write. The time starts anew only
    // once the marker has been removed.
    const QString previous = carriedOverStarted(path);
    if (!previous.isEmpty())
        started = previous;

    QJsonObject obj;
    obj.insert(QStringLiteral("operation"), operation);
    obj.insert(QStringLiteral("started"), started);
    obj.insert(QStringLiteral("copiedBytes"), copiedBytes);
    obj.insert(QStringLiteral("details"), details);
    // A negative count means unknown and is left out; the reader then returns -1 for it.
    if (processedItems >= 0)
        obj.insert(QStringLiteral("processedItems"), processedItems);
    if (totalItems >= 0)
        obj.insert(QStringLiteral("totalItems"), totalItems);
    obj.insert(QStringLiteral("temporaryFiles"), QJsonArray::fromStringList(temporaryFiles));
    if (!merge.target.isEmpty()) {
        // Enough for the next start to finish or undo the channel: which file, made of what.
        QJsonArray sources;
        // With three sources and two sizes the third entry gets -1, so the lists may differ in
        // length without reading past the end.
        for (qsizetype i = 0; i < merge.sources.size(); ++i)
            sources.append(QJsonObject{{QStringLiteral("path"), merge.sources.at(i)},
                                       {QStringLiteral("size"), i < merge.sizes.size() ? merge.sizes.at(i) : -1}});
        obj.insert(QStringLiteral("mergeTarget"), merge.target);
        obj.insert(QStringLiteral("mergeSources"), sources);
    }
    const QByteArray json = QJsonDocument(obj).toJson(QJsonDocument::Indented);

    // Set once the callback receives a device; it separates a file that could not be opened from
    // one that failed while being written or put in place.
    bool opened = false;
    const AtomicFile::Result result = AtomicFile::write(path, [&](QIODevice &device, QString *error) {
        opened = true;
        if (device.write(json) == json.size())
            return true;
        *error = device.errorString();
        return false;
    });
    if (result.ok)
        return;
    // Nothing could be opened for writing, so only a warning is logged and the operation goes on
    // without an updated marker.
    if (!opened) {
        qCWarning(logApp) << "Cannot write operation marker" << path << result.error;
        return;
    }
    qCWarning(logApp) << "Cannot commit operation marker" << path << result.error;
    // Last resort when writing or replacing failed: the marker is overwritten in place. This gives
    // up the atomic replacement in order to have an up-to-date marker at all.
    QFile direct(path);
    if (!direct.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCWarning(logApp) << "Cannot update operation marker fallback" << path << direct.errorString();
        return;
    }
    direct.write(json);
}

void removeOperationMarkerArtifacts()
{
    const QDir dir(AppLogger::logDirectory());
    // The pattern covers the JSON and INI markers and any other file with that base name; hidden
    // and system files must be asked for explicitly to be listed.
    const QFileInfoList entries = dir.entryInfoList({QStringLiteral("operation-in-progress.*")},
                                                    QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries)
        QFile::remove(entry.absoluteFilePath());
}
