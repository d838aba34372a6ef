#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>

// A throw-away certificate authority and a "localhost" server certificate signed by it
// (names localhost and 127.0.0.1), made with the openssl tool in a folder of the caller.
class TestCertificates
{
public:
    // Writes ca.pem, server.pem and server.key into dir; false with error when openssl fails.
    // extraAddress, when given, is named in the server certificate as well.
    bool create(const QString &dir, QString *error, const QString &extraAddress = QString());

    QString caPath() const { return m_dir + QStringLiteral("/ca.pem"); }
    QString certificatePath() const { return m_dir + QStringLiteral("/server.pem"); }
    QString keyPath() const { return m_dir + QStringLiteral("/server.key"); }

    QSslCertificate ca() const { return m_ca; }
    QSslCertificate certificate() const { return m_certificate; }
    QSslKey key() const { return m_key; }

    // Adds ca to the process's default TLS configuration, so new sockets trust it.
    static void trustInProcess(const QSslCertificate &ca);

private:
    QString m_dir;
    QSslCertificate m_ca;
    QSslCertificate m_certificate;
    QSslKey m_key;
};
