#pragma once

#include "testcertificates.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>

#include <memory>

// A real IMAP server on loopback: Dovecot started as a child process in a temporary folder of
// its own, with a throw-away CA and a "localhost" certificate, stopped when the object goes.
// Implicit TLS listens on 127.0.0.1 and 127.0.0.2 (the latter is not named in the certificate),
// STARTTLS on 127.0.0.1. One user, whose password holds a double quote and a backslash.
class DovecotServer
{
public:
    static QString login() { return QStringLiteral("merovan"); }
    static QString password() { return QStringLiteral("pa\"ss\\word"); }

    DovecotServer();
    ~DovecotServer();
    DovecotServer(const DovecotServer &) = delete;
    DovecotServer &operator=(const DovecotServer &) = delete;

    // Makes the certificates, writes the configuration, starts Dovecot and waits (bounded)
    // until a TLS greeting arrives. False with error() when any of it fails, also when there
    // is no dovecot program.
    bool start();
    QString error() const { return m_error; }
    // The address the server listens on.
    QString address() const { return m_address; }

    quint16 tlsPort() const { return m_tlsPort; }
    quint16 startTlsPort() const { return m_startTlsPort; }
    const TestCertificates &certificates() const { return m_certificates; }

    // Appends message to INBOX; a fresh mailbox numbers its messages from UID 1.
    bool appendMessage(const QByteArray &message);
    // Removes every message of INBOX; UIDVALIDITY and the next UID stay.
    bool expungeAll();
    // Deletes INBOX with its messages and state, so that it numbers from UID 1 again, and
    // gives the new one uidValidity.
    bool recreateInbox(quint64 uidValidity);
    // The UIDVALIDITY of INBOX; 0 when it cannot be read.
    quint64 uidValidity();
    // The stored flags of a message of INBOX, without the session flag \Recent.
    QStringList flags(quint64 uid);
    // Everything the clients sent after login, from the server's raw logs.
    QByteArray clientInput() const;

private:
    bool prepare();
    bool writeConfiguration();
    bool launch();
    bool greets() const;
    bool runDoveadm(const QStringList &arguments, const QByteArray &input, QByteArray *output);
    void stop();

    QString m_dovecot;
    QString m_doveadm;
    QTemporaryDir m_dir;
    TestCertificates m_certificates;
    std::unique_ptr<QProcess> m_process;
    quint16 m_tlsPort = 0;
    quint16 m_startTlsPort = 0;
    QString m_address = QStringLiteral("127.0.0.1");
    QString m_error;
};
