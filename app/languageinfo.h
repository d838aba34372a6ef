#pragma once

#include <QString>

// One interface language offered.
struct LanguageInfo
{
    QString code;
    QString displayName;
    // Shown translated in the context "LanguageDialog".
    QString englishName;
    // Catalogue file name without ".qm".
    QString translationBaseName;
};
