#include "teststart.h"
#include "bluetoothdevicelistmodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {

struct Sighting
{
    BluetoothDeviceEntry entry;
    int rssi = 0;
};

using Sightings = QList<Sighting>;

Sighting seen(const QString &address, const QString &label, int rssi, int type = 0, const QString &id = QString())
{
    return {{address, label, type, id}, rssi};
}

// key|name|address|label|rssi|bars|addressType|deviceId, as the roles give them.
QStringList rowTexts(const BluetoothDeviceListModel &model)
{
    QStringList rows;
    for (int r = 0; r < model.rowCount(); ++r) {
        QStringList fields;
        for (int role = BluetoothDeviceListModel::NameRole; role <= BluetoothDeviceListModel::DeviceIdRole; ++role)
            fields.append(model.data(model.index(r), role).toString());
        rows.append(fields.join(QLatin1Char('|')));
    }
    return rows;
}

const QString kAddr = QStringLiteral("AA:BB:CC:DD:EE:0F");
const QString kAddrLower = QStringLiteral("aa:bb:cc:dd:ee:0f");
const QString kOther = QStringLiteral("11:22:33:44:55:66");

} // namespace

Q_DECLARE_METATYPE(Sightings)

class TestBluetoothDeviceListModel : public QObject
{
    Q_OBJECT

private slots:
    void signalBars_data();
    void signalBars();
    void upsert_data();
    void upsert();
    void underModelTester();
    void signalsOfUpsertAndClear();
    void rolesAndRowAccess();
};

void TestBluetoothDeviceListModel::signalBars_data()
{
    QTest::addColumn<int>("rssi");
    QTest::addColumn<int>("bars");
    QTest::newRow("0") << 0 << 5;
    QTest::newRow("-55") << -55 << 5;
    QTest::newRow("-56") << -56 << 4;
    QTest::newRow("-65") << -65 << 4;
    QTest::newRow("-66") << -66 << 3;
    QTest::newRow("-75") << -75 << 3;
    QTest::newRow("-76") << -76 << 2;
    QTest::newRow("-85") << -85 << 2;
    QTest::newRow("-86") << -86 << 1;
    QTest::newRow("-127") << -127 << 1;
}

void TestBluetoothDeviceListModel::signalBars()
{
    QFETCH(int, rssi);
    QFETCH(int, bars);
    QCOMPARE(BluetoothDeviceListModel::signalBars(rssi), bars);
}

void TestBluetoothDeviceListModel::upsert_data()
{
    QTest::addColumn<Sightings>("sightings");
    // name|address|label|rssi|bars|addressType|deviceId per row, in row order.
    QTest::addColumn<QStringList>("rows");

    const QString unnamed = QStringLiteral("Unnamed LE device (%1)").arg(kAddrLower);
    QTest::newRow("no address: the label is key and name, the address comes from it")
        << Sightings{seen(QString(), QStringLiteral("  %1 ").arg(unnamed), -60, 1)}
        << QStringList{QStringLiteral("%1|%2|%1|-60|4|1|").arg(unnamed, kAddr)};
    QTest::newRow("unnamed with its address: the address is key and name")
        << Sightings{seen(kAddrLower, unnamed, -70)}
        << QStringList{QStringLiteral("%1|%1|%2|-70|3|0|").arg(kAddr, unnamed)};
    QTest::newRow("unnamed compared ignoring case")
        << Sightings{seen(kAddr, QStringLiteral("UNNAMED thing"), -50)}
        << QStringList{QStringLiteral("%1|%1|UNNAMED thing|-50|5|0|").arg(kAddr)};
    QTest::newRow("no label: Default")
        << Sightings{seen(kAddr, QString(), -90)}
        << QStringList{QStringLiteral("Default|%1|Default|-90|1|0|").arg(kAddr)};
    QTest::newRow("the last parenthesis ends the name")
        << Sightings{seen(kAddr, QStringLiteral(" Vek (Lab) (%1) ").arg(kAddr), -55, 0, QStringLiteral("id-1"))}
        << QStringList{QStringLiteral("Vek (Lab)|%1|Vek (Lab) (%1)|-55|5|0|id-1").arg(kAddr)};
    QTest::newRow("an address without colons is replaced by the label's")
        << Sightings{seen(QStringLiteral("aabbccddee0f"), QStringLiteral("Vek (%1)").arg(kAddrLower), -60)}
        << QStringList{QStringLiteral("Vek|%1|Vek (%2)|-60|4|0|").arg(kAddr, kAddrLower)};
    QTest::newRow("an address without colons stays when the label has none")
        << Sightings{seen(QStringLiteral("abc"), QStringLiteral("Vek"), -60)}
        << QStringList{QStringLiteral("Vek|ABC|Vek|-60|4|0|")};
    QTest::newRow("empty key changes nothing")
        << Sightings{seen(QStringLiteral("  "), QStringLiteral("  "), -60)} << QStringList{};
    QTest::newRow("a lower-case sighting updates the row, keeping name and id")
        << Sightings{seen(kAddr, QStringLiteral("Vek (%1)").arg(kAddr), -60, 0, QStringLiteral("id-1")),
                     seen(kAddrLower, unnamed, -80, 1)}
        << QStringList{QStringLiteral("Vek|%1|%2|-80|2|1|id-1").arg(kAddr, unnamed)};
    QTest::newRow("a new device id replaces the old one")
        << Sightings{seen(kAddr, QStringLiteral("Vek"), -60, 0, QStringLiteral("id-1")),
                     seen(kAddr, QStringLiteral("Vek"), -61, 2, QStringLiteral("id-2"))}
        << QStringList{QStringLiteral("Vek|%1|Vek|-61|4|2|id-2").arg(kAddr)};
    QTest::newRow("rows keep the order of first sighting")
        << Sightings{seen(kAddr, QStringLiteral("A"), -60), seen(kOther, QStringLiteral("B"), -70),
                     seen(kAddr, QStringLiteral("A2"), -50)}
        << QStringList{QStringLiteral("A2|%1|A2|-50|5|0|").arg(kAddr), QStringLiteral("B|%1|B|-70|3|0|").arg(kOther)};
    QTest::newRow("labels without address merge by trimmed label")
        << Sightings{seen(QString(), QStringLiteral("Probe"), -60), seen(QString(), QStringLiteral(" Probe "), -62)}
        << QStringList{QStringLiteral("Probe||Probe|-62|4|0|")};
}

