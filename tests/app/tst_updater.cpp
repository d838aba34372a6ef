/*
 * Runs UpdaterController and Updater against local TLS test servers and checks the requests sent,
 * the signals emitted, the files left on disk and the log output. A typical test stores settings
 * with configure(), gives m_server a handler that picks a reply by request path, starts a check
 * through the controller and spins the event loop until checkFinished arrives. init() and
 * cleanup() run around each test function and each data row, so settings, cache directory, server
 * and window start fresh every time. Log messages are gathered in a global list while a test runs,
 * and cleanup() searches them for the credentials.
 */
#include "modalanswerer.h"
#include "updatercontroller.h"
#include "updater.h"
#include "updatersettings.h"
#include "updatertestserver.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>

#include <archive.h>
#include <archive_entry.h>
#include "teststart.h"

using Request = UpdaterTestServer::Request;
using Response = UpdaterTestServer::Response;

namespace {

const QString kPassword = QStringLiteral("s3cret-pass");
const QByteArray kToken = "tok-8c1f";

// Messages logged since the last init(); cleanup() reads them once the window and the server are
// gone.
QStringList g_messages;
QtMessageHandler g_previous = nullptr;

// Stores the message, then passes it on to the handler that was installed before.
// QTest::ignoreMessage() works inside Qt Test's own handler, so without the forwarding the
// expected warnings would not be matched.
void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    g_messages.append(message);
    if (g_previous)
        g_previous(type, context, message);
}

// Builds a zip holding one file, version.txt, entirely in memory. The buffer is fixed at 64 KiB,
// so the content has to stay small enough for the whole archive to fit.
QByteArray zipWithVersion(const QByteArray &version)
{
    QByteArray out(64 * 1024, '\0');
    size_t used = 0;
    archive *a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_open_memory(a, out.data(), size_t(out.size()), &used);
    archive_entry *entry = archive_entry_new();
    archive_entry_set_pathname(entry, "version.txt");
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    // The entry size has to be set before the header is written, because libarchive limits the
    // data of an entry to the size declared there.
    archive_entry_set_size(entry, version.size());
    archive_write_header(a, entry);
    archive_write_data(a, version.constData(), size_t(version.size()));
    archive_entry_free(entry);
    // Closing writes the zip's central directory and so still advances used. The buffer may be
    // truncated only after this, or the archive would lose its end.
    archive_write_close(a);
    archive_write_free(a);
    out.truncate(qsizetype(used));
    return out;
}

Response json(const QByteArray &body, int status = 200)
{
    Response response;
    response.status = status;
    response.body = body;
    response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    return response;
}

Response goodLogin()
{
    return json("{\"access_token\": \"" + kToken + "\"}");
}

// The service delivers the zip as base64 text, not as raw bytes. loginAndDownloadRequests() relies
// on this when it expects the saved file to have the size of the decoded zip.
Response goodPackage()
{
    Response response;
    response.body = zipWithVersion("1.0.0").toBase64();
    return response;
}

} // namespace

// The slots ending in _data supply the rows for the test of the same name. The certificates are
// made once for the whole run, while the three scoped pointers are replaced for each test.
class TestUpdater : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void loginAndDownloadRequests();
    void failures_data();
    void failures();
    void largeDownloadStoppedAndRemoved();
    void emptyPackageIdEndsAfterLogin();
    void cancelProgressDialog();
    void quitDuringRequest_data();
    void quitDuringRequest();
    void backgroundCheckOnceAfterFirstScan();
    void notConfigured_data();
    void notConfigured();
    void plainHttpRefused();
    void redirectToOtherOriginRefused();
    void untrustedCertificateRefused();

private:
    void configure(const QByteArray &baseUrl, const QString &packageId = QStringLiteral("pkg-1"));
    // Gives back a controller built on m_window. The Updater it creates later is a child of that
    // window, so resetting m_window in cleanup() destroys the Updater too.
    UpdaterController *makeController(int transferTimeout = 1500);
    // Has to match the cache root set in init() plus the organization and application names set in
    // initTestCase(). If one of them changes alone, the checks for a missing folder would pass
    // without testing anything.
    QString updateFolder() const { return m_dir->filePath(QStringLiteral("cache/TalvencoInstruments/Merovan/update")); }

    QTemporaryDir m_certDir;
    QSslCertificate m_trusted;
    QSslKey m_trustedKey;
    QSslCertificate m_untrusted;
    QSslKey m_untrustedKey;
    QScopedPointer<QTemporaryDir> m_dir;
    QScopedPointer<UpdaterTestServer> m_server;
    QScopedPointer<QWidget> m_window;
};

