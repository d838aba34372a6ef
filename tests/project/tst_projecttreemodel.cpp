/*
 * Turns hand-built ScanNode trees into QStandardItems and checks the text, roles, flags and row
 * order that result, then checks top-level expansion and cancellation on live objects. The item
 * tests go through the static materializeNode, so they need no manager and no files on disk. What
 * a role holds depends on the node's kind, and that is the main contract pinned here. The last two
 * tests show two events that raise the cancel flag a scan task holds: the end of the manager and
 * the end of the application's event loop.
 */
#include "projecttreemanager.h"
#include "projecttreeviewcontroller.h"

#include <QIcon>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>
#include <QtTest>
#include "teststart.h"

class TestProjectTreeModel : public QObject
{
    Q_OBJECT
private slots:
    void emptyStateBeforeLoad();
    void itemKindsRolesAndFlags();
    void channelWithoutChildrenAndPlainFolder();
    void cachedNodeWithoutRealPathFallsBackToKey();
    void expandTopLevelProjects();
    void destructionSetsCancelFlag();
    void quittingSetsCancelFlag();
};

// Taken from a default item, so the tests state only what materializeNode adds to it, such as
// Qt::ItemIsUserCheckable, and stay independent of Qt's own default set.
static const Qt::ItemFlags kNewItemFlags = QStandardItem().flags();

void TestProjectTreeModel::emptyStateBeforeLoad()
{
    ProjectTreeManager manager;
    QVERIFY(manager.model());
    QCOMPARE(manager.model()->parent(), &manager);
    QCOMPARE(manager.getCheckedProjectPath(), QString());
    manager.clearSelectionState();
    QCOMPARE(manager.getCheckedProjectPath(), QString());
    QVERIFY(!manager.isCancelled());
    QCOMPARE(manager.scanGeneration(), 0);
}

void TestProjectTreeModel::itemKindsRolesAndFlags()
{
    ScanNode file;
    file.name = QStringLiteral("Data - 01/02/2024 10:20:30");
    file.binPath = QStringLiteral("/home/u/Proj/7 (Hall)/Channel 1 (Pump)/Data - 01-02-2024_10-20-30.bin");
    file.realPath = file.binPath;
    file.isFile = true;
    file.color = QColor(QStringLiteral("#123456"));

    ScanNode channel;
    channel.name = QStringLiteral("Channel 1 (Pump)");
    channel.path = QStringLiteral("/home/u/proj/7 (hall)/channel 1 (pump)");
    channel.realPath = QStringLiteral("/home/u/Proj/7 (Hall)/Channel 1 (Pump)");
    channel.isChannel = true;
    // The list stores a copy of file, so each node has to be complete before it goes into its
    // parent; the tree is therefore built from the leaf upwards.
    channel.children = {file};

    ScanNode device;
    device.name = QStringLiteral("7 (Hall)");
    device.path = QStringLiteral("/home/u/proj/7 (hall)");
    device.realPath = QStringLiteral("/home/u/Proj/7 (Hall)");
    device.children = {channel};

    // materializeNode hands back an item without a parent or model, so the caller owns it;
    // deleting it also deletes the channel and file items below.
    std::unique_ptr<QStandardItem> deviceItem(ProjectTreeManager::materializeNode(device));
    QCOMPARE(deviceItem->text(), QStringLiteral("7 (Hall)"));
    QCOMPARE(deviceItem->data(Qt::UserRole), QVariant());
    // Qt::UserRole + 1 has two meanings: the lower-case path on folders and channels, the colour
    // on files. Readers must know the kind of item before they convert it.
    QCOMPARE(deviceItem->data(Qt::UserRole + 1).toString(), device.path);
    QCOMPARE(deviceItem->data(ProjectTreeManager::RealPathRole).toString(), device.realPath);
    QCOMPARE(deviceItem->data(Qt::DecorationRole).userType(), QMetaType::QIcon);
    QCOMPARE(deviceItem->flags(), kNewItemFlags);
    QVERIFY(!deviceItem->isCheckable());
    QCOMPARE(deviceItem->rowCount(), 1);
    QCOMPARE(deviceItem->columnCount(), 1);

    QStandardItem *channelItem = deviceItem->child(0, 0);
    QCOMPARE(channelItem->text(), QStringLiteral("Channel 1 (Pump)"));
    QCOMPARE(channelItem->data(Qt::UserRole + 1).toString(), channel.path);
    QCOMPARE(channelItem->data(ProjectTreeManager::RealPathRole).toString(), channel.realPath);
    QCOMPARE(channelItem->flags(), kNewItemFlags | Qt::ItemIsUserCheckable);
    QCOMPARE(channelItem->checkState(), Qt::Unchecked);
    QCOMPARE(channelItem->data(Qt::DecorationRole).userType(), QMetaType::QIcon);

    QStandardItem *fileItem = channelItem->child(0, 0);
    QCOMPARE(fileItem->text(), file.name);
    QCOMPARE(fileItem->data(Qt::UserRole).toString(), file.binPath);
    // The type is checked before the value because a QVariant holding the string #123456 would
    // also convert to this colour.
    QCOMPARE(fileItem->data(Qt::UserRole + 1).userType(), QMetaType::QColor);
    QCOMPARE(fileItem->data(Qt::UserRole + 1).value<QColor>(), QColor(QStringLiteral("#123456")));
    QCOMPARE(fileItem->data(ProjectTreeManager::RealPathRole).toString(), file.binPath);
    QCOMPARE(fileItem->data(Qt::DecorationRole), QVariant());
    QCOMPARE(fileItem->flags(), kNewItemFlags | Qt::ItemIsUserCheckable);
    QCOMPARE(fileItem->checkState(), Qt::Unchecked);
    QCOMPARE(fileItem->rowCount(), 0);
}

