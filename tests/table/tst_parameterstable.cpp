/*
 * Drives the parameters table controller against real files in a temporary folder and checks which
 * header file, measurement and settings end up in the table. A test writes .vek and .bin files,
 * puts their folders in m_channels and, where needed, a measurement in m_bins, then calls
 * refresh(). The controller asks for both lists through the hooks built in init(), so nothing set
 * in a test shows before that call. Cells are read back through text(), which finds the row by
 * parameter id, because the display order can change. init() and cleanup() rebuild the widgets,
 * files and settings around each test.
 */
#include "teststart.h"
#include "binloadcache.h"
#include "capturedlog.h"
#include "gsmreaddatabuilder.h"
#include "mainsettings.h"
#include "measurementstreambuilder.h"
#include "measurementtable.h"
#include "parameterstablecontroller.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QDateTime kStart(QDate(2025, 1, 15), QTime(8, 0, 0));

// Gives the date part of the file names; kStart becomes 15-01-2025_08-00-00. It holds no colons,
// which Windows forbids in file names.
QString stampOf(const QDateTime &time)
{
    return time.toString(QStringLiteral("dd-MM-yyyy_HH-mm-ss"));
}

// A header whose place number tells which file filled the column.
void writeHeader(const QString &path, quint32 placeNumber)
{
    // QVERIFY returns from this helper only, so a failed write is recorded as a failure while the
    // calling test runs on.
    QVERIFY(GsmReadDataBuilder().place(placeNumber, QStringLiteral("Ort")).writeVek(path));
}

// Writes a measurement whose name and stream carry the same start time, with its end set one
// second later per sample. A .vek with the same stamp in its name counts as the snapshot of this
// measurement.
QString writeBin(const QString &folder, const QDateTime &start, int samples = 10)
{
    const QString path = folder + QStringLiteral("/Data - ") + stampOf(start) + QStringLiteral(".bin");
    MeasurementStreamBuilder stream;
    stream.start(start).ramp(samples, 1384, 37).end(start.addSecs(samples));
    GsmReadDataBuilder::writeFile(path, stream.data());
    return path;
}

void setModified(const QString &path, const QDateTime &time)
{
    // setFileTime needs an open file, and ReadWrite opens it without cutting its content.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
}

} // namespace

class TestParametersTable : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs init before and cleanup after each test, once per data row too; a slot ending
    // in _data feeds the test of the same name.
    void init();
    void cleanup();
    void noChannelHidesPanel();
    void headerFileChoice_data();
    void headerFileChoice();
    void scanOnlySmallFiles_data();
    void scanOnlySmallFiles();
    void cachedMeasurementIsUsed();
    void oneChannelEditsSeveralOnlyShow();
    void unreadableHeaderGivesEmptyColumn();
    void switchedOffRowIsHidden();
    void titleUsesRealFolderName();

private:
    QString channelFolder(const QString &name);
    // Column 0 comes before the channels, so the default of 1 means the first channel.
    QString text(int id, int column = 1) const;
    void refresh() { m_controller->updateParametersTable(); }

    std::unique_ptr<QTemporaryDir> m_dir;
    // Parent of the view and the controller, so the plain pointers below are valid only between
    // init and cleanup.
    std::unique_ptr<QWidget> m_panel;
    QTableView *m_view = nullptr;
    MeasurementTable *m_table = nullptr;
    ParametersTableController *m_controller = nullptr;
    BinLoadCache m_cache;
    // Real folder paths in their true case; the hook lower-cases them on the way out.
    QStringList m_channels;
    QStringList m_bins;
    int m_layoutRefreshes = 0;
};

void TestParametersTable::init()
{
    // Settings outlive a test, so a row switched off or moved in one would otherwise leak into the
    // next.
    mainSettingsStore().clear();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_panel = std::make_unique<QWidget>();
    m_view = new QTableView(m_panel.get());
    m_table = new MeasurementTable(m_view, m_panel.get());
    // Assigning keeps the address of the member, which the new controller receives below.
    m_cache = BinLoadCache();
    m_channels.clear();
    m_bins.clear();
    m_layoutRefreshes = 0;
    ParametersTableHooks hooks;
    // The tree hands out lower-case keys; the real path comes from the item.
    hooks.checkedChannels = [this] {
        QStringList keys;
        for (const QString &folder : std::as_const(m_channels))
            keys << folder.toLower();
        return keys;
    };
    // Turns a lower-case key back into the path as it was created. A key that matches no folder
    // gives a null string.
    hooks.realFolderPath = [this](const QString &key) {
        for (const QString &folder : std::as_const(m_channels)) {
            if (folder.toLower() == key)
                return folder;
        }
        return QString();
    };
    // The hooks capture this and read the members at each call, so tests can fill the lists after
    // the controller exists.
    hooks.checkedBinPaths = [this] { return m_bins; };
    hooks.schedulePlotLayoutRefresh = [this] { ++m_layoutRefreshes; };
    m_controller = new ParametersTableController(m_table, m_panel.get(), &m_cache, std::move(hooks), m_panel.get());
}

