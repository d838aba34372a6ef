/*
 * Feeds raw RC screen payloads to BluetoothQmlController::applyRcScreen() and checks what it
 * offers QML: a map for each drawn object, the content size, and the battery, error, value and
 * status texts. Payloads come from hex literals, which pin the byte layout, or from
 * SimRcScreenBuilder. Tests that need a controller make their own, so no state passes between
 * them. Within a test, the kind of the last request decides how a payload is treated: a broken or
 * much narrower poll is dropped, and a poll leaves the error text alone.
 */
#include "teststart.h"
#include "bluetoothqmlcontroller.h"
#include "simrcscreenbuilder.h"

#include <QSignalSpy>
#include <QTest>

using Rect = SimRcScreenBuilder::Rect;
using Kind = BluetoothQmlController::RcRequestKind;

namespace {

// QByteArray::fromHex() skips characters that are not hex digits, so a typing slip shortens the
// data instead of failing. The size checks in textScreen() and screenOfThreeKinds() catch that for
// the two long literals.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// The one-object text screen: "Hi" at 10, 20 of 100 x 16, white on no background.
const QByteArray kTextScreen = hex("001A01000A00140064001000FFFFFF00000000000000000000486900");

// A button "OK", a universal field "12.5", a charging battery at 55 % and error 256.
const QByteArray kThreeKinds = hex("001E02000500060032001400D77D0B007777770000010000FFFFFF10004F4B00"
                                   "001F11000102000A0028005000100020202000FFFFFF00010000000031322E3500"
                                   "0003123701"
                                   "00051300000100");

// An object size beyond the payload.
const QByteArray kBroken = hex("000B06") + QByteArray(7, '\7');

QString describe(const QVariant &value)
{
    return QStringLiteral("%1(%2)").arg(QString::fromLatin1(value.typeName()), value.toString());
}

// Every key that is missing, extra or different, with type and value.
QString mapDiff(const QVariantMap &actual, const QVariantMap &expected)
{
    QStringList diff;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        // The type is compared besides the value because QVariant counts int 1 and double 1.0 as
        // equal, and a changed type in a map should fail the test.
        if (!actual.contains(it.key()))
            diff.append(QStringLiteral("missing %1").arg(it.key()));
        else if (actual.value(it.key()).typeId() != it.value().typeId() || actual.value(it.key()) != it.value())
            diff.append(QStringLiteral("%1: %2, expected %3")
                            .arg(it.key(), describe(actual.value(it.key())), describe(it.value())));
    }
    for (auto it = actual.cbegin(); it != actual.cend(); ++it) {
        if (!expected.contains(it.key()))
            diff.append(QStringLiteral("extra %1 = %2").arg(it.key(), describe(it.value())));
    }
    return diff.join(QStringLiteral("; "));
}

// Adds the eight position keys that the controller gives a placed object. The obj keys repeat the
// raw numbers, except that width and height are at least 1, so w = 0 gives objW = 1. The map is a
// copy, so callers can pass a braced list with the other keys.
QVariantMap placed(QVariantMap map, int x, int y, int w, int h)
{
    map.insert(QStringLiteral("x"), x);
    map.insert(QStringLiteral("y"), y);
    map.insert(QStringLiteral("w"), w);
    map.insert(QStringLiteral("h"), h);
    map.insert(QStringLiteral("objX"), x);
    map.insert(QStringLiteral("objY"), y);
    map.insert(QStringLiteral("objW"), qMax(1, w));
    map.insert(QStringLiteral("objH"), qMax(1, h));
    return map;
}

// An index beyond the list gives an empty map rather than a crash, and the comparison then reports
// the expected keys as missing.
QVariantMap objectAt(const BluetoothQmlController &c, int i)
{
    return c.rcObjects().value(i).toMap();
}

} // namespace

// A macro, not a function, because QVERIFY2 returns from the function it stands in: a failure has
// to end the test itself and report its line. The do-while makes it one statement, so it also
// works in an if without braces.
#define COMPARE_MAP(actual, expected)                                                                                  \
    do {                                                                                                               \
        const QString diff_ = mapDiff((actual), (expected));                                                           \
        QVERIFY2(diff_.isEmpty(), qPrintable(diff_));                                                                  \
    } while (false)

