/*
 * Feeds hand-written bytes and screens from the simulation's builder to the RC screen parser and
 * the file-list parser, and compares the decoded fields, the error texts and the objects kept. A
 * screen is a chain of objects: a two-byte size, high byte first, a type byte, then a body whose
 * fixed part may be followed by texts. The size normally counts the type and the body but not
 * itself. Literal bytes pin down the layout independently of the builder, and a round trip then
 * checks that builder and parser agree.
 */
#include "teststart.h"
#include "bleprotocol.h"
#include "simrcscreenbuilder.h"

#include <QTest>

using Rect = SimRcScreenBuilder::Rect;

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// Wraps a body in a fitting size and type, so a row built with it tests what happens inside the
// object and not the frame around it.
QByteArray object(quint8 type, const QByteArray &body)
{
    return SimRcScreenBuilder().raw(type, body).payload();
}

} // namespace

// A test with a _data partner runs once for each row the partner adds; the others run once.
class TestRcScreen : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void textExample();
    void screenOfThreeKinds();
    void errors_data();
    void errors();
    void prefixAndSizeRules_data();
    void prefixAndSizeRules();
    void earlierObjectsSurviveAFailure();
    void integerTextFromValue_data();
    void integerTextFromValue();
    void popupValueIsLittleEndian();
    void groupFillsPrecedingUniversal();
    void universalTextWithoutNul();
    void shortUniversalLeavesEmptyText();
    void lessCommonObjects();
    void keptTypesHaveOnlyTheirBody();
    void builderRoundTrip();
    void fileList();
    void fileListDateZeroAndShortTail();
};

void TestRcScreen::textExample()
{
    // Size 0x001A is 26: the type byte and 25 bytes of body. With the size field itself that makes
    // 28, and the body starts at index 3. The rectangle reads 000A 0014 0064 0010, so 10, 20, 100,
    // 16.
    const QByteArray payload = hex("001A01000A00140064001000FFFFFF000000000000000000004869" "00");
    QCOMPARE(payload.size(), 28);
    const BleProtocol::RcScreen screen = BleProtocol::parseRcScreen(payload);
    QCOMPARE(screen.error, QString());
    QCOMPARE(screen.objects.size(), 1);
    const BleProtocol::RcObject &o = screen.objects.first();
    QCOMPARE(o.type, quint8(1));
    QCOMPARE(o.textRect, (BleProtocol::Rect{10, 20, 100, 16}));
    QCOMPARE(o.textForeground, 0xFFFFFFu);
    QCOMPARE(o.textBackground, 0u);
    QVERIFY(!o.textEditable);
    QCOMPARE(o.textString, QStringLiteral("Hi"));
    QCOMPARE(o.body, payload.mid(3));
}

void TestRcScreen::screenOfThreeKinds()
{
    // Four objects of 32, 33, 5 and 7 bytes, 77 together. Their sizes 0x1E, 0x1F, 3 and 5 are each
    // two less than the bytes taken, so a parser that strayed by one byte would misread the next
    // header.
    const QByteArray payload = hex("001E02000500060032001400D77D0B007777770000010000FFFFFF10004F4B00"
                                   "001F11000102000A0028005000100020202000FFFFFF00010000000031322E3500"
                                   "0003123701"
                                   "00051300000100");
    QCOMPARE(payload.size(), 77);
    const BleProtocol::RcScreen screen = BleProtocol::parseRcScreen(payload);
    QCOMPARE(screen.error, QString());
    QCOMPARE(screen.objects.size(), 4);

    const BleProtocol::RcObject &button = screen.objects[0];
    QCOMPARE(button.type, quint8(2));
    QCOMPARE(button.buttonText, QStringLiteral("OK"));
    QCOMPARE(button.buttonRect, (BleProtocol::Rect{5, 6, 50, 20}));
    QCOMPARE(button.buttonTag, quint8(16));
    QCOMPARE(button.buttonBackground, 0x00D77D0Bu);
    QCOMPARE(button.buttonPressedColor, 0x00777777u);
    QCOMPARE(button.buttonForeground, 0x00FFFFFFu);
    QVERIFY(button.buttonEnabled);
    QVERIFY(!button.buttonPressed);
    QCOMPARE(button.buttonIconId, quint8(0));

    const BleProtocol::RcObject &field = screen.objects[1];
    QCOMPARE(field.type, quint8(17));
    QCOMPARE(field.universalText, QStringLiteral("12.5"));
    QCOMPARE(field.universalElementId, quint16(258));
    QCOMPARE(field.universalRect, (BleProtocol::Rect{10, 40, 80, 16}));
    QCOMPARE(field.universalForeground, 0x00202020u);
    QCOMPARE(field.universalBackground, 0x00FFFFFFu);
    QVERIFY(field.universalEditable);

    QCOMPARE(screen.objects[2].type, quint8(18));
    QCOMPARE(screen.objects[2].body, hex("3701"));
    QCOMPARE(screen.objects[3].type, quint8(19));
    QCOMPARE(screen.objects[3].body, hex("00000100"));
}

