/*
 * Shows one switch per parameter row in three group lists, and beside them a preview list that can
 * be dragged into a new order. The switches live in rowSwitches by row id, and each toggle runs
 * refreshOrderListAppearance(), which hides or shows the matching preview entry. List entries
 * carry their row id in Qt::UserRole, from which rowsFromList() reads the order back. Reset, show
 * all and hide all change the widgets alone; the settings are written by saveSettings(), which OK
 * calls before it closes the dialog.
 */
#include "parametersdisplaydialog.h"

#include "mainsettings.h"
#include "measurementtableconfig.h"
#include "switchbutton.h"
#include "ui_parametersdisplaydialog.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Height in pixels of an entry in the group and preview lists; createParameterList() derives the
// list heights from it.
constexpr int kItemHeight = 32;

const char kDialogStyle[] =
    "QDialog { background: #ffffff; }"
    "QGroupBox { border: 1px solid #d6d6d6; border-radius: 4px; margin-top: 10px; }"
    "QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0 4px; background: #ffffff; "
    "font-weight: bold; }"
    "QPushButton { min-width: 78px; padding: 4px 10px; }";

const char kParameterListStyle[] =
    "QListWidget { background: transparent; border: none; outline: 0; }"
    "QListWidget::item { border-bottom: 1px solid #eeeeee; }"
    "QListWidget::item:selected { background: #e8f2ff; color: black; }";

const char kOrderListStyle[] =
    "QListWidget { background: transparent; border: none; outline: 0; }"
    "QListWidget::item { border-bottom: 1px solid #eeeeee; padding: 6px 8px; }"
    "QListWidget::item:selected { background: #e8f2ff; color: black; }";

void setUpListLook(QListWidget *list, const char *styleSheet)
{
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setAlternatingRowColors(false);
    list->setSpacing(0);
    list->setFocusPolicy(Qt::NoFocus);
    list->setFrameShape(QFrame::NoFrame);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setStyleSheet(QString::fromLatin1(styleSheet));
}

QGroupBox *groupWith(QWidget *parent, const QString &title, QWidget *content)
{
    auto *box = new QGroupBox(title, parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(4);
    // Adding the content to the box's layout makes the box its parent, so deleting the box later
    // deletes the list as well.
    layout->addWidget(content);
    return box;
}

} // namespace

// Empties the layout but keeps the layout object itself, so that rebuildUi() can fill the same
// grid again.
void clearLayout(QLayout *layout)
{
    if (!layout)
        return;
    // takeAt(0) hands over ownership of the item and moves the rest up, so index 0 serves until it
    // returns null.
    while (QLayoutItem *item = layout->takeAt(0)) {
        // A nested layout is its own layout item and is deleted with it below. Its widgets would
        // outlive it, so they are cleared first.
        if (QLayout *inner = item->layout())
            clearLayout(inner);
        if (QWidget *widget = item->widget())
            delete widget;
        delete item;
    }
}

// The ids go into the settings as a string list; {3, 16} becomes "3", "16".
QStringList rowsToStringList(const QList<int> &rows)
{
    QStringList texts;
    texts.reserve(rows.size());
    for (int row : rows)
        texts.append(QString::number(row));
    return texts;
}

ParametersDisplayDialog::ParametersDisplayDialog(QWidget *parent, std::function<QString(int)> caption)
    : QDialog(parent)
    , ui(new Ui_ParametersDisplayDialog)
    , m_caption(std::move(caption))
{
    ui->setupUi(this);
    // Needs both m_caption and the grid layout: the entries are named while the lists are being
    // built.
    rebuildUi();
}

ParametersDisplayDialog::~ParametersDisplayDialog()
{
    delete ui;
}