class TestBluetoothQmlScreen : public QObject
{
    Q_OBJECT

private slots:
    void colorHex_data();
    void colorHex();
    void textScreen();
    void screenOfThreeKinds();
    void waitObjectOnly();
    void buttonBackground_data();
    void buttonBackground();
    void textBackground_data();
    void textBackground();
    void valueAndDialogObjects();
    void batteryAndError_data();
    void batteryAndError();
    void chromeValues_data();
    void chromeValues();
    void sizeIgnoresNullPointers();
    void commandParseErrorKeepsObjects();
    void pollRules();
    void pollNeverChangesErrorText();

private:
    // Makes the next applyRcScreen() treat its payload as the answer to this kind of request, with
    // no request sent. Tests that do not call it rely on a fresh controller not treating a screen
    // as a poll.
    static void setKind(BluetoothQmlController &c, Kind kind) { c.m_lastRcKind = kind; }
    static qint64 lastScreenMs(const BluetoothQmlController &c) { return c.m_lastRcScreenMs; }
    static QByteArray lastScreen(const BluetoothQmlController &c) { return c.m_lastRcScreen; }
};

// Only the low 24 bits count, written as six lower-case digits: 0xFF123456 gives #123456, and
// 0x00010A0F keeps its leading zero as #010a0f.
void TestBluetoothQmlScreen::colorHex_data()
{
    QTest::addColumn<quint32>("colour");
    QTest::addColumn<QString>("text");
    QTest::newRow("orange") << 0x00D77D0Bu << QStringLiteral("#d77d0b");
    QTest::newRow("top byte ignored") << 0xFF123456u << QStringLiteral("#123456");
    QTest::newRow("zero") << 0u << QStringLiteral("#000000");
    QTest::newRow("padded") << 0x00010A0Fu << QStringLiteral("#010a0f");
}

void TestBluetoothQmlScreen::colorHex()
{
    QFETCH(quint32, colour);
    QFETCH(QString, text);
    QCOMPARE(BluetoothQmlController::colorHex(colour), text);
}

void TestBluetoothQmlScreen::textScreen()
{
    // The literal starts with the size 0x001A, 26, which counts the bytes after the two-byte size
    // field: 2 + 26 = 28.
    QCOMPARE(kTextScreen.size(), 28);
    BluetoothQmlController c(nullptr);
    QSignalSpy objects(&c, &BluetoothQmlController::rcObjectsChanged);
    c.applyRcScreen(kTextScreen);
    QCOMPARE(objects.count(), 1);
    QCOMPARE(c.rcObjects().size(), 1);
    // The text is fixed and its background is 0, so there is no bgColor key and rcBackground falls
    // back to #003b5f. The comparison covers the keys too, so an added bgColor would fail it.
    COMPARE_MAP(objectAt(c, 0), placed({{QStringLiteral("type"), 1},
                                        {QStringLiteral("kind"), QStringLiteral("label")},
                                        {QStringLiteral("text"), QStringLiteral("Hi")},
                                        {QStringLiteral("objectText"), QStringLiteral("Hi")},
                                        {QStringLiteral("editable"), false},
                                        {QStringLiteral("rcEditable"), false},
                                        {QStringLiteral("fgColor"), QStringLiteral("#ffffff")},
                                        {QStringLiteral("rcForeground"), QStringLiteral("#ffffff")},
                                        {QStringLiteral("rcBackground"), QStringLiteral("#003b5f")},
                                        {QStringLiteral("rcButtonEnabled"), true}},
                                       10, 20, 100, 16));
    // The content width is the furthest right edge plus a margin of 4: 10 + 100 + 4 = 114. The
    // height would be 20 + 16 + 4 = 40, but 120 is its lower limit.
    QCOMPARE(c.rcMaxX(), 114);
    QCOMPARE(c.rcMaxY(), 120);
    QCOMPARE(c.property("remoteContentWidth").toInt(), 114);
    QCOMPARE(c.rcStatus(), QStringLiteral("RC screen: 1 object(s)"));
    QCOMPARE(lastScreen(c), kTextScreen);
    QVERIFY(lastScreenMs(c) > 0);
    QVERIFY(c.rcErrorText().isEmpty());
    QVERIFY(c.rcBatteryText().isEmpty());
}

