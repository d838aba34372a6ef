/*
 * Keeps the chosen interface language in the settings and turns it into installed translators.
 * Codes pass through normalizedCode, and languageByCode maps them to an entry of
 * availableLanguages before anything is stored or loaded. applyLanguage works on two translators
 * that live as long as the process, so each call can take out what an earlier one installed.
 */
#include "localizationmanager.h"

#include "startup.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QSettings>
#include <QTranslator>

namespace {

const char *const kLanguageKey = "ui/language";

// The names are passed explicitly, so the store does not depend on those set on the application
// object. QSettings cannot be copied; it has to be built in the return statement.
QSettings mainStore()
{
    return QSettings(QString::fromLatin1(Startup::kOrganizationName), QString::fromLatin1(Startup::kApplicationName));
}

// Turns " de-DE " into "de_DE" and blank input into the default code. Case is kept; languageByCode
// ignores it.
QString normalizedCode(const QString &code)
{
    QString result = code.trimmed();
    if (result.isEmpty())
        return LocalizationManager::defaultLanguageCode();
    result.replace(QLatin1Char('-'), QLatin1Char('_'));
    return result;
}

} // namespace

QList<LanguageInfo> LocalizationManager::availableLanguages()
{
    // The first entry doubles as the fallback of languageByCode, so the list must not be empty and
    // English has to stay in front.
    return {
        {QStringLiteral("en"), QStringLiteral("Merovan"), QString::fromLatin1(QT_TRANSLATE_NOOP("LanguageDialog", "English")),
         QStringLiteral("merovan_en")},
        {QStringLiteral("de"), QStringLiteral("Deutsch"), QString::fromLatin1(QT_TRANSLATE_NOOP("LanguageDialog", "German")),
         QStringLiteral("merovan_de")},
    };
}

QString LocalizationManager::defaultLanguageCode()
{
    return QStringLiteral("en");
}

// Whole codes are compared: "DE" finds "de", but "de_DE" finds nothing and gives the first entry.
LanguageInfo LocalizationManager::languageByCode(const QString &code)
{
    const QString wanted = normalizedCode(code);
    const QList<LanguageInfo> languages = availableLanguages();
    for (const LanguageInfo &info : languages) {
        if (info.code.compare(wanted, Qt::CaseInsensitive) == 0)
            return info;
    }
    return languages.first();
}

QString LocalizationManager::currentLanguageCode()
{
    return normalizedCode(mainStore().value(QLatin1String(kLanguageKey), defaultLanguageCode()).toString());
}

void LocalizationManager::setCurrentLanguageCode(const QString &code)
{
    QSettings settings = mainStore();
    // The code of the matched entry is written, not the argument, so "DE" is stored as "de" and an
    // unknown code as "en".
    settings.setValue(QLatin1String(kLanguageKey), languageByCode(code).code);
    settings.sync();
}

QTranslator *LocalizationManager::activeAppTranslator()
{
    static QTranslator translator;
    return &translator;
}

QTranslator *LocalizationManager::activeQtTranslator()
{
    static QTranslator translator;
    return &translator;
}

bool LocalizationManager::loadTranslator(QTranslator *translator, const QString &fileName)
{
    if (!translator)
        return false;
    const QString candidates[] = {
        QCoreApplication::applicationDirPath() + QStringLiteral("/translations/") + fileName,
        QStringLiteral(":/translations/") + fileName,
        QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QLatin1Char('/') + fileName,
    };
    // The first file that loads ends the search, so a catalogue beside the executable overrides
    // the one compiled in.
    for (const QString &path : candidates) {
        if (translator->load(path, QString(), QString(), QString()))
            return true;
    }
    return false;
}

bool LocalizationManager::applyLanguage(QCoreApplication *app, const QString &code)
{
    if (!app)
        return false;
    QTranslator *appTranslator = activeAppTranslator();
    QTranslator *qtTranslator = activeQtTranslator();
    // Removal comes before the early return for English, which would otherwise keep the previous
    // language's texts. Removing a translator that is not installed does no harm.
    QCoreApplication::removeTranslator(appTranslator);
    QCoreApplication::removeTranslator(qtTranslator);

    const LanguageInfo language = languageByCode(code);
    if (language.code == defaultLanguageCode())
        return true;

    // Qt's catalogue is chosen by the part before the first underscore: "de" and "de_AT" would
    // both give "qtbase_de.qm".
    const QString qtFile = QStringLiteral("qtbase_%1.qm").arg(language.code.section(QLatin1Char('_'), 0, 0));
    bool result = loadTranslator(qtTranslator, qtFile);
    if (result)
        QCoreApplication::installTranslator(qtTranslator);

    // Qt searches the translator installed last first, so the program's texts take precedence over
    // Qt's. One catalogue loaded is enough for true.
    if (loadTranslator(appTranslator, language.translationBaseName + QStringLiteral(".qm"))) {
        QCoreApplication::installTranslator(appTranslator);
        result = true;
    }
    return result;
}

bool LocalizationManager::applyStoredLanguage(QCoreApplication *app)
{
    return applyLanguage(app, currentLanguageCode());
}
