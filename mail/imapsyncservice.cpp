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

// Logs the session out when the scope ends, unless the connection is to be dropped.
class LogoutOnExit
{
public:
    explicit LogoutOnExit(ImapSession &session)
        : m_session(session)
    {
    }
    ~LogoutOnExit()
    {
        if (m_logout)
            m_session.logout();
    }
    LogoutOnExit(const LogoutOnExit &) = delete;
    LogoutOnExit &operator=(const LogoutOnExit &) = delete;

    // A cancel cut the last command short: no LOGOUT is sent.
    void dropConnection() { m_logout = false; }

private:
    ImapSession &m_session;
    bool m_logout = true;
};

// False when the settings cannot start a run or the download folder cannot be made; the
// result says why.
bool prepareDownloadFolder(const MailAccountSettings &settings, SyncResult &result)
{
    QString invalid = validateAccountSettings(settings);
    if (invalid.isEmpty() && settings.downloadDirectory.trimmed().isEmpty())
        invalid = QStringLiteral("Download directory is required.");
    if (!invalid.isEmpty()) {
        result.message = invalid;
        qCWarning(logFile) << "Mail sync aborted: invalid settings" << invalid;
        return false;
    }

    const QDir folder(settings.downloadDirectory);
    if (!QDir().mkpath(settings.downloadDirectory) || !folder.exists()) {
        result.message = QStringLiteral("Cannot create download directory: %1").arg(settings.downloadDirectory);
        qCWarning(logFile) << "Mail sync aborted: cannot prepare download directory" << "directory"
                           << settings.downloadDirectory << "error" << QStringLiteral("mkpath failed");
        return false;
    }
    return true;
}

// One synchronization run: the account, the download folder with its ledger, and the result so
// far. Every step returning false ends the run, the result saying why.
class SyncRun
{
public:
    SyncRun(const MailAccountSettings &settings, const std::function<bool()> &canceled, SyncResult &result)
        : m_settings(settings)
        , m_canceled(canceled)
        , m_result(result)
        , m_folder(settings.downloadDirectory)
        , m_ledger(m_folder.absolutePath())
    {
    }

    // Whether the run was canceled; the result then says so.
    bool stopHere(quint64 nextUid)
    {
        if (!m_canceled || !m_canceled())
            return false;
        m_result.message = QStringLiteral("Mail sync canceled.");
        qCInfo(logFile) << "Mail sync canceled" << "nextUid" << nextUid << "downloaded" << m_result.downloadedCount;
        return true;
    }

    // Fetches every message the ledger does not name; *highestUid is the highest one handled.
    bool downloadNewMessages(quint64 *highestUid, bool *foundMessages);

private:
    void loadLedger();
    bool handleMessage(ImapSession &session, LogoutOnExit &logout, quint64 uidValidity, quint64 uid);
    bool stageAttachments(const QByteArray &message, SyncLedger::Entry &entry);
    bool saveLedger(quint64 uid);

    const MailAccountSettings &m_settings;
    const std::function<bool()> &m_canceled;
    SyncResult &m_result;
    const QDir m_folder;
    SyncLedger m_ledger;
    StagedRecords m_records;
};

bool SyncRun::downloadNewMessages(quint64 *highestUid, bool *foundMessages)
{
    // A quit does not wait for a server that has stopped answering: the waits ask too.
    ImapSession session(m_settings, {}, m_canceled);
    LogoutOnExit logout(session);
    QString error;
    quint64 uidValidity = 0;
    if (!openInbox(session, m_settings, &error, &uidValidity)) {
        // A quit dropped the connection: no failure of the account.
        if (stopHere(0)) {
            logout.dropConnection();
            return false;
        }
        m_result.message = error;
        qCWarning(logFile) << "Mail sync failed to open inbox" << "host" << m_settings.host << "error" << error;
        return false;
    }
    m_result.uidValidity = uidValidity;

    // A new UIDVALIDITY means the mailbox was recreated: the remembered UIDs say nothing any more.
    const bool mailboxRecreated = m_settings.uidValidity != 0 && uidValidity != m_settings.uidValidity;
    const quint64 startUid = mailboxRecreated ? 0 : m_settings.lastSeenUid;
    if (mailboxRecreated) {
        qCInfo(logFile) << "Mail sync found a new UIDVALIDITY" << "previous" << m_settings.uidValidity << "current"
                        << uidValidity;
    }

    const QList<quint64> uids = session.searchUids(startUid);
    if (uids.isEmpty() && !session.lastError().isEmpty()) {
        if (stopHere(startUid)) {
            logout.dropConnection();
            return false;
        }
        m_result.message = session.lastError();
        qCWarning(logFile) << "Mail sync UID search failed" << "error" << m_result.message;
        return false;
    }

    loadLedger();
    *highestUid = startUid;
    for (const quint64 uid : uids) {
        if (!m_ledger.contains(uidValidity, uid) && !handleMessage(session, logout, uidValidity, uid))
            return false;
        *highestUid = qMax(*highestUid, uid);
    }
    *foundMessages = !uids.isEmpty();
    return true;
}

