#pragma once

#include <QDialog>
#include <QHash>
#include <QList>

#include <functional>

class QListWidget;
class SwitchButton;
class Ui_ParametersDisplayDialog;

// Lets the user choose which rows the parameter table shows and in which order. OK stores the
// switches and the order in the main settings store; Cancel stores nothing.
class ParametersDisplayDialog : public QDialog
{
    Q_OBJECT
public:
    // caption names a row as the parameter table shows it (its unit among it); without one,
    // the rows' plain names.
    explicit ParametersDisplayDialog(QWidget *parent = nullptr, std::function<QString(int)> caption = {});
    ~ParametersDisplayDialog() override;

    void rebuildUi();
    QListWidget *createParameterList(const QList<int> &rows, int maxVisibleRows);
    QListWidget *createOrderList(const QList<int> &rows);
    void addParameterItem(QListWidget *list, int row, bool checked);
    void addOrderItem(QListWidget *list, int row);
    void refreshOrderListAppearance();
    bool isRowVisible(int row) const;
    void setAllVisible(bool visible);
    void resetToDefaults();
    QList<int> rowsFromList(QListWidget *list) const;
    void saveSettings() const;

    // The built lists and switches, for inspection.
    QListWidget *stateGlobalListWidget() const { return stateGlobalList; }
    QListWidget *parametersListWidget() const { return parametersList; }
    QListWidget *stateChannelListWidget() const { return stateChannelList; }
    QListWidget *orderListWidget() const { return orderList; }
    SwitchButton *switchOf(int row) const { return rowSwitches.value(row, nullptr); }

private:
    QString captionOf(int row) const;

    Ui_ParametersDisplayDialog *ui = nullptr;
    std::function<QString(int)> m_caption;
    QHash<int, SwitchButton *> rowSwitches;
    QListWidget *stateGlobalList = nullptr;
    QListWidget *parametersList = nullptr;
    QListWidget *stateChannelList = nullptr;
    QListWidget *orderList = nullptr;
};

// Takes every item out of the layout, clearing nested layouts and deleting widgets and items.
void clearLayout(QLayout *layout);
// The decimal text of each id, in order.
QStringList rowsToStringList(const QList<int> &rows);