// For an object, Truncated means that its fixed part is incomplete, Unterminated that the fixed
// part is there but no NUL closes its text. The filler is 1 and not 0 so that it cannot pass for
// that NUL. Neighbouring lengths mark the border: a button body of 25 bytes is Truncated, one of
// 26 and a letter is Unterminated.
void TestRcScreen::errors_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("error");
    const QByteArray ok = SimRcScreenBuilder().wait(QStringLiteral("..")).payload(); // 6 bytes
    QTest::newRow("empty") << QByteArray() << QStringLiteral("Empty RC screen data");
    QTest::newRow("one byte") << hex("01") << QStringLiteral("Truncated RC object header at offset 0");
    QTest::newRow("two bytes") << hex("0001") << QStringLiteral("Truncated RC object header at offset 0");
    QTest::newRow("header after an object") << ok + hex("0005") << QStringLiteral("Truncated RC object header at offset 6");
    // Neither reading of the size fits: 2 + 2 is more than the 3 bytes there, and 2 as a total
    // would not even hold the type byte.
    QTest::newRow("size 2 with 3 left") << hex("000209") << QStringLiteral("Invalid RC object size 2 at offset 0");
    QTest::newRow("text fixed fields") << object(1, QByteArray(17, '\1'))
                                       << QStringLiteral("Truncated RC text object at offset 0");
    QTest::newRow("text without nul") << object(1, QByteArray(22, '\1') + "Hi")
                                      << QStringLiteral("Unterminated RC text object at offset 0");
    // The text starts after 18 fixed and 4 skipped bytes, at index 22 of the body. With 20 bytes
    // the fixed part is complete but the text would start past the end, which counts as
    // Unterminated.
    QTest::newRow("text skip past payload") << object(1, QByteArray(20, '\1'))
                                            << QStringLiteral("Unterminated RC text object at offset 0");
    QTest::newRow("button fixed") << object(2, QByteArray(25, '\1'))
                                  << QStringLiteral("Truncated RC button object at offset 0");
    QTest::newRow("button caption") << object(2, QByteArray(26, '\1') + "O")
                                    << QStringLiteral("Unterminated RC button object at offset 0");
    QTest::newRow("integer fixed") << object(3, QByteArray(20, '\1'))
                                   << QStringLiteral("Truncated RC integer object at offset 0");
    QTest::newRow("integer text") << object(3, QByteArray(21, '\1'))
                                  << QStringLiteral("Unterminated RC integer object at offset 0");
    QTest::newRow("float fixed") << object(4, QByteArray(13, '\1')) << QStringLiteral("Truncated RC float object at offset 0");
    QTest::newRow("float text") << object(4, QByteArray(15, '\1'))
                                << QStringLiteral("Unterminated RC float object at offset 0");
    QTest::newRow("file-list widget") << object(7, hex("000100")) << QStringLiteral("Truncated RC file-list widget at offset 0");
    QTest::newRow("wait") << object(9, "wait") << QStringLiteral("Unterminated RC wait object at offset 0");
    QTest::newRow("empty wait") << object(9, QByteArray()) << QStringLiteral("Unterminated RC wait object at offset 0");
    QTest::newRow("chart") << object(10, QByteArray()) << QStringLiteral("Truncated RC chart object at offset 0");
    QTest::newRow("popup fixed") << object(11, hex("34")) << QStringLiteral("Truncated RC popup object at offset 0");
    QTest::newRow("popup text") << object(11, hex("3412") + "p") << QStringLiteral("Unterminated RC popup object at offset 0");
    QTest::newRow("dialog") << object(12, hex("00010002000300")) << QStringLiteral("Truncated RC dialog object at offset 0");
    QTest::newRow("fm token") << object(13, hex("01")) << QStringLiteral("Truncated RC FM token at offset 0");
    QTest::newRow("universal") << object(17, QByteArray(20, '\1'))
                               << QStringLiteral("Truncated RC universal object at offset 0");
    QTest::newRow("error names the failing object") << ok + object(9, "x")
                                                    << QStringLiteral("Unterminated RC wait object at offset 6");
}