void SyncRun::loadLedger()
{
    m_ledger.load();
    for (const SyncLedger::Entry &entry : m_ledger.entries()) {
        for (const SyncLedger::Attachment &attachment : entry.attachments)
            m_records.insert(attachment.name, attachment);
    }
}

bool SyncRun::handleMessage(ImapSession &session, LogoutOnExit &logout, quint64 uidValidity, quint64 uid)
{
    if (stopHere(uid))
        return false;
    const QString errorBefore = session.lastError();
    const QByteArray message = session.fetchMessage(uid);
    SyncLedger::Entry entry{uidValidity, uid, {}};
    if (session.lastFetchTooLarge()) {
        // Never fetchable: pass over it rather than hold up every later message.
        qCWarning(logFile) << "Mail sync passed over a message" << "uid" << uid << "error" << session.lastError();
    } else if (message.isEmpty() && session.lastError() != errorBefore) {
        if (stopHere(uid)) {
            logout.dropConnection();
            return false;
        }
        m_result.message = session.lastError();
        qCWarning(logFile) << "Mail sync failed to fetch message" << "uid" << uid << "error" << m_result.message;
        return false;
    }
    if (!stageAttachments(message, entry))
        return false;
    entry.complete = true;
    m_ledger.record(entry);
    return saveLedger(uid);
}

// Writes each attachment of the message to the download folder, unless staged before.
bool SyncRun::stageAttachments(const QByteArray &message, SyncLedger::Entry &entry)
{
    const quint64 uid = entry.uid;
    const QList<VekAttachment> attachments = MimeParser::extractVekAttachments(message);
    for (qsizetype i = 0; i < attachments.size(); ++i) {
        const VekAttachment &attachment = attachments.at(i);
        const QByteArray hash = sha256Hex(attachment.content);
        QString target = m_folder.filePath(attachmentTargetName(attachment.fileName));
        // Staged before, perhaps by a run that ended before its ledger said so: under the
        // name itself or, as devices reuse names, under a numbered one.
        const QString staged = stagedCopyOf(target, attachment.content, hash, m_records);
        if (!staged.isEmpty()) {
            entry.attachments.append({QFileInfo(staged).fileName(), attachment.content.size(), hash});
            continue;
        }
        if (QFileInfo::exists(target))
            target = ensureUniqueFilePath(target);
        SaveFailure failure;
        if (!saveAttachment(target, attachment.content, &failure)) {
            m_result.message = failure.message;
            qCWarning(logFile) << "Mail sync failed to save attachment" << "uid" << uid << "attachment"
                               << attachment.fileName << "target" << target << "error" << failure.error;
            return false;
        }
        ++m_result.downloadedCount;
        m_result.downloadedFiles.append(target);
        entry.attachments.append({QFileInfo(target).fileName(), attachment.content.size(), hash});
        m_records.insert(entry.attachments.constLast().name, entry.attachments.constLast());
        qCInfo(logFile) << "Mail sync downloaded attachment" << "uid" << uid << "attachment"
                        << attachment.fileName << "target" << target << "bytes" << attachment.content.size();
        // Recorded at once when more follow: a run cut short before the next one leaves a
        // ledger that names the file. The last one is recorded with the complete entry.
        if (i + 1 < attachments.size()) {
            entry.complete = false;
            m_ledger.record(entry);
            if (!saveLedger(uid))
                return false;
        }
    }
    return true;
}

bool SyncRun::saveLedger(quint64 uid)
{
    QString ledgerError;
    if (m_ledger.save(&ledgerError))
        return true;
    m_result.message = QStringLiteral("Cannot write file: %1").arg(m_ledger.path());
    qCWarning(logFile) << "Mail sync failed to save ledger" << "uid" << uid << "target" << m_ledger.path()
                       << "error" << ledgerError;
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
    SyncResult result;
    result.lastSeenUid = settings.lastSeenUid;
    result.uidValidity = settings.uidValidity;
    if (!prepareDownloadFolder(settings, result))
        return result;

    SyncRun run(settings, canceled, result);
    if (run.stopHere(0))
        return result;
    quint64 highestUid = 0;
    bool foundMessages = false;
    if (!run.downloadNewMessages(&highestUid, &foundMessages))
        return result;

    result.success = true;
    result.lastSeenUid = highestUid;
    if (result.downloadedCount > 0) {
        result.message = QStringLiteral("Downloaded %1 .vek file(s).").arg(result.downloadedCount);
        qCInfo(logFile) << "Mail sync finished" << "downloaded" << result.downloadedCount << "lastSeenUid"
                        << result.lastSeenUid << "message" << result.message;
    } else if (foundMessages) {
        result.message = QStringLiteral("Messages scanned, but no .vek attachments were found.");
    } else {
        result.message = QStringLiteral("No new .vek attachments found.");
    }
    return result;
}
