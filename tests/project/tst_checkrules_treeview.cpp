/*
 * Runs the tree view controller against a real model and view, and checks which folders end up
 * open and what the progress notice says. Each test gets fresh objects from init(), fills the
 * model and starts an expansion with collapseInactiveProjects(). An expansion runs in slices, the
 * first inside that call and later ones from the event loop, so the tests set a time budget and
 * then wait or pump events. A budget of -1 opens one folder per slice, which makes slice counts
 * exact. Small helper classes record signal receivers, measured rows and shown texts.
 */
#include "colorindicatordelegate.h"
#include "projectlist.h"
#include "projecttreemanager.h"
#include "projecttreequeries.h"
#include "projecttreeviewcontroller.h"
#include "treefixture.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QTreeView>
#include "teststart.h"

using namespace TreeFixture;

// QObject::receivers() is protected, so only a subclass can tell how many slots hang on the two
// signals. A repeated connection shows up here as a higher count.
class CountingTreeView : public QTreeView
{
public:
    int expandedReceivers() const { return receivers(SIGNAL(expanded(QModelIndex))); }
    int collapsedReceivers() const { return receivers(SIGNAL(collapsed(QModelIndex))); }
};

// Counts the rows it is asked to measure.
class MeasuringDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        ++measured;
        return QStyledItemDelegate::sizeHint(option, index);
    }
    mutable int measured = 0;
};

// Counts how often the notice is shown, and keeps every text it showed.
class NoticeWatcher : public QObject
{
public:
    NoticeWatcher(QWidget *notice, QLabel *label)
        : m_label(label)
    {
        notice->installEventFilter(this);
    }
    QStringList shownTexts;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The label is read at the moment of the Show event, so its text has to be set before the
        // notice is shown. A notice that is hidden and shown again adds a second entry.
        if (event->type() == QEvent::Show)
            shownTexts << m_label->text();
        return false;
    }

private:
    QLabel *m_label;
};

class TestTreeView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void onlyCheckedProjectStaysExpanded();
    void emptyKeyCollapsesEveryProject();
    void smallProjectNeverShowsTheNotice();
    void largeProjectExpandsInSlices();
    void shownProjectIsMeasuredOnce();
    void reloadStopsARunningExpansion();
    void noticePriority_data();
    void noticePriority();
    void noticeShowsTheProjectNameAsWritten();
    void reloadSetsUpTheView();

private:
    QStandardItem *bigProject(const QString &name, const QString &path, int devices, int channels, int files);
    void flushZeroTimers();

    ProjectTreeManager *m_manager = nullptr;
    CountingTreeView *m_view = nullptr;
    QWidget *m_notice = nullptr;
    QLabel *m_label = nullptr;
    QProgressBar *m_progress = nullptr;
    ProjectTreeViewController *m_controller = nullptr;
};

void TestTreeView::init()
{
    m_manager = new ProjectTreeManager;
    m_view = new CountingTreeView;
    m_view->setModel(m_manager->model());
    m_notice = new QWidget;
    auto *layout = new QHBoxLayout(m_notice);
    m_label = new QLabel;
    m_progress = new QProgressBar;
    // Adding a widget to the layout makes m_notice its parent, so deleting the notice also deletes
    // the label and the progress bar.
    layout->addWidget(m_label);
    layout->addWidget(m_progress);
    m_notice->hide();
    m_controller = new ProjectTreeViewController(m_view, m_manager);
    m_controller->setScanNotice(m_notice, m_label, m_progress);
}

// Takes the objects apart in the reverse order of init(). The controller goes first because it was
// handed pointers to the others.
void TestTreeView::cleanup()
{
    delete m_controller;
    delete m_notice;
    delete m_view;
    delete m_manager;
}