void TestRcScreen::errors()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, error);
    QCOMPARE(BleProtocol::parseRcScreen(payload).error, error);
}

void TestRcScreen::prefixAndSizeRules_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("objects");
    QTest::addColumn<QByteArray>("firstBody");

    // A size of 0 ends the list without an error, even with a byte left over.
    QTest::newRow("00 00 ends the list") << hex("0000FF") << QString() << 0 << QByteArray();
    // 05 00 0A: a prefix when 0x0A + 2 < size.
    QTest::newRow("prefix skipped at 13 bytes")
        << hex("05") + hex("000A06") + QByteArray(9, '\7') << QString() << 1 << QByteArray(9, '\7');
    // 0x0A + 2 is 12, which is not less than the 12 bytes present, so the first byte is no prefix
    // and 05 00 is read as a size of 1280.
    QTest::newRow("no prefix at 12 bytes") << hex("05000A") + QByteArray(9, '\7')
                                           << QStringLiteral("Invalid RC object size 1280 at offset 0") << 0 << QByteArray();
    // The length would allow a prefix, 12 against 15 bytes, but a first byte of 0 is not taken for
    // one; 00 00 then ends the list.
    QTest::newRow("00 00 0A is no prefix") << hex("00000A") + QByteArray(12, '\7') << QString() << 0 << QByteArray();

    // Ten bytes left in the payload.
    QTest::newRow("size 8 with 10 left") << hex("000806") + QByteArray(7, '\7') << QString() << 1 << QByteArray(7, '\7');
    // A size that does not fit with its own two bytes added is read as a total that includes them.
    // For 9 the sum 11 exceeds the 10 bytes left, so the object takes 9, its body is 9 - 3 = 6,
    // and the one byte remaining is too short for a header at offset 9. A size of 10 uses up the
    // payload exactly, and 11 fits neither way.
    QTest::newRow("size 9 counts the field") << hex("000906") + QByteArray(7, '\7')
                                             << QStringLiteral("Truncated RC object header at offset 9") << 1
                                             << QByteArray(6, '\7');
    QTest::newRow("size 10 counts the field") << hex("000A06") + QByteArray(7, '\7') << QString() << 1
                                              << QByteArray(7, '\7');
    QTest::newRow("size 11 fails") << hex("000B06") + QByteArray(7, '\7')
                                   << QStringLiteral("Invalid RC object size 11 at offset 0") << 0 << QByteArray();
}

void TestRcScreen::prefixAndSizeRules()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, error);
    QFETCH(int, objects);
    QFETCH(QByteArray, firstBody);
    const BleProtocol::RcScreen screen = BleProtocol::parseRcScreen(payload);
    QCOMPARE(screen.error, error);
    QCOMPARE(screen.objects.size(), objects);
    if (objects > 0)
        QCOMPARE(screen.objects.first().body, firstBody);
}

void TestRcScreen::earlierObjectsSurviveAFailure()
{
    SimRcScreenBuilder builder;
    builder.wait(QStringLiteral("Busy")).text(Rect{1, 2, 3, 4}, 1, 2, true, QStringLiteral("T"));
    const QByteArray good = builder.payload();
    QByteArray cutButton = SimRcScreenBuilder().button(Rect{}, 0, 0, true, 0, 0, 7, false, QStringLiteral("OK")).payload();
    // Cut after the caption's first byte; the size field still says the whole object.
    cutButton.chop(2);
    // The cut leaves 30 bytes with a size of 30. That does not fit with the two size bytes added
    // but does as a total, so the object gets a body of 27: the 26 fixed bytes and the letter O.
    // What fails is therefore the missing NUL and not the size, and the two objects read before
    // stay in the result.
    const BleProtocol::RcScreen screen = BleProtocol::parseRcScreen(good + cutButton);
    QCOMPARE(screen.error, QStringLiteral("Unterminated RC button object at offset %1").arg(good.size()));
    QCOMPARE(screen.objects.size(), 2);
    QCOMPARE(screen.objects[0].waitText, QStringLiteral("Busy"));
    QCOMPARE(screen.objects[1].textString, QStringLiteral("T"));
    QVERIFY(screen.objects[1].textEditable);
}