void TestUpdater::initTestCase()
{
    // Default-constructed QSettings objects take their storage location from these two names, so
    // they must be set before the first test touches the settings.
    QCoreApplication::setOrganizationName(QStringLiteral("TalvencoInstruments"));
    QCoreApplication::setApplicationName(QStringLiteral("Merovan"));
    QVERIFY(m_certDir.isValid());
    QVERIFY(UpdaterTestServer::makeCertificate(m_certDir.path(), QStringLiteral("trusted"), &m_trusted, &m_trustedKey));
    QVERIFY(UpdaterTestServer::makeCertificate(m_certDir.path(), QStringLiteral("untrusted"), &m_untrusted,
                                               &m_untrustedKey));
    // Only this process trusts the test certificate.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificate(m_trusted);
    // Connections pick up the default configuration when they are set up, so this has to happen
    // before the first request. The second certificate is deliberately not added;
    // untrustedCertificateRefused() needs it to be unknown.
    QSslConfiguration::setDefaultConfiguration(configuration);
    g_previous = qInstallMessageHandler(recordMessage);
}

void TestUpdater::init()
{
    g_messages.clear();
    m_dir.reset(new QTemporaryDir);
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("app"))));
    // Moves the cache location into the temporary directory. It must be set before an Updater
    // works out its folder, or a test would write to the user's real cache.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("cache"))));
    m_server.reset(new UpdaterTestServer);
    QVERIFY(m_server->listen(m_trusted, m_trustedKey));
    m_window.reset(new QWidget);
}

void TestUpdater::cleanup()
{
    // The window goes first, so the Updater is destroyed while its server still exists and
    // whatever it logs on the way out is part of the scan below.
    m_window.reset();
    m_server.reset();
    // Removes what configure() stored. notConfigured() depends on finding no service address left
    // over from an earlier test.
    QSettings().clear();
    m_dir.reset();
    // Neither the password nor the token ever reaches a log line.
    for (const QString &message : std::as_const(g_messages)) {
        QVERIFY2(!message.contains(kPassword), qPrintable(message));
        QVERIFY2(!message.contains(QString::fromLatin1(kToken)), qPrintable(message));
    }
}

// Writes the settings a check reads. An empty packageId is allowed and makes the check end after
// the login, see emptyPackageIdEndsAfterLogin().
void TestUpdater::configure(const QByteArray &baseUrl, const QString &packageId)
{
    QSettings settings;
    settings.setValue(UpdaterSettings::serviceUrlKey(), QString::fromLatin1(baseUrl));
    settings.setValue(UpdaterSettings::userNameKey(), QStringLiteral("svc-user"));
    settings.setValue(UpdaterSettings::packageIdKey(), packageId);
    settings.sync();
    QString error;
    QVERIFY2(UpdaterSettings::storePassword(kPassword, &error), qPrintable(error));
    // Reads the stored value back through a new QSettings object to prove that the password is not
    // kept as readable text.
    QVERIFY(!QSettings().value(UpdaterSettings::encryptedPasswordKey()).toString().contains(kPassword));
}

UpdaterController *TestUpdater::makeController(int transferTimeout)
{
    auto *controller = new UpdaterController(m_window.data());
    const QString exe = m_dir->filePath(QStringLiteral("app/merovan"));
    // The Updater does not exist yet at this point, so its setup is handed over as a callback. The
    // captures are by value because the callback runs after this function has returned.
    controller->setUpdaterSetup([exe, transferTimeout](Updater *updater) {
        updater->setExecutablePath(exe);
        updater->setTransferTimeout(transferTimeout);
    });
    return controller;
}