// Builds four levels: project, devices, channels, files. That is 1 + d + d*c + d*c*f nodes, and
// the first three terms are the folders; 2, 2, 3 gives 1 + 2 + 4 + 12 = 19. The caller has to put
// the returned item into a model, which then owns it.
QStandardItem *TestTreeView::bigProject(const QString &name, const QString &path, int devices, int channels, int files)
{
    QStandardItem *top = project(name, path);
    for (int d = 0; d < devices; ++d) {
        QStandardItem *dev = add(top, folder(QStringLiteral("%1 (D)").arg(d), path + QStringLiteral("/%1 (D)").arg(d), false));
        for (int c = 0; c < channels; ++c) {
            const QString channelPath = dev->data(ProjectTreeManager::RealPathRole).toString() + QStringLiteral("/Channel %1 (C)").arg(c);
            QStandardItem *ch = add(dev, folder(QStringLiteral("Channel %1 (C)").arg(c), channelPath, true));
            for (int f = 0; f < files; ++f)
                add(ch, file(QStringLiteral("f%1").arg(f), channelPath + QStringLiteral("/f%1.bin").arg(f)));
        }
    }
    return top;
}

// Zero-delay timers fire in the order they were started; waiting for a later one flushes them.
void TestTreeView::flushZeroTimers()
{
    bool done = false;
    QTimer::singleShot(0, this, [&done]() { done = true; });
    QTRY_VERIFY(done);
}

// The key differs from the stored path in case and by a trailing slash, /T/B/ against /t/b, so the
// test also shows that such spellings count as the same project. A and C close, while B stays open
// down to its channels.
void TestTreeView::onlyCheckedProjectStaysExpanded()
{
    m_manager->model()->appendRow(bigProject("A", "/t/a", 2, 2, 2));
    m_manager->model()->appendRow(bigProject("B", "/t/b", 2, 2, 2));
    m_manager->model()->appendRow(bigProject("C", "/t/c", 1, 1, 1));
    m_view->expandAll();
    m_controller->collapseInactiveProjects(QStringLiteral("/T/B/"));

    QStandardItemModel *model = m_manager->model();
    QVERIFY(!m_view->isExpanded(model->item(0)->index()));
    QVERIFY(!m_view->isExpanded(model->item(2)->index()));
    int expandedFolders = 0;
    ProjectTreeQueries::walk(model->item(1), [&](QStandardItem *item) {
        if (item->hasChildren()) {
            // QVERIFY2 contains a plain return, which would not compile in a lambda that returns
            // bool. The inner void lambda takes that return, so a failure leaves only the inner
            // call.
            [&] { QVERIFY2(m_view->isExpanded(item->index()), qPrintable(item->text())); }();
            ++expandedFolders;
        }
        return true;
    });
    QCOMPARE(expandedFolders, 1 + 2 + 4);
    QVERIFY(!m_controller->isExpandingProject());
}

// An empty key matches no project, so both are closed. The unchanged generation shows that no
// expansion was started along the way.
void TestTreeView::emptyKeyCollapsesEveryProject()
{
    m_manager->model()->appendRow(bigProject("A", "/t/a", 1, 1, 1));
    m_manager->model()->appendRow(bigProject("B", "/t/b", 1, 1, 1));
    m_view->expandAll();
    const quint64 generation = m_controller->expansionGeneration();
    m_controller->collapseInactiveProjects(QString());
    QVERIFY(!m_view->isExpanded(m_manager->model()->item(0)->index()));
    QVERIFY(!m_view->isExpanded(m_manager->model()->item(1)->index()));
    QCOMPARE(m_controller->expansionGeneration(), generation);
}

// Checks the defaults first, then sets the notice delay to 0, so that the notice would come up in
// the next round of events if an expansion were still pending. These 19 nodes are expected to fit
// into the first slice, which leaves nothing to announce.
void TestTreeView::smallProjectNeverShowsTheNotice()
{
    QCOMPARE(m_controller->noticeDelayMs(), 300);
    QCOMPARE(m_controller->sliceBudgetMs(), 14);
    m_manager->model()->appendRow(bigProject("Small", "/t/s", 2, 2, 3));
    NoticeWatcher watcher(m_notice, m_label);
    m_controller->setNoticeDelayMs(0);
    m_controller->collapseInactiveProjects(QStringLiteral("/t/s"));
    flushZeroTimers();
    QVERIFY(watcher.shownTexts.isEmpty());
    QVERIFY(!m_controller->isExpandingProject());
}

