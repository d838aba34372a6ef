/*
 * Sets up the dialog completely before showing it, so that it is on screen before the caller's
 * work starts.
 */
#include "modalprogress.h"

#include <QCoreApplication>

ModalProgress::ModalProgress(QWidget *parent, const QString &title, const QString &label)
    : m_dialog(parent)
{
    m_dialog.setWindowTitle(title);
    m_dialog.setLabelText(label);
    m_dialog.setCancelButtonText(QCoreApplication::translate("MainWindow", "Cancel"));
    m_dialog.setWindowModality(Qt::ApplicationModal);
    m_dialog.setMinimumDuration(0);
    // Reaching the maximum must not hide or reset the dialog; the owner decides when it goes.
    m_dialog.setAutoClose(false);
    m_dialog.setAutoReset(false);
    m_dialog.setValue(0);
    m_dialog.show();
    // Lets the dialog be drawn even if the caller does not return to the event loop.
    QCoreApplication::processEvents();
}