// A payload may carry several objects back to back, each led by its own size. Battery and error
// are reported as texts, not as entries in rcObjects(), so the four objects sent give two maps and
// the status counts 2.
void TestBluetoothQmlScreen::screenOfThreeKinds()
{
    // 32 + 33 + 5 + 7 bytes, each object being two bytes longer than its size field says.
    QCOMPARE(kThreeKinds.size(), 77);
    BluetoothQmlController c(nullptr);
    c.applyRcScreen(kThreeKinds);
    QCOMPARE(c.rcObjects().size(), 2);
    COMPARE_MAP(objectAt(c, 0), placed({{QStringLiteral("type"), 2},
                                        {QStringLiteral("kind"), QStringLiteral("button")},
                                        {QStringLiteral("text"), QStringLiteral("OK")},
                                        {QStringLiteral("objectText"), QStringLiteral("OK")},
                                        {QStringLiteral("tag"), 16},
                                        {QStringLiteral("buttonEnabled"), true},
                                        {QStringLiteral("clickable"), true},
                                        {QStringLiteral("rcButtonEnabled"), true},
                                        {QStringLiteral("pressed"), false},
                                        {QStringLiteral("iconId"), 0},
                                        {QStringLiteral("bgColor"), QStringLiteral("#d77d0b")},
                                        {QStringLiteral("rcBackground"), QStringLiteral("#d77d0b")},
                                        {QStringLiteral("pressedColor"), QStringLiteral("#777777")},
                                        {QStringLiteral("fgColor"), QStringLiteral("#ffffff")},
                                        {QStringLiteral("rcForeground"), QStringLiteral("#ffffff")},
                                        {QStringLiteral("rcEditable"), false}},
                                       5, 6, 50, 20));
    COMPARE_MAP(objectAt(c, 1), placed({{QStringLiteral("type"), 17},
                                        {QStringLiteral("kind"), QStringLiteral("field")},
                                        {QStringLiteral("text"), QStringLiteral("12.5")},
                                        {QStringLiteral("objectText"), QStringLiteral("12.5")},
                                        {QStringLiteral("editable"), true},
                                        {QStringLiteral("rcEditable"), true},
                                        {QStringLiteral("bgColor"), QStringLiteral("#ffffff")},
                                        {QStringLiteral("rcBackground"), QStringLiteral("#ffffff")},
                                        {QStringLiteral("fgColor"), QStringLiteral("#202020")},
                                        {QStringLiteral("rcForeground"), QStringLiteral("#202020")},
                                        {QStringLiteral("elementId"), 258},
                                        {QStringLiteral("rcButtonEnabled"), true}},
                                       10, 40, 80, 16));
    // The byte 0x37 is 55, and the 1 after it adds the plus sign for charging.
    QCOMPARE(c.rcBatteryText(), QStringLiteral("55%+"));
    QCOMPARE(c.property("remoteBatteryText").toString(), QStringLiteral("55%+"));
    QCOMPARE(c.rcErrorText(), QStringLiteral("Error 256"));
    QCOMPARE(c.rcValue1(), QStringLiteral("12.5"));
    QVERIFY(c.rcValue2().isEmpty());
    QCOMPARE(c.rcMaxX(), 94);
    QCOMPARE(c.rcMaxY(), 120);
    QCOMPARE(c.rcStatus(), QStringLiteral("RC screen: 2 object(s)"));
}

