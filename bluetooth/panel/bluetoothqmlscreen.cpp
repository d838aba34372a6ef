// The device's screen as the panel's view draws it: one map per object.

#include "bluetoothqmlcontroller.h"

#include <QVariantMap>
#include <QtEndian>

namespace {

const QString kNoBackground = QStringLiteral("#003b5f");
const QString kWhite = QStringLiteral("#ffffff");
const QString kDark = QStringLiteral("#202020");
constexpr int kMinimumContentHeight = 120;
constexpr int kContentMargin = 4;

QString colourOr(quint32 colour, const QString &fallback)
{
    return colour == 0 ? fallback : BluetoothQmlController::colorHex(colour);
}

// What one drawn object shows, before it becomes the view's map.
struct ObjectFields
{
    int type = 0;
    QString kind = QStringLiteral("label");
    QString text;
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
};

// Appends in ascending key order, so that every insertion lands at the end without a search:
// a large screen holds thousands of maps.
class SortedMapWriter
{
public:
    void put(const QString &key, const QVariant &value)
    {
        Q_ASSERT(m_map.isEmpty() || (--m_map.cend()).key() < key);
        m_map.insert(m_map.cend(), key, value);
    }
    QVariantMap take() { return std::move(m_map); }

private:
    QVariantMap m_map;
};

void putText(ObjectFields &f, bool editable, const QString &text, quint32 background, quint32 foreground)
{
    f.kind = editable ? QStringLiteral("field") : QStringLiteral("label");
    f.text = text;
    f.hasEditable = true;
    f.editable = editable;
    if (editable)
        f.bgColor = colourOr(background, kWhite);
    else if (background != 0)
        f.bgColor = BluetoothQmlController::colorHex(background);
    f.fgColor = colourOr(foreground, kWhite);
}

void putValue(ObjectFields &f, bool editable, const QString &text, quint32 foreground)
{
    f.kind = editable ? QStringLiteral("field") : QStringLiteral("label");
    f.text = text;
    f.hasEditable = true;
    f.editable = editable;
    f.fgColor = editable ? kDark : colourOr(foreground, kWhite);
    f.bgColor = editable ? kWhite : kNoBackground;
}

void putButton(ObjectFields &f, const BleProtocol::RcObject &o)
{
    f.kind = QStringLiteral("button");
    f.text = o.buttonText;
    f.isButton = true;
    f.tag = o.buttonTag;
    f.buttonEnabled = o.buttonEnabled;
    f.pressed = o.buttonPressed;
    f.iconId = o.buttonIconId;
    const bool hidden = !o.buttonEnabled && o.buttonIconId == 0;
    f.bgColor = hidden ? QStringLiteral("transparent") : colourOr(o.buttonBackground, QStringLiteral("#d77d0b"));
    f.pressedColor = colourOr(o.buttonPressedColor, QStringLiteral("#777777"));
    f.fgColor = colourOr(o.buttonForeground, kWhite);
}

// The map of a placed object, with the keys every placed object carries: x, y, w, h, the
// obj* placement and the rc* values with their fallbacks.
QVariantMap placedMap(const ObjectFields &f, const BleProtocol::Rect &rect)
{
    SortedMapWriter m;
    if (!f.bgColor.isNull())
        m.put(QStringLiteral("bgColor"), f.bgColor);
    if (f.isButton) {
        m.put(QStringLiteral("buttonEnabled"), f.buttonEnabled);
        m.put(QStringLiteral("clickable"), f.buttonEnabled);
    }
    if (f.hasEditable)
        m.put(QStringLiteral("editable"), f.editable);
    if (f.hasElementId)
        m.put(QStringLiteral("elementId"), f.elementId);
    if (!f.fgColor.isNull())
        m.put(QStringLiteral("fgColor"), f.fgColor);
    m.put(QStringLiteral("h"), int(rect.h));
    if (f.isButton)
        m.put(QStringLiteral("iconId"), f.iconId);
    m.put(QStringLiteral("kind"), f.kind);
    m.put(QStringLiteral("objH"), qMax(1, int(rect.h)));
    m.put(QStringLiteral("objW"), qMax(1, int(rect.w)));
    m.put(QStringLiteral("objX"), int(rect.x));
    m.put(QStringLiteral("objY"), int(rect.y));
    m.put(QStringLiteral("objectText"), f.text);
    if (f.isButton) {
        m.put(QStringLiteral("pressed"), f.pressed);
        m.put(QStringLiteral("pressedColor"), f.pressedColor);
    }
    m.put(QStringLiteral("rcBackground"), f.bgColor.isNull() ? kNoBackground : f.bgColor);
    m.put(QStringLiteral("rcButtonEnabled"), f.isButton ? f.buttonEnabled : true);
    m.put(QStringLiteral("rcEditable"), f.hasEditable && f.editable);
    m.put(QStringLiteral("rcForeground"), f.fgColor.isNull() ? kWhite : f.fgColor);
    if (f.isButton)
        m.put(QStringLiteral("tag"), f.tag);
    m.put(QStringLiteral("text"), f.text);
    m.put(QStringLiteral("type"), f.type);
    m.put(QStringLiteral("w"), int(rect.w));
    m.put(QStringLiteral("x"), int(rect.x));
    m.put(QStringLiteral("y"), int(rect.y));
    return m.take();
}

QVariantMap waitMap(const BleProtocol::RcObject &o)
{
    SortedMapWriter m;
    m.put(QStringLiteral("kind"), QStringLiteral("wait"));
    m.put(QStringLiteral("objH"), 40);
    m.put(QStringLiteral("objW"), 260);
    m.put(QStringLiteral("objX"), 40);
    m.put(QStringLiteral("objY"), 180);
    m.put(QStringLiteral("objectText"), o.waitText);
    m.put(QStringLiteral("rcBackground"), kNoBackground);
    m.put(QStringLiteral("rcForeground"), kWhite);
    m.put(QStringLiteral("text"), o.waitText);
    m.put(QStringLiteral("type"), int(o.type));
    return m.take();
}

} // namespace

