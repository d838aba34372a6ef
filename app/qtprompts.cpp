#include "qtprompts.h"

#include <QFileDialog>
#include <QMessageBox>

namespace {

// The buttons are passed through as they are.
static_assert(int(Prompts::Ok) == int(QMessageBox::Ok) && int(Prompts::Save) == int(QMessageBox::Save)
              && int(Prompts::Open) == int(QMessageBox::Open) && int(Prompts::Yes) == int(QMessageBox::Yes)
              && int(Prompts::No) == int(QMessageBox::No) && int(Prompts::Abort) == int(QMessageBox::Abort)
              && int(Prompts::Retry) == int(QMessageBox::Retry) && int(Prompts::Ignore) == int(QMessageBox::Ignore)
              && int(Prompts::Close) == int(QMessageBox::Close) && int(Prompts::Cancel) == int(QMessageBox::Cancel)
              && int(Prompts::Discard) == int(QMessageBox::Discard));

Prompts::Button show(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
                     Prompts::Buttons buttons, Prompts::Button defaultButton)
{
    QMessageBox box(icon, title, text, QMessageBox::StandardButtons(int(buttons)), parent);
    if (defaultButton != Prompts::NoButton)
        box.setDefaultButton(QMessageBox::StandardButton(int(defaultButton)));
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
