/*
 * Tests the language dialog: which card starts out selected for a stored setting, how mouse and
 * keyboard change the choice, the texts in English and German, the drawn flags and the look of the
 * radio buttons. The widgets are found by the languageCode property that card, radio button and
 * labels of one language share, so the tests depend on that property and on the order of the
 * labels in a card. Each test starts with cleared settings, which means English.
 */
#include "languagedialog.h"
#include "localizationmanager.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include "teststart.h"

class TestLanguageDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void preselection_data();
    void preselection();
    void cardTexts();
    void mouseSelection_data();
    void mouseSelection();
    void keyboardSelection_data();
    void keyboardSelection();
    void nothingCheckedGivesEnglish();
    void subtitleTranslated();
    void flags_data();
    void flags();
    void radioIndicatorsShowUnchecked();

private:
    // An invalid variant stores nothing and leaves the settings empty. The organization and
    // application are named here, so this reaches the same settings whatever the application
    // object is called.
    static void storeLanguage(const QVariant &code)
    {
        QSettings s(QStringLiteral("TalvencoInstruments"), QStringLiteral("Merovan"));
        s.clear();
        if (code.isValid())
            s.setValue(QStringLiteral("ui/language"), code);
    }
    static QWidget *card(LanguageDialog &dialog, const QString &code)
    {
        const auto frames = dialog.findChildren<QFrame *>();
        for (QFrame *f : frames) {
            // QLabel is a QFrame as well and the labels carry the same property, so they are
            // sorted out here.
            if (f->property("languageCode").toString() == code && !qobject_cast<QLabel *>(f))
                return f;
        }
        return nullptr;
    }
    static QRadioButton *radio(LanguageDialog &dialog, const QString &code)
    {
        const auto buttons = dialog.findChildren<QRadioButton *>();
        for (QRadioButton *b : buttons) {
            if (b->property("languageCode").toString() == code)
                return b;
        }
        return nullptr;
    }
    // In child order: 0 is the flag, 1 the title and 2 the subtitle. Other tests use these
    // positions, so a label added to the card can shift them.
    static QList<QLabel *> labels(LanguageDialog &dialog, const QString &code)
    {
        QList<QLabel *> out;
        const auto all = dialog.findChildren<QLabel *>();
        for (QLabel *l : all) {
            if (l->property("languageCode").toString() == code)
                out << l;
        }
        return out;
    }
};

void TestLanguageDialog::init()
{
    storeLanguage(QVariant());
}

void TestLanguageDialog::preselection_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("selected");
    QTest::newRow("de") << QVariant(QStringLiteral("de")) << QStringLiteral("de");
    QTest::newRow("en") << QVariant(QStringLiteral("en")) << QStringLiteral("en");
    // Codes are compared exactly: upper case or a region suffix counts as unknown and gives
    // English.
    QTest::newRow("DE upper case") << QVariant(QStringLiteral("DE")) << QStringLiteral("en");
    QTest::newRow("de_AT") << QVariant(QStringLiteral("de_AT")) << QStringLiteral("en");
    QTest::newRow("nothing stored") << QVariant() << QStringLiteral("en");
}

void TestLanguageDialog::preselection()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, selected);
    storeLanguage(stored);
    LanguageDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Switch language"));
    QVERIFY(dialog.isModal());
    QCOMPARE(dialog.selectedLanguageCode(), selected);
    const QString other = selected == QLatin1String("de") ? QStringLiteral("en") : QStringLiteral("de");
    QVERIFY(radio(dialog, selected)->isChecked());
    QVERIFY(!radio(dialog, other)->isChecked());
    QCOMPARE(card(dialog, selected)->styleSheet(), LanguageDialog::cardStyle(true));
    QCOMPARE(card(dialog, other)->styleSheet(), LanguageDialog::cardStyle(false));
    // Without these two, the checks above would also pass if both styles were equal.
    QVERIFY(LanguageDialog::cardStyle(true).contains(QStringLiteral("background: #eff6ff;  border: 1px solid #2563eb;")));
    QVERIFY(LanguageDialog::cardStyle(false).contains(QStringLiteral("background: #ffffff;  border: 1px solid #d1d5db;")));
}

