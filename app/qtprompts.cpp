/*
 * Puts the program's questions to the user in modal Qt dialogs. The four message kinds differ just
 * in their icon and share one helper, which turns button values into Qt's and back. File choices
 * go to Qt's static file dialogs, and number() builds its own small dialog whose input is judged
 * by the caller's check. All of them block in a nested event loop until the user answers.
 */
#include "qtprompts.h"
#include "plaintext.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The buttons are passed through as they are.
static_assert(int(Prompts::Ok) == int(QMessageBox::Ok) && int(Prompts::Save) == int(QMessageBox::Save)
              && int(Prompts::Open) == int(QMessageBox::Open) && int(Prompts::Yes) == int(QMessageBox::Yes)
              && int(Prompts::No) == int(QMessageBox::No) && int(Prompts::Abort) == int(QMessageBox::Abort)
              && int(Prompts::Retry) == int(QMessageBox::Retry) && int(Prompts::Ignore) == int(QMessageBox::Ignore)
              && int(Prompts::Close) == int(QMessageBox::Close) && int(Prompts::Cancel) == int(QMessageBox::Cancel)
              && int(Prompts::Discard) == int(QMessageBox::Discard));

// Converts buttons by plain casts in both directions, which holds because of the assertion above;
// a button newly added to Prompts belongs there too. Closing the box with Escape returns its
// escape button, which is Cancel when the box has one.
Prompts::Button show(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
                     Prompts::Buttons buttons, Prompts::Button defaultButton)
{
    QMessageBox box(icon, title, text, QMessageBox::StandardButtons(int(buttons)), parent);
    // Without a stated default, QMessageBox picks one itself.
    if (defaultButton != Prompts::NoButton)
        box.setDefaultButton(QMessageBox::StandardButton(int(defaultButton)));
    // Texts carry file, device and channel names and the peers' messages: never markup.
    PlainText::apply(box);
    const int pressed = box.exec();
    return Prompts::Button(pressed);
}

} // namespace

QtPrompts::QtPrompts(QWidget *parent)
    : m_parent(parent)
{
}

Prompts::Button QtPrompts::information(const QString &title, const QString &text, Buttons buttons,
                                       Button defaultButton)
{
    return show(m_parent, QMessageBox::Information, title, text, buttons, defaultButton);
}

Prompts::Button QtPrompts::warning(const QString &title, const QString &text, Buttons buttons, Button defaultButton)
{
    return show(m_parent, QMessageBox::Warning, title, text, buttons, defaultButton);
}

Prompts::Button QtPrompts::question(const QString &title, const QString &text, Buttons buttons, Button defaultButton)
{
    return show(m_parent, QMessageBox::Question, title, text, buttons, defaultButton);
}

Prompts::Button QtPrompts::critical(const QString &title, const QString &text, Buttons buttons, Button defaultButton)
{
    return show(m_parent, QMessageBox::Critical, title, text, buttons, defaultButton);
}

QString QtPrompts::openFileName(const QString &title, const QString &directory, const QString &filter)
{
    // A cancelled file dialog returns a null string, so callers test for empty; the same goes for
    // the two methods below.
    return QFileDialog::getOpenFileName(m_parent, title, directory, filter);
}

QString QtPrompts::saveFileName(const QString &title, const QString &directory, const QString &filter)
{
    return QFileDialog::getSaveFileName(m_parent, title, directory, filter);
}

QString QtPrompts::existingDirectory(const QString &title, const QString &directory)
{
    return QFileDialog::getExistingDirectory(m_parent, title, directory, QFileDialog::ShowDirsOnly);
}

// Returns true and writes value just when the input was accepted; after Cancel, value keeps what
// the caller had in it.
bool QtPrompts::number(const QString &title, const NumberRequest &request, const NumberCheck &check, double &value)
{
    QDialog dialog(m_parent);
    dialog.setWindowTitle(title);
    dialog.setModal(true);
    // The dialog lives on the stack and owns its layout and widgets, so they all go when the
    // method returns.
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(request.label, &dialog));

    auto *row = new QHBoxLayout;
    // With two decimals allowed, "12,34" can be typed but "12,345" cannot. The pattern also
    // matches an empty text, a lone sign or a lone point, so the check has to deal with these.
    auto *edit = new QLineEdit(&dialog);
    edit->setObjectName(QStringLiteral("numberEdit"));
    edit->setClearButtonEnabled(true);
    edit->setPlaceholderText(request.placeholder);
    // Digits with a decimal point or comma, whatever the system's language; the check decides.
    edit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[+-]?[0-9]*([.,][0-9]{0,%1})?").arg(std::max(0, request.decimals))), edit));
    row->addWidget(edit);
    row->addWidget(new QLabel(request.unit, &dialog));
    layout->addLayout(row);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Ok is not wired straight to accept(), so a refused entry keeps the dialog open. Capturing
    // locals by reference works because clicks arrive only while exec() below is running.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        double entered = 0.0;
        // The check does the parsing: it puts the number in entered and returns an empty string,
        // or returns the reason for refusing.
        const QString refused = check ? check(edit->text(), entered) : QString();
        if (refused.isEmpty()) {
            value = entered;
            dialog.accept();
            return;
        }
        // The dialog is the parent here, so the message stands over it; afterwards the text is
        // selected, ready to be overtyped.
        show(&dialog, QMessageBox::Warning, title, refused, Ok, NoButton);
        edit->setFocus();
        edit->selectAll();
    });

    // Comes after all widgets are in the layout, since the size hint is taken from them.
    dialog.setFixedSize(dialog.sizeHint());
    edit->setFocus();
    return dialog.exec() == QDialog::Accepted;
}
