#include "languagechoice.h"
#include "languagedialog.h"
#include "languageswitcher.h"
#include "localizationmanager.h"
#include "mainwindow.h"
#include "modalanswerer.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFrame>
#include <QLabel>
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

private:
    static QVariant stored()
    {
        return QSettings(QStringLiteral("TalvencoInstruments"), QStringLiteral("Merovan")).value(QStringLiteral("ui/language"));
    }
    static QStringList menuTitles(QMainWindow &window)
    {
        QStringList titles;
        for (const char *name : {"menuFile", "menuOptions", "menuHelp"}) {
            auto *menu = window.findChild<QMenu *>(QLatin1String(name));
            titles << (menu ? menu->title() : QStringLiteral("<missing %1>").arg(QLatin1String(name)));
        }
        return titles;
    }
};

void TestLanguageSwitch::init()
{
    QSettings(QStringLiteral("TalvencoInstruments"), QStringLiteral("Merovan")).clear();
}

void TestLanguageSwitch::cleanup()
{
    LocalizationManager::applyLanguage(qApp, QStringLiteral("en"));
}

void TestLanguageSwitch::cancelChangesNothing()
{
    ModalAnswerer answerer;
    answerer.act(chooseLanguage(QStringLiteral("de"), QDialogButtonBox::RejectRole));
    int calls = 0;
    QVERIFY(!LanguageSwitcher::run(nullptr, [&] { ++calls; }, [&] { ++calls; }));
    QCOMPARE(answerer.seen(), QStringList{QStringLiteral("Switch language")});
    QCOMPARE(calls, 0);
    QVERIFY(!stored().isValid());
}

void TestLanguageSwitch::sameLanguageDoesNothing()
{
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
        QVERIFY(LanguageSwitcher::run(
            &window, [&] { steps << QStringLiteral("before:") + stored().toString(); },
            [&] { steps << QStringLiteral("after:") + QCoreApplication::translate("MainWindow", "File"); }));
        QCOMPARE(steps, (QStringList{"before:", "after:Datei"}));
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
    QVERIFY(LanguageSwitcher::run(&window, {}, {}));
    QCOMPARE(answerer.seen(),
             (QStringList{QStringLiteral("Sprache wechseln"),
                          QStringLiteral("Language\nThe selected language has been saved. Restart Merovan to apply it everywhere.")}));
    QCOMPARE(stored().toString(), QStringLiteral("en"));
    MainWindow english;
    QCOMPARE(menuTitles(english), (QStringList{"File", "Options", "Help"}));
}

MEROVAN_TEST_MAIN(TestLanguageSwitch)
#include "tst_languageswitch.moc"
