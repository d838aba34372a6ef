/*
 * Answers HTTPS requests on the loopback interface and records what it was sent. After listen()
 * the QSslServer finishes each TLS handshake, onConnection() takes the socket over, and
 * onReadyRead() collects its bytes in m_buffers until one whole request is there. The request then
 * goes to m_requests and to the handler, whose Response decides between a full answer, a stalled
 * one and none. It all runs on signals, so the owning thread's event loop must turn while a client
 * waits.
 */
#include "updatertestserver.h"

#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>

UpdaterTestServer::UpdaterTestServer(QObject *parent)
    : QObject(parent)
    , m_server(new QSslServer(this))
{
    // QSslServer queues a socket only once it is encrypted, so onConnection() never sees one in
    // mid-handshake.
    connect(m_server, &QSslServer::pendingConnectionAvailable, this, &UpdaterTestServer::onConnection);
    connect(m_server, &QSslServer::handshakeInterruptedOnError, this, [this] { ++m_handshakeErrors; });
    connect(m_server, &QSslServer::errorOccurred, this, [this] { ++m_handshakeErrors; });
}

UpdaterTestServer::~UpdaterTestServer() = default;

bool UpdaterTestServer::listen(const QSslCertificate &certificate, const QSslKey &key)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate);
    configuration.setPrivateKey(key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server->setSslConfiguration(configuration);
    // No port is given, so the system picks a free one; port() and baseUrl() are useful only after
    // this succeeds.
    return m_server->listen(QHostAddress::LocalHost);
}

quint16 UpdaterTestServer::port() const
{
    return m_server->serverPort();
}

QByteArray UpdaterTestServer::baseUrl(const QByteArray &path) const
{
    return "https://127.0.0.1:" + QByteArray::number(port()) + path;
}

int UpdaterTestServer::openConnections() const
{
    int count = 0;
    // Sockets delete themselves after disconnecting, which turns their QPointer null. Those still
    // closing exist but are not counted.
    for (const QPointer<QSslSocket> &socket : m_sockets)
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            ++count;
    return count;
}

void UpdaterTestServer::onConnection()
{
    // One signal may stand for several queued connections, so the queue is emptied.
    while (m_server->hasPendingConnections()) {
        auto *socket = qobject_cast<QSslSocket *>(m_server->nextPendingConnection());
        if (!socket)
            continue;
        m_sockets.append(socket);
        connect(socket, &QSslSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        // The pointer serves only as a key here, as the socket is already being destroyed. Without
        // the removal, a new socket at the same address would inherit the old bytes.
        connect(socket, &QObject::destroyed, this, [this, socket] { m_buffers.remove(socket); });
        // Bytes that arrived before the connect above raised readyRead unheard, so they are read
        // now.
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void UpdaterTestServer::onReadyRead(QSslSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    // A request may come in pieces. Until the blank line that ends the head is there, the bytes
    // stay in the buffer for the next call.
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    Request request;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines.at(i).indexOf(':');
        if (colon > 0)
            request.headers.insert(lines.at(i).left(colon).trimmed().toLower(), lines.at(i).mid(colon + 1).trimmed());
    }
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    // The 4 is the length of the blank line's separator: with headEnd at 50 and a Content-Length
    // of 10, 64 bytes must be there.
    if (buffer.size() < headEnd + 4 + length)
        return;
    request.body = buffer.mid(headEnd + 4, length);
    buffer.remove(0, headEnd + 4 + length);
    m_requests.append(request);

    Response response;
    if (m_handler) {
        response = m_handler(request);
    } else {
        response.status = 404;
        response.body = "not found";
    }
    // The request is already in m_requests, but nothing has been written yet, so a slot can look
    // at it before the client gets an answer.
    emit requestReceived();
    if (response.silent)
        return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
    for (const auto &header : response.headers)
        head += header.first + ": " + header.second + "\r\n";
    // Only 1000 of the 10000000 announced bytes are sent and the socket stays open, so the client
    // keeps waiting for the rest.
    if (response.hold) {
        head += "Content-Length: 10000000\r\n\r\n";
        socket->write(head + QByteArray(1000, 'A'));
        return;
    }
    head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\nConnection: close\r\n\r\n";
    socket->write(head + response.body);
    // Closes only after the pending bytes have been written.
    socket->disconnectFromHost();
}

bool UpdaterTestServer::makeCertificate(const QString &folder, const QString &name, QSslCertificate *certificate,
                                        QSslKey *key)
{
    const QString keyPath = folder + '/' + name + QStringLiteral(".key");
    const QString certPath = folder + '/' + name + QStringLiteral(".pem");
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                   keyPath, "-out", certPath, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                   "subjectAltName=IP:127.0.0.1,DNS:localhost"});
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        return false;
    QFile certFile(certPath);
    QFile keyFile(keyPath);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
        return false;
    *certificate = QSslCertificate(certFile.readAll(), QSsl::Pem);
    *key = QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem);
    // Text that cannot be parsed gives null objects rather than an error.
    return !certificate->isNull() && !key->isNull();
}
