/*
 * Tests what a tick in the project tree does to the other ticks, to the manager's signals and to
 * the stored settings. Before each test init() builds the same tree and ticks project A, so a test
 * starts with a checked project and an empty log. The test then toggles items by their text; the
 * model reports this to onItemChanged, and the signal log and the ticked items are compared with
 * the expected ones. Warnings go to scripted prompts, whose answer is queued before the toggle
 * that raises one.
 */
#include "scriptedprompts.h"
#include "projecttreemanager.h"
#include "treefixture.h"

#include <QApplication>
#include <QSettings>
#include <QTest>
#include "teststart.h"

using namespace TreeFixture;

// Builds two projects (A, B) and a project without key (C), with channels and files,
// and records the manager's check signals as text in the order they come.
class TestCheckRules : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rules_data();
    void rules();

    void checkingSecondProjectStoresItsKey();
    void channelLimit_data();
    void channelLimit();
    void refusedChannelInOtherProjectStillSwitches();
    void helpers();

private:
    void toggle(const QString &text, Qt::CheckState state);
    QString key(const QString &text) const;
    QString path(const QString &text) const;

    ProjectTreeManager *m_manager = nullptr;
    ScriptedPrompts *m_prompts = nullptr;
    QStringList m_signals;
};

void TestCheckRules::init()
{
    // Settings outlive a test: some tests store a channel limit, which would refuse channels in a
    // later one. Clearing first makes the defaults apply.
    QSettings().clear();
    m_manager = new ProjectTreeManager;
    m_prompts = new ScriptedPrompts;
    m_manager->setPrompts(m_prompts);
    QStandardItemModel *model = m_manager->model();

    QStandardItem *a = project(QStringLiteral("A"), QStringLiteral("/t/Alpha"));
    QStandardItem *devA = add(a, folder(QStringLiteral("devA"), QStringLiteral("/t/Alpha/1 (Hall)"), false));
    QStandardItem *chA1 = add(devA, folder(QStringLiteral("chA1"), QStringLiteral("/t/Alpha/1 (Hall)/Channel 1 (Pump)"), true));
    add(chA1, file(QStringLiteral("a1"), QStringLiteral("/t/alpha/1 (hall)/channel 1 (pump)/Data - 1.bin")));
    add(chA1, file(QStringLiteral("a2"), QStringLiteral("/t/alpha/1 (hall)/channel 1 (pump)/Data - 2.BIN")));
    QStandardItem *chA2 = add(devA, folder(QStringLiteral("chA2"), QStringLiteral("/t/Alpha/1 (Hall)/channel 2 (Tank)"), true));
    add(chA2, file(QStringLiteral("a3"), QStringLiteral("/t/alpha/1 (hall)/channel 2 (tank)/Data - 3.bin")));
    add(devA, folder(QStringLiteral("chA3"), QStringLiteral("/t/Alpha/1 (Hall)/Channel 3 (Air)"), true));
    add(a, file(QStringLiteral("atop"), QStringLiteral("/t/alpha/Loose.bin")));
    model->appendRow(a);

    QStandardItem *b = project(QStringLiteral("B"), QStringLiteral("/t/Beta"));
    QStandardItem *devB = add(b, folder(QStringLiteral("devB"), QStringLiteral("/t/Beta/2 (Yard)"), false));
    QStandardItem *chB1 = add(devB, folder(QStringLiteral("chB1"), QStringLiteral("/t/Beta/2 (Yard)/Channel 1 (Well)"), true));
    add(chB1, file(QStringLiteral("b1"), QStringLiteral("/t/beta/2 (yard)/channel 1 (well)/Data - 4.bin")));
    add(devB, folder(QStringLiteral("chB2"), QStringLiteral("/t/Beta/2 (Yard)/Channel 2 (Pit)"), true));
    // The path of notesB does not end in .bin, and blankB has no path at all. Ticking the first
    // switches the project without an item signal; ticking the second changes nothing but its own
    // tick.
    auto *notes = add(b, new QStandardItem(QStringLiteral("notesB")));
    notes->setCheckable(true);
    notes->setData(QStringLiteral("/t/beta/notes.txt"), ProjectTreeManager::BinPathRole);
    auto *blank = add(b, new QStandardItem(QStringLiteral("blankB")));
    blank->setCheckable(true);
    model->appendRow(b);

    QStandardItem *c = project(QStringLiteral("C"), QString());
    model->appendRow(c);

    // Connected after the tree is built, so the log holds nothing from building it.
    connect(model, &QStandardItemModel::itemChanged, m_manager, &ProjectTreeManager::onItemChanged);
    connect(m_manager, &ProjectTreeManager::projectCheckChanged, this,
            [this](const QString &k) { m_signals << QStringLiteral("project ") + k; });
    // arg() takes the bool as a number, so an entry ends in 1 for checked and 0 for unchecked.
    connect(m_manager, &ProjectTreeManager::channelCheckChanged, this,
            [this](const QString &k, bool on) { m_signals << QStringLiteral("channel %1 %2").arg(k).arg(on); });
    connect(m_manager, &ProjectTreeManager::binCheckChanged, this,
            [this](const QString &p, bool on) { m_signals << QStringLiteral("bin %1 %2").arg(p).arg(on); });

    // A starts as the checked project. The log is emptied afterwards so that this signal does not
    // count in the tests.
    toggle(QStringLiteral("A"), Qt::Checked);
    QCOMPARE(m_signals, QStringList{QStringLiteral("project /t/alpha")});
    QCOMPARE(m_manager->getCheckedProjectPath(), QStringLiteral("/t/alpha"));
    m_signals.clear();
}

