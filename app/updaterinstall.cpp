// Updater: the installation steps after a good download, and the version rules.
#include "updater.h"

#include "appversion.h"
#include "atomicfile.h"
#include "startup.h"
#include "updateinstaller.h"
#include "updatersettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace {
// Carries the result of the installer check from the pool thread to the finished handler. The
// bytes are used only when ok is true, and reason is shown only when it is false.
struct VerifyOutcome {
    bool ok = false;
    QByteArray bytes;
    QString reason;
};

// Two flags tell two failures apart. With saved false the archive could not be written; with saved
// true and ok false it was written but did not unpack. The handler picks its error message by
// this.
struct ExtractOutcome {
    bool saved = false;
    bool ok = false;
    QString error;
};
} // namespace

QString Updater::updateFolder() const
{
    // In the user's cache: an installed program cannot write beside itself.
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QLatin1Char('/')
           + QLatin1String(Startup::kOrganizationName) + QLatin1Char('/') + QLatin1String(Startup::kApplicationName)
           + QStringLiteral("/update");
}

void Updater::installDownloadedPackage(const QByteArray &body, const QString &packageId, bool interactive)
{
    if (m_shuttingDown)
        return;
    const QString folder = updateFolder();
    if (!QDir().mkpath(folder)) {
        fail(QStringLiteral("Failed to create temp folder"));
        return;
    }
    // The body is still Base64 text at this point. It goes to disk as it came, and
    // installDownloadedFile decodes it into the .zip of the same name.
    const QString downloadPath = folder + QLatin1Char('/') + packageId + QStringLiteral(".download");
    if (!AtomicFile::write(downloadPath, body)) {
        fail(QStringLiteral("Failed to save update archive"));
        return;
    }
    installDownloadedFile(downloadPath, packageId, interactive);
}

namespace {

// The archive out of the Base64 text at source, decoded a slice at a time; characters outside
// the Base64 alphabet are skipped, as QByteArray::fromBase64 skips them.
bool decodeBase64File(const QString &source, QIODevice &target, QString *error, const std::atomic_bool *cancel)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = in.errorString();
        return false;
    }
    QByteArray pending;
    for (;;) {
        // Cancelling returns false without setting an error text, so the reason can stay empty.
        if (cancel && cancel->load())
            return false;
        // A slice is 4 << 20 = 4194304 bytes, which bounds the memory used whatever the size of
        // the package.
        const QByteArray chunk = in.read(qint64(4) << 20);
        // An empty read means either the end of the file or a failure. Without the look at
        // error(), a broken read would pass for a complete archive.
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
            *error = in.errorString();
            return false;
        }
        for (const char c : chunk) {
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=')
                pending.append(c);
        }
        const bool last = chunk.isEmpty();
        // Four Base64 characters stand for three bytes, so only whole groups can be decoded on
        // their own. With 10 characters pending, 10 / 4 * 4 = 8 are decoded to 6 bytes and 2 wait
        // for the next slice. At the end the rest is decoded whatever its length.
        const qsizetype usable = last ? pending.size() : pending.size() / 4 * 4;
        if (usable > 0) {
            const QByteArray bytes = QByteArray::fromBase64(pending.left(usable));
            if (target.write(bytes) != bytes.size()) {
                *error = target.errorString();
                return false;
            }
            pending.remove(0, usable);
        }
        if (last)
            return true;
    }
}

} // namespace

