/*
 * Logs in to the update service, streams the package to a file on disk and hands that file on for
 * installation. The chain runs on signals: doLogin posts the credentials, onLoginFinished stores
 * the token and starts downloadUpdateArchive, onArchiveData writes each part as it arrives, and
 * onArchiveFinished closes the file and passes its path on. The handlers share one download file
 * with its byte count and refusal text, one progress dialog and the list of active replies. After
 * shutdown, which cannot be undone, the entry points and handlers return without doing anything.
 */
#include "updater.h"
#include "dialogplacement.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProgressDialog>
#include <QWidget>

#include <limits>

// The cancel flag is held through a shared pointer so that a worker can still read it after this
// object is gone. Without an application object the executable path stays empty until
// setExecutablePath is called.
Updater::Updater(QObject *parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
    , m_extractCancel(std::make_shared<std::atomic_bool>(false))
{
    if (QCoreApplication *app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, this, &Updater::shutdown);
        m_executablePath = QCoreApplication::applicationFilePath();
    }
}

Updater::~Updater()
{
    // Does nothing if aboutToQuit has already triggered the shutdown.
    shutdown();
}

void Updater::setParentWidget(QWidget *widget)
{
    m_parentWidget = widget;
}

void Updater::setCredentials(const QString &userName, const QString &password)
{
    m_userName = userName;
    m_password = password;
}

void Updater::setServiceUrl(const QUrl &url)
{
    m_serviceUrl = url;
}

void Updater::setTransferTimeout(int milliseconds)
{
    // Read when a request is prepared, so a change affects later requests only. Zero switches Qt's
    // timeout off.
    m_transferTimeoutMs = milliseconds;
}

void Updater::setExecutablePath(const QString &path)
{
    m_executablePath = path;
}

void Updater::setQuitHandler(std::function<void()> handler)
{
    m_quitHandler = std::move(handler);
}

void Updater::fetchUpdateByGuid(const QString &packageId)
{
    if (m_shuttingDown)
        return;
    doLogin(packageId, true);
}

void Updater::checkUpdateByGuidInBackground(const QString &packageId)
{
    if (m_shuttingDown)
        return;
    doLogin(packageId, false);
}

// The error goes out before checkFinished, so a listener knows the reason by the time the check
// ends. Callers return right after this, which keeps it to one pair of signals per failure.
void Updater::fail(const QString &message)
{
    emit errorOccurred(message);
    emit checkFinished();
}

bool Updater::serviceUrlUsable()
{
    if (!m_serviceUrl.isValid() || m_serviceUrl.isEmpty()) {
        fail(QStringLiteral("Update service address is not set"));
        return false;
    }
    // Credentials and the package must never travel in the clear.
    if (m_serviceUrl.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0
        || m_serviceUrl.host().isEmpty()) {
        // The address is shown without user name and password, because the message may end up on
        // screen or in a log.
        fail(QStringLiteral("Update service address is not https: %1")
                 .arg(m_serviceUrl.toDisplayString(QUrl::RemoveUserInfo)));
        return false;
    }
    return true;
}

// Text is joined instead of resolving a relative URL, which would drop the last path segment of a
// base without a closing slash. A base path of "/app" thus gives "/app/api/Account/Login". The
// path must already be percent-encoded.
QUrl Updater::serviceEndpoint(const QString &path) const
{
    QString base = m_serviceUrl.toString(QUrl::FullyEncoded);
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return QUrl(base + path, QUrl::StrictMode);
}

void Updater::prepareRequestPolicy(QNetworkRequest &request) const
{
    // A redirect may not carry the password or the token to another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setTransferTimeout(m_transferTimeoutMs);
}

// An empty packageId makes this a login only: the token is stored and checkFinished follows. The
// interactive flag is merely passed along, and decides later whether a progress dialog appears.
void Updater::doLogin(const QString &packageId, bool interactive)
{
    if (m_shuttingDown)
        return;
    if (!serviceUrlUsable())
        return;

    QNetworkRequest request(serviceEndpoint(QStringLiteral("api/Account/Login")));
    prepareRequestPolicy(request);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QJsonObject body;
    body.insert(QStringLiteral("UserName"), m_userName);
    body.insert(QStringLiteral("Password"), m_password);

    QNetworkReply *reply = registerReply(m_network->post(request, QJsonDocument(body).toJson(QJsonDocument::Indented)));
    if (!reply)
        return;
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, packageId, interactive] { onLoginFinished(reply, packageId, interactive); });
}

