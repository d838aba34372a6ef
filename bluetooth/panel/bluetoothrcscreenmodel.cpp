/*
 * Offers a list of screen rows as a Qt list model and, from the same values, as plain maps. A view
 * reads through data, which picks the row and hands it to roleValue; rowMap asks roleValue for
 * each named role too, so both forms agree. setRows compares the new rows with the held ones by
 * their source bytes, so that unchanged rows raise no signal. m_rows is the only state, and a
 * change of its length lies between the matching begin and end calls that Qt needs.
 */
#include "bluetoothrcscreenmodel.h"

namespace {

const QString kNoBackground = QStringLiteral("#003b5f");
const QString kWhite = QStringLiteral("#ffffff");

const QHash<int, QByteArray> &roleNameTable()
{
    // Built once and shared by the view's role names and by rowMap, so a role left out here has no
    // key in either.
    static const QHash<int, QByteArray> names{
        {BluetoothRcScreenModel::BgColorRole, "bgColor"},
        {BluetoothRcScreenModel::ButtonEnabledRole, "buttonEnabled"},
        {BluetoothRcScreenModel::ClickableRole, "clickable"},
        {BluetoothRcScreenModel::EditableRole, "editable"},
        {BluetoothRcScreenModel::ElementIdRole, "elementId"},
        {BluetoothRcScreenModel::FgColorRole, "fgColor"},
        {BluetoothRcScreenModel::HRole, "h"},
        {BluetoothRcScreenModel::IconIdRole, "iconId"},
        {BluetoothRcScreenModel::KindRole, "kind"},
        {BluetoothRcScreenModel::ObjHRole, "objH"},
        {BluetoothRcScreenModel::ObjWRole, "objW"},
        {BluetoothRcScreenModel::ObjXRole, "objX"},
        {BluetoothRcScreenModel::ObjYRole, "objY"},
        {BluetoothRcScreenModel::ObjectTextRole, "objectText"},
        {BluetoothRcScreenModel::PressedRole, "pressed"},
        {BluetoothRcScreenModel::PressedColorRole, "pressedColor"},
        {BluetoothRcScreenModel::RcBackgroundRole, "rcBackground"},
        {BluetoothRcScreenModel::RcButtonEnabledRole, "rcButtonEnabled"},
        {BluetoothRcScreenModel::RcEditableRole, "rcEditable"},
        {BluetoothRcScreenModel::RcForegroundRole, "rcForeground"},
        {BluetoothRcScreenModel::TagRole, "tag"},
        {BluetoothRcScreenModel::TextRole, "text"},
        {BluetoothRcScreenModel::TypeRole, "type"},
        {BluetoothRcScreenModel::WRole, "w"},
        {BluetoothRcScreenModel::XRole, "x"},
        {BluetoothRcScreenModel::YRole, "y"},
    };
    return names;
}

} // namespace

BluetoothRcScreenModel::BluetoothRcScreenModel(QObject *parent) : QAbstractListModel(parent)
{
}

BluetoothRcScreenModel::~BluetoothRcScreenModel() = default;

int BluetoothRcScreenModel::rowCount(const QModelIndex &parent) const
{
    // Rows have no children, and a list model has to answer 0 for a valid parent.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant BluetoothRcScreenModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    return roleValue(m_rows.at(index.row()), role);
}


QHash<int, QByteArray> BluetoothRcScreenModel::roleNames() const
{
    return roleNameTable();
}

