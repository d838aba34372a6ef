#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "applogger.h"
#include "appversion.h"
#include "languageswitcher.h"
#include "macrorunner.h"
#include "mailsyncscheduler.h"
#include "measurementtable.h"
#include "menuhandler.h"
#include "operationmarker.h"
#include "operationmarkernotice.h"
#include "parametersdisplaydialog.h"
#include "plotarea.h"
#include "plotview.h"
#include "projectmanagerdialog.h"
#include "projecttreecheckreactions.h"
#include "projecttreecontextmenu.h"
#include "projecttreemanager.h"
#include "projecttreeviewcontroller.h"
#include "qtprompts.h"
#include "restrictionsdialog.h"
#include "serialportselector.h"
#include "settingsdialog.h"
#include "updater.h"
#include "updatercontroller.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QUrl>

MainWindow::MainWindow(QWidget *parent, std::shared_ptr<const SerialPortEnumerator> ports)
    : QMainWindow(parent)
    , m_ui(new Ui::MainWindow)
    , m_serialPortSelector(new SerialPortSelector(std::move(ports), this))
{
    // The project list is read and its rows built on a pool thread while the widgets are made.
    std::shared_ptr<ProjectTreeManager::PreparedRows> preparedRows = ProjectTreeManager::prepareRows();
    setupUi();

    m_prompts = std::make_unique<QtPrompts>(this);
    m_projectTreeManager = new ProjectTreeManager(this);
    m_projectTreeManager->usePreparedRows(std::move(preparedRows));
    m_projectTreeManager->setPrompts(m_prompts.get());
    m_projectTreeManager->setOperationGate(&m_operationGate);
    m_updaterController = new UpdaterController(this);
    createTreeControllers();
    createMacroRunner();
    connect(m_projectTreeManager, &ProjectTreeManager::projectTreeReady, m_treeViewController,
            &ProjectTreeViewController::onProjectTreeReady);

    buildScanToast();

    connect(m_projectTreeManager, &ProjectTreeManager::allScansFinished, this, [this] {
        m_treeViewController->setProjectLoading(false);
        // The first complete scan starts the background update check, once.
        m_updaterController->onAllScansFinished();
    });
    connect(m_projectTreeManager, &ProjectTreeManager::scanProgressChanged, this,
            [this](int percent) { m_treeViewController->setScanPercent(percent); });
    connect(m_updaterController, &UpdaterController::updateCheckRunningChanged, this,
            [this](bool running) { m_treeViewController->setUpdateCheckRunning(running); });

    // The cached items are built off the GUI thread and put in once the event loop runs, so
    // the window shows at once also with a large tree cache.
    m_treeViewController->updateProjectTree(ProjectTreeManager::CachedItems::InBackground);

    // The plot rebuild timer (150 ms, single shot) belongs to the check reactions; its timeout
    // rebuilds the plot from the checked files.

    createMailSync();
    connectCoreActions();
    configureMailSync();
    startDeferredSteps();
    connectWorkflowActions();

    for (QAction *action : {m_ui->actionReceive_parameters, m_ui->actionReceive_measurement_data_all_channels,
                            m_ui->actionStart_new_measurement_immediately,
                            m_ui->actionStart_new_measurement_later, m_ui->actionInterrupt_storage,
                            m_ui->actionContinue_storage, m_ui->actionVEK_clock_set, m_ui->actionVEK_on,
                            m_ui->actionVEK_off, m_ui->actionImport_Vek_file, m_ui->actionExport_to_CSV,
                            m_ui->actionMacro_editor})
        action->setEnabled(true);
    // Ends with updatePlotActionStates.
    updateSingleChannelActions();
}

MainWindow::~MainWindow()
{
    // A reception still running when the window goes ends its hold with nothing run after it.
    m_operationGate.discardDeferred();
    // The gate and the prompts go before the child objects that were given them.
    m_projectTreeManager->setPrompts(nullptr);
    m_projectTreeManager->setOperationGate(nullptr);
    m_treeViewController->setOperationGate(nullptr);
    m_checkReactions->setOperationGate(nullptr);
    m_treeContextMenu->setOperationGate(nullptr);
    if (m_updaterController)
        delete m_updaterController->updater();
    // The form's label row was taken out of the plot column and belongs to no one now.
    if (m_ui->horizontalLayout_2 && !m_ui->horizontalLayout_2->parent())
        delete m_ui->horizontalLayout_2;
    delete m_ui;
    m_ui = nullptr;
}

Prompts *MainWindow::prompts() const
{
    return m_prompts.get();
}

