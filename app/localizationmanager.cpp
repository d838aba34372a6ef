#include "localizationmanager.h"

void LocalizationManager::applyStoredLanguage(QApplication *)
{
}
