/*
 * Drives a language change from the dialog through storage to the texts on screen, with queued
 * steps answering the modal dialogs. Two tests call LanguageSwitcher::run directly and show that a
 * cancelled dialog, or the language already in use, leaves settings and callbacks untouched. The
 * other two switch to German and back, through run and through the menu entry, and check windows
 * built afterwards or kept open. Settings and translators outlive a single test, so init clears
 * the former and cleanup resets the latter. Answers must be queued before the call that opens a
 * dialog.
 */
#include "languagechoice.h"
#include "languagedialog.h"
#include "languageswitcher.h"
#include "localizationmanager.h"
#include "mainwindow.h"
#include "modalanswerer.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include "teststart.h"

class TestLanguageSwitch : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void cancelChangesNothing();
    void sameLanguageDoesNothing();
    void switchToGermanAndBack();
    void windowTextsFollowTheLanguage();

private:
    // Opens the settings anew at each call and gives an invalid QVariant when nothing was written,
    // which lets tests tell "never stored" from a stored "en".
    static QVariant stored()
    {
        return QSettings(QStringLiteral("TalvencoInstruments"), QStringLiteral("Merovan")).value(QStringLiteral("ui/language"));
    }
    // A menu that is not found puts a marker in its place instead of being skipped, so the list
    // keeps three entries and a failed comparison names the missing menu.
    static QStringList menuTitles(QMainWindow &window)
    {
        QStringList titles;
        for (const char *name : {"menuFile", "menuOptions", "menuHelp"}) {
            auto *menu = window.findChild<QMenu *>(QLatin1String(name));
            titles << (menu ? menu->title() : QStringLiteral("<missing %1>").arg(QLatin1String(name)));
        }
        return titles;
    }
    // Every text the window shows (actions, menus, labels, buttons, tool tips, choice items,
    // placeholders, view headers), each with the class and name of its object, sorted.
    static QStringList shownTexts(QMainWindow &window);
    // Chooses code in the language dialog of the window's Language entry and confirms the notice.
    static void chooseFromMenu(QMainWindow &window, const QString &code);
    // The lines only one side has: "- " expected only, "+ " shown only.
    static QString difference(const QStringList &shown, const QStringList &expected)
    {
        // Shown {a, b} against expected {a, c} gives "- c" and then "+ b". The test is membership
        // alone, so order and repeats do not show up here.
        QStringList lines;
        for (const QString &line : expected)
            if (!shown.contains(line))
                lines << QStringLiteral("- ") + line;
        for (const QString &line : shown)
            if (!expected.contains(line))
                lines << QStringLiteral("+ ") + line;
        return lines.join(QLatin1Char('\n'));
    }
};

QStringList TestLanguageSwitch::shownTexts(QMainWindow &window)
{
    QStringList out;
    // Empty texts are left out. The four values go into one arg call, which fills the places in a
    // single pass, so a "%1" inside a shown text is not replaced in turn.
    const auto add = [&out](const QObject *object, const char *what, const QString &text) {
        if (!text.isEmpty())
            out << QStringLiteral("%1 %2 %3: %4")
                       .arg(QLatin1String(object->metaObject()->className()), object->objectName(),
                            QLatin1String(what), text);
    };
    // The search is recursive, so actions owned by menus and nested widgets are found as well as
    // the window's own.
    for (const QAction *action : window.findChildren<QAction *>()) {
        add(action, "text", action->text());
        add(action, "toolTip", action->toolTip());
    }
    for (const QWidget *widget : window.findChildren<QWidget *>()) {
        add(widget, "toolTip", widget->toolTip());
        if (auto *menu = qobject_cast<const QMenu *>(widget))
            add(menu, "title", menu->title());
        if (auto *label = qobject_cast<const QLabel *>(widget))
            add(label, "text", label->text());
        if (auto *button = qobject_cast<const QAbstractButton *>(widget))
            add(button, "text", button->text());
        if (auto *group = qobject_cast<const QGroupBox *>(widget))
            add(group, "title", group->title());
        if (auto *edit = qobject_cast<const QLineEdit *>(widget))
            add(edit, "placeholder", edit->placeholderText());
        if (auto *combo = qobject_cast<const QComboBox *>(widget)) {
            add(combo, "placeholder", combo->placeholderText());
            for (int i = 0; i < combo->count(); ++i)
                add(combo, "item", combo->itemText(i));
        }
        // A view without a model has no headers to ask for, and calling columnCount on it would
        // dereference null.
        if (auto *view = qobject_cast<const QAbstractItemView *>(widget); view && view->model()) {
            for (int column = 0; column < view->model()->columnCount(); ++column)
                add(view, "header", view->model()->headerData(column, Qt::Horizontal).toString());
        }
    }
    // Children are found in the order they were attached, which may differ between two windows
    // with the same texts. Sorting lets the lists be compared directly.
    out.sort();
    return out;
}