void TestCheckRules::cleanup()
{
    // The manager goes first because it was given a pointer to the prompts and must not outlive
    // them.
    delete m_manager;
    m_manager = nullptr;
    delete m_prompts;
    m_prompts = nullptr;
    m_signals.clear();
}

// Finds the item by its text and sets its state with the model's signals on, so the check rules
// have run when this returns. For an unknown text QVERIFY2 leaves only this helper; the calling
// test goes on.
void TestCheckRules::toggle(const QString &text, Qt::CheckState state)
{
    QStandardItem *item = find(m_manager->model(), text);
    QVERIFY2(item, qPrintable(text));
    item->setCheckState(state);
}

// The text must name an item in the tree, since the found item is used directly. The same holds
// for path().
QString TestCheckRules::key(const QString &text) const
{
    return find(m_manager->model(), text)->data(ProjectTreeManager::FolderKeyRole).toString();
}

QString TestCheckRules::path(const QString &text) const
{
    return find(m_manager->model(), text)->data(ProjectTreeManager::BinPathRole).toString();
}

void TestCheckRules::rules_data()
{
    QTest::addColumn<QStringList>("preset");
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("check");
    QTest::addColumn<QStringList>("expectedSignals"); // "project X", "channel X", "bin X" with their keys
    QTest::addColumn<QStringList>("expectedChecked");

    // Presets are set with signals blocked, so a row can begin with ticks below B while A is
    // checked. Expected ticks are listed in walk order, parents before children. In this row A
    // gets its tick back without a signal.
    QTest::newRow("unchecking the checked project keeps it")
        << QStringList{"chA1"} << "A" << false << QStringList{} << QStringList{"A", "chA1"};
    // The switch clears B's own subtree too: chB1 and b1 lose their ticks along with A and the
    // items ticked below it.
    QTest::newRow("second project clears every other check")
        << QStringList{"chA1", "a1", "atop", "chB1", "b1"} << "B" << true
        << QStringList{"project B"} << QStringList{"B"};
    // Even the parent chB1 is cleared: after a switch the new project and the item just ticked are
    // what stays checked.
    QTest::newRow("file in other project: project first, then the file alone")
        << QStringList{"chA1", "chB1"} << "b1" << true
        << QStringList{"project B", "bin b1 1"} << QStringList{"B", "b1"};
    QTest::newRow("channel in other project: project first, then the channel alone")
        << QStringList{"chA1", "chB1"} << "chB2" << true
        << QStringList{"project B", "channel chB2 1"} << QStringList{"B", "chB2"};
    QTest::newRow("checked channel inside its own subtree is cleared below")
        << QStringList{"b1"} << "chB1" << true
        << QStringList{"project B", "channel chB1 1"} << QStringList{"B", "chB1"};
    // Within the checked project channels add up, so chA2 keeps its tick.
    QTest::newRow("channel of the checked project")
        << QStringList{"chA2"} << "chA1" << true
        << QStringList{"channel chA1 1"} << QStringList{"A", "chA1", "chA2"};
    QTest::newRow("unchecking a channel")
        << QStringList{"chA1", "chA2"} << "chA1" << false
        << QStringList{"channel chA1 0"} << QStringList{"A", "chA2"};
    QTest::newRow("file of the checked project, capital suffix")
        << QStringList{"chA2"} << "a2" << true
        << QStringList{"bin a2 1"} << QStringList{"A", "a2", "chA2"};
    QTest::newRow("unchecking a file")
        << QStringList{"a1", "a3"} << "a1" << false
        << QStringList{"bin a1 0"} << QStringList{"A", "a3"};
    QTest::newRow("file directly below the project")
        << QStringList{} << "atop" << true << QStringList{"bin atop 1"} << QStringList{"A", "atop"};
    QTest::newRow("other checkable item switches the project, no item signal")
        << QStringList{"chA1"} << "notesB" << true << QStringList{"project B"} << QStringList{"B", "notesB"};
    // The tick itself stays, but A remains the checked project and no signal is sent. The same
    // goes for project C in the next row.
    QTest::newRow("item without key is ignored entirely")
        << QStringList{"chA1"} << "blankB" << true << QStringList{} << QStringList{"A", "chA1", "blankB"};
    QTest::newRow("project without key is ignored")
        << QStringList{"chA1"} << "C" << true << QStringList{} << QStringList{"A", "chA1", "C"};
    // B is unchecked already, and QStandardItem reports no change when a role is given the value
    // it has.
    QTest::newRow("unchecking an unchecked project does nothing")
        << QStringList{} << "B" << false << QStringList{} << QStringList{"A"};
}

