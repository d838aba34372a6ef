/*
 * Feeds remote-control screen payloads to a BluetoothQmlController and checks the list model it
 * offers to the view. One table-driven test applies a single screen and compares each row, role by
 * role and type by type, with a map written out as text. The other applies two screens in turn to
 * one controller, records the change signals of the second, and then compares the outcome with a
 * new controller that saw only the second screen. Expected rows are thus given by hand in the
 * first test and computed by a fresh run in the second.
 */
#include "teststart.h"
#include "bluetoothqmlcontroller.h"
#include "bluetoothrcscreenmodel.h"
#include "simrcscreenbuilder.h"

#include <QSignalSpy>
#include <QTest>

using Rect = SimRcScreenBuilder::Rect;

namespace {

// "key=t:value|..." with t: b (bool 0/1), i (int) or s (string), as one row's expected map.
QVariantMap expectedMap(const QString &text)
{
    // A part such as "h=i:16" splits at the first '=': the character after it is the type, the one
    // after that is the colon, and the value starts three places past the '='. Values may
    // therefore hold further '=' characters but no '|'. An empty text like "text=s:" still adds
    // its key, with an empty string as the value.
    QVariantMap map;
    for (const QString &part : text.split(QLatin1Char('|'))) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        const QString key = part.left(eq);
        const QChar type = part.at(eq + 1);
        const QString value = part.mid(eq + 3);
        if (type == QLatin1Char('b'))
            map.insert(key, value == QLatin1String("1"));
        else if (type == QLatin1Char('i'))
            map.insert(key, value.toInt());
        else
            map.insert(key, value);
    }
    return map;
}

// Every role of every row, as the view reads them.
QList<QVariantMap> modelRows(const QAbstractItemModel &model)
{
    // The result has the same shape as expectedMap(), one map per row keyed by role name, so both
    // can be compared directly.
    QList<QVariantMap> rows;
    const QHash<int, QByteArray> roles = model.roleNames();
    for (int row = 0; row < model.rowCount(); ++row) {
        QVariantMap map;
        for (auto it = roles.cbegin(); it != roles.cend(); ++it) {
            const QVariant value = model.data(model.index(row, 0), it.key());
            // A role without a value for this row is left out instead of being stored as an
            // invalid variant. That is how a missing key in the expected text, such as elementId
            // on a plain label, can match a model that knows the role.
            if (value.isValid())
                map.insert(QString::fromLatin1(it.value()), value);
        }
        rows.append(map);
    }
    return rows;
}

// Builds a raw payload with one object per word, ready for applyRcScreen() without the hex step of
// the other table. A word like "battery 55" becomes a battery object with the number taken from
// its ninth character on; other words become texts that differ just in content and y.
QByteArray texts(const QStringList &words)
{
    SimRcScreenBuilder b;
    quint16 y = 0;
    for (const QString &word : words) {
        if (word.startsWith(QLatin1String("battery ")))
            b.battery(quint8(word.mid(8).toInt()), false);
        else
            b.text(Rect{0, y, 60, 10}, 0x102030, 0, false, word);
        // The position depends on the index alone, so "a", "b", "c" land at y 0, 12 and 24. A
        // battery word takes up a step too, which keeps the texts behind it where they are when
        // just the battery number differs.
        y += 12;
    }
    return b.payload();
}

using Ranges = QList<std::pair<int, int>>;

} // namespace

class TestBluetoothRcScreenModel : public QObject
{
    Q_OBJECT

private slots:
    void rolesAsTheMapsWere_data();
    void rolesAsTheMapsWere();
    void unchangedRowsStay_data();
    void unchangedRowsStay();
};

