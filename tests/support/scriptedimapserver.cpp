/*
 * Plays one scripted conversation with a single client on a thread of its own, using blocking
 * socket calls instead of an event loop. start() hands over the steps and returns once listening
 * has succeeded or failed; run() then takes the client, plays the steps in order and sees the
 * client off. Socket waits go through waitSliced(), which is how stop() can end a script from the
 * test's thread. The mutex guards what both threads touch during the run: received lines, error,
 * phase and the client flag.
 */
#include "scriptedimapserver.h"

#include <QSslSocket>
#include <QTcpServer>
#include <QTest>

#include <algorithm>
#include <cstdio>

namespace {
// Limits a single wait, not a whole step: in a long write, each wait that makes progress starts a
// new allowance.
constexpr int kStepWaitMs = 15000;
// How often a wait looks whether it is to stop, and how long a stop may take.
constexpr int kSliceMs = 50;
// Far above one slice, because a waiting thread looks at m_stop at least once per slice.
constexpr int kStopWaitMs = 10000;

// These words become part of the phase text, which the destructor reports when a script was cut
// short.
const char *stepName(ScriptedImapServer::Step::Kind kind)
{
    switch (kind) {
    case ScriptedImapServer::Step::Send:
        return "send";
    case ScriptedImapServer::Step::Drip:
        return "send byte by byte";
    case ScriptedImapServer::Step::SendFiller:
        return "send filler";
    case ScriptedImapServer::Step::ReadLine:
        return "read a client line";
    case ScriptedImapServer::Step::AnswerCommands:
        return "answer commands";
    case ScriptedImapServer::Step::StartTls:
        return "TLS handshake";
    }
    return "?";
}

// Keeps the accepted descriptor for a TLS socket of our own.
class DescriptorServer : public QTcpServer
{
public:
    qintptr descriptor = -1;

protected:
    void incomingConnection(qintptr socketDescriptor) override
    {
        // The first connection wins; a later one does not replace the descriptor the script plays
        // on. The base class is not called, so it creates no plain socket for the descriptor.
        if (descriptor == -1)
            descriptor = socketDescriptor;
    }
};
}

ScriptedImapServer::ScriptedImapServer(const TestCertificates &certificates)
    : m_certificates(certificates)
{
}

ScriptedImapServer::~ScriptedImapServer()
{
    // Has to come before the delete below: it returns only when the thread has ended.
    const QString cut = stop();
    if (!cut.isEmpty()) {
        const QByteArray reason = QStringLiteral("scripted IMAP server stopped before its script ended, while %1")
                                      .arg(cut)
                                      .toLocal8Bit();
        // qFail() needs a running test function; outside one the reason goes to stderr.
        if (QTest::currentTestFunction())
            QTest::qFail(reason.constData(), __FILE__, __LINE__);
        else
            std::fprintf(stderr, "%s\n", reason.constData());
    }
    delete m_thread;
}

QString ScriptedImapServer::stop()
{
    if (!m_thread)
        return {};
    m_stop = true;
    if (!m_thread->wait(QDeadlineTimer(kStopWaitMs))) {
        // The thread uses this object: neither it nor the thread can be deleted now.
        qFatal("scripted IMAP server: its thread did not end within %d ms of the stop", kStopWaitMs);
    }
    // Reading also resets the flag, so after an explicit stop() the destructor does not report the
    // same cut again.
    if (!m_cutShort.exchange(false))
        return {};
    QMutexLocker lock(&m_mutex);
    return m_phase;
}

bool ScriptedImapServer::start(const QList<Step> &steps, const QHostAddress &address, quint16 port)
{
    // Set before the thread is created, since run() reads both without the lock.
    m_address = address;
    m_wantedPort = port;
    return start(steps);
}

bool ScriptedImapServer::hasClient() const
{
    QMutexLocker lock(&m_mutex);
    return m_hasClient;
}