void TestBluetoothDeviceListModel::upsert()
{
    QFETCH(Sightings, sightings);
    QFETCH(QStringList, rows);
    BluetoothDeviceListModel model(nullptr);
    for (const Sighting &s : std::as_const(sightings))
        model.upsert(s.entry, s.rssi);
    QCOMPARE(rowTexts(model), rows);
}

void TestBluetoothDeviceListModel::underModelTester()
{
    BluetoothDeviceListModel model(nullptr);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.upsert({kAddr, QStringLiteral("A (%1)").arg(kAddr), 0, QString()}, -60);
    model.upsert({kOther, QStringLiteral("B"), 1, QStringLiteral("id")}, -80);
    model.upsert({kAddrLower, QStringLiteral("A (%1)").arg(kAddr), 1, QString()}, -40);
    model.clear();
    model.clear();
    model.upsert({QString(), QStringLiteral("C"), 2, QString()}, 0);
    QCOMPARE(model.rowCount(), 1);
}

void TestBluetoothDeviceListModel::signalsOfUpsertAndClear()
{
    BluetoothDeviceListModel model(nullptr);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    model.clear();
    QCOMPARE(reset.count(), 0);

    model.upsert({kAddr, QStringLiteral("A"), 0, QString()}, -60);
    model.upsert({kOther, QStringLiteral("B"), 0, QString()}, -60);
    QCOMPARE(inserted.count(), 2);
    QCOMPARE(inserted.at(1).at(1).toInt(), 1);
    QCOMPARE(changed.count(), 0);

    model.upsert({kOther, QStringLiteral("B"), 0, QString()}, -60);
    QCOMPARE(inserted.count(), 2);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 1);
    QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 1);
    QCOMPARE(changed.at(0).at(2).value<QList<int>>(), (QList<int>{257, 258, 259, 260, 261, 262, 263}));

    model.clear();
    QCOMPARE(reset.count(), 1);
    QCOMPARE(model.rowCount(), 0);
}

void TestBluetoothDeviceListModel::rolesAndRowAccess()
{
    BluetoothDeviceListModel model(nullptr);
    const QHash<int, QByteArray> expected{{257, "name"}, {258, "address"}, {259, "label"}, {260, "rssi"},
                                          {261, "bars"}, {262, "addressType"}, {263, "deviceId"}};
    QCOMPARE(model.roleNames(), expected);

    model.upsert({kAddr, QStringLiteral("Vek (%1)").arg(kAddr), 1, QStringLiteral("dev-id")}, -77);
    const QModelIndex first = model.index(0);
    QCOMPARE(model.data(first, Qt::DisplayRole), QVariant(QStringLiteral("Vek")));
    QCOMPARE(model.data(first, 260).typeId(), QMetaType::Int);
    QCOMPARE(model.data(first, 261), QVariant(2));
    QVERIFY(!model.data(first, Qt::UserRole).isValid());
    QVERIFY(!model.data(first, Qt::DecorationRole).isValid());
    QVERIFY(!model.data(QModelIndex(), 257).isValid());
    QCOMPARE(model.rowCount(first), 0);

    QString address, id, name;
    int type = -1;
    QVERIFY(model.deviceAt(0, &address, &type, &id, &name));
    QCOMPARE(address, kAddr);
    QCOMPARE(type, 1);
    QCOMPARE(id, QStringLiteral("dev-id"));
    QCOMPARE(name, QStringLiteral("Vek"));
    QVERIFY(model.deviceAt(0, nullptr, nullptr, nullptr, nullptr));

    address = QStringLiteral("untouched");
    QVERIFY(!model.deviceAt(1, &address, &type, &id, &name));
    QVERIFY(!model.deviceAt(-1, &address, &type, &id, &name));
    QCOMPARE(address, QStringLiteral("untouched"));
}

MEROVAN_TEST_GUILESS_MAIN(TestBluetoothDeviceListModel)
#include "tst_bluetoothdevicelistmodel.moc"