void TestLanguageDialog::cardTexts()
{
    LanguageDialog dialog;
    struct Expected { QString code, title, subtitle, tip; };
    // The tool tip and the accessible name join title and subtitle with a space.
    const Expected expected[] = {
        {QStringLiteral("en"), QStringLiteral("Merovan"), QStringLiteral("(English)"), QStringLiteral("Merovan (English)")},
        {QStringLiteral("de"), QStringLiteral("Deutsch"), QStringLiteral("(German)"), QStringLiteral("Deutsch (German)")},
    };
    for (const Expected &e : expected) {
        // The flag label has a picture and no text, so leaving out empty texts leaves the title
        // and the subtitle.
        QStringList texts;
        for (QLabel *l : labels(dialog, e.code))
            if (!l->text().isEmpty())
                texts << l->text();
        QCOMPARE(texts, (QStringList{e.title, e.subtitle}));
        QCOMPARE(card(dialog, e.code)->toolTip(), e.tip);
        QCOMPARE(card(dialog, e.code)->accessibleName(), e.tip);
        QCOMPARE(card(dialog, e.code)->focusPolicy(), Qt::StrongFocus);
        QCOMPARE(card(dialog, e.code)->minimumSize(), QSize(176, 112));
    }
}

void TestLanguageDialog::mouseSelection_data()
{
    // The part names the widget that gets the click: a click on a label has to select its card
    // just as one on the background does, and the right button selects nothing.
    QTest::addColumn<QString>("part");
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("selects");
    QTest::newRow("card background") << QStringLiteral("card") << int(Qt::LeftButton) << true;
    QTest::newRow("flag") << QStringLiteral("flag") << int(Qt::LeftButton) << true;
    QTest::newRow("title") << QStringLiteral("title") << int(Qt::LeftButton) << true;
    QTest::newRow("subtitle") << QStringLiteral("subtitle") << int(Qt::LeftButton) << true;
    QTest::newRow("right click") << QStringLiteral("card") << int(Qt::RightButton) << false;
    QTest::newRow("right click on flag") << QStringLiteral("flag") << int(Qt::RightButton) << false;
}

void TestLanguageDialog::mouseSelection()
{
    QFETCH(QString, part);
    QFETCH(int, button);
    QFETCH(bool, selects);
    LanguageDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.selectedLanguageCode(), QStringLiteral("en"));
    QWidget *target = card(dialog, QStringLiteral("de"));
    const QList<QLabel *> parts = labels(dialog, QStringLiteral("de"));
    if (part == QLatin1String("flag"))
        target = parts.at(0);
    else if (part == QLatin1String("title"))
        target = parts.at(1);
    else if (part == QLatin1String("subtitle"))
        target = parts.at(2);
    if (part == QLatin1String("flag"))
        QVERIFY(!qobject_cast<QLabel *>(target)->pixmap().isNull());
    QTest::mouseClick(target, Qt::MouseButton(button));
    QCOMPARE(dialog.selectedLanguageCode(), selects ? QStringLiteral("de") : QStringLiteral("en"));
    // One card is highlighted at a time: with selects false, German has the plain style and
    // English keeps the highlight.
    QCOMPARE(card(dialog, QStringLiteral("de"))->styleSheet(), LanguageDialog::cardStyle(selects));
    QCOMPARE(card(dialog, QStringLiteral("en"))->styleSheet(), LanguageDialog::cardStyle(!selects));
    QVERIFY(dialog.isVisible());
}

void TestLanguageDialog::keyboardSelection_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("selects");
    QTest::newRow("Space") << int(Qt::Key_Space) << true;
    QTest::newRow("Return") << int(Qt::Key_Return) << true;
    QTest::newRow("Enter") << int(Qt::Key_Enter) << true;
    QTest::newRow("other key") << int(Qt::Key_A) << false;
}

