/*
 * Checks how language codes are normalised, stored and read back, and how the application and Qt
 * translators are installed and taken out again. The tests look at the results from outside:
 * through two probe translations, the file paths of the active translators and what
 * removeTranslator returns. Settings and installed translators persist between tests, so init
 * empties the store and cleanup applies English. One test places a catalogue beside the executable
 * for a moment and has to remove it before its first comparison, because another test requires
 * that place to be empty.
 */
#include "localizationmanager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include "teststart.h"

// Counts the language-change events the application receives.
class LanguageChangeCounter : public QObject
{
public:
    int count = 0;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A filter installed on the application sees the events of other objects too, so the
        // receiver is compared as well as the type.
        if (watched == QCoreApplication::instance() && event->type() == QEvent::LanguageChange)
            ++count;
        // False passes the event on, so counting does not change how the application reacts.
        return false;
    }
};

class TestLocalizationManager : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void languagesOffered();
    void languageByCode_data();
    void languageByCode();
    void storedCode_data();
    void storedCode();
    void currentCode_data();
    void currentCode();
    void germanTwiceLeavesOneOfEach();
    void englishRemovesBoth();
    void nullApplication();
    void catalogueBesideExecutableWins();

private:
    // Each call makes a fresh object. Instances for the same names share their values within the
    // process, so a value set through one temporary is visible to the next and to the code under
    // test.
    static QSettings store() { return QSettings(QStringLiteral("TalvencoInstruments"), QStringLiteral("Merovan")); }
    // Probe for the application catalogue: translate falls back to the source text, so "Settings"
    // means that no German catalogue is installed.
    static QString germanSettings() { return QCoreApplication::translate("SettingsDialog", "Settings"); }
    // Probe for Qt's own catalogue, whose context is not part of the application's texts;
    // untranslated it gives "Cancel".
    static QString qtCancel() { return QCoreApplication::translate("QPlatformTheme", "Cancel"); }
    static QString besidePath()
    {
        return QCoreApplication::applicationDirPath() + QStringLiteral("/translations/merovan_de.qm");
    }
};

void TestLocalizationManager::init()
{
    store().clear();
}

void TestLocalizationManager::cleanup()
{
    LocalizationManager::applyLanguage(QCoreApplication::instance(), QStringLiteral("en"));
}

void TestLocalizationManager::languagesOffered()
{
    const QList<LanguageInfo> languages = LocalizationManager::availableLanguages();
    // Checked before the at() calls, which must not go past the end of the list.
    QCOMPARE(languages.size(), 2);
    QCOMPARE(languages.at(0).code, QStringLiteral("en"));
    QCOMPARE(languages.at(0).displayName, QStringLiteral("Merovan"));
    QCOMPARE(languages.at(0).englishName, QStringLiteral("English"));
    QCOMPARE(languages.at(0).translationBaseName, QStringLiteral("merovan_en"));
    QCOMPARE(languages.at(1).code, QStringLiteral("de"));
    QCOMPARE(languages.at(1).displayName, QStringLiteral("Deutsch"));
    QCOMPARE(languages.at(1).englishName, QStringLiteral("German"));
    QCOMPARE(languages.at(1).translationBaseName, QStringLiteral("merovan_de"));
    QCOMPARE(LocalizationManager::defaultLanguageCode(), QStringLiteral("en"));
}

// Case and surrounding blanks do not matter, so "  De " finds "de". A country part is not cut off:
// "de-DE" matches no offered language and falls back to "en", as do "fr" and an empty code.
void TestLocalizationManager::languageByCode_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("expected");
    QTest::newRow("de") << QStringLiteral("de") << QStringLiteral("de");
    QTest::newRow("DE") << QStringLiteral("DE") << QStringLiteral("de");
    QTest::newRow("blanks") << QStringLiteral("  De ") << QStringLiteral("de");
    QTest::newRow("de-DE") << QStringLiteral("de-DE") << QStringLiteral("en");
    QTest::newRow("de_DE") << QStringLiteral("de_DE") << QStringLiteral("en");
    QTest::newRow("fr") << QStringLiteral("fr") << QStringLiteral("en");
    QTest::newRow("empty") << QString() << QStringLiteral("en");
    QTest::newRow("EN") << QStringLiteral("EN") << QStringLiteral("en");
}