// An invalid value means the object has no such key. Outside a wait row the roles with an obj or
// rc prefix give a value in each case: for a null colour bgColor is invalid, while rcBackground
// gives #003b5f.
QVariant BluetoothRcScreenModel::roleValue(const RcScreenRow &r, int role)
{
    // A wait row has no rectangle of its own, so it is placed at 40, 180 with a size of 260 by 40.
    // Roles not listed here, such as x or rcEditable, are invalid.
    if (r.wait) {
        switch (role) {
        case KindRole: return r.kind;
        case ObjHRole: return 40;
        case ObjWRole: return 260;
        case ObjXRole: return 40;
        case ObjYRole: return 180;
        case ObjectTextRole:
        case TextRole: return r.text;
        case RcBackgroundRole: return kNoBackground;
        case RcForegroundRole: return kWhite;
        case TypeRole: return r.type;
        default: return {};
        }
    }
    switch (role) {
    case BgColorRole: return r.bgColor.isNull() ? QVariant() : QVariant(r.bgColor);
    case ButtonEnabledRole:
    case ClickableRole: return r.isButton ? QVariant(r.buttonEnabled) : QVariant();
    case EditableRole: return r.hasEditable ? QVariant(r.editable) : QVariant();
    case ElementIdRole: return r.hasElementId ? QVariant(r.elementId) : QVariant();
    case FgColorRole: return r.fgColor.isNull() ? QVariant() : QVariant(r.fgColor);
    case HRole: return int(r.rect.h);
    case IconIdRole: return r.isButton ? QVariant(r.iconId) : QVariant();
    case KindRole: return r.kind;
    // A size of 0 becomes 1 here and for objW, while h and w pass the raw number on.
    case ObjHRole: return qMax(1, int(r.rect.h));
    case ObjWRole: return qMax(1, int(r.rect.w));
    case ObjXRole: return int(r.rect.x);
    case ObjYRole: return int(r.rect.y);
    case ObjectTextRole:
    case TextRole: return r.text;
    case PressedRole: return r.isButton ? QVariant(r.pressed) : QVariant();
    case PressedColorRole: return r.isButton ? QVariant(r.pressedColor) : QVariant();
    case RcBackgroundRole: return r.bgColor.isNull() ? kNoBackground : r.bgColor;
    // Objects that are not buttons count as enabled.
    case RcButtonEnabledRole: return r.isButton ? r.buttonEnabled : true;
    case RcEditableRole: return r.hasEditable && r.editable;
    case RcForegroundRole: return r.fgColor.isNull() ? kWhite : r.fgColor;
    case TagRole: return r.isButton ? QVariant(r.tag) : QVariant();
    case TypeRole: return r.type;
    case WRole: return int(r.rect.w);
    case XRole: return int(r.rect.x);
    case YRole: return int(r.rect.y);
    default: return {};
    }
}

QVariantMap BluetoothRcScreenModel::rowMap(const RcScreenRow &row)
{
    const QHash<int, QByteArray> &names = roleNameTable();
    QVariantMap map;
    // The hash has no fixed order, which does no harm because the map sorts by key.
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        QVariant value = roleValue(row, it.key());
        if (value.isValid())
            map.insert(QString::fromLatin1(it.value()), std::move(value));
    }
    return map;
}

QVariantList BluetoothRcScreenModel::maps() const
{
    QVariantList out;
    out.reserve(m_rows.size());
    for (const RcScreenRow &row : m_rows)
        out.append(rowMap(row));
    return out;
}

// Compares first, then removes, replaces and appends in that order. Going from A B C D E to A X Y
// D, the run 1 to 2 is noted, row 4 is removed, and one dataChanged covers rows 1 and 2.
void BluetoothRcScreenModel::setRows(QList<RcScreenRow> rows)
{
    const qsizetype oldCount = m_rows.size();
    const qsizetype newCount = rows.size();
    const qsizetype common = qMin(oldCount, newCount);

    // Changed rows in runs, each reported once.
    QList<std::pair<int, int>> changed;
    for (qsizetype i = 0; i < common; ++i) {
        if (m_rows.at(i).sameSource(rows.at(i)))
            continue;
        // A row right behind the last run extends it; otherwise it opens a new run.
        if (!changed.isEmpty() && changed.constLast().second == int(i) - 1)
            changed.last().second = int(i);
        else
            changed.append({int(i), int(i)});
    }

    // The noted indexes lie below both counts, so cutting the tail leaves them right.
    if (newCount < oldCount) {
        beginRemoveRows(QModelIndex(), int(newCount), int(oldCount - 1));
        m_rows.resize(newCount);
        endRemoveRows();
    }
    for (const auto &[first, last] : std::as_const(changed)) {
        // The new rows go in before the signal, because views read data while handling it.
        for (int i = first; i <= last; ++i)
            m_rows[i] = std::move(rows[i]);
        emit dataChanged(index(first), index(last));
    }
    if (newCount > oldCount) {
        // Both ends are inclusive: going from 3 to 5 rows, the call names 3 and 4.
        beginInsertRows(QModelIndex(), int(oldCount), int(newCount - 1));
        m_rows.reserve(newCount);
        for (qsizetype i = oldCount; i < newCount; ++i)
            m_rows.append(std::move(rows[i]));
        endInsertRows();
    }
}

void BluetoothRcScreenModel::clear()
{
    if (m_rows.isEmpty())
        return;
    beginResetModel();
    m_rows.clear();
    endResetModel();
}
