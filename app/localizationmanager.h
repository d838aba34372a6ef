#pragma once

#include "languageinfo.h"

#include <QList>
#include <QString>

class QCoreApplication;
class QTranslator;

// The interface languages, the stored choice (ui/language) and the installed translators.
class LocalizationManager
{
public:
    LocalizationManager() = delete;

    static QList<LanguageInfo> availableLanguages();
    static QString defaultLanguageCode();
    // Unknown codes give English.
    static LanguageInfo languageByCode(const QString &code);
    // The stored code, trimmed, "-" replaced by "_"; not checked against the languages offered.
    static QString currentLanguageCode();
    static void setCurrentLanguageCode(const QString &code);
    // Replaces both translators; English installs none. False when app is null.
    static bool applyLanguage(QCoreApplication *app, const QString &code);
    static bool applyStoredLanguage(QCoreApplication *app);

    // The two process-wide translators (program catalogue, Qt catalogue).
    static QTranslator *activeAppTranslator();
    static QTranslator *activeQtTranslator();
    // Beside the executable, then the resources, then Qt's translations folder.
    static bool loadTranslator(QTranslator *translator, const QString &fileName);
};