void TestUpdater::loginAndDownloadRequests()
{
    // The base address carries a path of its own, so this also checks joining: "/service/" plus
    // the login route must give "/service/api/Account/Login".
    configure(m_server->baseUrl("/service/"));
    m_server->setHandler([](const Request &request) {
        return request.path.endsWith("/Login") ? goodLogin() : goodPackage();
    });
    UpdaterController *controller = makeController();
    controller->startUpdateCheck(false);
    QVERIFY(controller->updater());
    // The spies can be attached only now, because the first check creates the Updater. Nothing is
    // missed, since the network replies are delivered by the event loop, which first runs inside
    // QTRY_COMPARE.
    QSignalSpy finished(controller->updater(), &Updater::checkFinished);
    QSignalSpy errors(controller->updater(), &Updater::errorOccurred);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(errors.count(), 0);

    const QList<Request> requests = m_server->requests();
    QCOMPARE(requests.size(), 2);
    const Request &login = requests.at(0);
    QCOMPARE(login.method, QByteArray("POST"));
    QCOMPARE(login.path, QByteArray("/service/api/Account/Login"));
    QCOMPARE(login.headers.value("content-type"), QByteArray("application/json"));
    QVERIFY(login.body.contains("\n    \""));  // indented
    const QJsonObject body = QJsonDocument::fromJson(login.body).object();
    // Compares the complete object, so an additional field in the login body would fail the test
    // as well as a missing one.
    QCOMPARE(body, QJsonObject({{"UserName", "svc-user"}, {"Password", kPassword}}));

    const Request &download = requests.at(1);
    QCOMPARE(download.method, QByteArray("GET"));
    QCOMPARE(download.path, QByteArray("/service/api/Downloads/pkg-1"));
    QCOMPARE(download.headers.value("authorization"), "Bearer " + kToken);
    QCOMPARE(download.headers.value("user-agent"), QByteArray("pyx-updater/1.0"));

    // The file must have the size of the raw zip. Base64 text is about a third longer, so saving
    // the body without decoding it would be noticed.
    QCOMPARE(QFile(updateFolder() + QStringLiteral("/pkg-1.zip")).size(), zipWithVersion("1.0.0").size());
    QVERIFY(!controller->updateCheckRunning());
}

void TestUpdater::failures_data()
{
    // The number serves both as the index of the request that goes wrong and, plus one, as the
    // count of requests the server should see.
    QTest::addColumn<int>("failingRequest");  // 0 login, 1 download
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QString>("message");

    // Messages ending in a colon and a space are prefixes; the network error text that follows is
    // not compared.
    QTest::newRow("login refused") << 0 << 401 << QByteArray("{}") << false << "Login failed: ";
    QTest::newRow("login silent") << 0 << 200 << QByteArray() << true << "Login failed: ";
    QTest::newRow("login not json") << 0 << 200 << QByteArray("<html>") << false << "Login response is not JSON";
    // Covers three stages of reading a login reply: text that is no JSON, valid JSON whose top
    // level is not an object, and an object whose token is not a non-empty string.
    QTest::newRow("login array") << 0 << 200 << QByteArray("[{\"access_token\":\"x\"}]") << false
                                 << "Login response is not JSON";
    QTest::newRow("token is a number") << 0 << 200 << QByteArray("{\"access_token\": 42}") << false
                                       << "No token in login response";
    QTest::newRow("token empty") << 0 << 200 << QByteArray("{\"access_token\": \"\"}") << false
                                 << "No token in login response";
    QTest::newRow("download not found") << 1 << 404 << QByteArray("gone") << false << "Download failed: ";
    QTest::newRow("download silent") << 1 << 200 << QByteArray() << true << "Download failed: ";
}

void TestUpdater::failures()
{
    QFETCH(int, failingRequest);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, silent);
    QFETCH(QString, message);

    configure(m_server->baseUrl());
    m_server->setHandler([&](const Request &request) {
        // With failingRequest 1, the login has index 0 and gets the good reply, then the download
        // has index 1 and gets the row's reply, which makes two requests. With failingRequest 0
        // the login itself fails and no download may follow.
        const int index = request.path.endsWith("/Login") ? 0 : 1;
        if (index != failingRequest)
            return index == 0 ? goodLogin() : goodPackage();
        Response response = json(body, status);
        response.silent = silent;
        return response;
    });
    UpdaterController *controller = makeController();
    // This signal belongs to the controller, so the spy can and must be in place before the start;
    // the change to true would otherwise be missed.
    QSignalSpy busy(controller, &UpdaterController::updateCheckRunningChanged);
    // Must be registered before the message is logged, and the test fails if the message does not
    // come. The pattern has a quote after the colon because QDebug prints a QString in quotes, and
    // the text is escaped since it is matched literally.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^Updater error: \"") + QRegularExpression::escape(message)));
    controller->startUpdateCheck(false);
    QSignalSpy finished(controller->updater(), &Updater::checkFinished);
    QSignalSpy errors(controller->updater(), &Updater::errorOccurred);
    // Waits up to 10 seconds instead of the default 5, to leave room for the rows that end by the
    // transfer timeout.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);

    QCOMPARE(errors.count(), 1);
    QVERIFY2(errors.first().first().toString().startsWith(message), qPrintable(errors.first().first().toString()));
    QCOMPARE(m_server->requests().size(), failingRequest + 1);
    // The busy notice went on and off again.
    QCOMPARE(busy.count(), 2);
    QCOMPARE(busy.at(0).first().toBool(), true);
    QCOMPARE(busy.at(1).first().toBool(), false);
    // A failed check must not even leave an empty folder behind.
    QVERIFY(!QFile::exists(updateFolder()));
}