// A wait object is sent without a rectangle, so the controller supplies a fixed one through the
// obj keys and adds no x, y, w or h.
void TestBluetoothQmlScreen::waitObjectOnly()
{
    BluetoothQmlController c(nullptr);
    c.applyRcScreen(SimRcScreenBuilder().wait(QStringLiteral("Please wait")).payload());
    QCOMPARE(c.rcObjects().size(), 1);
    // The extra parentheses keep the preprocessor from splitting the map at its commas, which
    // braces alone do not protect.
    COMPARE_MAP(objectAt(c, 0), (QVariantMap{{QStringLiteral("type"), 9},
                                             {QStringLiteral("text"), QStringLiteral("Please wait")},
                                             {QStringLiteral("kind"), QStringLiteral("wait")},
                                             {QStringLiteral("objectText"), QStringLiteral("Please wait")},
                                             {QStringLiteral("rcBackground"), QStringLiteral("#003b5f")},
                                             {QStringLiteral("rcForeground"), QStringLiteral("#ffffff")},
                                             {QStringLiteral("objX"), 40},
                                             {QStringLiteral("objY"), 180},
                                             {QStringLiteral("objW"), 260},
                                             {QStringLiteral("objH"), 40}}));
    // The fixed place is not counted, as 40 + 260 would give far more than 1. With nothing placed,
    // the size stays at its lower limits of 1 and 120.
    QCOMPARE(c.rcMaxX(), 1);
    QCOMPARE(c.rcMaxY(), 120);
}

// A disabled button without an icon is transparent whatever colour was sent; with an icon it keeps
// the sent colour. For an enabled button, colour 0 means that none was given, and #d77d0b takes
// its place.
void TestBluetoothQmlScreen::buttonBackground_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("iconId");
    QTest::addColumn<quint32>("background");
    QTest::addColumn<QString>("bgColor");

    QTest::newRow("disabled without icon") << false << 0 << 0x123456u << QStringLiteral("transparent");
    QTest::newRow("disabled with icon") << false << 3 << 0x123456u << QStringLiteral("#123456");
    QTest::newRow("enabled without colour") << true << 0 << 0u << QStringLiteral("#d77d0b");
}

void TestBluetoothQmlScreen::buttonBackground()
{
    QFETCH(bool, enabled);
    QFETCH(int, iconId);
    QFETCH(quint32, background);
    QFETCH(QString, bgColor);
    BluetoothQmlController c(nullptr);
    // The pressed and text colours are sent as 0, so the checks below also cover their defaults,
    // #777777 and #ffffff.
    c.applyRcScreen(SimRcScreenBuilder()
                        .button(Rect{0, 0, 0, 0}, background, 0, enabled, quint8(iconId), 0, 7, true, QStringLiteral("B"))
                        .payload());
    const QVariantMap map = objectAt(c, 0);
    QCOMPARE(map.value(QStringLiteral("bgColor")).toString(), bgColor);
    QCOMPARE(map.value(QStringLiteral("rcBackground")).toString(), bgColor);
    QCOMPARE(map.value(QStringLiteral("rcButtonEnabled")).toBool(), enabled);
    QCOMPARE(map.value(QStringLiteral("clickable")).toBool(), enabled);
    QCOMPARE(map.value(QStringLiteral("pressed")).toBool(), true);
    QCOMPARE(map.value(QStringLiteral("pressedColor")).toString(), QStringLiteral("#777777"));
    QCOMPARE(map.value(QStringLiteral("fgColor")).toString(), QStringLiteral("#ffffff"));
    // An empty rectangle still draws at least one pixel.
    QCOMPARE(map.value(QStringLiteral("w")).toInt(), 0);
    QCOMPARE(map.value(QStringLiteral("objW")).toInt(), 1);
    QCOMPARE(map.value(QStringLiteral("objH")).toInt(), 1);
    // The size uses the raw width: 0 + 0 + 4 = 4. With the widened objW it would be 5.
    QCOMPARE(c.rcMaxX(), 4);
}

