/*
 * Runs update checks for a window. Each check reads the settings again and stops early if no
 * service is set or the stored password cannot be read. Otherwise it hands address, account and
 * package to one Updater, which is kept for later checks. Background checks raise a busy flag that
 * the Updater's checkFinished signal lowers.
 */
#include "updatercontroller.h"

#include "applogger.h"
#include "updater.h"
#include "updatersettings.h"

#include <QMessageBox>
#include <QWidget>

UpdaterController::UpdaterController(QWidget *window)
    : QObject(window)
    , m_window(window)
{
}

void UpdaterController::setUpdaterSetup(std::function<void(Updater *)> setup)
{
    m_setup = std::move(setup);
}

void UpdaterController::startUpdateCheck(bool interactive)
{
    QString error;
    const UpdaterSettings settings = UpdaterSettings::load(&error);
    if (!settings.isConfigured()) {
        qCInfo(logApp) << "Update check skipped: the update service is not configured";
        // Asked for by the user: a check that does nothing visible looks broken.
        if (interactive)
            QMessageBox::information(m_window, tr("Check update"), tr("No update service is configured."));
        return;
    }
    if (!error.isEmpty()) {
        qCWarning(logApp).noquote() << "Update check skipped: the service password cannot be read:" << error;
        return;
    }

    if (!m_updater) {
        m_updater = new Updater(m_window.data());
        m_updater->setParentWidget(m_window);
        connect(m_updater, &Updater::errorOccurred, this, &UpdaterController::onUpdaterError);
        connect(m_updater, &Updater::checkFinished, this, &UpdaterController::onCheckFinished);
        if (m_setup)
            m_setup(m_updater);
    }
    // Set at every check, not just at creation, so that settings changed since the last one take
    // effect on the kept Updater.
    m_updater->setServiceUrl(settings.serviceUrl);
    m_updater->setCredentials(settings.userName, settings.password);

    if (interactive) {
        m_updater->fetchUpdateByGuid(settings.packageId);
    } else {
        // Raised before the call, so that a check finishing at once still lowers the flag last.
        setRunning(true);
        m_updater->checkUpdateByGuidInBackground(settings.packageId);
    }
}

void UpdaterController::onAllScansFinished()
{
    if (m_startupUpdateCheckStarted)
        return;
    m_startupUpdateCheckStarted = true;
    startUpdateCheck(false);
}

void UpdaterController::onUpdaterError(const QString &message)
{
    qWarning().nospace() << "Updater error: " << message;
}

void UpdaterController::onCheckFinished()
{
    // An interactive check can end here too; the signal then repeats false.
    setRunning(false);
}

void UpdaterController::setRunning(bool running)
{
    m_updateCheckRunning = running;
    emit updateCheckRunningChanged(running);
}
