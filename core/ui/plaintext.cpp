/*
 * Shows message boxes, progress labels and tool tips without letting Qt interpret their text as
 * markup. The four box functions differ only in their icon and go through show, which builds the
 * box, applies the plain format and runs it. Tool tips have no format to set, so their text is
 * escaped instead.
 */
#include "plaintext.h"

#include <QLabel>
#include <QProgressDialog>
#include <QTextDocument>

namespace {

QMessageBox::StandardButton show(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
                                 QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title, text, buttons, parent);
    // With NoButton the choice of default is left to Qt.
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    // Must come before exec, which shows the box and returns only when it is closed.
    PlainText::apply(box);
    return QMessageBox::StandardButton(box.exec());
}

} // namespace

void PlainText::apply(QMessageBox &box)
{
    box.setTextFormat(Qt::PlainText);
    // The informative text has a label of its own that keeps guessing.
    for (QLabel *label : box.findChildren<QLabel *>()) {
        // These are the object names Qt gives its own labels; other labels in the box keep their
        // format.
        const QString name = label->objectName();
        if (name == QLatin1String("qt_msgbox_label") || name == QLatin1String("qt_msgbox_informativelabel"))
            label->setTextFormat(Qt::PlainText);
    }
}

void PlainText::apply(QProgressDialog &dialog)
{
    // Only labels present now and directly under the dialog are reached, so call this again after
    // setting a new label.
    for (QLabel *label : dialog.findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        label->setTextFormat(Qt::PlainText);
}

QMessageBox::StandardButton PlainText::information(QWidget *parent, const QString &title, const QString &text,
                                                   QMessageBox::StandardButtons buttons,
                                                   QMessageBox::StandardButton defaultButton)
{
    return show(parent, QMessageBox::Information, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton PlainText::warning(QWidget *parent, const QString &title, const QString &text,
                                               QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton defaultButton)
{
    return show(parent, QMessageBox::Warning, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton PlainText::question(QWidget *parent, const QString &title, const QString &text,
                                                QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultButton)
{
    return show(parent, QMessageBox::Question, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton PlainText::critical(QWidget *parent, const QString &title, const QString &text,
                                                QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultButton)
{
    return show(parent, QMessageBox::Critical, title, text, buttons, defaultButton);
}

QString PlainText::toolTip(const QString &text)
{
    // A tip takes what looks like markup for markup; such a text is handed over escaped.
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpacePre) : text;
}