void TestUpdater::largeDownloadStoppedAndRemoved()
{
    // The body goes to disk as it comes; past the bound the transfer stops and nothing stays.
    configure(m_server->baseUrl());
    m_server->setHandler([](const Request &request) {
        if (request.path.endsWith("/Login"))
            return goodLogin();
        Response response = goodPackage();
        // 3 << 20 is 3145728 bytes, against a limit of 1 << 20, or 1048576. The letter A is valid
        // base64, and the decoded size would be 2359296 bytes, so the limit is passed whichever of
        // the two is counted.
        response.body = QByteArray(3 << 20, 'A');
        return response;
    });
    // Does not use makeController(), because the callback has to lower the package limit and
    // leaves the transfer timeout at its default.
    auto *controller = new UpdaterController(m_window.data());
    const QString exe = m_dir->filePath(QStringLiteral("app/merovan"));
    controller->setUpdaterSetup([exe](Updater *updater) {
        updater->setExecutablePath(exe);
        updater->setMaxPackageBytesForTesting(qint64(1) << 20);
    });
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Updater error: \"Update package too large")));
    controller->startUpdateCheck(false);
    QSignalSpy finished(controller->updater(), &Updater::checkFinished);
    QSignalSpy errors(controller->updater(), &Updater::errorOccurred);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().first().toString(), QStringLiteral("Update package too large (more than 1 MiB)"));
    // Hidden entries are included so that a leftover partial file with a dot name is found too.
    // The list is also empty if the folder does not exist, so this accepts both outcomes, unlike
    // failures().
    QCOMPARE(QDir(updateFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

// With no package to fetch, a successful login is the whole check: one request, one checkFinished,
// no error and no progress dialog, even though the start asked for true as in
// cancelProgressDialog().
void TestUpdater::emptyPackageIdEndsAfterLogin()
{
    configure(m_server->baseUrl(), QString());
    m_server->setHandler([](const Request &) { return goodLogin(); });
    UpdaterController *controller = makeController();
    controller->startUpdateCheck(true);
    QSignalSpy finished(controller->updater(), &Updater::checkFinished);
    QSignalSpy errors(controller->updater(), &Updater::errorOccurred);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(errors.count(), 0);
    QCOMPARE(m_server->requests().size(), 1);
    QVERIFY(!controller->updater()->progressDialog());
}

void TestUpdater::cancelProgressDialog()
{
    configure(m_server->baseUrl());
    m_server->setHandler([](const Request &request) {
        if (request.path.endsWith("/Login"))
            return goodLogin();
        Response response;
        // Keeps the download pending, so that the dialog stays up until the test presses its
        // button.
        response.hold = true;
        return response;
    });
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.data()));
    // The long timeout rules out that the transfer ends by itself before the click. The error
    // would start with the same words and the test could not tell the two apart.
    UpdaterController *controller = makeController(60000);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Updater error: \"Download failed: ")));
    controller->startUpdateCheck(true);
    Updater *updater = controller->updater();
    QSignalSpy finished(updater, &Updater::checkFinished);
    QSignalSpy errors(updater, &Updater::errorOccurred);

    QTRY_VERIFY(updater->progressDialog());
    // A QPointer turns null when the dialog is deleted, so it does not dangle once the cancelled
    // check removes the dialog.
    QPointer<QProgressDialog> dialog = updater->progressDialog();
    QCOMPARE(dialog->parentWidget(), m_window.data());
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    QCOMPARE(dialog->labelText(), QStringLiteral("Downloading update..."));
    // The dialog may appear before the download request reaches the server. Waiting for the second
    // request makes sure that the click interrupts a running transfer.
    QTRY_COMPARE(m_server->requests().size(), 2);

    QPushButton *cancel = dialog->findChild<QPushButton *>();
    QVERIFY(cancel);
    QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
    cancel->click();
    QTRY_COMPARE(finished.count(), 1);
    // Cancelling takes the same route as a failed download: one error, one checkFinished, and the
    // dialog and update folder gone.
    QCOMPARE(errors.count(), 1);
    QVERIFY(errors.first().first().toString().startsWith(QStringLiteral("Download failed: ")));
    QVERIFY(!updater->progressDialog());
    QVERIFY(!QFile::exists(updateFolder()));
}

