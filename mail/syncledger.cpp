/*
 * Keeps a list of mails, each identified by its UIDVALIDITY and UID, with their attachments and a
 * flag for completeness, and stores it as one JSON file. load replaces the list in memory with the
 * file's content, record changes memory only, and save writes the whole list back. Changes made by
 * record are therefore lost unless save follows, and a save without an earlier load drops what the
 * file held before.
 */
#include "syncledger.h"

#include "applogger.h"
#include "atomicfile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

SyncLedger::SyncLedger(const QString &folder)
    : m_path(QDir(folder).filePath(fileName()))
{
}

namespace {
// UIDs and UIDVALIDITY are 32-bit in IMAP; they are kept as JSON numbers.
bool readUid(const QJsonValue &value, quint64 *out)
{
    // A missing or non-numeric value becomes -1 and fails the range test. That test must come
    // before the cast, which is undefined for doubles outside the target's range. The last
    // comparison rejects fractions: 7.5 is cast to 7, which differs.
    const double d = value.toDouble(-1);
    if (d < 0 || d > 4294967295.0 || d != double(quint64(d)))
        return false;
    *out = quint64(d);
    return true;
}
} // namespace

void SyncLedger::load()
{
    // Cleared first, so a missing, oversized or unreadable file leaves an empty ledger and not the
    // old entries.
    m_entries.clear();
    QFile file(m_path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxFileSize) {
        qCWarning(logFile) << "Mail ledger not read" << "path" << m_path << "error" << file.errorString();
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!doc.isObject()) {
        qCWarning(logFile) << "Mail ledger not read" << "path" << m_path << "error" << parseError.errorString();
        return;
    }
    const QJsonArray entries = doc.object().value(QLatin1String("entries")).toArray();
    for (const QJsonValue &v : entries) {
        // A value that is not an object turns into an empty one, so readUid fails and just this
        // entry is skipped.
        const QJsonObject o = v.toObject();
        Entry entry;
        if (!readUid(o.value(QLatin1String("uidValidity")), &entry.uidValidity)
            || !readUid(o.value(QLatin1String("uid")), &entry.uid))
            continue;
        // Ledgers written before entries could be partial hold complete ones only.
        entry.complete = o.value(QLatin1String("complete")).toBool(true);
        const QJsonArray attachments = o.value(QLatin1String("attachments")).toArray();
        for (const QJsonValue &a : attachments) {
            const QJsonObject ao = a.toObject();
            Attachment attachment;
            attachment.name = ao.value(QLatin1String("name")).toString();
            // JSON numbers are doubles, which hold whole sizes exactly up to 2^53.
            attachment.size = qint64(ao.value(QLatin1String("size")).toDouble());
            attachment.sha256 = ao.value(QLatin1String("sha256")).toString().toLatin1();
            entry.attachments.append(attachment);
        }
        m_entries.append(entry);
    }
}

bool SyncLedger::save(QString *error) const
{
    QJsonArray entries;
    for (const Entry &entry : m_entries) {
        QJsonArray attachments;
        for (const Attachment &a : entry.attachments) {
            attachments.append(QJsonObject{{QStringLiteral("name"), a.name},
                                           {QStringLiteral("size"), double(a.size)},
                                           {QStringLiteral("sha256"), QString::fromLatin1(a.sha256)}});
        }
        entries.append(QJsonObject{{QStringLiteral("uidValidity"), double(entry.uidValidity)},
                                   {QStringLiteral("uid"), double(entry.uid)},
                                   {QStringLiteral("attachments"), attachments},
                                   {QStringLiteral("complete"), entry.complete}});
    }
    const QByteArray bytes = QJsonDocument(QJsonObject{{QStringLiteral("version"), 1},
                                                       {QStringLiteral("entries"), entries}})
                                 .toJson(QJsonDocument::Indented);
    const AtomicFile::Result written = AtomicFile::write(m_path, bytes);
    // The error text is set only on failure; after a success it keeps its former value.
    if (!written && error)
        *error = written.error;
    return written.ok;
}

bool SyncLedger::contains(quint64 uidValidity, quint64 uid) const
{
    for (const Entry &entry : m_entries) {
        // A partial entry answers false, just like an unknown mail.
        if (entry.uidValidity == uidValidity && entry.uid == uid)
            return entry.complete;
    }
    return false;
}

void SyncLedger::record(const Entry &entry)
{
    for (Entry &existing : m_entries) {
        if (existing.uidValidity == entry.uidValidity && existing.uid == entry.uid) {
            // The entry is replaced as a whole, attachments included, so the caller must pass the
            // full list and not just additions. Replacing in place also avoids a second entry for
            // the same pair, which contains would not reach.
            existing = entry;
            return;
        }
    }
    m_entries.append(entry);
}