void TestCheckRules::rules()
{
    QFETCH(QStringList, preset);
    QFETCH(QString, item);
    QFETCH(bool, check);
    QFETCH(QStringList, expectedSignals);
    QFETCH(QStringList, expectedChecked);

    presetChecked(m_manager->model(), preset);
    toggle(item, check ? Qt::Checked : Qt::Unchecked);

    // Turns item texts into what the signals carry: the bin path for files, the folder key for
    // projects and channels. Splitting at spaces gives two parts for a project and three where an
    // on/off value follows, so item texts in the rows must hold no spaces.
    QStringList expanded;
    for (const QString &entry : expectedSignals) {
        const QStringList parts = entry.split(QLatin1Char(' '));
        const QString value = parts[0] == QLatin1String("bin") ? path(parts[1]) : key(parts[1]);
        expanded << (parts.size() == 3 ? QStringLiteral("%1 %2 %3").arg(parts[0], value, parts[2])
                                       : QStringLiteral("%1 %2").arg(parts[0], value));
    }
    QCOMPARE(m_signals, expanded);
    QCOMPARE(checkedTexts(m_manager->model()), expectedChecked);
    // Holds after every row, also when the tick was ignored: the manager still has a checked
    // project. This check also keeps a null item from the next line.
    QVERIFY(m_manager->checkedProjectItem());
    QCOMPARE(m_manager->checkedProjectItem()->checkState(), Qt::Checked);
}

void TestCheckRules::checkingSecondProjectStoresItsKey()
{
    // Ticking a file is enough to switch: B's key is stored and returned although B itself was not
    // toggled.
    toggle(QStringLiteral("b1"), Qt::Checked);
    QCOMPARE(QSettings().value(QStringLiteral("projects/lastCheckedPath")).toString(), QStringLiteral("/t/beta"));
    QCOMPARE(m_manager->getCheckedProjectPath(), QStringLiteral("/t/beta"));
    toggle(QStringLiteral("A"), Qt::Checked);
    QCOMPARE(QSettings().value(QStringLiteral("projects/lastCheckedPath")).toString(), QStringLiteral("/t/alpha"));
    QCOMPARE(m_manager->checkedProjectItem(), find(m_manager->model(), QStringLiteral("A")));
}

void TestCheckRules::channelLimit_data()
{
    QTest::addColumn<QVariant>("cap");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("expectedCap");

    // Each row has one channel more than its cap, so the last one is refused. An invalid cap
    // leaves the setting unset, which gives 15.
    QTest::newRow("default cap 15") << QVariant() << 16 << 15;
    QTest::newRow("cap 2") << QVariant(2) << 3 << 2;
}