void ParametersDisplayDialog::rebuildUi()
{
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(820, 620);
    setStyleSheet(QString::fromLatin1(kDialogStyle));

    // Must come before clearLayout(), which deletes the group boxes and with them the switches
    // these pointers refer to.
    rowSwitches.clear();
    clearLayout(ui->gridLayout);
    ui->gridLayout->setContentsMargins(12, 12, 12, 12);
    ui->gridLayout->setSpacing(10);

    auto *columns = new QHBoxLayout;
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(12);
    auto *groups = new QVBoxLayout;
    groups->setContentsMargins(0, 0, 0, 0);
    groups->setSpacing(10);

    // The group lists keep the default order of their rows; the stored order shows in the preview
    // alone. The second argument caps the list's height in rows, and longer lists scroll.
    stateGlobalList = createParameterList(MeasurementTableConfig::defaultRowsForGroup(MeasurementTableConfig::StateGlobal), 4);
    groups->addWidget(groupWith(this, tr("State global:"), stateGlobalList), 0);
    parametersList = createParameterList(MeasurementTableConfig::defaultRowsForGroup(MeasurementTableConfig::Parameters), 5);
    groups->addWidget(groupWith(this, tr("Parameters:"), parametersList), 1);
    stateChannelList = createParameterList(MeasurementTableConfig::defaultRowsForGroup(MeasurementTableConfig::StateChannel), 5);
    groups->addWidget(groupWith(this, tr("State channel:"), stateChannelList), 1);

    orderList = createOrderList(MeasurementTableConfig::orderedRows());
    QGroupBox *preview = groupWith(this, tr("Preview:"), orderList);
    preview->setMinimumWidth(270);

    columns->addLayout(groups, 1);
    columns->addWidget(preview, 0);
    // The grid has two cells in use: the lists in row 0 and the buttons in row 1.
    ui->gridLayout->addLayout(columns, 0, 0);

    auto *buttons = new QHBoxLayout;
    auto *resetButton = new QPushButton(tr("Reset to default"), this);
    auto *showAllButton = new QPushButton(tr("Show all"), this);
    auto *hideAllButton = new QPushButton(tr("Hide all"), this);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->addWidget(resetButton);
    buttons->addWidget(showAllButton);
    buttons->addWidget(hideAllButton);
    buttons->addStretch();
    buttons->addWidget(box);
    ui->gridLayout->addLayout(buttons, 1, 0);

    connect(resetButton, &QPushButton::clicked, this, &ParametersDisplayDialog::resetToDefaults);
    connect(showAllButton, &QPushButton::clicked, this, [this] { setAllVisible(true); });
    connect(hideAllButton, &QPushButton::clicked, this, [this] { setAllVisible(false); });
    connect(box, &QDialogButtonBox::accepted, this, [this] {
        // Saves before accept(), so that code which continues once the dialog is accepted finds
        // the new settings in place.
        saveSettings();
        accept();
    });
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // createOrderList() adds entries without text; this gives them their captions and hides the
    // ones switched off.
    refreshOrderListAppearance();
}

QListWidget *ParametersDisplayDialog::createParameterList(const QList<int> &rows, int maxVisibleRows)
{
    auto *list = new QListWidget(this);
    list->setDragDropMode(QAbstractItemView::NoDragDrop);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    setUpListLook(list, kParameterListStyle);

    const int shown = qMin(int(rows.size()), maxVisibleRows);
    // Four rows give 32 * 4 + 2 = 130 pixels; eight rows with a cap of five give 162. An empty
    // list still gets the 34 pixels of a single row.
    list->setFixedHeight(shown <= 1 ? 34 : kItemHeight * shown + 2);

    QSettings settings = mainSettingsStore();
    for (int row : rows) {
        const QString key = MeasurementTableConfig::switchKey(row);
        // A row without a key, or one whose switch was never stored, starts switched on.
        const bool state = key.isEmpty() || settings.value(key, true).toBool();
        addParameterItem(list, row, state);
    }
    return list;
}

QListWidget *ParametersDisplayDialog::createOrderList(const QList<int> &rows)
{
    auto *list = new QListWidget(this);
    // Dragging moves an entry within this list, and its id in Qt::UserRole goes with it, so the
    // list's order is the row order.
    list->setDragDropMode(QAbstractItemView::InternalMove);
    list->setDefaultDropAction(Qt::MoveAction);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    setUpListLook(list, kOrderListStyle);
    for (int row : rows)
        addOrderItem(list, row);
    return list;
}

void ParametersDisplayDialog::addParameterItem(QListWidget *list, int row, bool checked)
{
    if (!list)
        return;
    // Constructing the item with the list as parent already appends it.
    auto *item = new QListWidgetItem(list);
    item->setData(Qt::UserRole, row);
    // The width of 0 leaves the entry's width to the list; the height has to match the one
    // createParameterList() calculates with.
    item->setSizeHint(QSize(0, kItemHeight));

    auto *widget = new QWidget(list);
    auto *layout = new QHBoxLayout(widget);
    layout->setContentsMargins(8, 1, 8, 1);
    layout->setSpacing(8);
    auto *label = new QLabel(captionOf(row), widget);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *toggle = new SwitchButton(widget);
    toggle->setChecked(checked);
    layout->addWidget(label);
    layout->addWidget(toggle);
    // Connected after setChecked(), so that the initial state starts no refresh while the lists
    // are still being built.
    connect(toggle, &SwitchButton::toggled, this, &ParametersDisplayDialog::refreshOrderListAppearance);

    // From here on isRowVisible(), setAllVisible() and saveSettings() reach the switch by its row
    // id.
    rowSwitches.insert(row, toggle);
    list->setItemWidget(item, widget);
}

