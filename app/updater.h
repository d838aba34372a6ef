#pragma once

#include <QFile>
#include <QList>
#include <QMessageBox>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <QUrl>
#include <QVersionNumber>

#include <atomic>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QWidget;

// Client of the update service: logs in, downloads the update package and
// installs it. Every step runs on the GUI thread; failures are reported
// through errorOccurred, and every check ends with checkFinished unless the
// application quits for the installer.
class Updater : public QObject
{
    Q_OBJECT
public:
    explicit Updater(QObject *parent = nullptr);
    ~Updater() override;

    void setParentWidget(QWidget *widget);
    void setCredentials(const QString &userName, const QString &password);
    // Base address of the service; only https is accepted.
    void setServiceUrl(const QUrl &url);
    // Time without any data after which a request fails.
    void setTransferTimeout(int milliseconds);
    int transferTimeout() const { return m_transferTimeoutMs; }
    // Executable that the update script starts again; the update folder lies beside it.
    void setExecutablePath(const QString &path);
    QString executablePath() const { return m_executablePath; }
    QString updateFolder() const;
    // Replaces the application quit after the installer has been started.
    void setQuitHandler(std::function<void()> handler);

    void fetchUpdateByGuid(const QString &packageId);
    void checkUpdateByGuidInBackground(const QString &packageId);

    void doLogin(const QString &packageId, bool interactive);
    void downloadUpdateArchive(const QString &packageId, bool interactive);

    void shutdown();
    bool isShuttingDown() const { return m_shuttingDown; }

    QNetworkReply *registerReply(QNetworkReply *reply);
    void unregisterReply(QObject *reply);
    int activeReplyCount() const { return int(m_activeReplies.size()); }

    void createProgressDialog(const QString &label);
    void closeProgressDialog();
    QProgressDialog *progressDialog() const { return m_progressDialog; }

    QWidget *dialogParent() const;
    void showInfoMessage(const QString &title, const QString &text) const;
    void showWarningMessage(const QString &title, const QString &text) const;
    QMessageBox::StandardButton askQuestion(const QString &title, const QString &text) const;

    // Installation steps after a good download.
    void installDownloadedPackage(const QByteArray &body, const QString &packageId, bool interactive);
    // The downloaded body (Base64 of the archive) at downloadPath is decoded, saved and unpacked
    // on the pool; the download file goes in any case.
    void installDownloadedFile(const QString &downloadPath, const QString &packageId, bool interactive);

    // The most bytes a download body may have; a larger one is stopped and removed.
    static constexpr qint64 kMaxPackageBytes = qint64(1) << 30;
    void setMaxPackageBytesForTesting(qint64 bytes) { m_maxPackageBytes = bytes; }
    // Checks the installer's signature on the pool, then starts it.
    void applyUpdate(const QString &updateFolder, const QString &executablePath);

    static QVersionNumber parseSemanticVersion(const QString &text);
    static int parseBuildNumber(const QString &text);
    static bool isRemoteVersionNewer(const QString &remoteVersion, const QString &localVersion, int remoteBuild,
                                     int localBuild);
    static QString makeDisplayVersion(const QString &version, int build);

Q_SIGNALS:
    void errorOccurred(const QString &message);
    void checkFinished();

private:
    void onLoginFinished(QNetworkReply *reply, const QString &packageId, bool interactive);
    void onDownloadProgress(qint64 received, qint64 total);
    void onArchiveFinished(QNetworkReply *reply, const QString &packageId, bool interactive);
    // Moves what has arrived into the download file; false once the download is refused.
    bool onArchiveData(QNetworkReply *reply);
    bool openDownload();
    void dropDownload();
    void continueAfterExtraction(bool ok, const QString &error, const QString &packageFolder, bool interactive);
    void startVerifiedInstaller(const QByteArray &installerBytes, const QString &executablePath);
    void fail(const QString &message);
    bool serviceUrlUsable();
    QUrl serviceEndpoint(const QString &path) const;
    void prepareRequestPolicy(class QNetworkRequest &request) const;

    QNetworkAccessManager *m_network = nullptr;
    QString m_userName;
    QString m_password;
    QString m_accessToken;
    bool m_shuttingDown = false;
    QPointer<QWidget> m_parentWidget;
    QPointer<QProgressDialog> m_progressDialog;
    QList<QPointer<QNetworkReply>> m_activeReplies;

    QUrl m_serviceUrl;
    int m_transferTimeoutMs = 30000;
    QString m_executablePath;
    std::function<void()> m_quitHandler;
    // Stops a running unpack at shutdown; shared with the worker.
    std::shared_ptr<std::atomic_bool> m_extractCancel;
    // The body of the running download, written as it arrives.
    std::unique_ptr<QFile> m_download;
    QString m_downloadPath;
    qint64 m_downloadedBytes = 0;
    QString m_downloadRefusal;
    qint64 m_maxPackageBytes = kMaxPackageBytes;
    QList<QPointer<QObject>> m_extractions;
};
