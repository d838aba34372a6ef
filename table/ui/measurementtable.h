#pragma once

#include "bindataloader.h"

#include <QObject>
#include <QString>

class QStandardItem;
class QStandardItemModel;
class QTableView;
struct GSM_READ_DATA;
struct PROTOKOLLBLOCK;

// The parameter table's model on a table view: column 0 the captions in the configured row
// order, one column per channel, edited cells tinted, choice boxes on the two choice rows.
// The trimmed display text of the channel cell (column 1) of the row that holds rowId, and the
// text it had when the table was filled; empty when there is no such cell.
QString editedCellText(const QStandardItemModel *model, int rowId);
QString originalCellText(const QStandardItemModel *model, int rowId);

class MeasurementTable : public QObject
{
    Q_OBJECT
public:
    enum Role { OriginalTextRole = Qt::UserRole + 1, ParameterIdRole = Qt::UserRole + 2 };

    MeasurementTable(QTableView *view, QObject *parent);
    ~MeasurementTable() override;

    QStandardItemModel *model() const { return m_model; }
    QTableView *view() const { return m_view; }
    int currentColumn() const { return m_currentColumn; }

    // Rebuilds the caption column alone.
    void setupParameterNames();
    // Back to the caption column, no channel.
    void clear();
    void addChannelColumn(const QString &title);
    void fillChannel(const PROTOKOLLBLOCK &block, const GSM_READ_DATA &header, const BinDataLoader::Result *measurement);
    // Fills the current column with empty cells that cannot be edited (a channel whose header
    // could not be read).
    void fillEmptyChannel();
    void addComboBoxes();
    void updateItemAppearance(QStandardItem *item) const;
    int visualRowForParameter(int id) const;
    // The caption the table shows for a parameter (its limits in the channels' unit).
    QString captionOf(int id) const;

    // Edit mode: white or tinted editable cells, double-click editing. Read-only: grey editable
    // cells, no editing, no choice boxes.
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int rowId(int row) const;
    // The limit captions in the unit of the filled channel columns.
    void updateUnitCaptions();

    QTableView *m_view = nullptr;
    QStandardItemModel *m_model = nullptr;
    int m_currentColumn = 0;
    bool m_readOnly = false;
};