void TestLocalizationManager::languageByCode()
{
    QFETCH(QString, code);
    QFETCH(QString, expected);
    QCOMPARE(LocalizationManager::languageByCode(code).code, expected);
}

// Writing normalises first, so the store receives the code of an offered language: " De " is kept
// as "de", and the unknown "xx" as "en" rather than being refused.
void TestLocalizationManager::storedCode_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("stored");
    QTest::newRow("De with blanks") << QStringLiteral(" De ") << QStringLiteral("de");
    QTest::newRow("unknown xx") << QStringLiteral("xx") << QStringLiteral("en");
    QTest::newRow("de-DE") << QStringLiteral("de-DE") << QStringLiteral("en");
    QTest::newRow("DE") << QStringLiteral("DE") << QStringLiteral("de");
}

void TestLocalizationManager::storedCode()
{
    QFETCH(QString, code);
    QFETCH(QString, stored);
    LocalizationManager::setCurrentLanguageCode(code);
    QCOMPARE(store().value(QStringLiteral("ui/language")).toString(), stored);
}

// Reading is looser than writing. Blanks are trimmed and "de-AT" becomes "de_AT", but case stays
// and the code need not be an offered one; the choice of a real language comes later, when it is
// applied.
void TestLocalizationManager::currentCode_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("current");
    QTest::newRow("nothing stored") << QVariant() << QStringLiteral("en");
    QTest::newRow("empty") << QVariant(QString()) << QStringLiteral("en");
    QTest::newRow("blanks only") << QVariant(QStringLiteral("   ")) << QStringLiteral("en");
    QTest::newRow("de-AT") << QVariant(QStringLiteral("de-AT")) << QStringLiteral("de_AT");
    QTest::newRow("upper case kept") << QVariant(QStringLiteral(" DE ")) << QStringLiteral("DE");
}

void TestLocalizationManager::currentCode()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, current);
    // The row with an invalid value leaves the key absent, which is a different case from the row
    // that stores an empty string.
    if (stored.isValid())
        store().setValue(QStringLiteral("ui/language"), stored);
    QCOMPARE(LocalizationManager::currentLanguageCode(), current);
}

