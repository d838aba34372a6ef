#pragma once

#include "testcertificates.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QSemaphore>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>

class QSslSocket;

// An IMAP peer on 127.0.0.1 that plays a fixed script on its own thread, for replies a real
// server never sends. It serves one connection; every wait in it is bounded. Destroyed while
// the script still runs (the test gave up early, or its client never came), it stops the
// script and fails the running test with what the script was waiting for.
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
    // Stops the script (bounded). Empty when it had ended by itself, else what it was
    // waiting for when it was stopped.
    QString stop();

private:
    void run();
    bool play(QSslSocket &socket, const Step &step);
    bool readClientLine(QSslSocket &socket, QByteArray *line) const;
    bool waitWritten(QSslSocket &socket) const;
    // Waits in short slices, so that a stop is seen at once; false when stopped, when `failed`
    // says that waiting longer is pointless, or after the step's time.
    bool waitSliced(const std::function<bool(int)> &wait, const std::function<bool()> &failed) const;
    void setPhase(const QString &phase);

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
    QString m_phase;
    std::atomic<bool> m_stop{false};
    // A wait of the script saw the stop.
    mutable std::atomic<bool> m_cutShort{false};
};