void TestLanguageDialog::keyboardSelection()
{
    QFETCH(int, key);
    QFETCH(bool, selects);
    LanguageDialog dialog;
    dialog.show();
    // QApplication reports a focus widget only while a window is active; an exposed window is not
    // enough.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QWidget *german = card(dialog, QStringLiteral("de"));
    // Tab through the dialog until the German card has the focus.
    for (int i = 0; i < 10 && QApplication::focusWidget() != german; ++i)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &dialog, Qt::Key_Tab);
    // The loop gives up after 10 tabs, so a card that cannot be reached fails here instead of
    // hanging.
    QCOMPARE(QApplication::focusWidget(), german);
    QTest::keyClick(german, Qt::Key(key));
    QCOMPARE(dialog.selectedLanguageCode(), selects ? QStringLiteral("de") : QStringLiteral("en"));
    // The key selected the card; it did not press OK.
    QVERIFY(dialog.isVisible());
    // Zero is also the value of Rejected, so the check that the dialog is still visible belongs to
    // this one.
    QCOMPARE(dialog.result(), 0);

    dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.selectedLanguageCode(), selects ? QStringLiteral("de") : QStringLiteral("en"));
}

void TestLanguageDialog::nothingCheckedGivesEnglish()
{
    storeLanguage(QStringLiteral("de"));
    LanguageDialog dialog;
    QCOMPARE(dialog.selectedLanguageCode(), QStringLiteral("de"));
    auto *group = dialog.findChild<QButtonGroup *>();
    // An exclusive group does not let its checked button be unchecked, so the state without a
    // choice needs this first.
    group->setExclusive(false);
    radio(dialog, QStringLiteral("de"))->setChecked(false);
    QCOMPARE(dialog.selectedLanguageCode(), QStringLiteral("en"));
}

void TestLanguageDialog::subtitleTranslated()
{
    // The language is switched for the whole application, so it goes back to English at the end
    // for the tests that follow.
    QVERIFY(LocalizationManager::applyLanguage(qApp, QStringLiteral("de")));
    {
        // The block ends the dialog's life before the language changes back.
        LanguageDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Sprache wechseln"));
        QCOMPARE(labels(dialog, QStringLiteral("en")).at(2)->text(), QStringLiteral("(Englisch)"));
        // "Deutsch (Deutsch)" says its name twice: the German card keeps its title alone.
        QCOMPARE(labels(dialog, QStringLiteral("de")).at(1)->text(), QStringLiteral("Deutsch"));
        // The label is still there with an empty text, so the positions stay the same.
        QCOMPARE(labels(dialog, QStringLiteral("de")).at(2)->text(), QString());
        // The tool tip keeps the English name.
        QCOMPARE(card(dialog, QStringLiteral("en"))->toolTip(), QStringLiteral("Merovan (English)"));
    }
    LocalizationManager::applyLanguage(qApp, QStringLiteral("en"));
}

