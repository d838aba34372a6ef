// The device's screen as the panel's view draws it: one map per object.

#include "bluetoothqmlcontroller.h"

#include <QDateTime>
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

void putText(QVariantMap &map, bool editable, const QString &text, quint32 background, quint32 foreground)
{
    map.insert(QStringLiteral("kind"), editable ? QStringLiteral("field") : QStringLiteral("label"));
    map.insert(QStringLiteral("text"), text);
    map.insert(QStringLiteral("editable"), editable);
    if (editable)
        map.insert(QStringLiteral("bgColor"), colourOr(background, kWhite));
    else if (background != 0)
        map.insert(QStringLiteral("bgColor"), BluetoothQmlController::colorHex(background));
    map.insert(QStringLiteral("fgColor"), colourOr(foreground, kWhite));
}

void putValue(QVariantMap &map, bool editable, const QString &text, quint32 foreground)
{
    map.insert(QStringLiteral("kind"), editable ? QStringLiteral("field") : QStringLiteral("label"));
    map.insert(QStringLiteral("text"), text);
    map.insert(QStringLiteral("editable"), editable);
    map.insert(QStringLiteral("fgColor"), editable ? kDark : colourOr(foreground, kWhite));
    map.insert(QStringLiteral("bgColor"), editable ? kWhite : kNoBackground);
}

void putButton(QVariantMap &map, const BleProtocol::RcObject &o)
{
    map.insert(QStringLiteral("kind"), QStringLiteral("button"));
    map.insert(QStringLiteral("text"), o.buttonText);
    map.insert(QStringLiteral("tag"), int(o.buttonTag));
    map.insert(QStringLiteral("buttonEnabled"), o.buttonEnabled);
    map.insert(QStringLiteral("clickable"), o.buttonEnabled);
    map.insert(QStringLiteral("pressed"), o.buttonPressed);
    map.insert(QStringLiteral("iconId"), int(o.buttonIconId));
    const bool hidden = !o.buttonEnabled && o.buttonIconId == 0;
    map.insert(QStringLiteral("bgColor"),
               hidden ? QStringLiteral("transparent") : colourOr(o.buttonBackground, QStringLiteral("#d77d0b")));
    map.insert(QStringLiteral("pressedColor"), colourOr(o.buttonPressedColor, QStringLiteral("#777777")));
    map.insert(QStringLiteral("fgColor"), colourOr(o.buttonForeground, kWhite));
}

// The keys every placed object carries, worked out from those its type set.
void putPlacement(QVariantMap &map, const BleProtocol::Rect &rect)
{
    map.insert(QStringLiteral("x"), int(rect.x));
    map.insert(QStringLiteral("y"), int(rect.y));
    map.insert(QStringLiteral("w"), int(rect.w));
    map.insert(QStringLiteral("h"), int(rect.h));
    if (!map.contains(QStringLiteral("kind")))
        map.insert(QStringLiteral("kind"), QStringLiteral("label"));
    map.insert(QStringLiteral("objX"), int(rect.x));
    map.insert(QStringLiteral("objY"), int(rect.y));
    map.insert(QStringLiteral("objW"), qMax(1, int(rect.w)));
    map.insert(QStringLiteral("objH"), qMax(1, int(rect.h)));
    map.insert(QStringLiteral("objectText"), map.value(QStringLiteral("text")).toString());
    map.insert(QStringLiteral("rcBackground"), map.value(QStringLiteral("bgColor"), kNoBackground));
    map.insert(QStringLiteral("rcForeground"), map.value(QStringLiteral("fgColor"), kWhite));
    map.insert(QStringLiteral("rcEditable"), map.value(QStringLiteral("editable"), false));
    map.insert(QStringLiteral("rcButtonEnabled"), map.value(QStringLiteral("buttonEnabled"), true));
}

QVariantMap waitMap(const BleProtocol::RcObject &o)
{
    return {
        {QStringLiteral("type"), int(o.type)},
        {QStringLiteral("text"), o.waitText},
        {QStringLiteral("kind"), QStringLiteral("wait")},
        {QStringLiteral("objectText"), o.waitText},
        {QStringLiteral("rcBackground"), kNoBackground},
        {QStringLiteral("rcForeground"), kWhite},
        {QStringLiteral("objX"), 40},
        {QStringLiteral("objY"), 180},
        {QStringLiteral("objW"), 260},
        {QStringLiteral("objH"), 40},
    };
}

} // namespace

QString BluetoothQmlController::colorHex(quint32 colour)
{
    return QStringLiteral("#%1%2%3")
        .arg((colour >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((colour >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg(colour & 0xFF, 2, 16, QLatin1Char('0'));
}

QVariantList BluetoothQmlController::rcScreenToVariantList(const BleProtocol::RcScreen &screen, int *contentWidth,
                                                           int *contentHeight)
{
    int width = 1;
    int height = 1;
    QVariantList objects;
    for (const BleProtocol::RcObject &o : screen.objects) {
        QVariantMap map;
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
            putText(map, o.textEditable, o.textString, o.textBackground, o.textForeground);
            rect = o.textRect;
            break;
        case 2:
            putButton(map, o);
            rect = o.buttonRect;
            break;
        case 3:
            putValue(map, o.integerEditable, o.integerText, o.integerForeground);
            rect = o.integerRect;
            break;
        case 4:
            putValue(map, o.floatEditable, o.floatText, o.floatForeground);
            rect = o.floatRect;
            break;
        case 12:
            map.insert(QStringLiteral("kind"), QStringLiteral("field"));
            map.insert(QStringLiteral("text"), QString());
            map.insert(QStringLiteral("bgColor"), kWhite);
            map.insert(QStringLiteral("fgColor"), kDark);
            rect = {o.dialogRect.x, o.dialogRect.y, o.dialogRect.w, o.dialogRect.h};
            break;
        case 17:
            putText(map, o.universalEditable, o.universalText, o.universalBackground, o.universalForeground);
            map.insert(QStringLiteral("elementId"), int(o.universalElementId));
            rect = o.universalRect;
            break;
        default:
            continue;
        }
        map.insert(QStringLiteral("type"), int(o.type));
        putPlacement(map, rect);
        objects.append(map);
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
        m_lastRcScreenMs = QDateTime::currentMSecsSinceEpoch();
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
        m_lastRcScreenMs = QDateTime::currentMSecsSinceEpoch();
        objects = rcScreenToVariantList(screen, &width, &height);
    }

    m_rcObjects = objects;
    m_rcMaxX = width;
    m_rcMaxY = height;
    updateChromeValues(m_rcObjects);
    setRcStatus(QStringLiteral("RC screen: %1 object(s)").arg(m_rcObjects.size()));
    emit rcObjectsChanged();
}