void TestTreeView::largeProjectExpandsInSlices()
{
    m_manager->model()->appendRow(bigProject("Big", "/t/big", 30, 4, 5));
    const int total = ProjectTreeViewController::countTreeNodes(m_manager->model()->item(0));
    QCOMPARE(total, 1 + 30 + 30 * 4 + 30 * 4 * 5);

    NoticeWatcher watcher(m_notice, m_label);
    QSignalSpy slices(m_controller, &ProjectTreeViewController::expansionSliceDone);
    QList<int> percents;
    connect(m_progress, &QProgressBar::valueChanged, this, [&percents](int value) { percents << value; });
    m_controller->setSliceBudgetMs(-1); // one folder per slice
    m_controller->setNoticeDelayMs(0);
    m_controller->collapseInactiveProjects(QStringLiteral("/t/big"));

    // The first slice ran at once; the notice waits for its timer.
    QCOMPARE(slices.size(), 1);
    QVERIFY(watcher.shownTexts.isEmpty());
    QTRY_COMPARE(watcher.shownTexts, QStringList{QStringLiteral("Expanding project Big...")});
    QVERIFY(m_notice->isVisible() || !m_notice->isHidden());

    QTRY_VERIFY_WITH_TIMEOUT(!m_controller->isExpandingProject(), 20000);
    QVERIFY(m_notice->isHidden());
    // Files need no slice of their own: 1 project, 30 devices and 120 channels make 151 slices for
    // 751 nodes.
    QCOMPARE(slices.size(), 1 + 30 + 30 * 4);
    QCOMPARE(slices.last().at(0).toInt(), total);
    QVERIFY(!percents.isEmpty());
    // The bar never gets to 100 and never runs backwards; the end of the work is shown by hiding
    // the notice.
    QVERIFY(*std::max_element(percents.begin(), percents.end()) <= 99);
    QVERIFY(std::is_sorted(percents.begin(), percents.end()));
    QVERIFY(m_view->isExpanded(m_manager->model()->item(0)->child(29)->child(3)->index()));
}

// With ResizeToContents the header measures rows whenever it sizes its column, so opening folders
// one at a time in a visible view could cost one sizing per folder. Counting sizeHint() calls
// catches that.
void TestTreeView::shownProjectIsMeasuredOnce()
{
    // The window's tree: its column follows its contents, and it is on screen and laid out
    // when the cached items go in.
    m_view->header()->setStretchLastSection(false);
    m_view->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    auto *delegate = new MeasuringDelegate(m_view);
    m_view->setItemDelegate(delegate);
    m_view->resize(400, 300);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
    m_manager->model()->appendRow(bigProject("Big", "/t/big", 20, 6, 30));
    const QModelIndex last = m_manager->model()->item(0)->child(19)->child(5)->child(29)->index();
    QVERIFY(!m_view->visualRect(m_manager->model()->item(0)->index()).isEmpty());
    QVERIFY(!m_view->isExpanded(last.parent()));
    flushZeroTimers();

    // Showing the window and adding the rows has already caused measuring. Pending events are
    // flushed first and the counter is reset, so only the expansion counts.
    delegate->measured = 0;
    m_controller->setSliceBudgetMs(60000);
    m_controller->collapseInactiveProjects(QStringLiteral("/t/big"));
    QVERIFY(!m_controller->isExpandingProject());
    QVERIFY(m_view->isExpanded(last.parent()));
    m_view->repaint();
    flushZeroTimers();

    // The column is sized a few times over its rows (at most the header's precision of them
    // each time), not once per opened folder: there are 141 of them.
    const int rows = 1 + 20 + 20 * 6 + 20 * 6 * 30;
    // rows is 1 + 20 + 120 + 3600 = 3741. With Qt's default precision of 1000 the smaller value is
    // 1000, so the limit below is 10 * 1000 = 10000 calls.
    const int perSizing = std::min(rows, m_view->header()->resizeContentsPrecision());
    QVERIFY2(delegate->measured <= 10 * perSizing, qPrintable(QString::number(delegate->measured)));
    QCOMPARE(m_view->indexBelow(m_manager->model()->item(0)->child(19)->child(5)->index()),
             m_manager->model()->item(0)->child(19)->child(5)->child(0)->index());
}

