#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "applogger.h"
#include "appversion.h"
#include "projecttreemanager.h"
#include "restrictionsdialog.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QUrl>

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , m_ui(new Ui::MainWindow)
{
    setupUi();

    m_projectTreeManager = new ProjectTreeManager(this);
    connect(m_projectTreeManager, &ProjectTreeManager::projectTreeReady, this,
            &MainWindow::refreshProjectTreeView);

    buildScanToast();

    connect(m_projectTreeManager, &ProjectTreeManager::allScansFinished, this, [this] {
        m_projectLoading = false;
        updateScanToastUi();
        // The first complete scan starts the background update check once the updater lands
        // (m_startupUpdateCheckStarted guards it to once).
    });
    connect(m_projectTreeManager, &ProjectTreeManager::scanProgressChanged, this, [this](int percent) {
        m_scanPercent = percent;
        updateScanToastUi();
    });

    updateProjectTree();

    m_plotRebuildTimer.setSingleShot(true);
    m_plotRebuildTimer.setInterval(150);
    // The timer's timeout rebuilds the plot (rebuildCheckedBinPlots) once the plot subsystem lands.

    connectCoreActions();
    configureMailSync();
    startDeferredSteps();

    // Handlers of the Edit, VEK, Display and File entries are connected by their subsystems:
    // Export to CSV, Copy, Copy into map, Append (import and export); the VEK menu (device
    // operations); Grid, Zero line, Resolution, Target limits, Curves overlapping, the zoom
    // entries and Print (plot); the channel, file and project check signals of the tree manager.
    // "Delete all measurements ...", "Delete marked measurements ..." and "Firmware-Update ..."
    // have no handler; measurements are deleted through the tree's context menu.
    connect(m_ui->actionExit, &QAction::triggered, this, &QWidget::close);

    for (QAction *action : {m_ui->actionReceive_parameters, m_ui->actionReceive_measurement_data_all_channels,
                            m_ui->actionStart_new_measurement_immediately,
                            m_ui->actionStart_new_measurement_later, m_ui->actionInterrupt_storage,
                            m_ui->actionContinue_storage, m_ui->actionVEK_clock_set, m_ui->actionVEK_on,
                            m_ui->actionVEK_off, m_ui->actionImport_Vek_file, m_ui->actionExport_to_CSV,
                            m_ui->actionMacro_editor})
        action->setEnabled(true);
    // updateSingleChannelActions and updatePlotActionStates set the channel and plot actions
    // here once the tree queries and the plot land; the form's states hold until then.
}

MainWindow::~MainWindow()
{
    // The form's label row was taken out of the plot column and belongs to no one now.
    if (m_ui->horizontalLayout_2 && !m_ui->horizontalLayout_2->parent())
        delete m_ui->horizontalLayout_2;
    delete m_ui;
    m_ui = nullptr;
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
}

void MainWindow::connectCoreActions()
{
    // Not wired yet, each waiting for its subsystem: Project (project manager dialog),
    // Settings (settings dialog), Language... (language dialog), Display configuration...
    // (parameter table), Check update (updater), Macro-editor (macros), the project manager's
    // projectsSaved() (queued to updateProjectTree), Import *.Vek file (import), Migrate from
    // PyxWin III... (migration) and the mail sync watcher's finished() (mail import).
    m_ui->actionLanguage->setEnabled(true);

    connect(m_ui->actionDisplay_restrictions, &QAction::triggered, this, &MainWindow::showRestrictionsDialog);
    connect(m_ui->actionAbout_Merovan, &QAction::triggered, this, &MainWindow::showAboutProgram);

    // Set once: the entry keeps the language of the start.
    auto *openLogFolderAction = new QAction(tr("Open log folder"), this);
    openLogFolderAction->setObjectName(QStringLiteral("openLogFolderAction"));
    m_ui->menuHelp->insertAction(m_ui->actionAbout_Merovan, openLogFolderAction);
    connect(openLogFolderAction, &QAction::triggered, this, &MainWindow::openLogFolder);

    connect(&m_mailSyncTimer, &QTimer::timeout, this, [this] { startMailSync(true); });
}

void MainWindow::startDeferredSteps()
{
    QTimer::singleShot(500, this, [this] {
        qCDebug(logApp) << "Deferred start-up step" << "mail staging import";
        importMailStagingOnStartup();
    });
    QTimer::singleShot(700, this, [] {
        qCDebug(logApp) << "Deferred start-up step" << "interrupted operation notice";
        // showInterruptedOperationDialog(this) is called here once the operation marker lands.
    });
    QTimer::singleShot(1500, this, [this] {
        qCDebug(logApp) << "Deferred start-up step" << "automatic mail sync";
        startMailSync(true);
    });
}

void MainWindow::configureMailSync()
{
    // Filled by the mail import: reads the mail settings and (re)starts m_mailSyncTimer.
}

void MainWindow::startMailSync(bool automatic)
{
    // Filled by the mail import: runs one sync on the thread pool.
    Q_UNUSED(automatic)
}

void MainWindow::importMailStagingOnStartup()
{
    // Filled by the mail import: imports staged mail files missing in the checked project.
}

void MainWindow::openAndRunMacroFile(const QString &path)
{
    // The macro editor and runner are not built yet.
    qCInfo(logApp) << "Macro file requested" << path;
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
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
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

void MainWindow::updateProjectTree()
{
    if (!m_projectTreeManager)
        return;
    ++m_expansionGeneration;
    m_projectLoading = true;
    m_scanPercent = 0;
    updateScanToastUi();
    m_projectTreeManager->loadProjectsToTree(m_ui->projectTreeView);
    // The repaint connections, the view settings, the colour delegate, the expansion of the
    // checked project and the channel action states follow with the tree refresh.
    m_ui->projectTreeView->viewport()->update();
}

void MainWindow::refreshProjectTreeView()
{
    // Collapsing the inactive projects and the channel action states follow with the tree refresh.
    m_ui->projectTreeView->viewport()->update();
}

void MainWindow::updateScanToastUi()
{
    if (!m_scanToast || !m_scanToastLabel || !m_scanToastProgress)
        return;
    if (m_projectLoading) {
        m_scanToastProgress->setRange(0, 100);
        m_scanToastProgress->setValue(m_scanPercent);
        m_scanToastLabel->setText(tr("Loading project data..."));
    } else if (m_updateCheckRunning) {
        m_scanToastProgress->setRange(0, 0);
        m_scanToastLabel->setText(tr("Checking for updates..."));
    } else if (m_expandingProject) {
        m_scanToastProgress->setRange(0, 100);
        m_scanToastProgress->setValue(m_expansionPercent);
        m_scanToastLabel->setText(tr("Expanding project %1...").arg(m_expandingProjectName));
    } else {
        m_scanToast->hide();
        return;
    }
    m_scanToast->show();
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
    if (watched == m_horizontalPlotScrollBar || watched == m_verticalPlotScrollBar) {
        if (wheel) {
            event->ignore();
            return true;
        }
        return QMainWindow::eventFilter(watched, event);
    }
    if (wheel) {
        auto *bar = qobject_cast<QScrollBar *>(watched);
        if (bar && m_axisScrollBars.contains(bar)) {
            event->ignore();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    if (m_ui && m_ui->widgetGraphicView->isVisible()) {
        // The plot view's axis helpers are refreshed here once the plot subsystem lands.
        m_ui->widgetGraphicView->replot(QCustomPlot::rpRefreshHint);
    }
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
    m_ui->parametersPanel->setFixedWidth(width);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}