// Adds the id alone. The caller has to run refreshOrderListAppearance() afterwards, or the entry
// stays blank.
void ParametersDisplayDialog::addOrderItem(QListWidget *list, int row)
{
    if (!list)
        return;
    auto *item = new QListWidgetItem(list);
    item->setData(Qt::UserRole, row);
    item->setSizeHint(QSize(0, kItemHeight));
}

// Asks the caller's function first; if there is none, or it returns an empty text, the configured
// name is used.
QString ParametersDisplayDialog::captionOf(int row) const
{
    const QString caption = m_caption ? m_caption(row) : QString();
    return caption.isEmpty() ? MeasurementTableConfig::parameterName(row) : caption;
}

void ParametersDisplayDialog::refreshOrderListAppearance()
{
    if (!orderList)
        return;
    const QString handle = QStringLiteral("\u22EE\u22EE");
    for (int i = 0; i < orderList->count(); ++i) {
        QListWidgetItem *item = orderList->item(i);
        const int row = item->data(Qt::UserRole).toInt();
        item->setText(QStringLiteral("%1  %2").arg(handle, captionOf(row)));
        item->setForeground(QBrush(Qt::black));
        // A switched-off row is hidden, not removed, so it keeps its place: with the order 5, 7, 2
        // and row 7 off, the preview shows 5 and 2, but 5, 7, 2 is saved.
        orderList->setRowHidden(i, !isRowVisible(row));
    }
}

// Reads the switch in the dialog, not the stored setting, so the preview follows changes that are
// not saved yet. A row without a switch counts as visible.
bool ParametersDisplayDialog::isRowVisible(int row) const
{
    const SwitchButton *toggle = rowSwitches.value(row, nullptr);
    return !toggle || toggle->isChecked();
}

void ParametersDisplayDialog::setAllVisible(bool visible)
{
    for (SwitchButton *toggle : std::as_const(rowSwitches)) {
        if (toggle)
            toggle->setChecked(visible);
    }
    // Brings the preview up to date even if no switch changed its state.
    refreshOrderListAppearance();
}

void ParametersDisplayDialog::resetToDefaults()
{
    // Emptying the lists below also disposes of the row widgets that hold the switches, so the
    // pointers are dropped first.
    rowSwitches.clear();
    for (QListWidget *list : {stateGlobalList, parametersList, stateChannelList, orderList}) {
        if (list)
            list->clear();
    }
    const struct {
        QListWidget *list;
        int group;
    } groups[] = {{stateGlobalList, MeasurementTableConfig::StateGlobal},
                  {parametersList, MeasurementTableConfig::Parameters},
                  {stateChannelList, MeasurementTableConfig::StateChannel}};
    for (const auto &group : groups) {
        // Each row comes back switched on, whatever the settings say, and addParameterItem()
        // registers its new switch.
        for (int row : MeasurementTableConfig::defaultRowsForGroup(group.group))
            addParameterItem(group.list, row, true);
    }
    // The default order replaces both the stored order and any dragging done since. The settings
    // keep their old values until OK.
    for (int row : MeasurementTableConfig::defaultRows())
        addOrderItem(orderList, row);
    refreshOrderListAppearance();
}

// Ids from top to bottom, hidden entries included; an empty list for a null pointer.
QList<int> ParametersDisplayDialog::rowsFromList(QListWidget *list) const
{
    QList<int> rows;
    if (!list)
        return rows;
    rows.reserve(list->count());
    for (int i = 0; i < list->count(); ++i)
        rows.append(list->item(i)->data(Qt::UserRole).toInt());
    return rows;
}

void ParametersDisplayDialog::saveSettings() const
{
    QSettings settings = mainSettingsStore();
    for (auto it = rowSwitches.cbegin(); it != rowSwitches.cend(); ++it) {
        const QString key = MeasurementTableConfig::switchKey(it.key());
        // A row without a key has nowhere to store its state and is passed over.
        if (!key.isEmpty() && it.value())
            settings.setValue(key, it.value()->isChecked());
    }
    settings.setValue(QStringLiteral("ParametersDisplay/StateGlobalOrder"), rowsToStringList(rowsFromList(stateGlobalList)));
    settings.setValue(QStringLiteral("ParametersDisplay/ParametersOrder"), rowsToStringList(rowsFromList(parametersList)));
    settings.setValue(QStringLiteral("ParametersDisplay/StateChannelOrder"), rowsToStringList(rowsFromList(stateChannelList)));
    // The order across all groups as arranged in the preview; the three lists above hold the order
    // within each group.
    settings.setValue(QStringLiteral("ParametersDisplay/Order"), rowsToStringList(rowsFromList(orderList)));
}
