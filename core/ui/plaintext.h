#pragma once

#include <QMessageBox>

class QProgressDialog;

// Boxes, labels and tips whose texts are shown as written. A text that carries a file name,
// a device's name or a server's answer must never be read as markup (which can load images
// from anywhere), so these never guess rich text the way Qt's widgets do on their own.
class PlainText
{
public:
    PlainText() = delete;

    // Sets the text labels of box to plain text. Call it after the texts are set.
    static void apply(QMessageBox &box);
    static void apply(QProgressDialog &dialog);

    // As QMessageBox's static functions of the same names.
    static QMessageBox::StandardButton information(QWidget *parent, const QString &title, const QString &text,
                                                   QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                                   QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static QMessageBox::StandardButton warning(QWidget *parent, const QString &title, const QString &text,
                                               QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                               QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                                QMessageBox::StandardButtons buttons = QMessageBox::Yes
                                                                                       | QMessageBox::No,
                                                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static QMessageBox::StandardButton critical(QWidget *parent, const QString &title, const QString &text,
                                                QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

    // A tool tip that shows text as written (tool tips guess rich text too).
    static QString toolTip(const QString &text);
};
