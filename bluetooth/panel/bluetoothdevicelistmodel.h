#pragma once

// The devices a panel scan has found, one row each, merged by address (or by label when an
// entry has no address), as the panel's view lists them.

#include "bluetoothscan.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>

class BluetoothDeviceListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        AddressRole,
        LabelRole,
        RssiRole,
        BarsRole,
        AddressTypeRole,
        DeviceIdRole,
    };

    struct DeviceRow
    {
        // The address trimmed and upper-cased, or the trimmed label when there is no address.
        QString key;
        QString name;
        QString address;
        QString label;
        int rssi = 0;
        int bars = 1;
        // 0 public, 1 random, 2 unknown.
        int addressType = 2;
        QString deviceId;
    };

    explicit BluetoothDeviceListModel(QObject *parent = nullptr);
    ~BluetoothDeviceListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    void upsert(const BluetoothDeviceEntry &entry, int rssi);
    void clear();
    // False for a row out of range; fills the outputs that are not null otherwise.
    bool deviceAt(int row, QString *address, int *addressType, QString *deviceId, QString *displayName) const;

    static int signalBars(int rssi);
    // The label without its " (address)" tail; empty for an unnamed device, "Default" for no label.
    static QString displayNameFromEntry(const BluetoothDeviceEntry &entry);
    // The address in upper case, taken from the label's parentheses when the entry has none.
    static QString addressFromEntry(const BluetoothDeviceEntry &entry);

private:
    QList<DeviceRow> m_rows;
};