// The shown text is made from the value only when the object's own text is empty. All bits set
// must come out as the unsigned number, not as -1.
void TestRcScreen::integerTextFromValue_data()
{
    QTest::addColumn<quint32>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("1234, empty text") << 1234u << QString() << QStringLiteral("1234");
    QTest::newRow("unsigned") << 0xFFFFFFFFu << QString() << QStringLiteral("4294967295");
    QTest::newRow("text wins") << 5u << QStringLiteral("five") << QStringLiteral("five");
}

void TestRcScreen::integerTextFromValue()
{
    QFETCH(quint32, value);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    const BleProtocol::RcScreen screen
        = BleProtocol::parseRcScreen(SimRcScreenBuilder().integer(Rect{1, 2, 3, 4}, 0x123456, true, value, text).payload());
    QCOMPARE(screen.error, QString());
    QCOMPARE(screen.objects.first().integerText, shown);
    QVERIFY(screen.objects.first().integerEditable);
    QCOMPARE(screen.objects.first().integerForeground, 0x123456u);
}

void TestRcScreen::popupValueIsLittleEndian()
{
    // The value is stored low byte first, 34 12 for 0x1234, while sizes and rectangles are high
    // byte first. The explicit length 5 keeps the NUL of the literal.
    const BleProtocol::RcScreen screen = BleProtocol::parseRcScreen(object(11, hex("3412") + QByteArray("menu\0", 5)));
    QCOMPARE(screen.error, QString());
    QCOMPARE(screen.objects.first().popupValue, quint16(0x1234));
    QCOMPARE(screen.objects.first().popupText, QStringLiteral("menu"));
}

void TestRcScreen::groupFillsPrecedingUniversal()
{
    // Four header bytes, then the items. The two NULs after Low enclose an empty item, which is
    // dropped, and Max counts although no NUL closes it.
    const QByteArray group = object(8, hex("01020304") + QByteArray("Low\0\0High\0Max", 13));
    const QByteArray universal
        = SimRcScreenBuilder().universal(0, 7, Rect{}, 0, 0, true, QStringLiteral("High")).payload();
    // A group hands its items to the universal object right before it and keeps them itself as
    // well.
    const BleProtocol::RcScreen after17 = BleProtocol::parseRcScreen(universal + group);
    QCOMPARE(after17.error, QString());
    QCOMPARE(after17.objects.size(), 2);
    const QStringList items{QStringLiteral("Low"), QStringLiteral("High"), QStringLiteral("Max")};
    QCOMPARE(after17.objects[0].universalOptions, items);
    QCOMPARE(after17.objects[1].groupItems, items);
    QCOMPARE(after17.objects[1].groupHeader, hex("01020304"));

    // With a wait object in between, the universal object gets no options, though the group still
    // has its items.
    const QByteArray wait = SimRcScreenBuilder().wait(QStringLiteral("w")).payload();
    const BleProtocol::RcScreen afterOther = BleProtocol::parseRcScreen(universal + wait + group);
    QCOMPARE(afterOther.objects[0].universalOptions, QStringList());
    QCOMPARE(afterOther.objects[2].groupItems, items);

    const BleProtocol::RcScreen shortHeader = BleProtocol::parseRcScreen(object(8, hex("0102")));
    QCOMPARE(shortHeader.objects.first().groupHeader, hex("0102"));
    QVERIFY(shortHeader.objects.first().groupItems.isEmpty());
}

// Unlike text, button and wait objects, a universal object may end without a NUL: the text then
// runs to the end of the body.
void TestRcScreen::universalTextWithoutNul()
{
    QByteArray payload = SimRcScreenBuilder().universal(9, 0x0102, Rect{}, 0, 0, false, QStringLiteral("22.5")).payload();
    payload.chop(1); // the NUL
    // Lowers the size from 31 to 30 to match the cut. Left at 31 it would be read as a total
    // within the 32 bytes there, giving a body of 28 and a text that lacks its last digit.
    payload[1] = char(payload[1] - 1);
    const BleProtocol::RcScreen screen = BleProtocol::parseRcScreen(payload);
    QCOMPARE(screen.error, QString());
    QCOMPARE(screen.objects.first().universalText, QStringLiteral("22.5"));
    QCOMPARE(screen.objects.first().universalByte, quint8(9));
}

