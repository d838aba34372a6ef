// The device's screen as the panel's view draws it: one row per drawn object.

#include "bluetoothqmlcontroller.h"

#include <QtEndian>

namespace {

const QString kNoBackground = QStringLiteral("#003b5f");
const QString kWhite = QStringLiteral("#ffffff");
const QString kDark = QStringLiteral("#202020");
constexpr int kMinimumContentHeight = 120;
constexpr int kContentMargin = 4;

// Zero counts as no colour set, so pure black 0x000000 from the device comes out as the fallback.
QString colourOr(quint32 colour, const QString &fallback)
{
    return colour == 0 ? fallback : BluetoothQmlController::colorHex(colour);
}

// A label without a background keeps bgColor null, and the model then leaves out the bgColor key
// and gives its own default for rcBackground. A field gets white instead.
void putText(RcScreenRow &f, bool editable, const QString &text, quint32 background, quint32 foreground)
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

void putValue(RcScreenRow &f, bool editable, const QString &text, quint32 foreground)
{
    f.kind = editable ? QStringLiteral("field") : QStringLiteral("label");
    f.text = text;
    f.hasEditable = true;
    f.editable = editable;
    f.fgColor = editable ? kDark : colourOr(foreground, kWhite);
    f.bgColor = editable ? kWhite : kNoBackground;
}

void putButton(RcScreenRow &f, const BleProtocol::RcObject &o)
{
    f.kind = QStringLiteral("button");
    f.text = o.buttonText;
    f.isButton = true;
    f.tag = o.buttonTag;
    f.buttonEnabled = o.buttonEnabled;
    f.pressed = o.buttonPressed;
    f.iconId = o.buttonIconId;
    // A disabled button without an icon is drawn see-through, whatever background the object
    // carries; its row stays in the list and keeps its text.
    const bool hidden = !o.buttonEnabled && o.buttonIconId == 0;
    f.bgColor = hidden ? QStringLiteral("transparent") : colourOr(o.buttonBackground, QStringLiteral("#d77d0b"));
    f.pressedColor = colourOr(o.buttonPressedColor, QStringLiteral("#777777"));
    f.fgColor = colourOr(o.buttonForeground, kWhite);
}

} // namespace

// Takes the low 24 bits as six hex digits, highest first, and ignores the bits above. For 0xd77d0b
// the first pass shifts by 20 and gives d, the last shifts by 0 and gives b.
QString BluetoothQmlController::colorHex(quint32 colour)
{
    static constexpr char digits[] = "0123456789abcdef";
    QChar text[7];
    text[0] = QLatin1Char('#');
    for (int i = 0; i < 6; ++i)
        text[i + 1] = QLatin1Char(digits[(colour >> (20 - 4 * i)) & 0xF]);
    return QString(text, 7);
}

// Builds rows, extent and chrome texts of one screen without writing a member, so the caller
// decides what to keep. With an empty previous list each row is built anew.
BluetoothQmlController::RcScreenView BluetoothQmlController::rcScreenView(const BleProtocol::RcScreen &screen,
                                                                          const QList<RcScreenRow> &previous)
{
    RcScreenView view;
    int width = 1;
    int height = 1;
    view.rows.reserve(screen.objects.size());
    bool firstValueTaken = false;
    for (const BleProtocol::RcObject &o : screen.objects) {
        switch (o.type) {
        case 18:
            // The first byte is the percentage and a non-zero second byte means charging: 0x55
            // 0x01 gives 85%+, 0x55 alone gives 85%. With an empty body hasBattery stays false.
            if (!o.body.isEmpty()) {
                const bool charging = o.body.size() > 1 && o.body.at(1) != 0;
                view.batteryText = (charging ? QStringLiteral("%1%+") : QStringLiteral("%1%")).arg(quint8(o.body.at(0)));
                view.hasBattery = true;
            }
            continue;
        case 19:
            // Four bytes are read high byte first: 00 00 01 02 gives Error 258. A shorter body is
            // passed over and hasError stays false.
            if (o.body.size() >= 4) {
                view.errorText = QStringLiteral("Error %1").arg(qFromBigEndian<quint32>(o.body.constData()));
                view.hasError = true;
            }
            continue;
        case 1:
        case 2:
        case 3:
        case 4:
        case 9:
        case 12:
        case 17:
            break;
        default:
            continue;
        }

        // An object whose bytes did not change keeps its row.
        const qsizetype at = view.rows.size();
        if (at < previous.size() && previous.at(at).sourceType == o.type && previous.at(at).sourceBody == o.body)
            view.rows.append(previous.at(at));
        else
            view.rows.append(rcScreenRow(o));
        const RcScreenRow &row = view.rows.constLast();
        if (row.wait)
            continue;
        width = qMax(width, row.rect.x + row.rect.w + kContentMargin);
        height = qMax(height, row.rect.y + row.rect.h + kContentMargin);
        // The chrome shows the first two values of the integer, float and universal objects.
        if ((row.type == 3 || row.type == 4 || row.type == 17) && !row.text.isEmpty() && view.value2.isNull()) {
            if (!firstValueTaken) {
                view.value1 = row.text;
                firstValueTaken = true;
            } else {
                view.value2 = row.text;
            }
        }
    }
    // The width has no such minimum: a screen without placed objects reports 1 by 120.
    view.contentWidth = width;
    view.contentHeight = qMax(height, kMinimumContentHeight);
    return view;
}