void Updater::installDownloadedFile(const QString &downloadPath, const QString &packageId, bool interactive)
{
    if (m_shuttingDown) {
        // From this call on the download file belongs to this method: it is removed here, when no
        // package folder can be made, and by the pool job after decoding.
        QFile::remove(downloadPath);
        return;
    }
    const QString folder = updateFolder();
    const QString archivePath = folder + QLatin1Char('/') + packageId + QStringLiteral(".zip");

    // Every package gets a folder of its own, so nothing of an earlier one is read; what
    // earlier checks left goes first, unless another unpack still works in it.
    if (m_extractions.isEmpty())
        UpdateInstaller::removeEarlierPackages(folder);
    QString error;
    const QString packageFolder = UpdateInstaller::createPackageFolder(folder, &error);
    if (packageFolder.isEmpty()) {
        QFile::remove(downloadPath);
        fail(QStringLiteral("Failed to extract archive: %1").arg(error));
        return;
    }

    // Decoding, saving and unpacking run on the pool so that a large package does not freeze
    // the window; a package refused on the way is removed at once.
    auto *watcher = new QFutureWatcher<ExtractOutcome>(this);
    // The list holds the jobs still running. While it is not empty, a later package does not clear
    // the earlier folders. applyUpdate enters its verification here too, because that job reads
    // the installer from such a folder.
    m_extractions.append(watcher);
    // Connected before setFuture, so that even a very quick job cannot finish unnoticed. With this
    // as context the handler runs in the Updater's own thread, where it may open dialogs.
    connect(watcher, &QFutureWatcher<ExtractOutcome>::finished, this, [this, watcher, packageFolder, interactive] {
        const ExtractOutcome outcome = watcher->result();
        // Taken off the list before going on, because the next step may wait for the user's answer
        // and the job itself is over. The watcher is the sender of this signal, hence deleteLater
        // instead of delete.
        m_extractions.removeAll(watcher);
        watcher->deleteLater();
        if (m_shuttingDown)
            return;
        if (outcome.saved)
            continueAfterExtraction(outcome.ok, outcome.error, packageFolder, interactive);
        else
            fail(QStringLiteral("Failed to save update archive: %1").arg(outcome.error));
    });
    // The job holds its own share of the flag and copies of the paths, and does not touch this. It
    // can therefore run on after the Updater is gone and still see a cancel.
    const std::shared_ptr<std::atomic_bool> cancel = m_extractCancel;
    watcher->setFuture(QtConcurrent::run([downloadPath, archivePath, packageFolder, cancel] {
        ExtractOutcome outcome;
        QString decodeError;
        // decodeError lives outside the writer, so that the decoder's reason is still at hand
        // below if the save fails with an empty error text.
        const AtomicFile::Result saved = AtomicFile::write(archivePath, [&](QIODevice &device, QString *error) {
            const bool ok = decodeBase64File(downloadPath, device, &decodeError, cancel.get());
            if (!ok && error)
                *error = decodeError;
            return ok;
        });
        // The Base64 text has no further use, whether decoding succeeded or not.
        QFile::remove(downloadPath);
        if (!saved.ok) {
            outcome.error = saved.error.isEmpty() ? decodeError : saved.error;
            QDir(packageFolder).removeRecursively();
            return outcome;
        }
        // Set before unpacking: a failure from here on is reported as one of extraction, not of
        // saving.
        outcome.saved = true;
        outcome.ok = UpdateInstaller::extractZip(archivePath, packageFolder, &outcome.error, cancel.get());
        if (!outcome.ok) {
            QFile::remove(archivePath);
            QDir(packageFolder).removeRecursively();
        }
        return outcome;
    }));
}

void Updater::continueAfterExtraction(bool ok, const QString &error, const QString &packageFolder, bool interactive)
{
    if (!ok) {
        fail(QStringLiteral("Failed to extract archive: %1").arg(error));
        return;
    }

    QFile versionFile(packageFolder + QLatin1Char('/') + UpdateInstaller::versionFileName());
    if (!versionFile.open(QIODevice::ReadOnly | QIODevice::Text)) {
        showWarningMessage(tr("Update"), tr("version.txt not found in package."));
        // The flag is read after the message, not before it, so that a shutdown begun in the
        // meantime suppresses the signal.
        if (!m_shuttingDown)
            emit checkFinished();
        return;
    }
    const QString text = QString::fromUtf8(versionFile.readAll()).trimmed();

    const QString localVersion = QString::fromLatin1(AppVersion::kVersion);
    const int localBuild = AppVersion::kBuildNumber;
    // A text of "1.4.2 build 17" gives "1.4.2" and 17. Without a three-part number the version is
    // an empty string, and the comparison below then rests on the build numbers alone.
    const QString remoteVersion = parseSemanticVersion(text).toString();
    const int remoteBuild = parseBuildNumber(text);

    if (isRemoteVersionNewer(remoteVersion, localVersion, remoteBuild, localBuild)) {
        const QMessageBox::StandardButton answer = askQuestion(
            tr("Update available"),
            tr("Current: %1\nAvailable: %2\n\nDo you want to install the update?")
                .arg(makeDisplayVersion(localVersion, localBuild), makeDisplayVersion(remoteVersion, remoteBuild)));
        if (m_shuttingDown)
            return;
        // With Yes the check is not over yet, so checkFinished is not sent here; verification and
        // the start of the installer follow.
        if (answer == QMessageBox::Yes)
            applyUpdate(packageFolder, m_executablePath);
        else
            emit checkFinished();
        return;
    }
    if (interactive)
        showInfoMessage(tr("No update required"),
                        tr("You already have the latest version (%1).").arg(makeDisplayVersion(localVersion, localBuild)));
    if (!m_shuttingDown)
        emit checkFinished();
}