void TestLocalizationManager::germanTwiceLeavesOneOfEach()
{
    // A catalogue beside the executable would be loaded in place of the resource, and the path
    // check below would fail.
    QVERIFY(!QFile::exists(besidePath()));
    LanguageChangeCounter counter;
    QCoreApplication::instance()->installEventFilter(&counter);
    QVERIFY(LocalizationManager::applyLanguage(QCoreApplication::instance(), QStringLiteral("de")));
    // Read with no event loop in between, so the count covers just the events delivered during
    // applyLanguage itself.
    QCOMPARE(counter.count, 2);
    QCOMPARE(germanSettings(), QStringLiteral("Einstellungen"));
    QCOMPARE(LocalizationManager::activeAppTranslator()->filePath(), QStringLiteral(":/translations/merovan_de.qm"));
    // The Qt translator stays empty when Qt's German catalogue cannot be loaded on this machine;
    // its path and text are then not checked.
    if (!LocalizationManager::activeQtTranslator()->isEmpty()) {
        QCOMPARE(LocalizationManager::activeQtTranslator()->filePath(),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_de.qm"));
        QCOMPARE(qtCancel(), QStringLiteral("Abbrechen"));
    }

    store().setValue(QStringLiteral("ui/language"), QStringLiteral("de"));
    // The second round goes through the stored code, so both ways of applying German meet the same
    // pair of translators.
    QVERIFY(LocalizationManager::applyStoredLanguage(QCoreApplication::instance()));
    QCOMPARE(germanSettings(), QStringLiteral("Einstellungen"));
    QCoreApplication::instance()->removeEventFilter(&counter);

    // Taking each translator out once leaves nothing translating: no second copy was installed.
    QVERIFY(QCoreApplication::removeTranslator(LocalizationManager::activeAppTranslator()));
    // The result is not checked, since this translator may be empty, as above.
    QCoreApplication::removeTranslator(LocalizationManager::activeQtTranslator());
    QCOMPARE(germanSettings(), QStringLiteral("Settings"));
    QCOMPARE(qtCancel(), QStringLiteral("Cancel"));
}

void TestLocalizationManager::englishRemovesBoth()
{
    QVERIFY(LocalizationManager::applyLanguage(QCoreApplication::instance(), QStringLiteral("de")));
    QCOMPARE(germanSettings(), QStringLiteral("Einstellungen"));
    QVERIFY(LocalizationManager::applyLanguage(QCoreApplication::instance(), QStringLiteral("en")));
    QCOMPARE(germanSettings(), QStringLiteral("Settings"));
    QCOMPARE(qtCancel(), QStringLiteral("Cancel"));
    // removeTranslator returns false for a translator that is not installed, so these two lines
    // prove that switching to English had already taken both out.
    QVERIFY(!QCoreApplication::removeTranslator(LocalizationManager::activeAppTranslator()));
    QVERIFY(!QCoreApplication::removeTranslator(LocalizationManager::activeQtTranslator()));

    // de_AT is no language offered: English.
    QVERIFY(LocalizationManager::applyLanguage(QCoreApplication::instance(), QStringLiteral("de")));
    // German is active at this point, so the English result shows that an unknown stored code
    // takes translators out and does not merely leave things as they are.
    store().setValue(QStringLiteral("ui/language"), QStringLiteral("de-AT"));
    QVERIFY(LocalizationManager::applyStoredLanguage(QCoreApplication::instance()));
    QCOMPARE(germanSettings(), QStringLiteral("Settings"));
}

void TestLocalizationManager::nullApplication()
{
    // Without an application each entry point reports false, even for a language or file name that
    // is otherwise valid.
    QVERIFY(!LocalizationManager::applyLanguage(nullptr, QStringLiteral("de")));
    QVERIFY(!LocalizationManager::applyStoredLanguage(nullptr));
    QVERIFY(!LocalizationManager::loadTranslator(nullptr, QStringLiteral("merovan_de.qm")));
}

void TestLocalizationManager::catalogueBesideExecutableWins()
{
    QTemporaryDir dir;
    const QString ts = dir.path() + QStringLiteral("/beside.ts");
    QFile f(ts);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The single message has a text that differs from the resource copy, so the translation itself
    // tells which catalogue was loaded.
    f.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\" language=\"de_DE\">\n"
            "<context><name>SettingsDialog</name><message><source>Settings</source>"
            "<translation>Einstellungen (neben dem Programm)</translation></message></context>\n</TS>\n");
    f.close();
    const QString qm = dir.path() + QStringLiteral("/beside.qm");
    // execute waits for the tool and gives its exit code, or a negative value if it could not
    // start or crashed, so 0 means the catalogue was built.
    QCOMPARE(QProcess::execute(QStringLiteral(MEROVAN_LRELEASE), {QStringLiteral("-silent"), ts, QStringLiteral("-qm"), qm}), 0);

    QVERIFY(QDir().mkpath(QFileInfo(besidePath()).absolutePath()));
    // copy refuses to overwrite, so a file left over from an earlier run fails here and is not
    // mistaken for the new one.
    QVERIFY(QFile::copy(qm, besidePath()));
    QVERIFY(LocalizationManager::applyLanguage(QCoreApplication::instance(), QStringLiteral("de")));
    // Results are kept in locals and the file is removed before the comparisons. A failed QCOMPARE
    // returns at once and would otherwise leave the catalogue behind for later tests and runs.
    const QString translated = germanSettings();
    const QString loadedFrom = LocalizationManager::activeAppTranslator()->filePath();
    QFile::remove(besidePath());
    // rmdir removes the folder only if it is empty, so other files in it would survive.
    QDir().rmdir(QFileInfo(besidePath()).absolutePath());
    QCOMPARE(translated, QStringLiteral("Einstellungen (neben dem Programm)"));
    QCOMPARE(loadedFrom, besidePath());

    // Without it, the resource copy.
    QVERIFY(LocalizationManager::applyLanguage(QCoreApplication::instance(), QStringLiteral("de")));
    QCOMPARE(germanSettings(), QStringLiteral("Einstellungen"));
}

MEROVAN_TEST_GUILESS_MAIN(TestLocalizationManager)
#include "tst_localizationmanager.moc"