void TestBluetoothRcScreenModel::rolesAsTheMapsWere_data()
{
    // The screens and the maps the view was given before it read roles.
    QTest::addColumn<QByteArray>("payload");
    // One text per expected row, in row order; its length is also the expected row count.
    QTest::addColumn<QStringList>("maps");
    // Sizes of zero separate the two sets of geometry: the second row has h 0 but objH 1, the
    // fourth w 0 but objW 1. The first row has no bgColor key at all, while rcBackground still
    // carries a colour, so the rc roles are filled even where the plain one is absent.
    QTest::newRow("texts") << QByteArray("001a01000a00140064001000ffffff00000000000000000000486900001a0100000028003200000010203000405060000000000000626700001c010005003c00500014000000000000000000010000000065646974000018010005005a00000014001111110022222200010000000000") << QStringList{
        QStringLiteral("editable=b:0|fgColor=s:#ffffff|h=i:16|kind=s:label|objH=i:16|objW=i:100|objX=i:10|objY=i:20|objectText=s:Hi|rcBackground=s:#003b5f|rcButtonEnabled=b:1|rcEditable=b:0|rcForeground=s:#ffffff|text=s:Hi|type=i:1|w=i:100|x=i:10|y=i:20"),
        QStringLiteral("bgColor=s:#405060|editable=b:0|fgColor=s:#102030|h=i:0|kind=s:label|objH=i:1|objW=i:50|objX=i:0|objY=i:40|objectText=s:bg|rcBackground=s:#405060|rcButtonEnabled=b:1|rcEditable=b:0|rcForeground=s:#102030|text=s:bg|type=i:1|w=i:50|x=i:0|y=i:40"),
        QStringLiteral("bgColor=s:#ffffff|editable=b:1|fgColor=s:#ffffff|h=i:20|kind=s:field|objH=i:20|objW=i:80|objX=i:5|objY=i:60|objectText=s:edit|rcBackground=s:#ffffff|rcButtonEnabled=b:1|rcEditable=b:1|rcForeground=s:#ffffff|text=s:edit|type=i:1|w=i:80|x=i:5|y=i:60"),
        QStringLiteral("bgColor=s:#222222|editable=b:1|fgColor=s:#111111|h=i:20|kind=s:field|objH=i:20|objW=i:1|objX=i:5|objY=i:90|objectText=s:|rcBackground=s:#222222|rcButtonEnabled=b:1|rcEditable=b:1|rcForeground=s:#111111|text=s:|type=i:1|w=i:0|x=i:5|y=i:90"),
    };
    // A pressed button keeps its normal colour in rcBackground: the fourth row has pressed 1,
    // rcBackground #d77d0b and pressedColor #777777. Its text is empty and it still counts as
    // clickable. The second and third rows are disabled, one with a transparent background and one
    // with an icon, and both lose clickable along with buttonEnabled.
    QTest::newRow("buttons") << QByteArray("001e02000500060032001400d77d0b007777770000010000ffffff10004f4b00002202003c00060032001400000000000000000000000000000000110068696464656e00002002007800060032001400010203000405060000000300070809120169636f6e00001c0200b400060032001400000000000000000000010000000000130100") << QStringList{
        QStringLiteral("bgColor=s:#d77d0b|buttonEnabled=b:1|clickable=b:1|fgColor=s:#ffffff|h=i:20|iconId=i:0|kind=s:button|objH=i:20|objW=i:50|objX=i:5|objY=i:6|objectText=s:OK|pressed=b:0|pressedColor=s:#777777|rcBackground=s:#d77d0b|rcButtonEnabled=b:1|rcEditable=b:0|rcForeground=s:#ffffff|tag=i:16|text=s:OK|type=i:2|w=i:50|x=i:5|y=i:6"),
        QStringLiteral("bgColor=s:transparent|buttonEnabled=b:0|clickable=b:0|fgColor=s:#ffffff|h=i:20|iconId=i:0|kind=s:button|objH=i:20|objW=i:50|objX=i:60|objY=i:6|objectText=s:hidden|pressed=b:0|pressedColor=s:#777777|rcBackground=s:transparent|rcButtonEnabled=b:0|rcEditable=b:0|rcForeground=s:#ffffff|tag=i:17|text=s:hidden|type=i:2|w=i:50|x=i:60|y=i:6"),
        QStringLiteral("bgColor=s:#010203|buttonEnabled=b:0|clickable=b:0|fgColor=s:#070809|h=i:20|iconId=i:3|kind=s:button|objH=i:20|objW=i:50|objX=i:120|objY=i:6|objectText=s:icon|pressed=b:1|pressedColor=s:#040506|rcBackground=s:#010203|rcButtonEnabled=b:0|rcEditable=b:0|rcForeground=s:#070809|tag=i:18|text=s:icon|type=i:2|w=i:50|x=i:120|y=i:6"),
        QStringLiteral("bgColor=s:#d77d0b|buttonEnabled=b:1|clickable=b:1|fgColor=s:#ffffff|h=i:20|iconId=i:0|kind=s:button|objH=i:20|objW=i:50|objX=i:180|objY=i:6|objectText=s:|pressed=b:1|pressedColor=s:#777777|rcBackground=s:#d77d0b|rcButtonEnabled=b:1|rcEditable=b:0|rcForeground=s:#ffffff|tag=i:19|text=s:|type=i:2|w=i:50|x=i:180|y=i:6"),
    };
    // Numbers reach the view as text, "42" or "1.5", never as int or double. Within each of the
    // types 3 and 4 the editable object has kind field and the other one kind label.
    QTest::newRow("values") << QByteArray("00190300010002001e000a00abcdef0000000000002a00003432000018030001000e001e000a00000000000100000000070000370000130400280002001e000a000000000000312e35000013040028000e001e000a001234560001322e3500") << QStringList{
        QStringLiteral("bgColor=s:#003b5f|editable=b:0|fgColor=s:#abcdef|h=i:10|kind=s:label|objH=i:10|objW=i:30|objX=i:1|objY=i:2|objectText=s:42|rcBackground=s:#003b5f|rcButtonEnabled=b:1|rcEditable=b:0|rcForeground=s:#abcdef|text=s:42|type=i:3|w=i:30|x=i:1|y=i:2"),
        QStringLiteral("bgColor=s:#ffffff|editable=b:1|fgColor=s:#202020|h=i:10|kind=s:field|objH=i:10|objW=i:30|objX=i:1|objY=i:14|objectText=s:7|rcBackground=s:#ffffff|rcButtonEnabled=b:1|rcEditable=b:1|rcForeground=s:#202020|text=s:7|type=i:3|w=i:30|x=i:1|y=i:14"),
        QStringLiteral("bgColor=s:#003b5f|editable=b:0|fgColor=s:#ffffff|h=i:10|kind=s:label|objH=i:10|objW=i:30|objX=i:40|objY=i:2|objectText=s:1.5|rcBackground=s:#003b5f|rcButtonEnabled=b:1|rcEditable=b:0|rcForeground=s:#ffffff|text=s:1.5|type=i:4|w=i:30|x=i:40|y=i:2"),
        QStringLiteral("bgColor=s:#ffffff|editable=b:1|fgColor=s:#202020|h=i:10|kind=s:field|objH=i:10|objW=i:30|objX=i:40|objY=i:14|objectText=s:2.5|rcBackground=s:#ffffff|rcButtonEnabled=b:1|rcEditable=b:1|rcForeground=s:#202020|text=s:2.5|type=i:4|w=i:30|x=i:40|y=i:14"),
    };
    // The first row has no editable key, yet rcEditable is there as false. The elementId key
    // belongs to the two rows of type 17 alone.
    QTest::newRow("dialog and universal") << QByteArray("00090c0003000400c80064001f11010002000a0028005000100020202000ffffff00010000000031322e3500001c11000009000a003c0050001000000000003333330000000000007500") << QStringList{
        QStringLiteral("bgColor=s:#ffffff|fgColor=s:#202020|h=i:100|kind=s:field|objH=i:100|objW=i:200|objX=i:3|objY=i:4|objectText=s:|rcBackground=s:#ffffff|rcButtonEnabled=b:1|rcEditable=b:0|rcForeground=s:#202020|text=s:|type=i:12|w=i:200|x=i:3|y=i:4"),
        QStringLiteral("bgColor=s:#ffffff|editable=b:1|elementId=i:2|fgColor=s:#202020|h=i:16|kind=s:field|objH=i:16|objW=i:80|objX=i:10|objY=i:40|objectText=s:12.5|rcBackground=s:#ffffff|rcButtonEnabled=b:1|rcEditable=b:1|rcForeground=s:#202020|text=s:12.5|type=i:17|w=i:80|x=i:10|y=i:40"),
        QStringLiteral("bgColor=s:#333333|editable=b:0|elementId=i:9|fgColor=s:#ffffff|h=i:16|kind=s:label|objH=i:16|objW=i:80|objX=i:10|objY=i:60|objectText=s:u|rcBackground=s:#333333|rcButtonEnabled=b:1|rcEditable=b:0|rcForeground=s:#ffffff|text=s:u|type=i:17|w=i:80|x=i:10|y=i:60"),
    };
    // Two rows are expected although the payload holds more than that: what gives no row must
    // neither leave an empty one nor stop the text "after" from being read. The wait row has no x,
    // y, w or h, just the obj geometry.
    QTest::newRow("wait, battery, error, unknown") << QByteArray("0003123701000d09506c6561736520776169740000051300000100000455010203001d01000000000014000a0000000000000000000000000000616674657200") << QStringList{
        QStringLiteral("kind=s:wait|objH=i:40|objW=i:260|objX=i:40|objY=i:180|objectText=s:Please wait|rcBackground=s:#003b5f|rcForeground=s:#ffffff|text=s:Please wait|type=i:9"),
        QStringLiteral("editable=b:0|fgColor=s:#ffffff|h=i:10|kind=s:label|objH=i:10|objW=i:20|objX=i:0|objY=i:0|objectText=s:after|rcBackground=s:#003b5f|rcButtonEnabled=b:1|rcEditable=b:0|rcForeground=s:#ffffff|text=s:after|type=i:1|w=i:20|x=i:0|y=i:0"),
    };
}