void TestUpdater::quitDuringRequest_data()
{
    QTest::addColumn<bool>("duringDownload");
    QTest::newRow("login") << false;
    QTest::newRow("download") << true;
}

void TestUpdater::quitDuringRequest()
{
    QFETCH(bool, duringDownload);
    configure(m_server->baseUrl());
    // In the login row the login is held, so the server sees one request. In the download row the
    // login is answered and the download is held, which makes two.
    m_server->setHandler([&](const Request &request) {
        if (request.path.endsWith("/Login") && duringDownload)
            return goodLogin();
        Response response;
        response.hold = true;
        return response;
    });
    UpdaterController *controller = makeController(60000);
    controller->startUpdateCheck(true);
    Updater *updater = controller->updater();
    QSignalSpy finished(updater, &Updater::checkFinished);
    QSignalSpy errors(updater, &Updater::errorOccurred);
    QTRY_COMPARE(m_server->requests().size(), duringDownload ? 2 : 1);
    // One connection is expected in both rows. Waiting for it gives the later wait for 0 a
    // meaning: shutdown() really closed something.
    QTRY_COMPARE(m_server->openConnections(), 1);
    QCOMPARE(updater->activeReplyCount(), 1);

    updater->shutdown();  // what the application's aboutToQuit runs
    QCOMPARE(updater->activeReplyCount(), 0);
    QVERIFY(!updater->progressDialog());
    QTRY_COMPARE(m_server->openConnections(), 0);
    // Objects released with deleteLater() are deleted here at once, and the next line delivers
    // whatever is still queued. A late signal from an aborted reply would therefore show up before
    // the counts are compared.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    // Unlike a cancel, a shutdown is silent: neither an error nor checkFinished may be emitted.
    QCOMPARE(finished.count(), 0);
    QCOMPARE(errors.count(), 0);

    // Every entry point is dead now.
    updater->fetchUpdateByGuid(QStringLiteral("pkg-1"));
    QCOMPARE(updater->activeReplyCount(), 0);
    QCOMPARE(finished.count(), 0);
}

void TestUpdater::backgroundCheckOnceAfterFirstScan()
{
    configure(m_server->baseUrl());
    m_server->setHandler([](const Request &request) {
        return request.path.endsWith("/Login") ? goodLogin() : goodPackage();
    });
    UpdaterController *controller = makeController();
    QSignalSpy busy(controller, &UpdaterController::updateCheckRunningChanged);
    QVERIFY(!controller->updater());  // created by the first check only

    controller->onAllScansFinished();
    QVERIFY(controller->startupUpdateCheckStarted());
    // Read without running the event loop, so the check has to be marked as running before
    // onAllScansFinished() returns.
    QVERIFY(controller->updateCheckRunning());
    QCOMPARE(busy.count(), 1);
    QVERIFY(controller->updater());
    QCOMPARE(controller->updater()->parent(), m_window.data());
    QTRY_VERIFY(!controller->updateCheckRunning());
    // One change to true and one to false. The count must still be 2 after the later scans, which
    // shows that no second check came and went.
    QCOMPARE(busy.count(), 2);
    QCOMPARE(m_server->requests().size(), 2);

    // Later scans start nothing.
    Updater *first = controller->updater();
    controller->onAllScansFinished();
    controller->onAllScansFinished();
    QVERIFY(!controller->updateCheckRunning());
    QCOMPARE(busy.count(), 2);
    QCOMPARE(controller->updater(), first);
    QCOMPARE(m_server->requests().size(), 2);
}

