/*
 * Builds the parameter table in a QStandardItemModel, tints its cells and lays choice boxes over
 * some of them. A rebuild has a fixed order: clear() restores the caption column,
 * addChannelColumn() and a fill method then run for each channel, and addComboBoxes() and
 * setReadOnly() come last. The row order is configurable, so items carry their parameter id in
 * ParameterIdRole and lookups go by that id instead of the position. Later edits arrive through
 * itemChanged at updateItemAppearance(), which compares the text with the one kept in
 * OriginalTextRole.
 */
#include "measurementtable.h"

#include "channelvalues.h"
#include "measurementtableconfig.h"

#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>

namespace {

// Background of an editable cell whose text differs from its OriginalTextRole; typing the old text
// back makes it white again.
const QColor kChangedColor(255, 230, 230);
const QColor kReadOnlyColor(230, 230, 230);
// Header data of a column whose channel gave no values.
constexpr int kEmptyColumnRole = Qt::UserRole + 3;
// Header data of a channel column: the channel's unit, empty when unknown.
constexpr int kUnitRole = Qt::UserRole + 4;
// A parameter id, not a position: the configured order may show this row anywhere.
constexpr int kCalibrationDateRow = 1;

// The captions of the limit rows name their unit as "[mbar]"; a channel of another unit gets
// its own, and channels of different or unknown units get the caption without one.
QString captionForUnit(const QString &caption, const QString &unit)
{
    const QString marker = QStringLiteral("[mbar]");
    if (!caption.contains(marker))
        return caption;
    QString text = caption;
    // With the unit "bar", "Limit [mbar]" becomes "Limit [bar]"; with an empty unit it becomes
    // "Limit", the space before the marker trimmed away.
    if (unit.isEmpty())
        return text.remove(marker).trimmed();
    return text.replace(marker, QStringLiteral("[%1]").arg(unit));
}

// The callers pass the item's row as fallback, so an item without an id counts as standing in the
// default place.
int itemId(const QStandardItem *item, int fallback)
{
    const QVariant id = item->data(MeasurementTable::ParameterIdRole);
    return id.isValid() ? id.toInt() : fallback;
}

} // namespace

MeasurementTable::MeasurementTable(QTableView *view, QObject *parent)
    : QObject(parent)
    , m_view(view)
    , m_model(new QStandardItemModel(this))
{
    if (m_view) {
        m_view->setModel(m_model);
        m_view->setSelectionBehavior(QAbstractItemView::SelectItems);
        m_view->setSelectionMode(QAbstractItemView::SingleSelection);
        m_view->setEditTriggers(QAbstractItemView::DoubleClicked);
        m_view->installEventFilter(this);
    }
    // updateItemAppearance() itself sets item data and so triggers this signal again. The nesting
    // ends because QStandardItem::setData() emits nothing when the value is already there.
    connect(m_model, &QStandardItemModel::itemChanged, this, [this](QStandardItem *item) { updateItemAppearance(item); });
    setupParameterNames();
}

MeasurementTable::~MeasurementTable() = default;

void MeasurementTable::setupParameterNames()
{
    const QList<int> order = MeasurementTableConfig::orderedRows();
    // This drops the header items too, and with them the unit and empty-column marks of the old
    // channels. The model reset also makes the view let go of its choice boxes.
    m_model->clear();
    m_model->setColumnCount(1);
    m_model->setRowCount(int(order.size()));
    m_model->setHorizontalHeaderItem(0, new QStandardItem(QString()));
    for (int i = 0; i < order.size(); ++i) {
        auto *item = new QStandardItem(MeasurementTableConfig::parameterName(order[i]));
        item->setData(order[i], ParameterIdRole);
        // Enabled alone: a caption can be neither selected nor edited.
        item->setFlags(Qt::ItemIsEnabled);
        m_model->setItem(i, 0, item);
    }
}

void MeasurementTable::clear()
{
    setupParameterNames();
    // Column 0 holds the captions, so addChannelColumn() has to run before the next fill, which
    // would otherwise write over them.
    m_currentColumn = 0;
}

void MeasurementTable::addChannelColumn(const QString &title)
{
    m_model->insertColumn(m_model->columnCount());
    // The count already includes the new column: after the first channel it is 2, and the current
    // column is 1.
    m_currentColumn = m_model->columnCount() - 1;
    m_model->setHorizontalHeaderItem(m_currentColumn, new QStandardItem(title));
}

int MeasurementTable::rowId(int row) const
{
    const QStandardItem *caption = m_model->item(row, 0);
    return caption ? itemId(caption, row) : row;
}