void TestBluetoothRcScreenModel::rolesAsTheMapsWere()
{
    QFETCH(QByteArray, payload);
    QFETCH(QStringList, maps);
    BluetoothQmlController c(nullptr);
    c.applyRcScreen(QByteArray::fromHex(payload));
    const BluetoothRcScreenModel &model = *c.rcScreenModel();
    // Checked before the loop, because rows.at() below needs as many model rows as there are maps.
    // A failing QCOMPARE leaves the function at once.
    QCOMPARE(model.rowCount(), maps.size());
    const QList<QVariantMap> rows = modelRows(model);
    for (int row = 0; row < maps.size(); ++row) {
        const QVariantMap expected = expectedMap(maps.at(row));
        const QVariantMap &actual = rows.at(row);
        // QVariantMap keeps its keys sorted, so the order of the role hash plays no part.
        // Comparing the whole key lists also catches a role that has a value where none is
        // expected, which the loop over the expected keys would miss.
        QCOMPARE(actual.keys(), expected.keys());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            // QVariant treats bool and int as comparable numbers, so true would equal 1 in the
            // value check alone. The type check keeps a role from changing its type unnoticed.
            QCOMPARE(actual.value(it.key()).typeId(), it.value().typeId());
            QCOMPARE(actual.value(it.key()), it.value());
        }
        // The list from rcObjects() must stay in step with the model, with the same index and the
        // same keys.
        QCOMPARE(c.rcObjects().at(row).toMap(), expected);
    }
}