void TestParametersTable::cleanup()
{
    // The widgets and the controller go before the folder they read from is deleted.
    m_panel.reset();
    m_dir.reset();
}

QString TestParametersTable::channelFolder(const QString &name)
{
    const QString path = m_dir->filePath(QStringLiteral("Project/1 (Ort)/") + name);
    QDir().mkpath(path);
    return path;
}

QString TestParametersTable::text(int id, int column) const
{
    const int row = m_table->visualRowForParameter(id);
    const QStandardItem *item = m_table->model()->item(row, column);
    // The marker keeps a missing item apart from an item with empty text, which some tests expect.
    return item ? item->text() : QStringLiteral("<none>");
}

void TestParametersTable::noChannelHidesPanel()
{
    // A top-level widget starts out hidden, so without this the check below would pass even if
    // refresh() did nothing.
    m_panel->show();
    refresh();
    QVERIFY(m_panel->isHidden());
    QCOMPARE(m_table->model()->columnCount(), 1);
    QCOMPARE(m_layoutRefreshes, 0);
}

void TestParametersTable::headerFileChoice_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("expectedPlace");
    // The checked measurement is the older one, so this row shows that a check outranks the file
    // time.
    QTest::newRow("checked measurement takes its snapshot") << "checked" << "000000002";
    QTest::newRow("newest measurement without a check") << "newest" << "000000003";
    // With equal times the name decides: the stamp 15-01-2025 sorts before 16-01-2025, which leads
    // to place 2.
    QTest::newRow("equal times: first name") << "tie" << "000000002";
    QTest::newRow("no snapshot: DeviceParams") << "deviceparams" << "000000001";
    QTest::newRow("no DeviceParams: first .vek by name") << "firstvek" << "000000005";
}

void TestParametersTable::headerFileChoice()
{
    QFETCH(QString, layout);
    QFETCH(QString, expectedPlace);
    const QString folder = channelFolder(QStringLiteral("Channel 1 (Druck)"));
    const QDateTime first = kStart;
    const QDateTime second = kStart.addDays(1);
    const QString firstBin = writeBin(folder, first);
    const QString secondBin = writeBin(folder, second);
    // DeviceParams.vek is also there in the snapshot layouts, so these prove that a snapshot wins
    // over it.
    if (layout != QLatin1String("firstvek"))
        writeHeader(folder + QStringLiteral("/DeviceParams.vek"), 1);
    if (layout == QLatin1String("firstvek") || layout == QLatin1String("deviceparams")) {
        // Neither name matches a measurement. b is written before a, so place 5 can only come from
        // sorting by name, not from the order of creation.
        writeHeader(folder + QStringLiteral("/b-other.vek"), 6);
        writeHeader(folder + QStringLiteral("/a-other.vek"), 5);
    } else {
        writeHeader(folder + QStringLiteral("/Data - ") + stampOf(first) + QStringLiteral(".vek"), 2);
        writeHeader(folder + QStringLiteral("/Data - ") + stampOf(second) + QStringLiteral(".vek"), 3);
    }
    const QDateTime old = QDateTime::currentDateTime().addDays(-2);
    if (layout == QLatin1String("tie")) {
        setModified(firstBin, old);
        setModified(secondBin, old);
    } else {
        // Files written back to back could share a time; a gap of 60 seconds makes the second one
        // clearly newer.
        setModified(firstBin, old);
        setModified(secondBin, old.addSecs(60));
    }
    if (layout == QLatin1String("checked"))
        m_bins << firstBin;
    m_channels << folder;
    refresh();
    QCOMPARE(m_table->model()->columnCount(), 2);
    QCOMPARE(text(7), expectedPlace);
}

void TestParametersTable::scanOnlySmallFiles_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("expectedRate");
    QTest::addColumn<QString>("expectedCount");
    // The header says 5 s and 77 values; the stream says 2 ms.
    QTest::newRow("2 MiB is scanned") << qint64(2097152) << "2 ms" << "1048544";
    QTest::newRow("one byte more is not") << qint64(2097153) << "5 s" << "77";
}