// Starts an expansion, lets it do three slices and starts another for the same project. The tree
// has 1 + 20 + 60 + 120 = 201 nodes, so the first run is far from done when the second begins.
void TestTreeView::reloadStopsARunningExpansion()
{
    m_manager->model()->appendRow(bigProject("Big", "/t/big", 20, 3, 2));
    const int total = ProjectTreeViewController::countTreeNodes(m_manager->model()->item(0));
    QSignalSpy slices(m_controller, &ProjectTreeViewController::expansionSliceDone);
    m_controller->setSliceBudgetMs(-1);
    m_controller->collapseInactiveProjects(QStringLiteral("/t/big"));
    // Each round of event processing runs the one slice queued before it.
    for (int round = 0; round < 1000 && slices.size() < 3; ++round)
        QCoreApplication::processEvents();
    QCOMPARE(slices.size(), 3);

    // A reload starts the expansion again from the beginning; the old one stops.
    m_view->collapseAll();
    m_controller->collapseInactiveProjects(QStringLiteral("/t/big"));
    QCOMPARE(m_controller->expansionPercent(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(slices.last().at(0).toInt(), total, 20000);
    flushZeroTimers();
    int finished = 0;
    for (const QList<QVariant> &args : std::as_const(slices))
        finished += args.at(0).toInt() == total ? 1 : 0;
    // A run that gets to the end reports the total once. The flush above gives a leftover slice of
    // the first run time to fire; had that run gone on to the end, this would be 2.
    QCOMPARE(finished, 1);
}

// The flags stand for the three reasons to show the notice, listed from highest to lowest
// priority. A maximum of 0 makes QProgressBar show a busy bar without a percentage. The -1 in the
// last row is never compared, because the test returns once the notice is found hidden.
void TestTreeView::noticePriority_data()
{
    QTest::addColumn<bool>("loading");
    QTest::addColumn<bool>("update");
    QTest::addColumn<bool>("expanding");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maximum");
    QTest::newRow("loading wins") << true << true << true << "Loading project data..." << 100;
    QTest::newRow("update check after loading") << false << true << true << "Checking for updates..." << 0;
    QTest::newRow("expansion last") << false << false << true << "Expanding project Big..." << 100;
    QTest::newRow("nothing") << false << false << false << QString() << -1;
}

void TestTreeView::noticePriority()
{
    QFETCH(bool, loading);
    QFETCH(bool, update);
    QFETCH(bool, expanding);
    QFETCH(QString, text);
    QFETCH(int, maximum);

    // The expansion is set going first and slowly, with 1 + 20 + 40 = 61 folders at one per slice.
    // The wait ends while it is still running, so the flags set afterwards compete with a notice
    // that is already up.
    if (expanding) {
        m_manager->model()->appendRow(bigProject("Big", "/t/big", 20, 2, 2));
        m_controller->setSliceBudgetMs(-1);
        m_controller->setNoticeDelayMs(0);
        m_controller->collapseInactiveProjects(QStringLiteral("/t/big"));
        QTRY_VERIFY(m_controller->isExpandingProject() && !m_notice->isHidden());
    }
    m_controller->setUpdateCheckRunning(update);
    m_controller->setProjectLoading(loading);
    m_controller->setScanPercent(42);
    if (text.isEmpty()) {
        QVERIFY(m_notice->isHidden());
        return;
    }
    QVERIFY(!m_notice->isHidden());
    QCOMPARE(m_label->text(), text);
    QCOMPARE(m_progress->maximum(), maximum);
    if (loading)
        QCOMPARE(m_progress->value(), 42);
}

// A project name may hold markup. The label has to show the tags as characters instead of making
// bold text or loading an image.
void TestTreeView::noticeShowsTheProjectNameAsWritten()
{
    const QString name = QStringLiteral("<b>Big</b><img src=\"http://127.0.0.1:9/a\">");
    m_manager->model()->appendRow(bigProject(name, "/t/big", 20, 2, 2));
    m_controller->setSliceBudgetMs(-1);
    m_controller->setNoticeDelayMs(0);
    m_controller->collapseInactiveProjects(QStringLiteral("/t/big"));
    QTRY_VERIFY(m_controller->isExpandingProject() && !m_notice->isHidden());
    QCOMPARE(m_label->text(), QStringLiteral("Expanding project %1...").arg(name));
    QVERIFY(m_label->textFormat() == Qt::PlainText
            || (m_label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(m_label->text())));
}

// Puts a project on disk, in the list and in the settings as the last checked one, then reloads
// three times. Set-up repeated on each reload must not pile up: after three rounds there may be
// one new receiver per signal and one delegate.
void TestTreeView::reloadSetsUpTheView()
{
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/Plant");
    QVERIFY(QDir().mkpath(root + QStringLiteral("/1 (Hall)/Channel 1 (Pump)")));
    QJsonArray list = defaultProjectsArray();
    list.append(QJsonObject{{"name", "Plant"}, {"path", root}, {"comment", ""}});
    QVERIFY(ProjectList::write(list));
    QSettings().setValue(QStringLiteral("projects/lastCheckedPath"), ProjectPaths::folderKey(root));

    m_controller->connectToManager();
    int actions = 0;
    m_controller->setUpdateSingleChannelActions([&actions]() { ++actions; });
    const int expandedBefore = m_view->expandedReceivers();
    const int collapsedBefore = m_view->collapsedReceivers();
    QSignalSpy finished(m_manager, &ProjectTreeManager::allScansFinished);
    connect(m_manager, &ProjectTreeManager::allScansFinished, m_controller, &ProjectTreeViewController::onAllScansFinished);

    for (int i = 0; i < 3; ++i) {
        m_controller->updateProjectTree();
        QVERIFY(m_controller->isProjectLoading());
        QCOMPARE(m_label->text(), QStringLiteral("Loading project data..."));
        QVERIFY(!m_notice->isHidden());
        QTRY_VERIFY_WITH_TIMEOUT(!m_controller->isProjectLoading(), 10000);
    }
    QCOMPARE(m_view->expandedReceivers(), expandedBefore + 1);
    QCOMPARE(m_view->collapsedReceivers(), collapsedBefore + 1);
    QVERIFY(m_view->isAnimated());
    QCOMPARE(m_view->indentation(), 20);
    QVERIFY(m_view->expandsOnDoubleClick());
    QVERIFY(qobject_cast<ColorIndicatorDelegate *>(m_view->itemDelegate()));
    QCOMPARE(m_view->findChildren<ColorIndicatorDelegate *>().size(), 1);
    QVERIFY(actions >= 3);
    QTRY_VERIFY(m_notice->isHidden());

    // Only the checked project is open.
    QStandardItemModel *model = m_manager->model();
    QCOMPARE(model->rowCount(), 2);
    QVERIFY(!m_view->isExpanded(model->item(0)->index()));
    QTRY_VERIFY(m_view->isExpanded(model->item(1)->index()));
}

MEROVAN_TEST_MAIN(TestTreeView)
#include "tst_checkrules_treeview.moc"