// QVERIFY and QCOMPARE return from this helper alone; after a failure the calling test carries on
// with the failure recorded.
void TestLanguageSwitch::chooseFromMenu(QMainWindow &window, const QString &code)
{
    auto *action = window.findChild<QAction *>(QStringLiteral("actionLanguage"));
    QVERIFY(action);
    // Both answers are queued before the trigger because the dialogs run modally inside it, and no
    // code here gets a turn until they are closed.
    ModalAnswerer answerer;
    answerer.act(chooseLanguage(code));
    answerer.answer(QStringLiteral("OK"));
    action->trigger();
    // Zero proves that both the dialog and the notice appeared; a switch without a notice would
    // leave one answer waiting.
    QCOMPARE(answerer.pending(), 0);
    // The translators' language-change events are posted; let them arrive.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void TestLanguageSwitch::init()
{
    QSettings(QStringLiteral("TalvencoInstruments"), QStringLiteral("Merovan")).clear();
}

// Runs after a failed test too, so German translators left on the application cannot reach the
// next test.
void TestLanguageSwitch::cleanup()
{
    LocalizationManager::applyLanguage(qApp, QStringLiteral("en"));
}

void TestLanguageSwitch::cancelChangesNothing()
{
    ModalAnswerer answerer;
    answerer.act(chooseLanguage(QStringLiteral("de"), QDialogButtonBox::RejectRole));
    // One counter serves both callbacks, so zero means that neither of them ran.
    int calls = 0;
    QVERIFY(!LanguageSwitcher::run(nullptr, [&] { ++calls; }, [&] { ++calls; }));
    QCOMPARE(answerer.seen(), QStringList{QStringLiteral("Switch language")});
    QCOMPARE(calls, 0);
    QVERIFY(!stored().isValid());
}

void TestLanguageSwitch::sameLanguageDoesNothing()
{
    // Nothing is stored after init, so English is in effect by default. Choosing it again must not
    // even write "en" to the settings.
    ModalAnswerer answerer;
    answerer.act(chooseLanguage(QStringLiteral("en")));
    answerer.answer(QStringLiteral("OK"));
    int calls = 0;
    QVERIFY(!LanguageSwitcher::run(nullptr, [&] { ++calls; }, [&] { ++calls; }));
    QCOMPARE(answerer.seen(), QStringList{QStringLiteral("Switch language")});
    QCOMPARE(calls, 0);
    QVERIFY(!stored().isValid());
    // A notice would have been shown modally inside run(), where the answerer presses it.
    QCOMPARE(answerer.pending(), 1);
}

void TestLanguageSwitch::switchToGermanAndBack()
{
    MainWindow window;
    QCOMPARE(menuTitles(window), (QStringList{"File", "Options", "Help"}));

    QStringList steps;
    {
        ModalAnswerer answerer;
        answerer.act(chooseLanguage(QStringLiteral("de")));
        answerer.answer(QStringLiteral("OK"));
        // The callbacks record their surroundings. "before:" with nothing behind it shows that the
        // first runs while no language is stored yet, and "after:Datei" that the second runs once
        // the German translator is installed.
        QVERIFY(LanguageSwitcher::run(
            &window, [&] { steps << QStringLiteral("before:") + stored().toString(); },
            [&] { steps << QStringLiteral("after:") + QCoreApplication::translate("MainWindow", "File"); }));
        QCOMPARE(steps, (QStringList{"before:", "after:Datei"}));
        // The dialog was built before the switch and has an English title, while the notice is
        // built after it and is already German.
        QCOMPARE(answerer.seen(), (QStringList{QStringLiteral("Switch language"), QStringLiteral("Sprache\nDie gewählte Sprache wurde gespeichert. "
                                                             "Starten Sie Merovan neu, um sie überall anzuwenden.")}));
    }
    QCOMPARE(stored().toString(), QStringLiteral("de"));
    {
        MainWindow german;
        QCOMPARE(menuTitles(german), (QStringList{"Datei", "Optionen", "Hilfe"}));
    }

    ModalAnswerer answerer;
    answerer.act(chooseLanguage(QStringLiteral("en")));
    answerer.answer(QStringLiteral("OK"));
    // Empty callbacks are accepted, and the switch still reports success.
    QVERIFY(LanguageSwitcher::run(&window, {}, {}));
    QCOMPARE(answerer.seen(),
             (QStringList{QStringLiteral("Sprache wechseln"),
                          QStringLiteral("Language\nThe selected language has been saved. Restart Merovan to apply it everywhere.")}));
    QCOMPARE(stored().toString(), QStringLiteral("en"));
    MainWindow english;
    QCOMPARE(menuTitles(english), (QStringList{"File", "Options", "Help"}));
}

// A window switched to German shows what a window built in German shows, and switched back what
// it showed at first: nothing built in code keeps the other language.
void TestLanguageSwitch::windowTextsFollowTheLanguage()
{
    MainWindow window;
    const QStringList english = shownTexts(window);
    // The action is looked up at each call rather than kept, so the result holds even if a
    // language change replaces the object.
    const auto openLogFolder = [&window] {
        auto *action = window.findChild<QAction *>(QStringLiteral("openLogFolderAction"));
        return action ? action->text() : QStringLiteral("<missing>");
    };
    const auto portPlaceholder = [&window] {
        auto *combo = window.findChild<QComboBox *>(QStringLiteral("serialPortCombo"));
        return combo && combo->count() > 0 ? combo->itemText(0) : QStringLiteral("<missing>");
    };
    QCOMPARE(openLogFolder(), QStringLiteral("Open log folder"));
    QCOMPARE(portPlaceholder(), QStringLiteral("Select COM port"));

    chooseFromMenu(window, QStringLiteral("de"));
    QStringList german;
    {
        // This window is built with German already active and serves as the reference. It is gone
        // again before the switch back to English.
        MainWindow fresh;
        german = shownTexts(fresh);
    }
    // On failure the message lists just the differing lines, not two complete lists.
    QVERIFY2(shownTexts(window) == german, qPrintable(difference(shownTexts(window), german)));
    // Equal lists would also result if both windows had stayed English, so a few known German
    // texts are checked literally.
    QCOMPARE(menuTitles(window), (QStringList{"Datei", "Optionen", "Hilfe"}));
    QCOMPARE(openLogFolder(), QStringLiteral("Protokollordner öffnen"));
    QCOMPARE(portPlaceholder(), QStringLiteral("COM-Port auswählen"));

    chooseFromMenu(window, QStringLiteral("en"));
    QCOMPARE(menuTitles(window), (QStringList{"File", "Options", "Help"}));
    QCOMPARE(openLogFolder(), QStringLiteral("Open log folder"));
    QCOMPARE(portPlaceholder(), QStringLiteral("Select COM port"));
    // Compared with the list taken before the first switch, so a text that was set once in code
    // and stayed German would appear here.
    QVERIFY2(shownTexts(window) == english, qPrintable(difference(shownTexts(window), english)));
}

MEROVAN_TEST_MAIN(TestLanguageSwitch)
#include "tst_languageswitch.moc"
