/*
 * Shows a progress dialog over a main window at several places and measures how far apart their
 * centres end up. The placement call comes before the dialog is shown, and the comparison waits
 * until both windows are exposed, since frame sizes are known only once a window is on screen. A
 * dialog without a parent, and a null pointer, must pass through the same call with nothing moved.
 */
#include "teststart.h"
#include "dialogplacement.h"

#include <QLabel>
#include <QProgressDialog>
#include <QTest>
#include <QVBoxLayout>

class TestDialogPlacement : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void progressDialogCentredOverTheWindow_data();
    void progressDialogCentredOverTheWindow();
    void withoutParentLeftAlone();
};

void TestDialogPlacement::progressDialogCentredOverTheWindow_data()
{
    QTest::addColumn<QRect>("window");
    QTest::addColumn<bool>("parentIsChild");
    QTest::newRow("window at the corner") << QRect(0, 0, 900, 700) << false;
    QTest::newRow("window elsewhere") << QRect(420, 260, 1000, 640) << false;
    QTest::newRow("parent inside the window") << QRect(200, 100, 1100, 800) << true;
}

void TestDialogPlacement::progressDialogCentredOverTheWindow()
{
    // A progress dialog of the main window never starts at the screen's corner.
    QFETCH(QRect, window);
    QFETCH(bool, parentIsChild);
    QWidget main;
    main.setGeometry(window);
    auto *inner = new QLabel(QStringLiteral("tree"), &main);
    auto *layout = new QVBoxLayout(&main);
    layout->addWidget(inner);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));

    // With the label as parent, centring must still go by the window around it: the check below
    // measures against main, not against inner.
    QProgressDialog progress(parentIsChild ? static_cast<QWidget *>(inner) : &main);
    progress.setLabelText(QStringLiteral("Rows written: 0 of 1,000,000"));
    progress.setMinimumDuration(0);
    DialogPlacement::centreOverParent(&progress);
    progress.setValue(0);
    progress.show();
    QVERIFY(QTest::qWaitForWindowExposed(&progress));
    const QPoint apart = progress.frameGeometry().center() - main.frameGeometry().center();
    // The offsets of both axes are added, so 25 across and 15 down still passes, while 30 and 15
    // fails.
    QVERIFY2(apart.manhattanLength() <= 40, qPrintable(QStringLiteral("%1,%2").arg(apart.x()).arg(apart.y())));
    QVERIFY(main.frameGeometry().contains(progress.frameGeometry().topLeft()));
}

void TestDialogPlacement::withoutParentLeftAlone()
{
    QProgressDialog progress;
    const QPoint before = progress.pos();
    DialogPlacement::centreOverParent(&progress);
    DialogPlacement::centreOverParent(nullptr);
    QCOMPARE(progress.pos(), before);
}

MEROVAN_TEST_MAIN(TestDialogPlacement)
#include "tst_dialogplacement.moc"
