/*
 * Runs a private Dovecot for IMAP tests and manages its mailbox from outside. start() prepares the
 * temporary folder once, then up to five times picks ports, writes dovecot.conf and launches the
 * process, until a TLS greeting arrives. The mailbox methods do not speak IMAP: they run doveadm
 * with that same configuration file, so they need a start() that succeeded. Failures are reported
 * by the return value, and m_error holds the text that explains them.
 */
#include "dovecotserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>

#include <grp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int kStartMs = 30000;
constexpr int kProcessMs = 30000;
// Serves as both uid and gid of the mail user when the tests run as root.
constexpr uid_t kNobody = 65534;

// Port 0 lets the system choose a free port. The probe closes on return, so the number is not
// reserved for the caller; 0 means that listening failed.
quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress(QHostAddress::LocalHost), 0))
        return 0;
    return probe.serverPort();
}

// The fixed folders are a second try, as the PATH of an ordinary user often lacks the sbin folders
// where servers are installed.
QString findProgram(const QString &name)
{
    const QString found = QStandardPaths::findExecutable(name);
    if (!found.isEmpty())
        return found;
    return QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"),
                                                 QStringLiteral("/usr/local/sbin"), QStringLiteral("/sbin")});
}

QString userName(uid_t uid)
{
    const passwd *entry = getpwuid(uid);
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

QString groupName(gid_t gid)
{
    const group *entry = getgrgid(gid);
    return entry ? QString::fromLocal8Bit(entry->gr_name) : QString();
}
} // namespace

DovecotServer::DovecotServer() = default;

DovecotServer::~DovecotServer()
{
    stop();
}

// Does nothing without a process, so a failed attempt in start() and the destructor can both call
// it. SIGTERM gets 10 seconds to end the server in order, then SIGKILL follows with 5 more.
void DovecotServer::stop()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(10000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    m_process.reset();
}

// Does the work that does not depend on the ports, so start() needs it once for all its attempts.
// The subfolders must exist before the certificates are written to certs and before mail and
// rawlog change owner.
bool DovecotServer::prepare()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    m_dovecot = findProgram(QStringLiteral("dovecot"));
    m_doveadm = findProgram(QStringLiteral("doveadm"));
    if (m_dovecot.isEmpty() || m_doveadm.isEmpty()) {
        m_error = QStringLiteral("no dovecot program (Debian package dovecot-imapd)");
        return false;
    }
    // The server's own users must reach the folder; nothing in it is a real secret.
    ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
    for (const char *sub : {"certs", "mail", "rawlog"}) {
        if (!QDir(m_dir.path()).mkpath(QString::fromLatin1(sub))) {
            m_error = QStringLiteral("cannot create %1").arg(QString::fromLatin1(sub));
            return false;
        }
    }
    if (!m_certificates.create(m_dir.filePath(QStringLiteral("certs")), &m_error))
        return false;
    // With a root server the mail processes run as kNobody, which must own these two folders to
    // write mail and raw logs there.
    if (::geteuid() == 0) {
        for (const char *sub : {"mail", "rawlog"})
            ::chown(QFile::encodeName(m_dir.filePath(QString::fromLatin1(sub))).constData(), kNobody, kNobody);
    }
    QFile passwd(m_dir.filePath(QStringLiteral("passwd")));
    if (!passwd.open(QIODevice::WriteOnly)) {
        m_error = passwd.errorString();
        return false;
    }
    // {PLAIN} marks the password as stored unhashed. It must hold no colon, which would end its
    // field. The fields after it stay empty, because the static userdb supplies uid, gid and home.
    passwd.write((login() + QStringLiteral(":{PLAIN}") + password() + QStringLiteral("::::::\n")).toUtf8());
    passwd.close();
    return true;
}

bool DovecotServer::start()
{
    if (!prepare())
        return false;

    // A port can be taken between the probe and Dovecot's bind: try again with others.
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_tlsPort = freePort();
        m_startTlsPort = freePort();
        // Each probe is closed before the next one opens, so both calls can return the same
        // number, and the two listeners share 127.0.0.1. Such a draw uses up one of the five
        // attempts.
        if (m_tlsPort == 0 || m_startTlsPort == 0 || m_tlsPort == m_startTlsPort)
            continue;
        // Other ports would not cure a file that cannot be written, so this ends the attempts at
        // once.
        if (!writeConfiguration())
            return false;
        if (launch())
            return true;
        stop();
    }
    // launch() leaves its own message, so the text is still empty when no attempt got past the
    // port check.
    if (m_error.isEmpty())
        m_error = QStringLiteral("dovecot did not start");
    return false;
}

