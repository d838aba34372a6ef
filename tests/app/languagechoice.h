#pragma once

#include "modalanswerer.h"

#include <QFrame>
#include <QLabel>
#include <QTest>

// A step for ModalAnswerer: clicks the card of a language in the language dialog, then presses
// the button with the given role.
inline ModalAnswerer::Action chooseLanguage(const QString &code,
                                            QDialogButtonBox::ButtonRole role = QDialogButtonBox::AcceptRole)
{
    return [code, role](QWidget *dialog) {
        if (!dialog->findChild<QDialogButtonBox *>())
            return false;
        const auto frames = dialog->findChildren<QFrame *>();
        for (QFrame *frame : frames) {
            if (!qobject_cast<QLabel *>(frame) && frame->property("languageCode").toString() == code)
                QTest::mouseClick(frame, Qt::LeftButton);
        }
        return ModalAnswerer::pressRole(dialog, role);
    };
}