// Background 0 stands for none. A fixed object then has no bgColor key at all, which the invalid
// QVariant in that column expresses, and only rcBackground gets the default #003b5f. An editable
// one gets white in both.
void TestBluetoothQmlScreen::textBackground_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("editable");
    QTest::addColumn<quint32>("background");
    QTest::addColumn<quint32>("foreground");
    QTest::addColumn<QVariant>("bgColor");
    QTest::addColumn<QString>("rcBackground");
    QTest::addColumn<QString>("fgColor");

    const QVariant none;
    QTest::newRow("text, fixed, no colour") << 1 << false << 0u << 0u << none << QStringLiteral("#003b5f")
                                            << QStringLiteral("#ffffff");
    QTest::newRow("text, fixed, coloured") << 1 << false << 0x102030u << 0x405060u << QVariant(QStringLiteral("#102030"))
                                           << QStringLiteral("#102030") << QStringLiteral("#405060");
    QTest::newRow("text, editable, no colour") << 1 << true << 0u << 0u << QVariant(QStringLiteral("#ffffff"))
                                               << QStringLiteral("#ffffff") << QStringLiteral("#ffffff");
    QTest::newRow("universal, fixed, no colour") << 17 << false << 0u << 0x010203u << none
                                                 << QStringLiteral("#003b5f") << QStringLiteral("#010203");
    QTest::newRow("universal, editable, coloured") << 17 << true << 0xABCDEFu << 0u
                                                   << QVariant(QStringLiteral("#abcdef")) << QStringLiteral("#abcdef")
                                                   << QStringLiteral("#ffffff");
}

void TestBluetoothQmlScreen::textBackground()
{
    QFETCH(int, type);
    QFETCH(bool, editable);
    QFETCH(quint32, background);
    QFETCH(quint32, foreground);
    QFETCH(QVariant, bgColor);
    QFETCH(QString, rcBackground);
    QFETCH(QString, fgColor);
    SimRcScreenBuilder builder;
    if (type == 1)
        builder.text(Rect{1, 2, 3, 4}, foreground, background, editable, QStringLiteral("t"));
    else
        builder.universal(0, 7, Rect{1, 2, 3, 4}, foreground, background, editable, QStringLiteral("t"));
    BluetoothQmlController c(nullptr);
    c.applyRcScreen(builder.payload());
    const QVariantMap map = objectAt(c, 0);
    QCOMPARE(map.value(QStringLiteral("type")).toInt(), type);
    QCOMPARE(map.value(QStringLiteral("kind")).toString(), editable ? QStringLiteral("field") : QStringLiteral("label"));
    QCOMPARE(map.contains(QStringLiteral("bgColor")), bgColor.isValid());
    if (bgColor.isValid())
        QCOMPARE(map.value(QStringLiteral("bgColor")), bgColor);
    QCOMPARE(map.value(QStringLiteral("rcBackground")).toString(), rcBackground);
    QCOMPARE(map.value(QStringLiteral("fgColor")).toString(), fgColor);
    QCOMPARE(map.value(QStringLiteral("rcEditable")).toBool(), editable);
    QCOMPARE(map.contains(QStringLiteral("elementId")), type == 17);
}

