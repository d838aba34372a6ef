/*
 * Makes a certificate authority and a server certificate by running the openssl tool in a given
 * folder, then loads the results into Qt objects. create() works in a fixed order, since each step
 * reads files left by earlier ones: extension file, self-signed authority, server key with its
 * request, and the signing. The first failure stops it with a text in error. Trusting the
 * authority is a separate call that create() does not make.
 */
#include "testcertificates.h"

#include <QFile>
#include <QProcess>
#include <QSslConfiguration>

static bool runOpenssl(const QString &dir, const QStringList &arguments, QString *error)
{
    QProcess process;
    process.setWorkingDirectory(dir);
    // Puts stderr into what readAll() returns, so the failure text carries openssl's own
    // complaint.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // With an empty input, a prompt meets end of file instead of waiting for a user.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QStringLiteral("openssl"), arguments);
    // Also false when the program cannot be started, so a missing openssl ends here too.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        *error = QStringLiteral("openssl did not finish: %1").arg(process.errorString());
        return false;
    }
    // The exit code means something only after a normal exit, so a crash is tested first.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = QStringLiteral("openssl %1 failed: %2")
                     .arg(arguments.value(0), QString::fromLocal8Bit(process.readAll()));
        return false;
    }
    return true;
}

static QByteArray readAll(const QString &path)
{
    QFile file(path);
    // An unreadable file gives empty data, which becomes a null certificate or key and is caught
    // at the end of create().
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool TestCertificates::create(const QString &dir, QString *error, const QString &extraAddress)
{
    // The path getters build on this, so it is set before they are used; it stays set when a later
    // step fails.
    m_dir = dir;
    {
        // The enclosing block closes the file, which flushes it to disk before openssl reads it.
        QFile extensions(dir + QStringLiteral("/server.ext"));
        if (!extensions.open(QIODevice::WriteOnly)) {
            *error = extensions.errorString();
            return false;
        }
        QByteArray names = "subjectAltName=DNS:localhost,IP:127.0.0.1";
        // Added as an IP entry, so it must be a numeric address and not a host name.
        if (!extraAddress.isEmpty())
            names += ",IP:" + extraAddress.toLatin1();
        extensions.write(names + "\n");
        extensions.write("basicConstraints=CA:FALSE\n"
                         "keyUsage=digitalSignature,keyEncipherment\n"
                         "extendedKeyUsage=serverAuth\n");
    }
    // -nodes leaves the keys unencrypted, so neither openssl nor QSslKey needs a passphrase.
    const QStringList ecKey = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                               QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    if (!runOpenssl(dir,
                    QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ecKey
                        + QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                                      QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("3"),
                                      QStringLiteral("-subj"), QStringLiteral("/CN=Merovan Test CA"),
                                      QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                                      QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
                    error))
        return false;
    if (!runOpenssl(dir,
                    QStringList{QStringLiteral("req")} + ecKey
                        + QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"),
                                      QStringLiteral("server.csr"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost")},
                    error))
        return false;
    // The extensions enter the certificate here, from server.ext; the request made above does not
    // carry them.
    if (!runOpenssl(dir,
                    {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("server.csr"),
                     QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                     QStringLiteral("-CAcreateserial"), QStringLiteral("-days"), QStringLiteral("3"),
                     QStringLiteral("-extfile"), QStringLiteral("server.ext"), QStringLiteral("-out"),
                     QStringLiteral("server.pem")},
                    error))
        return false;

    m_ca = QSslCertificate(readAll(caPath()), QSsl::Pem);
    m_certificate = QSslCertificate(readAll(certificatePath()), QSsl::Pem);
    // The algorithm must match the key type requested above, or the key loads as null.
    m_key = QSslKey(readAll(keyPath()), QSsl::Ec, QSsl::Pem);
    if (m_ca.isNull() || m_certificate.isNull() || m_key.isNull()) {
        *error = QStringLiteral("the made certificates cannot be read");
        return false;
    }
    return true;
}

void TestCertificates::trustInProcess(const QSslCertificate &ca)
{
    // Changes a copy and sets it back as the default. Sockets created earlier keep their old
    // configuration, so call this first.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificate(ca);
    QSslConfiguration::setDefaultConfiguration(configuration);
}