void MeasurementTable::fillChannel(const PROTOKOLLBLOCK &block, const GSM_READ_DATA &header,
                                   const BinDataLoader::Result *measurement)
{
    if (m_model->rowCount() == 0)
        setupParameterNames();
    // Blocked signals keep itemChanged from firing for each setData() and setItem() below. The
    // previous state is put back at the end, so a caller's own block survives.
    const bool blocked = m_model->blockSignals(true);
    const QStringList values = channelDisplayValues(block, header, measurement);
    for (int r = 0; r < m_model->rowCount(); ++r) {
        const int id = rowId(r);
        // The values are indexed by parameter id, not by position: if the first row shows id 5, it
        // takes values[5]. An id beyond the list gets a dash.
        const QString text = id >= 0 && id < values.size() ? values[id] : QStringLiteral("-");
        auto *item = new QStandardItem(text);
        item->setData(id, ParameterIdRole);
        if (MeasurementTableConfig::isEditableRow(id)) {
            // The text to which later edits are compared. Rows that are not editable carry no such
            // text.
            item->setData(text, OriginalTextRole);
            item->setFlags(item->flags() | Qt::ItemIsEditable);
        } else {
            // A new QStandardItem is editable by default, so the flag must be taken away
            // explicitly.
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        }
        if (id == kCalibrationDateRow)
            item->setData(QBrush(Qt::red), Qt::ForegroundRole);
        m_model->setItem(r, m_currentColumn, item);
        // The item must be in the model first, since its column() is -1 until then and the call
        // would return at once. It is called directly because itemChanged is blocked here.
        updateItemAppearance(item);
    }
    if (QStandardItem *head = m_model->horizontalHeaderItem(m_currentColumn))
        head->setData(channelUnit(header, measurement), kUnitRole);
    // Runs after the unit is stored in the header, so that this channel takes part in the choice
    // of the common unit.
    updateUnitCaptions();
    if (m_view) {
        // The view heard nothing of the changes made under the block and has to read the model
        // anew. reset() also removes index widgets, which is why addComboBoxes() belongs after the
        // last fill.
        m_view->reset();
        m_view->resizeColumnsToContents();
    }
    m_model->blockSignals(blocked);
}

void MeasurementTable::fillEmptyChannel()
{
    if (m_model->rowCount() == 0)
        setupParameterNames();
    const bool blocked = m_model->blockSignals(true);
    for (int r = 0; r < m_model->rowCount(); ++r) {
        auto *item = new QStandardItem(QString());
        item->setData(rowId(r), ParameterIdRole);
        // Without the editable flag, updateItemAppearance() and setReadOnly() give these cells no
        // background, even in editable rows.
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        m_model->setItem(r, m_currentColumn, item);
    }
    // Tells addComboBoxes() to skip this column. No unit is stored, so the column has no say in
    // the captions.
    if (QStandardItem *head = m_model->horizontalHeaderItem(m_currentColumn))
        head->setData(true, kEmptyColumnRole);
    if (m_view) {
        m_view->reset();
        m_view->resizeColumnsToContents();
    }
    m_model->blockSignals(blocked);
}

void MeasurementTable::updateUnitCaptions()
{
    QStringList units;
    for (int column = 1; column < m_model->columnCount(); ++column) {
        const QStandardItem *head = m_model->horizontalHeaderItem(column);
        // An empty unit string is still a valid QVariant and is counted; a header that never got a
        // unit is not.
        if (head && head->data(kUnitRole).isValid())
            units.append(head->data(kUnitRole).toString());
    }
    if (units.isEmpty())
        return;
    units.removeDuplicates();
    // Two channels in "bar" leave one entry and the captions say "[bar]"; "bar" and "mbar", or
    // "bar" and an unknown unit, leave two, and the captions lose their unit.
    const QString unit = units.size() == 1 ? units.first() : QString();
    for (int r = 0; r < m_model->rowCount(); ++r) {
        // Starts from the configured name, not from the shown text, where an earlier call may
        // already have replaced or removed the marker.
        if (QStandardItem *caption = m_model->item(r, 0))
            caption->setText(captionForUnit(MeasurementTableConfig::parameterName(itemId(caption, r)), unit));
    }
}

QString MeasurementTable::captionOf(int id) const
{
    for (int r = 0; r < m_model->rowCount(); ++r) {
        const QStandardItem *caption = m_model->item(r, 0);
        if (caption && itemId(caption, r) == id)
            return caption->text();
    }
    // An id that has no row in the table still gets its plain configured name.
    return MeasurementTableConfig::parameterName(id);
}

// Colours one channel cell by the current mode and by whether its text was changed. Caption items
// and items outside a model have a column of 0 or less and are left alone.
void MeasurementTable::updateItemAppearance(QStandardItem *item) const
{
    if (!item || item->column() <= 0)
        return;
    const int id = itemId(item, item->row());
    // An empty column's cells are not editable and keep no colour.
    if (!MeasurementTableConfig::isEditableRow(id) || !(item->flags() & Qt::ItemIsEditable))
        return;
    QColor background = kReadOnlyColor;
    if (!m_readOnly)
        background = item->text() == item->data(OriginalTextRole).toString() ? QColor(Qt::white) : kChangedColor;
    item->setData(QBrush(background), Qt::BackgroundRole);
    item->setData(QBrush(Qt::black), Qt::ForegroundRole);
}