// The parameter updateFolder hides the method of that name. It is the folder of the one unpacked
// package, whereas startVerifiedInstaller puts its copy under the folder the method returns.
void Updater::applyUpdate(const QString &updateFolder, const QString &executablePath)
{
    if (m_shuttingDown)
        return;
    closeProgressDialog();
    QDir().mkpath(updateFolder);

    // The bytes that were verified are the bytes that run: they are written into
    // a private copy, never read again from the unpacked package. Reading and checking a
    // large installer runs on the pool, so that the window stays responsive.
    const QString installerPath = updateFolder + QLatin1Char('/') + UpdateInstaller::installerName();
    // The key is read here and passed to the job by value, so the job needs neither the settings
    // nor this object.
    const QString keyText = UpdaterSettings::publisherKeyText();
    auto *watcher = new QFutureWatcher<VerifyOutcome>(this);
    m_extractions.append(watcher);
    connect(watcher, &QFutureWatcher<VerifyOutcome>::finished, this, [this, watcher, installerPath, executablePath] {
        const VerifyOutcome outcome = watcher->result();
        m_extractions.removeAll(watcher);
        watcher->deleteLater();
        if (m_shuttingDown)
            return;
        if (!outcome.ok) {
            fail(QStringLiteral("Update installer %1 refused: %2").arg(installerPath, outcome.reason));
            return;
        }
        startVerifiedInstaller(outcome.bytes, executablePath);
    });
    watcher->setFuture(QtConcurrent::run([installerPath, keyText] {
        VerifyOutcome outcome;
        // One call both checks the file and fills bytes. The handler passes on these bytes, so a
        // change to the file after the check has no effect on what is run.
        outcome.ok = UpdateInstaller::verifyInstaller(installerPath, keyText, &outcome.bytes, &outcome.reason);
        return outcome;
    }));
}

// Writes the installer copy, then the script that names it, then starts the script, and only then
// quits. A failure at any of these steps goes to fail() and leaves the program running.
void Updater::startVerifiedInstaller(const QByteArray &installerBytes, const QString &executablePath)
{
    QString error;
    const QString installerCopy = UpdateInstaller::writePrivateCopy(this->updateFolder(), installerBytes, &error);
    if (installerCopy.isEmpty()) {
        fail(QStringLiteral("Failed to prepare update installer: %1").arg(error));
        return;
    }

    const QString scriptPath =
        QFileInfo(executablePath).absolutePath() + QLatin1Char('/') + UpdateInstaller::scriptName();
    const QByteArray content = UpdateInstaller::updateScript(installerCopy, QFileInfo(executablePath).absoluteFilePath());
    if (!AtomicFile::write(scriptPath, content)) {
        fail(QStringLiteral("Failed to create update script"));
        return;
    }
    // The owner alone gets access. The shell below is given the script as an argument and so needs
    // to read it; the execute bit matters only if it is started directly.
    QFile::setPermissions(scriptPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // Detached, because the script has to outlive this process, which quits next.
    if (!QProcess::startDetached(QStringLiteral("/bin/sh"), {scriptPath})) {
        fail(QStringLiteral("Failed to start update installer"));
        return;
    }
    // A quit handler, when set, replaces the normal quit. Otherwise the zero timer delays quitting
    // until control is back in the event loop, so the callers of this method return first.
    if (m_quitHandler)
        m_quitHandler();
    else if (QCoreApplication *app = QCoreApplication::instance())
        QTimer::singleShot(0, app, &QCoreApplication::quit);
}

QVersionNumber Updater::parseSemanticVersion(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("(\\d+\\.\\d+\\.\\d+)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return {};
    QList<int> segments;
    const QStringList parts = match.captured(1).split(QLatin1Char('.'));
    for (const QString &part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok);
        // A part too large for int, such as 99999999999, makes the whole version null instead of
        // leaving a shortened one.
        if (!ok)
            return {};
        segments.append(value);
    }
    return QVersionNumber(segments);
}

// Accepts "Build 42" as well as "build42". A missing number and one too large for int both give 0,
// which makeDisplayVersion treats as no build.
int Updater::parseBuildNumber(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("build\\s*(\\d+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return 0;
    bool ok = false;
    const int value = match.captured(1).toInt(&ok);
    return ok ? value : 0;
}

bool Updater::isRemoteVersionNewer(const QString &remoteVersion, const QString &localVersion, int remoteBuild,
                                   int localBuild)
{
    const QVersionNumber remote = parseSemanticVersion(remoteVersion);
    const QVersionNumber local = parseSemanticVersion(localVersion);
    // If either side has no readable version, the builds alone decide: an empty remote version
    // with build 17 is newer than local build 16.
    if (remote.isNull() || local.isNull())
        return remoteBuild > localBuild;
    // Parts are compared as numbers, so 1.10.0 is above 1.9.9. The version outranks the build:
    // 1.9.9 build 50 is not newer than 1.10.0 build 1.
    const int order = QVersionNumber::compare(remote, local);
    if (order != 0)
        return order > 0;
    // Equal versions and equal builds give false, so the version already installed is not offered
    // again.
    return remoteBuild > localBuild;
}

QString Updater::makeDisplayVersion(const QString &version, int build)
{
    if (build < 1)
        return tr("Version %1").arg(version);
    return tr("Version %1 Build %2").arg(version, QString::number(build));
}