void TestUpdater::notConfigured_data()
{
    QTest::addColumn<bool>("interactive");
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("background") << false << QStringList();
    // Each expected entry is the box title, a line break and the box text, the form in which
    // ModalAnswerer::seen() reports a message box.
    QTest::newRow("interactive") << true << QStringList{"Check update\nNo update service is configured."};
}

// Skips configure() on purpose. The same missing settings must give a message box when the user
// asked for the check and just a log line when it came from the scans.
void TestUpdater::notConfigured()
{
    QFETCH(bool, interactive);
    QFETCH(QStringList, boxes);
    UpdaterController *controller = makeController();
    ModalAnswerer answerer;
    // Has to be prepared before the check starts, because a modal box blocks the call that opens
    // it until it is answered.
    answerer.answerAll({QStringLiteral("OK")});
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("not configured")));
    if (interactive)
        controller->checkForUpdates();
    else
        controller->onAllScansFinished();
    QCOMPARE(answerer.seen(), boxes);
    QVERIFY(!controller->updater());
    QVERIFY(!controller->updateCheckRunning());
    QCOMPARE(m_server->requests().size(), 0);
}

void TestUpdater::plainHttpRefused()
{
    // Same host and port as the running server, with only the scheme changed, so the scheme is
    // what the refusal has to be based on.
    configure("http://127.0.0.1:" + QByteArray::number(m_server->port()) + "/");
    UpdaterController *controller = makeController();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Updater error: \"Update service address is not https")));
    controller->startUpdateCheck(false);
    // Checked straight after the start, with no waiting: the address is rejected before anything
    // asynchronous begins.
    QVERIFY(!controller->updateCheckRunning());
    QCOMPARE(m_server->requests().size(), 0);
}

void TestUpdater::redirectToOtherOriginRefused()
{
    UpdaterTestServer other;
    // Uses the accepted certificate, so a TLS error cannot be what stops the redirect. The two
    // servers differ in their port, which is enough to make them different origins.
    QVERIFY(other.listen(m_trusted, m_trustedKey));
    other.setHandler([](const Request &) { return goodLogin(); });
    configure(m_server->baseUrl());
    const QByteArray target = other.baseUrl("/api/Account/Login");
    m_server->setHandler([target](const Request &) {
        Response response;
        // A 307 keeps the method and the body, so following it would send the login with its
        // password to the other server.
        response.status = 307;
        response.headers.append(qMakePair(QByteArray("Location"), target));
        return response;
    });
    UpdaterController *controller = makeController();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Updater error: \"Login failed: ")));
    controller->startUpdateCheck(false);
    QSignalSpy finished(controller->updater(), &Updater::checkFinished);
    QSignalSpy errors(controller->updater(), &Updater::errorOccurred);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(errors.count(), 1);
    QVERIFY2(errors.first().first().toString().contains(QStringLiteral("redirect"), Qt::CaseInsensitive),
             qPrintable(errors.first().first().toString()));
    QCOMPARE(m_server->requests().size(), 1);
    // The decisive check: the other server would have answered with a good login, but no request
    // may reach it.
    QCOMPARE(other.requests().size(), 0);
}

void TestUpdater::untrustedCertificateRefused()
{
    UpdaterTestServer stranger;
    // The certificate is as valid as the other one except that its issuer is not in the default
    // configuration.
    QVERIFY(stranger.listen(m_untrusted, m_untrustedKey));
    stranger.setHandler([](const Request &) { return goodLogin(); });
    configure(stranger.baseUrl());
    UpdaterController *controller = makeController();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Updater error: \"Login failed: ")));
    controller->startUpdateCheck(false);
    QSignalSpy finished(controller->updater(), &Updater::checkFinished);
    QSignalSpy errors(controller->updater(), &Updater::errorOccurred);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(errors.count(), 1);
    // The text must name SSL, so that a plain connection failure does not pass for a rejected
    // certificate.
    QVERIFY2(errors.first().first().toString().contains(QStringLiteral("SSL")),
             qPrintable(errors.first().first().toString()));
    // The handshake fails before any HTTP is sent, so the password does not leave the client.
    QCOMPARE(stranger.requests().size(), 0);
}

// The test class is declared in a .cpp with Q_OBJECT, so its moc code has to be included below,
// after the class definition.
MEROVAN_TEST_MAIN(TestUpdater)
#include "tst_updater.moc"
