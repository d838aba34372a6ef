/*
 * Holds the outcome and project key of each staged file name in memory and turns that list to and
 * from a JSON file. load() replaces the whole list and passes every usable entry through record(),
 * so reading and recording alike keep one entry per name. A change made by record() reaches the
 * disk only with a later save(), which writes the complete list.
 */
#include "mailimportledger.h"

#include "applogger.h"
#include "atomicfile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
const char *outcomeName(MailImportLedger::Outcome outcome)
{
    switch (outcome) {
    case MailImportLedger::Imported:
        return "imported";
    case MailImportLedger::Updated:
        return "updated";
    case MailImportLedger::Kept:
        return "kept";
    }
    // Reached only by a value outside the three enumerators, which would be written as imported.
    return "imported";
}

bool outcomeFromName(const QString &name, MailImportLedger::Outcome *out)
{
    // Compares with the texts of outcomeName(), so they are spelled in one place. A new enumerator
    // must join this list too, or its entries are written but skipped by load().
    for (const auto outcome : {MailImportLedger::Imported, MailImportLedger::Updated, MailImportLedger::Kept}) {
        if (name == QLatin1String(outcomeName(outcome))) {
            *out = outcome;
            return true;
        }
    }
    return false;
}
} // namespace

MailImportLedger::MailImportLedger(const QString &stagingFolder)
    : m_path(QDir(stagingFolder).filePath(fileName()))
{
}

void MailImportLedger::load()
{
    // Cleared before any check, so that no early return below leaves entries of a previous load.
    m_entries.clear();
    QFile file(m_path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxFileSize) {
        qCWarning(logFile) << "Mail import ledger not read" << "path" << m_path << "error" << file.errorString();
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    // False after a parse error and also for valid JSON whose top level is an array.
    if (!doc.isObject()) {
        qCWarning(logFile) << "Mail import ledger not read" << "path" << m_path << "error" << parseError.errorString();
        return;
    }
    const QJsonArray files = doc.object().value(QLatin1String("files")).toArray();
    for (const QJsonValue &v : files) {
        const QJsonObject o = v.toObject();
        Entry entry;
        entry.file = o.value(QLatin1String("file")).toString();
        entry.projectKey = o.value(QLatin1String("project")).toString();
        // One bad entry is skipped without losing the others; a missing project is accepted and
        // stays empty.
        if (entry.file.isEmpty() || !outcomeFromName(o.value(QLatin1String("outcome")).toString(), &entry.outcome))
            continue;
        // If a name occurs twice in the file, the later entry wins but keeps the place of the
        // first.
        record(entry);
    }
}

bool MailImportLedger::save(QString *error) const
{
    QJsonArray files;
    for (const Entry &entry : m_entries) {
        files.append(QJsonObject{{QStringLiteral("file"), entry.file},
                                 {QStringLiteral("outcome"), QString::fromLatin1(outcomeName(entry.outcome))},
                                 {QStringLiteral("project"), entry.projectKey}});
    }
    const QByteArray bytes =
        QJsonDocument(QJsonObject{{QStringLiteral("version"), 1}, {QStringLiteral("files"), files}})
            .toJson(QJsonDocument::Indented);
    const AtomicFile::Result written = AtomicFile::write(m_path, bytes);
    // error may be null and is left untouched on success.
    if (!written && error)
        *error = written.error;
    return written.ok;
}

bool MailImportLedger::contains(const QString &file) const
{
    for (const Entry &entry : m_entries) {
        if (entry.file == file)
            return true;
    }
    return false;
}

void MailImportLedger::record(const Entry &entry)
{
    for (Entry &existing : m_entries) {
        if (existing.file == entry.file) {
            existing = entry;
            return;
        }
    }
    m_entries.append(entry);
}