QString BluetoothQmlController::colorHex(quint32 colour)
{
    static constexpr char digits[] = "0123456789abcdef";
    QChar text[7];
    text[0] = QLatin1Char('#');
    for (int i = 0; i < 6; ++i)
        text[i + 1] = QLatin1Char(digits[(colour >> (20 - 4 * i)) & 0xF]);
    return QString(text, 7);
}

QVariantList BluetoothQmlController::rcScreenToVariantList(const BleProtocol::RcScreen &screen, int *contentWidth,
                                                           int *contentHeight)
{
    int width = 1;
    int height = 1;
    QVariantList objects;
    objects.reserve(screen.objects.size());
    for (const BleProtocol::RcObject &o : screen.objects) {
        ObjectFields fields;
        fields.type = o.type;
        BleProtocol::Rect rect;
        switch (o.type) {
        case 18:
            if (!o.body.isEmpty()) {
                const bool charging = o.body.size() > 1 && o.body.at(1) != 0;
                m_rcBatteryText = (charging ? QStringLiteral("%1%+") : QStringLiteral("%1%")).arg(quint8(o.body.at(0)));
            }
            continue;
        case 19:
            if (o.body.size() >= 4)
                m_rcErrorText = QStringLiteral("Error %1").arg(qFromBigEndian<quint32>(o.body.constData()));
            continue;
        case 9:
            objects.append(waitMap(o));
            continue;
        case 1:
            putText(fields, o.textEditable, o.textString, o.textBackground, o.textForeground);
            rect = o.textRect;
            break;
        case 2:
            putButton(fields, o);
            rect = o.buttonRect;
            break;
        case 3:
            putValue(fields, o.integerEditable, o.integerText, o.integerForeground);
            rect = o.integerRect;
            break;
        case 4:
            putValue(fields, o.floatEditable, o.floatText, o.floatForeground);
            rect = o.floatRect;
            break;
        case 12:
            fields.kind = QStringLiteral("field");
            fields.text = QLatin1String("");
            fields.bgColor = kWhite;
            fields.fgColor = kDark;
            rect = {o.dialogRect.x, o.dialogRect.y, o.dialogRect.w, o.dialogRect.h};
            break;
        case 17:
            putText(fields, o.universalEditable, o.universalText, o.universalBackground, o.universalForeground);
            fields.hasElementId = true;
            fields.elementId = o.universalElementId;
            rect = o.universalRect;
            break;
        default:
            continue;
        }
        objects.append(placedMap(fields, rect));
        width = qMax(width, rect.x + rect.w + kContentMargin);
        height = qMax(height, rect.y + rect.h + kContentMargin);
    }
    if (contentWidth)
        *contentWidth = width;
    if (contentHeight)
        *contentHeight = qMax(height, kMinimumContentHeight);
    return objects;
}

void BluetoothQmlController::updateChromeValues(const QVariantList &objects)
{
    m_rcValue1.clear();
    m_rcValue2.clear();
    bool firstTaken = false;
    for (const QVariant &object : objects) {
        const QVariantMap map = object.toMap();
        const int type = map.value(QStringLiteral("type")).toInt();
        if (type != 3 && type != 4 && type != 17)
            continue;
        const QString text = map.value(QStringLiteral("text")).toString();
        if (text.isEmpty())
            continue;
        if (!firstTaken) {
            m_rcValue1 = text;
            firstTaken = true;
        } else {
            m_rcValue2 = text;
            break;
        }
    }
}

void BluetoothQmlController::applyRcScreen(const QByteArray &payload)
{
    // A poll that is dropped leaves the battery text as the view was last told it.
    const QString shownBattery = m_rcBatteryText;
    m_rcBatteryText.clear();

    QVariantList objects;
    int width = 0;
    int height = 0;
    if (m_lastRcKind == RcRequestKind::Poll) {
        const BleProtocol::RcScreen screen = BleProtocol::parseRcScreen(payload);
        if (!screen.error.isEmpty()) {
            m_rcBatteryText = shownBattery;
            return;
        }
        m_lastRcScreen = payload;
        m_lastRcScreenMs = clockNowMs();
        const QString errorText = m_rcErrorText;
        objects = rcScreenToVariantList(screen, &width, &height);
        m_rcErrorText = errorText;
        // A much narrower screen is taken for a passing partial one.
        if (m_rcMaxX > 0 && width < m_rcMaxX / 2) {
            m_rcBatteryText = shownBattery;
            return;
        }
    } else {
        m_rcErrorText.clear();
        const BleProtocol::RcScreen screen = BleProtocol::parseRcScreen(payload);
        if (!screen.error.isEmpty()) {
            setRcStatus(QStringLiteral("Parse error: %1").arg(screen.error));
            m_rcErrorText = screen.error;
            emit rcObjectsChanged();
            return;
        }
        m_lastRcScreen = payload;
        m_lastRcScreenMs = clockNowMs();
        objects = rcScreenToVariantList(screen, &width, &height);
    }

    m_rcObjects = objects;
    m_rcMaxX = width;
    m_rcMaxY = height;
    updateChromeValues(m_rcObjects);
    setRcStatus(QStringLiteral("RC screen: %1 object(s)").arg(m_rcObjects.size()));
    emit rcObjectsChanged();
}
