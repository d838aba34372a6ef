/*
 * Opens the project manager through one shared handler, refreshing the table before the window
 * comes to the front.
 */
#include "menuhandler.h"

#include "projectmanagerdialog.h"

MenuHandler *MenuHandler::instance()
{
    static MenuHandler handler;
    return &handler;
}

void MenuHandler::handleProject(QWidget *parent)
{
    ProjectManagerDialog *dialog = ProjectManagerDialog::instance(parent);
    dialog->reload();
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}