// Shows how value objects get their colours: the editable integer is #202020 on white although
// 0x112233 was sent, the fixed float keeps its 0x445566, and the fixed integer with foreground 0
// falls back to white. Their bgColor is present even when fixed, unlike that of a fixed text
// without a background.
void TestBluetoothQmlScreen::valueAndDialogObjects()
{
    BluetoothQmlController c(nullptr);
    c.applyRcScreen(SimRcScreenBuilder()
                        .integer(Rect{1, 1, 10, 10}, 0x112233, true, 5, QStringLiteral("5"))
                        .integer(Rect{1, 20, 10, 10}, 0, false, 6, QStringLiteral("6"))
                        .floatValue(Rect{1, 40, 10, 10}, 0x445566, false, QStringLiteral("1.5"))
                        .dialog(Rect{200, 300, 20, 10})
                        .payload());
    QCOMPARE(c.rcObjects().size(), 4);

    const struct
    {
        int type;
        const char *kind;
        const char *text;
        bool editable;
        const char *fg;
        const char *bg;
    } rows[] = {
        {3, "field", "5", true, "#202020", "#ffffff"},
        {3, "label", "6", false, "#ffffff", "#003b5f"},
        {4, "label", "1.5", false, "#445566", "#003b5f"},
    };
    for (int i = 0; i < 3; ++i) {
        const QVariantMap map = objectAt(c, i);
        QCOMPARE(map.value(QStringLiteral("type")).toInt(), rows[i].type);
        QCOMPARE(map.value(QStringLiteral("kind")).toString(), QLatin1String(rows[i].kind));
        QCOMPARE(map.value(QStringLiteral("text")).toString(), QLatin1String(rows[i].text));
        QCOMPARE(map.value(QStringLiteral("editable")).toBool(), rows[i].editable);
        QCOMPARE(map.value(QStringLiteral("rcEditable")).toBool(), rows[i].editable);
        QCOMPARE(map.value(QStringLiteral("fgColor")).toString(), QLatin1String(rows[i].fg));
        QCOMPARE(map.value(QStringLiteral("bgColor")).toString(), QLatin1String(rows[i].bg));
    }
    // The dialog is drawn like a field, but rcEditable is false and there is no editable key; the
    // full comparison would report one as extra.
    COMPARE_MAP(objectAt(c, 3), placed({{QStringLiteral("type"), 12},
                                        {QStringLiteral("kind"), QStringLiteral("field")},
                                        {QStringLiteral("text"), QString()},
                                        {QStringLiteral("objectText"), QString()},
                                        {QStringLiteral("bgColor"), QStringLiteral("#ffffff")},
                                        {QStringLiteral("rcBackground"), QStringLiteral("#ffffff")},
                                        {QStringLiteral("fgColor"), QStringLiteral("#202020")},
                                        {QStringLiteral("rcForeground"), QStringLiteral("#202020")},
                                        {QStringLiteral("rcEditable"), false},
                                        {QStringLiteral("rcButtonEnabled"), true}},
                                       200, 300, 20, 10));
    // The dialog sets both limits: 200 + 20 + 4 = 224 and 300 + 10 + 4 = 314, which is above the
    // minimum height of 120.
    QCOMPARE(c.rcMaxX(), 224);
    QCOMPARE(c.rcMaxY(), 314);
    QCOMPARE(c.rcValue1(), QStringLiteral("5"));
    QCOMPARE(c.rcValue2(), QStringLiteral("6"));
}

// A battery body is an unsigned percentage byte, so 0xC8 is 200, and an optional charging byte; an
// empty body gives no text. An error needs four bytes, high byte first, so 00 00 01 00 is 256.
// Three bytes give no text, and a fifth is ignored.
void TestBluetoothQmlScreen::batteryAndError_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("battery");
    QTest::addColumn<QString>("error");

    QTest::newRow("charging") << 18 << hex("3701") << QStringLiteral("55%+") << QString();
    QTest::newRow("not charging") << 18 << hex("3700") << QStringLiteral("55%") << QString();
    QTest::newRow("one byte") << 18 << hex("37") << QStringLiteral("55%") << QString();
    QTest::newRow("above 127") << 18 << hex("C8") << QStringLiteral("200%") << QString();
    QTest::newRow("empty battery") << 18 << QByteArray() << QString() << QString();
    QTest::newRow("error 256") << 19 << hex("00000100") << QString() << QStringLiteral("Error 256");
    QTest::newRow("error, largest") << 19 << hex("FFFFFFFF01") << QString() << QStringLiteral("Error 4294967295");
    QTest::newRow("error of 3 bytes") << 19 << hex("000001") << QString() << QString();
}

void TestBluetoothQmlScreen::batteryAndError()
{
    QFETCH(int, type);
    QFETCH(QByteArray, body);
    QFETCH(QString, battery);
    QFETCH(QString, error);
    BluetoothQmlController c(nullptr);
    c.applyRcScreen(SimRcScreenBuilder().raw(quint8(type), body).payload());
    QCOMPARE(c.rcBatteryText(), battery);
    QCOMPARE(c.rcErrorText(), error);
    // Even a body too short to use is not a parse error: the status still reports a screen, with 0
    // objects.
    QVERIFY(c.rcObjects().isEmpty());
    QCOMPARE(c.rcStatus(), QStringLiteral("RC screen: 0 object(s)"));

    // The next screen without them clears both.
    c.applyRcScreen(kTextScreen);
    QVERIFY(c.rcBatteryText().isEmpty());
    QVERIFY(c.rcErrorText().isEmpty());
}

