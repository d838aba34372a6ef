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

private:
    void applyRowVisibility();

    MeasurementTable *m_table = nullptr;
    QWidget *m_panel = nullptr;
    BinLoadCache *m_cache = nullptr;
    ParametersTableHooks m_hooks;
};