void Updater::onLoginFinished(QNetworkReply *reply, const QString &packageId, bool interactive)
{
    // Taken off the list first, so a shutdown from here on does not touch this reply. Deletion is
    // deferred because the reply is still emitting its finished signal.
    unregisterReply(reply);
    reply->deleteLater();
    if (m_shuttingDown)
        return;

    if (reply->error() != QNetworkReply::NoError) {
        fail(QStringLiteral("Login failed: %1").arg(reply->errorString()));
        return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
    if (!document.isObject()) {
        fail(QStringLiteral("Login response is not JSON"));
        return;
    }
    // A missing value or one that is not a string also gives an empty text, so the test below
    // covers those cases.
    const QString token = document.object().value(QLatin1String("access_token")).toString();
    if (token.isEmpty()) {
        fail(QStringLiteral("No token in login response"));
        return;
    }
    m_accessToken = token;
    if (!packageId.isEmpty())
        downloadUpdateArchive(packageId, interactive);
    else
        emit checkFinished();
}

void Updater::downloadUpdateArchive(const QString &packageId, bool interactive)
{
    if (m_shuttingDown)
        return;
    // Checked again because this method is public and can be called without doLogin.
    if (!serviceUrlUsable())
        return;
    // The identifier also names the saved archive, so it must be a plain name.
    if (packageId.isEmpty() || packageId == QLatin1String(".") || packageId == QLatin1String("..")
        || packageId.contains(QLatin1Char('/')) || packageId.contains(QLatin1Char('\\'))) {
        fail(QStringLiteral("Invalid package identifier"));
        return;
    }

    // Encoding keeps characters such as "?" or "#" from ending the path: "a#b" is requested as
    // "a%23b".
    const QString path = QStringLiteral("api/Downloads/") + QString::fromLatin1(QUrl::toPercentEncoding(packageId));
    QNetworkRequest request(serviceEndpoint(path));
    prepareRequestPolicy(request);
    request.setRawHeader(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + m_accessToken.toUtf8());
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("pyx-updater/1.0"));

    // The body goes to disk as it arrives, never whole into memory.
    dropDownload();
    m_downloadPath = updateFolder() + QLatin1Char('/') + packageId + QStringLiteral(".download");
    m_downloadedBytes = 0;
    m_downloadRefusal.clear();

    QNetworkReply *reply = registerReply(m_network->get(request));
    if (!reply)
        return;
    // With a full buffer of 1 MiB, Qt stops taking data from the network until onArchiveData has
    // read some. That bounds the memory used when the disk is slower than the line.
    reply->setReadBufferSize(qint64(1) << 20);
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { onArchiveData(reply); });
    if (interactive) {
        createProgressDialog(tr("Downloading update..."));
        connect(reply, &QNetworkReply::downloadProgress, this, &Updater::onDownloadProgress);
        // Canceling aborts the reply, which then finishes with an error, so the clean-up takes the
        // same way through onArchiveFinished as a failed transfer.
        if (m_progressDialog)
            connect(m_progressDialog, &QProgressDialog::canceled, reply, &QNetworkReply::abort);
    }
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, packageId, interactive] { onArchiveFinished(reply, packageId, interactive); });
}

void Updater::onDownloadProgress(qint64 received, qint64 total)
{
    if (m_shuttingDown || !m_progressDialog)
        return;
    // QProgressDialog counts in int; scale large packages down.
    int shift = 0;
    // Both values are shifted by the same amount, so their ratio holds. A total of 3 GiB
    // (3221225472) exceeds the int range and is halved once to 1610612736. An unknown total of -1
    // stays negative and leaves the maximum alone.
    while ((total >> shift) > std::numeric_limits<int>::max() || (received >> shift) > std::numeric_limits<int>::max())
        ++shift;
    if (total > 0)
        m_progressDialog->setMaximum(int(total >> shift));
    m_progressDialog->setValue(int(received >> shift));
}