void MainWindow::buildScanToast()
{
    m_scanToast = new QWidget(this);
    m_scanToast->setObjectName(QStringLiteral("scanToast"));
    auto *layout = new QHBoxLayout(m_scanToast);
    layout->setContentsMargins(0, 2, 4, 2);
    layout->setSpacing(6);

    m_scanToastLabel = new QLabel(m_scanToast);
    m_scanToastLabel->setStyleSheet(QStringLiteral("color: palette(window-text);"));
    m_scanToastLabel->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);

    m_scanToastProgress = new QProgressBar(m_scanToast);
    m_scanToastProgress->setRange(0, 100);
    m_scanToastProgress->setValue(0);
    m_scanToastProgress->setTextVisible(false);
    m_scanToastProgress->setFixedSize(80, 6);
    m_scanToastProgress->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_scanToastProgress->setStyleSheet(QStringLiteral(
        "QProgressBar { background-color: rgba(127,127,127,70); border: none; border-radius: 3px; }"
        "QProgressBar::chunk { background-color: #3fb950; border-radius: 3px; }"));

    layout->addWidget(m_scanToastLabel, 0, Qt::AlignVCenter);
    layout->addWidget(m_scanToastProgress, 0, Qt::AlignVCenter);
    m_scanToast->hide();
    statusBar()->addPermanentWidget(m_scanToast, 0);
    m_treeViewController->setScanNotice(m_scanToast, m_scanToastLabel, m_scanToastProgress);
}

void MainWindow::connectCoreActions()
{
    connect(m_ui->actionProject, &QAction::triggered, this,
            [this] { MenuHandler::instance()->handleProject(this); });
    connect(m_ui->actionSettings, &QAction::triggered, this, &MainWindow::showSettingsDialog);
    m_ui->actionLanguage->setEnabled(true);
    connect(m_ui->actionLanguage, &QAction::triggered, this, &MainWindow::switchLanguage);
    connect(m_ui->actionDisplay_configuration, &QAction::triggered, this, [this] {
        ParametersDisplayDialog dialog(this, [this](int id) {
            return m_measurementTable ? m_measurementTable->captionOf(id) : QString();
        });
        if (dialog.exec() == QDialog::Accepted)
            updateParametersTable();
    });
    connect(m_ui->actionDisplay_restrictions, &QAction::triggered, this, &MainWindow::showRestrictionsDialog);
    connect(m_ui->actionCheckUpdate, &QAction::triggered, this, &MainWindow::checkForUpdates);
    connect(m_ui->actionAbout_Merovan, &QAction::triggered, this, &MainWindow::showAboutProgram);

    // retranslateTexts sets its text again after a language change.
    auto *openLogFolderAction = new QAction(tr("Open log folder"), this);
    openLogFolderAction->setObjectName(QStringLiteral("openLogFolderAction"));
    m_ui->menuHelp->insertAction(m_ui->actionAbout_Merovan, openLogFolderAction);
    connect(openLogFolderAction, &QAction::triggered, this, &MainWindow::openLogFolder);

    // Macro-editor: the macro editor dialog with runRequested -> runMacroSteps, once macros exist.

    // Queued: the tree reloads after the dialog's saving code has returned.
    connect(ProjectManagerDialog::instance(nullptr), &ProjectManagerDialog::projectsSaved, this,
            &MainWindow::updateProjectTree, Qt::QueuedConnection);

    connect(m_ui->actionMigrate_PyxWin, &QAction::triggered, this, &MainWindow::actionMigratePyxWin_triggered);
    connect(m_ui->actionImport_Vek_file, &QAction::triggered, this, &MainWindow::actionImport_Vek_triggered);
    connect(&m_mailSync->watcher(), &QFutureWatcher<SyncResult>::finished, this, &MainWindow::onMailSyncFinished);
    connect(&m_mailSync->timer(), &QTimer::timeout, this, [this] { startMailSync(true); });
}