bool ScriptedImapServer::start(const QList<Step> &steps)
{
    m_steps = steps;
    m_thread = QThread::create([this] { run(); });
    m_thread->start();
    // Blocks until run() has tried to listen. The port is stored before the release, so 0 here
    // means that listening failed.
    m_listening.acquire();
    return m_port != 0;
}

bool ScriptedImapServer::waitFinished(int ms)
{
    // Gives false if the server was never started or is still busy after ms; it does not ask the
    // thread to stop.
    return m_thread && m_thread->wait(QDeadlineTimer(ms));
}

QList<QByteArray> ScriptedImapServer::received() const
{
    QMutexLocker lock(&m_mutex);
    return m_received;
}

QString ScriptedImapServer::scriptError() const
{
    QMutexLocker lock(&m_mutex);
    return m_error;
}

void ScriptedImapServer::setPhase(const QString &phase)
{
    // Kept where the stop met the script.
    if (m_cutShort)
        return;
    QMutexLocker lock(&m_mutex);
    m_phase = phase;
}

bool ScriptedImapServer::waitSliced(const std::function<bool(int)> &wait, const std::function<bool()> &failed) const
{
    const QDeadlineTimer deadline(kStepWaitMs);
    while (!m_stop) {
        // Waits at most 50 ms at a time, so a stop is noticed soon; with 20 ms left, the slice is
        // 20. The failure test comes only after an unsuccessful wait, so data that arrives just
        // before a disconnect still counts.
        if (wait(int(std::clamp<qint64>(deadline.remainingTime(), 0, kSliceMs))))
            return true;
        if (failed() || deadline.hasExpired())
            return false;
    }
    // Reached only through m_stop, which tells a cut script from a timeout or a lost connection.
    m_cutShort = true;
    return false;
}

bool ScriptedImapServer::readClientLine(QSslSocket &socket, QByteArray *line) const
{
    // The buffer is checked first: a client may send several lines at once, and waitForReadyRead()
    // reports new data only, so waiting for a line already here could run into the time limit.
    while (!socket.canReadLine()) {
        if (!waitSliced([&](int ms) { return socket.waitForReadyRead(ms); },
                        [&] { return socket.state() != QAbstractSocket::ConnectedState; }))
            return false;
    }
    *line = socket.readLine();
    return true;
}

bool ScriptedImapServer::waitWritten(QSslSocket &socket) const
{
    // write() merely fills the buffer; with no event loop in this thread, these waits push the
    // data out, possibly in several parts.
    while (socket.bytesToWrite() > 0) {
        if (!waitSliced([&](int ms) { return socket.waitForBytesWritten(ms); },
                        [&] { return socket.state() != QAbstractSocket::ConnectedState; }))
            return false;
    }
    return true;
}

bool ScriptedImapServer::play(QSslSocket &socket, const Step &step)
{
    switch (step.kind) {
    case Step::Send:
        socket.write(step.bytes);
        return waitWritten(socket);
    case Step::Drip:
        for (const char c : step.bytes) {
            socket.write(&c, 1);
            // Each byte leaves the buffer before the next is queued; otherwise they could go out
            // as one block.
            if (!waitWritten(socket))
                return false;
        }
        return true;
    case Step::SendFiller: {
        // One 1 MiB chunk is reused, so large fillers need little memory: a count of 2621440 goes
        // out as 1, 1 and 0.5 MiB.
        const QByteArray chunk(1 << 20, 'x');
        for (qint64 left = step.count; left > 0;) {
            const qint64 now = qMin<qint64>(left, chunk.size());
            socket.write(chunk.constData(), now);
            if (!waitWritten(socket))
                return false;
            left -= now;
        }
        return true;
    }
    case Step::ReadLine: {
        QByteArray line;
        if (!readClientLine(socket, &line))
            return false;
        // Locked only once the line is here, so received() is not held up while the client is
        // silent.
        QMutexLocker lock(&m_mutex);
        m_received.append(line);
        return true;
    }
    case Step::AnswerCommands:
        for (qint64 i = 0; i < step.count; ++i) {
            QByteArray line;
            if (!readClientLine(socket, &line))
                return false;
            // The reply has to repeat the command's tag: "a1 NOOP" is answered with "a1 OK done".
            const QByteArray tag = line.left(line.indexOf(' '));
            socket.write(tag + " OK done\r\n");
            if (!waitWritten(socket))
                return false;
            // Only the last command is recorded: with a count of 3, the third line alone reaches
            // received().
            if (i == step.count - 1) {
                QMutexLocker lock(&m_mutex);
                m_received.append(line);
            }
        }
        return true;
    case Step::StartTls:
        // Certificate and key have to be in place before the handshake starts. As the first step
        // this gives TLS from the first byte, after plain steps an upgrade of the running
        // connection.
        socket.setLocalCertificate(m_certificates.certificate());
        socket.setPrivateKey(m_certificates.key());
        socket.setProtocol(QSsl::TlsV1_2OrLater);
        socket.setPeerVerifyMode(QSslSocket::VerifyNone); // the client shows no certificate
        socket.startServerEncryption();
        return waitSliced([&](int ms) { return socket.waitForEncrypted(ms); },
                          [&] { return socket.state() != QAbstractSocket::ConnectedState; });
    }
    return false;
}