void Updater::onArchiveFinished(QNetworkReply *reply, const QString &packageId, bool interactive)
{
    unregisterReply(reply);
    closeProgressDialog();
    reply->deleteLater();
    if (m_shuttingDown)
        return;

    // Fetches what is still buffered, since the last bytes need not have had a readyRead of their
    // own.
    const bool whole = onArchiveData(reply);
    // For an empty body no file has been opened yet; openDownload creates one here so that the
    // code below has a file to close and pass on.
    if (!whole || reply->error() != QNetworkReply::NoError || (!m_download && !openDownload())) {
        const QString refusal = m_downloadRefusal;
        dropDownload();
        fail(!refusal.isEmpty() ? refusal : QStringLiteral("Download failed: %1").arg(reply->errorString()));
        return;
    }
    const QString path = m_download->fileName();
    // Flushed separately because close returns no result, and a full disk may show itself only
    // now.
    const bool flushed = m_download->flush();
    m_download->close();
    m_download.reset();
    if (!flushed) {
        QFile::remove(path);
        fail(QStringLiteral("Failed to save update archive"));
        return;
    }
    installDownloadedFile(path, packageId, interactive);
}

bool Updater::openDownload()
{
    if (!QDir().mkpath(QFileInfo(m_downloadPath).absolutePath())) {
        m_downloadRefusal = QStringLiteral("Failed to create temp folder");
        return false;
    }
    // On failure the object is reset, so a non-null m_download means an open file everywhere else.
    m_download = std::make_unique<QFile>(m_downloadPath);
    if (!m_download->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_downloadRefusal = QStringLiteral("Failed to save update archive: %1").arg(m_download->errorString());
        m_download.reset();
        return false;
    }
    return true;
}

bool Updater::onArchiveData(QNetworkReply *reply)
{
    // Once refused, a download stays refused. When the aborted reply finishes, onArchiveFinished
    // gets false here and reports the stored reason, not the error of the abort.
    if (!m_downloadRefusal.isEmpty())
        return false;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || (status != 0 && (status < 200 || status > 299))) {
        // An error page is no package: read past it.
        while (reply->bytesAvailable() > 0)
            reply->read(qMin<qint64>(reply->bytesAvailable(), qint64(1) << 20));
        return true;
    }
    while (reply->bytesAvailable() > 0) {
        if (!m_download && !openDownload())
            break;
        const QByteArray part = reply->read(qMin<qint64>(reply->bytesAvailable(), qint64(1) << 20));
        // Counted before writing, so the part that crosses the limit never reaches the file. A
        // body of exactly the limit is accepted.
        m_downloadedBytes += part.size();
        if (m_downloadedBytes > m_maxPackageBytes)
            m_downloadRefusal = QStringLiteral("Update package too large (more than %1 MiB)").arg(m_maxPackageBytes >> 20);
        else if (m_download->write(part) != part.size())
            m_downloadRefusal = QStringLiteral("Failed to save update archive: %1").arg(m_download->errorString());
        if (!m_downloadRefusal.isEmpty())
            break;
    }
    if (m_downloadRefusal.isEmpty())
        return true;
    // Refused at once: what arrived goes, and so does the rest of the transfer.
    dropDownload();
    // Queued because abort emits finished at once, which would run onArchiveFinished while this
    // call is still in progress.
    if (!reply->isFinished())
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    return false;
}

void Updater::dropDownload()
{
    if (!m_download)
        return;
    // The name is taken before the reset, since the file can be deleted by path only after its
    // object is gone.
    const QString path = m_download->fileName();
    m_download->close();
    m_download.reset();
    QFile::remove(path);
    // The folder made for it goes too when nothing else is in it.
    QDir().rmdir(QFileInfo(path).absolutePath());
}

