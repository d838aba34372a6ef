#pragma once

#include <functional>

class QWidget;

// The language action of the main window: choose in the language dialog, store, apply, tell
// the user that a restart completes the change.
class LanguageSwitcher
{
public:
    LanguageSwitcher() = delete;

    // beforeApply runs before the new language is stored and applied (remember the checks),
    // afterApply right after it (retranslate the form, reload the tree, restore the checks).
    // False when the dialog was cancelled or the current language was chosen again.
    static bool run(QWidget *parent, const std::function<void()> &beforeApply,
                    const std::function<void()> &afterApply);
};