void TestCheckRules::channelLimit()
{
    QFETCH(QVariant, cap);
    QFETCH(int, channels);
    QFETCH(int, expectedCap);
    if (cap.isValid())
        QSettings().setValue(QStringLiteral("restrictions/maxParameterSets"), cap);

    QStandardItem *a = find(m_manager->model(), QStringLiteral("A"));
    QStandardItem *dev = add(a, folder(QStringLiteral("many"), QStringLiteral("/t/Alpha/9 (Many)"), false));
    for (int i = 1; i <= channels; ++i)
        add(dev, folder(QStringLiteral("m%1").arg(i), QStringLiteral("/t/Alpha/9 (Many)/Channel %1 (M)").arg(i), true));

    // Leaves out the last channel. Each of the others is within the limit and gives one signal.
    for (int i = 1; i < channels; ++i)
        toggle(QStringLiteral("m%1").arg(i), Qt::Checked);
    QCOMPARE(m_signals.size(), expectedCap);
    QCOMPARE(m_manager->countCheckedChannelsRecursive(a), expectedCap);
    m_signals.clear();

    // Queued first, as the warning comes up during the toggle itself.
    m_prompts->answer(Prompts::Ok);
    toggle(QStringLiteral("m%1").arg(channels), Qt::Checked);
    QCOMPARE(m_prompts->seen(), QStringList{QStringLiteral("Limit reached\nMaximum number of parameter sets: %1").arg(expectedCap)});
    QCOMPARE(m_prompts->asks().first().kind, ScriptedPrompts::Kind::Warning);
    QCOMPARE(m_prompts->asks().first().buttons, Prompts::Buttons(Prompts::Ok));
    // The refused tick is taken back silently: the count stays at the cap and no channel signal is
    // sent.
    QCOMPARE(find(m_manager->model(), QStringLiteral("m%1").arg(channels))->checkState(), Qt::Unchecked);
    QCOMPARE(m_manager->countCheckedChannelsRecursive(a), expectedCap);
    QVERIFY(m_signals.isEmpty());

    toggle(QStringLiteral("m1"), Qt::Unchecked);
    QCOMPARE(m_signals, QStringList{QStringLiteral("channel %1 0").arg(key(QStringLiteral("m1")))});
}

void TestCheckRules::refusedChannelInOtherProjectStillSwitches()
{
    // A cap of 0 refuses even the first channel; it does not mean unlimited.
    QSettings().setValue(QStringLiteral("restrictions/maxParameterSets"), 0);
    m_prompts->answer(Prompts::Ok);
    toggle(QStringLiteral("chB1"), Qt::Checked);
    QCOMPARE(m_prompts->seen(), QStringList{QStringLiteral("Limit reached\nMaximum number of parameter sets: 0")});
    // The project switch is kept although the channel is refused: B is checked, A is not, and chB1
    // loses its tick without a channel signal.
    QCOMPARE(m_signals, QStringList{QStringLiteral("project /t/beta")});
    QCOMPARE(checkedTexts(m_manager->model()), QStringList{QStringLiteral("B")});
}

void TestCheckRules::helpers()
{
    QStandardItemModel *model = m_manager->model();
    // A null item is accepted: it is no channel and holds 0 checked ones.
    QVERIFY(!m_manager->isChannelNode(nullptr));
    QVERIFY(m_manager->isChannelNode(find(model, QStringLiteral("chA2"))));
    QVERIFY(!m_manager->isChannelNode(find(model, QStringLiteral("devA"))));
    QVERIFY(!m_manager->isChannelNode(find(model, QStringLiteral("a1"))));
    QCOMPARE(m_manager->countCheckedChannelsRecursive(nullptr), 0);

    // uncheckChildrenExcept keeps the spared item but still walks below it.
    presetChecked(model, {QStringLiteral("chA1"), QStringLiteral("a1"), QStringLiteral("chA2"), QStringLiteral("a3")});
    // Blocked so that the unticking does not reach onItemChanged and set off the check rules.
    const bool was = model->blockSignals(true);
    m_manager->uncheckChildrenExcept(find(model, QStringLiteral("A")), find(model, QStringLiteral("chA1")));
    model->blockSignals(was);
    QCOMPARE(checkedTexts(model), (QStringList{QStringLiteral("A"), QStringLiteral("chA1")}));
    // The count includes the item it starts from, whereas the unticking above began with the
    // children and left A checked.
    QCOMPARE(m_manager->countCheckedChannelsRecursive(find(model, QStringLiteral("chA1"))), 1);
    QVERIFY(m_signals.isEmpty());
}

MEROVAN_TEST_MAIN(TestCheckRules)
#include "tst_checkrules.moc"
