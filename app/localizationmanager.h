#pragma once

#include <QObject>

class QApplication;

class LocalizationManager : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Installs the translators of the stored interface language.
    static void applyStoredLanguage(QApplication *app);
};