void TestLanguageDialog::flags_data()
{
    // Each point is paired with the colour at the same index. The picture is 42 by 28 pixels, so
    // {41, 27} is its last pixel.
    QTest::addColumn<QString>("code");
    QTest::addColumn<QList<QPoint>>("points");
    QTest::addColumn<QStringList>("colors");
    const QString outline = QStringLiteral("#cbd5e1");
    QTest::newRow("en") << QStringLiteral("en") << QList<QPoint>{{30, 2}, {30, 6}, {30, 25}, {5, 5}, {18, 14}, {19, 14}, {0, 0}, {41, 27}}
                        << QStringList{"#b22234", "#ffffff", "#b22234", "#3c3b6e", "#3c3b6e", "#ffffff", outline, "#b22234"};
    // The stripes change at rows 9 and 18: row 8 is black and row 9 red, row 17 red and row 18
    // gold. The outline on the right is column 40, one short of the edge, so the stripe colour
    // shows again at {41, 27}.
    QTest::newRow("de") << QStringLiteral("de") << QList<QPoint>{{5, 4}, {5, 8}, {5, 9}, {5, 17}, {5, 18}, {41, 27}, {40, 26}, {40, 13}}
                        << QStringList{"#000000", "#000000", "#dd0000", "#dd0000", "#ffce00", "#ffce00", outline, outline};
    QTest::newRow("cs") << QStringLiteral("cs") << QList<QPoint>{{3, 14}, {35, 5}, {35, 20}}
                        << QStringList{"#11457e", "#ffffff", "#d7141a"};
    // Three bands of 14 columns each: 14 and 28 are the first columns of the next band.
    QTest::newRow("fr") << QStringLiteral("fr") << QList<QPoint>{{5, 10}, {13, 10}, {14, 10}, {27, 10}, {28, 10}}
                        << QStringList{"#0055a4", "#0055a4", "#ffffff", "#ffffff", "#ef4135"};
    // Yellow reaches from row 7 to row 20, the middle half of the 28 rows.
    QTest::newRow("es") << QStringLiteral("es") << QList<QPoint>{{20, 3}, {20, 7}, {20, 20}, {20, 21}}
                        << QStringList{"#aa151b", "#f1bf00", "#f1bf00", "#aa151b"};
    // A code without a flag of its own gets three upright bands, sampled once in each.
    const QStringList other{"#000000", "#ffe936", "#ef3340"};
    const QList<QPoint> thirds{{5, 10}, {20, 10}, {35, 10}};
    QTest::newRow("unknown xx") << QStringLiteral("xx") << thirds << other;
    QTest::newRow("three letters") << QStringLiteral("deu") << thirds << other;
    QTest::newRow("DE compared exactly") << QStringLiteral("DE") << thirds << other;
}

void TestLanguageDialog::flags()
{
    QFETCH(QString, code);
    QFETCH(QList<QPoint>, points);
    QFETCH(QStringList, colors);
    const QImage image = LanguageDialog::flagPixmap(code).toImage();
    QCOMPARE(image.size(), QSize(42, 28));
    for (int i = 0; i < points.size(); ++i)
        QVERIFY2(image.pixelColor(points.at(i)).name() == colors.at(i),
                 qPrintable(QStringLiteral("%1,%2: %3").arg(points.at(i).x()).arg(points.at(i).y())
                                .arg(image.pixelColor(points.at(i)).name())));
}

// The style sheet leaves an unchecked choice visible: its indicator has a ring that stands out
// from the white card, as the checked one does.
void TestLanguageDialog::radioIndicatorsShowUnchecked()
{
    // Stores German so that the unchecked button is the English one and both states are seen in
    // one picture.
    storeLanguage(QStringLiteral("de"));
    LanguageDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The whole dialog: the indicator is seen on the card it lies on.
    const QImage image = dialog.grab().toImage();
    for (const QString &code : {QStringLiteral("en"), QStringLiteral("de")}) {
        QRadioButton *button = radio(dialog, code);
        QVERIFY(button);
        QCOMPARE(button->isChecked(), code == QLatin1String("de"));
        QStyleOptionButton option;
        option.initFrom(button);
        // The style reports the indicator in the button's own coordinates; mapTo moves it to the
        // dialog's, in which the picture was taken.
        const QRect indicator = button->style()
                                    ->subElementRect(QStyle::SE_RadioButtonIndicator, &option, button)
                                    .translated(button->mapTo(&dialog, QPoint(0, 0)));
        // The limit below is twice the indicator's width, so an indicator 16 pixels wide needs 32
        // dark ones.
        int dark = 0;
        for (int y = indicator.top(); y <= indicator.bottom(); ++y) {
            for (int x = indicator.left(); x <= indicator.right(); ++x) {
                // Lightness runs from 0 to 255 and white is 255, so the light card colours stay
                // out of the count.
                if (QColor(image.pixel(x, y)).lightness() < 170)
                    ++dark;
            }
        }
        // A ring, not a dot: at least the indicator's width in dark pixels.
        QVERIFY2(dark >= 2 * indicator.width(), qPrintable(QStringLiteral("%1: %2 dark pixels").arg(code).arg(dark)));
    }
}

MEROVAN_TEST_MAIN(TestLanguageDialog)
#include "tst_languagedialog.moc"
