/*
 * Turns scan entries into list rows and serves them to a view through named roles. upsert()
 * derives a key, a name, an address and a bar count from an entry, then updates the row with that
 * key or appends a new one, and tells the view either way. The static helpers keep no state, so
 * the controller can also use addressFromEntry() for its signal strength lookup. Rows leave only
 * together, through clear().
 */
#include "bluetoothdevicelistmodel.h"

#include <QRegularExpression>

BluetoothDeviceListModel::BluetoothDeviceListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

BluetoothDeviceListModel::~BluetoothDeviceListModel() = default;

int BluetoothDeviceListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant BluetoothDeviceListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return QVariant();
    const DeviceRow &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return row.name;
    case AddressRole:
        return row.address;
    case LabelRole:
        return row.label;
    case RssiRole:
        return row.rssi;
    case BarsRole:
        return row.bars;
    case AddressTypeRole:
        return row.addressType;
    case DeviceIdRole:
        return row.deviceId;
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> BluetoothDeviceListModel::roleNames() const
{
    // A view binds to these names, so a new role needs an entry here, a case in data() and a place
    // in the dataChanged list of upsert().
    return {
        {NameRole, QByteArrayLiteral("name")},
        {AddressRole, QByteArrayLiteral("address")},
        {LabelRole, QByteArrayLiteral("label")},
        {RssiRole, QByteArrayLiteral("rssi")},
        {BarsRole, QByteArrayLiteral("bars")},
        {AddressTypeRole, QByteArrayLiteral("addressType")},
        {DeviceIdRole, QByteArrayLiteral("deviceId")},
    };
}

void BluetoothDeviceListModel::upsert(const BluetoothDeviceEntry &entry, int rssi)
{
    // Upper case makes two spellings of one address the same key. A label used as key keeps its
    // case, which is why the search below ignores case. An entry with neither is dropped.
    QString key = entry.address.trimmed().toUpper();
    if (key.isEmpty())
        key = entry.label.trimmed();
    if (key.isEmpty())
        return;

    const QString name = displayNameFromEntry(entry);
    const QString address = addressFromEntry(entry);
    const QString label = entry.label.trimmed();
    const int bars = signalBars(rssi);

    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        DeviceRow &row = m_rows[i];
        if (row.key.compare(key, Qt::CaseInsensitive) != 0)
            continue;
        // Empty texts do not erase what an earlier entry supplied, while signal, bars and address
        // type follow the newest entry.
        if (!name.isEmpty())
            row.name = name;
        if (!address.isEmpty())
            row.address = address;
        if (!label.isEmpty())
            row.label = label;
        row.rssi = rssi;
        row.bars = bars;
        row.addressType = entry.addressType;
        if (!entry.deviceId.isEmpty())
            row.deviceId = entry.deviceId;
        const QModelIndex changed = index(int(i));
        emit dataChanged(changed, changed,
                         {NameRole, AddressRole, LabelRole, RssiRole, BarsRole, AddressTypeRole, DeviceIdRole});
        return;
    }

    DeviceRow row;
    row.key = key;
    // An unnamed device shows its key, usually the address. The name must be set before the label,
    // which falls back to it.
    row.name = name.isEmpty() ? key : name;
    row.address = address;
    row.label = label.isEmpty() ? row.name : label;
    row.rssi = rssi;
    row.bars = bars;
    row.addressType = entry.addressType;
    row.deviceId = entry.deviceId;
    const int at = int(m_rows.size());
    // Qt needs the announcement before the list grows; the new row's index is the old size, so the
    // first device is inserted at 0.
    beginInsertRows(QModelIndex(), at, at);
    m_rows.append(row);
    endInsertRows();
}

void BluetoothDeviceListModel::clear()
{
    if (m_rows.isEmpty())
        return;
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

bool BluetoothDeviceListModel::deviceAt(int row, QString *address, int *addressType, QString *deviceId,
                                        QString *displayName) const
{
    if (row < 0 || row >= m_rows.size())
        return false;
    const DeviceRow &r = m_rows.at(row);
    if (address)
        *address = r.address;
    if (addressType)
        *addressType = r.addressType;
    if (deviceId)
        *deviceId = r.deviceId;
    if (displayName)
        *displayName = r.name;
    return true;
}

int BluetoothDeviceListModel::signalBars(int rssi)
{
    // Limits are inclusive and tested from strongest down: -55 gives 5 bars, -56 gives 4, -80
    // gives 2 and -90 gives 1, never 0.
    if (rssi >= -55)
        return 5;
    if (rssi >= -65)
        return 4;
    if (rssi >= -75)
        return 3;
    if (rssi >= -85)
        return 2;
    return 1;
}

QString BluetoothDeviceListModel::displayNameFromEntry(const BluetoothDeviceEntry &entry)
{
    QString name = entry.label.trimmed();
    // Only the last parenthesis goes: "Speaker (Kitchen) (address)" becomes "Speaker (Kitchen)".
    const qsizetype tail = name.lastIndexOf(QLatin1String(" ("));
    if (tail > 0)
        name = name.left(tail).trimmed();
    // The panel's texts are fixed English, as are the scan's labels.
    if (name.startsWith(QLatin1String("Unnamed"), Qt::CaseInsensitive))
        return QString();
    return name.isEmpty() ? QStringLiteral("Default") : name;
}

QString BluetoothDeviceListModel::addressFromEntry(const BluetoothDeviceEntry &entry)
{
    QString address = entry.address.trimmed();
    // Text without a colon is not taken as a full address, so the label is tried; without a match
    // there, that text is kept.
    if (address.isEmpty() || !address.contains(QLatin1Char(':'))) {
        static const QRegularExpression inParentheses(QStringLiteral("\\(([0-9A-Fa-f:]{17})\\)"));
        const QRegularExpressionMatch match = inParentheses.match(entry.label);
        if (match.hasMatch())
            address = match.captured(1);
    }
    return address.toUpper();
}
