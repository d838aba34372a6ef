#pragma once

#include <QFlags>
#include <QString>

// The questions and notices an operation puts to the user, and the file choosers it opens.
// The button values match QMessageBox::StandardButton, so that a widget implementation can
// pass them through.
class Prompts
{
public:
    enum Button {
        NoButton = 0x00000000,
        Ok = 0x00000400,
        Save = 0x00000800,
        Open = 0x00002000,
        Yes = 0x00004000,
        No = 0x00010000,
        Abort = 0x00040000,
        Retry = 0x00080000,
        Ignore = 0x00100000,
        Close = 0x00200000,
        Cancel = 0x00400000,
        Discard = 0x00800000,
    };
    Q_DECLARE_FLAGS(Buttons, Button)

    virtual ~Prompts() = default;

    // Each returns the button pressed; a box closed without a choice gives the box's escape
    // button (Cancel or No when offered, else NoButton).
    virtual Button information(const QString &title, const QString &text, Buttons buttons = Ok,
                               Button defaultButton = NoButton) = 0;
    virtual Button warning(const QString &title, const QString &text, Buttons buttons = Ok,
                           Button defaultButton = NoButton) = 0;
    virtual Button question(const QString &title, const QString &text, Buttons buttons = Buttons(Yes) | No,
                            Button defaultButton = NoButton) = 0;
    virtual Button critical(const QString &title, const QString &text, Buttons buttons = Ok,
                            Button defaultButton = NoButton) = 0;

    // Empty when the user cancels. filter is in the form "Text (*.ext);;All files (*)".
    virtual QString openFileName(const QString &title, const QString &directory, const QString &filter) = 0;
    virtual QString saveFileName(const QString &title, const QString &directory, const QString &filter) = 0;
    virtual QString existingDirectory(const QString &title, const QString &directory) = 0;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(Prompts::Buttons)