// Position of the row whose caption carries the id, or -1. Unlike rowId(), it does not fall back
// to the position for a caption without an id.
int MeasurementTable::visualRowForParameter(int id) const
{
    if (!m_model)
        return -1;
    for (int r = 0; r < m_model->rowCount(); ++r) {
        const QStandardItem *caption = m_model->item(r, 0);
        if (caption && caption->data(ParameterIdRole).isValid() && caption->data(ParameterIdRole).toInt() == id)
            return r;
    }
    return -1;
}

void MeasurementTable::addComboBoxes()
{
    if (!m_view || !m_model)
        return;
    for (int id : MeasurementTableConfig::comboRows()) {
        // These are the stored English words; the boxes show, and write to the cells, their
        // translated display text.
        const QStringList choices = id == 16 ? QStringList{QStringLiteral("No"), QStringLiteral("Yes")}
                                             : QStringList{QStringLiteral("Standard"), QStringLiteral("Rolling")};
        QStringList shown;
        for (const QString &choice : choices)
            shown << MeasurementTableConfig::comboDisplayText(choice);
        const int row = visualRowForParameter(id);
        if (row < 0)
            continue;
        for (int c = 1; c < m_model->columnCount(); ++c) {
            const QStandardItem *head = m_model->horizontalHeaderItem(c);
            if (head && head->data(kEmptyColumnRole).toBool())
                continue;
            auto *box = new QComboBox(m_view);
            box->installEventFilter(this);
            box->addItems(shown);
            const QStandardItem *cell = m_model->item(row, c);
            const int index = cell ? int(shown.indexOf(cell->text())) : -1;
            // A cell text that is not among the choices shows the first one. The signal is
            // connected only afterwards, so this preselection does not alter the cell.
            box->setCurrentIndex(index < 0 ? 0 : index);
            connect(box, &QComboBox::currentTextChanged, this, [this, row, c](const QString &text) {
                // Goes through the model, so itemChanged fires and the cell is tinted like one
                // edited by hand.
                m_model->setData(m_model->index(row, c), text, Qt::EditRole);
            });
            m_view->setIndexWidget(m_model->index(row, c), box);
        }
    }
}

void MeasurementTable::setReadOnly(bool readOnly)
{
    // Set before the loop: the setData() calls below emit itemChanged, and updateItemAppearance()
    // picks its colour by this member.
    m_readOnly = readOnly;
    for (int r = 0; r < m_model->rowCount(); ++r) {
        for (int c = 1; c < m_model->columnCount(); ++c) {
            QStandardItem *item = m_model->item(r, c);
            if (!item)
                continue;
            const int id = itemId(item, r);
            if (MeasurementTableConfig::isEditableRow(id) && (item->flags() & Qt::ItemIsEditable)) {
                QColor background = kReadOnlyColor;
                if (!readOnly)
                    background = item->text() == item->data(OriginalTextRole).toString() ? QColor(Qt::white)
                                                                                          : kChangedColor;
                item->setData(QBrush(background), Qt::BackgroundRole);
            }
            // Also covers cells of rows that are not editable, which updateItemAppearance() skips.
            item->setData(QBrush(id == kCalibrationDateRow ? Qt::red : Qt::black), Qt::ForegroundRole);
            if (readOnly && m_view) {
                const QModelIndex index = m_model->index(r, c);
                // The view deletes the widget it lets go.
                if (m_view->indexWidget(index))
                    m_view->setIndexWidget(index, nullptr);
            }
        }
    }
    if (m_view) {
        m_view->setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers : QAbstractItemView::DoubleClicked);
        m_view->viewport()->update();
    }
}

bool MeasurementTable::eventFilter(QObject *watched, QEvent *event)
{
    // Scrolling over a choice box would change its value unnoticed. The box never sees the event,
    // and because it is left ignored Qt offers it to the parent widget.
    if (event->type() == QEvent::Wheel && qobject_cast<QComboBox *>(watched)) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

namespace {

// Looks at column 1 alone, the first channel; further channel columns are not searched. Returns
// null without a channel column or without a row of that id.
const QStandardItem *channelCell(const QStandardItemModel *model, int rowId)
{
    if (!model || model->columnCount() < 2)
        return nullptr;
    for (int r = 0; r < model->rowCount(); ++r) {
        const QStandardItem *caption = model->item(r, 0);
        const QVariant id = caption ? caption->data(MeasurementTable::ParameterIdRole) : QVariant();
        if (id.isValid() && id.toInt() == rowId)
            return model->item(r, 1);
    }
    return nullptr;
}

} // namespace

QString editedCellText(const QStandardItemModel *model, int rowId)
{
    const QStandardItem *cell = channelCell(model, rowId);
    return cell ? cell->text().trimmed() : QString();
}

// Empty also for a cell that is not editable, since the fill keeps an original text for editable
// ones alone.
QString originalCellText(const QStandardItemModel *model, int rowId)
{
    const QStandardItem *cell = channelCell(model, rowId);
    return cell ? cell->data(MeasurementTable::OriginalTextRole).toString().trimmed() : QString();
}