void TestParametersTable::scanOnlySmallFiles()
{
    QFETCH(qint64, size);
    QFETCH(QString, expectedRate);
    QFETCH(QString, expectedCount);
    const QString folder = channelFolder(QStringLiteral("Channel 1 (Druck)"));
    GsmReadDataBuilder header;
    // The four bytes 0, 0, 0, 77 read with the highest byte first give the 77 values expected in
    // row 31.
    header.rate(5, 1).byteAt(686, 0).byteAt(687, 0).byteAt(688, 0).byteAt(689, 77);
    QVERIFY(header.writeDeviceParams(folder));

    MeasurementStreamBuilder stream;
    stream.start(kStart, 2, 0);
    // The start block is built first to learn its length; what remains of the wanted size is then
    // filled with samples of two bytes.
    QByteArray data = stream.data();
    const qint64 samples = (size - data.size()) / 2;
    stream.ramp(samples, 1384, 1);
    data = stream.data();
    // An odd size such as 2097153 leaves one byte after the division by two, which is padded here
    // so that the file lies exactly one byte above the limit.
    if (data.size() < size)
        data.append(QByteArray(int(size - data.size()), '\0'));
    QCOMPARE(qint64(data.size()), size);
    const QString bin = folder + QStringLiteral("/Data - ") + stampOf(kStart) + QStringLiteral(".bin");
    QVERIFY(GsmReadDataBuilder::writeFile(bin, data));

    m_channels << folder;
    refresh();
    QCOMPARE(text(17), expectedRate);
    // For the scanned file the count must equal the samples put into the stream, so the 77 of the
    // header has been replaced.
    if (size == 2097152)
        QCOMPARE(text(31), QString::number(samples));
    else
        QCOMPARE(text(31), expectedCount);
}

