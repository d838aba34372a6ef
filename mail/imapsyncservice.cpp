#include "imapsyncservice.h"

#include "applogger.h"
#include "atomicfile.h"
#include "imapsession.h"
#include "imapsyncsupport.h"
#include "measurementfilenames.h"
#include "mimeparser.h"
#include "syncledger.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cstring>

namespace {
QString loginCommand(const MailAccountSettings &settings)
{
    return QStringLiteral("LOGIN %1 %2").arg(imapQuoted(settings.login), imapQuoted(settings.password));
}

// Connects, logs in and selects INBOX; on failure the session's error text says why.
bool openInbox(ImapSession &session, const MailAccountSettings &settings, QString *error, quint64 *uidValidity)
{
    if (!session.connectToServer()) {
        *error = session.lastError();
        return false;
    }
    const ImapResponse login = session.sendCommand(loginCommand(settings));
    if (!login.ok) {
        *error = QStringLiteral("IMAP login failed: %1").arg(login.statusLine);
        return false;
    }
    const ImapResponse select = session.sendCommand(QStringLiteral("SELECT INBOX"));
    if (!select.ok) {
        *error = QStringLiteral("Cannot select INBOX: %1").arg(select.statusLine);
        return false;
    }
    if (uidValidity)
        *uidValidity = parseUidValidity(select.rawData);
    return true;
}

QByteArray sha256Hex(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// Whether path holds exactly content; read only up to the first difference.
bool holdsSameBytes(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (file.size() != content.size() || !file.open(QIODevice::ReadOnly))
        return false;
    // Files of one device differ early, in their headers: the first read is small.
    qsizetype chunk = 4096;
    QByteArray buffer;
    for (qsizetype done = 0; done < content.size(); chunk = qMin<qsizetype>(chunk * 4, qsizetype(1) << 20)) {
        const qsizetype want = qMin(chunk, content.size() - done);
        buffer.resize(want);
        if (file.read(buffer.data(), want) != want || std::memcmp(buffer.constData(), content.constData() + done, size_t(want)) != 0)
            return false;
        done += want;
    }
    return true;
}

struct SaveFailure {
    QString message;
    QString error;
};

// What the ledger says of each staged file it names: its size and SHA-256.
using StagedRecords = QHash<QString, SyncLedger::Attachment>;

// A staged file of target's name stem (target itself, then "<base>_1.<suffix>", "_2" ... as
// ensureUniqueFilePath hands them out) that holds content; empty when none does. A file the
// ledger names is compared by its record; only one it does not name (the last attachment of a
// run that ended before its entry was written) is read, up to its first difference.
QString stagedCopyOf(const QString &target, const QByteArray &content, const QByteArray &contentHash,
                     const StagedRecords &records)
{
    const QFileInfo info(target);
    const QString stem = info.absolutePath() + QLatin1Char('/') + info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    QString candidate = target;
    for (quint64 n = 1;; ++n) {
        const QFileInfo c(candidate);
        if (!c.exists() && !c.isSymLink())
            return {};
        if (c.isFile() && c.size() == content.size()) {
            const auto record = records.constFind(c.fileName());
            if (record != records.constEnd() ? record->size == content.size() && record->sha256 == contentHash
                                             : holdsSameBytes(candidate, content))
                return candidate;
        }
        candidate = QStringLiteral("%1_%2%3").arg(stem, QString::number(n), suffix);
    }
}

// Writes content to path atomically: path appears only complete, and on disk.
bool saveAttachment(const QString &path, const QByteArray &content, SaveFailure *failure)
{
    bool opened = false;
    const AtomicFile::Result written = AtomicFile::write(path, [&](QIODevice &device, QString *error) {
        opened = true;
        if (device.write(content) == content.size())
            return true;
        *error = device.errorString();
        return false;
    });
    if (written)
        return true;
    *failure = {(opened ? QStringLiteral("Cannot fully write file: %1") : QStringLiteral("Cannot write file: %1")).arg(path),
                written.error};
    return false;
}

} // namespace

ConnectionTestResult ImapSyncService::testConnection(const MailAccountSettings &settings)
{
    ConnectionTestResult result;
    result.message = validateAccountSettings(settings);
    if (!result.message.isEmpty())
        return result;

    ImapSession session(settings);
    QString error;
    if (!openInbox(session, settings, &error, nullptr)) {
        result.message = error;
        session.logout();
        return result;
    }
    session.logout();
    result.success = true;
    result.message = QStringLiteral("Authenticated and selected INBOX successfully.");
    return result;
}

SyncResult ImapSyncService::synchronize(const MailAccountSettings &settings, const std::function<bool()> &canceled)
{
    const auto stopHere = [&](SyncResult &result, quint64 nextUid) {
        if (!canceled || !canceled())
            return false;
        result.message = QStringLiteral("Mail sync canceled.");
        qCInfo(logFile) << "Mail sync canceled" << "nextUid" << nextUid << "downloaded" << result.downloadedCount;
        return true;
    };
    SyncResult result;
    result.lastSeenUid = settings.lastSeenUid;
    result.uidValidity = settings.uidValidity;

    QString invalid = validateAccountSettings(settings);
    if (invalid.isEmpty() && settings.downloadDirectory.trimmed().isEmpty())
        invalid = QStringLiteral("Download directory is required.");
    if (!invalid.isEmpty()) {
        result.message = invalid;
        qCWarning(logFile) << "Mail sync aborted: invalid settings" << invalid;
        return result;
    }

    const QDir folder(settings.downloadDirectory);
    if (!QDir().mkpath(settings.downloadDirectory) || !folder.exists()) {
        result.message = QStringLiteral("Cannot create download directory: %1").arg(settings.downloadDirectory);
        qCWarning(logFile) << "Mail sync aborted: cannot prepare download directory" << "directory"
                           << settings.downloadDirectory << "error" << QStringLiteral("mkpath failed");
        return result;
    }

    if (stopHere(result, 0))
        return result;
    // A quit does not wait for a server that has stopped answering: the waits ask too.
    ImapSession session(settings, {}, canceled);
    QString error;
    quint64 uidValidity = 0;
    if (!openInbox(session, settings, &error, &uidValidity)) {
        // A quit dropped the connection: no failure of the account.
        if (stopHere(result, 0))
            return result;
        result.message = error;
        qCWarning(logFile) << "Mail sync failed to open inbox" << "host" << settings.host << "error" << error;
        session.logout();
        return result;
    }
    result.uidValidity = uidValidity;

    // A new UIDVALIDITY means the mailbox was recreated: the remembered UIDs say nothing any more.
    const bool mailboxRecreated = settings.uidValidity != 0 && uidValidity != settings.uidValidity;
    const quint64 startUid = mailboxRecreated ? 0 : settings.lastSeenUid;
    if (mailboxRecreated) {
        qCInfo(logFile) << "Mail sync found a new UIDVALIDITY" << "previous" << settings.uidValidity << "current"
                        << uidValidity;
    }

    const QList<quint64> uids = session.searchUids(startUid);
    if (uids.isEmpty() && !session.lastError().isEmpty()) {
        if (stopHere(result, startUid))
            return result;
        result.message = session.lastError();
        qCWarning(logFile) << "Mail sync UID search failed" << "error" << result.message;
        session.logout();
        return result;
    }

    SyncLedger ledger(folder.absolutePath());
    ledger.load();
    StagedRecords records;
    for (const SyncLedger::Entry &entry : ledger.entries()) {
        for (const SyncLedger::Attachment &attachment : entry.attachments)
            records.insert(attachment.name, attachment);
    }

    quint64 highestUid = startUid;
    for (const quint64 uid : uids) {
        if (ledger.contains(uidValidity, uid)) {
            highestUid = qMax(highestUid, uid);
            continue;
        }
        if (stopHere(result, uid)) {
            session.logout();
            return result;
        }
        const QString errorBefore = session.lastError();
        const QByteArray message = session.fetchMessage(uid);
        SyncLedger::Entry entry{uidValidity, uid, {}};
        if (session.lastFetchTooLarge()) {
            // Never fetchable: pass over it rather than hold up every later message.
            qCWarning(logFile) << "Mail sync passed over a message" << "uid" << uid << "error" << session.lastError();
        } else if (message.isEmpty() && session.lastError() != errorBefore) {
            if (stopHere(result, uid))
                return result;
            result.message = session.lastError();
            qCWarning(logFile) << "Mail sync failed to fetch message" << "uid" << uid << "error" << result.message;
            session.logout();
            return result;
        }

        const auto saveLedger = [&] {
            QString ledgerError;
            if (ledger.save(&ledgerError))
                return true;
            result.message = QStringLiteral("Cannot write file: %1").arg(ledger.path());
            qCWarning(logFile) << "Mail sync failed to save ledger" << "uid" << uid << "target" << ledger.path()
                               << "error" << ledgerError;
            session.logout();
            return false;
        };

        const QList<VekAttachment> attachments = MimeParser::extractVekAttachments(message);
        for (qsizetype i = 0; i < attachments.size(); ++i) {
            const VekAttachment &attachment = attachments.at(i);
            const QByteArray hash = sha256Hex(attachment.content);
            QString target = folder.filePath(attachmentTargetName(attachment.fileName));
            // Staged before, perhaps by a run that ended before its ledger said so: under the
            // name itself or, as devices reuse names, under a numbered one.
            const QString staged = stagedCopyOf(target, attachment.content, hash, records);
            if (!staged.isEmpty()) {
                entry.attachments.append({QFileInfo(staged).fileName(), attachment.content.size(), hash});
                continue;
            }
            if (QFileInfo::exists(target))
                target = ensureUniqueFilePath(target);
            SaveFailure failure;
            if (!saveAttachment(target, attachment.content, &failure)) {
                result.message = failure.message;
                qCWarning(logFile) << "Mail sync failed to save attachment" << "uid" << uid << "attachment"
                                   << attachment.fileName << "target" << target << "error" << failure.error;
                session.logout();
                return result;
            }
            ++result.downloadedCount;
            result.downloadedFiles.append(target);
            entry.attachments.append({QFileInfo(target).fileName(), attachment.content.size(), hash});
            records.insert(entry.attachments.constLast().name, entry.attachments.constLast());
            qCInfo(logFile) << "Mail sync downloaded attachment" << "uid" << uid << "attachment"
                            << attachment.fileName << "target" << target << "bytes" << attachment.content.size();
            // Recorded at once when more follow: a run cut short before the next one leaves a
            // ledger that names the file. The last one is recorded with the complete entry.
            if (i + 1 < attachments.size()) {
                entry.complete = false;
                ledger.record(entry);
                if (!saveLedger())
                    return result;
            }
        }

        entry.complete = true;
        ledger.record(entry);
        if (!saveLedger())
            return result;
        highestUid = qMax(highestUid, uid);
    }

    session.logout();
    result.success = true;
    result.lastSeenUid = highestUid;
    if (result.downloadedCount > 0) {
        result.message = QStringLiteral("Downloaded %1 .vek file(s).").arg(result.downloadedCount);
        qCInfo(logFile) << "Mail sync finished" << "downloaded" << result.downloadedCount << "lastSeenUid"
                        << result.lastSeenUid << "message" << result.message;
    } else if (!uids.isEmpty()) {
        result.message = QStringLiteral("Messages scanned, but no .vek attachments were found.");
    } else {
        result.message = QStringLiteral("No new .vek attachments found.");
    }
    return result;
}
