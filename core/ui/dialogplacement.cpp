/*
 * Moves a dialog so that its centre meets that of its parent's window.
 */
#include "dialogplacement.h"

#include <QWidget>

namespace DialogPlacement {

void centreOverParent(QWidget *dialog)
{
    if (!dialog || !dialog->parentWidget())
        return;
    const QWidget *window = dialog->parentWidget()->window();
    // Sized first, because the move uses half the width and height.
    dialog->adjustSize();
    const QPoint centre = window->isVisible() ? window->frameGeometry().center() : window->geometry().center();
    dialog->move(centre - QPoint(dialog->width() / 2, dialog->height() / 2));
}

} // namespace DialogPlacement
