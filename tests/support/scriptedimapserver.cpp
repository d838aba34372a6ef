#include "scriptedimapserver.h"

#include <QSslSocket>
#include <QTcpServer>

namespace {
constexpr int kStepWaitMs = 15000;

// Keeps the accepted descriptor for a TLS socket of our own.
class DescriptorServer : public QTcpServer
{
public:
    qintptr descriptor = -1;

protected:
    void incomingConnection(qintptr socketDescriptor) override
    {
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
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

bool ScriptedImapServer::start(const QList<Step> &steps, const QHostAddress &address, quint16 port)
{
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
    m_listening.acquire();
    return m_port != 0;
}

bool ScriptedImapServer::waitFinished(int ms)
{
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

static bool readClientLine(QSslSocket &socket, QByteArray *line)
{
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(kStepWaitMs))
            return false;
    }
    *line = socket.readLine();
    return true;
}

bool ScriptedImapServer::play(QSslSocket &socket, const Step &step)
{
    switch (step.kind) {
    case Step::Send:
        socket.write(step.bytes);
        return socket.waitForBytesWritten(kStepWaitMs);
    case Step::Drip:
        for (const char c : step.bytes) {
            socket.write(&c, 1);
            if (!socket.waitForBytesWritten(kStepWaitMs))
                return false;
        }
        return true;
    case Step::SendFiller: {
        const QByteArray chunk(1 << 20, 'x');
        for (qint64 left = step.count; left > 0;) {
            const qint64 now = qMin<qint64>(left, chunk.size());
            socket.write(chunk.constData(), now);
            while (socket.bytesToWrite() > 0) {
                if (!socket.waitForBytesWritten(kStepWaitMs))
                    return false;
            }
            left -= now;
        }
        return true;
    }
    case Step::ReadLine: {
        QByteArray line;
        if (!readClientLine(socket, &line))
            return false;
        QMutexLocker lock(&m_mutex);
        m_received.append(line);
        return true;
    }
    case Step::AnswerCommands:
        for (qint64 i = 0; i < step.count; ++i) {
            QByteArray line;
            if (!readClientLine(socket, &line))
                return false;
            const QByteArray tag = line.left(line.indexOf(' '));
            socket.write(tag + " OK done\r\n");
            if (!socket.waitForBytesWritten(kStepWaitMs))
                return false;
            if (i == step.count - 1) {
                QMutexLocker lock(&m_mutex);
                m_received.append(line);
            }
        }
        return true;
    case Step::StartTls:
        socket.setLocalCertificate(m_certificates.certificate());
        socket.setPrivateKey(m_certificates.key());
        socket.setProtocol(QSsl::TlsV1_2OrLater);
        socket.setPeerVerifyMode(QSslSocket::VerifyNone); // the client shows no certificate
        socket.startServerEncryption();
        return socket.waitForEncrypted(kStepWaitMs);
    }
    return false;
}

void ScriptedImapServer::run()
{
    DescriptorServer server;
    if (server.listen(m_address, m_wantedPort))
        m_port = server.serverPort();
    m_listening.release();
    if (m_port == 0)
        return;
    QDeadlineTimer deadline(kStepWaitMs);
    while (server.descriptor == -1 && !deadline.hasExpired())
        server.waitForNewConnection(int(deadline.remainingTime()));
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
        if (!play(socket, m_steps.at(i))) {
            QMutexLocker lock(&m_mutex);
            m_error = QStringLiteral("step %1: %2").arg(i).arg(socket.errorString());
            break;
        }
    }
    // After the script: answer the client's LOGOUT and stay until the client has gone, so
    // that its last reads see everything written.
    QByteArray line;
    if (socket.state() == QAbstractSocket::ConnectedState && readClientLine(socket, &line)) {
        const qsizetype blank = line.indexOf(' ');
        if (blank > 0 && line.mid(blank + 1).trimmed() == "LOGOUT") {
            socket.write("* BYE scripted\r\n" + line.left(blank) + " OK LOGOUT completed\r\n");
            socket.waitForBytesWritten(kStepWaitMs);
            socket.disconnectFromHost();
        }
    }
    if (socket.state() != QAbstractSocket::UnconnectedState)
        socket.waitForDisconnected(kStepWaitMs);
}