void MainWindow::connectWorkflowActions()
{
    connectAppendActions();
    connect(m_ui->actionExit, &QAction::triggered, this, &QWidget::close);
    connect(m_ui->actionExport_to_CSV, &QAction::triggered, this, &MainWindow::onExportCsv);
    connect(m_ui->actionReceive_parameters, &QAction::triggered, this, &MainWindow::onReceiveParameters);
    connect(m_ui->actionTransmit_parameters, &QAction::triggered, this, &MainWindow::onTransmitParametersTriggered);
    connect(m_ui->actionZero_point_setting, &QAction::triggered, this, &MainWindow::onZeroPointSettingTriggered);
    connect(m_ui->actionReference_comparison, &QAction::triggered, this, &MainWindow::onReferenceComparisonTriggered);
    connect(m_ui->actionDelete_alarm_Low_High_delete, &QAction::triggered, this,
            &MainWindow::onDeleteAlarmLowHighTriggered);
    connectDeviceCommandActions();
    connect(m_ui->actionReceive_measurement_data_current_channel, &QAction::triggered, this,
            &MainWindow::onReceiveMeasurementDataCurrentChannelTriggered);
    connect(m_ui->actionReceive_measurement_data_all_channels, &QAction::triggered, this,
            &MainWindow::onReceiveMeasurementDataAllChannelsTriggered);

    connectPlotActions();

    // The tree's channel, file and project check signals reach the reactions (and through them
    // onChannelCheckChanged, onBinCheckChanged and the project switch).
    m_checkReactions->connectToManager();
}

void MainWindow::startDeferredSteps()
{
    m_leftOperationMarker = readLeftOperationMarker();
    QTimer::singleShot(500, this, [this] {
        qCDebug(logApp) << "Deferred start-up step" << "mail staging import";
        importMailStagingOnStartup();
    });
    QTimer::singleShot(700, this, [this] {
        qCDebug(logApp) << "Deferred start-up step" << "interrupted operation notice";
        // The marker was read at start: one written since belongs to an operation of this run.
        const LeftOperationMarker now = readLeftOperationMarker();
        const bool rewritten = now.found
            && (!m_leftOperationMarker.found || now.content.started != m_leftOperationMarker.content.started
                || now.content.operation != m_leftOperationMarker.content.operation);
        showInterruptedOperationDialog(this, m_leftOperationMarker, rewritten);
    });
    QTimer::singleShot(1500, this, [this] {
        qCDebug(logApp) << "Deferred start-up step" << "automatic mail sync";
        startMailSync(true);
    });
}

void MainWindow::showSettingsDialog()
{
    SettingsDialog dialog(this, SettingsDialog::PathsPage);
    connect(&dialog, &SettingsDialog::settingsApplied, this, &MainWindow::configureMailSync);
    connect(&dialog, &SettingsDialog::mailFetchRequested, this, [this] {
        configureMailSync();
        startMailSync(false);
    });
    if (dialog.exec() != QDialog::Accepted)
        return;

    m_serialPortSelector->applyStoredChoice();
    refreshSerialPortSelector();
    startMailSync(false);
}

void MainWindow::switchLanguage()
{
    QStringList channels;
    QStringList files;
    LanguageSwitcher::run(
        this,
        [&] {
            channels = checkedChannelFolders();
            files = checkedBinPaths();
        },
        [&] {
            retranslateTexts();
            updateProjectTree();
            if (!files.isEmpty()) {
                selectReceivedMeasurementBins(files, channels.size() == 1);
                return;
            }
            bool restored = false;
            for (const QString &folder : std::as_const(channels))
                restored = restoreCheckedChannelByFolder(folder) || restored;
            // Otherwise no check reaction refreshes the table in the new language.
            if (!restored)
                updateParametersTable();
        });
}

void MainWindow::retranslateTexts()
{
    // The labels under the plot show the plot's range, not the form's texts.
    const QString dateText = m_ui->dateLabelGraph->text();
    const QString stepText = m_ui->stepTimeLabel->text();
    m_ui->retranslateUi(this);
    m_ui->dateLabelGraph->setText(dateText);
    m_ui->stepTimeLabel->setText(stepText);
    if (auto *action = findChild<QAction *>(QStringLiteral("openLogFolderAction"), Qt::FindDirectChildrenOnly))
        action->setText(tr("Open log folder"));
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::LanguageChange && m_ui)
        retranslateTexts();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Sized to its contents while the window is laid out for its first showing, the column
    // would measure up to a thousand rows at each of the layout's resizes: once is enough.
    if (!m_treeColumnFollowsContents) {
        m_treeColumnFollowsContents = true;
        m_ui->projectTreeView->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    }
}

void MainWindow::checkForUpdates()
{
    startUpdateCheck(true);
}

void MainWindow::startUpdateCheck(bool interactive)
{
    m_updaterController->startUpdateCheck(interactive);
}

void MainWindow::onUpdaterError(const QString &message)
{
    UpdaterController::onUpdaterError(message);
}

void MainWindow::showRestrictionsDialog()
{
    RestrictionsDialog dialog(this);
    dialog.exec();
}

