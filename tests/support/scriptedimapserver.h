#pragma once

#include "testcertificates.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QSemaphore>
#include <QString>
#include <QThread>

class QSslSocket;

// An IMAP peer on 127.0.0.1 that plays a fixed script on its own thread, for replies a real
// server never sends. It serves one connection; every wait in it is bounded.
class ScriptedImapServer
{
public:
    struct Step {
        enum Kind {
            Send,            // write bytes in one piece
            Drip,            // write bytes one at a time
            SendFiller,      // write count filler bytes ('x') in chunks
            ReadLine,        // read one client line into the record
            AnswerCommands,  // read count command lines, answer each "<tag> OK done"
            StartTls,        // server side of the TLS handshake
        };
        Kind kind;
        QByteArray bytes;
        qint64 count = 0;
    };
    static Step send(const QByteArray &bytes) { return {Step::Send, bytes}; }
    static Step drip(const QByteArray &bytes) { return {Step::Drip, bytes}; }
    static Step sendFiller(qint64 count) { return {Step::SendFiller, {}, count}; }
    static Step readLine() { return {Step::ReadLine, {}}; }
    static Step answerCommands(qint64 count) { return {Step::AnswerCommands, {}, count}; }
    static Step startTls() { return {Step::StartTls, {}}; }

    explicit ScriptedImapServer(const TestCertificates &certificates);
    ~ScriptedImapServer();

    // Listens on a free port and plays steps to the first client; false when it cannot listen.
    bool start(const QList<Step> &steps);
    // The same on a given address and port (the standard IMAP ports need root).
    bool start(const QList<Step> &steps, const QHostAddress &address, quint16 port);
    // A client has connected.
    bool hasClient() const;
    quint16 port() const { return m_port; }

    // Waits (bounded) until the script has ended and the client has gone.
    bool waitFinished(int ms = 30000);
    // The client lines read by ReadLine steps, with their line ends.
    QList<QByteArray> received() const;
    // Empty when every step ran.
    QString scriptError() const;

private:
    void run();
    bool play(QSslSocket &socket, const Step &step);

    TestCertificates m_certificates;
    QList<Step> m_steps;
    QThread *m_thread = nullptr;
    QSemaphore m_listening;
    quint16 m_port = 0;
    mutable QMutex m_mutex;
    QList<QByteArray> m_received;
    QString m_error;
    QHostAddress m_address = QHostAddress(QHostAddress::LocalHost);
    quint16 m_wantedPort = 0;
    bool m_hasClient = false;
};
