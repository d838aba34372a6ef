#pragma once

#include "binloadcache.h"

#include <QList>
#include <QMainWindow>
#include <QString>
#include <QTimer>

#include <functional>

class QComboBox;
class QLabel;
class QProgressBar;
class QScrollBar;
class QSerialPortInfo;
class QToolButton;
class ProjectTreeManager;

namespace Ui {
class MainWindow;
}

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Opens a macro file in the macro editor and runs it (command line, desktop).
    void openAndRunMacroFile(const QString &path);

    // Decoded measurements, kept in memory and in cache files beside them.
    using CachedBinData = BinLoadCache::CachedBinData;
    BinDataLoader::Result loadBinCached(const QString &path, const BinDataLoader::ProgressCallback &progress);
    bool cachedBinResult(const QString &path, BinDataLoader::Result *out);
    bool loadPersistentBinCache(const QString &path, qint64 fileSize, qint64 modifiedMsecs,
                                BinDataLoader::Result *out) const;
    void savePersistentBinCache(const QString &path, qint64 fileSize, qint64 modifiedMsecs,
                                const BinDataLoader::Result &result) const;
    void pruneBinLoadCache(const QStringList &spared);
    void invalidateBinLoadCache(const QString &path);

    // Serial port selection.
    QString selectedSerialPortName() const;
    void setSelectedSerialPortName(const QString &name, bool persist);
    void refreshSerialPortSelector();
    // Gives a device workflow its port: the chosen one, else a list dialog.
    bool selectSerialPort(const QString &title, QString &port,
                          const std::function<QString(const QSerialPortInfo &)> &label,
                          QWidget *parent = nullptr);
    static QString normalizePortName(const QString &label);

    // Fixes the parameter panel's width to the table's content.
    void adjustPanelWidth();

    void setPlotAreaVisible(bool visible);
    void loadDisplayActionSettings();
    void saveDisplayActionSettings();

    // Mail import hooks, filled when the mail import lands.
    void configureMailSync();
    void startMailSync(bool automatic);
    void importMailStagingOnStartup();

    void updateScanToastUi();

public Q_SLOTS:
    void showAboutProgram();
    void updateProjectTree();
    void refreshProjectTreeView();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setupUi();
    void setupSerialPortSelector();
    void setupPlotArea();
    void buildScanToast();
    void connectCoreActions();
    void startDeferredSteps();
    void showRestrictionsDialog();
    void openLogFolder();

    Ui::MainWindow *m_ui = nullptr;
    ProjectTreeManager *m_projectTreeManager = nullptr;

    QTimer m_mailSyncTimer;
    quint64 m_lastSeenUid = 0;

    bool m_rebuildingPlots = false;
    QTimer m_plotRebuildTimer;

    QWidget *m_scanToast = nullptr;
    QLabel *m_scanToastLabel = nullptr;
    QProgressBar *m_scanToastProgress = nullptr;
    bool m_projectLoading = false;
    bool m_expandingProject = false;
    bool m_updateCheckRunning = false;
    bool m_startupUpdateCheckStarted = false;
    int m_scanPercent = 0;
    int m_expansionPercent = 0;
    QString m_expandingProjectName;
    quint64 m_expansionGeneration = 0;

    QWidget *m_plotContainer = nullptr;
    QWidget *m_verticalScrollContainer = nullptr;
    QWidget *m_horizontalScrollContainer = nullptr;
    QWidget *m_scrollCorner = nullptr;
    QScrollBar *m_horizontalPlotScrollBar = nullptr;
    QScrollBar *m_verticalPlotScrollBar = nullptr;
    QToolButton *m_scrollLeftButton = nullptr;
    QToolButton *m_scrollRightButton = nullptr;
    QToolButton *m_scrollUpButton = nullptr;
    QToolButton *m_scrollDownButton = nullptr;
    QList<QScrollBar *> m_axisScrollBars;

    QComboBox *m_serialPortCombo = nullptr;
    QString m_selectedSerialPort;
    bool m_refreshingSerialPortSelector = false;

    bool m_horizontalScrollDragging = false;
    bool m_verticalScrollDragging = false;

    BinLoadCache m_binLoadCache;
};

// Shows or hides the date and step labels under the plot and their strip.
void setAxisInfoVisible(Ui::MainWindow *ui, bool visible);