void TestProjectTreeModel::channelWithoutChildrenAndPlainFolder()
{
    ScanNode parent;
    parent.name = QStringLiteral("dev");
    parent.path = QStringLiteral("/p/dev");
    ScanNode channel;
    channel.name = QStringLiteral("Channel 2 ()");
    channel.path = QStringLiteral("/p/dev/channel 2");
    channel.isChannel = true;
    ScanNode plain;
    plain.name = QStringLiteral("Other");
    plain.path = QStringLiteral("/p/dev/other");
    ScanNode file;
    file.isFile = true;
    file.name = QStringLiteral("x");
    file.binPath = QStringLiteral("/p/dev/x.bin");
    parent.children = {channel, plain, file};

    std::unique_ptr<QStandardItem> item(ProjectTreeManager::materializeNode(parent));
    // Rows keep the order of the children list: channel, plain folder, file. The channel stays
    // checkable although it has nothing below it.
    QCOMPARE(item->rowCount(), 3);
    QVERIFY(item->child(0)->isCheckable());
    QCOMPARE(item->child(0)->rowCount(), 0);
    QVERIFY(!item->child(1)->isCheckable());
    QCOMPARE(item->child(1)->text(), QStringLiteral("Other"));
    QCOMPARE(item->child(2)->data(Qt::UserRole).toString(), QStringLiteral("/p/dev/x.bin"));
    // A file node without a colour carries an invalid colour.
    QVERIFY(!item->child(2)->data(Qt::UserRole + 1).value<QColor>().isValid());
}

void TestProjectTreeModel::cachedNodeWithoutRealPathFallsBackToKey()
{
    // realPath stays empty, so RealPathRole has to give the value of path, /p/a.
    ScanNode node;
    node.name = QStringLiteral("A");
    node.path = QStringLiteral("/p/a");
    std::unique_ptr<QStandardItem> item(ProjectTreeManager::materializeNode(node));
    QCOMPARE(item->data(ProjectTreeManager::RealPathRole).toString(), QStringLiteral("/p/a"));
}

void TestProjectTreeModel::expandTopLevelProjects()
{
    QStandardItemModel model;
    for (int i = 0; i < 3; ++i) {
        auto *project = new QStandardItem(QStringLiteral("P%1").arg(i));
        project->appendRow(new QStandardItem(QStringLiteral("child")));
        model.appendRow(project);
    }
    model.setItem(3, 0, nullptr); // a row without an item is skipped
    QTreeView view;
    view.setModel(&model);
    ProjectTreeViewController::expandTopLevelProjects(&view, &model);
    for (int i = 0; i < 3; ++i)
        QVERIFY(view.isExpanded(model.index(i, 0)));
    ProjectTreeViewController::expandTopLevelProjects(nullptr, &model); // no view: nothing happens
}

void TestProjectTreeModel::destructionSetsCancelFlag()
{
    // This copy outlives the manager, so the last check reads a flag that is still there; a task
    // that runs on can do the same.
    ProjectTreeManager::CancelFlag flag;
    {
        ProjectTreeManager manager;
        flag = manager.cancelFlag(); // as a scan task holds it
        QVERIFY(!flag->load());
    }
    QVERIFY(flag->load());
}

void TestProjectTreeModel::quittingSetsCancelFlag()
{
    ProjectTreeManager manager;
    QVERIFY(!manager.isCancelled());
    // quit() has no effect before exec() runs, so a zero timer delivers it from inside the loop.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    qApp->exec(); // emits aboutToQuit when the loop ends
    // The manager is still alive here, so quitting set the flag and not its destructor.
    QVERIFY(manager.isCancelled());
}

MEROVAN_TEST_MAIN(TestProjectTreeModel)
#include "tst_projecttreemodel.moc"
