#pragma once

// The device's screen as the panel's view draws it: one row per drawn object. The roles carry
// the names of the keys the view reads; a role an object does not have reads as undefined.

#include "bleprotocol.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// What one drawn object shows.
struct RcScreenRow
{
    // The object's type and body as received: equal bytes make an equal row.
    quint8 sourceType = 0;
    QByteArray sourceBody;

    // A wait object sits at a fixed place and carries only its text.
    bool wait = false;
    int type = 0;
    QString kind = QStringLiteral("label");
    QString text;
    // Null when the object sets none.
    QString bgColor;
    QString fgColor;
    bool hasEditable = false;
    bool editable = false;
    bool isButton = false;
    bool buttonEnabled = true;
    bool pressed = false;
    int tag = 0;
    int iconId = 0;
    QString pressedColor;
    bool hasElementId = false;
    int elementId = 0;
    BleProtocol::Rect rect;

    bool sameSource(const RcScreenRow &other) const
    {
        return sourceType == other.sourceType && sourceBody == other.sourceBody;
    }
};

class BluetoothRcScreenModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        BgColorRole = Qt::UserRole + 1,
        ButtonEnabledRole,
        ClickableRole,
        EditableRole,
        ElementIdRole,
        FgColorRole,
        HRole,
        IconIdRole,
        KindRole,
        ObjHRole,
        ObjWRole,
        ObjXRole,
        ObjYRole,
        ObjectTextRole,
        PressedRole,
        PressedColorRole,
        RcBackgroundRole,
        RcButtonEnabledRole,
        RcEditableRole,
        RcForegroundRole,
        TagRole,
        TextRole,
        TypeRole,
        WRole,
        XRole,
        YRole,
    };

    explicit BluetoothRcScreenModel(QObject *parent = nullptr);
    ~BluetoothRcScreenModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<RcScreenRow> &rows() const { return m_rows; }
    // Takes the rows of a new screen: a row whose bytes equal those of the row at its place
    // stays as it is; the others report a change, the count changes at the end.
    void setRows(QList<RcScreenRow> rows);
    void clear();

    // The row as one map: the keys its object has, with their values.
    static QVariantMap rowMap(const RcScreenRow &row);
    QVariantList maps() const;
    // The value of role for row; invalid when the row's object has no such key.
    static QVariant roleValue(const RcScreenRow &row, int role);

private:
    QList<RcScreenRow> m_rows;
};
