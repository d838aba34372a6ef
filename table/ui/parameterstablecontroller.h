#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class BinLoadCache;
class MeasurementTable;
class QWidget;

// What the parameter table's refresh asks of the window around it.
struct ParametersTableHooks
{
    // Folder keys of the checked channels, in tree order.
    std::function<QStringList()> checkedChannels;
    // The folder on disk of a channel's folder key; empty when unknown.
    std::function<QString(const QString &)> realFolderPath;
    std::function<QStringList()> checkedBinPaths;
    std::function<void()> adjustPanelWidth;
    std::function<void()> schedulePlotLayoutRefresh;
};

// Rebuilds the parameter table from the checked channels: one column per channel, edit mode
// for one channel and read-only look for several, switched-off rows hidden.
class ParametersTableController : public QObject
{
    Q_OBJECT
public:
    ParametersTableController(MeasurementTable *table, QWidget *panel, BinLoadCache *cache, ParametersTableHooks hooks,
                              QObject *parent = nullptr);

    void updateParametersTable();
    // After a transmission: the channel's column shows its DeviceParams.vek, the values just
    // sent, rather than its measurement's snapshot, until the checks change.
    void showDeviceParamsUntilChecksChange(const QString &channelFolder);

private:
    void applyRowVisibility();
    QStringList currentChecks() const;

    MeasurementTable *m_table = nullptr;
    QWidget *m_panel = nullptr;
    BinLoadCache *m_cache = nullptr;
    ParametersTableHooks m_hooks;
    QString m_deviceParamsKey;
    QStringList m_deviceParamsChecks;
};