// The two values are the first two non-empty texts among universal, integer and float objects. In
// the first row the plain text and the empty float are passed over, so "u" and "f" are taken and
// "9" is left out.
void TestBluetoothQmlScreen::chromeValues_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("value1");
    QTest::addColumn<QString>("value2");

    const Rect r{1, 1, 5, 5};
    QTest::newRow("first two of three") << SimRcScreenBuilder()
                                               .text(r, 0, 0, false, QStringLiteral("text"))
                                               .universal(0, 1, r, 0, 0, false, QStringLiteral("u"))
                                               .floatValue(r, 0, false, QString())
                                               .floatValue(r, 0, false, QStringLiteral("f"))
                                               .integer(r, 0, false, 9, QStringLiteral("9"))
                                               .payload()
                                        << QStringLiteral("u") << QStringLiteral("f");
    QTest::newRow("one value") << SimRcScreenBuilder().floatValue(r, 0, true, QStringLiteral("2.0")).payload()
                               << QStringLiteral("2.0") << QString();
    QTest::newRow("no values") << SimRcScreenBuilder().text(r, 0, 0, true, QStringLiteral("t")).payload() << QString()
                               << QString();
}

void TestBluetoothQmlScreen::chromeValues()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, value1);
    QFETCH(QString, value2);
    BluetoothQmlController c(nullptr);
    // This first screen fills both values, so a payload with fewer has to clear what is left:
    // after "one value" the old "2" must be gone. Payloads can be joined with + because each
    // object carries its own size.
    c.applyRcScreen(hex("00051300000100") + SimRcScreenBuilder().integer(Rect{}, 0, false, 1, QStringLiteral("1")).payload()
                    + SimRcScreenBuilder().integer(Rect{}, 0, false, 2, QStringLiteral("2")).payload());
    QCOMPARE(c.rcValue2(), QStringLiteral("2"));
    c.applyRcScreen(payload);
    QCOMPARE(c.rcValue1(), value1);
    QCOMPARE(c.rcValue2(), value2);
}

// Both size outputs are optional. The conversion gives the same list whether or not a width is
// asked for, and the width still comes out as 94 when the height is left out.
void TestBluetoothQmlScreen::sizeIgnoresNullPointers()
{
    BluetoothQmlController c(nullptr);
    const BleProtocol::RcScreen screen = BleProtocol::parseRcScreen(kThreeKinds);
    const QVariantList objects = c.rcScreenToVariantList(screen, nullptr, nullptr);
    QCOMPARE(objects.size(), 2);
    int width = 0;
    const QVariantList again = c.rcScreenToVariantList(screen, &width, nullptr);
    QCOMPARE(width, 94);
    QCOMPARE(again, objects);
}

// A broken answer to a command is reported in the status and the error text, but the screen stays:
// objects, width, stored payload and its time all remain those of the last good one.
void TestBluetoothQmlScreen::commandParseErrorKeepsObjects()
{
    BluetoothQmlController c(nullptr);
    c.applyRcScreen(kThreeKinds);
    const QVariantList shown = c.rcObjects();
    const qint64 shownAt = lastScreenMs(c);
    QSignalSpy objects(&c, &BluetoothQmlController::rcObjectsChanged);

    setKind(c, Kind::Button);
    // kBroken announces 11 bytes while only 8 follow the size field, so parsing fails at offset 0.
    c.applyRcScreen(kBroken);
    // The signal fires although the list is unchanged, so a receiver cannot take it as proof of
    // new objects.
    QCOMPARE(objects.count(), 1);
    QCOMPARE(c.rcStatus(), QStringLiteral("Parse error: Invalid RC object size 11 at offset 0"));
    QCOMPARE(c.rcErrorText(), QStringLiteral("Invalid RC object size 11 at offset 0"));
    QCOMPARE(c.rcObjects(), shown);
    QCOMPARE(c.rcMaxX(), 94);
    QCOMPARE(lastScreen(c), kThreeKinds);
    QCOMPARE(lastScreenMs(c), shownAt);
}

