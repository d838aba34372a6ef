#pragma once

#include <QFlags>
#include <QString>

#include <functional>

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

    // A dialog asking for one number: a label, a line edit limited to minimum .. maximum with
    // the given decimals, and the unit after it. On Ok, check gets the text and returns empty
    // (value set, the dialog closes) or a warning shown over the dialog, which stays open.
    // False when the user cancels; prompts that cannot ask answer as if cancelled.
    struct NumberRequest
    {
        QString label;
        QString placeholder;
        QString unit;
        double minimum = 0.0;
        double maximum = 0.0;
        int decimals = 6;
    };
    using NumberCheck = std::function<QString(const QString &text, double &value)>;
    virtual bool number(const QString &title, const NumberRequest &request, const NumberCheck &check, double &value)
    {
        Q_UNUSED(title);
        Q_UNUSED(request);
        Q_UNUSED(check);
        Q_UNUSED(value);
        return false;
    }
};

Q_DECLARE_OPERATORS_FOR_FLAGS(Prompts::Buttons)