void MainWindow::openLogFolder()
{
    const QString folder = AppLogger::logDirectory();
    qCInfo(logApp) << "Open log folder" << folder;
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        return;
    // Nothing on this desktop opens folders: the path, to open it by hand.
    const QString shown = QDir::toNativeSeparators(folder);
    QMessageBox box(QMessageBox::Information, tr("Open log folder"),
                    tr("No program is set up to open the log folder. It is:\n%1").arg(shown), QMessageBox::Close,
                    this);
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPushButton *copy = box.addButton(tr("Copy Path"), QMessageBox::ActionRole);
    box.exec();
    if (box.clickedButton() == copy)
        QGuiApplication::clipboard()->setText(shown);
}

void MainWindow::showAboutProgram()
{
    const QString html = QStringLiteral(
        "<h3>%1</h3>"
        "<p>%2 %3<br>Qt %4</p>"
        "<p>Copyright &copy; 2024-2026 Talvenco. All rights reserved.</p>"
        "<p>Talvenco<br>Messweg 12<br>10115 Berlin<br>%5</p>"
        "<p>Phone: +49 30 0000000<br>Fax: +49 30 0000001<br>Support: +49 30 0000002<br>"
        "E-mail: support@talvenco.example<br>Web: https://www.talvenco.example</p>"
        "<p>%6</p>"
        "<p><a href=\"https://www.qt.io/licensing/\">%7</a><br>"
        "<a href=\"https://www.qt.io/licensing/open-source-lgpl-obligations\">%8</a></p>")
        .arg(QCoreApplication::applicationName().toHtmlEscaped(), tr("Version"),
             QStringLiteral("%1 Build %2").arg(QString::fromLatin1(AppVersion::kVersion)).arg(AppVersion::kBuildNumber),
             QString::fromLatin1(qVersion()), tr("Germany"),
             tr("Developed using Qt under the GNU Lesser General Public License version 3 (LGPLv3)."),
             tr("Qt Licensing"), tr("Obligations of the GPL and LGPL"));

    QMessageBox box(this);
    box.setWindowTitle(tr("About Merovan"));
    box.setIcon(QMessageBox::Information);
    box.setTextFormat(Qt::RichText);
    box.setStandardButtons(QMessageBox::Ok);
    box.setText(html);
    box.exec();
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    const bool wheel = event->type() == QEvent::Wheel;
    if (watched == m_serialPortCombo && event->type() == QEvent::MouseButtonPress)
        refreshSerialPortSelector();
    if (qobject_cast<QComboBox *>(watched)) {
        if (wheel) {
            // Ignored, so the wheel scrolls the widgets around the combo instead.
            event->ignore();
            return true;
        }
        return QMainWindow::eventFilter(watched, event);
    }
    if (m_plotArea && m_plotArea->isPlotScrollBar(watched)) {
        if (wheel) {
            // The wheel never moves a plot scroll bar.
            event->ignore();
            return true;
        }
        return QMainWindow::eventFilter(watched, event);
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    if (m_ui && m_ui->widgetGraphicView->isVisible()) {
        if (PlotView *view = plotView())
            view->refreshAxisHelpers();
        m_ui->widgetGraphicView->replot(QCustomPlot::rpRefreshHint);
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The project manager is a window of its own and would keep the program running; it closes
    // with the main window, and its save question may keep both open.
    ProjectManagerDialog *projects = ProjectManagerDialog::instance(nullptr);
    if (projects->isVisible() && !projects->close()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void MainWindow::adjustPanelWidth()
{
    if (!m_ui || !m_ui->parametersPanel || !m_ui->measurementsTableView)
        return;
    QTableView *table = m_ui->measurementsTableView;
    table->resizeColumnsToContents();

    int width = table->horizontalHeader()->length() + table->verticalHeader()->width();
    if (QScrollBar *bar = table->verticalScrollBar())
        width += bar->isVisible() ? bar->width() : bar->sizeHint().width();
    width += 2 * table->frameWidth();
    if (QLayout *layout = m_ui->parametersPanel->layout()) {
        const QMargins margins = layout->contentsMargins();
        width += margins.left() + margins.right();
    }
    width += 4;
    constexpr int kParametersPanelMinimumWidth = 160;
    // The panel asks for the table's whole width and gives way to the plot in a narrow window;
    // the table then scrolls sideways.
    m_ui->parametersPanel->setMinimumWidth(std::min(width, kParametersPanelMinimumWidth));
    m_ui->parametersPanel->setMaximumWidth(width);
    table->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}