// Written anew for each attempt, since the ports change. As root, Dovecot switches to its usual
// accounts dovecot and dovenull, which must exist. Any other user can neither switch accounts nor
// chroot, so each service is then set to the current user with an empty chroot.
bool DovecotServer::writeConfiguration()
{
    const QString d = m_dir.path();
    const bool root = ::geteuid() == 0;
    const QString self = userName(::geteuid());
    const QString mailUid = root ? QString::number(kNobody) : QString::number(::geteuid());
    const QString mailGid = QString::number(root ? gid_t(kNobody) : ::getegid());
    QString text;
    text += QStringLiteral("base_dir = %1/run\nstate_dir = %1/state\nlog_path = %1/dovecot.log\n").arg(d);
    text += QStringLiteral("protocols = imap\nlisten = %1\n").arg(m_address);
    text += QStringLiteral("ssl = required\nssl_cert = <%1\nssl_key = <%2\nssl_min_protocol = TLSv1.2\n")
                .arg(m_certificates.certificatePath(), m_certificates.keyPath());
    text += QStringLiteral("auth_failure_delay = 0\n");
    // arg() fills numbered places only, so %u is left for Dovecot, which expands it to the login
    // name. Mail therefore lands in mail/<login>, the folder that recreateInbox() empties.
    text += QStringLiteral("mail_location = maildir:%1/mail/%u\nrawlog_dir = %1/rawlog\n").arg(d);
    // Dovecot refuses mail users with a uid below this limit; using the mail user's own uid admits
    // accounts with low numbers too.
    text += QStringLiteral("first_valid_uid = %1\n").arg(mailUid);
    if (root) {
        text += QStringLiteral("default_internal_user = dovecot\ndefault_internal_group = dovecot\n"
                               "default_login_user = dovenull\n");
    } else {
        text += QStringLiteral("default_internal_user = %1\ndefault_internal_group = %2\n"
                               "default_login_user = %1\nfirst_valid_gid = 0\n")
                    .arg(self, groupName(::getegid()));
    }
    text += QStringLiteral("passdb {\n  driver = passwd-file\n  args = scheme=PLAIN %1/passwd\n}\n").arg(d);
    text += QStringLiteral("userdb {\n  driver = static\n  args = uid=%1 gid=%2 home=%3/mail/%u\n}\n")
                .arg(mailUid, mailGid, d);
    text += QStringLiteral("service imap-login {\n");
    if (!root)
        text += QStringLiteral("  chroot =\n  user = %1\n").arg(self);
    const QString tlsAddresses = QStringLiteral("127.0.0.1, 127.0.0.2");
    text += QStringLiteral("  inet_listener imap {\n    address = %1\n    port = %2\n  }\n"
                           "  inet_listener imaps {\n    address = %3\n    port = %4\n"
                           "    ssl = yes\n  }\n}\n")
                .arg(m_address)
                .arg(m_startTlsPort)
                .arg(tlsAddresses)
                .arg(m_tlsPort);
    if (!root) {
        for (const char *service : {"anvil", "auth", "auth-worker", "dict", "imap", "stats"})
            text += QStringLiteral("service %1 {\n  chroot =\n  user = %2\n}\n").arg(QString::fromLatin1(service), self);
    }
    QFile file(m_dir.filePath(QStringLiteral("dovecot.conf")));
    if (!file.open(QIODevice::WriteOnly)) {
        m_error = file.errorString();
        return false;
    }
    // The file is flushed and closed when it goes out of scope on return, before launch() starts
    // the process that reads it.
    file.write(text.toUtf8());
    return true;
}

bool DovecotServer::launch()
{
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->setStandardInputFile(QProcess::nullDevice());
    // Also when the test itself is killed, the server goes with it.
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // -F keeps Dovecot in the foreground, so that QProcess watches the server itself and not a
    // parent that exits after forking.
    m_process->start(m_dovecot,
                     {QStringLiteral("-F"), QStringLiteral("-c"), m_dir.filePath(QStringLiteral("dovecot.conf"))});
    if (!m_process->waitForStarted(kProcessMs)) {
        m_error = QStringLiteral("dovecot cannot be started: %1").arg(m_process->errorString());
        return false;
    }
    // The wait also ends when the process exits, so a port already taken is noticed at once and
    // not after 30 seconds. The state is checked again below to tell an exit from a greeting.
    const bool ready = QTest::qWaitFor([this] { return m_process->state() != QProcess::Running || greets(); },
                                       kStartMs);
    if (ready && m_process->state() == QProcess::Running)
        return true;
    // log_path sends the server's messages to this file, while errors from before the log opens
    // may appear on the process output, so the error text joins both.
    QFile log(m_dir.filePath(QStringLiteral("dovecot.log")));
    const QByteArray logText = log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    m_error = QStringLiteral("dovecot is not ready: %1 %2")
                  .arg(QString::fromLocal8Bit(m_process->readAll()), QString::fromLocal8Bit(logText));
    return false;
}

// Trusts the test CA alone, so true also means that the certificate chain verifies for m_address.
bool DovecotServer::greets() const
{
    QSslSocket socket;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates({m_certificates.ca()});
    socket.setSslConfiguration(configuration);
    socket.connectToHostEncrypted(m_address, m_tlsPort);
    if (!socket.waitForEncrypted(2000))
        return false;
    QDeadlineTimer deadline(5000);
    // The greeting may already be buffered after the handshake or come in pieces. Each wait gets
    // only the time that remains, which keeps the whole loop to about 5 seconds.
    while (!socket.canReadLine() && !deadline.hasExpired()) {
        if (!socket.waitForReadyRead(int(deadline.remainingTime())))
            return false;
    }
    // trimmed() takes off the CRLF, so "* OK Dovecot ready." passes.
    return socket.readLine().trimmed().endsWith("ready.");
}