// What is an error for a text object gives an empty text here. The editable flag is true because
// its byte is part of the filler, which is 1.
void TestRcScreen::shortUniversalLeavesEmptyText()
{
    // 21 fixed bytes, the 4 skipped bytes not all in the payload.
    const BleProtocol::RcScreen screen = BleProtocol::parseRcScreen(object(17, QByteArray(23, '\1')));
    QCOMPARE(screen.error, QString());
    QCOMPARE(screen.objects.first().universalText, QString());
    QVERIFY(screen.objects.first().universalEditable);
}

void TestRcScreen::lessCommonObjects()
{
    SimRcScreenBuilder builder;
    builder.raw(7, hex("0102FFFF") + QByteArray("first\0second\0a\0b\0c\0d\0", 22))
        .raw(7, hex("00050000") + QByteArray("only", 4))
        .raw(10, hex("03") + hex("010203") + hex("0405") )
        .raw(10, hex("02") + hex("0A0B") + hex("0C0D") + QByteArray("x\0y\0z", 5))
        .dialog(Rect{1, 2, 300, 400})
        .raw(13, hex("07010102030405060708090A"))
        .raw(13, hex("0700"));
    const BleProtocol::RcScreen screen = BleProtocol::parseRcScreen(builder.payload());
    QCOMPARE(screen.error, QString());
    QCOMPARE(screen.objects.size(), 7);

    QCOMPARE(screen.objects[0].fileListValue, quint16(0x0102));
    QCOMPARE(screen.objects[0].fileListFirst, QStringLiteral("first"));
    QCOMPARE(screen.objects[0].fileListSecond, QStringLiteral("second"));
    QCOMPARE(screen.objects[0].fileListItems, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    QCOMPARE(screen.objects[1].fileListFirst, QString());

    // The count sets the length of a series. With 3, series A takes three bytes and B gets the two
    // that remain, without an error. With 2 both are full and labels follow, of which the last, z,
    // has no NUL and is not expected.
    QCOMPARE(screen.objects[2].chartCount, quint8(3));
    QCOMPARE(screen.objects[2].chartSeriesA, hex("010203"));
    QCOMPARE(screen.objects[2].chartSeriesB, hex("0405"));
    QCOMPARE(screen.objects[3].chartSeriesA, hex("0A0B"));
    QCOMPARE(screen.objects[3].chartSeriesB, hex("0C0D"));
    QCOMPARE(screen.objects[3].chartLabels, (QStringList{QStringLiteral("x"), QStringLiteral("y")}));

    QCOMPARE(screen.objects[4].dialogRect, (BleProtocol::Rect16{1, 2, 300, 400}));

    QCOMPARE(screen.objects[5].fmByte, quint8(7));
    QVERIFY(screen.objects[5].fmFlag);
    // The value is eight bytes, high byte first, and the 09 0A after it are ignored. The next
    // object ends before its value, which then stays 0 without an error.
    QCOMPARE(screen.objects[5].fmValue, quint64(0x0102030405060708ull));
    QCOMPARE(screen.objects[6].fmValue, quint64(0));
    QVERIFY(!screen.objects[6].fmFlag);
}

void TestRcScreen::keptTypesHaveOnlyTheirBody()
{
    // Type 0 is an ordinary object: it is a size of 0 that ends the list, and here the size is 3.
    for (quint8 type : {quint8(0), quint8(6), quint8(14), quint8(18), quint8(200)}) {
        const BleProtocol::RcScreen screen = BleProtocol::parseRcScreen(object(type, hex("3701")));
        QCOMPARE(screen.error, QString());
        QCOMPARE(screen.objects.size(), 1);
        const BleProtocol::RcObject &o = screen.objects.first();
        QCOMPARE(o.type, type);
        QCOMPARE(o.body, hex("3701"));
        QVERIFY(o.textString.isEmpty() && o.buttonText.isEmpty() && o.universalText.isEmpty());
        // The flag is true by default, so it tells something only for an object of the button
        // type.
        QVERIFY(o.buttonEnabled);
    }
}

void TestRcScreen::builderRoundTrip()
{
    SimRcScreenBuilder builder;
    // The accented letters check that both sides use the same text encoding, and the empty integer
    // text makes the parser write out 42.
    builder.text(Rect{1, 2, 3, 4}, 0x010203, 0x040506, true, QStringLiteral("Température"))
        .button(Rect{5, 6, 7, 8}, 0x111111, 0x222222, false, 3, 0x333333, 0xA5, true, QStringLiteral("Start"))
        .integer(Rect{9, 10, 11, 12}, 0x444444, false, 42, QString())
        .floatValue(Rect{13, 14, 15, 16}, 0x555555, true, QStringLiteral("1.25"))
        .wait(QStringLiteral("Please wait"))
        .dialog(Rect{17, 18, 19, 20})
        .universal(1, 0xBEEF, Rect{21, 22, 23, 24}, 0x666666, 0x777777, true, QStringLiteral("x"))
        .battery(80, true)
        .errorCode(0x01020304);
    const BleProtocol::RcScreen screen = BleProtocol::parseRcScreen(builder.payload());
    QCOMPARE(screen.error, QString());
    QCOMPARE(screen.objects.size(), 9);
    QCOMPARE(screen.objects[0].textString, QStringLiteral("Température"));
    QCOMPARE(screen.objects[0].textBackground, 0x040506u);
    QCOMPARE(screen.objects[1].buttonTag, quint8(0xA5));
    QVERIFY(!screen.objects[1].buttonEnabled);
    QVERIFY(screen.objects[1].buttonPressed);
    QCOMPARE(screen.objects[1].buttonIconId, quint8(3));
    QCOMPARE(screen.objects[2].integerText, QStringLiteral("42"));
    QCOMPARE(screen.objects[3].floatText, QStringLiteral("1.25"));
    QCOMPARE(screen.objects[3].floatRect, (BleProtocol::Rect{13, 14, 15, 16}));
    QCOMPARE(screen.objects[4].waitText, QStringLiteral("Please wait"));
    QCOMPARE(screen.objects[5].dialogRect, (BleProtocol::Rect16{17, 18, 19, 20}));
    QCOMPARE(screen.objects[6].universalElementId, quint16(0xBEEF));
    QCOMPARE(screen.objects[7].body, hex("5001"));
    QCOMPARE(screen.objects[8].body, hex("01020304"));

    // The same objects once more behind an extra first byte, which must be skipped without
    // changing the count.
    const BleProtocol::RcScreen prefixed = BleProtocol::parseRcScreen(builder.withPrefix(0x01).payload());
    QCOMPARE(prefixed.error, QString());
    QCOMPARE(prefixed.objects.size(), 9);
}

void TestRcScreen::fileList()
{
    // An entry is a date, a size and a name, the numbers low byte first. The date 0x586F528F
    // splits into 0x586F, which is 44 years after 1980, month 3, day 15, and 0x528F, which is 10
    // hours, 20 minutes and 15 steps of two seconds. The size D2 04 00 00 is 1234.
    const QByteArray payload = hex("8F526F58D20400004C4F473030312E54585400") + hex("00000000") + hex("FFFFFFFF") + "b";
    const BleProtocol::FileList list = BleProtocol::parseFileList(payload);
    QCOMPARE(list.error, QString());
    QCOMPARE(list.entries.size(), 2);
    QCOMPARE(list.entries[0].modified, QDateTime(QDate(2024, 3, 15), QTime(10, 20, 30)));
    QCOMPARE(list.entries[0].modified.timeSpec(), Qt::LocalTime);
    QCOMPARE(list.entries[0].size, 1234);
    QCOMPARE(list.entries[0].name, QStringLiteral("LOG001.TXT"));
    // FF FF FF FF is read as a signed number, and the last name needs no NUL.
    QCOMPARE(list.entries[1].size, -1);
    QCOMPARE(list.entries[1].name, QStringLiteral("b"));
}

void TestRcScreen::fileListDateZeroAndShortTail()
{
    // A zero date holds month 0 and day 0, which no calendar has, and is expected as the first of
    // January 1980. The two bytes at the end are too few for another entry and are dropped.
    const BleProtocol::FileList list = BleProtocol::parseFileList(hex("0000000005000000") + QByteArray("a\0", 2) + hex("0102"));
    QCOMPARE(list.entries.size(), 1);
    QCOMPARE(list.entries[0].modified, QDateTime(QDate(1980, 1, 1), QTime(0, 0, 0)));
    QCOMPARE(list.entries[0].name, QStringLiteral("a"));
    QVERIFY(BleProtocol::parseFileList(QByteArray()).entries.isEmpty());
}

MEROVAN_TEST_GUILESS_MAIN(TestRcScreen)
#include "tst_rcscreen.moc"