void TestParametersTable::cachedMeasurementIsUsed()
{
    const QString folder = channelFolder(QStringLiteral("Channel 1 (Druck)"));
    QVERIFY(GsmReadDataBuilder().writeDeviceParams(folder));
    QVERIFY(GsmReadDataBuilder().writeVek(folder + QStringLiteral("/Data - ") + stampOf(kStart) + QStringLiteral(".vek")));
    const QString bin = writeBin(folder, kStart, 25);
    // Loaded through the same cache the controller points to, and before refresh(), so that the
    // entry is already there. The table is then compared with this very result.
    const BinDataLoader::Result loaded = m_cache.loadBinCached(bin, {});
    QVERIFY(loaded.ok);
    m_channels << folder;
    m_bins << bin;
    refresh();
    QCOMPARE(text(31), QString::number(loaded.pointCount));
    QCOMPARE(text(20), loaded.start.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
}

void TestParametersTable::oneChannelEditsSeveralOnlyShow()
{
    const QString one = channelFolder(QStringLiteral("Channel 1 (Druck)"));
    const QString two = channelFolder(QStringLiteral("Channel 2 (Temperatur)"));
    QVERIFY(GsmReadDataBuilder().channel(1, QStringLiteral("Druck")).writeDeviceParams(one));
    QVERIFY(GsmReadDataBuilder().channel(2, QStringLiteral("Temperatur")).writeDeviceParams(two));

    m_channels << one;
    refresh();
    QVERIFY(!m_panel->isHidden());
    QCOMPARE(m_layoutRefreshes, 1);
    // A single channel can be edited, so row 16 carries a combo box as its cell widget.
    QVERIFY(qobject_cast<QComboBox *>(m_view->indexWidget(m_table->model()->index(m_table->visualRowForParameter(16), 1))));
    QCOMPARE(m_view->editTriggers(), QAbstractItemView::DoubleClicked);
    QVERIFY(m_view->itemDelegate()->inherits("WhiteKeepBackgroundDelegate"));

    // The list now holds one, two, one. Three columns in total mean that the repeated folder adds
    // no column of its own.
    m_channels << two << one;
    refresh();
    QCOMPARE(m_table->model()->columnCount(), 3);
    QCOMPARE(text(3, 1), QStringLiteral("Druck"));
    QCOMPARE(text(3, 2), QStringLiteral("Temperatur"));
    QCOMPARE(m_view->editTriggers(), QAbstractItemView::NoEditTriggers);
    for (int column : {1, 2}) {
        const QModelIndex index = m_table->model()->index(m_table->visualRowForParameter(16), column);
        // The combo box from the first refresh must be gone, since several channels are only
        // shown.
        QVERIFY(!m_view->indexWidget(index));
        const QModelIndex name = m_table->model()->index(m_table->visualRowForParameter(3), column);
        QCOMPARE(name.data(Qt::BackgroundRole).value<QBrush>().color(), QColor(230, 230, 230));
    }
}

void TestParametersTable::unreadableHeaderGivesEmptyColumn()
{
    const QString good = channelFolder(QStringLiteral("Channel 1 (Druck)"));
    const QString bad = channelFolder(QStringLiteral("Channel 2 (Kaputt)"));
    const QString empty = channelFolder(QStringLiteral("Channel 3 (Leer)"));
    QVERIFY(GsmReadDataBuilder().place(7, QStringLiteral("Ort")).channel(1, QStringLiteral("Druck")).writeDeviceParams(good));
    // Seven bytes, far too short for a header. The length is explicit, and the escape \x02 ends at
    // the s because that is no hex digit.
    QVERIFY(GsmReadDataBuilder::writeFile(bad + QStringLiteral("/DeviceParams.vek"), QByteArray("\xFF\x02short", 7)));

    // Expected messages must be registered before refresh(). Each one that fails to arrive fails
    // the test, so these lines are checks as well.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("too small")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[VEK\\] Failed to read: .*Kaputt")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[VEK\\] No VEK file found in: .*Leer")));
    // Must exist before refresh() to catch its messages. Two entries belong to the unreadable file
    // and one to the empty folder, so the good channel logs nothing.
    const CapturedLog fileLog("merovan.file");
    m_channels << good << bad << empty;
    refresh();
    // Every one of the three names its file, in the file category.
    QCOMPARE(fileLog.entries().size(), 3);
    QStandardItemModel *model = m_table->model();
    QCOMPARE(model->columnCount(), 4);
    QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Channel 2 (Kaputt)"));
    QCOMPARE(text(7, 1), QStringLiteral("000000007"));
    // Nothing of the other channel shows in the unreadable one.
    for (int id : {7, 3, 31})
        QCOMPARE(text(id, 2), QString());
    // The item itself refuses editing, independent of the edit triggers of the view.
    QVERIFY(!(model->item(m_table->visualRowForParameter(3), 2)->flags() & Qt::ItemIsEditable));
    // A channel without any header shows the all-zero values.
    QCOMPARE(text(7, 3), QStringLiteral("000000000"));
}

void TestParametersTable::switchedOffRowIsHidden()
{
    const QString one = channelFolder(QStringLiteral("Channel 1 (Druck)"));
    const QString two = channelFolder(QStringLiteral("Channel 2 (Luft)"));
    QVERIFY(GsmReadDataBuilder().writeDeviceParams(one));
    QVERIFY(GsmReadDataBuilder().writeDeviceParams(two));
    // The controller was built in init(), so these values count only because they are picked up by
    // a later refresh().
    mainSettingsStore().setValue(QStringLiteral("Switches/swChannelName"), false);
    // A list with just one id moves that row to the top; the rows it leaves out stay in the table,
    // as the checks on 2 and 3 show.
    mainSettingsStore().setValue(QStringLiteral("ParametersDisplay/Order"), QStringList{QStringLiteral("23")});
    m_channels << one << two;
    refresh();
    QVERIFY(m_view->isRowHidden(m_table->visualRowForParameter(3)));
    QVERIFY(!m_view->isRowHidden(m_table->visualRowForParameter(2)));
    QCOMPARE(m_table->visualRowForParameter(23), 0);
    QVERIFY(!m_view->isRowHidden(0));
}

void TestParametersTable::titleUsesRealFolderName()
{
    const QString capital = channelFolder(QStringLiteral("Channel 3 (Pressure)"));
    // A folder name without the "Channel n (...)" form must appear unchanged as the title.
    const QString other = channelFolder(QStringLiteral("Messkanal West"));
    QVERIFY(GsmReadDataBuilder().place(3, QStringLiteral("Ort")).writeDeviceParams(capital));
    QVERIFY(GsmReadDataBuilder().writeDeviceParams(other));
    m_channels << capital << other;
    refresh();
    QCOMPARE(m_table->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Channel 3 (Pressure)"));
    QCOMPARE(m_table->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Messkanal West"));
    // The files were found through the real path, not the lower-case key.
    QCOMPARE(text(7, 1), QStringLiteral("000000003"));
}

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included here,
// after the class.
MEROVAN_TEST_MAIN(TestParametersTable)
#include "tst_parameterstable.moc"