// Exit code 0 after a normal exit counts as success; otherwise m_error takes the error output. A
// null output discards what the command printed.
bool DovecotServer::runDoveadm(const QStringList &arguments, const QByteArray &input, QByteArray *output)
{
    QProcess process;
    process.start(m_doveadm,
                  QStringList{QStringLiteral("-c"), m_dir.filePath(QStringLiteral("dovecot.conf"))} + arguments);
    if (!process.waitForStarted(kProcessMs))
        return false;
    process.write(input);
    // doveadm save reads the message up to end of file, so without this it would wait until the
    // timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(kProcessMs)) {
        process.kill();
        process.waitForFinished(5000);
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_error = QString::fromLocal8Bit(process.readAllStandardError());
        return false;
    }
    return true;
}

bool DovecotServer::appendMessage(const QByteArray &message)
{
    return runDoveadm({QStringLiteral("save"), QStringLiteral("-u"), login(), QStringLiteral("-m"), QStringLiteral("INBOX")},
                      message, nullptr);
}

bool DovecotServer::expungeAll()
{
    return runDoveadm({QStringLiteral("expunge"), QStringLiteral("-u"), login(), QStringLiteral("mailbox"),
                       QStringLiteral("INBOX"), QStringLiteral("all")},
                      {}, nullptr);
}

bool DovecotServer::recreateInbox(quint64 uidValidity)
{
    // INBOX is the root of the user's maildir: its files and state go, the folder stays.
    QDir maildir(m_dir.filePath(QStringLiteral("mail/%1").arg(login())));
    // Hidden is needed because Maildir subfolders have names that begin with a dot.
    for (const QFileInfo &entry : maildir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        // A link to a folder is removed as a file, so the folder it points to keeps its content.
        const bool removed = entry.isDir() && !entry.isSymLink() ? QDir(entry.filePath()).removeRecursively()
                                                                 : QFile::remove(entry.filePath());
        if (!removed) {
            m_error = QStringLiteral("cannot remove %1").arg(entry.filePath());
            return false;
        }
    }
    return runDoveadm({QStringLiteral("mailbox"), QStringLiteral("update"), QStringLiteral("-u"), login(),
                       QStringLiteral("--uid-validity"), QString::number(uidValidity), QStringLiteral("INBOX")},
                      {}, nullptr);
}

quint64 DovecotServer::uidValidity()
{
    QByteArray output;
    if (!runDoveadm({QStringLiteral("mailbox"), QStringLiteral("status"), QStringLiteral("-u"), login(),
                     QStringLiteral("uidvalidity"), QStringLiteral("INBOX")},
                    {}, &output))
        return 0;
    // "<mailbox> uidvalidity=<n>"
    const QString text = QString::fromUtf8(output).trimmed();
    const qsizetype at = text.indexOf(QLatin1String("uidvalidity="));
    if (at < 0) {
        m_error = QStringLiteral("unexpected mailbox status: %1").arg(text);
        return 0;
    }
    // 12 is the length of "uidvalidity=". In "INBOX uidvalidity=42" the key starts at 6, so the
    // number is read from 18. Text that is no number gives 0, the same as a failure.
    return text.mid(at + 12).toULongLong();
}

// Failures come back as a marker entry in the list, so that a comparison in a test shows the
// reason and cannot mistake them for a message without flags.
QStringList DovecotServer::flags(quint64 uid)
{
    QByteArray output;
    if (!runDoveadm({QStringLiteral("fetch"), QStringLiteral("-u"), login(), QStringLiteral("flags"),
                     QStringLiteral("mailbox"), QStringLiteral("INBOX"), QStringLiteral("uid"), QString::number(uid)},
                    {}, &output))
        return {QStringLiteral("<doveadm failed>")};
    QString text = QString::fromUtf8(output).trimmed();
    if (!text.startsWith(QLatin1String("flags:")))
        return {QStringLiteral("<no such message>")};
    // "flags: \Seen \Recent" splits after the sixth character into \Seen and \Recent, and \Seen
    // remains. A message without flags gives an empty list.
    QStringList flags = text.mid(6).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    flags.removeAll(QStringLiteral("\\Recent"));
    return flags;
}

// Joins the .in logs, which hold the client's side of the sessions, in order of file name; a file
// that cannot be opened is skipped.
QByteArray DovecotServer::clientInput() const
{
    QByteArray all;
    const QDir rawlog(m_dir.filePath(QStringLiteral("rawlog")));
    for (const QString &name : rawlog.entryList({QStringLiteral("*.in")}, QDir::Files, QDir::Name)) {
        QFile file(rawlog.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            all += file.readAll();
    }
    return all;
}
