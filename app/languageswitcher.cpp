/*
 * Carries a language change from the choice to the closing message, and leaves early, with nothing
 * stored, when there is nothing to change.
 */
#include "languageswitcher.h"

#include "languagedialog.h"
#include "localizationmanager.h"

#include <QCoreApplication>
#include <QMessageBox>

bool LanguageSwitcher::run(QWidget *parent, const std::function<void()> &beforeApply,
                           const std::function<void()> &afterApply)
{
    const QString current = LocalizationManager::currentLanguageCode();
    QString selected;
    {
        // The inner scope destroys the dialog before the translators are exchanged.
        LanguageDialog dialog(parent);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        selected = dialog.selectedLanguageCode();
    }
    // The stored code is compared as it is. If it names no offered language, accepting the
    // preselected default counts as a change and replaces it.
    if (selected == current)
        return false;

    // Calling an empty std::function would throw, so both callbacks are optional.
    if (beforeApply)
        beforeApply();
    LocalizationManager::setCurrentLanguageCode(selected);
    LocalizationManager::applyLanguage(QCoreApplication::instance(), selected);
    if (afterApply)
        afterApply();

    QMessageBox::information(
        parent, QCoreApplication::translate("MainWindow", "Language"),
        QCoreApplication::translate("MainWindow",
                                    "The selected language has been saved. Restart Merovan to apply it everywhere."),
        QMessageBox::Ok);
    return true;
}