void ScriptedImapServer::run()
{
    setPhase(QStringLiteral("waiting for a client"));
    // Server and socket are created inside run(), so they belong to the thread that uses them.
    DescriptorServer server;
    if (server.listen(m_address, m_wantedPort))
        m_port = server.serverPort();
    // Released after a failed listen too, or start() would block forever.
    m_listening.release();
    if (m_port == 0)
        return;
    // The result is not needed, as the descriptor tells whether a client came. With no connection
    // to lose yet, only the deadline or a stop ends the wait early.
    waitSliced([&](int ms) { return server.waitForNewConnection(ms) && server.descriptor != -1; },
               [] { return false; });
    QSslSocket socket;
    if (server.descriptor == -1 || !socket.setSocketDescriptor(server.descriptor)) {
        QMutexLocker lock(&m_mutex);
        m_error = QStringLiteral("no client");
        return;
    }
    {
        QMutexLocker lock(&m_mutex);
        m_hasClient = true;
    }
    for (int i = 0; i < m_steps.size(); ++i) {
        setPhase(QStringLiteral("at step %1 of %2 (%3)").arg(i).arg(m_steps.size()).arg(QLatin1String(stepName(m_steps.at(i).kind))));
        if (!play(socket, m_steps.at(i))) {
            QMutexLocker lock(&m_mutex);
            // Steps count from 0, as in the phase text: a failing second step reads "step 1". A
            // stop is named as such, since the socket need not have an error then.
            m_error = QStringLiteral("step %1: %2").arg(i).arg(m_stop ? QStringLiteral("stopped") : socket.errorString());
            // Ends the script but not the conversation: a client still connected can have its
            // LOGOUT answered below.
            break;
        }
    }
    // After the script: answer the client's LOGOUT and stay until the client has gone, so
    // that its last reads see everything written.
    setPhase(QStringLiteral("waiting for the client's LOGOUT"));
    QByteArray line;
    if (socket.state() == QAbstractSocket::ConnectedState && readClientLine(socket, &line)) {
        // For "a9 LOGOUT" the blank is at 2 and the tag is "a9"; a line without a tag, or with
        // another command, gets no answer.
        const qsizetype blank = line.indexOf(' ');
        if (blank > 0 && line.mid(blank + 1).trimmed() == "LOGOUT") {
            socket.write("* BYE scripted\r\n" + line.left(blank) + " OK LOGOUT completed\r\n");
            waitWritten(socket);
            socket.disconnectFromHost();
        }
    }
    setPhase(QStringLiteral("waiting for the client to go"));
    // The state is checked first because waitForDisconnected() returns false on a socket already
    // closed, which would use up the whole time limit.
    waitSliced([&](int ms) { return socket.state() == QAbstractSocket::UnconnectedState || socket.waitForDisconnected(ms); },
               [] { return false; });
}