// Copies type and body into the row first, because the next screen is compared with them to decide
// whether the row can stay. The types handled here are those rcScreenView lets through; a new
// drawn type needs a case in both switches.
RcScreenRow BluetoothQmlController::rcScreenRow(const BleProtocol::RcObject &o)
{
    RcScreenRow fields;
    fields.sourceType = o.type;
    fields.sourceBody = o.body;
    fields.type = o.type;
    switch (o.type) {
    case 9:
        fields.wait = true;
        fields.kind = QStringLiteral("wait");
        fields.text = o.waitText;
        break;
    case 1:
        putText(fields, o.textEditable, o.textString, o.textBackground, o.textForeground);
        fields.rect = o.textRect;
        break;
    case 2:
        putButton(fields, o);
        fields.rect = o.buttonRect;
        break;
    case 3:
        putValue(fields, o.integerEditable, o.integerText, o.integerForeground);
        fields.rect = o.integerRect;
        break;
    case 4:
        putValue(fields, o.floatEditable, o.floatText, o.floatForeground);
        fields.rect = o.floatRect;
        break;
    case 12:
        fields.kind = QStringLiteral("field");
        fields.text = QLatin1String("");
        fields.bgColor = kWhite;
        fields.fgColor = kDark;
        fields.rect = {o.dialogRect.x, o.dialogRect.y, o.dialogRect.w, o.dialogRect.h};
        break;
    case 17:
        putText(fields, o.universalEditable, o.universalText, o.universalBackground, o.universalForeground);
        fields.hasElementId = true;
        fields.elementId = o.universalElementId;
        fields.rect = o.universalRect;
        break;
    default:
        break;
    }
    return fields;
}

// Converts a screen without going through m_rcModel. The controller's battery and error texts
// change just when the screen carries such an object. Either size pointer may be null.
QVariantList BluetoothQmlController::rcScreenToVariantList(const BleProtocol::RcScreen &screen, int *contentWidth,
                                                           int *contentHeight)
{
    const RcScreenView view = rcScreenView(screen, {});
    if (view.hasBattery)
        m_rcBatteryText = view.batteryText;
    if (view.hasError)
        m_rcErrorText = view.errorText;
    if (contentWidth)
        *contentWidth = view.contentWidth;
    if (contentHeight)
        *contentHeight = view.contentHeight;
    QVariantList objects;
    objects.reserve(view.rows.size());
    for (const RcScreenRow &row : view.rows)
        objects.append(BluetoothRcScreenModel::rowMap(row));
    return objects;
}

QVariantList BluetoothQmlController::rcObjects() const
{
    return m_rcModel.maps();
}

// Judges the screen by m_lastRcKind, which must still be the kind of the request it answers. A
// poll that fails to parse or comes out much narrower is dropped without a signal; for a command
// the screen or its parse error is shown.
void BluetoothQmlController::applyRcScreen(const QByteArray &payload)
{
    // A poll that is dropped leaves the battery text as the view was last told it.
    const QString shownBattery = m_rcBatteryText;
    m_rcBatteryText.clear();

    const bool poll = m_lastRcKind == RcRequestKind::Poll;
    if (!poll)
        m_rcErrorText.clear();
    const BleProtocol::RcScreen screen = BleProtocol::parseRcScreen(payload);
    if (!screen.error.isEmpty()) {
        if (poll) {
            m_rcBatteryText = shownBattery;
        } else {
            setRcStatus(QStringLiteral("Parse error: %1").arg(screen.error));
            m_rcErrorText = screen.error;
            emit rcObjectsChanged();
        }
        return;
    }
    // runRcCommand passes these bytes to the task as the screen to tell a stale answer by, and
    // counts idle time from the stamp. A payload that does not parse changes neither.
    m_lastRcScreen = payload;
    m_lastRcScreenMs = clockNowMs();
    RcScreenView view = rcScreenView(screen, m_rcModel.rows());
    if (view.hasBattery)
        m_rcBatteryText = view.batteryText;
    // A poll never changes the error text.
    if (view.hasError && !poll)
        m_rcErrorText = view.errorText;
    // A much narrower screen is taken for a passing partial one.
    if (poll && m_rcMaxX > 0 && view.contentWidth < m_rcMaxX / 2) {
        // With m_rcMaxX at 300 a poll 149 wide ends here and one 150 wide goes on. The battery
        // text is put back because the view is not told of this screen.
        m_rcBatteryText = shownBattery;
        return;
    }

    m_rcModel.setRows(std::move(view.rows));
    m_rcMaxX = view.contentWidth;
    m_rcMaxY = view.contentHeight;
    m_rcValue1 = view.value1;
    m_rcValue2 = view.value2;
    setRcStatus(QStringLiteral("RC screen: %1 object(s)").arg(m_rcModel.rowCount()));
    emit rcObjectsChanged();
}
