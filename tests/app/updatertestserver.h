#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>

#include <functional>

class QSslServer;
class QSslSocket;

// A small HTTPS server on the loopback interface for the update client's tests.
class UpdaterTestServer : public QObject
{
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers;  // names in lower case
        QByteArray body;
    };
    struct Response {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        // Sends the head and a first part of a long body, then nothing more.
        bool hold = false;
        // Never answers.
        bool silent = false;
    };

    explicit UpdaterTestServer(QObject *parent = nullptr);
    ~UpdaterTestServer() override;

    bool listen(const QSslCertificate &certificate, const QSslKey &key);
    quint16 port() const;
    QByteArray baseUrl(const QByteArray &path = "/") const;

    void setHandler(std::function<Response(const Request &)> handler) { m_handler = std::move(handler); }
    QList<Request> requests() const { return m_requests; }
    int openConnections() const;
    int handshakeErrors() const { return m_handshakeErrors; }

    // Makes a self-signed certificate for 127.0.0.1 with the openssl tool.
    static bool makeCertificate(const QString &folder, const QString &name, QSslCertificate *certificate,
                                QSslKey *key);

Q_SIGNALS:
    void requestReceived();

private:
    void onConnection();
    void onReadyRead(QSslSocket *socket);

    QSslServer *m_server = nullptr;
    QMap<QSslSocket *, QByteArray> m_buffers;
    QList<QPointer<QSslSocket>> m_sockets;
    QList<Request> m_requests;
    std::function<Response(const Request &)> m_handler;
    int m_handshakeErrors = 0;
};