// The order of the steps matters. A dropped poll leaves the width at 94, so both width cases are
// measured against the same 47; the half-width screen comes last because it replaces that width.
void TestBluetoothQmlScreen::pollRules()
{
    BluetoothQmlController c(nullptr);
    c.applyRcScreen(kThreeKinds);
    QCOMPARE(c.rcMaxX(), 94);
    const QVariantList shown = c.rcObjects();
    QSignalSpy objects(&c, &BluetoothQmlController::rcObjectsChanged);
    QSignalSpy status(&c, &BluetoothQmlController::rcStatusChanged);
    setKind(c, Kind::Poll);

    // A broken poll changes nothing.
    c.applyRcScreen(kBroken);
    QCOMPARE(objects.count(), 0);
    QCOMPARE(status.count(), 0);
    QCOMPARE(c.rcObjects(), shown);
    QCOMPARE(c.rcBatteryText(), QStringLiteral("55%+"));
    QCOMPARE(c.rcErrorText(), QStringLiteral("Error 256"));
    QCOMPARE(lastScreen(c), kThreeKinds);

    // Narrower than half of 94 (47): dropped; the view still shows the old screen.
    const QByteArray narrow = SimRcScreenBuilder().battery(10, false).text(Rect{0, 0, 42, 10}, 0, 0, false, QStringLiteral("n")).payload();
    // The right edge plus margin is 0 + 42 + 4 = 46, below 47. The payload's battery of 10 % must
    // be dropped with it, so the text stays at 55%+.
    c.applyRcScreen(narrow);
    QCOMPARE(objects.count(), 0);
    QCOMPARE(c.rcObjects(), shown);
    QCOMPARE(c.rcMaxX(), 94);
    QCOMPARE(c.rcBatteryText(), QStringLiteral("55%+"));

    // Exactly half: applied.
    const QByteArray half = SimRcScreenBuilder().text(Rect{0, 0, 43, 10}, 0, 0, false, QStringLiteral("h")).payload();
    // Here 43 + 4 = 47, just one more than the dropped screen, so the limit itself is pinned and
    // not only its neighbourhood.
    c.applyRcScreen(half);
    QCOMPARE(objects.count(), 1);
    QCOMPARE(c.rcMaxX(), 47);
    QCOMPARE(objectAt(c, 0).value(QStringLiteral("text")).toString(), QStringLiteral("h"));
    QCOMPARE(c.rcStatus(), QStringLiteral("RC screen: 1 object(s)"));
    // The applied poll has no battery object, which clears the old text, unlike the error text
    // covered by the next test.
    QVERIFY(c.rcBatteryText().isEmpty());
    QCOMPARE(lastScreen(c), half);
}

// A poll applies its objects but neither sets nor clears the error text. The first part sends
// error 512 (0x200) in a poll and expects no text; the second polls a screen without an error and
// expects "Error 256" to stay.
void TestBluetoothQmlScreen::pollNeverChangesErrorText()
{
    BluetoothQmlController c(nullptr);
    setKind(c, Kind::Poll);
    // The first screen of all is never too narrow.
    c.applyRcScreen(hex("00051300000200") + kTextScreen);
    QCOMPARE(c.rcObjects().size(), 1);
    QVERIFY(c.rcErrorText().isEmpty());

    setKind(c, Kind::Refresh);
    c.applyRcScreen(kThreeKinds);
    QCOMPARE(c.rcErrorText(), QStringLiteral("Error 256"));
    setKind(c, Kind::Poll);
    // This screen is 114 wide, more than half of 94, so the poll is applied. Were it dropped, an
    // unchanged error text would prove nothing.
    c.applyRcScreen(kTextScreen);
    QCOMPARE(c.rcObjects().size(), 1);
    QCOMPARE(c.rcErrorText(), QStringLiteral("Error 256"));
}

// These checks need no window, so the test runs without a GUI application. The .moc include below
// is needed because the Q_OBJECT class is declared in a source file.
MEROVAN_TEST_GUILESS_MAIN(TestBluetoothQmlScreen)
#include "tst_bluetoothqmlscreen.moc"
