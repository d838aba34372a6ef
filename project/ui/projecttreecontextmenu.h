#pragma once

#include "deletetargets.h"
#include "treedeletionrunner.h"

#include <QColor>
#include <QCoreApplication>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QString>

#include <functional>

class OperationGate;
class ProjectTreeManager;
class QStandardItem;
class QTreeView;
class QWidget;

// The project tree's context menu: "Change color...", "Delete marked measurement" and
// "Delete all measurement". The main window's slot for the view's custom context menu
// request forwards to exec().
class ProjectTreeContextMenu
{
    // The menu texts are translated with the main window's.
    Q_DECLARE_TR_FUNCTIONS(MainWindow)

public:
    enum class Choice { None, ChangeColor, DeleteMarked, DeleteAll };

    // What a right-click at one point offers.
    struct Plan
    {
        bool shown = false;
        // Scan results may replace items while the menu is open: the item is found again
        // through its index when the choice is made.
        QPersistentModelIndex index;
        bool isMeasurementFile = false; // "Change color..." is offered
        QString projectKey;             // folder key of the project under the pointer
        DeleteTargets targets;          // "Delete marked measurement" is enabled when not empty
    };

    using ColorPicker = std::function<QColor(const QColor &current, QWidget *parent)>;

    ProjectTreeContextMenu(QWidget *window, QTreeView *view, ProjectTreeManager *manager, TreeDeletionHooks hooks);

    // pos in the view's viewport coordinates.
    void exec(const QPoint &pos);

    Plan plan(const QPoint &pos) const;
    void run(const Plan &plan, Choice choice);

    // Gives the file's folder (or the file alone) a new colour and stores it in the colour map.
    // False when the picker was cancelled.
    bool changeColor(QStandardItem *fileItem);

    // The deletion runs are user operations: they hold the gate, and none starts while
    // another operation runs.
    void setOperationGate(OperationGate *gate) { m_gate = gate; }

    // The standard colour dialog unless replaced.
    void setColorPicker(ColorPicker picker) { m_colorPicker = std::move(picker); }

private:
    QWidget *m_window;
    QTreeView *m_view;
    ProjectTreeManager *m_manager;
    TreeDeletionHooks m_hooks;
    ColorPicker m_colorPicker;
    OperationGate *m_gate = nullptr;
    bool m_running = false;
};