void TestBluetoothRcScreenModel::unchangedRowsStay_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    // Each pair is the first and last row of one signal, both inclusive, and the pairs stand in
    // the order the signals are sent.
    QTest::addColumn<Ranges>("changed");
    QTest::addColumn<Ranges>("inserted");
    QTest::addColumn<Ranges>("removed");

    const QStringList abc{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    QTest::newRow("same screen") << texts(abc) << texts(abc) << Ranges{} << Ranges{} << Ranges{};
    QTest::newRow("one text changed") << texts(abc) << texts({QStringLiteral("a"), QStringLiteral("B"), QStringLiteral("c")})
                                      << Ranges{{1, 1}} << Ranges{} << Ranges{};
    // Neighbouring changed rows share one signal, and an unchanged row ends the run: "c" at row 2
    // separates {1, 1} from {3, 4}.
    QTest::newRow("changes in two runs")
        << texts({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e")})
        << texts({QStringLiteral("a"), QStringLiteral("B"), QStringLiteral("c"), QStringLiteral("D"), QStringLiteral("E")})
        << Ranges{{1, 1}, {3, 4}} << Ranges{} << Ranges{};
    QTest::newRow("appended") << texts({QStringLiteral("a"), QStringLiteral("b")}) << texts(abc) << Ranges{}
                              << Ranges{{2, 2}} << Ranges{};
    QTest::newRow("cut at the end") << texts(abc) << texts({QStringLiteral("a")}) << Ranges{} << Ranges{}
                                    << Ranges{{1, 2}};
    // The same text one place further down is another object.
    QTest::newRow("one put in front") << texts({QStringLiteral("b"), QStringLiteral("c")}) << texts(abc)
                                      << Ranges{{0, 1}} << Ranges{{2, 2}} << Ranges{};
    QTest::newRow("only the battery changed")
        << texts({QStringLiteral("battery 55"), QStringLiteral("a")}) << texts({QStringLiteral("battery 56"), QStringLiteral("a")})
        << Ranges{} << Ranges{} << Ranges{};
    // The wait screen has a single row, so row 0 is changed in place and rows 1 to 2 are removed,
    // without a model reset.
    QTest::newRow("all objects changed") << texts(abc) << SimRcScreenBuilder().wait(QStringLiteral("w")).payload()
                                         << Ranges{{0, 0}} << Ranges{} << Ranges{{1, 2}};
}

void TestBluetoothRcScreenModel::unchangedRowsStay()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    // The alias is needed here: QFETCH is a macro, and the comma inside std::pair<int, int> would
    // split its argument in two.
    QFETCH(Ranges, changed);
    QFETCH(Ranges, inserted);
    QFETCH(Ranges, removed);

    BluetoothQmlController c(nullptr);
    c.applyRcScreen(first);
    const BluetoothRcScreenModel &model = *c.rcScreenModel();
    Ranges seenChanged;
    Ranges seenInserted;
    Ranges seenRemoved;
    // Connected after the first screen was applied, so that its own insertions are not recorded
    // and the lists hold the signals of the second screen alone.
    connect(&model, &QAbstractItemModel::dataChanged, this,
            [&](const QModelIndex &top, const QModelIndex &bottom) { seenChanged.append({top.row(), bottom.row()}); });
    connect(&model, &QAbstractItemModel::rowsInserted, this,
            [&](const QModelIndex &, int from, int to) { seenInserted.append({from, to}); });
    connect(&model, &QAbstractItemModel::rowsRemoved, this,
            [&](const QModelIndex &, int from, int to) { seenRemoved.append({from, to}); });
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    c.applyRcScreen(second);
    QCOMPARE(seenChanged, changed);
    QCOMPARE(seenInserted, inserted);
    QCOMPARE(seenRemoved, removed);
    // A reset would make a view rebuild all its rows, so it must not stand in for the finer
    // signals.
    QCOMPARE(reset.count(), 0);

    // The rows are those of the second screen shown first.
    BluetoothQmlController fresh(nullptr);
    // Correct signals say nothing about the stored data. The comparison with a new controller
    // shows that no value of the first screen is left over, including those outside the rows: in
    // the battery case no row signal is sent, yet the battery text must be the new one.
    fresh.applyRcScreen(second);
    QCOMPARE(modelRows(model), modelRows(*fresh.rcScreenModel()));
    QCOMPARE(c.rcObjects(), fresh.rcObjects());
    QCOMPARE(c.rcMaxX(), fresh.rcMaxX());
    QCOMPARE(c.rcMaxY(), fresh.rcMaxY());
    QCOMPARE(c.rcBatteryText(), fresh.rcBatteryText());
}

// The moc output is included after this because the class with Q_OBJECT is defined in this source
// file and not in a header.
MEROVAN_TEST_GUILESS_MAIN(TestBluetoothRcScreenModel)
#include "tst_bluetoothrcscreenmodel.moc"