void Updater::shutdown()
{
    if (m_shuttingDown)
        return;
    // Set first, so that anything triggered by the steps below already sees the shutdown and
    // returns early.
    m_shuttingDown = true;
    m_parentWidget = nullptr;
    closeProgressDialog();
    for (qsizetype i = m_activeReplies.size() - 1; i >= 0; --i) {
        QNetworkReply *reply = m_activeReplies.at(i);
        if (!reply)
            continue;
        // Must come before abort, which emits finished directly and would otherwise call back into
        // the handlers. It also cuts the destroyed connection, so the list does not change during
        // the loop.
        reply->disconnect(this);
        if (!reply->isFinished())
            reply->abort();
        reply->deleteLater();
    }
    m_activeReplies.clear();
    m_network->disconnect(this);
    dropDownload();

    // An unpack still running stops at its next block and reports to nobody.
    m_extractCancel->store(true);
    for (const QPointer<QObject> &watcher : std::as_const(m_extractions)) {
        if (watcher) {
            watcher->disconnect(this);
            watcher->deleteLater();
        }
    }
    m_extractions.clear();
}

QNetworkReply *Updater::registerReply(QNetworkReply *reply)
{
    if (!reply)
        return reply;
    m_activeReplies.append(QPointer<QNetworkReply>(reply));
    // Covers replies deleted without passing through a finished handler; their entries disappear
    // from the list by themselves.
    connect(reply, &QObject::destroyed, this, &Updater::unregisterReply);
    return reply;
}

// Takes a QObject because the destroyed signal carries no more than that. By then the tracked
// pointer may already read null, so null entries are removed as well. Walking backwards keeps the
// remaining indexes valid after a removal.
void Updater::unregisterReply(QObject *reply)
{
    for (qsizetype i = m_activeReplies.size() - 1; i >= 0; --i) {
        const QPointer<QNetworkReply> &entry = m_activeReplies.at(i);
        if (!entry || static_cast<QObject *>(entry.data()) == reply)
            m_activeReplies.removeAt(i);
    }
}

void Updater::createProgressDialog(const QString &label)
{
    closeProgressDialog();
    // The range 0 to 0 shows a busy bar until onDownloadProgress learns the total.
    auto *dialog = new QProgressDialog(label, tr("Cancel"), 0, 0, dialogParent());
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setMinimumDuration(0);
    // Otherwise the dialog would hide and reset itself on reaching its maximum, before
    // onArchiveFinished has dealt with the file.
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    m_progressDialog = dialog;
    DialogPlacement::centreOverParent(dialog);
    dialog->open();
}

void Updater::closeProgressDialog()
{
    if (!m_progressDialog)
        return;
    QProgressDialog *dialog = m_progressDialog;
    // Cleared before closing, so a nested call finds nothing left to close.
    m_progressDialog = nullptr;
    // Closing emits canceled; that must not abort anything any more.
    disconnect(dialog, &QProgressDialog::canceled, nullptr, nullptr);
    dialog->close();
    dialog->deleteLater();
}

QWidget *Updater::dialogParent() const
{
    if (m_shuttingDown)
        return nullptr;
    // Only a widget whose window has really been created serves as parent. If neither the set
    // widget nor the active window qualifies, the dialog opens without one.
    if (m_parentWidget && m_parentWidget->testAttribute(Qt::WA_WState_Created))
        return m_parentWidget;
    QWidget *active = QApplication::activeWindow();
    if (active && active->testAttribute(Qt::WA_WState_Created))
        return active;
    return nullptr;
}

void Updater::showInfoMessage(const QString &title, const QString &text) const
{
    if (m_shuttingDown)
        return;
    QMessageBox::information(dialogParent(), title, text, QMessageBox::Ok);
}

void Updater::showWarningMessage(const QString &title, const QString &text) const
{
    if (m_shuttingDown)
        return;
    QMessageBox::warning(dialogParent(), title, text, QMessageBox::Ok);
}

QMessageBox::StandardButton Updater::askQuestion(const QString &title, const QString &text) const
{
    if (m_shuttingDown)
        return QMessageBox::No;
    return QMessageBox::question(dialogParent(), title, text, QMessageBox::Yes | QMessageBox::No);
}
